#pragma once
// Drives the mode menu while it is open. popup() blocks in a loop of its own,
// so the script runs from a timer inside that loop.
#include "view/modemenu.h"

#include <QApplication>
#include <QTimer>
#include <QtGlobal>

#include <functional>

// Runs `open`, which opens `menu` (directly or through a press) and returns
// once it has closed; `script` runs on the menu once it is the active popup.
// Returns whether the script ran, that is whether the menu opened. A menu
// still open after a few seconds is closed and counts as a failure, rather
// than hanging the test.
inline bool while_menu_open(zelta::ModeMenu& menu, const std::function<void()>& open,
                            const std::function<void(zelta::ModeMenu&)>& script)
{
    bool ran = false, stopped = false;
    QTimer drive, stop;
    stop.setSingleShot(true);
    // Polls: input that opens the menu may run the event loop on its way
    // there (QTest presses a modifier key first).
    QObject::connect(&drive, &QTimer::timeout, [&] {
        if (!ran && QApplication::activePopupWidget() == &menu) {
            ran = true;
            drive.stop();
            script(menu);
        }
    });
    QObject::connect(&stop, &QTimer::timeout, [&] {
        qWarning("the menu was still open");
        stopped = true;
        menu.close();
    });
    drive.start(1);
    stop.start(5000);
    open();
    return ran && !stopped;
}
