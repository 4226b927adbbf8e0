// Renders the pictures of the README from the real window, headless, into a
// folder (default: docs/ of the source tree): window.png, the window with a
// playlist of one row per mode, modemenu.png, the mode menu opened from a
// row's icon over the window, tooltip.png, the tooltip of a row that the
// display does not show as the window does, and markedrow.png, that row
// alone with its warning mark.
#include "app/form1.h"
#include "model/codepage.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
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

// Rests the pointer on the text of `row` until its tooltip shows; grabs the
// window with the tooltip and an arrow pointer over it, from the row's top
// to below the tooltip.
QImage tooltip_over_window(TForm1& form, int row)
{
    QWidget* list = form.lb_list->viewport();
    const QRect rect = form.lb_list->ItemRect(row);
    const QPoint at(zelta::row::text_area(rect).left() + 40, rect.top() + 20);
    QHelpEvent help(QEvent::ToolTip, at, list->mapToGlobal(at));
    QApplication::sendEvent(list, &help);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    if (!tip)
        return {};
    QImage shot = form.grab().toImage();
    const QPoint tip_at = form.mapFromGlobal(tip->pos());
    QPainter p(&shot);
    p.drawImage(tip_at, tip->grab().toImage());
    // The platform draws no pointer into a grab.
    const QPointF tipf = list->mapTo(&form, at);
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 16);
    arrow.lineTo(4, 12);
    arrow.lineTo(7, 18);
    arrow.lineTo(9, 17);
    arrow.lineTo(6, 11);
    arrow.lineTo(11, 11);
    arrow.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(tipf);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    p.end();
    const int top = list->mapTo(&form, rect.topLeft()).y() - 8;
    const int bottom = std::max(tip_at.y() + tip->height(), int(tipf.y()) + 20) + 8;
    return shot.copy(0, top, shot.width(), bottom - top);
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
    ok = save(form.lb_list->viewport()->grab(form.lb_list->ItemRect(3)).toImage(), dir, "markedrow.png") && ok;

    const QImage shot = menu_over_window(form, 1);
    if (shot.isNull()) {
        std::fprintf(stderr, "the mode menu did not open\n");
        return 1;
    }
    const QRect menu(form.mapFromGlobal(form.pm_modesel->pos()), form.pm_modesel->size());
    ok = save(shot.copy(0, 0, 400, menu.bottom() + 1 + 12), dir, "modemenu.png") && ok;

    const QImage tip = tooltip_over_window(form, 3);
    if (tip.isNull()) {
        std::fprintf(stderr, "the tooltip did not show\n");
        return 1;
    }
    ok = save(tip, dir, "tooltip.png") && ok;
    return ok ? 0 : 1;
}
