// zelta-control's start-up (the same code as its main()), ended at the
// main window's first paint. Run by bench_startup.
#include "firstpaint.h"

#include "app/form1.h"
#include "app/largeblocks.h"
#include "app/startup.h"
#include "view/fontchoice.h"

#include <QApplication>

int main(int argc, char** argv)
{
    zelta::map_large_blocks();
    const zelta::FontConfigPreload fonts_read_ahead;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelta.ZeltaControl"));
    return zelta::run_application([] {
        auto window = std::make_unique<TForm1>();
        bench::exit_after_first_paint(window.get());
        return window;
    });
}
