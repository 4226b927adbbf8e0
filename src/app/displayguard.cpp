/*
 * Stands between Qt and standard error while the application object is made. The constructor puts
 * hold_or_end in as message handler; it stores ordinary messages and turns a fatal one into a
 * single line and exit status 1. The destructor restores the earlier handler and replays what was
 * stored. A Qt message handler is a plain function with no object behind it, so both share
 * file-wide pointers, and only one guard may live at a time.
 */
#include "app/displayguard.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelta {
namespace {

// Owns its strings, because the pointers in a QMessageLogContext need not outlive the handler
// call.
struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

QtMessageHandler previous_handler = nullptr;
std::vector<HeldMessage>* held = nullptr;

void hold_or_end(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Only a platform that needed a display is about the display; a
        // plugin that is missing or broken says so in Qt's own first line.
        auto names_display = [](const QString& t) {
            return t.contains(u"connect to display", Qt::CaseInsensitive)
                || t.contains(u"open display", Qt::CaseInsensitive) || t.contains(u"wl_display");
        };
        bool about_display = names_display(text);
        // The fatal text may be general, with the display named only in an earlier message.
        for (const HeldMessage& m : *held)
            about_display = about_display || names_display(m.text);
        if (about_display)
            std::fputs(no_display_message(), stderr);
        else
            std::fprintf(stderr, "zelta-control: %s\n", text.section(u'\n', 0, 0).toLocal8Bit().constData());
        std::fflush(stderr);
        // Returning would let Qt abort. _Exit runs no destructors and need not flush streams,
        // hence the fflush before it.
        std::_Exit(1);
    }
    held->push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                     context.category ? context.category : "", context.line, text});
}

} // namespace

const char* no_display_message()
{
    // Static, so the returned pointer stays valid until the next call rebuilds the text.
    static std::string message;
    const QByteArray display = qgetenv("DISPLAY");
    const std::string what = display.isEmpty() ? std::string("no display: DISPLAY is not set")
                                                : "cannot open the display " + display.toStdString();
    message = "zelta-control: " + what
              + "; run it on a desktop, set DISPLAY to a running X display, "
                "or on a machine without one use: xvfb-run zelta-control\n";
    return message.c_str();
}

DisplayGuard::DisplayGuard()
{
    held = new std::vector<HeldMessage>;
    previous_handler = qInstallMessageHandler(hold_or_end);
}

DisplayGuard::~DisplayGuard()
{
    // Must come before the replay, or hold_or_end would append to the list being walked.
    qInstallMessageHandler(previous_handler);
    for (const HeldMessage& m : *held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    delete held;
    held = nullptr;
}

} // namespace zelta
