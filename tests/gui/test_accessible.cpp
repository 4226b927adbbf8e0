// What a screen reader gets from the real window through Qt's accessibility
// interfaces: the list's rows in words, their states and count, the events
// as the selection moves, the toolbar's names and the mode menu's cells.
#include "app/form1.h"
#include "entries.h"
#include "popupdriver.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowdrag.h"
#include "view/rowgeometry.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QComboBox>
#include <QMimeData>
#include <QToolButton>
#include <QtTest>

using zelta::ModeMenu;

namespace {

// One event as a screen reader would take it.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    int child;
    QString name;
};

QList<Heard> heard;

void record(QAccessibleEvent* event)
{
    QAccessibleInterface* iface = event->accessibleInterface();
    heard.append({event->type(), event->object(), event->child(),
                  iface ? iface->text(QAccessible::Name) : QString()});
}

void no_root(QObject*) {}

TTextItem make(int mode, const char* text, int speed = 0, int duration = 0, bool blink = false,
               bool inverse = false)
{
    return make_entry(mode, text, speed, duration, blink, inverse);
}

QAccessibleInterface* of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

} // namespace

class TestAccessible : public QObject, WindowFixture {
    Q_OBJECT

    QAccessibleInterface* list() { return of(form->lb_list); }
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(form->windowHandle(), Qt::Key(k), mods);
    }
    // The events of one type for the list's rows, as "child:name".
    QStringList rows_heard(QAccessible::Event type) const
    {
        QStringList out;
        for (const Heard& h : heard)
            if (h.type == type && h.child >= 0)
                out << QStringLiteral("%1:%2").arg(h.child).arg(h.name.section(u',', 0, 0));
        return out;
    }

