#include "app/commandline.h"
#include "app/displayguard.h"
#include "app/form1.h"
#include "app/language.h"
#include "app/largeblocks.h"
#include "app/startup.h"
#include "view/fontchoice.h"

#include <QApplication>
#include <QScopeGuard>

#include <optional>

int main(int argc, char** argv)
{
    zelta::map_large_blocks();
    // --help, --version and usage errors need no display: they are answered
    // before Qt starts, unless an unknown option may be one of Qt's own.
    zelta::CommandLine line = zelta::parse_command_line(argc, argv);
    if (line.action != zelta::CommandLine::Action::Run && !line.unknown_option) {
        // No display, but the answer in the user's language.
        QCoreApplication core(argc, argv);
        zelta::install_translations();
        line = zelta::parse_command_line(argc, argv);
        return zelta::answer_command_line(line);
    }

    // Read while Qt starts; the window's first font waits for it.
    const zelta::FontConfigPreload fonts_read_ahead;
    std::optional<zelta::DisplayGuard> no_display_ends_clearly(std::in_place);
    QApplication app(argc, argv);
    // Whichever way main ends, the read-ahead is over before Qt's font
    // database goes with the application object.
    const auto fonts_read = qScopeGuard([] { zelta::FontConfigPreload::wait(); });
    no_display_ends_clearly.reset();
    zelta::install_translations();
    // Qt has taken its own options out of argv; the rest must be ours.
    line = zelta::parse_command_line(argc, argv);
    if (line.action != zelta::CommandLine::Action::Run)
        return zelta::answer_command_line(line);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelta.ZeltaControl"));
    return zelta::run_application([&] { return zelta::create_start_window(line); });
}
