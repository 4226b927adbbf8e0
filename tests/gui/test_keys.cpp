// The window's keys as a desktop user presses them: each command's key,
// what it does and its undo; the focus after the editor stores its text;
// the Send key; the tooltips that name the keys and what a click does.
#include "app/clipboard.h"
#include "app/undo.h"
#include "entries.h"
#include "ptypair.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "view/rowinteraction.h"
#include "view/rowtooltip.h"
#include "windowfixture.h"

#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>
#include <QtTest>

class TestKeys : public QObject, WindowFixture {
    Q_OBJECT

    // Texts with an empty one shown as "_".
    QString texts() const
    {
        QString s;
        for (const TTextItem& t : form->items.entries())
            s += t.text.empty() ? QStringLiteral("_") : QString::fromStdString(t.text);
        return s;
    }
    void press(const QKeySequence& key)
    {
        QTest::keySequence(form->windowHandle(), key);
    }
    static QString plain(const QString& rich)
    {
        QTextDocument doc;
        doc.setHtml(rich);
        return doc.toPlainText();
    }
    QString hover(QPoint at)
    {
        QHelpEvent help(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &help);
        return QToolTip::isVisible() ? plain(QToolTip::text()) : QStringLiteral("(none)");
    }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup()
    {
        QToolTip::hideText();
        QVERIFY(close_window());
    }

    void menus_show_the_keys()
    {
        auto key = [](QAction* a) { return a->shortcut().toString(QKeySequence::PortableText); };
        QCOMPARE(key(form->New1), QStringLiteral("Ctrl+N"));
        QCOMPARE(key(form->Open1), QStringLiteral("Ctrl+O"));
        QCOMPARE(key(form->Save1), QStringLiteral("Ctrl+S"));
        QCOMPARE(key(form->SaveAs1), QStringLiteral("Ctrl+Shift+S"));
        QCOMPARE(key(form->Exit1), QStringLiteral("Ctrl+Q"));
        QCOMPARE(key(form->Additem1), QStringLiteral("Ins"));
        QCOMPARE(key(form->MoveUp1), QStringLiteral("Ctrl+Up"));
        QCOMPARE(key(form->Add1), key(form->Additem1));   // the context menu shows them too
        QCOMPARE(key(form->Movedown2), key(form->MoveDown1));
        QCOMPARE(key(form->clipboard->Duplicate2), QStringLiteral("Ctrl+D"));
        // Every item of a menu has its own mnemonic letter.
        for (QMenu* menu : {form->File1, form->Ediut1, form->pm_lbox}) {
            QStringList letters;
            for (QAction* a : menu->actions()) {
                const qsizetype amp = a->text().indexOf(u'&');
                if (amp >= 0)
                    letters << a->text().mid(amp + 1, 1).toLower();
            }
            QStringList unique = letters;
            unique.removeDuplicates();
            QCOMPARE(letters, unique);
        }
        QCOMPARE(form->SaveAs1->text(), QStringLiteral("Save &As ..."));
        QCOMPARE(form->ToolButton3->toolTip(), QStringLiteral("Add item (Ins)"));
        QCOMPARE(form->ToolButton1->toolTip(), QStringLiteral("Move down (Ctrl+Down)"));
    }

    // The list has the focus and row 1 of "abc" is selected before the key.
    void key_does_and_undoes_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("step");

