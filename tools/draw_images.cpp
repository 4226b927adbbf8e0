// Draws the program's pictures into a folder (default: resources/images of
// the source tree): the mode icon strip, the four toolbar images and the
// application icon in several sizes. Run it again after changing a picture.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cstdio>
#include <functional>

namespace {

constexpr int kCell = 50;
const QColor kPaleGrey(0xC0, 0xC0, 0xC0);

QFont heavy_font(double pixels)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setWeight(QFont::Black);
    f.setPixelSize(qRound(pixels));
    return f;
}

// The word "Abc" as outlines, left end of its baseline at the origin; one
// path per part so that parts can take different colours.
struct Word {
    QPainterPath a, bc;
    double width = 0;
};

Word make_word(double pixels)
{
    const QFont f = heavy_font(pixels);
    const QFontMetricsF fm(f);
    Word w;
    w.a.addText(0, 0, f, QStringLiteral("A"));
    w.bc.addText(fm.horizontalAdvance(QStringLiteral("A")), 0, f, QStringLiteral("bc"));
    w.width = (w.a.boundingRect() | w.bc.boundingRect()).right();
    return w;
}

// Fill plus a thin stroke of the same colour: heavier than the plain bold.
void paint_shape(QPainter& p, const QPainterPath& path, const QColor& c)
{
    p.setPen(QPen(c, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(path);
}

void paint_polygon(QPainter& p, const QPolygonF& poly, const QColor& c)
{
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void paint_word(QPainter& p, const Word& w, QPointF baseline_left, const QColor& a_colour,
                const QColor& bc_colour)
{
    const QTransform t = QTransform::fromTranslate(baseline_left.x(), baseline_left.y());
    paint_shape(p, t.map(w.a), a_colour);
    paint_shape(p, t.map(w.bc), bc_colour);
}

// Solid arrow pointing left across the upper half of a cell.
QPolygonF left_arrow()
{
    return QPolygonF({{4, 14}, {21, 2}, {21, 9}, {46, 9}, {46, 19}, {21, 19}, {21, 26}});
}

// Narrow arrow along the left edge of a cell, pointing down.
QPolygonF narrow_down_arrow()
{
    return QPolygonF({{6, 6}, {10, 6}, {10, 32}, {14.5, 32}, {8, 44}, {1.5, 32}, {6, 32}});
}

// Block arrow pointing down, shaft at the top, tip at y = 37.
QPolygonF block_down_arrow()
{
    return QPolygonF({{16, 3}, {34, 3}, {34, 18}, {45, 18}, {25, 37}, {5, 18}, {16, 18}});
}

QPolygonF flipped(const QPolygonF& poly)
{
    return QTransform(1, 0, 0, -1, 0, kCell).map(poly);
}

const QRectF kBarTop(4, 3, 42, 8);
const QRectF kBarBottom(4, 39, 42, 8);

void draw_mode(QPainter& p, int mode)
{
    const Word big = make_word(21);
    const double big_x = (kCell - big.width) / 2;
    const QPointF below(big_x, 45);   // the word under the arrow

    switch (mode) {
    case 0:
        paint_polygon(p, left_arrow(), Qt::black);
        paint_word(p, big, below, Qt::black, Qt::black);
        break;
    case 1:
        paint_polygon(p, left_arrow(), Qt::black);
        paint_word(p, big, below, Qt::black, kPaleGrey);
        break;
    case 2:
        paint_word(p, big, QPointF(big_x, 25), kPaleGrey, kPaleGrey);
        paint_polygon(p, left_arrow(), Qt::black);
        paint_word(p, big, below, Qt::black, Qt::black);
        break;
    case 3:
    case 4: {
        const Word small = make_word(16);
        const double x = 15 + (kCell - 2 - 15 - small.width) / 2;
        paint_polygon(p, mode == 3 ? narrow_down_arrow() : flipped(narrow_down_arrow()), Qt::black);
        paint_word(p, small, QPointF(x, 31), Qt::black, Qt::black);
        break;
    }
    case 5:
        paint_polygon(p, block_down_arrow(), Qt::black);
        p.fillRect(kBarBottom, Qt::black);
        break;
    case 6:
        p.fillRect(kBarTop, Qt::black);
        paint_polygon(p, flipped(block_down_arrow()), Qt::black);
        break;
    }
}

QImage mode_strip()
{
    QImage img(7 * kCell, kCell, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int m = 0; m < 7; ++m) {
        p.save();
        p.setClipRect(QRect(m * kCell, 0, kCell, kCell));
        p.translate(m * kCell, 0);
        draw_mode(p, m);
        p.restore();
    }
    p.end();
    return img.convertToFormat(QImage::Format_RGB888);   // 24-bit, no alpha
}

QImage small_image(const std::function<void(QPainter&)>& draw)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

const QColor kGreen(0x1C, 0xA8, 0x1C);
const QColor kDarkGreen(0x0A, 0x5C, 0x0A);

QImage triangle(bool up)
{
    return small_image([up](QPainter& p) {
        QPolygonF poly({{8, 2}, {15, 13.5}, {1, 13.5}});
        if (!up)
            poly = QTransform(1, 0, 0, -1, 0, 16).map(poly);
        p.setPen(QPen(kDarkGreen, 1, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        p.setBrush(kGreen);
        p.drawPolygon(poly);
    });
}

QImage add_image()
{
    return small_image([](QPainter& p) {
        p.setPen(QPen(kDarkGreen, 1));
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{4.5, 8.2}, {7, 11}, {11.5, 5}}));
    });
}

QImage delete_image()
{
    return small_image([](QPainter& p) {
        for (const auto& [pen_colour, width] :
             {std::pair{QColor(0x80, 0x00, 0x00), 4.2}, std::pair{QColor(0xE0, 0x18, 0x18), 2.6}}) {
            p.setPen(QPen(pen_colour, width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        }
    });
}

// The 16 colours of the VGA palette.
constexpr std::array<QRgb, 16> kVga = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

enum Vga { Black = 0, Blue = 1, Grey = 7, DarkGrey = 8, LightBlue = 9, Yellow = 14 };

QColor vga(int i) { return QColor::fromRgb(kVga[static_cast<size_t>(i)]); }

// The icon on a 32 x 32 grid: a tall building behind two lower ones, their
// windows partly lit. Drawn scaled for the larger sizes.
void draw_icon(QPainter& p)
{
    struct Building {
        QRect body;
        int colour;
        QPoint first_window;   // top-left of the first window
        int cols, rows;
        unsigned lit;          // bit per window, row by row
    };
    const Building buildings[] = {
        {QRect(10, 3, 12, 28), LightBlue, {12, 5}, 3, 8, 0b101'011'110'101'111'011'101'110u},
        {QRect(1, 12, 12, 19), Blue, {3, 14}, 3, 5, 0b110'011'101'111'010u},
        {QRect(20, 15, 12, 16), Blue, {22, 17}, 3, 4, 0b011'110'101'111u},
    };
    p.setPen(Qt::NoPen);
    p.fillRect(QRect(15, 0, 2, 3), vga(Grey));   // antenna
    for (const Building& b : buildings) {
        p.fillRect(b.body, vga(Black));
        p.fillRect(b.body.adjusted(1, 1, -1, 0), vga(b.colour));
        int bit = 0;
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.cols; ++c, ++bit) {
                const bool lit = (b.lit >> bit) & 1u;
                const QRect w(b.first_window + QPoint(3 * c, 3 * r), QSize(2, 2));
                p.fillRect(w, vga(lit ? Yellow : (b.colour == Blue ? Black : DarkGrey)));
            }
    }
}

QImage icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Plain rectangles on the grid: no antialiasing keeps windows crisp.
    p.scale(size / 32.0, size / 32.0);
    draw_icon(p);
    return img;
}

int nearest_vga(QRgb c)
{
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = qRed(c) - qRed(kVga[i]), dg = qGreen(c) - qGreen(kVga[i]),
                   db = qBlue(c) - qBlue(kVga[i]);
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// At most 16 colours: every pixel takes the nearest VGA colour, or stays
// transparent; the colour table holds only the colours in use.
QImage to_vga(const QImage& src)
{
    QList<QRgb> table;
    QList<uint> index;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            const QRgb v = qAlpha(c) < 128 ? qRgba(0, 0, 0, 0) : kVga[static_cast<size_t>(nearest_vga(c))];
            if (!table.contains(v))
                table.append(v);
            index.append(static_cast<uint>(table.indexOf(v)));
        }
    QImage out(src.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            out.setPixel(x, y, index[y * src.width() + x]);
    return out;
}

bool save(const QImage& img, const QDir& dir, const char* name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir dir(args.size() > 1 ? args[1] : QStringLiteral(ZELTA_IMAGES_DIR));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    bool ok = save(mode_strip(), dir, "modeimages.png") && save(triangle(true), dir, "moveup.png")
              && save(triangle(false), dir, "movedown.png") && save(add_image(), dir, "add.png")
              && save(delete_image(), dir, "delete.png") && save(to_vga(icon(32)), dir, "icon32.png");
    for (int size : {48, 64, 128, 256}) {
        const QByteArray name = "icon" + QByteArray::number(size) + ".png";
        ok = ok && save(icon(size), dir, name.constData());
    }
    return ok ? 0 : 1;
}
