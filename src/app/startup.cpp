#include "app/startup.h"

#include "app/errorbox.h"

#include <QApplication>
#include <QWidget>

namespace zelta {

int run_application(const std::function<std::unique_ptr<QWidget>()>& create_main_window)
{
    try {
        std::unique_ptr<QWidget> window = create_main_window();
        window->show();
        QApplication::exec();
    } catch (...) {
        show_exception(std::current_exception());
    }
    return 0;
}

} // namespace zelta