        QTest::newRow("Insert adds") << QKeySequence(Qt::Key_Insert) << "abc_" << 1 << "Add";
        QTest::newRow("Ctrl+Up moves up") << QKeySequence(Qt::CTRL | Qt::Key_Up) << "bac" << 0 << "Move Up";
        QTest::newRow("Ctrl+Down moves down") << QKeySequence(Qt::CTRL | Qt::Key_Down) << "acb" << 2 << "Move Down";
        QTest::newRow("Ctrl+D duplicates") << QKeySequence(Qt::CTRL | Qt::Key_D) << "abbc" << 2 << "Duplicate";
        QTest::newRow("Ctrl+X cuts") << QKeySequence(Qt::CTRL | Qt::Key_X) << "ac" << 1 << "Cut";
        QTest::newRow("Ctrl+N new") << QKeySequence(Qt::CTRL | Qt::Key_N) << "" << -1 << "New";
    }
    void key_does_and_undoes()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, after);
        QFETCH(int, selected);
        QFETCH(QString, step);
        fill("abc");
        form->lb_list->setFocus();
        form->lb_list->setItemIndex(1);
        press(key);
        QCOMPARE(texts(), after);
        if (!editor_open())
            QCOMPARE(form->lb_list->ItemIndex(), selected);
        QCOMPARE(form->history->stack()->undoText(), step);
        form->Undo1->trigger();
        QCOMPARE(texts(), QStringLiteral("abc"));
    }

    // Open, Save and Save As ask for a name; Exit closes the window.
    void file_keys()
    {
        press(QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(ui->open_offered.size(), 1);
        press(QKeySequence(Qt::CTRL | Qt::Key_S));   // no file yet: Save As
        QCOMPARE(ui->save_offered.size(), 1);
        press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        QCOMPARE(ui->save_offered.size(), 2);
        press(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QTRY_VERIFY(!form->isVisible());
    }

    // Ctrl+Return sends while Send is enabled, the editor's text stored
    // first; with the port closed it does nothing.
    void send_key()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QVERIFY(ui->boxes.empty());
        form->set_start_port(pty.slavePath());
        form->cport.setConnected(true);
        form->eventsIdle();
        QVERIFY(form->btn_send->isEnabled());
        form->Add1Click();
        type("Hi");
        press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        QVERIFY(!editor_open());
        // Preamble, one record of six header bytes, "Hi" and CR, end byte.
        const QByteArray got = pty.read(5 + 6 + 3 + 1, 5000);
        QVERIFY(got.startsWith(QByteArray("\r\r\r\n\x01", 5)));
        QVERIFY(got.endsWith(QByteArray("Hi\r\x1a")));
        QCOMPARE(form->btn_send->toolTip(), QStringLiteral("Send the playlist to the display (Ctrl+Return)"));
    }

    // Enter stores the text and leaves the list with the focus on that row,
    // so the row keys work at once.
    void focus_after_enter()
    {
        fill("abc");
        form->lb_list->setItemIndex(0);
        form->item_at(2).text.clear();
        form->begin_edit(2);
        type("X");
        release_enter();
        QVERIFY(!editor_open());
        QCOMPARE(form->item_at(2).text, std::string("X"));
        QVERIFY(form->lb_list->hasFocus());
        QCOMPARE(form->lb_list->ItemIndex(), 2);
        form->item_at(2).mode = 1;
        QTest::keyClick(form->windowHandle(), Qt::Key_S);   // a row key goes to that row
        QCOMPARE(form->item_at(2).speed, 1);
        QTest::keyClick(form->windowHandle(), Qt::Key_Up);
        QCOMPARE(form->lb_list->ItemIndex(), 1);
    }

    // A click on another row stores the text; the list has the focus with
    // the clicked row selected.
    void focus_after_click_on_another_row()
    {
        fill("abc");
        form->item_at(2).text.clear();
        form->begin_edit(2);
        type("Y");
        click(Qt::LeftButton, zelta::row::text_area(form->lb_list->ItemRect(0)).center());
        QVERIFY(!editor_open());
        QCOMPARE(form->item_at(2).text, std::string("Y"));
        QVERIFY(form->lb_list->hasFocus());
        QCOMPARE(form->lb_list->ItemIndex(), 0);
    }

    void tooltips_of_row_parts()
    {
        form->append_item(make_entry(2, "Hi", 0, 1, false, true));
        const QRect row = form->lb_list->ItemRect(0);
        // The row first, then what a click on the part does.
        QCOMPARE(hover(zelta::row::icon_frame(row).center()).section(u'\n', 0, 0), QStringLiteral("Row 1 of 1."));
        QCOMPARE(hover(zelta::row::icon_frame(row).center()).section(u'\n', 1, 1),
                 QStringLiteral("Mode: scroll left and hold, inverse. Click or press M for the mode menu"));
        QCOMPARE(hover(zelta::row::speed_pos(row) + QPoint(3, 3)).section(u'\n', 1, 1),
                 QStringLiteral("Speed: slow. Click or press S for the next speed"));
        QCOMPARE(hover(zelta::row::duration_pos(row) + QPoint(3, 3)).section(u'\n', 1, 1),
                 QStringLiteral("Duration: medium. Click or press D for the next duration"));
        QCOMPARE(hover(zelta::row::blink_pos(row) + QPoint(3, 3)).section(u'\n', 1, 1),
                 QStringLiteral("Blink: no. Click or press B to switch it"));
        // The display's check stays, on its own over the text.
        QCOMPARE(hover(zelta::row::text_area(row).center()), QStringLiteral("Row 1 of 1.\nThe display shows: \"Hi\""));
        QVERIFY(hover(zelta::row::speed_pos(row) + QPoint(3, 3)).endsWith(QStringLiteral("The display shows: \"Hi\"")));
    }

    void tooltips_of_mode_menu_cells()
    {
        zelta::ModeMenu menu;
        menu.resize(menu.sizeHint());
        auto tip = [&](int position) {
            const QPoint at = menu.cell_rect(position).center();
            QHelpEvent help(QEvent::ToolTip, at, menu.mapToGlobal(at));
            QApplication::sendEvent(&menu, &help);
            return QToolTip::text();
        };
        QCOMPARE(tip(3), QStringLiteral("Scroll down"));
        QCOMPARE(tip(10), QStringLiteral("Scroll down, inverse"));
        QCOMPARE(tip(7), QStringLiteral("Scroll left, inverse"));
    }
};

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
