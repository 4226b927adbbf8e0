#pragma once
// Send without locking the window: the port's writes run on a thread of
// their own, which owns the port for the send, while the event loop goes on
// (painting, moving, menus, the desktop's pings). The progress bar reads
// "N of M entries, about T left" ("N of M entries, held by the display for
// T" once the display has held the line for two seconds); the Send button
// reads Stop, as Escape does; whatever would change the playlist or the
// port is held still. When it ends, the status bar says what the display
// now has.
#include "link/sender.h"
#include "link/sendestimate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ComPort;
class QAction;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStatusBar;
class QTime;
class QTimer;
class QWidget;

namespace zelta {

class SendJob : public QObject {
    Q_OBJECT
public:
    // bar shows the progress, button reads Stop while sending; both and
    // the port belong to the window and outlive this job.
    SendJob(ComPort& port, QProgressBar* bar, QPushButton* button, QObject* parent = nullptr);
    // Ends a send under way at once (nothing more is written) and waits.
    ~SendJob() override;

    // Held still while sending: disabled, each given back its own state
    // afterwards. The list keeps scrolling and its arrow keys, but takes
    // no click, menu or editing key.
    void holdWhileSending(const QList<QWidget*>& widgets, const QList<QAction*>& actions, QWidget* list);
    // A widget made later (the editor, on first use): held from now on,
    // at once if a send runs.
    void holdAlso(QWidget* widget);

    bool running() const { return worker_.joinable(); }
    // Sends a copy of the playlist; does nothing while a send runs. To a
    // named sign's port, the sign's record keeps it (path: the playlist's
    // file, empty when the entries are not a saved file's).
    void start(const Playlist& playlist, const QByteArray& path = {});
    // Stop: after the record being written, then the end byte; at once
    // when the display holds the line.
    void stop();

    // Where the words on how a send ended go; none by default.
    void reportTo(QStatusBar* status);
    // What those words call the port (a sign's name, say); the port's own
    // name by default.
    void nameBy(std::function<QString(const QString&)> name) { name_ = std::move(name); }

    // A line held this long shows in the progress words.
    static constexpr int kHeldWordsMs = 2000;

    // "N of M entries, about T left"; N entries have gone out whole.
    static QString progressText(int done, int count, int seconds_left);
    // "N of M entries, held by the display for T".
    static QString heldText(int done, int count, int seconds_held);
    // What the display has now: the send of `result` that ended at `at`
    // after `seconds` on `port`; when it failed, after `done` entries.
    static QString endText(const SendResult& result, bool failed, int done, const QString& port, const QTime& at,
                           int seconds);

signals:
    void runningChanged(bool running);
    // The send is over: the port is the window's again. error holds the
    // failure that ended it, if any.
    void ended(const zelta::SendResult& result, std::exception_ptr error);

private:
    void entry_started(int index);
    void worker_done();
    void show_progress();
    void hold(bool on);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ComPort& port_;
    QPointer<QProgressBar> bar_;
    QPointer<QPushButton> button_;
    QPointer<QStatusBar> status_;
    QString button_text_;
    QString port_name_;      // the port this send goes to, as named
    std::function<QString(const QString&)> name_;
    QElapsedTimer since_start_;
    // How long the display has held the line, as the worker last saw it.
    std::atomic<long long> held_ms_{0};
    QShortcut* escape_ = nullptr;
    QTimer* ticker_ = nullptr;
    std::thread worker_;
    std::unique_ptr<SendStop> stop_;
    std::unique_ptr<SendEstimate> estimate_;
    SendResult result_;
    std::exception_ptr error_;

    QList<QPointer<QWidget>> held_widgets_;
    QList<QPointer<QAction>> held_actions_;
    QPointer<QWidget> list_;
    std::vector<bool> widgets_before_;
    std::vector<bool> actions_before_;
    bool holding_ = false;
};

} // namespace zelta
