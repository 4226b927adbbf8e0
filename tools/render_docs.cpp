// Renders the pictures of the README from the real window, headless, into a
// folder (default: docs/ of the source tree): window.png, the window with a
// playlist of one row per mode, and modemenu.png, the mode menu opened from
// a row's icon over the window.
#include "app/form1.h"
#include "model/codepage.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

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

// Presses the icon of `row`; while the menu is open, lights one cell and
// grabs the window with the menu over it.
QImage menu_over_window(TForm1& form, int row)
{
    QImage shot;
    QTimer::singleShot(0, &form, [&] {
        zelta::ModeMenu& menu = *form.pm_modesel;
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down})
            QTest::keyClick(&menu, k);
        shot = form.grab().toImage();
        QPainter p(&shot);
        p.drawImage(form.mapFromGlobal(menu.pos()), menu.grab().toImage());
        p.end();
        QTest::keyClick(&menu, Qt::Key_Escape);
    });
    QWidget* list = form.lb_list->viewport();
    const QPoint icon = zelta::row::icon_frame(form.lb_list->ItemRect(row)).center();
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, list->mapTo(&form, icon));
    return shot;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir dir(args.size() > 1 ? args[1] : QStringLiteral(ZELTA_DOCS_DIR));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return 1;

    TForm1 form;
    for (const TTextItem& t : {
             entry(0, QStringLiteral("Welcome to the town hall")),
             entry(1, QStringLiteral("Special offer\r\ntoday only"), 1),
             entry(2, QStringLiteral("Opening hours:\r\nMon\u2013Fri 8\u201318\r\nSat 9\u201312"), 2, 1, true),
             entry(3, QStringLiteral("Dnes zav\u0159eno \u2013 &Closed today"), 0, 2),
             entry(4, QStringLiteral("Platform 2: train to Brno"), 2, 0, false, true),
             entry(5, QStringLiteral("Next stop: Main Square"), 1),
             entry(6, QStringLiteral("Fish && Chips"), 0),
         })
        form.append_item(t);
    form.lb_list->setItemIndex(5);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTest::qWait(50);
    bool ok = save(form.grab().toImage(), dir, "window.png");

    const QImage shot = menu_over_window(form, 1);
    if (shot.isNull()) {
        std::fprintf(stderr, "the mode menu did not open\n");
        return 1;
    }
    const QRect menu(form.mapFromGlobal(form.pm_modesel->pos()), form.pm_modesel->size());
    ok = save(shot.copy(0, 0, 400, menu.bottom() + 1 + 12), dir, "modemenu.png") && ok;
    return ok ? 0 : 1;
}
