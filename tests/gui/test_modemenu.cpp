// The mode menu driven as a user drives it: opened, then keys and clicks.
#include "popupdriver.h"
#include "view/edges.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "view/rowinteraction.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QtTest>

#include <functional>

using namespace zelta;

namespace {

// Opens `menu` at `at`, runs `script` on it once it is up, and returns what
// popup() returns; -2 when the script did not run or the menu stayed open.
int run(ModeMenu& menu, const std::function<void(ModeMenu&)>& script, QPoint at = QPoint(120, 80))
{
    // No real outcome can be mistaken for -2: in these tests popup() gives -1 when the menu closes
    // without a choice and a position from 0 up when an entry is chosen.
    int result = -2;
    // popup() returns only once the menu has closed, so the script has to run while that call is
    // still in progress; the lambda stores its return value through the captured reference.
    if (!while_menu_open(menu, [&] { result = menu.popup(at); }, script))
        return -2;
    return result;
}

void keys(ModeMenu& m, const QList<int>& ks)
{
    for (int k : ks)
        QTest::keyClick(&m, Qt::Key(k));
}

// Where a point of a 50 x 50 strip cell lands in a menu cell.
QPoint in_cell(const QRect& cell, QPoint cell_point)
{
    // Maps pixel centres rather than corners: v + 0.5 is the centre, scaled and then shifted back.
    // For a 35-pixel cell, 25 gives 25.5 * 35 / 50 - 0.5 = 17.35, so 17, and 10 gives 6.85, so 7.
    auto map = [](int v, int size) { return qRound((v + 0.5) * size / double(row::kStripCell) - 0.5); };
    return cell.topLeft() + QPoint(map(cell_point.x(), cell.width()), map(cell_point.y(), cell.height()));
}

} // namespace

// Qt Test calls the private slots, feeding each _data slot's rows to the slot of the same name.
// Every test builds its own ModeMenu, so no highlight carries over from one to the next.
class TestModeMenu : public QObject {
    Q_OBJECT

private slots:
    void opensAtPointWithFourteenEntries()
    {
        ModeMenu menu;
        QCOMPARE(menu.objectName(), QStringLiteral("pm_modesel"));
        // A failed check inside the script returns from the lambda alone and skips the Escape; the
        // test body then carries on with whatever run() returned.
        const int result = run(menu, [](ModeMenu& m) {
            QCOMPARE(m.pos(), QPoint(120, 80));
            QVERIFY(m.isVisible());
            QCOMPARE(m.highlighted(), -1);   // no mark for any mode
            QTest::keyClick(&m, Qt::Key_Escape);
        });
        QCOMPARE(result, -1);
        QVERIFY(!menu.isVisible());

        // Positions count from 0 but object names from 1, so position 7 is m8, the one entry with
        // a text.
        for (int i = 0; i < kMenuPositions; ++i) {
            auto* a = menu.findChild<QAction*>(QStringLiteral("m%1").arg(i + 1));
            QVERIFY(a);
            QCOMPARE(menu.position_of(a), i);
            QCOMPARE(menu.entry(i), a);
            QCOMPARE(a->text(), i == 7 ? QStringLiteral("Inverse") : QString());
        }
    }

    void twoColumnsOfMeasuredCells()
    {
        ModeMenu menu;
        for (int i = 0; i < kMenuPositions; ++i) {
            int w = 0, h = 0;
            // Both sizes are output arguments, zeroed beforehand so that the 35 can only come from
            // the call.
            menu.m1MeasureItem(menu.entry(i), w, h);
            QCOMPARE(QSize(w, h), QSize(35, 35));
            QCOMPARE(menu.cell_rect(i).size(), QSize(35, 35));
        }
        // m8 starts the second column, right of the first.
        QCOMPARE(menu.cell_rect(7).top(), menu.cell_rect(0).top());
        // right() is the last pixel inside the cell, so right() + 1 is the first one past it. The
        // strict comparison demands a gap between the columns, whereas the rows below touch
        // without one.
        QVERIFY(menu.cell_rect(7).left() > menu.cell_rect(0).right() + 1);
        QCOMPARE(menu.cell_rect(6).top(), menu.cell_rect(13).top());
        QCOMPARE(menu.cell_rect(1).top(), menu.cell_rect(0).bottom() + 1);
        QVERIFY(QRect(QPoint(), menu.sizeHint()).contains(menu.cell_rect(13)));
    }

