/*
 * Drives the list through real window events and checks what it reports back: row geometry,
 * scrolling, selection, painting and emitted signals. Each test builds its own window with a fixed
 * view height, so expected rows and scroll positions follow from the row count and the row height
 * alone. Mouse and key input goes to the window, and Qt routes it to the widget under the pointer
 * or the one with the focus. Painting is observed through the drawItem signal, whose slots note
 * the rows and their selected flag. Two tests are table driven: their rows give a start or a
 * series of steps and the state expected after it.
 */
#include "view/listbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// All positions are multiples of this height, so the tests survive a change of it as long as it
// stays above 20: the strip below the fifth row must show only a part of the sixth.
constexpr int H = VirtualListBox::ItemHeight();

// A list in a window, 5 whole rows and a part high, with a line edit to take the focus.
struct Fixture {
    QWidget window;
    VirtualListBox* list;
    QLineEdit* other;

    // Both children belong to the window, which deletes them, so the raw pointers live exactly as
    // long as the fixture. The tests start only once the window is active, because focus and key
    // input depend on that.
    explicit Fixture(int count)
    {
        list = new VirtualListBox(&window);
        other = new QLineEdit(&window);
        list->setCount(count);
        // The frame is added on both sides so that the viewport itself is 5 * H + 20 high. Without
        // it the frame would eat into the visible rows and shift every expected top index.
        const int frame = 2 * list->frameWidth();
        list->setGeometry(0, 0, 260, 5 * H + 20 + frame);
        other->setGeometry(0, 5 * H + 30 + frame, 260, 20);
        window.resize(260, 5 * H + 60 + frame);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Through the window, as real input arrives.
    void press(Qt::MouseButton button, QPoint viewport_pos)
    {
        // Events sent to a window handle take window coordinates, hence the mapping from the
        // viewport. The release follows at the same point, so no button stays down for the next
        // step.
        QTest::mousePress(window.windowHandle(), button, {},
                          list->viewport()->mapTo(&window, viewport_pos));
        QTest::mouseRelease(window.windowHandle(), button, {},
                            list->viewport()->mapTo(&window, viewport_pos));
    }
    // The key is an int because test data columns carry it as one. It reaches whichever widget has
    // the focus, so a test for the list's keys must focus the list first.
    void key(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), mods);
    }
};

} // namespace

class TestListBox : public QObject {
    Q_OBJECT
private slots:
    void geometry_follows_scrolling()
    {
        Fixture f(20);
        const int w = f.list->viewport()->width();
        QCOMPARE(f.list->ItemRect(0), QRect(0, 0, w, H));
        QCOMPARE(f.list->ItemRect(2), QRect(0, 2 * H, w, H));
        QCOMPARE(f.list->ItemAtPos(QPoint(0, 0), true), 0);
        QCOMPARE(f.list->ItemAtPos(QPoint(w - 1, H - 1), true), 0);
        QCOMPARE(f.list->ItemAtPos(QPoint(5, H), true), 1);
        // The left edge belongs to the row and the right one does not: x from 0 to w - 1 hits, -1
        // and w miss.
        QCOMPARE(f.list->ItemAtPos(QPoint(-1, 5), true), -1);
        QCOMPARE(f.list->ItemAtPos(QPoint(w, 5), true), -1);

        f.list->setTopIndex(3);
        QCOMPARE(f.list->TopIndex(), 3);
        QCOMPARE(f.list->ItemRect(3), QRect(0, 0, w, H));
        // Rows above the view keep a true position with a negative top: (1 - 3) * H = -2 * H.
        QCOMPARE(f.list->ItemRect(1), QRect(0, -2 * H, w, H));
        QCOMPARE(f.list->ItemAtPos(QPoint(5, H + 1), true), 4);

        // Scrolled to the end, the last row is wholly visible.
        f.list->setTopIndex(1000);
        // The top index is clamped to the count less the whole rows in view: 20 - 5 = 15. Row 19
        // then starts at (19 - 15) * H, and the spare 20 pixels stay empty below it.
        QCOMPARE(f.list->TopIndex(), 15);
        QCOMPARE(f.list->ItemRect(19).top(), 4 * H);
        QCOMPARE(f.list->ItemRect(-1), QRect());
        QCOMPARE(f.list->ItemRect(21), QRect());
    }

    void below_last_row()
    {
        Fixture f(2);
        const QPoint below(10, 2 * H + 3);
        QCOMPARE(f.list->ItemAtPos(below, true), -1);
        // Without the existing-row flag a point past the end gives the row count, here 2, instead
        // of -1.
        QCOMPARE(f.list->ItemAtPos(below, false), 2);
        QCOMPARE(f.list->ItemAtPos(QPoint(10, 2 * H - 1), true), 1);
    }

