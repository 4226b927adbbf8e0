/*
 * Turns a caught exception into the text of an error box and decides when the box appears.
 * show_exception() joins message and advice, then shows the box at once or, inside a
 * DeferErrorBoxes scope, queues it for the event loop. The counters and the flag are shared
 * without a lock, so all of this belongs to the GUI thread.
 */
#include "app/errorbox.h"

#include "app/uiseam.h"
#include "link/serialerrors.h"
#include "model/errors.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <new>

namespace zelta {
namespace {

// A depth rather than a flag, so that the end of an inner scope does not end the outer one's
// deferral.
int defer_depth = 0;
bool box_queued = false;
int boxes_showing = 0;

void show_box_now(const QString& text)
{
    // Counted because a modal box runs its own event loop, where another handler may fail and show
    // a box on top. The catch below makes sure the count comes down again.
    ++boxes_showing;
    try {
        ui().error_box(QApplication::activeWindow(), error_box_title(), text);
    } catch (...) {
        // Nothing is left that could show it.
    }
    --boxes_showing;
}

} // namespace

QString application_title(const QString& executable_path)
{
    QString name = QFileInfo(executable_path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // The first character stays as it is; the rest goes to lower case.
    return name.left(1) + name.mid(1).toLower();
}

QString application_title()
{
    return application_title(QCoreApplication::applicationFilePath());
}

QString error_box_title()
{
    return QStringLiteral("ZELTA Control");
}

QString error_box_text(const QString& message)
{
    // By character code: "Port busy" gains a dot, since "y" (121) is above "." (46), and so does a
    // final "?" (63); "Stop!" does not, "!" being 33.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

// Rethrows to find the type, so the pointer must not be null.
QString exception_message(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return QString::fromStdString(e.message());
    } catch (const std::bad_alloc&) {
        return QCoreApplication::translate("zelta::ErrorBox", "Out of memory");
    } catch (...) {
        return {};
    }
}

QString exception_advice(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EComPort& e) {
        return QString::fromStdString(serial_error_advice(e));
    } catch (...) {
        return {};
    }
}

void show_exception(std::exception_ptr error)
{
    QString text;
    try {
        text = error_box_text(exception_message(error));
        // The plain words beneath keep their own ending.
        if (const QString advice = exception_advice(error); !advice.isEmpty())
            text += u'\n' + advice;
    } catch (...) {
        // Out of memory while building the text: show the box without it.
    }
    if (defer_depth == 0) {
        show_box_now(text);
        return;
    }
    // A deferred box is dropped here, not kept for later.
    if (box_queued || boxes_showing > 0)
        return;
    box_queued = true;
    // The text is captured by value, as this call has returned by the time the timer fires.
    QTimer::singleShot(0, qApp, [text] {
        box_queued = false;
        show_box_now(text);
    });
}

DeferErrorBoxes::DeferErrorBoxes() { ++defer_depth; }
DeferErrorBoxes::~DeferErrorBoxes() { --defer_depth; }

} // namespace zelta
