// The least a Qt program with a window does: one empty window of the main
// window's size, ended at its first paint. Run by bench_startup.
#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(709, 500);
    bench::exit_after_first_paint(&window);
    window.show();
    return QApplication::exec();
}