    void item_index_rules()
    {
        Fixture f(20);
        f.list->setItemIndex(3);
        QCOMPARE(f.list->ItemIndex(), 3);
        // With 20 rows the valid values are -1 to 19. Others leave the selection as it was,
        // neither clamped nor cleared; only -1 clears it.
        for (int ignored : {-2, 20, 21})
            f.list->setItemIndex(ignored);
        QCOMPARE(f.list->ItemIndex(), 3);
        f.list->setItemIndex(-1);
        QCOMPARE(f.list->ItemIndex(), -1);

        // A row below the view scrolls up just far enough; one above scrolls
        // to the top.
        f.list->setItemIndex(12);
        // Row 12 becomes the last of five whole rows: 12 - 5 + 1 = 8. Row 2 is then above the view
        // and becomes its top, and row 4 lies within 2 to 6, so nothing scrolls.
        QCOMPARE(f.list->TopIndex(), 8);
        f.list->setItemIndex(2);
        QCOMPARE(f.list->TopIndex(), 2);
        f.list->setItemIndex(4);
        QCOMPARE(f.list->TopIndex(), 2);
    }

    void count_drops_selection_beyond_last()
    {
        Fixture f(5);
        f.list->setItemIndex(2);
        // Row 2 is still the last of three. With two rows it is gone, and the selection is
        // cleared, not moved to row 1.
        f.list->setCount(3);
        QCOMPARE(f.list->ItemIndex(), 2);
        f.list->setCount(2);
        QCOMPARE(f.list->ItemIndex(), -1);
        f.list->setCount(0);
        // An empty list has a scroll range of 0, not the -5 that count less whole rows would give.
        QCOMPARE(f.list->verticalScrollBar()->maximum(), 0);
    }

