// Presses on the rows of the real window: the icon opens the mode menu, the
// labels step their settings, and the window paints what the entries hold.
#include "app/form1.h"
#include "entries.h"
#include "popupdriver.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "view/rowpainter.h"
#include "windowfixture.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <tuple>

using zelta::ModeMenu;
namespace row = zelta::row;

namespace {

constexpr int H = VirtualListBox::ItemHeight();

TTextItem make(int mode, int speed = 0, int duration = 0, bool blink = false, bool inverse = false)
{
    return make_entry(mode, "text", speed, duration, blink, inverse);
}

auto fields(const TTextItem& t) { return std::tuple(t.mode, t.text, t.inverse, t.speed, t.duration, t.blink); }

QString describe(const TTextItem& t)
{
    return QStringLiteral("mode %1%2 speed %3 duration %4 blink %5")
        .arg(t.mode)
        .arg(t.inverse ? " inverse" : "")
        .arg(t.speed)
        .arg(t.duration)
        .arg(t.blink);
}

void keys(ModeMenu& m, const QList<int>& ks)
{
    for (int k : ks)
        QTest::keyClick(&m, Qt::Key(k));
}

} // namespace

class TestRowClicks : public QObject, WindowFixture {
    Q_OBJECT

    // Three rows; the one under test is row 1, so every press is at T = 56.
    void three_rows(const TTextItem& middle)
    {
        form->append_item(make(0));
        form->append_item(middle);
        form->append_item(make(0));
    }
    TTextItem& middle() { return form->items.item_at(1); }
    // A left click at `vp`; `script` runs on the mode menu if the click opens
    // it. Returns whether it opened.
    bool click_menu(QPoint vp, const std::function<void(ModeMenu&)>& script)
    {
        return while_menu_open(*form->pm_modesel, [&] { click(Qt::LeftButton, vp); }, script);
    }
    bool press_opens_no_menu(Qt::MouseButton button, QPoint vp)
    {
        return !while_menu_open(*form->pm_modesel, [&] { click(button, vp); },
                                [](ModeMenu& m) { QTest::keyClick(&m, Qt::Key_Escape); });
    }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup() { QVERIFY(close_window()); }

    // ---- the icon and the mode menu ----------------------------------------

