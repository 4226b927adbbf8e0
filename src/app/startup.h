#pragma once
#include <QStringList>

#include <functional>
#include <memory>

class QByteArray;
class QWidget;
class TForm1;

namespace zelta {

struct CommandLine;

// Creates the main window, shows it and runs the event loop until it
// closes. A failure on the way (the window's constructor included) is shown
// in one error box and the program ends without a window. Returns the exit
// code, which is always 0.
int run_application(const std::function<std::unique_ptr<QWidget>()>& create_main_window);

// The main window as the command line asks for it: on its port, with its
// file opened (open_start_file). list_ports as for TForm1.
std::unique_ptr<TForm1> create_start_window(const CommandLine& line,
                                            const std::function<QStringList()>& list_ports = {});

// Opens path as File > Open does. A name that is missing or no regular
// file gets an error box saying so, since a beep alone tells nothing at
// start-up, and the playlist stays as it is.
void open_start_file(TForm1& window, const QByteArray& path);

} // namespace zelta