private slots:
    void initTestCase()
    {
        QAccessible::installUpdateHandler(record);
        QAccessible::installRootObjectHandler(no_root);
        // What a screen reader's arrival does; until then Qt tells nobody.
        QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
        QVERIFY(platform && platform->accessibility());
        platform->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
    }
    void init()
    {
        QVERIFY(open_window());
        heard.clear();
    }
    void cleanup() { QVERIFY(close_window()); }

    void rowNames_data()
    {
        QTest::addColumn<TTextItem>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("scroll down, & mark, Windows-1250")
            << make(3, "Dnes zav\xF8" "eno \x96 &Closed today", 0, 2)
            << QStringLiteral("Row 4 of 7, mode scroll down, speed slow, duration short: Dnes zavřeno – Closed today; "
                              "warning, the display shows: Dnes zavxeno [0x16] &");
        QTest::newRow("mode 0 shows no settings; inverse")
            << make(0, "Welcome", 2, 2, true, true)
            << QStringLiteral("Row 4 of 7, mode scroll left, inverse: Welcome");
        QTest::newRow("mode 1: speed only")
            << make(1, "a", 1, 2, true) << QStringLiteral("Row 4 of 7, mode letter by letter, speed medium: a");
        QTest::newRow("mode 2: blink named when on")
            << make(2, "a", 2, 1, true)
            << QStringLiteral("Row 4 of 7, mode scroll left and hold, speed fast, duration medium, blink: a");
        QTest::newRow("mode 2: blink off left out")
            << make(2, "a") << QStringLiteral("Row 4 of 7, mode scroll left and hold, speed slow, duration long: a");
        QTest::newRow("modes 4, 5, 6")
            << make(4, "a") << QStringLiteral("Row 4 of 7, mode scroll up, speed slow, duration long: a");
        QTest::newRow("mode 5") << make(5, "a", 2) << QStringLiteral("Row 4 of 7, mode wipe down, speed fast: a");
        QTest::newRow("mode 6, inverse")
            << make(6, "a", 0, 0, false, true) << QStringLiteral("Row 4 of 7, mode wipe up, inverse, speed slow: a");
        QTest::newRow("empty text") << make(1, "") << QStringLiteral("Row 4 of 7, mode letter by letter, speed slow, no text");
        // CR breaks the programme: the error mark's words.
        QTest::newRow("&& and line breaks")
            << make(0, "Tom && Jerry\r\nat 8&")
            << QStringLiteral("Row 4 of 7, mode scroll left: Tom & Jerry\nat 8; error, the text breaks the programme, "
                              "the display shows: "
                              "Tom && Jerry[0x0D][0x0A]at 8&");
        QTest::newRow("values from a hand-edited file")
            << make(9, "a", 7, 5)
            << QStringLiteral("Row 4 of 7, mode unknown (9), speed unknown: a; warning, the display shows: a");
        QTest::newRow("plain text without the mark, the same mode")
            << make(3, "Closed today", 0, 2) << QStringLiteral("Row 4 of 7, mode scroll down, speed slow, duration short: Closed today");
    }
    void rowNames()
    {
        QFETCH(TTextItem, entry);
        QFETCH(QString, name);
        fill("abc");
        form->append_item(entry);
        fill("xyz");
        QCOMPARE(list()->child(3)->text(QAccessible::Name), name);
    }

    // A text of megabytes: the row's name quotes only its start, marked
    // with "…".
    void longTextNameIsBounded()
    {
        std::string text;
        while (text.size() < (16u << 20))
            text += "Dnes zavreno ";
        form->append_item(make_entry(3, text));
        const QString name = list()->child(0)->text(QAccessible::Name);
        QVERIFY(name.startsWith(
            QStringLiteral("Row 1 of 1, mode scroll down, speed slow, duration long: Dnes zavreno Dnes zavreno ")));
        QVERIFY2(name.size() < 5000, qPrintable(QString::number(name.size())));
        // The display gets the first 16 characters in this mode.
        QVERIFY(name.endsWith(QStringLiteral("\u2026; warning, the display shows: Dnes zavreno Dne")));
    }

    // Several rows selected: each says so, and the list says how many.
    void severalRowsSelected()
    {
        fill("abcde");
        form->lb_list->setItemIndex(1);
        form->lb_list->setFocus();
        QAccessibleInterface* l = list();
        heard.clear();
        key(Qt::Key_Down, Qt::ShiftModifier);
        key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(l->text(QAccessible::Description), QStringLiteral("3 rows selected"));
        const auto told = [](QAccessible::Event type) {
            return std::count_if(heard.begin(), heard.end(), [type](const Heard& h) {
                return h.type == type && h.child < 0;
            });
        };
        QCOMPARE(told(QAccessible::DescriptionChanged), 2);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bool(l->child(i)->state().selected), i >= 1 && i <= 3);
        QVERIFY(l->child(3)->state().focused);
        QVERIFY(!l->child(2)->state().focused);
        key(Qt::Key_Down);
        QCOMPARE(l->text(QAccessible::Description), QStringLiteral("5 rows"));
        QCOMPARE(told(QAccessible::DescriptionChanged), 3);
    }

    // A block pressed and dragged: the press moves the focus within the
    // block without a new count; after the drop the rows moved are the
    // selected ones, the pressed row has the focus, and the count is said.
    void blockDragged()
    {
        fill("abcde");
        VirtualListBox& lb = *form->lb_list;
        lb.setSelection({1, 2}, 2);
        lb.setFocus();
        QAccessibleInterface* l = list();
        const auto told = [](QAccessible::Event type) {
            return std::count_if(heard.begin(), heard.end(), [type](const Heard& h) {
                return h.type == type && h.child < 0;
            });
        };
        heard.clear();
        QTest::mousePress(form->windowHandle(), Qt::LeftButton, {},
                          lb.viewport()->mapTo(form.get(), zelta::row::text_area(lb.ItemRect(1)).center()));
        QCOMPARE(told(QAccessible::DescriptionChanged), 0);
        QCOMPARE(rows_heard(QAccessible::Focus), QStringList{QStringLiteral("1:Row 2 of 5")});
        QVERIFY(l->child(2)->state().selected);

        form->row_drag->begin_drag_for_test(1);
        std::unique_ptr<QMimeData> data(form->row_drag->mime_for(form->row_drag->dragged_rows()));
        const QPoint gap(200, 5 * zelta::row::kHeight - 5);   // after the last row
        QDropEvent dropped(gap, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QDragEnterEvent enter(gap, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(lb.viewport(), &enter);
        QApplication::sendEvent(lb.viewport(), &dropped);
        QCOMPARE(order_of(*form), QStringLiteral("adebc"));
        QCOMPARE(told(QAccessible::DescriptionChanged), 1);
        QCOMPARE(l->text(QAccessible::Description), QStringLiteral("2 rows selected"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bool(l->child(i)->state().selected), i >= 3);
        QVERIFY(l->child(3)->state().focused);
        QVERIFY(l->child(3)->text(QAccessible::Name).endsWith(QStringLiteral(": b")));
        QTest::mouseRelease(form->windowHandle(), Qt::LeftButton);
    }

    // The list is a list of rows; each row is a list item that knows its
    // place, its screen area and its states.
    void treeOfRows()
    {
        QAccessibleInterface* l = list();
        QCOMPARE(l->role(), QAccessible::List);
        QCOMPARE(l->text(QAccessible::Name), QStringLiteral("Playlist"));
        QCOMPARE(l->childCount(), 0);
        QCOMPARE(l->text(QAccessible::Description), QStringLiteral("0 rows"));
        fill("abc");
        QCOMPARE(l->childCount(), 3);
        QCOMPARE(l->text(QAccessible::Description), QStringLiteral("3 rows"));
        QCOMPARE(l->child(3), nullptr);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* row = l->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->parent(), l);
            QCOMPARE(l->indexOfChild(row), i);
            QCOMPARE(row, l->child(i));   // the same object each time
            const QRect r = form->lb_list->ItemRect(i);
            QCOMPARE(row->rect(), QRect(viewport()->mapToGlobal(r.topLeft()), r.size()));
            QCOMPARE(l->childAt(row->rect().center().x(), row->rect().center().y()), row);
            QVERIFY(row->state().selectable);
            QVERIFY(!row->state().selected);
        }
        // A row stands for a place: it reads the entry standing there now and
        // goes invalid when the list gets shorter.
        QAccessibleInterface* last = l->child(2);
        QVERIFY(last->text(QAccessible::Name).endsWith(u": c"));
        form->lb_list->setItemIndex(1);
        form->MoveDown1Click();
        QVERIFY(last->text(QAccessible::Name).endsWith(u": b"));
        form->Deleteitem1Click();
        QVERIFY(!last->isValid());
        QVERIFY(last->state().invalid);
        QCOMPARE(l->childCount(), 2);
        QCOMPARE(l->indexOfChild(last), -1);
        QCOMPARE(l->child(1)->text(QAccessible::Name), QStringLiteral("Row 2 of 2, mode scroll left: c"));
    }

    // The open editor is a child of the list after its rows.
    void editorIsAChild()
    {
        fill("ab");
        form->add_item();
        QCOMPARE(list()->childCount(), 4);
        QAccessibleInterface* editor = list()->child(3);
        QCOMPARE(editor->object(), form->editor());
        QCOMPARE(list()->indexOfChild(editor), 3);
        QCOMPARE(list()->focusChild(), editor);
        QCOMPARE(list()->childAt(editor->rect().center().x(), editor->rect().center().y()), editor);
        release_enter();
        QCOMPARE(list()->childCount(), 3);
    }

    // Moving the selection with the keys tells the rows' new states, and the
    // selected row takes the focus while the list has it.
    void selectionAndFocusEvents()
    {
        fill("abcde");
        QAccessibleInterface* l = list();
        form->lb_list->setFocus();
        QTRY_VERIFY(form->lb_list->hasFocus());
        heard.clear();
        key(Qt::Key_Down);   // to row 0
        key(Qt::Key_Down);
        key(Qt::Key_End);
        QCOMPARE(rows_heard(QAccessible::Selection), (QStringList{"0:Row 1 of 5", "1:Row 2 of 5", "4:Row 5 of 5"}));
        QCOMPARE(rows_heard(QAccessible::SelectionRemove), (QStringList{"0:Row 1 of 5", "1:Row 2 of 5"}));
        QCOMPARE(rows_heard(QAccessible::Focus), (QStringList{"0:Row 1 of 5", "1:Row 2 of 5", "4:Row 5 of 5"}));
        QVERIFY(l->child(4)->state().focused);
        QVERIFY(l->child(4)->state().selected);
        QVERIFY(!l->child(1)->state().selected);
        QCOMPARE(l->focusChild(), l->child(4));

        // Selected without the focus: no focus event, and the row is not focused.
        form->ComComboBox1->setFocus();
        QTRY_VERIFY(!form->lb_list->hasFocus());
        heard.clear();
        form->lb_list->setItemIndex(2);
        QCOMPARE(rows_heard(QAccessible::Selection), QStringList{"2:Row 3 of 5"});
        QCOMPARE(rows_heard(QAccessible::Focus), QStringList{});
        QVERIFY(!l->child(2)->state().focused);
        QCOMPARE(l->focusChild(), nullptr);

        // Coming back to the list, the row is the focus, after the list itself.
        heard.clear();
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(form->lb_list->hasFocus());
        QTRY_COMPARE(rows_heard(QAccessible::Focus), QStringList{"2:Row 3 of 5"});
        QVERIFY(heard.last().type == QAccessible::Focus && heard.last().child == 2);
        QVERIFY(l->child(2)->state().focused);

        // A selection cleared by a shorter list.
        heard.clear();
        form->lb_list->setItemIndex(4);
        heard.clear();
        form->lb_list->setCount(3);
        QCOMPARE(form->lb_list->ItemIndex(), -1);
        QCOMPARE(heard.size(), 0);   // the row is gone already: nothing to tell of it
        form->lb_list->setCount(5);
    }

    // A row whose words change is announced again, once, when it is painted.
    void changedRowAnnounced()
    {
        form->append_item(make(1, "a"));
        form->append_item(make(2, "b"));
        QAccessibleInterface* row = list()->child(0);
        click(Qt::LeftButton, QPoint(300, 10));
        settle();
        heard.clear();
        key(Qt::Key_S);
        QTRY_COMPARE(rows_heard(QAccessible::NameChanged), QStringList{"0:Row 1 of 2"});
        QCOMPARE(heard.last().name, QStringLiteral("Row 1 of 2, mode letter by letter, speed medium: a"));
        QCOMPARE(row->text(QAccessible::Name), heard.last().name);
        // Painting it again with nothing changed says nothing.
        heard.clear();
        viewport()->repaint();
        QCOMPARE(rows_heard(QAccessible::NameChanged), QStringList{});

        // The text stored by the editor.
        key(Qt::Key_F2);
        QTest::keyClick(form->editor(), Qt::Key_End, Qt::ControlModifier);
        type(QStringLiteral("!"));
        release_enter();
        QTRY_COMPARE(rows_heard(QAccessible::NameChanged), QStringList{"0:Row 1 of 2"});
        QVERIFY(heard.last().name.endsWith(u": a!"));
    }

    // Buttons that show only an image have names, and tooltips that name
    // the command with its key.
    void toolbarNames()
    {
        const QList<std::pair<QToolButton*, QString>> buttons = {
            {form->ToolButton3, "Add"}, {form->ToolButton4, "Delete"},
            {form->ToolButton2, "Move up"}, {form->ToolButton1, "Move down"}};
        for (const auto& [button, name] : buttons) {
            QCOMPARE(of(button)->text(QAccessible::Name), name);
            QCOMPARE(of(button)->role(), QAccessible::Button);
            QVERIFY(button->toolTip().startsWith(name, Qt::CaseInsensitive));
        }
    }

    // The mode menu is a popup menu of fourteen named cells; the highlighted
    // one is the focus as the arrows move it.
    void modeMenuCells()
    {
        form->append_item(make(1, "a"));
        click(Qt::LeftButton, QPoint(300, 10));
        QStringList names;
        QStringList focus;
        QVERIFY(while_menu_open(*form->pm_modesel, [&] { key(Qt::Key_M); }, [&](ModeMenu& m) {
            QAccessibleInterface* menu = of(&m);
            QCOMPARE(menu->role(), QAccessible::PopupMenu);
            QCOMPARE(menu->childCount(), 14);
            for (int i = 0; i < 14; ++i) {
                QAccessibleInterface* cell = menu->child(i);
                QCOMPARE(cell->role(), QAccessible::MenuItem);
                QCOMPARE(cell->parent(), menu);
                QCOMPARE(menu->indexOfChild(cell), i);
                QCOMPARE(cell->rect(), QRect(m.mapToGlobal(m.cell_rect(i).topLeft()), m.cell_rect(i).size()));
                names << cell->text(QAccessible::Name);
            }
            heard.clear();
            for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
                QTest::keyClick(&m, Qt::Key(k));
            for (const Heard& h : heard)
                if (h.type == QAccessible::Focus && h.object == &m)
                    focus << h.name;
            QVERIFY(menu->child(8)->state().focused);
            QCOMPARE(menu->focusChild(), menu->child(8));
            QTest::keyClick(&m, Qt::Key_Escape);
        }));
        QCOMPARE(names.mid(0, 7), (QStringList{"Mode 0, scroll left", "Mode 1, letter by letter",
                                                "Mode 2, scroll left and hold", "Mode 3, scroll down",
                                                "Mode 4, scroll up", "Mode 5, wipe down", "Mode 6, wipe up"}));
        QCOMPARE(names[10], QStringLiteral("Mode 3, scroll down, inverse"));
        QCOMPARE(names[7], QStringLiteral("Mode 0, scroll left, inverse"));
        QCOMPARE(focus, (QStringList{"Mode 0, scroll left", "Mode 1, letter by letter",
                                     "Mode 1, letter by letter, inverse"}));
    }
};

QTEST_MAIN(TestAccessible)
#include "test_accessible.moc"
