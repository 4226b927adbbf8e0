#pragma once
// Work that the window's first look does not need: it runs once the window
// has painted for the first time, so that the window shows sooner.
#include <QWidget>

#include <functional>

namespace zelta {

// `work` runs from the event loop after the first painting pass of
// `window` (or of a widget inside it); never when the window is destroyed
// before it painted.
void after_first_paint(QWidget* window, std::function<void()> work);

} // namespace zelta
