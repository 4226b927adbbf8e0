// Drafts through the real window: a change outlives the window that made
// it and comes back through File > Recover Unsaved Playlist...; a saved
// playlist, or one again equal to its file, leaves no draft; two windows
// keep drafts of their own and never see each other's while they run.
#include "app/draftbar.h"
#include "app/drafts.h"
#include "app/form1.h"
#include "app/recoverdialog.h"
#include "app/undo.h"
#include "entries.h"
#include "files/draftstore.h"
#include "files/playlistfile.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowinteraction.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

#include <memory>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

using Entries = std::vector<std::tuple<std::string, int, bool, int, int, bool>>;

Entries entries_of(const Playlist& p)
{
    Entries out;
    for (const TTextItem& t : p.entries())
        out.emplace_back(t.text, t.mode, t.inverse, t.speed, t.duration, t.blink);
    return out;
}

} // namespace

class TestDrafts : public QObject, WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QByteArray folder;

    QStringList draft_files() const
    {
        return QDir(QFile::decodeName(folder)).entryList({QStringLiteral("*.draft")}, QDir::Files);
    }
    // The program started again, with the same dialogs' stand-in.
    void reopen()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // The window's draft as it stands after its last change.
    static void settle(TForm1& window) { window.drafts->settle(); }

    // Changes made as a user makes them: an entry typed in, then made
    // inverse in the mode menu, its speed stepped.
    void edit(TForm1& window, const QString& text)
    {
        window.Add1Click();
        // Into this window's editor: with two windows open, the focus may
        // be in the other.
        QTest::keyClicks(window.editor(), text);
        QTest::keyRelease(window.windowHandle(), Qt::Key_Return);
        const int last = window.items.count() - 1;
        window.clicked_index = last;
        window.mode_selected(window.pm_modesel->entry(10)); // second column: inverse
        window.step_setting(last, zelta::RowTarget::Speed);
        QVERIFY(window.items.item_at(last).inverse);
    }

    // Opens File > Recover Unsaved Playlist... and lets `drive` work the list.
    void recover(TForm1& window, const std::function<void(zelta::RecoverDialog&)>& drive)
    {
        emit window.File1->aboutToShow();
        QVERIFY(window.Recover1->isEnabled());
        bool shown = false;
        ui->on_dialog = [&](QDialog& d) {
            shown = true;
            auto& dialog = static_cast<zelta::RecoverDialog&>(d);
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            drive(dialog);
            return dialog.result();
        };
        window.Recover1->trigger();
        QVERIFY(shown);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir->path()) + "/state");
        keep_state_home = true;
        folder = zelta::drafts_folder();
        QVERIFY(folder.startsWith(QFile::encodeName(dir->path())));
        QVERIFY(open_window());
    }
    void cleanup()
    {
        QVERIFY(close_window());
        dir.reset();
    }

    void menu_item_after_save_as()
    {
        const auto actions = form->File1->actions();
        QCOMPARE(actions.indexOf(form->Recover1), actions.indexOf(form->SaveAs1) + 1);
        QCOMPARE(form->Recover1->text(), QStringLiteral("Recover &Unsaved Playlist..."));
        QVERIFY(!form->Recover1->isEnabled());
        // A window that changed nothing writes nothing.
        form.reset();
        QVERIFY(!QDir(QFile::decodeName(folder)).exists() || draft_files().isEmpty());
    }

    // Change, close, start again, recover, compare; then the recovered
    // playlist is this window's: Undo takes it back in one step, and the
    // old draft has gone once the new one holds it.
    void closed_window_comes_back()
    {
        const QByteArray file = QFile::encodeName(dir->path()) + "/li\xffst.zvl";
        Playlist start;
        start.append(make_entry(2, "on disk"));
        zelta::write_playlist_file(file, start);
        form->load_from_file(file);
        edit(*form, QStringLiteral("Closed today"));
        edit(*form, QStringLiteral("second"));
        const Entries made = entries_of(form->items);
        form->Exit1->trigger();
        form.reset();
        QCOMPARE(draft_files().size(), 1);

        reopen();
        QVERIFY(form->items.empty());
        recover(*form, [&](zelta::RecoverDialog& d) {
            QCOMPARE(d.list->topLevelItemCount(), 1);
            QTreeWidgetItem* row = d.list->topLevelItem(0);
            QVERIFY(row->isSelected());
            QCOMPARE(row->text(1), QFile::decodeName(file));
            QCOMPARE(row->text(2), QStringLiteral("3"));
            QCOMPARE(row->text(3), QStringLiteral("on disk"));
            QTest::keyClick(d.list, Qt::Key_Return);
        });
        QCOMPARE(entries_of(form->items), made);
        QCOMPARE(form->file_name, file);
        QCOMPARE(form->lb_list->Count(), 3);

        settle(*form);
        QCOMPARE(draft_files(), QStringList{QFileInfo(QFile::decodeName(form->drafts->draft_path())).fileName()});

        // Save writes where it belongs; the draft goes.
        form->Save1Click();
        Playlist saved;
        QVERIFY(zelta::read_playlist_file(file, saved));
        QCOMPARE(saved.count(), 3);
        QCOMPARE(saved.item_at(1).text, std::string("Closed today"));
        settle(*form);
        QCOMPARE(draft_files(), QStringList());

        form->Undo1Click();
        QVERIFY(form->items.empty());
        QVERIFY(form->file_name.isEmpty());
        ::unlink(file.constData()); // a name that is no text: QTemporaryDir cannot remove it
    }

    void double_click_opens_and_discard_removes()
    {
        edit(*form, QStringLiteral("older"));
        form.reset();
        QTest::qWait(20); // a later time for the newer draft
        reopen();
        edit(*form, QStringLiteral("newer"));
        form.reset();
        QCOMPARE(draft_files().size(), 2);

        reopen();
        recover(*form, [&](zelta::RecoverDialog& d) {
            QCOMPARE(d.list->topLevelItemCount(), 2);
            QCOMPARE(d.list->topLevelItem(0)->text(1), QStringLiteral("untitled"));
            QCOMPARE(d.list->topLevelItem(0)->text(3), QStringLiteral("newer"));
            QCOMPARE(d.list->topLevelItem(1)->text(3), QStringLiteral("older"));
            d.discard_button->click();
            QCOMPARE(d.list->topLevelItemCount(), 1);
            QVERIFY(d.list->topLevelItem(0)->isSelected());
            const QPoint at = d.list->visualItemRect(d.list->topLevelItem(0)).center();
            QTest::mouseClick(d.list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(d.list->viewport(), Qt::LeftButton, {}, at);
        });
        QCOMPARE(form->items.count(), 1);
        QCOMPARE(form->items.item_at(0).text, std::string("older"));
        settle(*form);
        QCOMPARE(draft_files().size(), 1); // this window's own
    }

    // At start, a bar above the playlist offers the draft of a window that
    // ended; Recover puts it in as one step, from the keyboard too.
    void bar_offers_the_draft_at_start()
    {
        form->Add1Click();
        form->editor()->insertPlainText(
            QString::fromUtf8("Dne\u0161n\u00ed nab\u00eddka: \u0159\u00edzek s bramborov\u00fdm sal\u00e1tem"));
        QTest::keyRelease(form->windowHandle(), Qt::Key_Return);
        edit(*form, QStringLiteral("second"));
        const Entries made = entries_of(form->items);
        form.reset();

        reopen();
        zelta::DraftBar* bar = form->draft_bar;
        QTRY_VERIFY(bar->isVisible());
        // Hours and minutes (the tests run under the C locale).
        const QString time = zelta::list_drafts(folder).drafts.front().time.toLocalTime().time().toString("HH:mm");
        const QString text = "An unsaved playlist from " + time
                             + QString::fromUtf8(" (2 entries, \"Dne\u0161n\u00ed nab\u00eddka\u2026\") can be recovered.");
        QCOMPARE(bar->message->text(), text);
        QCOMPARE(bar->accessibleName(), text);
        QCOMPARE(bar->recover_button->text(), QStringLiteral("&Recover"));
        // Above the playlist, which makes room for it.
        QCOMPARE(form->gb_list->geometry().top(), bar->geometry().bottom() + 1);
        QVERIFY(form->items.empty());

        // Tab reaches it after the port's controls (Send is greyed); Space
        // on Recover recovers.
        form->cbConnected->setFocus();
        QTest::keyClick(form->cbConnected, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->recover_button);
        QTest::keyClick(bar->recover_button, Qt::Key_Space);
        QCOMPARE(entries_of(form->items), made);
        QVERIFY(bar->isHidden());
        QCOMPARE(form->gb_list->geometry(), QRect(0, 45, 709, 416));
        QCOMPARE(form->history->stack()->count(), 1);
        QCOMPARE(form->history->stack()->undoText(), QStringLiteral("Recover"));
        form->Undo1Click();
        QVERIFY(form->items.empty());
    }

    // Discard removes the draft named and the bar names the next one; with
    // several, Recover... opens the list. The close button only hides it.
    void bar_discards_and_names_the_newest()
    {
        edit(*form, QStringLiteral("older"));
        form.reset();
        QTest::qWait(20); // a later time for the newer draft
        reopen();
        edit(*form, QStringLiteral("newer"));
        form.reset();

        reopen();
        zelta::DraftBar* bar = form->draft_bar;
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->message->text().contains(QStringLiteral("\"newer\"")));
        QCOMPARE(bar->recover_button->text(), QStringLiteral("&Recover..."));
        bar->discard_button->click();
        QCOMPARE(draft_files().size(), 1);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->message->text().contains(QStringLiteral("\"older\"")));
        QCOMPARE(bar->recover_button->text(), QStringLiteral("&Recover"));
        bar->close_button->click();
        QVERIFY(bar->isHidden());
        QCOMPARE(draft_files().size(), 1); // still offered by the menu
        QVERIFY(form->items.empty());

        reopen();
        QTRY_VERIFY(form->draft_bar->isVisible());
        form->draft_bar->discard_button->click();
        QVERIFY(form->draft_bar->isHidden());
        QCOMPARE(draft_files(), QStringList());

        // Several: the list opens, and a cancelled list leaves the bar.
        edit(*form, QStringLiteral("one"));
        form.reset();
        reopen();
        edit(*form, QStringLiteral("two"));
        form.reset();
        reopen();
        QTRY_VERIFY(form->draft_bar->isVisible());
        bool listed = false;
        ui->on_dialog = [&](QDialog& d) {
            listed = qobject_cast<zelta::RecoverDialog*>(&d) != nullptr;
            return int(QDialog::Rejected);
        };
        form->draft_bar->recover_button->click();
        QVERIFY(listed);
        QVERIFY(form->draft_bar->isVisible());
        QVERIFY(form->items.empty());
    }

    // A text of the user's is shown as text, cut at a word.
    void bar_text_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<qint64>("entries");
        QTest::addColumn<QString>("words");
        QTest::newRow("short") << "Sale" << qint64(1) << "(1 entry, \"Sale\")";
        QTest::newRow("no text") << "" << qint64(0) << "(0 entries)";
        QTest::newRow("markup") << "<b>x</b>" << qint64(3) << "(3 entries, \"<b>x</b>\")";
        QTest::newRow("line break") << "a\nb" << qint64(2) << "(2 entries, \"a b\")";
        QTest::newRow("one long word") << "abcdefghijklmnopqrstuvwxyz" << qint64(2)
                                       << QString::fromUtf8("(2 entries, \"abcdefghijklmnopqrst\u2026\")");
    }
    void bar_text()
    {
        QFETCH(QString, first);
        QFETCH(qint64, entries);
        QFETCH(QString, words);
        zelta::DraftInfo d;
        d.time = QDateTime(QDate(2026, 3, 2), QTime(10, 32));
        d.entries = entries;
        d.first_text = first;
        const QString today = zelta::draft_bar_text(d, d.time);
        QCOMPARE(today, "An unsaved playlist from 10:32 " + words + " can be recovered.");
        // Another day names the day too.
        QVERIFY(zelta::draft_bar_text(d, d.time.addDays(1))
                    .startsWith("An unsaved playlist from " + QLocale().toString(d.time.date(), QLocale::ShortFormat)
                                + " 10:32 ("));
    }

    // Saved, or brought back to what its file holds, a playlist has no draft.
    void saved_or_equal_again_leaves_no_draft()
    {
        edit(*form, QStringLiteral("unsaved"));
        settle(*form);
        QCOMPARE(draft_files().size(), 1);
        ui->save_answers << dir->filePath(QStringLiteral("kept"));
        form->Save1Click();
        settle(*form);
        QCOMPARE(draft_files(), QStringList());

        // Changed and changed back by another step than undo (this mode
        // steps its speed between slow and fast).
        form->step_setting(0, zelta::RowTarget::Speed);
        settle(*form);
        QCOMPARE(draft_files().size(), 1);
        form->step_setting(0, zelta::RowTarget::Speed);
        settle(*form);
        QCOMPARE(draft_files(), QStringList());

        // New differs from the file but equals the empty start.
        form->New1Click();
        settle(*form);
        QCOMPARE(draft_files(), QStringList());
        form->Undo1Click(); // back to the saved file's playlist
        settle(*form);
        QCOMPARE(draft_files(), QStringList());
        form.reset();
        QCOMPARE(QDir(QFile::decodeName(folder)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A failed Save As names the new file in the draft.
    void failed_save_keeps_the_draft_with_its_new_name()
    {
        edit(*form, QStringLiteral("x"));
        ui->save_answers << dir->filePath(QStringLiteral("no/such/folder/x"));
        form->Save1->trigger();
        QCOMPARE(ui->boxes.size(), std::size_t(1));
        ui->boxes.clear();
        settle(*form);
        const auto drafts = zelta::list_drafts(folder);
        form.reset();
        const auto after = zelta::list_drafts(folder).drafts;
        QCOMPARE(after.size(), std::size_t(1));
        QCOMPARE(after.front().file_name, QFile::encodeName(dir->filePath(QStringLiteral("no/such/folder/x.zvl"))));
    }

    // A text of megabytes is copied for the draft a part at a time, and
    // the draft holds it whole, between the entries around it.
    void long_text_kept_whole()
    {
        std::string text;
        for (int i = 0; text.size() < 3 * (std::size_t(1) << 20) + 5; ++i)
            text += std::to_string(i) + ' ';
        TTextItem long_entry = make_entry(4, text);
        long_entry.inverse = true;
        long_entry.speed = 2;
        form->append_item(make_entry(0, "before"));
        form->append_item(long_entry);
        form->append_item(make_entry(1, "after"));
        edit(*form, QStringLiteral("added")); // changes, for the keeper
        settle(*form);
        const QByteArray id = QFile::encodeName(QFileInfo(QFile::decodeName(form->drafts->draft_path())).completeBaseName());
        QVERIFY(!id.isEmpty());
        QString error;
        const auto draft = zelta::read_draft(folder, id, error);
        QVERIFY2(draft, qPrintable(error));
        QCOMPARE(entries_of(draft->playlist), entries_of(form->items));
    }

    // What is typed but not yet stored when the window goes is kept too.
    void unstored_text_is_kept()
    {
        form->Add1Click();
        type(QStringLiteral("half typed"));
        QVERIFY(editor_open());
        form.reset();
        const auto drafts = zelta::list_drafts(folder).drafts;
        QCOMPARE(drafts.size(), std::size_t(1));
        QCOMPARE(drafts.front().first_text, QStringLiteral("half typed"));
    }

    void two_windows_keep_their_own()
    {
        TForm1 other;
        other.show();
        edit(*form, QStringLiteral("first window"));
        edit(other, QStringLiteral("second window"));
        settle(*form);
        settle(other);
        QCOMPARE(draft_files().size(), 2);
        QVERIFY(form->drafts->draft_path() != other.drafts->draft_path());
        // Neither is offered while both run.
        emit form->File1->aboutToShow();
        QVERIFY(!form->Recover1->isEnabled());
        QVERIFY(zelta::list_drafts(folder).drafts.empty());

        edit(*form, QStringLiteral("more"));
        settle(*form);
        form.reset();
        const auto offered = zelta::list_drafts(folder).drafts;
        QCOMPARE(offered.size(), std::size_t(1));
        QCOMPARE(offered.front().first_text, QStringLiteral("first window"));
        QCOMPARE(offered.front().entries, qint64(2));

        emit other.File1->aboutToShow();
        QVERIFY(other.Recover1->isEnabled());
        // A window that starts now offers it too, once it has painted: the
        // folder is not read before.
        {
            TForm1 third;
            QVERIFY(!third.Recover1->isEnabled());
            third.show();
            QTRY_VERIFY(third.Recover1->isEnabled());
        }
        reopen();
    }

    // The folder renamed away while the window runs: the next draft, or the
    // one written at close, makes it again, with no box; one that cannot
    // be made is reported with the reason.
    void folder_gone_is_made_again_data()
    {
        QTest::addColumn<bool>("settled");
        QTest::addColumn<bool>("blocked"); // a file where the folder was
        QTest::newRow("change, then close") << true << false;
        QTest::newRow("close at once") << false << false;
        QTest::newRow("cannot be made") << true << true;
    }
    void folder_gone_is_made_again()
    {
        QFETCH(bool, settled);
        QFETCH(bool, blocked);
        edit(*form, QStringLiteral("first"));
        settle(*form);
        QCOMPARE(draft_files().size(), 1);
        QCOMPARE(::rename(folder.constData(), (folder + ".away").constData()), 0);
        if (blocked)
            QVERIFY(QFile(QFile::decodeName(folder)).open(QIODevice::WriteOnly));
        edit(*form, QStringLiteral("second"));
        if (settled)
            settle(*form);
        form.reset();
        if (blocked) {
            QCOMPARE(ui->boxes.size(), std::size_t(1));
            QCOMPARE(ui->boxes.front().text, "Unsaved changes cannot be kept as a draft: " + QFile::decodeName(folder)
                                                 + ": Not a directory.");
            ui->boxes.clear();
            QVERIFY(QFile::remove(QFile::decodeName(folder)));
            reopen();
            return;
        }
        const auto drafts = zelta::list_drafts(folder).drafts;
        QCOMPARE(drafts.size(), std::size_t(1));
        QCOMPARE(drafts.front().entries, qint64(2));
        reopen();
        recover(*form, [&](zelta::RecoverDialog& d) { QTest::keyClick(d.list, Qt::Key_Return); });
        QCOMPARE(form->items.count(), 2);
        QCOMPARE(form->items.item_at(1).text, std::string("second"));
    }

    // 1,500 drafts that cannot be read, all older than one good one: the
    // good one is offered whatever the folder's order, the others are
    // named in a list that scrolls, the ones left unread counted, and the
    // dialog fits the screen with its buttons in reach.
    void many_unreadable_drafts()
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int i = 0; i < 1500; ++i) {
            QFile junk(QFile::decodeName(folder) + QStringLiteral("/junk%1.draft").arg(i, 4, 10, QChar(u'0')));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("junk");
            QVERIFY(junk.flush());
            QVERIFY(junk.setFileTime(old.addSecs(i), QFileDevice::FileModificationTime));
        }
        edit(*form, QStringLiteral("good"));
        form.reset();
        reopen();
        recover(*form, [&](zelta::RecoverDialog& d) {
            QCOMPARE(d.list->topLevelItemCount(), 1);
            QCOMPARE(d.list->topLevelItem(0)->text(3), QStringLiteral("good"));
            QCOMPARE(d.skipped->text().count(QStringLiteral(".draft: no draft header")), 999);
            // The newest by time, whatever the folder's order of names.
            QVERIFY(d.skipped->text().contains(QStringLiteral("junk1499.draft")));
            QVERIFY(d.skipped->text().contains(QStringLiteral("junk0501.draft")));
            QVERIFY(!d.skipped->text().contains(QStringLiteral("junk0500.draft")));
            QVERIFY2(d.skipped->text().endsWith(QStringLiteral("501 older drafts: not read (only the newest 1000 are)")),
                     qPrintable(d.skipped->text().right(100)));
            QVERIFY(d.skipped_area->isVisible());
            QVERIFY(d.frameGeometry().height() <= d.screen()->availableGeometry().height());
            for (const QWidget* button : {static_cast<QWidget*>(d.open_button), static_cast<QWidget*>(d.discard_button)}) {
                QVERIFY(button->isVisible());
                QVERIFY(d.rect().contains(QRect(button->mapTo(&d, QPoint(0, 0)), button->size())));
            }
        });
    }

    // A file name that would turn the line around shows its control as a
    // mark; markup in it stays text in the tooltip.
    void odd_file_name_in_the_list()
    {
        {
            zelta::DraftWriter writer(folder);
            Playlist p;
            p.append(make_entry(0, "x"));
            QCOMPARE(writer.write(p, "/tmp/\xE2\x80\xAEgpj.<b>zvl", {}, QDateTime::currentDateTimeUtc()), QString());
        }
        zelta::RecoverDialog d(form.get(), folder);
        QCOMPARE(d.list->topLevelItemCount(), 1);
        const QTreeWidgetItem* row = d.list->topLevelItem(0);
        QCOMPARE(row->text(1), QStringLiteral("/tmp/[U+202E]gpj.<b>zvl"));
        QVERIFY(row->toolTip(1).contains(QStringLiteral("[U+202E]gpj.&lt;b&gt;zvl")));
    }

    void unreadable_draft_is_reported_and_changes_nothing()
    {
        edit(*form, QStringLiteral("kept"));
        form.reset();
        reopen();
        fill("ab");
        const QString draft = QFile::decodeName(folder) + u'/' + draft_files().front();
        recover(*form, [&](zelta::RecoverDialog& d) {
            QFile f(draft);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
            f.write("garbage");
            f.close();
            QTest::keyClick(d.list, Qt::Key_Return);
        });
        QCOMPARE(ui->boxes.size(), std::size_t(1));
        QVERIFY2(ui->boxes.front().text.startsWith("Unable to recover the playlist: "),
                 qPrintable(ui->boxes.front().text));
        ui->boxes.clear();
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
    }
};

QTEST_MAIN(TestDrafts)
#include "test_drafts.moc"