    void keyboardChooses_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("position");
        // The highlight goes 0, 7, 8, 9: Down from nothing lights the first cell, and Right
        // crosses to the same row of the second column.
        QTest::newRow("m10") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                             << 9;
        QTest::newRow("m3") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << 2;
        QTest::newRow("up from none: m7") << QList<int>{Qt::Key_Up, Qt::Key_Space} << 6;
        // Seven Downs are one full lap of a seven-cell column. Ending on 7 means the lap began
        // there and went from 13 back to 7, not on to 0.
        QTest::newRow("down wraps in its column")
            << QList<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                          Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
            << 7;
        QTest::newRow("escape after moving") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << -1;
        // Return makes no choice while nothing is lit, so Escape is still needed to end the menu.
        QTest::newRow("enter with nothing lit, then escape") << QList<int>{Qt::Key_Return, Qt::Key_Escape} << -1;
    }
    void keyboardChooses()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, position);
        ModeMenu menu;
        // The fetched variable hides the helper of the same name, hence the :: in front of the
        // call.
        QCOMPARE(run(menu, [&](ModeMenu& m) { ::keys(m, keys); }), position);
        QVERIFY(!menu.isVisible());
    }

    void choiceGivesModeAndInverse()
    {
        ModeMenu menu;
        const int m10 = run(menu, [](ModeMenu& m) {
            keys(m, {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        });
        QCOMPARE(menu.entry(m10)->objectName(), QStringLiteral("m10"));
        // Positions 9 and 2 share a row, 9 - 7 = 2, so they give the same mode and differ only in
        // inverse.
        QCOMPARE(mode_for_position(m10), 2);
        QVERIFY(inverse_for_position(m10));
        const int m3 = run(menu, [](ModeMenu& m) { keys(m, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}); });
        QCOMPARE(mode_for_position(m3), 2);
        QVERIFY(!inverse_for_position(m3));
    }

    void hoverHighlightsAndClickChooses()
    {
        ModeMenu menu;
        const int result = run(menu, [](ModeMenu& m) {
            QTest::mouseMove(&m, m.cell_rect(11).center());
            QCOMPARE(m.highlighted(), 11);
            QTest::mouseClick(&m, Qt::LeftButton, {}, m.cell_rect(11).center());
        });
        QCOMPARE(result, 11);
    }

    void releaseOfTheOpeningPressChoosesNothing()
    {
        ModeMenu menu;
        const int result = run(menu, [](ModeMenu& m) {
            // A release without a press in the menu is what arrives when the button that opened it
            // goes up. Taken as a click, it would return 0 here.
            QTest::mouseRelease(&m, Qt::LeftButton, {}, m.cell_rect(0).center());
            QVERIFY(m.isVisible());
            QTest::keyClick(&m, Qt::Key_Escape);
        });
        QCOMPARE(result, -1);
    }

    void pressElsewhereClosesWithoutChoice()
    {
        ModeMenu menu;
        const int result = run(menu, [](ModeMenu& m) {
            // The point is relative to the menu, so it lies up and left of its corner. The script
            // sends no Escape: this click alone must close the menu, or run() gives -2.
            QTest::mouseClick(&m, Qt::LeftButton, {}, QPoint(-20, -20));
        });
        QCOMPARE(result, -1);
        QVERIFY(!menu.isVisible());
    }

    void cellDrawing_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("selected");
        // Positions 5 and 12 are the same mode in the two columns, 12 - 7 = 5, so the expected
        // black and white simply swap.
        QTest::newRow("m6") << 5 << false;
        QTest::newRow("m13") << 12 << false;
        QTest::newRow("m6 lit") << 5 << true;
        QTest::newRow("m13 lit") << 12 << true;
    }
    void cellDrawing()
    {
        QFETCH(int, position);
        QFETCH(bool, selected);
        ModeMenu menu;
        const EdgeColors e = EdgeColors::from(menu.palette());
        QImage img(35, 35, QImage::Format_RGB32);
        // Magenta is neither black nor white, so a pixel the drawing leaves out fails the icon
        // checks.
        img.fill(Qt::magenta);
        {
            QPainter p(&img);
            menu.m1DrawItem(menu.entry(position), p, img.rect(), selected);
        }
        // Mode 5's arrow shaft and the white beside its head, inverted in the
        // second column; the icon covers the whole cell under the border.
        const bool inverse = inverse_for_position(position);
        QCOMPARE(img.pixelColor(in_cell(img.rect(), QPoint(25, 10))), inverse ? QColor(Qt::white) : QColor(Qt::black));
        // The point lands on (3, 19), within the ring's columns 2 to 4.
        if (!selected)   // under the ring while lit
            QCOMPARE(img.pixelColor(in_cell(img.rect(), QPoint(5, 28))), inverse ? QColor(Qt::black) : QColor(Qt::white));
        // Inside the border: the icon, or while lit a ring in the selection
        // colour that shows on black and white icons alike.
        const QColor lit = menu.palette().color(QPalette::Active, QPalette::Highlight);
        QCOMPARE(img.pixelColor(2, 17), selected ? lit : inverse ? QColor(Qt::black) : QColor(Qt::white));
        QCOMPARE(img.pixelColor(4, 17), selected ? lit : inverse ? QColor(Qt::black) : QColor(Qt::white));
        QCOMPARE(img.pixelColor(32, 17), selected ? lit : inverse ? QColor(Qt::black) : QColor(Qt::white));
        // Etched border, or bump while lit.
        QCOMPARE(img.pixel(0, 10), (selected ? e.light : e.shadow).rgb());
        QCOMPARE(img.pixel(1, 10), (selected ? e.dark_shadow : e.highlight).rgb());
        QCOMPARE(img.pixel(34, 10), (selected ? e.dark_shadow : e.highlight).rgb());
    }

    void highlightRepaintsWithBump()
    {
        ModeMenu menu;
        const QImage before = menu.grab().toImage();
        // The first Down lights cell 0 and the second moves on to cell 1. Cell 0 must be fully
        // restored, since any difference left there falls outside the allowed cell.
        keys(menu, {Qt::Key_Down, Qt::Key_Down});
        QCOMPARE(menu.highlighted(), 1);
        const QImage after = menu.grab().toImage();
        // Only the border and the ring of the lit cell change.
        const QRect cell = menu.cell_rect(1), inside = cell.adjusted(5, 5, -5, -5);
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    ++changed;
                    // The five pixels cut from each side are two of border and three of ring,
                    // columns 0 to 4 on the left.
                    QVERIFY(cell.contains(x, y) && !inside.contains(x, y));
                }
        // Without this the loop would also pass if the highlight painted nothing at all.
        QVERIFY(changed > 0);
    }
};

QTEST_MAIN(TestModeMenu)
#include "test_modemenu.moc"
