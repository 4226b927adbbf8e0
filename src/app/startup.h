#pragma once
#include <functional>
#include <memory>

class QWidget;

namespace zelta {

// Creates the main window, shows it and runs the event loop until it
// closes. A failure on the way (the window's constructor included) is shown
// in one error box and the program ends without a window. Returns the exit
// code, which is always 0.
int run_application(const std::function<std::unique_ptr<QWidget>()>& create_main_window);

} // namespace zelta
