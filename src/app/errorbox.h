#pragma once
// The one place where exceptions become error boxes. Every handler of the
// window is connected through guarded(), so no exception ever unwinds
// through Qt's frames: the handler is abandoned, the box is shown, and the
// event loop goes on.
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace zelta {

// The executable's file name without folder, cut at its first ".", first
// character upper case, the rest lower case: "zelta-control" -> "Zelta-control".
QString application_title(const QString& executable_path);
// The same for the running program.
QString application_title();

// The title of every error box.
QString error_box_title();

// The message with "." appended when it is not empty and its last character
// comes after "." in the character table.
QString error_box_text(const QString& message);

// What the box says for an exception: zelta::Exception its message,
// std::bad_alloc "Out of memory", anything else nothing.
QString exception_message(std::exception_ptr error);

// The line beneath the message: for a serial failure the system's reason
// and what to do; empty for anything else.
QString exception_advice(std::exception_ptr error);

// Shows the error box for the exception (caption: error_box_title()).
// Inside a DeferErrorBoxes scope the box waits for the event loop instead.
void show_exception(std::exception_ptr error);

// While one of these lives, error boxes are queued for the event loop
// rather than shown at once: a modal box must not run inside a paint or an
// idle notification. A box already queued or showing swallows later queued
// ones, so a failing paint cannot pile up boxes.
class DeferErrorBoxes {
public:
    DeferErrorBoxes();
    ~DeferErrorBoxes();
    DeferErrorBoxes(const DeferErrorBoxes&) = delete;
    DeferErrorBoxes& operator=(const DeferErrorBoxes&) = delete;
};

template <class F>
class Guarded {
public:
    explicit Guarded(F f) : f_(std::move(f)) {}

    // Constrained, so that Qt's connect() finds how many of a signal's
    // arguments the handler takes.
    template <class... A>
        requires std::invocable<F&, A...>
    void operator()(A&&... args)
    {
        try {
            std::invoke(f_, std::forward<A>(args)...);
        } catch (...) {
            show_exception(std::current_exception());
        }
    }

private:
    F f_;
};

// Wraps a handler for connect(): guarded([this] { Add1Click(); }).
template <class F>
Guarded<std::decay_t<F>> guarded(F&& f)
{
    return Guarded<std::decay_t<F>>(std::forward<F>(f));
}

} // namespace zelta
