/*
 * Builds the main window from the command line and runs it, with two nets for failures: one around
 * the window's whole life, one around the file opened at start.
 */
#include "app/startup.h"

#include "app/commandline.h"
#include "app/errorbox.h"
#include "app/form1.h"
#include "app/undo.h"
#include "files/fileio.h"
#include "model/errors.h"

#include <QApplication>
#include <QWidget>

#include <string>

namespace zelta {
int run_application(const std::function<std::unique_ptr<QWidget>()>& create_main_window)
{
    try {
        // The window belongs to this block, so it is destroyed when the event loop ends, and
        // before the error box if something throws.
        std::unique_ptr<QWidget> window = create_main_window();
        window->show();
        QApplication::exec();
    } catch (...) {
        show_exception(std::current_exception());
    }
    return 0;
}

std::unique_ptr<TForm1> create_start_window(const CommandLine& line,
                                            const std::function<QStringList()>& list_ports)
{
    auto window = std::make_unique<TForm1>(nullptr, list_ports);
    // The port is set before the file is opened, so a file that fails leaves the window on the
    // port asked for.
    if (!line.port.isEmpty())
        window->set_start_port(line.port);
    if (line.file)
        open_start_file(*window, *line.file);
    return window;
}

void open_start_file(TForm1& window, const QByteArray& path)
{
    // The window opens whatever the file does: its failures end here.
    guarded([&] {
        // An empty reason means a regular file. Otherwise the throw comes before load_from_file(),
        // so the playlist is not touched.
        const std::string reason = not_regular_file_reason(path);
        if (!reason.empty())
            throw Exception(message_text("zelta::Errors", "Unable to read %1: %2",
                                         {absolute_file_path(path).toStdString(), reason}));
        window.load_from_file(path);
        // The file given at start is where the user begins: nothing to undo.
        window.history->clear();
    })();
}

} // namespace zelta
