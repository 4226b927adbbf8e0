// The window: painting one screen of rows with 1,000 to 1,000,000 entries
// in the playlist, opening a 100,000-entry file until the window shows it,
// and undoing and redoing a change to one entry; one row painted, and the
// row style built from the list; a text of megabytes in one row.
#include "benchdata.h"
#include "benchwindow.h"

#include "view/inplaceedit.h"
#include "view/rowgeometry.h"
#include "app/drafts.h"
#include "view/rowinteraction.h"
#include "view/rowpainter.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QImage>
#include <QPainter>

#include <ctime>

namespace {

// The rows in view, painted into an image of the list's size, from the
// middle of the playlist.
void BM_PaintScreen(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto form = bench::make_window();
    form->items = bench::make_playlist(n);
    form->lb_list->setCount(n);
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");
    form->lb_list->setTopIndex(n / 2);
    QWidget* rows = form->lb_list->viewport();
    QImage image(rows->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        rows->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = double(rows->height()) / VirtualListBox::ItemHeight();
}

// File > Open of a 100,000-entry file (the dialog answered) into an empty
// window, until the window has painted the new playlist.
void BM_OpenToPaint(benchmark::State& state)
{
    const QString path = bench::playlist_file(int(state.range(0)));
    auto form = bench::make_window();
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");
    for (auto _ : state) {
        state.PauseTiming();
        form->clear_items();
        bench::wait_for_paint(form.get());
        state.ResumeTiming();
        bench::fresh_memory(state);
        if (!bench::wait_for_paint(form.get(), [&] { form->load_from_file(QFile::encodeName(path)); }))
            state.SkipWithError("the window did not paint");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Edit > Undo then Edit > Redo of a click on the speed label of the
// middle entry; the command itself for comparison (one step recorded per
// run, the history at its step limit).
void BM_UndoRedoEntry(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool undo = state.range(1) != 0;
    auto form = bench::make_window();
    form->items = bench::make_playlist(n);
    form->lb_list->setCount(n);
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");
    const int middle = n / 2;
    form->lb_list->setItemIndex(middle);
    for (int i = 0; i < 1000; ++i)
        form->step_setting(middle, zelta::RowTarget::Speed);
    bench::wait_for_paint(form.get());
    for (auto _ : state) {
        if (undo) {
            form->Undo1Click();
            form->Redo1Click();
        } else {
            form->step_setting(middle, zelta::RowTarget::Speed);
        }
    }
}

// One row of three lines with every label, inverse, painted into an image
// of the list's designed width.
void BM_PaintRow(benchmark::State& state)
{
    QWidget list;
    list.setFont(zelta::list_font());
    const zelta::RowStyle style = zelta::RowStyle::from(list);
    TTextItem item;
    item.mode = 2;
    item.text = "Opening hours:\r\nMon-Fri 8-18\r\nSat && Sun closed";
    item.speed = 1;
    item.duration = 2;
    item.blink = true;
    item.inverse = true;
    const QRect row(0, 0, 682, zelta::row::kHeight);
    QImage image(row.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state) {
        zelta::paint_row(painter, row, item, false, style);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The window builds the style anew for every row it paints.
void BM_RowStyleFromWidget(benchmark::State& state)
{
    QWidget list;
    list.setFont(zelta::list_font());
    for (auto _ : state) {
        zelta::RowStyle style = zelta::RowStyle::from(list);
        benchmark::DoNotOptimize(style);
    }
}

// A change to the middle entry until its draft is on disk (the delay of
// DraftKeeper::kDelayMs included), with the longest turn of the event loop
// on the way: what the window cannot answer input for.
void BM_DraftOfChange(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto form = bench::make_window();
    form->items = bench::make_playlist(n);
    form->lb_list->setCount(n);
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");
    qint64 longest_turn = 0, longest_cpu = 0;
    QElapsedTimer turn;
    // The GUI thread's own time: on a busy machine a turn's wall time also
    // holds whatever else ran meanwhile.
    const auto cpu_ns = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    for (auto _ : state) {
        bool written = false;
        const auto c = QObject::connect(form->drafts, &zelta::DraftKeeper::updated, [&] { written = true; });
        form->step_setting(n / 2, zelta::RowTarget::Speed);
        while (!written) {
            turn.start();
            const qint64 cpu = cpu_ns();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longest_turn = std::max(longest_turn, turn.nsecsElapsed());
            longest_cpu = std::max(longest_cpu, cpu_ns() - cpu);
        }
        QObject::disconnect(c);
    }
    state.counters["longest_gui_turn_ms"] = double(longest_turn) / 1e6;
    state.counters["longest_gui_turn_cpu_ms"] = double(longest_cpu) / 1e6;
}

// One entry whose text is one line of range(0) MiB (words of a few
// letters): the longest GUI turn of resting the pointer on its row until
// the tooltip shows, of painting its row, of opening the editor on it
// until the editor has painted, of closing the editor again (the text
// stored back unchanged), of typing one character at its end, and of
// closing the editor after that (the changed text stored back). In
// milliseconds, the longest of the runs.
void BM_LongText(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(state.range(0)) << 20;
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += "Dnes zavreno ";
    text.resize(bytes);
    auto form = bench::make_window();
    TTextItem item;
    item.text = text;
    form->append_item(std::move(item));
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");
    QWidget* rows = form->lb_list->viewport();
    QImage image(rows->size(), QImage::Format_ARGB32_Premultiplied);
    const QPoint on_text = form->lb_list->ItemRect(0).center() + QPoint(100, 0);
    QElapsedTimer clock;
    const auto longest_turns = [&](qint64 first, int turns) {
        qint64 longest = first;
        for (int i = 0; i < turns; ++i) {
            clock.start();
            QApplication::processEvents();
            longest = std::max(longest, clock.nsecsElapsed());
        }
        return longest;
    };
    // A long text loads over several turns: each of them counts.
    const auto open_editor = [&] {
        clock.start();
        form->begin_edit(0);
        qint64 longest = clock.nsecsElapsed();
        for (int turn = 0; form->inplace_edit->loading() && turn < 10'000; ++turn) {
            clock.start();
            QApplication::processEvents();
            longest = std::max(longest, clock.nsecsElapsed());
        }
        if (form->inplace_edit->loading())
            state.SkipWithError("the editor did not finish loading");
        return longest_turns(longest, 5);
    };
    const auto close_editor = [&] {
        clock.start();
        form->end_edit();
        return longest_turns(clock.nsecsElapsed(), 5);
    };
    qint64 tooltip = 0, paint = 0, editor = 0, stored = 0, typed = 0, edited = 0;
    for (auto _ : state) {
        clock.start();
        QHelpEvent help(QEvent::ToolTip, on_text, rows->mapToGlobal(on_text));
        QApplication::sendEvent(rows, &help);
        tooltip = std::max(tooltip, longest_turns(clock.nsecsElapsed(), 5));

        clock.start();
        rows->render(&image);
        paint = std::max(paint, clock.nsecsElapsed());

        editor = std::max(editor, open_editor());
        stored = std::max(stored, close_editor());

        open_editor();
        form->inplace_edit->moveCursor(QTextCursor::End);
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(form->inplace_edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(form->inplace_edit, &release);
        typed = std::max(typed, longest_turns(clock.nsecsElapsed(), 5));
        edited = std::max(edited, close_editor());

        state.PauseTiming();
        if (form->items.item_at(0).text.size() != bytes + 1)
            state.SkipWithError("the typed character was not stored");
        form->items.item_at(0).text = text; // the same text for the next run
        form->lb_list->viewport()->update();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tooltip_ms"] = double(tooltip) / 1e6;
    state.counters["paint_ms"] = double(paint) / 1e6;
    state.counters["editor_ms"] = double(editor) / 1e6;
    state.counters["stored_ms"] = double(stored) / 1e6;
    state.counters["typed_ms"] = double(typed) / 1e6;
    state.counters["edited_stored_ms"] = double(edited) / 1e6;
}

} // namespace

BENCHMARK(BM_LongText)->Arg(1)->Arg(16)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintRow)->Apply(bench::repeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowStyleFromWidget)->Apply(bench::repeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftOfChange)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen)
    ->Apply(bench::repeated)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenToPaint)->Apply(bench::repeated)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoEntry)
    ->Apply(bench::repeated)
    ->ArgNames({"", "undo"})
    ->ArgsProduct({{1'000, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench::run_window_benchmarks(argc, argv); }
