#include "app/form1.h"
#include "app/startup.h"

#include <QApplication>

// The program takes no arguments; whatever is passed is ignored.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelta.ZeltaControl"));
    return zelta::run_application([] { return std::make_unique<TForm1>(); });
}
