// The row keys through the real window: each does on the selected row what
// the mouse does on a row, and nothing where the mouse would do nothing.
#include "app/form1.h"
#include "entries.h"
#include "popupdriver.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "windowfixture.h"

#include <QMenu>
#include <QtTest>

#include <tuple>

using zelta::ModeMenu;

namespace {

TTextItem make(int mode, int speed = 0, int duration = 0, bool blink = false)
{
    return make_entry(mode, "text", speed, duration, blink);
}

auto fields(const TTextItem& t) { return std::tuple(t.mode, t.text, t.inverse, t.speed, t.duration, t.blink); }

} // namespace

class TestRowKeys : public QObject, WindowFixture {
    Q_OBJECT

    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(form->windowHandle(), Qt::Key(k), mods);
    }
    // Three rows; the middle one is selected from the keyboard and the list
    // has the focus. The last press was on row 2, so clicked_index is 2.
    void three_rows(const TTextItem& middle)
    {
        form->append_item(make(2));
        form->append_item(middle);
        form->append_item(make(2));
        click(Qt::LeftButton, QPoint(300, 2 * VirtualListBox::ItemHeight() + 10));
        key(Qt::Key_Up);
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        QCOMPARE(form->clicked_index, 2);
        QTRY_VERIFY(form->lb_list->hasFocus());
    }
    TTextItem& row(int i) { return form->items.item_at(i); }
    // Whether the key opens the mode menu; the script runs on it if it does.
    bool key_opens_menu(int k, Qt::KeyboardModifiers mods, const std::function<void(ModeMenu&)>& script)
    {
        return while_menu_open(*form->pm_modesel, [&] { key(k, mods); }, script);
    }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup() { QVERIFY(close_window()); }

    // What a key does to the selected row's settings, by its mode.
    void settingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<TTextItem>("before");
        QTest::addColumn<TTextItem>("after");
        const int none = 0;
        QTest::newRow("S, mode 1: slow to medium") << int(Qt::Key_S) << none << make(1, 0) << make(1, 1);
        QTest::newRow("S, mode 1: fast to slow") << int(Qt::Key_S) << none << make(1, 2) << make(1, 0);
        QTest::newRow("S, mode 3: slow to fast") << int(Qt::Key_S) << none << make(3, 0) << make(3, 2);
        QTest::newRow("S, mode 4: medium to fast") << int(Qt::Key_S) << none << make(4, 1) << make(4, 2);
        QTest::newRow("S, mode 0: no label") << int(Qt::Key_S) << none << make(0, 1) << make(0, 1);
        QTest::newRow("D, mode 2: short to long") << int(Qt::Key_D) << none << make(2, 0, 2) << make(2, 0, 0);
        QTest::newRow("D, mode 3: long to medium") << int(Qt::Key_D) << none << make(3, 0, 0) << make(3, 0, 1);
        QTest::newRow("D, mode 1: no label") << int(Qt::Key_D) << none << make(1, 0, 1) << make(1, 0, 1);
        QTest::newRow("B, mode 2: on") << int(Qt::Key_B) << none << make(2) << make(2, 0, 0, true);
        QTest::newRow("B, mode 2: off") << int(Qt::Key_B) << none << make(2, 0, 0, true) << make(2);
        QTest::newRow("B, mode 3: no label") << int(Qt::Key_B) << none << make(3) << make(3);
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << make(1) << make(1);
        QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier) << make(2) << make(2);
        QTest::newRow("Shift+D") << int(Qt::Key_D) << int(Qt::ShiftModifier) << make(2) << make(2);
        QTest::newRow("another letter") << int(Qt::Key_A) << none << make(2) << make(2);
    }
    void settingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(TTextItem, before);
        QFETCH(TTextItem, after);
        three_rows(before);
        this->key(key, Qt::KeyboardModifiers(mods));
        QCOMPARE(fields(row(1)), fields(after));
        QCOMPARE(fields(row(0)), fields(make(2)));
        QCOMPARE(fields(row(2)), fields(make(2)));
        // A key is no navigation: the selection stays, and no menu or editor.
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        QVERIFY(!editor_open());
        QVERIFY(!form->pm_lbox->isVisible());
    }

    // The painted label follows: the row is repainted like after a click.
    void settingKeyRepaints()
    {
        three_rows(make(1));
        const QImage before = viewport()->grab().toImage();
        key(Qt::Key_S);
        QTRY_VERIFY(viewport()->grab().toImage() != before);
    }

    // With nothing selected the row keys do nothing; while the editor has
    // the focus they are typing.
    void keysNeedSelectionAndListFocus()
    {
        form->append_item(make(2));
        form->lb_list->setFocus();
        QCOMPARE(form->lb_list->ItemIndex(), -1);
        for (int k : {Qt::Key_S, Qt::Key_D, Qt::Key_B, Qt::Key_F2})
            key(k);
        QVERIFY(!while_menu_open(*form->pm_modesel, [&] { key(Qt::Key_M); },
                                 [](ModeMenu& m) { m.close(); }));
        QCOMPARE(fields(row(0)), fields(make(2)));
        QVERIFY(!editor_open());

        form->lb_list->setItemIndex(0);
        form->begin_edit(0);
        QTest::keyClick(form->editor(), Qt::Key_End, Qt::ControlModifier);
        type(QStringLiteral("sdb"));
        release_enter();
        QCOMPARE(row(0).text, std::string("textsdb"));
        QCOMPARE(fields(row(0)), fields([] { TTextItem t = make(2); t.text = "textsdb"; return t; }()));
    }

    // F2 opens the editor on the selected row as a double click into its
    // text does; its own release does not close it, Enter's does.
    void f2OpensEditor()
    {
        three_rows(make(3));
        key(Qt::Key_F2);
        QVERIFY(editor_open());
        QCOMPARE(form->edit_index, 1);
        QCOMPARE(form->editor()->geometry(), form->text_rect(1));
        QVERIFY(form->editor()->hasFocus());
        QCOMPARE(form->editor()->toPlainText(), QStringLiteral("text"));
        QTest::keyClick(form->editor(), Qt::Key_End, Qt::ControlModifier);
        type(QStringLiteral("!"));
        release_enter();
        QVERIFY(!editor_open());
        QCOMPARE(row(1).text, std::string("text!"));

        // With a modifier it is no row key.
        form->lb_list->setFocus();
        key(Qt::Key_F2, Qt::ShiftModifier);
        QVERIFY(!editor_open());
    }

    // A selected row scrolled out of view comes back before the key acts.
    void keyBringsRowIntoView()
    {
        for (int i = 0; i < 20; ++i)
            form->append_item(make(1));
        form->lb_list->setFocus();
        form->lb_list->setItemIndex(0);
        form->lb_list->setTopIndex(10);
        key(Qt::Key_F2);
        QCOMPARE(form->lb_list->TopIndex(), 0);
        QVERIFY(viewport()->rect().contains(form->editor()->geometry()));
    }

    void modeMenuKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("opens");
        QTest::newRow("M") << int(Qt::Key_M) << 0 << true;
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << true;
        QTest::newRow("Alt+Down, keypad") << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << false;
        QTest::newRow("Ctrl+M") << int(Qt::Key_M) << int(Qt::ControlModifier) << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false;
    }
    // The menu opens where a click on the row's icon opens it, and the
    // choice goes to the selected row, not to the row last pressed.
    void modeMenuKeys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, opens);
        three_rows(make(1, 1, 2, true));
        const QPoint corner = viewport()->mapToGlobal(
            zelta::row::icon_frame(form->lb_list->ItemRect(1)).topLeft());
        const bool opened = key_opens_menu(key, Qt::KeyboardModifiers(mods), [&](ModeMenu& m) {
            QCOMPARE(m.pos(), corner);
            QCOMPARE(m.highlighted(), -1);
            // m10: mode 2, inverse.
            for (int k : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
                QTest::keyClick(&m, Qt::Key(k));
        });
        QCOMPARE(opened, opens);
        if (!opens)
            return;
        QCOMPARE(form->clicked_index, 1);
        QTRY_COMPARE(row(1).mode, 2);
        QVERIFY(row(1).inverse);
        QCOMPARE(row(1).speed, int8_t(1));
        QCOMPARE(row(1).duration, int8_t(2));
        QVERIFY(row(1).blink);
        QCOMPARE(fields(row(2)), fields(make(2)));
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        // The list is the window's focus widget again (headless, the closed
        // popup may still count as the active window for a while).
        QTRY_COMPARE(form->focusWidget(), form->lb_list);
    }

    // Escape closes the menu opened by a key and changes nothing.
    void modeMenuKeyEscape()
    {
        three_rows(make(4, 2, 1));
        QVERIFY(key_opens_menu(Qt::Key_M, {}, [](ModeMenu& m) { QTest::keyClick(&m, Qt::Key_Escape); }));
        settle();
        QCOMPARE(fields(row(1)), fields(make(4, 2, 1)));
    }

    void contextMenuKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << 0 << true;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
        QTest::newRow("F10") << int(Qt::Key_F10) << 0 << false;
        QTest::newRow("Ctrl+Menu") << int(Qt::Key_Menu) << int(Qt::ControlModifier) << false;
    }
    // The context menu opens over the selected row, as a right click on the
    // row's middle would; its commands act on that row.
    void contextMenuKeys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, opens);
        three_rows(make(1));
        row(1).text = "middle";
        this->key(key, Qt::KeyboardModifiers(mods));
        QCOMPARE(form->pm_lbox->isVisible(), opens);
        if (!opens)
            return;
        QCOMPARE(QApplication::activePopupWidget(), form->pm_lbox);
        QVERIFY(form->pm_lbox->geometry().contains(
            viewport()->mapToGlobal(form->lb_list->ItemRect(1).center())));
        // Down to "Delete item", Enter.
        QTest::keyClick(form->pm_lbox, Qt::Key_Down);
        QTest::keyClick(form->pm_lbox, Qt::Key_Down);
        QTest::keyClick(form->pm_lbox, Qt::Key_Return);
        QTRY_COMPARE(form->items.count(), 2);
        QCOMPARE(order_of(*form), QStringLiteral("texttext"));
    }

    // Without a selection the menu key still opens the list's menu.
    void contextMenuKeyWithoutSelection()
    {
        form->lb_list->setFocus();
        key(Qt::Key_Menu);
        QVERIFY(form->pm_lbox->isVisible());
        QCOMPARE(form->pm_lbox->pos(), viewport()->mapToGlobal(QPoint(0, 0)));
        form->pm_lbox->close();
    }

    // The menus show the Delete key on their Delete items, and it stays the
    // list's key: in the open editor it deletes a character, not the row.
    void deleteKeyHint()
    {
        for (QAction* a : {form->Deleteitem1, form->Deleteitem2})
            QCOMPARE(a->shortcut(), QKeySequence(Qt::Key_Delete));
        form->append_item(make(1));
        form->lb_list->setItemIndex(0);
        form->begin_edit(0);
        QTest::keyClick(form->editor(), Qt::Key_Home);
        key(Qt::Key_Delete);
        QCOMPARE(form->items.count(), 1);
        QCOMPARE(form->editor()->toPlainText(), QStringLiteral("ext"));
    }
};

QTEST_MAIN(TestRowKeys)
#include "test_rowkeys.moc"
