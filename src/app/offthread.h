#pragma once
// Work that may wait long (the service manager, a broker) runs on a thread
// of the program's own, so that the window stays usable meanwhile; what it
// found is shown on the window's thread after, unless the dialog that asked
// has gone by then.
#include <QObject>

#include <functional>

namespace zelta {

// Runs work on the background thread, one piece at a time in the order
// given (a state read after an install sees it done), then the function it
// returns on context's thread, unless context was deleted meanwhile. The
// work goes on to its end when context goes: an install stopped half way
// would be worse than one whose outcome nobody sees; so it must use
// nothing of context's (the function it returns may). An exception out of
// it is dropped with its outcome.
void run_off_thread(QObject* context, std::function<std::function<void()>()> work);

// Waits for every piece given so far (the program waits for them as it
// quits, too).
void wait_for_off_thread_work();

} // namespace zelta