    void iconFrameOpensMenu_data()
    {
        QTest::addColumn<QPoint>("at");   // from the row's top-left corner
        QTest::addColumn<bool>("opens");
        QTest::newRow("frame border (3, 3)") << QPoint(3, 3) << true;
        QTest::newRow("frame border (52, 52)") << QPoint(52, 52) << true;
        QTest::newRow("x 53") << QPoint(53, 20) << false;
        QTest::newRow("y 53") << QPoint(20, 53) << false;
        QTest::newRow("row margin x 2") << QPoint(2, 20) << false;
    }
    void iconFrameOpensMenu()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, opens);
        three_rows(make(2, 1, 2, true));
        const auto before = fields(middle());
        const bool opened = click_menu(QPoint(0, H) + at, [&](ModeMenu& m) {
            // Its top-left corner on the frame's corner; no entry marked.
            QCOMPARE(m.pos(), viewport()->mapToGlobal(QPoint(3, H + 3)));
            QCOMPARE(m.highlighted(), -1);
            QTest::keyClick(&m, Qt::Key_Escape);
        });
        QCOMPARE(opened, opens);
        QVERIFY(!form->pm_modesel->isVisible());
        QCOMPARE(form->clicked_index, 1);
        QCOMPARE(form->lb_list->ItemIndex(), 1);   // the press selected the row
        settle();
        QCOMPARE(fields(middle()), before);   // Escape chose nothing
    }

    // m10 by a click on its cell, then m3 by the keyboard: mode and inverse
    // change, everything else stays.
    void menuChoiceSetsModeAndInverse()
    {
        three_rows(make(1, 1, 2, true));
        QVERIFY(click_menu(QPoint(20, H + 20), [](ModeMenu& m) {
            QTest::mouseClick(&m, Qt::LeftButton, {}, m.cell_rect(9).center());
        }));
        QTRY_COMPARE(middle().mode, 2);
        QCOMPARE(describe(middle()), QStringLiteral("mode 2 inverse speed 1 duration 2 blink 1"));
        QCOMPARE(middle().text, std::string("text"));

        QVERIFY(click_menu(QPoint(20, H + 20), [](ModeMenu& m) {
            keys(m, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        }));
        QTRY_VERIFY(!middle().inverse);
        QCOMPARE(describe(middle()), QStringLiteral("mode 2 speed 1 duration 2 blink 1"));
        QCOMPARE(form->items.item_at(0).mode, 0);
        QCOMPARE(form->items.item_at(2).mode, 0);
    }

    // ---- the labels ----------------------------------------------------------

    void labelsCycle_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("label_y");   // from the row's top
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("then");
        const int spd = row::kSpeedY, dur = row::kDurationY, blink = row::kBlinkY;
        QTest::newRow("speed, mode 1: slow medium fast slow") << 1 << spd << 0 << QList<int>{1, 2, 0};
        for (int mode : {2, 3, 4}) {
            QTest::addRow("speed, mode %d: slow fast slow", mode) << mode << spd << 0 << QList<int>{2, 0};
            QTest::addRow("speed, mode %d: medium goes to fast", mode) << mode << spd << 1 << QList<int>{2, 0};
        }
        QTest::newRow("speed out of range, shown as spd:?") << 5 << spd << 9 << QList<int>{0, 1};
        QTest::newRow("duration, mode 3: long medium short long") << 3 << dur << 0 << QList<int>{1, 2, 0};
        QTest::newRow("blink, mode 2: no yes no") << 2 << blink << 0 << QList<int>{1, 0};
    }
    void labelsCycle()
    {
        QFETCH(int, mode);
        QFETCH(int, label_y);
        QFETCH(int, start);
        QFETCH(QList<int>, then);
        TTextItem t = make(mode, 0, 0, false);
        auto value = [&](const TTextItem& e) {
            return label_y == row::kSpeedY ? int(e.speed) : label_y == row::kDurationY ? int(e.duration) : int(e.blink);
        };
        if (label_y == row::kSpeedY)
            t.speed = int8_t(start);
        else if (label_y == row::kDurationY)
            t.duration = int8_t(start);
        else
            t.blink = start != 0;
        three_rows(t);
        // The first pixel of the label, one pixel in from its top.
        const QPoint at(row::kLabelX, H + label_y + 1);
        for (int expected : then) {
            QVERIFY(press_opens_no_menu(Qt::LeftButton, at));
            QCOMPARE(value(middle()), expected);
        }
        // The other settings stay.
        TTextItem want = t;
        if (label_y == row::kSpeedY)
            want.speed = int8_t(then.last());
        else if (label_y == row::kDurationY)
            want.duration = int8_t(then.last());
        else
            want.blink = then.last() != 0;
        QCOMPARE(fields(middle()), fields(want));
    }

    void pressesThatChangeNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("at");   // from the row's top-left corner
        const int slow_end = row::kLabelX + QFontMetrics(zelta::list_font()).horizontalAdvance(QStringLiteral("spd:slow"));
        QTest::newRow("just past spd:slow") << 1 << QPoint(slow_end, 6);
        QTest::newRow("x 129 on the speed line") << 1 << QPoint(129, 6);
        QTest::newRow("left of the labels") << 2 << QPoint(row::kLabelX - 1, 6);
        QTest::newRow("between speed and duration") << 2 << QPoint(60, 18);
        QTest::newRow("below blink") << 2 << QPoint(60, 50);
        QTest::newRow("duration line in mode 1") << 1 << QPoint(60, 22);
        QTest::newRow("blink line in mode 3") << 3 << QPoint(60, 38);
        QTest::newRow("mode 0 label column") << 0 << QPoint(60, 6);
        QTest::newRow("text area") << 2 << QPoint(300, 6);
    }
    void pressesThatChangeNothing()
    {
        QFETCH(int, mode);
        QFETCH(QPoint, at);
        three_rows(make(mode));
        const auto before = fields(middle());
        QVERIFY(press_opens_no_menu(Qt::LeftButton, QPoint(0, H) + at));
        QCOMPARE(form->clicked_index, 1);
        QCOMPARE(fields(middle()), before);
    }

    void pressBelowLastRow()
    {
        three_rows(make(2));
        click(Qt::LeftButton, QPoint(300, H + 10));
        QCOMPARE(form->clicked_index, 1);
        const auto before = fields(middle());
        // Below the rows, on the icon column and on the label column.
        for (int x : {10, row::kLabelX + 1}) {
            QVERIFY(press_opens_no_menu(Qt::LeftButton, QPoint(x, 3 * H + 3)));
            QCOMPARE(form->clicked_index, -1);
        }
        QCOMPARE(fields(middle()), before);
        QCOMPARE(form->lb_list->ItemIndex(), 1);
    }

    void otherButtonsDoNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("right on the icon") << int(Qt::RightButton) << QPoint(20, 20);
        QTest::newRow("right on speed") << int(Qt::RightButton) << QPoint(row::kLabelX + 1, 6);
        QTest::newRow("middle on the icon") << int(Qt::MiddleButton) << QPoint(20, 20);
        QTest::newRow("middle on blink") << int(Qt::MiddleButton) << QPoint(row::kLabelX + 1, 38);
    }
    void otherButtonsDoNothing()
    {
        QFETCH(int, button);
        QFETCH(QPoint, at);
        three_rows(make(2));
        click(Qt::LeftButton, QPoint(300, 2 * H + 10));
        const auto before = fields(middle());
        QVERIFY(press_opens_no_menu(Qt::MouseButton(button), QPoint(0, H) + at));
        form->pm_lbox->close();   // the right button's own menu
        QCOMPARE(form->clicked_index, 2);
        QCOMPARE(fields(middle()), before);
    }

    // One step per press; the labels lie left of the text area, so no editor.
    void doubleClickOnLabelStepsTwice()
    {
        three_rows(make(1));
        double_click(QPoint(row::kLabelX + 2, H + 6));
        QCOMPARE(middle().speed, int8_t(2));
        QVERIFY(!form->editor()->isVisible());
    }

    // ---- painting in the window ---------------------------------------------

    // The editor grows downwards over the rows below to show every wrapped
    // line of its text, up to the list's bottom, where it scrolls; a short
    // text keeps it on its row, and it shrinks back once the text is stored.
    void editorGrowsToShowTheWholeText_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("fits"); // "row", "grown", "list"
        QTest::newRow("one line") << 2 << "row";
        QTest::newRow("two lines") << 12 << "grown";
        QTest::newRow("three lines") << 18 << "grown";
        QTest::newRow("a few lines") << 30 << "grown";
        QTest::newRow("nine lines") << 50 << "grown";
        QTest::newRow("more than the list holds") << 400 << "list";
    }
    void editorGrowsToShowTheWholeText()
    {
        QFETCH(int, words);
        QFETCH(QString, fits);
        for (int i = 0; i < 10; ++i)
            form->append_item(make(i % 7));
        std::string text;
        for (int i = 0; i < words; ++i)
            text += "word" + std::to_string(i) + " ";
        form->items.item_at(1).text = text;
        form->begin_edit(1);
        settle();
        InplaceEdit* editor = form->editor();
        const QRect area = form->text_rect(1);
        QCOMPARE(editor->geometry().topLeft(), area.topLeft());
        QCOMPARE(editor->width(), area.width());
        if (fits == "row") {
            QCOMPARE(editor->geometry(), area);
        } else if (fits == "grown") {
            QVERIFY(editor->height() > area.height());
            QVERIFY(editor->geometry().bottom() < viewport()->height());
        } else {
            QCOMPARE(editor->geometry().bottom(), viewport()->height() - 1);
        }
        // Every line shows, unless the list is too short for them.
        QTRY_COMPARE(editor->verticalScrollBar()->maximum() > 0, fits == "list");

        // Typing on grows it further; storing the text puts it back.
        if (fits == "grown") {
            const int was = editor->height();
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, QString(200, u'x'));
            QVERIFY(editor->height() > was);
        }
        form->end_edit();
        form->begin_edit(0);
        QCOMPARE(editor->geometry(), form->text_rect(0));
    }

    // Whatever row is painted, the open editor is put back over its own row.
    void editorFollowsItsRowOnAnyPaint()
    {
        for (int i = 0; i < 20; ++i)
            form->append_item(make(i % 7));
        form->begin_edit(5);
        settle();
        form->lb_list->setTopIndex(1);
        viewport()->repaint(form->lb_list->ItemRect(2));   // row 2 alone
        QCOMPARE(form->editor()->geometry(), form->text_rect(5));
        QCOMPARE(form->editor()->geometry().top(), 4 * H + 2);
    }

    // One row of each mode, one of them inverse and one selected: each shows
    // its own icon, in the list's font.
    void windowShowsEachModesIcon()
    {
        QCOMPARE(form->lb_list->font(), zelta::list_font());
        for (int mode = 0; mode < zelta::kModeCount; ++mode)
            form->append_item(make(mode, 0, 0, false, mode == 4));
        form->lb_list->setItemIndex(2);
        QVERIFY(form->lb_list->ItemRect(6).bottom() < viewport()->height());
        const QImage shot = viewport()->grab().toImage();
        for (int mode = 0; mode < zelta::kModeCount; ++mode) {
            const QRect icon = row::icon_rect(form->lb_list->ItemRect(mode));
            QImage want(icon.size(), shot.format());
            want.fill(Qt::magenta);
            {
                QPainter p(&want);
                zelta::ModeStrip::standard().draw(p, want.rect(), mode, mode == 4);
            }
            QCOMPARE(shot.copy(icon), want);
        }
    }
};

QTEST_MAIN(TestRowClicks)
#include "test_rowclicks.moc"
