/*
 * Drives the application's real main window with simulated mouse, keyboard and menu input and
 * checks what the user would see and what the playlist then holds. QtTest runs init before and
 * cleanup after each test function and each row of its data table, so a test opens its own window
 * and must not rely on what another left behind. A typical test puts one-letter entries into the
 * playlist with fill, acts through clicks, keys or triggered actions, and reads the order back
 * with order_of. The editor's text reaches the playlist only when the editor closes, so tests look
 * at the entries after release_enter, end_edit or a command that closes it. Error boxes collect in
 * ui->boxes, and the tests that provoke them clear that list themselves.
 */
#include "app/form1.h"
#include "app/undo.h"
#include "link/fit.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QUndoStack>
#include <QToolButton>

#include <cstdlib>
#include <memory>

namespace {

// Row height in pixels. With the list scrolled to its top, row n covers y from n * H up to (n + 1)
// * H - 1, which is how the tests aim their clicks.
constexpr int H = VirtualListBox::ItemHeight();

} // namespace

// QtTest calls the private slots by name, and a slot ending in _data fills the table for the slot
// of the same name without that ending. QObject has to stay the first base class, because moc
// requires it.
class TestWindow : public QObject, WindowFixture {
    Q_OBJECT

    // Keys go in through the window, as real input does.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        // Sending to the window handle instead of a widget lets Qt deliver the key to whatever has
        // the focus. The result therefore depends on the focus at that moment, which the Tab and
        // Delete tests rely on.
        QTest::keyClick(form->windowHandle(), k, mods);
    }