    // Only the rows on screen are painted, whatever the row count.
    void paints_visible_rows_only()
    {
        Fixture f(1'000'000);
        QList<int> painted;
        connect(f.list, &VirtualListBox::drawItem, f.list,
                [&](QPainter*, int index, const QRect&, bool) { painted << index; });
        f.list->setTopIndex(500'000);
        // repaint() paints before it returns, so the list of painted rows is complete on the next
        // line.
        f.list->viewport()->repaint();
        // Six rows: five whole ones and the part of a sixth in the 20 pixel strip.
        QCOMPARE(painted, (QList<int>{500'000, 500'001, 500'002, 500'003, 500'004, 500'005}));
        QCOMPARE(f.list->verticalScrollBar()->maximum(), 1'000'000 - 5);

        painted.clear();
        f.list->setItemIndex(999'999);
        f.list->viewport()->repaint();
        // At the end the top is 1,000,000 - 5 = 999,995 and only five rows are painted, as no row
        // exists for the strip.
        QCOMPARE(painted, (QList<int>{999'995, 999'996, 999'997, 999'998, 999'999}));
    }

    void selected_row_is_painted_highlighted()
    {
        Fixture f(3);
        f.list->setItemIndex(1);
        QList<std::pair<int, bool>> seen;
        QColor brush1;
        connect(f.list, &VirtualListBox::drawItem, f.list,
                [&](QPainter* p, int index, const QRect&, bool selected) {
                    // The painter is valid only during the signal, so the brush is copied here.
                    // The list must have set the highlight brush before it emits.
                    seen << std::pair{index, selected};
                    if (index == 1)
                        brush1 = p->brush().color();
                });
        f.list->viewport()->repaint();
        QCOMPARE(seen, (QList<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
        QCOMPARE(brush1, f.list->palette().color(QPalette::Highlight));
    }

    // The list has reacted before mouseDown is emitted: a left press has
    // selected and focused, a right press has selected the row, not focused it.
    void presses()
    {
        // Four rows leave the space at 4 * H within the view but empty, for the presses below the
        // last row.
        Fixture f(4);
        f.other->setFocus();
        QMenu menu;
        menu.addAction(QStringLiteral("x"));
        f.list->setPopupMenu(&menu);
        QList<std::tuple<Qt::MouseButton, int, bool>> downs;
        connect(f.list, &VirtualListBox::mouseDown, f.list,
                [&](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint) {
                    // The slot runs inside the emission, so it records selection and focus as a
                    // mouseDown handler would find them, not as they end up later.
                    downs << std::tuple{b, f.list->ItemIndex(), f.list->hasFocus()};
                });

        f.press(Qt::RightButton, QPoint(10, 2 * H + 5));
        QCOMPARE(f.list->ItemIndex(), 2); // the menu's row
        QTRY_VERIFY(menu.isVisible());
        menu.close();
        QTRY_VERIFY(f.other->hasFocus());

        // Below the last row the selection stays.
        f.press(Qt::RightButton, QPoint(10, 4 * H + 5));
        QTRY_VERIFY(menu.isVisible());
        menu.close();
        QCOMPARE(f.list->ItemIndex(), 2);

        // Clearing the selection first proves that the left press itself selects row 2, which the
        // right press had already chosen.
        f.list->setItemIndex(-1);
        f.press(Qt::LeftButton, QPoint(10, 2 * H + 5));
        QCOMPARE(f.list->ItemIndex(), 2);
        QVERIFY(f.list->hasFocus());

        // Below the last row: focus, no change of selection.
        f.press(Qt::LeftButton, QPoint(10, 4 * H + 5));
        QCOMPARE(f.list->ItemIndex(), 2);

        // Presses below the last row emit mouseDown too, so all four are counted.
        QCOMPARE(downs.size(), 4);
        QCOMPARE(downs[0], std::make_tuple(Qt::RightButton, 2, false));
        QCOMPARE(downs[1], std::make_tuple(Qt::RightButton, 2, false));
        QCOMPARE(downs[2], std::make_tuple(Qt::LeftButton, 2, true));
    }

    // A double click is press, release, double click: mouseDown twice, then
    // dblClick once.
    void double_click_order()
    {
        Fixture f(3);
        QStringList order;
        connect(f.list, &VirtualListBox::mouseDown, f.list,
                [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { order << "down"; });
        connect(f.list, &VirtualListBox::dblClick, f.list, [&] { order << "dbl"; });
        QTest::mouseDClick(f.window.windowHandle(), Qt::LeftButton, {},
                           f.list->viewport()->mapTo(&f.window, QPoint(200, H + 3)));
        QCOMPARE(order, (QStringList{"down", "down", "dbl"}));
        QCOMPARE(f.list->ItemIndex(), 1);
    }

    void keyboard_navigation_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down from none") << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4;
        QTest::newRow("down at end") << 19 << int(Qt::Key_Down) << 19;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("up at top") << 0 << int(Qt::Key_Up) << 0;
        // A page is the five whole rows: 3 + 5 = 8. Page up from 3 would give -2 and stops at 0.
        QTest::newRow("page down") << 3 << int(Qt::Key_PageDown) << 8;
        QTest::newRow("page up") << 3 << int(Qt::Key_PageUp) << 0;
        QTest::newRow("home") << 7 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 7 << int(Qt::Key_End) << 19;
        QTest::newRow("letter, no type-ahead") << 7 << int(Qt::Key_A) << 7;
    }
    void keyboard_navigation()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        Fixture f(20);
        f.list->setItemIndex(from);
        f.list->setFocus();
        QSignalSpy downs(f.list, &VirtualListBox::keyDown);
        f.key(key);
        QCOMPARE(f.list->ItemIndex(), to);
        // keyDown comes once for every key, even where the selection cannot move, as at either end
        // or for a letter.
        QCOMPARE(downs.size(), 1);
        QCOMPARE(downs[0][0].toInt(), key);
        QVERIFY(f.list->ItemRect(to).top() >= 0);
        // bottom() is the last pixel inside the rectangle, so a row is wholly visible when it is
        // less than the viewport height.
        QVERIFY(f.list->ItemRect(to).bottom() < f.list->viewport()->height());
    }

    // Several rows: Shift extends from the last plain choice, Ctrl adds or
    // takes a row, Ctrl+A takes all; a plain click or arrow goes back to
    // one row; a right click keeps a selection it lands in. The rows
    // painted selected are the selection.
    void several_rows_data()
    {
        // Steps are separated by spaces: c, sc, cc and rc with a row number are a plain, Shift,
        // Ctrl and right click; S+ and C+ are Shift and Ctrl with a key.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("current");
        QTest::newRow("shift click down") << "c1 sc3" << QList<int>{1, 2, 3} << 3;
        QTest::newRow("shift click up") << "c3 sc0" << QList<int>{0, 1, 2, 3} << 0;
        // The anchor stays at 2: the first Shift click gives 2 to 4, the second replaces that with
        // 0 to 2 and does not add to it.
        QTest::newRow("shift clicks keep the anchor") << "c2 sc4 sc0" << QList<int>{0, 1, 2} << 0;
        QTest::newRow("ctrl clicks") << "c0 cc2 cc4" << QList<int>{0, 2, 4} << 4;
        // The row taken out cannot stay current; of the remaining 0 and 4, row 0 becomes current.
        QTest::newRow("ctrl click takes a row") << "c0 cc2 cc4 cc2" << QList<int>{0, 4} << 0;
        QTest::newRow("ctrl click keeps the last row") << "c1 cc1" << QList<int>{1} << 1;
        // A Ctrl click moves the anchor to its row, so the range runs from 3 and row 0 drops out.
        QTest::newRow("shift click from a ctrl click") << "c0 cc3 sc4" << QList<int>{3, 4} << 4;
        QTest::newRow("plain click goes back to one") << "c0 sc3 c2" << QList<int>{2} << 2;
        QTest::newRow("shift down") << "c1 S+Down S+Down" << QList<int>{1, 2, 3} << 3;
        // From anchor 2 the range grows to 2 and 3, shrinks to 2 alone, then grows upwards to 1
        // and 2.
        QTest::newRow("shift up past the anchor") << "c2 S+Down S+Up S+Up" << QList<int>{1, 2} << 1;
        QTest::newRow("shift end") << "c3 S+End" << QList<int>{3, 4, 5, 6, 7, 8, 9} << 9;
        QTest::newRow("arrow goes back to one") << "c1 S+Down S+Down Down" << QList<int>{4} << 4;
        QTest::newRow("ctrl a") << "c2 C+A" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 2;
        // Neither the selection nor the current row changes: row 3 stays current although the
        // click was on row 2.
        QTest::newRow("right click inside keeps") << "c1 sc3 rc2" << QList<int>{1, 2, 3} << 3;
        QTest::newRow("right click outside") << "c1 sc3 rc4" << QList<int>{4} << 4;
    }
    void several_rows()
    {
        QFETCH(QString, steps);
        QFETCH(QList<int>, selection);
        QFETCH(int, current);
        Fixture f(10);
        QMenu menu;
        menu.addAction(QStringLiteral("x"));
        f.list->setPopupMenu(&menu);
        const auto click = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods, int row) {
            // The position ignores scrolling, so click steps must name rows in view while the top
            // index is 0.
            const QPoint at = f.list->viewport()->mapTo(&f.window, QPoint(10, row * H + 5));
            QTest::mousePress(f.window.windowHandle(), button, mods, at);
            QTest::mouseRelease(f.window.windowHandle(), button, mods, at);
            menu.close();
        };
        for (const QString& step : steps.split(u' ')) {
            if (step.startsWith(u'c') && step[1].isDigit())
                click(Qt::LeftButton, {}, step.mid(1).toInt());
            else if (step.startsWith(QLatin1String("sc")))
                click(Qt::LeftButton, Qt::ShiftModifier, step.mid(2).toInt());
            else if (step.startsWith(QLatin1String("cc")))
                click(Qt::LeftButton, Qt::ControlModifier, step.mid(2).toInt());
            else if (step.startsWith(QLatin1String("rc")))
                click(Qt::RightButton, {}, step.mid(2).toInt());
            else if (step == QLatin1String("S+Down"))
                f.key(Qt::Key_Down, Qt::ShiftModifier);
            else if (step == QLatin1String("S+Up"))
                f.key(Qt::Key_Up, Qt::ShiftModifier);
            else if (step == QLatin1String("S+End"))
                f.key(Qt::Key_End, Qt::ShiftModifier);
            else if (step == QLatin1String("Down"))
                f.key(Qt::Key_Down);
            else if (step == QLatin1String("C+A"))
                f.key(Qt::Key_A, Qt::ControlModifier);
            else
                QFAIL(qPrintable(step));
        }
        // The comparison is ordered, so the selection must come in ascending order, even when it
        // was extended upwards as in "c3 sc0".
        QCOMPARE(QList<int>(f.list->Selection().begin(), f.list->Selection().end()), selection);
        QCOMPARE(f.list->ItemIndex(), current);

        QList<int> painted;
        connect(f.list, &VirtualListBox::drawItem, f.list, [&](QPainter*, int index, const QRect&, bool selected) {
            if (selected)
                painted << index;
        });
        f.list->viewport()->repaint();
        // Selected rows outside the view are not painted, so the expected list is cut to the view,
        // the partly shown sixth row included. With all ten rows selected and top 0, that leaves 0
        // to 5.
        const int top = f.list->TopIndex();
        QList<int> visible;
        for (int i : selection)
            if (i >= top && i <= top + 5)
                visible << i;
        QCOMPARE(painted, visible);
    }

    // Keys that a child widget leaves alone are not the list's.
    void keys_of_a_child_are_ignored()
    {
        Fixture f(5);
        f.list->setItemIndex(2);
        // The line edit sits in the viewport, as an editor over a row would. Qt passes keys it
        // does not accept up to its parents, so Escape and F5 can reach the list, which must
        // neither emit keyDown nor move the selection.
        auto* child = new QLineEdit(f.list->viewport());
        child->show();
        child->setFocus();
        QSignalSpy downs(f.list, &VirtualListBox::keyDown);
        f.key(Qt::Key_Escape);
        f.key(Qt::Key_F5);
        QCOMPARE(downs.size(), 0);
        QCOMPARE(f.list->ItemIndex(), 2);
    }
};

// The macro creates the application object the widgets need and runs the slots. The moc output is
// included after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestListBox)
#include "test_listbox.moc"
