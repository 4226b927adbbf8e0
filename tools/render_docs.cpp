// Renders the pictures of the README into a folder (default: docs/ of the
// source tree): rows.png, a playlist with one row of each mode, and
// modemenu.png, the mode menu open over its row.
#include "model/codepage.h"
#include "model/textitem.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "view/rowpainter.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

constexpr int kListWidth = 682;   // the list at the window's designed size

TTextItem entry(int mode, const QString& text, int speed = 0, int duration = 0, bool blink = false,
                bool inverse = false)
{
    TTextItem t;
    t.mode = mode;
    t.text = zelta::encode_text(text);
    t.speed = static_cast<int8_t>(speed);
    t.duration = static_cast<int8_t>(duration);
    t.blink = blink;
    t.inverse = inverse;
    return t;
}

QImage paint_rows(const std::vector<TTextItem>& items, int selected, const zelta::RowStyle& style)
{
    QImage img(kListWidth, zelta::row::kHeight * static_cast<int>(items.size()), QImage::Format_RGB32);
    img.fill(style.window);
    QPainter p(&img);
    for (size_t i = 0; i < items.size(); ++i) {
        const QRect row(0, zelta::row::kHeight * static_cast<int>(i), kListWidth, zelta::row::kHeight);
        zelta::paint_row(p, row, items[i], static_cast<int>(i) == selected, style);
    }
    return img;
}

void key(QWidget* w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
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
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir dir(args.size() > 1 ? args[1] : QStringLiteral(ZELTA_DOCS_DIR));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return 1;

    QListWidget list;
    list.setFont(zelta::list_font());
    const zelta::RowStyle style = zelta::RowStyle::from(list);

    const std::vector<TTextItem> items = {
        entry(0, QStringLiteral("Welcome to the town hall")),
        entry(1, QStringLiteral("Special offer\r\ntoday only"), 1),
        entry(2, QStringLiteral("Opening hours:\r\nMon\u2013Fri 8\u201318\r\nSat 9\u201312"), 2, 1, true),
        entry(3, QStringLiteral("Dnes zav\u0159eno \u2013 &Closed today"), 0, 2),
        entry(4, QStringLiteral("Platform 2: train to Brno"), 2, 0, false, true),
        entry(5, QStringLiteral("Next stop: Main Square"), 1),
        entry(6, QStringLiteral("Fish && Chips"), 0),
    };
    bool ok = save(paint_rows(items, 5, style), dir, "rows.png");

    // The menu as it opens from the icon of the second row, one cell lit.
    const std::vector<TTextItem> few(items.begin(), items.begin() + 5);
    QImage shot = paint_rows(few, 1, style);
    zelta::ModeMenu menu;
    for (int k : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down})
        key(&menu, k);
    const QImage cells = menu.grab().toImage();
    const QRect icon = zelta::row::icon_frame(QRect(0, zelta::row::kHeight, kListWidth, zelta::row::kHeight));
    shot = shot.copy(0, 0, kListWidth, std::max(shot.height(), icon.top() + cells.height() + 8));
    {
        QPainter p(&shot);
        p.fillRect(QRect(0, few.size() * zelta::row::kHeight, kListWidth, shot.height()), style.window);
        p.drawImage(icon.topLeft(), cells);
    }
    ok = save(shot.copy(0, 0, 360, shot.height()), dir, "modemenu.png") && ok;
    return ok ? 0 : 1;
}