private slots:
    // A failed check here makes QtTest skip the test function, so the tests may use form without
    // checking it.
    void init() { QVERIFY(open_window()); }
    void cleanup() { QVERIFY(close_window()); }

    // ---- layout ----------------------------------------------------------

    void layout_at_designed_size()
    {
        // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it as it was
        // set, so it belongs in the expected string.
        QCOMPARE(form->windowTitle(), QStringLiteral("Untitled[*] \u2013 ZELTA Control - [KD]"));
        QCOMPARE(form->frameGeometry().topLeft(), QPoint(200, 147));
        QCOMPARE(form->client->size(), QSize(709, 480));
        QCOMPARE(form->font().pixelSize(), 11);
        QVERIFY(!form->windowIcon().isNull());

        // Each rectangle is relative to the widget's own parent. The top group, the list group and
        // the status bar fill the client height exactly: 45 + 416 + 19 = 480. Inside the list
        // group the list starts where the toolbar ends, at 2 + 23 = 25.
        struct Expect { QWidget* w; const char* name; QRect rect; };
        const Expect expected[] = {
            {form->GroupBox3, "GroupBox3", {0, 0, 709, 45}},
            {form->ComComboBox1, "ComComboBox1", {32, 16, 145, 21}},
            {form->cbConnected, "cbConnected", {181, 18, 97, 17}},
            {form->progress, "progress", {284, 14, 340, 21}}, // wide enough for its words
            {form->btn_send, "btn_send", {628, 12, 75, 25}},
            {form->gb_list, "gb_list", {0, 45, 709, 416}},
            {form->modeimages, "modeimages", {356, 360, 350, 50}},
            {form->ToolBar1, "ToolBar1", {2, 15, 23, 399}},
            {form->lb_list, "lb_list", {25, 15, 682, 399}},
            {form->StatusBar1, "StatusBar1", {0, 461, 709, 19}},
            {form->ToolButton3, "ToolButton3", {0, 2, 23, 22}},
            {form->ToolButton4, "ToolButton4", {0, 24, 23, 22}},
            {form->ToolButton2, "ToolButton2", {0, 46, 23, 22}},
            {form->ToolButton1, "ToolButton1", {0, 68, 23, 22}},
        };
        // Looking the widget up by name as well proves that it sits in the form's object tree, not
        // just that the member points to something.
        for (const Expect& e : expected) {
            QCOMPARE(e.w->objectName(), QString::fromLatin1(e.name));
            QCOMPARE(form->findChild<QWidget*>(QString::fromLatin1(e.name)), e.w);
            QCOMPARE(e.w->geometry(), e.rect);
        }
        QCOMPARE(form->Label1->pos(), QPoint(8, 20));
        QCOMPARE(form->Label1->text(), QStringLiteral("Port"));
        QCOMPARE(form->GroupBox3->title(), QStringLiteral("Serial port settings "));
        QCOMPARE(form->gb_list->title(), QStringLiteral("Playlist "));
        QCOMPARE(form->cbConnected->text(), QStringLiteral("Connected"));
        QCOMPARE(form->btn_send->text(), QStringLiteral("Send"));
        QVERIFY(!form->ComComboBox1->isEditable());
        QVERIFY(form->progress->isHidden());
        QCOMPARE(form->progress->minimum(), 0);
        QCOMPARE(form->progress->maximum(), 100);
        QVERIFY(form->modeimages->isHidden());
        QTRY_COMPARE(form->modeimages->pixmap().size(), QSize(350, 50)); // once the window has painted
        for (const QIcon& icon : form->ImageList1)
            QVERIFY(!icon.pixmap(16, 16).isNull());
        QVERIFY(!form->inplace_edit); // made when a row is first edited
        QVERIFY(form->editor()->isHidden());

        const std::pair<QToolButton*, int> buttons[] = {
            {form->ToolButton3, 2}, {form->ToolButton4, 3}, {form->ToolButton2, 0}, {form->ToolButton1, 1}};
        for (auto [button, image] : buttons) {
            // QIcon has no equality operator. Copies of an icon share its cache key, so equal keys
            // show that the button carries this very entry of ImageList1.
            QCOMPARE(button->icon().cacheKey(), form->ImageList1[image].cacheKey());
            // Without NoFocus a click on the button would pull the focus out of an open editor
            // before the button's command ran.
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(!button->toolTip().isEmpty());   // its command and key
        }
    }

    void menus()
    {
        // Turns a menu into one string per action, in menu order: object name, colon, text, and a
        // star if the action has an icon. Separators give a dash as their text. The add action
        // becomes "Additem1:&Add item*", so one comparison covers order, names, shortcut letters
        // and icons.
        auto describe = [](QMenu* m) {
            QStringList out;
            for (QAction* a : m->actions())
                out << (a->isSeparator() ? a->objectName() + ":-"
                                         : a->objectName() + ":" + a->text() +
                                               (a->icon().isNull() ? "" : "*"));
            return out;
        };
        QCOMPARE(form->menu, form->menuBar());
        QCOMPARE(form->menu->actions().size(), 3);
        QCOMPARE(form->File1->title(), QStringLiteral("&File"));
        QCOMPARE(describe(form->File1), (QStringList{"New1:&New", "Open1:&Open", "OpenRecent1:Open &Recent", "Save1:&Save",
                                                     "SaveAs1:Save &As ...", "Recover1:Recover &Unsaved Playlist...",
                                                     "Schedule1:Sc&hedule...", "N1:-",
                                                     "Exit1:E&xit"}));
        QCOMPARE(form->Ediut1->title(), QStringLiteral("&Edit"));
        QCOMPARE(describe(form->Ediut1),
                 (QStringList{"Undo1:U&ndo", "Redo1:&Redo", "N4:-", "Cut1:Cu&t", "Copy1:&Copy", "Paste1:&Paste",
                              "Duplicate1:Dupl&icate", "N7:-", "Additem1:&Add item*", "Deleteitem1:&Delete item*", "N2:-",
                              "MoveUp1:Move &Up*", "MoveDown1:Move D&own*", "N5:-",
                              "FitText1:&Fit Text to Display", "FitAll1:Fit A&ll Texts to Display"}));
        QCOMPARE(form->menu->actions().last()->menu(), form->Signs1);
        QCOMPARE(form->Signs1->title(), QStringLiteral("&Signs"));
        QCOMPARE(describe(form->Signs1), (QStringList{"SendtoAllSigns1:Send to &All Signs", "Signs2:&Signs...", "NowontheSigns1:&Now on the Signs",
                              "UrgentMessage1:&Urgent Message...", "RemoteControl1:&Remote Control..."}));
        QCOMPARE(describe(form->pm_lbox),
                 (QStringList{"Add1:&Add new item*", "Deleteitem2:&Delete item*", "N8:-", "Cut2:Cu&t",
                              "Copy2:&Copy", "Paste2:&Paste", "Duplicate2:Dupl&icate", "N3:-",
                              "Moveup2:Move &up*", "Movedown2:Move d&own*", "N6:-",
                              "FitText2:&Fit Text to Display"}));
        QCOMPARE(form->lb_list->PopupMenu(), form->pm_lbox);
        QCOMPARE(form->MoveUp1->icon().cacheKey(), form->ImageList1[0].cacheKey());
        QCOMPARE(form->Deleteitem2->icon().cacheKey(), form->ImageList1[3].cacheKey());
    }

    void resize_keeps_anchors()
    {
        // Ten rows are enough for the check below, which waits for at least eight of them to be
        // painted.
        fill("abcdefghij");
        QSignalSpy painted(form->lb_list, &VirtualListBox::drawItem);
        form->resize(form->width() + 100, form->height() + 50);
        QTRY_COMPARE(form->client->size(), QSize(809, 530));
        // With 100 pixels more width, the Send button keeps its distance to the right edge (628
        // becomes 728) while the progress bar stretches (340 becomes 440). With 50 more in height,
        // the list and the toolbar grow from 399 to 449, and modeimages keeps its place.
        QCOMPARE(form->btn_send->geometry(), QRect(728, 12, 75, 25));
        QCOMPARE(form->progress->geometry(), QRect(284, 14, 440, 21));
        QCOMPARE(form->gb_list->geometry(), QRect(0, 45, 809, 466));
        QCOMPARE(form->lb_list->geometry(), QRect(25, 15, 782, 449));
        QCOMPARE(form->ToolBar1->geometry(), QRect(2, 15, 23, 449));
        QCOMPARE(form->StatusBar1->geometry(), QRect(0, 511, 809, 19));
        QCOMPARE(form->modeimages->geometry(), QRect(356, 360, 350, 50));
        // Every visible row is painted again at the new width.
        QTRY_VERIFY(painted.size() >= 8);
        // The third argument of drawItem is the row's rectangle. Its width has to be that of the
        // resized viewport, otherwise the row was painted for the old size.
        QCOMPARE(painted.last()[2].toRect().width(), form->lb_list->viewport()->width());

        // Shrinking follows the same anchors. The window loses 709 - 500 = 209 pixels, so the
        // button goes to 628 - 209 = 419 and the bar shrinks to 340 - 209 = 131.
        form->resize(500, form->height());
        QTRY_COMPARE(form->client->width(), 500);
        QCOMPARE(form->btn_send->x(), 419);
        QCOMPARE(form->progress->width(), 131);
    }

    void tab_order()
    {
        fill("ab");
        // Tab passes over disabled widgets, so the button has to be enabled to show its place in
        // the order.
        form->btn_send->setEnabled(true); // as while connected
        form->lb_list->setFocus();
        QCOMPARE(QApplication::focusWidget(), form->lb_list);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->ComComboBox1);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->cbConnected);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->btn_send);

        // With the editor open it comes right after the list; Tab leaves it
        // for the port chooser and stores the text.
        form->begin_edit(1);
        // The editor opens with the cursor before the text: typing xy into the entry b gives xyb.
        type("xy");
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->ComComboBox1);
        QVERIFY(!editor_open());
        QCOMPARE(form->items.item_at(1).text, std::string("xyb"));
        // Going back from the port chooser lands on the list, because the closed editor between
        // them is hidden and hidden widgets are left out of the Tab order.
        key(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), form->lb_list);
    }

    void status_tips_never_show()
    {
        // QMainWindow normally shows status tips in its status bar. Both ways in are tried, the
        // event itself and hovering over an action that has a tip, and the labels inside the bar
        // are searched too, since text could appear there without being the current message.
        QStatusTipEvent tip(QStringLiteral("tip"));
        QApplication::sendEvent(form->lb_list, &tip);
        form->Additem1->setStatusTip(QStringLiteral("tip"));
        form->Additem1->hover();
        QCOMPARE(form->StatusBar1->currentMessage(), QString());
        const auto labels = form->StatusBar1->findChildren<QLabel*>();
        for (QLabel* l : labels)
            QVERIFY(l->text().isEmpty());
    }

    void exit_closes_without_asking()
    {
        // Entries are put in first so that there is something that could be lost by closing.
        fill("abc");
        form->Exit1->trigger();
        QVERIFY(!form->isVisible());
    }

    // ---- playlist commands -------------------------------------------------

    void add_opens_editor_on_new_last_row()
    {
        // Row 0 is selected to show that Add ignores the selection: the new entry goes to the end,
        // index 2, not behind row 0.
        fill("ab");
        form->lb_list->setItemIndex(0);
        QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
        QCOMPARE(form->items.count(), 3);
        QCOMPARE(form->lb_list->Count(), 3);
        const TTextItem& t = form->items.item_at(2);
        QCOMPARE(t.mode, 0);
        QVERIFY(t.text.empty());
        QCOMPARE(t.inverse, false);
        QCOMPARE(t.speed, 0);
        QCOMPARE(t.duration, 0);
        QCOMPARE(t.blink, false);
        QCOMPARE(form->lb_list->ItemIndex(), 0); // Add selects nothing

        QVERIFY(editor_open());
        QCOMPARE(form->edit_index, 2);
        QCOMPARE(form->editor()->parentWidget(), viewport());
        QCOMPARE(form->editor()->geometry(), form->text_rect(2));
        // The editor covers the part of the row to the right of the label column. It starts 2
        // pixels below the row's top, and 130 + (width - 132) leaves 2 pixels free at the right
        // edge.
        QCOMPARE(form->text_rect(2), QRect(130, 2 * H + 2, viewport()->width() - 132, 52));
        QCOMPARE(QApplication::focusWidget(), form->editor());
        QVERIFY(form->editor()->toPlainText().isEmpty());

        type("Hello");
        release_enter();
        QVERIFY(!editor_open());
        QCOMPARE(form->items.item_at(2).text, std::string("Hello"));
        // The list takes the focus, on the row just stored.
        QCOMPARE(QApplication::focusWidget(), form->lb_list);
        QCOMPARE(form->lb_list->ItemIndex(), 2);
    }

    void enter_closes_editor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("return") << int(Qt::Key_Return) << 0;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("shift") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("ctrl") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    }
    void enter_closes_editor()
    {
        // This local hides the member function key(), so the presses below go through QTest
        // directly. They would have to in any case, as press and release are checked one at a
        // time.
        QFETCH(int, key);
        QFETCH(int, mods);
        form->Additem1->trigger();
        type("one");
        // The press inserts no line break and closes nothing...
        QTest::keyPress(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QVERIFY(editor_open());
        QCOMPARE(form->editor()->toPlainText(), QStringLiteral("one"));
        // ...the release closes and stores.
        QTest::keyRelease(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QVERIFY(!editor_open());
        QCOMPARE(form->items.item_at(0).text, std::string("one"));
    }

    void escape_does_not_cancel()
    {
        fill("a");
        form->begin_edit(0);
        type("bc");
        key(Qt::Key_Escape);
        QVERIFY(editor_open());
        release_enter();
        // The typed letters stay in front of the a: Escape neither closes the editor nor takes the
        // typing back.
        QCOMPARE(form->items.item_at(0).text, std::string("bca"));
    }

    // Text goes through the code page; pasted line breaks stay (CR LF).
    void editor_text_is_code_page_bytes()
    {
        // The literal is split before the B because a hex escape takes in every hex digit that
        // follows, and \xA0B would be read as one number.
        form->append_item(make_entry(0, "\x8A" "ip\r\nA\xA0" "B")); // Š, line break, no-break space
        form->begin_edit(0);
        // The comparison stops before the no-break space, because toPlainText() hands that
        // character back as an ordinary space.
        QVERIFY(form->editor()->toPlainText().startsWith(QString::fromUtf8("Šip\nA")));
        form->editor()->moveCursor(QTextCursor::End);
        form->editor()->insertPlainText(QString::fromUtf8("\nč€日"));
        release_enter();
        // In the code page č is E8 and € is 80. The Japanese character has no code there and is
        // stored as a question mark. The inserted line feed becomes CR LF, and the no-break space
        // keeps its byte A0.
        QCOMPARE(form->items.item_at(0).text, std::string("\x8A" "ip\r\nA\xA0" "B\r\n\xE8\x80?"));
    }

    // An unchanged text is stored back byte for byte, also where the editor
    // shows it otherwise (a lone CR or LF breaks the line there, and would
    // come back as CR LF); typing undone again leaves it unchanged too.
    void editor_keeps_the_bytes_of_an_unchanged_text_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("opened and closed") << false;
        QTest::newRow("typed, then undone") << true;
    }
    void editor_keeps_the_bytes_of_an_unchanged_text()
    {
        QFETCH(bool, typed);
        // Mixes what would not survive a plain round trip through the editor: a lone LF, a lone
        // CR, a CR LF, bytes above 7F, a very long line and a break at the very end.
        const std::string text = "one\ntwo\rthree\r\n\x81\xA0" + std::string(9000, 'x') + "\n";
        form->append_item(make_entry(0, text));
        form->begin_edit(0);
        if (typed) {
            type("!");
            QVERIFY(form->editor()->changed());
            QTest::keyClick(form->editor(), Qt::Key_Z, Qt::ControlModifier);
        }
        // Undo inside the editor has brought it back to its unchanged state, so both data rows now
        // close the same way: the stored bytes stay as they are and the history gets no step.
        QVERIFY(!form->editor()->changed());
        release_enter();
        QCOMPARE(form->items.item_at(0).text, text);
        QCOMPARE(form->history->stack()->count(), 0);
    }

    // In the modes that show 16 characters the editor counts them at its
    // lower right, in the error colour past 16; other modes show nothing.
    void editor_counts_shown_characters_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("counter");
        QTest::newRow("fits") << 3 << "Closed today!!" << "14/16";
        QTest::newRow("exactly 16") << 6 << "0123456789abcdef" << "16/16";
        QTest::newRow("past 16") << 4 << "0123456789abcdefg" << "17/16";
        // The line break is stored as CR LF and counts as two: four letters plus two make 6.
        QTest::newRow("line break counts as sent") << 5 << "ab\ncd" << "6/16";
        QTest::newRow("mode 2: no limit") << 2 << "0123456789abcdefg" << "";
    }
    void editor_counts_shown_characters()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, counter);
        form->append_item(make_entry(mode, ""));
        form->begin_edit(0);
        InplaceEdit* editor = form->inplace_edit;
        // The counter is there from the start in modes above 2, even for an empty entry, and its
        // text is empty in the other modes.
        QCOMPARE(editor->counterText(), mode > 2 ? QStringLiteral("0/16") : QString());
        editor->insertPlainText(typed);
        QCOMPARE(editor->counterText(), counter);
        // Painted: some of the error colour exactly when past the limit.
        const QImage shown = editor->viewport()->grab().toImage();
        const QRect at = editor->counterRect();
        QCOMPARE(at.isNull(), counter.isEmpty());
        // Ink counts pixels that differ from the background, red those close to the error colour.
        // The thresholds leave room for smoothed glyph edges, whose colours are blends.
        int red = 0, ink = 0;
        const QColor base = editor->palette().color(QPalette::Base);
        // Without a counter the rectangle is null. Its bottom is then -1 and its top 0, so the
        // loops do not run and both counts stay 0.
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                ink += c != base;
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        QCOMPARE(red > 0, counter == "17/16");
        QVERIFY(counter.isEmpty() || ink > 0);
        // To look at: ZELTA_SHOTS=folder saves the editor.
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
            editor->grab().save(shots + QStringLiteral("/editor-%1.png").arg(QString::fromUtf8(QTest::currentDataTag())));
        // Another row's mode, the next time the editor opens.
        form->end_edit();
        // The second entry gets a mode from the other group, and the same editor object is opened
        // on it. A limit left over from the first entry would show up in the counter text.
        form->append_item(make_entry(mode > 2 ? 0 : 3, "abc"));
        form->begin_edit(1);
        QCOMPARE(editor->counterText(), mode > 2 ? QString() : QStringLiteral("3/16"));
    }

    // A line of many thousand characters is edited in pieces: whatever is
    // done to it, it comes back as one line with exactly the edits made.
    void long_line_in_the_editor_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("opened and closed") << "none";
        QTest::newRow("typed at the end") << "type";
        QTest::newRow("line break pasted inside a piece") << "paste";
        QTest::newRow("break between pieces deleted, then undone") << "backspace";
        QTest::newRow("copied across pieces") << "copy";
        QTest::newRow("combining mark typed at a piece's start") << "mark";
    }
    void long_line_in_the_editor()
    {
        QFETCH(QString, action);
        // Numbered words make the text differ from place to place, so a piece lost, doubled or put
        // back in the wrong order changes the result.
        std::string line;
        for (int i = 0; line.size() < 20000; ++i)
            line += "word" + std::to_string(i) + ' ';
        if (action == "mark")
            line = std::string(20000, 'e'); // no space: the pieces are cut between two letters
        form->append_item(make_entry(0, line));
        form->begin_edit(0);
        InplaceEdit* edit = form->editor();
        // Makes sure that the line really is held in several text blocks. With a single block the
        // cases below would test nothing special.
        QVERIFY(edit->document()->blockCount() > 4);
        // Document positions count the break between two blocks as one character. If the first
        // piece has n characters, the second block starts at position n + 1, while the same
        // character has index n in the line. The index arithmetic below rests on this.
        const QTextBlock second = edit->document()->findBlockByNumber(1);
        std::string expected = line;
        QTextCursor cursor = edit->textCursor();
        if (action == "type") {
            edit->moveCursor(QTextCursor::End);
            type("!");
            expected += '!';
        } else if (action == "paste") {
            // Three characters into the second piece, so that the pasted break falls inside a
            // piece and not on an existing boundary.
            cursor.setPosition(second.position() + 3);
            edit->setTextCursor(cursor);
            auto* data = new QMimeData;
            data->setText(QStringLiteral("x\ny"));
            QGuiApplication::clipboard()->setMimeData(data);
            edit->paste();
            const std::size_t at = std::size_t(second.position() - 1 + 3); // less the break before the piece
            expected.insert(at, "x\r\ny");
        } else if (action == "backspace") {
            cursor.setPosition(second.position());
            edit->setTextCursor(cursor);
            QTest::keyClick(edit, Qt::Key_Backspace);
            // Backspace at the start of a piece removes only the break between two blocks. That
            // break is not part of the entry, so the text must already be equal here, before the
            // undo puts the break back.
            QCOMPARE(edit->entryText(), expected);
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        } else if (action == "mark") {
            // Composed with the letter that ends the piece before: "é".
            cursor.setPosition(second.position());
            edit->setTextCursor(cursor);
            edit->insertPlainText(QStringLiteral("\u0301"));
            // The second block starts at p, the break before it is at p - 1, so the letter that
            // the mark joins is at p - 2. No other break comes before it, so this is also its
            // index in the line. The two characters are stored as the single byte E9, and the line
            // keeps its length.
            expected[std::size_t(second.position() - 2)] = '\xE9';
        } else if (action == "copy") {
            // Selects ten document positions: four characters, the break between the pieces, and
            // five more. The clipboard must hold only the nine real characters, without a line
            // break.
            cursor.setPosition(second.position() - 5);
            cursor.setPosition(second.position() + 5, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
            edit->copy();
            const std::size_t at = std::size_t(second.position() - 5);
            QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(line.substr(at, 9)));
        }
        // Checked once while the editor is open and again after closing, to tell an error in
        // putting the pieces together from one in storing them.
        QCOMPARE(edit->entryText(), expected);
        release_enter();
        QCOMPARE(form->items.item_at(0).text, expected);
    }

    // A text of more than a megabyte loads over several turns of the event
    // loop, read-only until it is all in: nothing typed meanwhile, nothing
    // stored when closed meanwhile, and the pieces are no undo step.
    void long_text_loads_over_turns_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("loaded, then edited") << "edit";
        QTest::newRow("closed while loading") << "close";
        QTest::newRow("closed while loading, then the row deleted") << "delete";
        QTest::newRow("entry changed under the editor") << "changed";
    }
    void long_text_loads_over_turns()
    {
        QFETCH(QString, action);
        std::string text;
        // At least three times the amount loaded in one go, so that the editor is still loading
        // when begin_edit returns. Every seventh line has 9000 characters, which mixes long lines
        // with short ones.
        for (int i = 0; text.size() < 3 * InplaceEdit::kLoadedAtOnce; ++i)
            text += (i % 7 == 0 ? std::string(9000, 'k') : "line " + std::to_string(i)) + "\r\n";
        form->append_item(make_entry(3, text));
        form->begin_edit(0);
        InplaceEdit* edit = form->editor();
        QVERIFY(edit->loading());
        QVERIFY(edit->isReadOnly());
        // The counter already gives the size of the whole entry, although only its first part is
        // in the document.
        QCOMPARE(edit->counterText(), QStringLiteral("%1/16").arg(text.size()));
        // Remembered to show two things: that typing is refused while loading, and below, that no
        // more text arrives after the editor has closed.
        const int loaded = edit->document()->characterCount();
        type("x");
        QCOMPARE(edit->document()->characterCount(), loaded);
        QVERIFY(!edit->changed());
        if (action == "close" || action == "delete") {
            release_enter();
            QVERIFY(!editor_open());
            if (action == "delete") {
                form->lb_list->setItemIndex(0);
                key(Qt::Key_Delete);
                QCOMPARE(form->items.count(), 0);
            }
            // Long enough for load steps still waiting in the event loop to run, if closing had
            // not stopped them.
            QTest::qWait(200); // loading does not go on behind a closed editor
            QCOMPARE(edit->document()->characterCount(), loaded);
            if (action == "close") {
                // Storing at this point would have cut the entry down to the part loaded so far.
                QCOMPARE(form->items.item_at(0).text, text);
                QCOMPARE(form->history->stack()->count(), 0);
            }
            return;
        }
        if (action == "changed") {
            // Changes the entry directly, past the window and its history. The rest of the old
            // text can then no longer be fetched, so the editor has to stay unfinished and
            // read-only, and closing it must leave the new text alone.
            form->items.item_at(0).text = "short";
            QTest::qWait(200);
            QVERIFY(edit->loading());
            QVERIFY(edit->isReadOnly());
            release_enter();
            QCOMPARE(form->items.item_at(0).text, std::string("short"));
            return;
        }
        QSignalSpy loaded_all(edit, &InplaceEdit::loaded);
        QTRY_VERIFY(!edit->loading());
        QCOMPARE(loaded_all.count(), 1);
        QVERIFY(!edit->isReadOnly());
        // If the loaded pieces could be undone, Ctrl+Z would remove parts of the text that the
        // user never typed.
        QVERIFY(!edit->document()->isUndoAvailable());
        QCOMPARE(edit->entryText(), text);
        edit->moveCursor(QTextCursor::End);
        type("!");
        QVERIFY(edit->changed());
        QCOMPARE(edit->counterText(), QStringLiteral("%1/16").arg(text.size() + 1));
        release_enter();
        QCOMPARE(form->items.item_at(0).text, text + "!");
        // The whole edit is one step of the window's history: one Undo gives back the complete old
        // text and one Redo the new one.
        form->Undo1->trigger();
        QCOMPARE(form->items.item_at(0).text, text);
        form->Redo1->trigger();
        QCOMPARE(form->items.item_at(0).text, text + "!");
    }

    // An edited text is stored in place: only the blocks an edit touched
    // are encoded again. Whatever the edits, the result is the text as a
    // whole would encode, the counter and the fit check agree with it, and
    // Undo gives back the bytes before.
    void edited_text_stored_in_place_data()
    {
        QTest::addColumn<QByteArray>("text");
        std::string lines;
        for (int i = 0; i < 40; ++i)
            lines += (i % 5 == 0 ? std::string(5000 + 37 * i, char('a' + i % 26)) : "w" + std::to_string(i) + " x")
                     + (i % 9 == 4 ? "\n" : i % 11 == 6 ? "\r" : "\r\n");
        QTest::newRow("lines, long lines, lone CR and LF") << QByteArray::fromStdString(lines);
        QTest::newRow("one long line") << QByteArray(30000, 'z');
        QTest::newRow("empty lines at both ends") << QByteArray("\r\n\r\n" + QByteArray(9000, 'q') + "\r\n\r\n");
        QTest::newRow("empty") << QByteArray();
    }
    void edited_text_stored_in_place()
    {
        QFETCH(QByteArray, text);
        const std::string original = text.toStdString();
        form->append_item(make_entry(4, original));
        InplaceEdit* edit = form->editor();
        // A fixed seed, set again for each data row, makes the row go through the same sequence of
        // edits on every run with the same C library, so a failure can be repeated.
        std::srand(7);
        // Each round starts with the entry equal to original. The paths that continue early have
        // just confirmed that, and the last Undo restores it, so a failure belongs to the edits of
        // its own round.
        for (int round = 0; round < 60; ++round) {
            form->begin_edit(0);
            QVERIFY(!edit->loading());
            QTextDocument* doc = edit->document();
            const int edits = 1 + std::rand() % 4;
            for (int e = 0; e < edits; ++e) {
                // characterCount() includes the final block end that every document has, so one
                // less is the last position a cursor can take.
                const int count = doc->characterCount() - 1;
                QTextCursor cursor(doc);
                const int at = count > 0 ? std::rand() % (count + 1) : 0;
                cursor.setPosition(at);
                // The factor from 0 to 2 makes the selection empty in about a third of the edits,
                // which is then a plain insertion. Otherwise it can reach 2 * 5999 = 11998
                // characters, enough to span several blocks, and is cut off at the end of the
                // text.
                cursor.setPosition(std::min(count, at + (std::rand() % 3) * (std::rand() % 6000)), QTextCursor::KeepAnchor);
                // The empty string turns an edit into a pure deletion. The last two are a letter
                // outside ASCII and a combining mark, which may join the letter before it, even
                // one in another block.
                static const char* const typed[] = {"", "!", "new\nline", "\n", "\u010D", "\u0301"};
                cursor.insertText(QString::fromUtf8(typed[std::rand() % 6]));
                if (std::rand() % 5 == 0)
                    doc->undo();
            }
            // Edits can cancel out, for example an insertion that is undone at once. Closing must
            // then leave the entry alone.
            if (!edit->changed()) {
                form->end_edit();
                QCOMPARE(form->items.item_at(0).text, original);
                continue;
            }
            // The text encoded as a whole is the yardstick for the counter, the fit check and the
            // bytes that closing stores piece by piece.
            const std::string whole = edit->entryText();
            QCOMPARE(edit->counterText(), QStringLiteral("%1/16").arg(whole.size()));
            QCOMPARE(edit->entryFits(), zelta::text_fits(whole));
            // The index is compared, not the count. After the Undo of the round before, the undone
            // step is still on the stack, and a new step replaces it: the count would stay the
            // same while the index goes up by one.
            const int steps = form->history->stack()->index();
            form->end_edit();
            QCOMPARE(form->items.item_at(0).text, whole);
            // Edited back to the same bytes: no step.
            QCOMPARE(form->history->stack()->index(), steps + (whole != original));
            if (whole == original)
                continue;
            form->Undo1->trigger();
            QCOMPARE(form->items.item_at(0).text, original);
            form->Redo1->trigger();
            QCOMPARE(form->items.item_at(0).text, whole);
            form->Undo1->trigger();
        }
    }

    void add_while_editing_moves_editor()
    {
        form->Additem1->trigger();
        type("dropped");
        QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
        QVERIFY(editor_open());
        QCOMPARE(form->edit_index, 1);
        QCOMPARE(form->editor()->geometry(), form->text_rect(1));
        QVERIFY(form->editor()->toPlainText().isEmpty());
        type("kept");
        release_enter();
        // Add discards what was typed but not yet stored, unlike Move and Delete, which store it
        // first. Row 0 therefore stays empty and adds nothing to the order string.
        QCOMPARE(order_of(*form), QStringLiteral("kept"));
        QVERIFY(form->items.item_at(0).text.empty());
    }

    void move_table_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("selection");
        QTest::addColumn<bool>("repainted");
        // With nothing selected, Up still repaints a list that has entries, while Down does not.
        QTest::newRow("up, none") << "abc" << -1 << true << "abc" << -1 << true;
        QTest::newRow("down, none") << "abc" << -1 << false << "abc" << -1 << false;
        // The two ends differ. Up on the first row keeps the order but drops the selection to -1,
        // while Down on the last row keeps both.
        QTest::newRow("up, first") << "abc" << 0 << true << "abc" << -1 << true;
        QTest::newRow("down, first") << "abc" << 0 << false << "bac" << 1 << true;
        QTest::newRow("up, middle") << "abc" << 1 << true << "bac" << 0 << true;
        QTest::newRow("down, middle") << "abc" << 1 << false << "acb" << 2 << true;
        QTest::newRow("up, last") << "abc" << 2 << true << "acb" << 1 << true;
        QTest::newRow("down, last") << "abc" << 2 << false << "abc" << 2 << true;
        QTest::newRow("up, only") << "a" << 0 << true << "a" << -1 << true;
        QTest::newRow("down, only") << "a" << 0 << false << "a" << 0 << true;
        QTest::newRow("up, empty") << "" << -1 << true << "" << -1 << false;
        QTest::newRow("down, empty") << "" << -1 << false << "" << -1 << false;
    }
    void move_table()
    {
        QFETCH(QString, entries);
        QFETCH(int, selected);
        QFETCH(bool, up);
        QFETCH(QString, order);
        QFETCH(int, selection);
        QFETCH(bool, repainted);
        fill(entries);
        form->lb_list->setItemIndex(selected);
        // Paints still due from filling and selecting have to be over before the spy starts, or
        // they would be counted as caused by the click.
        settle(); // pending paints
        QSignalSpy painted(form->lb_list, &VirtualListBox::drawItem);
        QTest::mouseClick(up ? form->ToolButton2 : form->ToolButton1, Qt::LeftButton);
        QCOMPARE(order_of(*form), order);
        QCOMPARE(form->lb_list->ItemIndex(), selection);
        QCOMPARE(form->lb_list->Count(), entries.size());
        settle();
        // Exactly one paint for each row: a click that repaints three entries must give 3, so
        // painting the list twice would fail as well.
        QCOMPARE(painted.size(), repainted ? int(entries.size()) : 0);
    }

    void move_up_then_down_restores()
    {
        fill("abcd");
        form->lb_list->setItemIndex(2);
        // One action comes from the Edit menu and the other from the context menu, so the round
        // trip also shows that both work on the same selection: abcd with row 2 becomes acbd with
        // row 1, then abcd with row 2 again.
        form->MoveUp1->trigger();
        form->Movedown2->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("abcd"));
        QCOMPARE(form->lb_list->ItemIndex(), 2);
    }

    void delete_selected_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("mods");
        QTest::newRow("toolbar") << "toolbar" << 0;
        QTest::newRow("edit menu") << "menu" << 0;
        QTest::newRow("key") << "key" << 0;
        QTest::newRow("shift+key") << "key" << int(Qt::ShiftModifier);
        QTest::newRow("ctrl+key") << "key" << int(Qt::ControlModifier);
        QTest::newRow("alt+key") << "key" << int(Qt::AltModifier);
    }
    void delete_selected()
    {
        QFETCH(QString, how);
        QFETCH(int, mods);
        fill("abc");
        // A real click, because it both selects row 1 and gives the list the focus, which the
        // Delete key needs.
        click(Qt::LeftButton, QPoint(300, H + 10));
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), form->lb_list);
        if (how == "toolbar")
            QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
        else if (how == "menu")
            form->Deleteitem1->trigger();
        else
            key(Qt::Key_Delete, Qt::KeyboardModifiers(mods));
        QCOMPARE(order_of(*form), QStringLiteral("ac"));
        QCOMPARE(form->lb_list->Count(), 2);
    }

    void delete_edge_cases()
    {
        // Nothing selected: nothing happens.
        fill("ab");
        form->Deleteitem1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        // The last row: no selection is left beyond the end.
        form->lb_list->setItemIndex(1);
        form->Deleteitem1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("a"));
        QCOMPARE(form->lb_list->ItemIndex(), -1);
        // The only row.
        form->lb_list->setItemIndex(0);
        form->Deleteitem1->trigger();
        QCOMPARE(form->items.count(), 0);
        QCOMPARE(form->lb_list->Count(), 0);
        form->Deleteitem1->trigger();
        QCOMPARE(form->items.count(), 0);
    }

    void delete_key_needs_list_focus()
    {
        // With row 1 selected, a Delete that reached the list from another widget would show up at
        // once as ac.
        fill("abc");
        form->lb_list->setItemIndex(1);
        form->ComComboBox1->setFocus();
        key(Qt::Key_Delete);
        form->cbConnected->setFocus();
        key(Qt::Key_Delete, Qt::ShiftModifier);
        // In the editor Delete edits the text.
        form->begin_edit(0);
        form->editor()->moveCursor(QTextCursor::Start);
        key(Qt::Key_Delete);
        key(Qt::Key_Delete, Qt::AltModifier);
        QVERIFY(editor_open());
        QCOMPARE(form->editor()->toPlainText(), QString());
        // The a was deleted only in the editor, which is still open. The entry keeps its text
        // until the editor stores.
        QCOMPARE(order_of(*form), QStringLiteral("abc"));
    }

    // A right click selects the row under the pointer before its menu
    // opens: Delete in the menu deletes that row. Below the last row the
    // selection stays.
    void context_menu_acts_on_the_row_clicked()
    {
        fill("abc");
        click(Qt::LeftButton, QPoint(300, 10));
        click(Qt::RightButton, QPoint(300, 2 * H + 10));
        QCOMPARE(form->lb_list->ItemIndex(), 2);
        // Only left presses set clicked_index. The right click has moved the selection to row 2,
        // but the index is still that of the left click on row 0.
        QCOMPARE(form->clicked_index, 0);
        QTRY_VERIFY(form->pm_lbox->isVisible());
        QTest::mouseClick(form->pm_lbox, Qt::LeftButton, {},
                          form->pm_lbox->actionGeometry(form->Deleteitem2).center());
        QTRY_VERIFY(!form->pm_lbox->isVisible());
        QCOMPARE(order_of(*form), QStringLiteral("ab"));

        form->lb_list->setItemIndex(0);
        click(Qt::RightButton, QPoint(300, 3 * H + 10));
        QTRY_VERIFY(form->pm_lbox->isVisible());
        form->pm_lbox->close();
        QCOMPARE(form->lb_list->ItemIndex(), 0);
    }

    void left_press_records_clicked_index()
    {
        fill("abc");
        click(Qt::LeftButton, QPoint(10, 2 * H + 1));
        QCOMPARE(form->clicked_index, 2);
        click(Qt::LeftButton, QPoint(10, 3 * H + 1));
        // A press below the last row records -1 but leaves the selection where it was.
        // clicked_index and ItemIndex() are therefore separate values and can differ.
        QCOMPARE(form->clicked_index, -1);
        QCOMPARE(form->lb_list->ItemIndex(), 2);
        // The pointer is over row 0 here, so an index still at -1 shows that the middle button
        // records nothing.
        click(Qt::MiddleButton, QPoint(10, 1));
        QCOMPARE(form->clicked_index, -1);
    }

    void item_at_out_of_range()
    {
        fill("ab");
        // The two nearest values outside the valid range 0 to 1. The message has to name the index
        // that was asked for.
        for (int index : {-1, 2}) {
            try {
                form->item_at(index);
                QFAIL("no error");
            } catch (const zelta::EListError& e) {
                QCOMPARE(QString::fromStdString(e.message()),
                         QStringLiteral("List index out of bounds (%1)").arg(index));
            }
        }
    }

    void clear_items_empties_list()
    {
        fill("abc");
        form->lb_list->setItemIndex(2);
        form->clear_items();
        QCOMPARE(form->items.count(), 0);
        QCOMPARE(form->lb_list->Count(), 0);
        QCOMPARE(form->lb_list->ItemIndex(), -1);
        // Clearing a list that is already empty must be harmless.
        form->clear_items();
        QCOMPARE(form->lb_list->Count(), 0);
    }

    // ---- in-place editor -------------------------------------------------

    void double_click_opens_right_of_130_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // The row on which the editor should open, or -1 if it should stay closed.
        QTest::addColumn<int>("opens_on");
        QTest::newRow("x 130") << 130 << H + 20 << -1;
        QTest::newRow("label column") << 100 << H + 20 << -1;
        // The limit is strict: 130 still belongs to the label column and 131 is the first x that
        // opens the editor.
        QTest::newRow("x 131") << 131 << H + 20 << 1;
        // The editor itself starts 2 pixels lower, but the whole height of the row reacts, from
        // its first pixel at H to its last at 2 * H - 1.
        QTest::newRow("row top margin") << 131 << H << 1;
        QTest::newRow("row bottom margin") << 400 << 2 * H - 1 << 1;
        QTest::newRow("below last row") << 400 << 3 * H + 5 << -1;
    }
    void double_click_opens_right_of_130()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, opens_on);
        fill("abc");
        double_click(QPoint(x, y));
        QCOMPARE(editor_open(), opens_on >= 0);
        if (opens_on >= 0) {
            QCOMPARE(form->edit_index, opens_on);
            QCOMPARE(form->editor()->toPlainText(), QStringLiteral("b"));
            QCOMPARE(form->editor()->geometry(), form->text_rect(opens_on));
            QCOMPARE(QApplication::focusWidget(), form->editor());
        }
    }

    void pressing_the_list_closes_editor()
    {
        fill("abc");
        double_click(QPoint(300, 20));
        type("X");
        click(Qt::LeftButton, QPoint(300, 2 * H + 20));
        QVERIFY(!editor_open());
        // The X went in front of the a in row 0, so the entries are now Xa, b and c. The same
        // press also selected row 2.
        QCOMPARE(order_of(*form), QStringLiteral("Xabc"));
        QCOMPARE(form->lb_list->ItemIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), form->lb_list);

        // A double click elsewhere closes, stores, then opens on the new row.
        double_click(QPoint(300, 20));
        type("Y");
        double_click(QPoint(300, H + 20));
        QVERIFY(editor_open());
        QCOMPARE(form->edit_index, 1);
        QCOMPARE(order_of(*form), QStringLiteral("YXabc"));
    }

    // Another window taking the focus leaves the editor open.
    void other_window_keeps_editor_open()
    {
        fill("a");
        form->begin_edit(0);
        // Leaving the editor for another widget of the same window closes it, as the Tab test
        // shows. Losing the focus to another window has to be told apart from that, or switching
        // windows would end the edit.
        QWidget other;
        other.setGeometry(50, 50, 100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(editor_open());
        other.close();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_COMPARE(QApplication::focusWidget(), form->editor());
        QVERIFY(editor_open());
    }

    // Before Move and Delete run, an open editor stores into the entry it
    // was opened on, wherever that entry goes.
    void editor_and_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("order");
        // In all three cases X is typed into the new row 3 while another row is selected. Up moves
        // b and gives bacX, Down moves c past the new row and gives abXc, Delete removes c and
        // gives abX. If the text were stored after the move, Down would put X into the entry of c,
        // which by then is row 3.
        QTest::newRow("move up") << "up" << "bacX";
        QTest::newRow("move down") << "down" << "abXc";
        QTest::newRow("delete") << "delete" << "abX";
    }
    void editor_and_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, order);
        fill("abc");
        form->lb_list->setItemIndex(command == "down" ? 2 : 1);
        if (command == "delete")
            form->lb_list->setItemIndex(2);
        QTest::mouseClick(form->ToolButton3, Qt::LeftButton); // editor on new row 3
        type("X");
        QToolButton* b = command == "up" ? form->ToolButton2
                       : command == "down" ? form->ToolButton1 : form->ToolButton4;
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(!editor_open());
        QCOMPARE(order_of(*form), order);
    }

    // Opening a menu takes no focus from the editor; the command chosen
    // there closes it into its own entry before it moves anything.
    void menu_leaves_editor_open()
    {
        fill("abc");
        form->lb_list->setItemIndex(0);
        form->begin_edit(2);
        type("X");
        // Uses real clicks rather than trigger(), because the menu opening is itself what could
        // take the focus from the editor.
        QTest::mouseClick(form->menu, Qt::LeftButton, {},
                          form->menu->actionGeometry(form->Ediut1->menuAction()).center());
        QTRY_VERIFY(form->Ediut1->isVisible());
        QVERIFY(editor_open());
        QTest::mouseClick(form->Ediut1, Qt::LeftButton, {},
                          form->Ediut1->actionGeometry(form->MoveDown1).center());
        QTRY_VERIFY(!form->Ediut1->isVisible());
        QVERIFY(!editor_open());
        // The selection and the edited row differ on purpose: a moves down from row 0, while X
        // lands in front of c in row 2.
        QCOMPARE(order_of(*form), QStringLiteral("baXc"));
        QCOMPARE(form->lb_list->ItemIndex(), 1);
    }

    void editor_follows_its_row_when_scrolled()
    {
        fill("abcdefghijkl");
        form->begin_edit(5);
        form->lb_list->setTopIndex(2);
        QTRY_COMPARE(form->editor()->geometry(), form->text_rect(5));
        // Row 5 is the fourth visible row once row 2 is at the top: 5 - 2 = 3 rows down, plus the
        // 2 pixel margin.
        QCOMPARE(form->editor()->y(), 3 * H + 2);
        form->resize(form->width() + 60, form->height());
        QTRY_COMPARE(form->editor()->width(), viewport()->width() - 132);
    }

    // ---- errors ------------------------------------------------------------

    void exception_in_handler_shows_one_box()
    {
        fill("ab");
        // Slots run in the order they were connected, so the window's own handler has already
        // deleted the a when this one throws. That is why b alone is left afterwards.
        connect(form->ToolButton4, &QToolButton::clicked, form.get(),
                zelta::guarded([] { throw zelta::Exception("Cannot do that"); }));
        form->lb_list->setItemIndex(0);
        QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].caption, QStringLiteral("ZELTA Control"));
        // The box ends the message with a full stop that the exception text lacks. The list index
        // message, which ends in a bracket, appears without one in the tests below.
        QCOMPARE(ui->boxes[0].text, QStringLiteral("Cannot do that."));
        ui->boxes.clear();
        // The window goes on working.
        QCOMPARE(order_of(*form), QStringLiteral("b"));
        QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
        type("c");
        release_enter();
        QCOMPARE(order_of(*form), QStringLiteral("bc"));
        ui->boxes.clear();
    }

    // The list index error reaches the box from a real handler: the editor
    // stores into an entry that was taken away behind the window's back.
    void list_error_reaches_box()
    {
        fill("ab");
        form->begin_edit(1);
        // Takes the entry away without telling the window, so the editor still points at index 1.
        // The list count is set to match, which leaves storing the text as the only thing that can
        // fail.
        form->items.remove(1);
        form->lb_list->setCount(1);
        // Move Down first stores the open editor's text, and that is where the error arises.
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].caption, QStringLiteral("ZELTA Control"));
        QCOMPARE(ui->boxes[0].text, QStringLiteral("List index out of bounds (1)"));
        QVERIFY(!editor_open()); // what ran before the error stays done
        ui->boxes.clear();
    }

    // A failing row paint shows its box after the paint, once.
    // Here through the window's own painting: the list claims two rows more
    // than the playlist holds.
    void paint_error_box_waits_for_loop()
    {
        fill("abc");
        form->lb_list->setCount(5);
        // repaint() paints before it returns, so the failing rows have been drawn by the next
        // line, while the event loop has had no chance to show a box.
        form->lb_list->viewport()->repaint();
        QVERIFY(ui->boxes.empty());
        // The correct count is restored before the event loop runs again, so later paints succeed
        // and cannot add boxes of their own.
        form->lb_list->setCount(3);
        QTRY_COMPARE(ui->boxes.size(), size_t(1));
        // Row 3 is the first one without an entry. Row 4 has none either, but the paint still
        // gives a single box.
        QCOMPARE(ui->boxes[0].text, QStringLiteral("List index out of bounds (3)"));
        settle();
        QCOMPARE(ui->boxes.size(), size_t(1));
        ui->boxes.clear();
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because a class with Q_OBJECT defined in a source file needs its generated code in the same
// file.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
