// Copy and paste of entries through the clipboard: our own form with every
// setting, plain text, a clipboard of neither form, the bounds, undo, and
// (on a display server, as CTest's test_clipboard_x11 runs it) between two
// processes.
#include "app/clipboard.h"
#include "app/undo.h"
#include "entries.h"
#include "files/playlistjson.h"
#include "model/codepage.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QUndoStack>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Entries with settings a new entry does not have.
Playlist sample()
{
    return Playlist({make_entry(4, "Gate 7", 2, 1, false, true), make_entry(2, "P\xf8\xedjezd", 1, 2, true)});
}

bool same(const TTextItem& a, const TTextItem& b)
{
    return a.text == b.text && a.mode == b.mode && a.inverse == b.inverse && a.speed == b.speed &&
           a.duration == b.duration && a.blink == b.blink;
}

// Started as a second process by the test: copies the sample's first
// entry from a window of its own, says "ready", and keeps the clipboard
// until its standard input closes.
int copy_helper()
{
    FakeUi ui;
    TForm1 form;
    form.show();
    form.append_item(sample().item_at(0));
    form.lb_list->setItemIndex(0);
    form.clipboard->copy();
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(0, &c, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace

class TestClipboard : public QObject, WindowFixture {
    Q_OBJECT

    static void put(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }
    QString step() const { return form->history->stack()->undoText(); }

private slots:
    // On a bare virtual display no window manager activates the window.
    void init() { QVERIFY(open_window() || QGuiApplication::platformName() == QStringLiteral("xcb")); }
    void cleanup()
    {
        QGuiApplication::clipboard()->clear();
        QVERIFY(close_window());
    }

    // Copy puts both forms; Paste puts every setting back, after the
    // selected row, as one step.
    void copy_and_paste_keep_every_setting()
    {
        fill("ab");
        form->append_item(sample().item_at(1));
        form->lb_list->setItemIndex(2);
        form->clipboard->copy();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat(zelta::kEntriesMimeType));
        QCOMPARE(data->text(), zelta::decode_text("P\xf8\xedjezd"));
        form->lb_list->setItemIndex(0);
        form->clipboard->paste();
        QCOMPARE(form->items.count(), 4);
        QVERIFY(same(form->item_at(1), sample().item_at(1)));
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        QCOMPARE(step(), QStringLiteral("Paste"));
        form->Undo1->trigger();
        QCOMPARE(form->items.count(), 3);
        QCOMPARE(form->lb_list->ItemIndex(), 0);
        form->Redo1->trigger();
        QVERIFY(same(form->item_at(1), sample().item_at(1)));
    }

    // Our own form may hold several entries; with no row selected they go
    // to the end.
    void paste_of_several_at_the_end()
    {
        fill("a");
        form->lb_list->setItemIndex(-1);
        put(zelta::entries_to_mime(sample()));
        form->clipboard->paste();
        QCOMPARE(form->items.count(), 3);
        QVERIFY(same(form->item_at(1), sample().item_at(0)));
        QVERIFY(same(form->item_at(2), sample().item_at(1)));
        QCOMPARE(form->history->stack()->count(), 1);
    }

    void paste_of_plain_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("lines") << "one\ntwo" << QStringList{"one", "two"};
        QTest::newRow("CR LF and empty lines") << "\r\none\r\n\r\ntwo\r\n" << QStringList{"one", "two"};
        QTest::newRow("old Mac line ends") << "one\rtwo" << QStringList{"one", "two"};
        QTest::newRow("beyond the code page") << QString::fromUtf8("Příjezd ☺") << QStringList{QString::fromUtf8("Příjezd ?")};
        QTest::newRow("only line breaks") << "\n\r\n" << QStringList{};
        // As macOS and some web pages give letters: composed first.
        QTest::newRow("decomposed letters") << QString::fromUtf8("Pr\u030Ci\u0301jezd, cafe\u0301") << QStringList{QString::fromUtf8("Příjezd, café")};
    }
    void paste_of_plain_text()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        auto* data = new QMimeData;
        data->setText(text);
        put(data);
        form->clipboard->paste();
        QStringList got;
        for (const TTextItem& t : form->items.entries()) {
            QCOMPARE(t.mode, 0);   // the settings of a new entry
            QCOMPARE(t.speed, 0);
            got << zelta::decode_text(t.text);
        }
        QCOMPARE(got, entries);
        QCOMPARE(form->history->stack()->count(), entries.isEmpty() ? 0 : 1);
    }

    // A damaged form of ours falls back to its text; data of neither form
    // pastes nothing and records no step.
    void paste_of_foreign_or_damaged_data()
    {
        fill("a");
        auto* image = new QMimeData;
        image->setImageData(QImage(4, 4, QImage::Format_RGB32));
        image->setData(QStringLiteral("application/x-other"), "{}");
        put(image);
        form->clipboard->paste();
        QCOMPARE(order_of(*form), QStringLiteral("a"));
        QCOMPARE(form->history->stack()->count(), 0);

        auto* damaged = new QMimeData;
        damaged->setData(zelta::kEntriesMimeType, "{\"entries\": [");
        damaged->setText(QStringLiteral("b"));
        put(damaged);
        form->clipboard->paste();
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QVERIFY(ui->boxes.empty());
    }

    // Beyond the bounds nothing is pasted and the box says why.
    void paste_is_bounded()
    {
        QStringList lines;
        for (int i = 0; i <= zelta::kPasteEntryLimit; ++i)
            lines << QStringLiteral("x");
        auto* data = new QMimeData;
        data->setText(lines.join(u'\n'));
        put(data);
        form->clipboard->Paste1->trigger();
        QCOMPARE(form->items.count(), 0);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text, QStringLiteral("The clipboard holds 10001 entries; at most 10000 are "
                                                   "pasted at a time, so nothing was pasted."));
        lines.removeLast();
        data = new QMimeData;
        data->setText(lines.join(u'\n'));
        put(data);
        form->clipboard->Paste1->trigger();
        QCOMPARE(form->items.count(), zelta::kPasteEntryLimit);
        QCOMPARE(form->history->stack()->count(), 1);

        data = new QMimeData;
        data->setData(zelta::kEntriesMimeType, QByteArray(zelta::kPasteByteLimit + 1, ' '));
        put(data);
        form->clipboard->Paste1->trigger();
        QCOMPARE(ui->boxes.size(), size_t(2));
        ui->boxes.clear();
    }

    // Cut takes the entry to the clipboard; undo brings it back where it was.
    void cut_and_undo()
    {
        fill("abc");
        form->item_at(1).mode = 3;
        form->lb_list->setItemIndex(1);
        form->clipboard->cut();
        QCOMPARE(order_of(*form), QStringLiteral("ac"));
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
        form->Undo1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("abc"));
        QCOMPARE(form->item_at(1).mode, 3);
        form->lb_list->setItemIndex(2);
        form->clipboard->paste();
        QCOMPARE(order_of(*form), QStringLiteral("abcb"));
        QCOMPARE(form->item_at(3).mode, 3);
    }

    // An open editor is stored first: what is copied or duplicated is what
    // was typed.
    void commands_store_the_editor_first()
    {
        fill("a");
        form->lb_list->setItemIndex(0);
        form->begin_edit(0);
        type("b");
        form->clipboard->Duplicate1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("baba"));   // typed before the "a"
        QVERIFY(!editor_open());
    }

    // While the editor is open, Ctrl+V pastes into its text, not entries.
    void editor_keeps_its_own_keys()
    {
        fill("a");
        form->begin_edit(0);
        auto* data = new QMimeData;
        data->setText(QStringLiteral("zz"));
        put(data);
        QTest::keySequence(form->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_V));
        QVERIFY(editor_open());
        QCOMPARE(form->items.count(), 1);
        QVERIFY(form->editor()->toPlainText().contains(QStringLiteral("zz")));
    }

    // Copy in one process, paste in another: needs a display server that
    // both share (CTest runs this under xvfb-run as test_clipboard_x11).
    void copy_in_one_process_paste_in_another()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("the clipboard is shared between processes only on a display server: "
                  "run under xvfb-run with QT_QPA_PLATFORM=xcb (CTest: test_clipboard_x11)");
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELTA_CLIPBOARD_HELPER"), QStringLiteral("1"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);   // its reason, if it fails
        helper.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(helper.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += helper.readAllStandardOutput()).contains("ready") ||
                                     helper.state() == QProcess::NotRunning,
                                 20000);
        QCOMPARE(helper.state(), QProcess::Running);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(zelta::kEntriesMimeType));
        fill("a");
        form->lb_list->setItemIndex(0);
        form->clipboard->Paste1->trigger();
        QCOMPARE(form->items.count(), 2);
        QVERIFY(same(form->item_at(1), sample().item_at(0)));
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ZELTA_CLIPBOARD_HELPER"))
        return copy_helper();
    TestClipboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_clipboard.moc"
