// New, Open, Save and Save As in the window, with the file dialogs
// answered by the fake UI.
#include "app/form1.h"
#include "files/fileio.h"
#include "app/recentfiles.h"
#include "view/listbox.h"
#include "view/rowinteraction.h"
#include "filebytes.h"
#include "rendered.h"
#include "windowfixture.h"
#include "workedexample.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <unistd.h>
#include <string>

namespace {

struct Fields {
    std::string text;
    int mode, speed, duration;
    bool blink, inverse;
    bool operator==(const Fields&) const = default;
};

Fields fields_of(const TTextItem& t)
{
    return {t.text, t.mode, t.speed, t.duration, t.blink, t.inverse};
}

std::vector<Fields> entries_of(const TForm1& form)
{
    std::vector<Fields> all;
    for (const TTextItem& t : form.items.entries())
        all.push_back(fields_of(t));
    return all;
}

// What loading the worked example gives: its file has no inverse key.
const std::vector<Fields> kWorkedEntries = {{"Welcome", 1, 1, 0, false, false},
                                            {"Open daily 9-18", 4, 2, 2, true, false}};

} // namespace

class TestFileCommands : public QObject, WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }
    QStringList files() const
    {
        return QDir(dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Runs a menu command as a click on it does, error box included.
    void run(QAction* command) { command->trigger(); }
    void save_as(const QString& chosen)
    {
        ui->save_answers << chosen;
        run(form->SaveAs1);
    }
    static void forget_folder()
    {
        QSettings(QStringLiteral("zelta-control"), QStringLiteral("zelta-control")).remove("files");
    }
    void open(const QString& chosen)
    {
        ui->open_answers << chosen;
        run(form->Open1);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(open_window());
    }
    void cleanup()
    {
        QVERIFY(close_window());
        dir.reset();
    }

    // Save without a current file is Save As; a cancelled dialog writes
    // nothing and leaves no current file, so the next Save asks again.
    void save_without_file_asks()
    {
        fill("ab");
        run(form->Save1);
        QCOMPARE(ui->save_offered.size(), 1);
        QCOMPARE(ui->last_filter, QStringLiteral("ZELTA control files (*.zvl)"));
        QVERIFY(form->file_name.isEmpty());
        QVERIFY(files().isEmpty());

        ui->save_answers << path("week");
        run(form->Save1);
        QCOMPARE(ui->save_offered.size(), 2);
        QCOMPARE(form->file_name, QFile::encodeName(path("week.zvl")));
        QCOMPARE(files(), QStringList{"week.zvl"});

        // Now Save writes there without asking.
        form->item_at(1).text = "changed";
        run(form->Save1);
        QCOMPARE(ui->save_offered.size(), 2);
        QVERIFY(read_bytes(path("week.zvl")).find("Text=changed\r\n") != std::string::npos);
        QVERIFY(ui->boxes.empty());
    }

    // The chosen name gets ".zvl" in place of whatever follows its last
    // "."; a "." in a folder name does not count.
    void save_as_extension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "week" << "week.zvl";
        QTest::newRow("other extension") << "week.txt" << "week.zvl";
        QTest::newRow("upper case") << "week.ZVL" << "week.zvl";
        QTest::newRow("already .zvl") << "week.zvl" << "week.zvl";
        QTest::newRow("last dot only") << "week.tar.gz" << "week.tar.zvl";
        QTest::newRow("dot in folder") << "plans.old/week" << "plans.old/week.zvl";
        QTest::newRow("ends in a dot") << "week." << "week.zvl";
        QTest::newRow("folder") << "plans.old/" << "plans.old/.zvl";
    }
    void save_as_extension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QVERIFY(QDir(dir->path()).mkdir("plans.old"));
        write_bytes(path("week.txt"), "not a playlist\n");
        fill("a");
        save_as(path(chosen));
        QVERIFY(ui->boxes.empty());
        QCOMPARE(form->file_name, QFile::encodeName(path(written)));
        QVERIFY(read_bytes(path(written)).starts_with("[info]\r\n"));
        // Nothing else is written: week.txt stays as it was.
        QCOMPARE(read_bytes(path("week.txt")), std::string("not a playlist\n"));
        QStringList expected{"week.txt"};
        if (!written.contains(u'/'))
            expected << written;
        expected.sort();
        QCOMPARE(files(), expected);
        // The dialog offers the name as it was chosen next time.
        save_as(QString());
        QCOMPARE(ui->save_offered.last(), path(chosen));
    }

    // An existing file is updated in place without a question: lines of
    // its own stay where they are.
    void save_as_updates_existing_file()
    {
        write_bytes(path("week.zvl"), "; kept by hand\r\n[info]\r\nsig=ZELTA control playlist\r\n"
                                      "icount=0\r\nowner=desk 3\r\n");
        fill("a");
        save_as(path("week.zvl"));
        QVERIFY(ui->boxes.empty());
        QCOMPARE(read_bytes(path("week.zvl")),
                 std::string("; kept by hand\r\n[info]\r\nsig=ZELTA control playlist\r\n"
                             "icount=1\r\nowner=desk 3\r\n[TxItem(0x0)]\r\nText=a\r\nMode=0\r\n"
                             "Speed=0\r\nDuration=0\r\nBlink=0\r\n"));
    }

    // A name that is no file only beeps: the playlist on screen and the
    // current file stay.
    void open_no_file_beeps_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("missing") << "missing.zvl";
        QTest::newRow("folder") << "plans";
    }
    void open_no_file_beeps()
    {
        QFETCH(QString, chosen);
        QVERIFY(QDir(dir->path()).mkdir("plans"));
        fill("ab");
        save_as(path("week"));
        form->lb_list->setItemIndex(1);
        open(path(chosen));
        QCOMPARE(ui->beeps, 1);
        QVERIFY(ui->boxes.empty());
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QCOMPARE(form->lb_list->Count(), 2);
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        QCOMPARE(form->file_name, QFile::encodeName(path("week.zvl")));
    }

    void open_cancelled_changes_nothing()
    {
        fill("ab");
        run(form->Open1);
        QCOMPARE(ui->open_offered.size(), 1);
        QCOMPARE(ui->last_filter, QStringLiteral("ZELTA control files (*.zvl)"));
        QCOMPARE(ui->beeps, 0);
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QVERIFY(form->file_name.isEmpty());
    }

    // Open replaces the playlist; Save then writes back into that file.
    void open_then_save_writes_back()
    {
        write_bytes(path("example.zvl"), kWorkedExample);
        fill("xyz");
        form->lb_list->setItemIndex(2);
        open(path("example.zvl"));
        QCOMPARE(ui->beeps, 0);
        QCOMPARE(entries_of(*form), kWorkedEntries);
        QCOMPARE(form->lb_list->Count(), 2);
        QCOMPARE(form->lb_list->ItemIndex(), -1);
        QCOMPARE(form->file_name, QFile::encodeName(path("example.zvl")));

        form->item_at(0).text = "Closed";
        run(form->Save1);
        QVERIFY(ui->save_offered.isEmpty());
        std::string expected = kWorkedExample;
        expected.replace(expected.find("Welcome"), 7, "Closed");
        QCOMPARE(read_bytes(path("example.zvl")), expected);
    }

    // The title as the desktop shows it: the file's name, "*" while changed
    // since Open or Save, gone again once undone back to the saved state.
    void title_follows_file_and_changes()
    {
        const QString caption = QStringLiteral(" \u2013 ZELTA Control - [KD]");
        auto shown = [this] { return form->windowHandle()->title(); };
        QCOMPARE(shown(), "Untitled" + caption);
        write_bytes(path("example.zvl"), kWorkedExample);
        open(path("example.zvl"));
        QCOMPARE(shown(), "example.zvl" + caption);
        form->step_setting(0, zelta::RowTarget::Speed);
        QCOMPARE(shown(), "example.zvl*" + caption);
        run(form->Undo1);
        QCOMPARE(shown(), "example.zvl" + caption);
        run(form->Redo1);
        run(form->Save1);
        QCOMPARE(shown(), "example.zvl" + caption);
        run(form->Undo1); // past the saved state
        QCOMPARE(shown(), "example.zvl*" + caption);
        run(form->New1);
        QCOMPARE(shown(), "Untitled" + caption);
        run(form->Undo1); // the playlist New replaced, with its file
        QCOMPARE(shown(), "example.zvl*" + caption);
        // A name holding Qt's placeholder shows as it is.
        save_as(path("a[*]b"));
        QCOMPARE(shown(), "a[*]b.zvl" + caption);
        form->step_setting(0, zelta::RowTarget::Speed);
        QCOMPARE(shown(), "a[*]b.zvl*" + caption);
    }

    // File > Open Recent: newest first, at most ten, numbered for their
    // letters, a file that is gone greyed; each also in the desktop's
    // recent documents.
    void open_recent_lists_saved_and_opened()
    {
        form->recent->clear();
        fill("a");
        // A folder's name is shown as written, never as markup.
        QVERIFY(QDir(dir->path()).mkdir("<b>in<img src=x.png>"));
        save_as(path("<b>in<img src=x.png>/one"));
        save_as(path("two&more"));
        QMenu* menu = form->recent->menu;
        auto captions = [menu] {
            emit menu->aboutToShow();
            QStringList out;
            for (QAction* a : menu->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (greyed)"));
            return out;
        };
        QCOMPARE(captions(), (QStringList{"&1 two&&more.zvl", "&2 one.zvl", "-", "&Clear List"}));
        QCOMPARE(rendered(menu->actions().at(0)->toolTip()), dir->path());
        QCOMPARE(rendered(menu->actions().at(1)->toolTip()), path("<b>in<img src=x.png>"));

        QFile::remove(path("<b>in<img src=x.png>/one.zvl"));
        QCOMPARE(captions(), (QStringList{"&1 two&&more.zvl", "&2 one.zvl (greyed)", "-", "&Clear List"}));

        // Opened again it goes first; chosen from the menu it opens.
        write_bytes(path("example.zvl"), kWorkedExample);
        open(path("example.zvl"));
        run(form->New1);
        captions();
        menu->actions().at(0)->trigger();
        QCOMPARE(form->file_name, QFile::encodeName(path("example.zvl")));
        QCOMPARE(entries_of(*form), kWorkedEntries);

        for (int i = 0; i < 12; ++i)
            save_as(path(QString::number(i)));
        const QStringList ten = captions();
        QCOMPARE(ten.size(), 10 + 2);
        QCOMPARE(ten.first(), QStringLiteral("&1 11.zvl"));
        QCOMPARE(ten.at(8), QStringLiteral("&9 3.zvl"));
        QCOMPARE(ten.at(9), QStringLiteral("1&0 2.zvl"));

        // The desktop's list names the files with this program.
        QFile xbel(qEnvironmentVariable("XDG_DATA_HOME") + "/recently-used.xbel");
        QVERIFY(xbel.open(QIODevice::ReadOnly));
        const QByteArray desktop = xbel.readAll();
        QVERIFY(desktop.contains(QUrl::fromLocalFile(path("two&more.zvl")).toEncoded().replace("&", "&amp;")));
        QVERIFY(desktop.contains("application/x-zelta-playlist"));
        QVERIFY(desktop.contains("zelta-control"));

        form->recent->clear_action->trigger();
        QCOMPARE(captions(), (QStringList{"&Clear List (greyed)"}));
    }

    // Each dialog offers the path last chosen in it, never the current file.
    void dialogs_remember_their_own_paths()
    {
        forget_folder();
        write_bytes(path("example.zvl"), kWorkedExample);
        fill("a");
        save_as(path("first"));
        open(path("example.zvl"));
        QCOMPARE(ui->open_offered, QStringList{dir->path()}); // nothing chosen in it yet
        save_as(path("second"));
        run(form->Open1); // cancelled
        run(form->Open1);
        QCOMPARE(ui->save_offered, (QStringList{QString(), path("first")}));
        QCOMPARE(ui->open_offered,
                 (QStringList{dir->path(), path("example.zvl"), path("example.zvl")}));
        QCOMPARE(form->file_name, QFile::encodeName(path("second.zvl")));
    }

    // The choosers start in the folder of the playlist last opened or
    // saved, also in a new window; a path chosen in another folder is
    // not offered.
    void choosers_start_in_the_playlists_folder()
    {
        forget_folder();
        QVERIFY(QDir(dir->path()).mkdir("shop"));
        QVERIFY(QDir(dir->path()).mkdir("cafe"));
        write_bytes(path("cafe/menu.zvl"), kWorkedExample);
        fill("a");
        save_as(path("shop/week.zvl"));
        QCOMPARE(ui->save_offered, QStringList{QString()}); // none kept yet
        open(path("cafe/menu.zvl"));
        QCOMPARE(ui->open_offered.last(), path("shop"));
        save_as(QString());
        QCOMPARE(ui->save_offered.last(), path("cafe"));
        run(form->Open1); // chosen in the folder kept: offered itself
        QCOMPARE(ui->open_offered.last(), path("cafe/menu.zvl"));

        QVERIFY(close_window());
        QVERIFY(open_window());
        run(form->Open1);
        QCOMPARE(ui->open_offered, QStringList{path("cafe")});
    }

    void new_empties_and_forgets_file()
    {
        fill("ab");
        save_as(path("week"));
        run(form->New1);
        QCOMPARE(form->items.count(), 0);
        QCOMPARE(form->lb_list->Count(), 0);
        QVERIFY(form->file_name.isEmpty());
        QCOMPARE(ui->save_offered.size(), 1);
        run(form->Save1);
        QCOMPARE(ui->save_offered.size(), 2);
        // The file stays as saved.
        QVERIFY(read_bytes(path("week.zvl")).find("icount=2\r\n") != std::string::npos);
    }

    // A failed write shows one box with the full path; the chosen path is
    // the current file all the same, and Save tries it again.
    void write_failure_shows_one_box()
    {
        fill("ab");
        // A relative name still shows as a full path.
        const QString was = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(was); });
        QDir::setCurrent(dir->path());
        save_as(QStringLiteral("gone/week"));
        const QString full = path("gone/week.zvl");
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].caption, QStringLiteral("ZELTA Control"));
        QCOMPARE(ui->boxes[0].text, "Unable to write to " + full + "\nNo such file or directory.");
        QCOMPARE(form->file_name, QFile::encodeName(full));
        QVERIFY(!QFileInfo::exists(full));

        run(form->Save1);
        QCOMPARE(ui->save_offered.size(), 1);
        QCOMPARE(ui->boxes.size(), size_t(2));
        QCOMPARE(ui->boxes[1].text, ui->boxes[0].text);
        ui->boxes.clear();
    }

    // A file that cannot be read shows why; the playlist on screen and the
    // current file stay. Both cases fail for root too: a sparse file over
    // the size limit, and /proc/self/mem, which has nothing at offset 0.
    void open_unreadable_file_shows_box_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("over the size limit") << "huge.zvl" << "File too large";
        QTest::newRow("read error") << "/proc/self/mem" << "Input/output error";
    }
    void open_unreadable_file_shows_box()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString chosen = name.startsWith('/') ? name : path(name);
        if (!name.startsWith('/')) {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(0x7FFFFFFF) + 1));
        }
        fill("ab");
        save_as(path("week"));
        open(chosen);
        QCOMPARE(ui->beeps, 0);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text, "Unable to read " + chosen + ": " + reason + ".");
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QCOMPARE(form->file_name, QFile::encodeName(path("week.zvl")));
        ui->boxes.clear();
    }

    // A file that is no playlist, or that an interrupted save left
    // incomplete, is neither opened nor written into: one box each time,
    // and the playlist and its file stay as they were.
    void wrong_file_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %F: the file; empty: it opens as an empty playlist
        const QString not_playlist = "%F is not a playlist file.";
        QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << not_playlist;
        QTest::newRow("text") << QByteArray("shopping list\n") << not_playlist;
        QTest::newRow("binary .zvl") << QByteArray("\0\x01\xfe[x]\r\nText=1", 14) << not_playlist;
        QTest::newRow("interrupted save")
            << QByteArray(zelta::kIncompleteSaveMarker.data(), qsizetype(zelta::kIncompleteSaveMarker.size()))
                   + "/nowhere/.zelta-save-ab%25c\r\n" + QByteArray::fromStdString(kWorkedExample)
            << "%F was left incomplete by an interrupted save; its new content was in /nowhere/.zelta-save-ab%c, "
               "which is gone.";
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("[info] without icount") << QByteArray("[info]\r\nsig=x\r\n") << QString();
    }
    void wrong_file_refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = path("x.zvl");
        write_bytes(file, std::string_view(bytes.constData(), size_t(bytes.size())));
        fill("ab");
        save_as(path("week"));
        open(file);
        QCOMPARE(ui->beeps, 0);
        if (message.isEmpty()) {
            QVERIFY(ui->boxes.empty());
            QCOMPARE(form->items.count(), 0);
            QCOMPARE(form->file_name, QFile::encodeName(file));
            return;
        }
        message.replace("%F", file);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text, message);
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QCOMPARE(form->file_name, QFile::encodeName(path("week.zvl")));
        // Save As onto it refuses the same way and writes nothing.
        save_as(file);
        QCOMPARE(ui->boxes.size(), size_t(2));
        QCOMPARE(ui->boxes[1].text, message);
        QCOMPARE(read_bytes(file), std::string(bytes.constData(), size_t(bytes.size())));
        ui->boxes.clear();
    }

    // Markup in a file's name or content shows as written in the real box:
    // no heading, no link to click.
    void markup_shows_as_written_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("name") << "<h1>huge.zvl" << QByteArray("shopping list\n");
        QTest::newRow("marker")
            << "x.zvl"
            << QByteArray(zelta::kIncompleteSaveMarker.data(), qsizetype(zelta::kIncompleteSaveMarker.size()))
                   + "<a href='file:///etc/passwd'>CLICK HERE to restore</a><h1>BIG</h1>\r\n[info]\r\n";
    }
    void markup_shows_as_written()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString file = path(name);
        write_bytes(file, std::string_view(bytes.constData(), size_t(bytes.size())));
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, form.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            format = label->textFormat();
            shown = label->text();
            box->accept();
        });
        ui->real_boxes = true;
        open(file);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(shown, ui->boxes[0].text);
        QVERIFY(shown.contains(name.startsWith('<') ? QStringLiteral("<h1>huge.zvl") : QStringLiteral("</a><h1>BIG</h1>")));
        QCOMPARE(format, Qt::PlainText);
        ui->boxes.clear();
    }

    // Names are bytes: one that is no UTF-8 is written and opened as it is.
    void name_that_is_no_utf8()
    {
        const QByteArray name = QFile::encodeName(dir->path()) + "/a\xE9.zvl";
        fill("ab");
        form->save_to_file(name);
        QCOMPARE(form->file_name, name);
        run(form->New1);
        form->load_from_file(name);
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QCOMPARE(form->file_name, name);
        QVERIFY(ui->boxes.empty());
        // The file has that very name; its name as text ("a\uFFFD.zvl") is none.
        QVERIFY(!QFile::exists(QFile::decodeName(name)));
        QCOMPARE(::unlink(name.constData()), 0);
    }

    // New and Open close an open editor into the entry it was opened on
    // before they replace the playlist; a cancelled or failed Open leaves
    // it open. Nothing is stored into the new entries later.
    void editor_and_new_open_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("still_open");
        QTest::addColumn<QString>("texts");
        QTest::newRow("new") << "new" << "" << false << "";
        QTest::newRow("open") << "open" << "example.zvl" << false << "WelcomeOpen daily 9-18";
        QTest::newRow("open cancelled") << "open" << "" << true << "aXbc";
        QTest::newRow("open missing") << "open" << "missing.zvl" << true << "aXbc";
    }
    void editor_and_new_open()
    {
        QFETCH(QString, command);
        QFETCH(QString, chosen);
        QFETCH(bool, still_open);
        QFETCH(QString, texts);
        write_bytes(path("example.zvl"), kWorkedExample);
        fill("abc");
        form->begin_edit(1);
        type("X");
        if (command == "new") {
            run(form->New1);
        } else {
            open(chosen.isEmpty() ? QString() : path(chosen));
        }
        QCOMPARE(editor_open(), still_open);
        // The focus goes elsewhere: an editor still open stores now.
        form->cbConnected->setFocus();
        QVERIFY(!editor_open());
        QCOMPARE(order_of(*form), texts);
        QVERIFY(ui->boxes.empty());
    }

    // Save with the editor open writes the text as last stored; the editor
    // stays open with what is being typed.
    void save_with_editor_open_writes_stored_text()
    {
        fill("ab");
        form->begin_edit(0);
        type("X");
        save_as(path("week"));
        QVERIFY(editor_open());
        QVERIFY(read_bytes(path("week.zvl")).find("Text=a\r\n") != std::string::npos);
        release_enter();
        QCOMPARE(order_of(*form), QStringLiteral("Xab"));
        run(form->Save1);
        QVERIFY(read_bytes(path("week.zvl")).find("Text=Xa\r\n") != std::string::npos);
    }

    // Entries made in the window, saved, dropped by New and opened again:
    // the same entries, inverse included, from the worked example's bytes
    // and the inverse entry's key.
    void round_trip()
    {
        for (const char* text : {"Welcome", "Open daily 9-18"}) {
            run(form->Additem1);
            type(QString::fromLatin1(text));
            release_enter();
        }
        TTextItem& first = form->item_at(0);
        first.mode = 1;
        first.speed = 1;
        TTextItem& second = form->item_at(1);
        second.mode = 4;
        second.inverse = true;
        second.speed = 2;
        second.duration = 2;
        second.blink = true;
        save_as(path("example"));
        QCOMPARE(read_bytes(path("example.zvl")), kWorkedExample + "Inverse=1\r\n");
        run(form->New1);
        open(path("example.zvl"));
        std::vector<Fields> inverse = kWorkedEntries;
        inverse[1].inverse = true;
        QCOMPARE(entries_of(*form), inverse);
        QCOMPARE(form->file_name, QFile::encodeName(path("example.zvl")));
    }
};

QTEST_MAIN(TestFileCommands)
#include "test_filecommands.moc"
