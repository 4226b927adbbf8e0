// Rows painted into images, and presses on their parts.
#include "entries.h"
#include "model/codepage.h"
#include "model/textitem.h"
#include "view/drawtext.h"
#include "view/rowgeometry.h"
#include "view/rowinteraction.h"
#include "view/rowlabels.h"
#include "view/rowpainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

#include <climits>

#include <optional>

using namespace zelta;

namespace {

constexpr int kWidth = 400;
// The row sits at the image's origin, so geometry computed for it can be used directly as pixel
// coordinates in the images from render().
const QRect kRow(0, 0, kWidth, row::kHeight);

RowStyle test_style()
{
    // The values are matched by position, and several neighbours are plain colours, so a swap
    // would still compile. The fixed colours keep the results independent of the desktop palette.
    // White as the unselected ground matters: has_ink() and many uniform() calls assume it.
    return {list_font(),
            Qt::white,
            Qt::black,
            QColor(0x00, 0x00, 0x80),
            Qt::white,
            {Qt::white, QColor(0xC0, 0xC0, 0xC0), QColor(0x80, 0x80, 0x80), QColor(0x40, 0x40, 0x40)},
            ModeStrip::standard(),
            WarningMark::drawn(),
            WarningMark::drawn_error()};
}

// The defaults give a row with nothing but a mode. Settings are plain ints so that tests can pass
// values outside the valid range, and `text` holds code page bytes up to the first NUL, not UTF-8.
TTextItem make(int mode, const char* text = "", int speed = 0, int duration = 0, bool blink = false,
               bool inverse = false)
{
    return make_entry(mode, text, speed, duration, blink, inverse);
}

// Row images share one size and an opaque format, so two of them can be compared pixel by pixel.
// `style` is replaced only where a test needs to see the row without its marks.
QImage render(const TTextItem& item, bool selected = false, const RowStyle& style = test_style())
{
    QImage img(kWidth, row::kHeight, QImage::Format_RGB32);
    img.fill(Qt::magenta);   // anything left unpainted shows
    QPainter p(&img);
    paint_row(p, kRow, item, selected, style);
    return img;
}

// A row of `base` with `text` put on top by plain TextOut, clipped to `clip`:
// the reference for what the row's own text drawing should give.
QImage with_text_out(const TTextItem& base, QPoint at, const QString& text, const QRect& clip,
                     bool selected = false)
{
    const RowStyle s = test_style();
    // Frame, border and icon come from the row painter itself, so a comparison with the result
    // tests just the text. `base` should normally have no text of its own, or the two would be
    // drawn over each other.
    QImage img = render(base, selected);
    QPainter p(&img);
    p.setClipRect(clip);
    p.setFont(s.font);
    text_out(p, at, text, selected ? s.highlighted_text : s.window_text, selected ? s.highlight : s.window);
    return img;
}

// `area` has to lie inside the image. An empty area gives true, because the loops do not run.
bool uniform(const QImage& img, const QRect& area, QColor colour)
{
    // QRect's bottom() and right() are the last pixels inside, hence <=. A rectangle at y = 10
    // with height 2 has bottom() 11, and both lines are visited.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) != colour)
                return false;
    return true;
}

// Something drawn on the background `bg` within `area`.
bool has_ink(const QImage& img, const QRect& area, QColor bg = Qt::white)
{
    // `bg` must be the ground the row was painted with. On a selected row the default white would
    // make the highlight itself count as ink.
    return !uniform(img, area, bg);
}

// The bounding box of the pixels where two images differ.
QRect difference(const QImage& a, const QImage& b)
{
    // Starts as a null rectangle, which |= replaces by the first differing pixel. Equal images
    // therefore return a null rectangle, which callers test for. The loops follow the size of `a`,
    // so both images must be equally large.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A point of a strip cell, where it lands in a row's 46 x 46 icon.
QPoint in_icon(QPoint cell_point)
{
    const QRect icon = row::icon_rect(kRow);
    // Maps pixel centres, not corners: half a pixel is added before scaling and taken off
    // afterwards. With cells of 50, x = 25 becomes 25.5 * 0.92 - 0.5 = 22.96, so 23, and y = 48
    // becomes 44.12, so 44, still inside the icon's 0 to 45.
    auto map = [](int v) { return qRound((v + 0.5) * 46.0 / row::kStripCell - 0.5); };
    return icon.topLeft() + QPoint(map(cell_point.x()), map(cell_point.y()));
}

// In mode 5's icon: inside the arrow's shaft, and in the white left of its head.
const QPoint kShaft(25, 10);
const QPoint kBeside(5, 28);

// From the mark's left edge to the right end of the text drawing area.
int from_mark_to_right() { return row::text_draw_rect(kRow).right() + 1 - row::mark_rect(kRow).left(); }

// Lines count from 0, so line_top(3) is where a fourth line would start, just below the third.
int line_top(int line) { return row::text_draw_rect(kRow).top() + line * row::kLineHeight; }

QRect line_band(int line)
{
    // Cut to the text area, since a line's full height may reach past its bottom. The band spans
    // the whole width and so can include the warning mark; tests on rows with a finding have to
    // leave that part out.
    const QRect t = row::text_draw_rect(kRow);
    return QRect(t.left(), line_top(line), t.width(), row::kLineHeight).intersected(t);
}

// The whole line of the label column at the height of a label.
QRect label_line(int y) { return QRect(row::kLabelX, y, row::kTextLeft - row::kLabelX, row::kLineHeight); }

// The same font as in render(), so that the label widths passed to row_target() match the painted
// ones.
QFontMetrics metrics() { return QFontMetrics(test_style().font); }

// The bounding box of what is drawn on `bg` within `area`.
QRect ink(const QImage& img, const QRect& area, QColor bg)
{
    // Like has_ink(), but it also tells where the ink is. Null when nothing is drawn, so callers
    // check isValid() before they rely on the position.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) != bg)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Qt Test calls the private slots one by one. A slot ending in _data fills a table, and its
// namesake runs once per table row, fetching the columns by name with QFETCH. Most tests render a
// row and compare it with a second image: another row, or one built with text_out() or by Qt.
class TestRows : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots, and a failure here stops them. That keeps a changed strip image
    // from showing up as puzzling failures in the icon tests.
    void initTestCase()
    {
        const QImage& strip = ModeStrip::standard().image();
        // Seven cells of 50 pixels side by side, for modes 0 to 6.
        QCOMPARE(strip.size(), QSize(350, 50));
        // The sample points used below really are black and white in the strip.
        QCOMPARE(qGray(strip.pixel(row::strip_cell(5).topLeft() + kShaft)), 0);
        QCOMPARE(qGray(strip.pixel(row::strip_cell(5).topLeft() + kBeside)), 255);
    }

    void iconShowsItsCell_data()
    {
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<bool>("selected");
        QTest::newRow("plain") << false << false;
        QTest::newRow("inverse") << true << false;
        QTest::newRow("plain, selected row") << false << true;
        QTest::newRow("inverse, selected row") << true << true;
    }
    void iconShowsItsCell()
    {
        QFETCH(bool, inverse);
        QFETCH(bool, selected);
        const QImage img = render(make(5, "x", 0, 0, false, inverse), selected);
        // The expected colours depend on `inverse` alone; `selected` is left out on purpose, as
        // selection must not recolour the icon.
        const QColor shape = inverse ? Qt::white : Qt::black;
        const QColor ground = inverse ? Qt::black : Qt::white;
        QCOMPARE(img.pixelColor(in_icon(kShaft)), shape);
        // The icon keeps its own background, also on the highlight.
        QCOMPARE(img.pixelColor(in_icon(kBeside)), ground);
        // Near the cell's lower left corner, landing at (1, 44) in the icon. It shows that the
        // scaled picture reaches the edge and that inversion covers the ground there too.
        QCOMPARE(img.pixelColor(in_icon(QPoint(1, 48))), ground);
    }

    void inverseChangesOnlyTheIcon()
    {
        const QImage plain = render(make(4, "Text", 1, 2));
        const QImage inverse = render(make(4, "Text", 1, 2, false, true));
        // Equality is stricter than containment: no pixel outside the icon may change, and changes
        // must reach all four of its edges.
        QCOMPARE(difference(plain, inverse), row::icon_rect(kRow));
    }

    void outOfRangeModeShowsEmptyFrame_data()
    {
        QTest::addColumn<int>("mode");
        // 7 and -1 are the nearest values on either side of the valid 0 to 6. The two extremes
        // would overflow an int if a cell offset were computed as mode times cell width before the
        // range check.
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
        QTest::newRow("INT_MAX") << INT_MAX;
        QTest::newRow("INT_MIN") << INT_MIN;
    }
    void outOfRangeModeShowsEmptyFrame()
    {
        QFETCH(int, mode);
        // Inverse is set so that white proves something: an empty icon that was inverted all the
        // same would come out black.
        const QImage img = render(make(mode, "", 0, 0, false, true));
        QVERIFY(uniform(img, row::icon_rect(kRow), Qt::white));
        const QRect frame = row::icon_frame(kRow);
        const QImage mode0 = render(make(0));
        // The white icon alone would also pass if the frame were missing. The top two pixel lines
        // of the frame are therefore compared with those of a mode 0 row.
        QCOMPARE(img.copy(frame.left(), frame.top(), frame.width(), 2),
                 mode0.copy(frame.left(), frame.top(), frame.width(), 2));
    }

    void labelsPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("speed");
        QTest::addColumn<bool>("duration");
        QTest::addColumn<bool>("blink");
        // Speed shows from mode 1 upwards, even past the last mode, duration in modes 2 to 4, and
        // blink in mode 2 alone. A negative mode shows none of them.
        QTest::newRow("0") << 0 << false << false << false;
        QTest::newRow("1") << 1 << true << false << false;
        QTest::newRow("2") << 2 << true << true << true;
        QTest::newRow("3") << 3 << true << true << false;
        QTest::newRow("4") << 4 << true << true << false;
        QTest::newRow("5") << 5 << true << false << false;
        QTest::newRow("6") << 6 << true << false << false;
        QTest::newRow("7, out of range") << 7 << true << false << false;
        QTest::newRow("-3, out of range") << -3 << false << false << false;
    }
    void labelsPerMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, speed);
        QFETCH(bool, duration);
        QFETCH(bool, blink);
        // The settings are nonzero in every mode, so a label that should be hidden would show a
        // real value. Speed 1, duration 2 and blink on give the three texts in the table below.
        const TTextItem item = make(mode, "", 1, 2, true);
        const QImage img = render(item);
        const QImage blank = render(make(0));
        const QFontMetrics fm = metrics();
        struct Label {
            bool shown;
            QPoint at;
            QString text;
            RowTarget target;
        };
        const Label labels[] = {
            {speed, row::speed_pos(kRow), QStringLiteral("spd:medium"), RowTarget::Speed},
            {duration, row::duration_pos(kRow), QStringLiteral("dur:short"), RowTarget::Duration},
            {blink, row::blink_pos(kRow), QStringLiteral("blink:yes"), RowTarget::Blink},
        };
        for (const Label& l : labels) {
            const QRect line = label_line(l.at.y());
            // A hidden label must leave its line as in a mode 0 row, which has no labels, and a
            // press at its position must hit nothing.
            if (!l.shown) {
                QCOMPARE(img.copy(line), blank.copy(line));
                QCOMPARE(row_target(item, kRow, l.at, fm), RowTarget::None);
                continue;
            }
            // Painted exactly as TextOut would, and clickable exactly there.
            QCOMPARE(img.copy(line), with_text_out(make(0), l.at, l.text, kRow).copy(line));
            // The clickable box is half open: offsets 0 to w - 1 hit and w misses. For a label 60
            // pixels wide, the press at 59 counts and the one at 60 does not.
            const int w = fm.horizontalAdvance(l.text);
            QCOMPARE(row_target(item, kRow, l.at, fm), l.target);
            QCOMPARE(row_target(item, kRow, l.at + QPoint(w - 1, row::kLineHeight - 1), fm), l.target);
            QCOMPARE(row_target(item, kRow, l.at + QPoint(w, 0), fm), RowTarget::None);
        }
    }

    void labelsShowStoredValuesAfterModeChange()
    {
        TTextItem item = make(2, "", 2, 1, true);
        const QImage before = render(item);
        // Mode 1 hides duration and blink but must not reset them. Going back to mode 2 has to
        // bring back duration 1 and blink on, so the mode is changed in the item without touching
        // the rest.
        item.mode = 1;
        QVERIFY(render(item) != before);
        item.mode = 2;
        QCOMPARE(render(item), before);
    }

    void outOfRangeSettingShowsQuestionMark()
    {
        // One value above the range 0 to 2 and one below it. The row also gets a warning mark, but
        // that lies in the text area, outside the label lines compared here.
        const TTextItem item = make(2, "", 7, -3, false);
        const QImage img = render(item);
        for (auto [at, text] : {std::pair{row::speed_pos(kRow), QStringLiteral("spd:?")},
                                std::pair{row::duration_pos(kRow), QStringLiteral("dur:?")}}) {
            const QRect line = label_line(at.y());
            QCOMPARE(img.copy(line), with_text_out(make(0), at, text, kRow).copy(line));
        }
        QCOMPARE(speed_text(item), QStringLiteral("spd:?"));
        // The label stays clickable, since a press is how such a value gets back into range; see
        // the "speed 7" row of advance_data().
        QCOMPARE(row_target(item, kRow, row::speed_pos(kRow), metrics()), RowTarget::Speed);
    }

    void selectedRowUsesHighlight()
    {
        const RowStyle s = test_style();
        const TTextItem item = make(2, "Text", 0, 0, false);
        const QImage img = render(item, true);
        // Labels and text as TextOut draws them in the highlight colours.
        QImage expected = with_text_out(make(0), row::speed_pos(kRow), speed_text(item), kRow, true);
        // The first label is already in `expected`, so the loop adds the other two and the text.
        // The painter lives for one pass, so none is active on the image when it is compared.
        for (auto [at, text] : {std::pair{row::duration_pos(kRow), duration_text(item)},
                                std::pair{row::blink_pos(kRow), blink_text(item)},
                                std::pair{row::text_draw_rect(kRow).topLeft(), QStringLiteral("Text")}}) {
            QPainter p(&expected);
            p.setFont(s.font);
            text_out(p, at, text, s.highlighted_text, s.highlight);
        }
        // Only the icon differs: the reference row has mode 0.
        QVERIFY(row::icon_rect(kRow).contains(difference(img, expected)));
        // Blink is off here, yet mode 2 still shows its label. The strip at y = 52, below the
        // labels, must be plain highlight, which shows that the highlight fills the column and not
        // just the text boxes.
        QVERIFY(has_ink(img, label_line(row::kBlinkY), s.highlight));
        QVERIFY(uniform(img, QRect(row::kLabelX, 52, 70, 1), s.highlight));
        // The row's own 3-D border stays as it is.
        const QImage plain = render(item);
        // Two opposite corners stand for the border: the highlight must not reach the outermost
        // pixels.
        QCOMPARE(img.pixelColor(0, 0), plain.pixelColor(0, 0));
        QCOMPARE(img.pixelColor(kWidth - 1, row::kHeight - 1), plain.pixelColor(kWidth - 1, row::kHeight - 1));
    }

    // Labels and text stand where Qt itself lays out a line whose top-left
    // corner is at the position: an oracle that shares nothing with the
    // row's own text drawing. Each text reaches from cap height to the
    // baseline or below, so its ink shows where the baseline is.
    void textStandsAtItsPosition_data()
    {
        QTest::addColumn<QPoint>("at");
        // String literals streamed into a table row are stored as QString, so this column has to
        // have that type.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("selected");
        const QRect t = row::text_draw_rect(kRow);
        for (bool selected : {false, true}) {
            const char* const suffix = selected ? ", selected" : "";
            QTest::addRow("speed label%s", suffix)
                << row::speed_pos(kRow) << "spd:medium" << label_line(row::kSpeedY) << selected;
            QTest::addRow("duration label%s", suffix)
                << row::duration_pos(kRow) << "dur:short" << label_line(row::kDurationY) << selected;
            QTest::addRow("blink label%s", suffix)
                << row::blink_pos(kRow) << "blink:yes" << label_line(row::kBlinkY) << selected;
            QTest::addRow("first line%s", suffix) << t.topLeft() << "Hg" << line_band(0) << selected;
            QTest::addRow("second line%s", suffix)
                << QPoint(t.left(), line_top(1)) << "Hy" << line_band(1) << selected;
        }
    }
    void textStandsAtItsPosition()
    {
        QFETCH(QPoint, at);
        QFETCH(QString, text);
        QFETCH(QRect, area);
        QFETCH(bool, selected);
        // The row has a line break, a finding: its warning mark stands at
        // the right end of the text area, outside what is compared here.
        area.setRight(std::min(area.right(), row::mark_rect(kRow).left() - 1));
        const RowStyle s = test_style();
        const QFontMetrics fm = metrics();
        // With a taller font, ink from one line could reach into the next, and the boxes compared
        // below would no longer show the position of a single text.
        QVERIFY2(fm.ascent() + fm.descent() <= row::kLineHeight,
                 qPrintable(QStringLiteral("the font is taller than a line: %1").arg(fm.height())));
        // One row holds all five texts of the table: the settings 1, 2 and true produce the three
        // labels, and the line break puts "Hg" and "Hy" on separate lines.
        const QImage img = render(make(2, "Hg\r\nHy", 1, 2, true), selected);
        const QColor fg = selected ? s.highlighted_text : s.window_text;
        const QColor bg = selected ? s.highlight : s.window;

        QImage expected(img.size(), QImage::Format_RGB32);
        // Filled with the row's own ground instead of magenta, because ink() counts every pixel of
        // another colour.
        expected.fill(bg);
        QPainter p(&expected);
        p.setFont(s.font);
        p.setPen(fg);
        p.drawText(QRect(at, QSize(kWidth, row::kLineHeight)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   text);
        p.end();
        const QRect want = ink(expected, area, bg);
        // Without this, a text missing from both images would pass, as two empty boxes are equal.
        QVERIFY(want.isValid());
        // The oracle itself: ink from about cap height down to the baseline.
        QVERIFY2(want.top() <= at.y() + fm.ascent() - fm.capHeight() + 1 && want.bottom() >= at.y() + fm.ascent() - 1,
                 "the oracle's text does not reach from cap height to the baseline");
        // The boxes come first because a failure then prints both positions, which shows how far
        // the text has moved. The pixel comparison after it also catches a wrong glyph or colour
        // inside an equal box.
        QCOMPARE(ink(img, area, bg), want);
        QCOMPARE(img.copy(area), expected.copy(area));
    }

    void textIsDecodedFromCodePage()
    {
        const TTextItem item = make(0, "\x8a\xe8\x80");   // Š č €
        const QRect t = row::text_draw_rect(kRow);
        // The expected text is written with Unicode escapes, so it depends neither on this file's
        // encoding nor on the decoding under test.
        QImage expected = with_text_out(make(0), t.topLeft(), QStringLiteral("\u0160\u010D\u20AC"), t);
        // They do not reach the display as typed, and "Š" arrives as LF:
        // the row has the error mark.
        QPainter(&expected).drawImage(row::mark_rect(kRow), test_style().error_mark.image());
        QCOMPARE(render(item), expected);
    }

    // Rows with a finding of the display check get the mark at the right end
    // of the text area, over the row's background; nothing else changes.
    void warningMark_data()
    {
        QTest::addColumn<TTextItem>("item");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("breaks"); // the error mark in its place
        QTest::newRow("plain text") << make(3, "Closed today", 1, 2) << false << false;
        // The literal is split because a hex escape takes in every hex digit that follows:
        // unsplit, the "e" of "eno" would become part of the escape. The 0x9A row below is split
        // for the same reason.
        QTest::newRow("seven bits") << make(0, "Dnes zav\xF8" "eno") << true << false;
        QTest::newRow("control character") << make(0, "a\tb") << true << false;
        QTest::newRow("cut") << make(3, "Closed today, come again") << true << false;
        QTest::newRow("speed out of range") << make(1, "a", 7) << true << false;
        QTest::newRow("blank a file drops") << make(0, " a") << true << false;
        QTest::newRow("empty") << make(0) << false << false;
        QTest::newRow("0x9A arrives as SUB") << make(0, "v\x9A" "echno") << true << true;
        QTest::newRow("CR") << make(0, "a\rb") << true << true;
        // Sixteen characters precede the SUB, and in mode 3 the text is cut before reaching it.
        // The row is marked for the cut, but with the ordinary mark, as the SUB does not arrive.
        QTest::newRow("SUB beyond the cut") << make(3, "0123456789abcdef\x1A") << true << false;
    }
    void warningMark()
    {
        QFETCH(TTextItem, item);
        QFETCH(bool, marked);
        QFETCH(bool, breaks);
        const RowStyle s = test_style();
        QVERIFY(s.error_mark.image() != s.mark.image());
        // The checks below would prove little if the two marks looked alike or had nothing drawn
        // in them. Converting to RGB32 drops the alpha, so a blank transparent image would turn
        // black, hence black as the ground.
        QVERIFY(has_ink(s.mark.image().convertToFormat(QImage::Format_RGB32), s.mark.image().rect(), Qt::black));
        const QRect mark = row::mark_rect(kRow);
        QVERIFY(row::text_draw_rect(kRow).contains(mark));
        // Both right edges are inclusive, so two pixel columns stay free: a text area ending at
        // 390 has its mark end at 388.
        QCOMPARE(mark.right(), row::text_draw_rect(kRow).right() - 2);
        for (bool selected : {false, true}) {
            const QImage img = render(item, selected);
            QImage want(mark.size(), QImage::Format_RGB32);
            // The ground goes in first, so that it shows through wherever the mark is transparent.
            want.fill(selected ? s.highlight : s.window);
            if (marked)
                QPainter(&want).drawImage(0, 0, breaks ? s.error_mark.image() : s.mark.image());
            QCOMPARE(img.copy(mark), want);
            // Painted without a mark, the row differs only there.
            RowStyle unmarked = s;
            unmarked.mark = WarningMark();
            unmarked.error_mark = WarningMark();
            // QRect::contains() is false for a null rectangle, so a marked row must really change
            // and change only inside the mark. An unmarked row must not change at all.
            const QRect changed = difference(img, render(item, selected, unmarked));
            QVERIFY(marked ? mark.contains(changed) : changed.isNull());
        }
    }

    void ampersands_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");   // as plain TextOut draws it
        QTest::newRow("&& draws one &") << QByteArray("Fish && Chips") << QStringLiteral("Fish & Chips");
        // Ampersands are taken in pairs from the left: four make two pairs and draw "&&". A single
        // one at the end has no character to mark and disappears.
        QTest::newRow("&&&& draws two") << QByteArray("a&&&&b") << QStringLiteral("a&&b");
        QTest::newRow("trailing & is dropped") << QByteArray("AB&") << QStringLiteral("AB");
        QTest::newRow("no ampersand") << QByteArray("ABC") << QStringLiteral("ABC");
    }
    void ampersands()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        const QRect t = row::text_draw_rect(kRow);
        // text_out() draws its string as it stands, so `shown` contains the ampersands that should
        // remain visible.
        QCOMPARE(render(make(0, text.constData())), with_text_out(make(0), t.topLeft(), shown, t));
    }

    void ampersandUnderlinesNextCharacter()
    {
        const QImage marked = render(make(0, "A&BC"));
        const QImage plain = render(make(0, "ABC"));
        const QFontMetrics fm = metrics();
        const QRect t = row::text_draw_rect(kRow);
        const QRect diff = difference(marked, plain);
        QVERIFY(diff.isValid());
        // Only a line under the B, in the lower part of the first line.
        const int b_left = t.left() + fm.horizontalAdvance(QStringLiteral("A"));
        // The advances of "A" and "AB" enclose the B. If the ampersand took up space, the C would
        // move and the difference would reach past this edge.
        const int b_right = t.left() + fm.horizontalAdvance(QStringLiteral("AB"));
        QVERIFY2(diff.left() >= b_left - 1 && diff.right() <= b_right, qPrintable(QString::number(diff.left())));
        QVERIFY(diff.top() >= t.top() + 8 && diff.bottom() < t.top() + row::kLineHeight);
        // A line under the letter is at most two pixels high; a glyph that moved or changed would
        // make the box taller.
        QVERIFY(diff.height() <= 2);
        // Before a line break an ampersand marks nothing.
        QCOMPARE(render(make(0, "A&\r\nB")), render(make(0, "A\r\nB")));
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("same_as");
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QByteArray("a\nb");
        QTest::newRow("CR") << QByteArray("a\rb") << QByteArray("a\nb");
        // LF followed by CR does not form a pair, so it gives two breaks with an empty line
        // between a and b, whereas CR LF gives one.
        QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << QByteArray("a\n\nb");
        QTest::newRow("fourth line left out") << QByteArray("one\r\ntwo\r\nthree\r\nfour")
                                              << QByteArray("one\r\ntwo\r\nthree");
    }
    void lineBreaks()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, same_as);
        // Whole rows are compared, so both spellings must also lead to the same warning mark.
        QCOMPARE(render(make(0, text.constData())), render(make(0, same_as.constData())));
    }

    void threeLinesFitInTheTextArea()
    {
        const QImage img = render(make(0, "one\r\ntwo\r\nthree\r\nfour"));
        const QRect t = row::text_draw_rect(kRow);
        QCOMPARE(t.height(), 48);
        for (int line = 0; line < 3; ++line)
            QVERIFY2(has_ink(img, line_band(line)), qPrintable(QString::number(line)));
        // The + 1 makes up for the inclusive bottom(). If three lines fill the area exactly, the
        // height is 0 and the check passes with nothing to look at.
        QVERIFY(uniform(img, QRect(t.left(), line_top(3), t.width(), t.bottom() - line_top(3) + 1), Qt::white));
    }

    void tooWideTextIsCut()
    {
        const QByteArray wide(300, 'W');
        const QImage img = render(make(0, wide.constData()));
        const QImage empty = render(make(0));
        const QRect t = row::text_draw_rect(kRow);
        QVERIFY(has_ink(img, QRect(t.right() - 6, t.top(), 7, row::kLineHeight)));
        // The columns from just right of the text area to the row's edge, over the full height.
        // With a right edge of 390 these are the 9 columns 391 to 399, and they must look as in an
        // empty row.
        const QRect beyond(t.right() + 1, 0, kWidth - t.right() - 1, row::kHeight);
        QCOMPARE(img.copy(beyond), empty.copy(beyond));
        // Not wrapped.
        QVERIFY(uniform(img, QRect(t.left(), line_top(1), t.width(), 2 * row::kLineHeight), Qt::white));
    }

    void tabShowsAsBoxOnTheSameLine()
    {
        const QImage tab = render(make(0, "A\tB"));
        QVERIFY(tab != render(make(0, "AB")));
        QVERIFY(tab != render(make(0, "A B")));
        // (A tab is a control character: the row has the mark too.)
        QVERIFY(uniform(tab, line_band(1).adjusted(0, 0, -from_mark_to_right(), 0), Qt::white));
        const QFontMetrics fm = metrics();
        // Compared with "A" alone, the first change must lie to the right of the A, with one pixel
        // of tolerance: the box follows the letter and does not move it.
        QVERIFY(difference(tab, render(make(0, "A"))).left() >= row::kTextLeft + 2 + fm.horizontalAdvance('A') - 1);
    }

    void emptyTextLeavesFrameEmpty()
    {
        QVERIFY(uniform(render(make(3)), row::text_draw_rect(kRow), Qt::white));
    }

    void rowTarget_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("point");   // from the row's top-left corner
        QTest::addColumn<int>("target");
        // Targets travel through the table as ints, which Qt Test can store and print without
        // further registration of the enum.
        const int icon = int(RowTarget::Icon), none = int(RowTarget::None);
        // The clickable icon includes its frame, from 3 to 52 in both directions; 2 and 53 miss.
        // For the labels the same point can give different results, as the mode decides whether a
        // label is there: (56, 22) hits in mode 3 and misses in mode 5.
        QTest::newRow("frame border top-left") << 0 << QPoint(3, 3) << icon;
        QTest::newRow("frame border bottom-right") << 1 << QPoint(52, 52) << icon;
        QTest::newRow("x = 53") << 0 << QPoint(53, 20) << none;
        QTest::newRow("outside the frame") << 2 << QPoint(2, 30) << none;
        QTest::newRow("mode 0 label column") << 0 << QPoint(56, 6) << none;
        QTest::newRow("speed") << 1 << QPoint(56, 6) << int(RowTarget::Speed);
        QTest::newRow("between labels") << 2 << QPoint(56, 18) << none;
        QTest::newRow("duration") << 3 << QPoint(56, 22) << int(RowTarget::Duration);
        QTest::newRow("no duration in mode 5") << 5 << QPoint(56, 22) << none;
        QTest::newRow("blink") << 2 << QPoint(56, 40) << int(RowTarget::Blink);
        QTest::newRow("no blink in mode 4") << 4 << QPoint(56, 40) << none;
        QTest::newRow("after label, before text") << 2 << QPoint(129, 6) << none;
        QTest::newRow("text area") << 2 << QPoint(140, 6) << none;
    }
    void rowTarget()
    {
        QFETCH(int, mode);
        QFETCH(QPoint, point);
        QFETCH(int, target);
        // The third row of a list: every position is relative to the row.
        const QRect r(0, 2 * row::kHeight, kWidth, row::kHeight);
        // Both the row and the point are shifted down by two rows, so code that ignored the row's
        // own top would fail here while passing with kRow.
        QCOMPARE(int(row_target(make(mode), r, r.topLeft() + point, metrics())), target);
    }

    void speedSlowIsNarrowerThanMedium()
    {
        const QFontMetrics fm = metrics();
        // Just past the end of "spd:slow" but still inside the longer "spd:medium". The clickable
        // width must follow the label's current text, not a fixed width.
        const QPoint p = row::speed_pos(kRow) + QPoint(fm.horizontalAdvance(QStringLiteral("spd:slow")) + 1, 2);
        QCOMPARE(row_target(make(1, "", 0), kRow, p, fm), RowTarget::None);
        QCOMPARE(row_target(make(1, "", 1), kRow, p, fm), RowTarget::Speed);
    }

    void advance_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("then");
        const int speed = int(RowTarget::Speed), dur = int(RowTarget::Duration), blink = int(RowTarget::Blink);
        for (int mode : {1, 5, 6})
            QTest::addRow("speed, mode %d", mode) << mode << speed << 0 << QList<int>{1, 2, 0, 1};
        // These modes leave out speed 1: from 0 a press goes to 2, then back to 0. A stored 1
        // still moves on to 2 and does not come back.
        for (int mode : {2, 3, 4}) {
            QTest::addRow("speed, mode %d", mode) << mode << speed << 0 << QList<int>{2, 0, 2};
            QTest::addRow("speed medium, mode %d", mode) << mode << speed << 1 << QList<int>{2, 0};
        }
        QTest::newRow("duration") << 3 << dur << 0 << QList<int>{1, 2, 0, 1};
        QTest::newRow("blink") << 2 << blink << 0 << QList<int>{1, 0, 1};
        QTest::newRow("speed 7") << 1 << speed << 7 << QList<int>{0, 1};
        // The field is an int8_t, so adding 1 and storing the result before the range check would
        // give -128 instead of 0.
        QTest::newRow("speed 127 does not wrap") << 1 << speed << 127 << QList<int>{0};
        // Values below the range rise by one per press, while values above it drop straight to 0.
        // In mode 3, -1 goes to 0 and then skips 1 as usual.
        QTest::newRow("speed -5 climbs") << 1 << speed << -5 << QList<int>{-4, -3};
        QTest::newRow("speed -1, mode 3") << 3 << speed << -1 << QList<int>{0, 2, 0};
        QTest::newRow("duration 9") << 2 << dur << 9 << QList<int>{0};
        QTest::newRow("duration -2") << 2 << dur << -2 << QList<int>{-1, 0, 1};
    }
    void advance()
    {
        QFETCH(int, mode);
        QFETCH(int, target);
        QFETCH(int, start);
        QFETCH(QList<int>, then);
        const auto t = RowTarget(target);
        TTextItem item = make(mode, "text", 1, 1, false);
        // For Blink the reference is bound to the duration but not used: blink is a bool and is
        // set and read separately below.
        int8_t& field = t == RowTarget::Speed ? item.speed : item.duration;
        if (t == RowTarget::Blink)
            item.blink = start != 0;
        else
            field = static_cast<int8_t>(start);
        const TTextItem before = item;
        // The presses build on one another, each starting from the value the last one left. Speed
        // 0 in mode 3 is expected to give 2, then 0, then 2.
        for (int expected : then) {
            advance_setting(item, t);
            QCOMPARE(t == RowTarget::Blink ? int(item.blink) : int(field), expected);
        }
        // Nothing else moves.
        QCOMPARE(item.mode, before.mode);
        QCOMPARE(item.text, before.text);
        QCOMPARE(item.inverse, before.inverse);
        // The setting that was pressed is exempt; the other two must still hold the values copied
        // before the first press.
        if (t != RowTarget::Speed)
            QCOMPARE(item.speed, before.speed);
        if (t != RowTarget::Duration)
            QCOMPARE(item.duration, before.duration);
        if (t != RowTarget::Blink)
            QCOMPARE(item.blink, before.blink);
    }

    void iconAndNoneChangeNothing()
    {
        for (RowTarget t : {RowTarget::Icon, RowTarget::None}) {
            TTextItem item = make(2, "x", 1, 2, true);
            advance_setting(item, t);
            // QCOMPARE needs both sides to have the same type, hence the casts to int8_t.
            QCOMPARE(item.speed, int8_t(1));
            QCOMPARE(item.duration, int8_t(2));
            QCOMPARE(item.blink, true);
            QCOMPARE(item.mode, 2);
        }
    }

    void menuPositions()
    {
        // Positions 0 to 6 are the plain modes and 7 to 13 the same modes inverted. Position 9 is
        // 7 + 2, so mode 2 inverse, and 13 is mode 6 inverse.
        const std::pair<int, std::pair<int, bool>> table[] = {
            {0, {0, false}}, {2, {2, false}}, {6, {6, false}}, {7, {0, true}}, {9, {2, true}}, {13, {6, true}}};
        for (const auto& [i, want] : table) {
            QCOMPARE(mode_for_position(i), want.first);
            QCOMPARE(inverse_for_position(i), want.second);
        }
    }
};

// Supplies main() with the application object that fonts and painting need. The include after it
// brings in moc's output, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRows)
#include "test_rows.moc"
