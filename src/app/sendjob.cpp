/*
 * Runs one send at a time on a worker thread while the window stays responsive, and turns its
 * progress and outcome into words. start copies the playlist, holds the window's controls and
 * launches the thread; the thread reports back through queued calls, so the widgets and the
 * estimate are touched on the job's own thread. The last queued call, worker_done, joins the
 * thread, gives the controls back and emits the result. The job counts as running until that join,
 * even if the thread has already finished its work. result_ and error_ are written by the worker
 * and may be read only after the join, while held_ms_ is atomic because both threads use it during
 * the send.
 */
#include "app/sendjob.h"

#include "link/comport.h"
#include "signs/signsend.h"

#include <QFile>

#include <QAbstractScrollArea>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

#include <algorithm>

namespace zelta {
namespace {

// How often the time left is worked out anew.
constexpr int kTickMs = 500;

// Keys that only move through the list.
bool moves_only(int key)
{
    // Decides which keys eventFilter lets through to the list during a send; a key not named here
    // is swallowed.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

// "12 s", "1:05 min".
QString time_words(int seconds)
{
    return seconds < 60 ? SendJob::tr("%1 s").arg(seconds)
                        : SendJob::tr("%1:%2 min").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

SendJob::SendJob(ComPort& port, QProgressBar* bar, QPushButton* button, QObject* parent)
    : QObject(parent), port_(port), bar_(bar), button_(button)
{
    ticker_ = new QTimer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, &SendJob::show_progress);
    if (button_) {
        // The shortcut belongs to the window the button is in at this moment, so the button must
        // already be placed there. It stays disabled outside a send, leaving Escape to the
        // window's other uses.
        escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), button_->window());
        escape_->setEnabled(false);
        connect(escape_, &QShortcut::activated, this, &SendJob::stop);
    }
}

SendJob::~SendJob()
{
    // A finished send that worker_done has not yet handled still counts as running and is joined
    // here too. Destroying a std::thread that is still joinable would end the program.
    if (!running())
        return;
    stop_->requestNow();
    // After the join no more calls can be queued, and Qt drops those still waiting for this object
    // when it is destroyed. worker_done then does not run, so the hook has to be cleared here.
    worker_.join();
    port_.setProgressHook({}); // it points at this job
}

void SendJob::holdWhileSending(const QList<QWidget*>& widgets, const QList<QAction*>& actions, QWidget* list)
{
    // Kept as guarded pointers, so a widget deleted later reads as null instead of dangling.
    for (QWidget* w : widgets)
        held_widgets_ << w;
    for (QAction* a : actions)
        held_actions_ << a;
    list_ = list;
}

void SendJob::reportTo(QStatusBar* status)
{
    status_ = status;
}

void SendJob::holdAlso(QWidget* widget)
{
    held_widgets_ << widget;
    // During a send the widget's state is added at the end of widgets_before_, just as the widget
    // was added to held_widgets_. hold(false) pairs the two lists by index.
    if (holding_) {
        widgets_before_.push_back(widget->isEnabled());
        widget->setEnabled(false);
    }
}

QString SendJob::progressText(int done, int count, int seconds_left)
{
    // English has no catalogue: one entry gets its own text, the numerus form serves the rest.
    return (count == 1 ? tr("%1 of 1 entry, about %2 left") : tr("%1 of %n entries, about %2 left", nullptr, count))
        .arg(done)
        .arg(time_words(seconds_left));
}

QString SendJob::heldText(int done, int count, int seconds_held)
{
    return (count == 1 ? tr("%1 of 1 entry, held by the display for %2")
                       : tr("%1 of %n entries, held by the display for %2", nullptr, count))
        .arg(done)
        .arg(time_words(seconds_held));
}

QString SendJob::endText(const SendResult& result, bool failed, int done, const QString& port, const QTime& at,
                         int seconds)
{
    const QString time = at.toString(QStringLiteral("HH:mm"));
    // A failure is told first, because the end recorded in the result need not describe a send
    // that threw. The number of entries comes from done instead of result.sent.
    if (failed)
        return (result.count == 1 ? tr("Send failed after %1 of 1 entry at %2.")
                                  : tr("Send failed after %1 of %n entries at %2.", nullptr, result.count))
            .arg(done)
            .arg(time);
    switch (result.end) {
    case SendEnd::Complete:
        // The three values are filled in together, so a port name that itself contains a place
        // marker is not filled in again.
        return (result.count == 1 ? tr("Sent 1 entry to %1 at %2 (%3).")
                                  : tr("Sent %n entries to %1 at %2 (%3).", nullptr, result.count))
            .arg(port, time, time_words(seconds));
    case SendEnd::Stopped:
        if (result.sent == 0)
            return (result.count == 1
                        ? tr("Stopped after 0 of 1 entry at %1; the display has an empty programme.")
                        : tr("Stopped after 0 of %n entries at %1; the display has an empty programme.", nullptr,
                             result.count))
                .arg(time);
        if (result.sent == 1)
            return tr("Stopped after 1 of %n entries at %1; the display has that one.", nullptr, result.count).arg(time);
        // The text uses %1 twice and one arg call fills both places: 3 of 8 reads "after 3 of 8
        // entries" and "has those 3".
        return tr("Stopped after %1 of %2 entries at %3; the display has those %1.")
            .arg(result.sent)
            .arg(result.count)
            .arg(time);
    case SendEnd::Cut:
        return (result.count == 1 ? tr("Stopped at once after %1 of 1 entry at %2, while the display held the line; "
                                       "the end byte was not sent.")
                                  : tr("Stopped at once after %1 of %n entries at %2, while the display held the "
                                       "line; the end byte was not sent.",
                                       nullptr, result.count))
            .arg(result.sent)
            .arg(time);
    }
    return {};
}

void SendJob::start(const Playlist& playlist, const QByteArray& path)
{
    // Besides refusing a second send, this protects stop_, estimate_ and the saved control states,
    // which the running send still needs.
    if (running())
        return;
    // A sign's port: the send is the sign's, locked and recorded.
    std::optional<Sign> sign;
    {
        // The sign is copied out, since the book it was found in ends with this block and the
        // thread needs the sign for the whole send.
        const SignBook book = load_signs();
        if (const Sign* s = sign_of_port(book, QFile::encodeName(port_.Port())))
            sign = *s;
    }
    // A new stop object for each send, so a request made during the last one does not end this
    // one.
    stop_ = std::make_unique<SendStop>();
    estimate_ = std::make_unique<SendEstimate>(playlist);
    result_ = {};
    error_ = nullptr;
    port_name_ = name_ ? name_(port_.Port()) : port_.Port();
    since_start_.start();
    held_ms_ = 0;
    if (status_)
        status_->clearMessage();
    // Called on the worker's thread while a write waits: the only place
    // where the port may be asked how long it has been held.
    port_.setProgressHook([this] { held_ms_ = port_.heldFor().count(); });
    if (bar_) {
        bar_->setTextVisible(true);
        bar_->show();
        // The bar follows the index of the entry being started, so ten entries run from 0 to 9.
        // The lower bound keeps an empty playlist from giving a maximum of -1.
        bar_->setRange(0, std::max(playlist.count() - 1, 0));
        bar_->setValue(0);
    }
    show_progress();
    hold(true);
    ticker_->start();
    // The thread gets its own copy: nothing it reads can change under it.
    worker_ = std::thread([this, entries = playlist, stop = stop_.get(), sign, path] {
        // Called on the worker's thread, so it only queues entry_started for the job's own thread.
        const SendProgress progress = [this](int index, int) {
            QMetaObject::invokeMethod(this, [this, index] { entry_started(index); }, Qt::QueuedConnection);
        };
        try {
            if (!sign) {
                result_ = send_playlist(port_, entries, progress, stop);
            } else {
                const SignSendEnd end = send_to_sign_on(port_, {*sign, &entries, path}, SendSource::Window, stop, progress);
                result_ = end.outcome.result;
                // The port's own error is thrown with its type kept, so receivers of ended can
                // tell it from other failures. result_ is already set by then.
                if (end.outcome.port_error)
                    throw *end.outcome.port_error;
                // A busy sign is treated as a failure as well; its words come from end.error
                // unless the outcome carries a failure of its own.
                if (end.outcome.failed || end.result == SendResultKind::Busy)
                    throw Exception(end.outcome.failed ? end.outcome.failure : end.error);
            }
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over to worker_done.
            error_ = std::current_exception();
        }
        // Queued after the progress calls, and Qt delivers calls to one object in the order they
        // were posted, so the last entry_started is handled before this.
        QMetaObject::invokeMethod(this, &SendJob::worker_done, Qt::QueuedConnection);
    });
    emit runningChanged(true);
}

void SendJob::stop()
{
    // Only asks: the controls stay held until the thread has ended and worker_done has run.
    if (running())
        stop_->request();
}

void SendJob::entry_started(int index)
{
    if (!running())
        return;
    estimate_->entry(index);
    held_ms_ = 0; // the line moves
    if (bar_)
        bar_->setValue(index);
    show_progress();
}

void SendJob::show_progress()
{
    if (!bar_ || !estimate_)
        return;
    // Read once, because the worker may change it between the test and the words. At 2500 ms the
    // bar says held for 2 s; at 1999 ms it still shows the time left.
    const long long held = held_ms_;
    bar_->setFormat(held >= kHeldWordsMs ? heldText(estimate_->done(), estimate_->count(), int(held / 1000))
                                         : progressText(estimate_->done(), estimate_->count(), estimate_->secondsLeft()));
}

void SendJob::worker_done()
{
    // The join comes first: it makes the worker's last writes to result_ and error_ visible here,
    // and it turns running() false, so receivers of the signals below may start another send.
    worker_.join();
    port_.setProgressHook({});
    ticker_->stop();
    if (bar_) {
        bar_->hide();
        bar_->setTextVisible(false);
    }
    hold(false);
    // Copied to locals because a receiver of runningChanged could call start, which resets both
    // members before ended is emitted.
    const SendResult result = result_;
    const std::exception_ptr error = error_;
    error_ = nullptr;
    if (status_) {
        // When the send threw, the result may lack its count, so the words take it from the
        // estimate. The result given to ended stays as it was.
        SendResult said = result;
        if (error)
            said.count = estimate_->count();
        status_->showMessage(endText(said, bool(error), estimate_->done(), port_name_, QTime::currentTime(),
                                     int(since_start_.elapsed() / 1000)));
    }
    emit runningChanged(false);
    emit ended(result, error);
}

void SendJob::hold(bool on)
{
    if (button_) {
        // Calls with true and false must alternate. A second call with true would save "Stop" as
        // the button's own text and the disabled states as the ones to give back.
        if (on)
            button_text_ = button_->text();
        button_->setText(on ? tr("Stop") : button_text_);
    }
    if (escape_)
        escape_->setEnabled(on);
    holding_ = on;
    if (on) {
        widgets_before_.clear();
        actions_before_.clear();
        for (const auto& w : held_widgets_) {
            // A deleted widget still gets an entry, so the saved states keep the same indexes as
            // held_widgets_.
            widgets_before_.push_back(w && w->isEnabled());
            if (w)
                w->setEnabled(false);
        }
        for (const auto& a : held_actions_) {
            actions_before_.push_back(a && a->isEnabled());
            if (a)
                a->setEnabled(false);
        }
    } else {
        for (qsizetype i = 0; i < held_widgets_.size(); ++i)
            if (held_widgets_[i])
                held_widgets_[i]->setEnabled(widgets_before_.at(std::size_t(i)));
        for (qsizetype i = 0; i < held_actions_.size(); ++i)
            if (held_actions_[i])
                held_actions_[i]->setEnabled(actions_before_.at(std::size_t(i)));
    }
    if (list_) {
        // Mouse events reach a scroll area through its viewport and keys reach the area itself, so
        // both are filtered, and only for the length of a send.
        if (on) {
            list_->installEventFilter(this);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(list_.data()))
                area->viewport()->installEventFilter(this);
        } else {
            list_->removeEventFilter(this);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(list_.data()))
                area->viewport()->removeEventFilter(this);
        }
    }
}

bool SendJob::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the event. Wheel events take the default branch, so the list can
    // still be scrolled while its clicks and context menu are blocked.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
        return !moves_only(static_cast<QKeyEvent*>(event)->key());
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace zelta
