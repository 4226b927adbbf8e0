#pragma once
// The real main window in a benchmark: offscreen, at its designed size.
#include "paintprobe.h"

#include "app/form1.h"
#include "app/largeblocks.h"
#include "view/listbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

// The window without a scan of the machine's serial ports.
inline std::unique_ptr<TForm1> make_window()
{
    return std::make_unique<TForm1>(nullptr, [] { return QStringList{QStringLiteral("ttyS0")}; });
}

// Runs the event loop until the window has painted; false after 60 s.
inline bool wait_for_paint(QWidget* window, const std::function<void()>& cause = {})
{
    bool painted = false;
    PaintProbe probe(window, [&] { painted = true; });
    if (cause)
        cause();
    QElapsedTimer clock;
    clock.start();
    while (!painted && clock.elapsed() < 60'000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return painted;
}

// main() of a benchmark program that shows windows: always offscreen.
inline int run_window_benchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does.
    zelta::map_large_blocks();
    // The windows' drafts go to a folder of the run, not the user's.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
