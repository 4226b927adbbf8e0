#pragma once
// Signs > Now on the Signs: a line for each sign saying what it shows, in
// the words of 'zeltactl sign status' (signs/signstatus.h), a failure in the
// error colour. Every sender writes the sign's record (the window, zeltactl,
// the service), so the panel watches the record folders and reads again
// when one changes, and once more at the schedule's next change: no
// polling. "Send Now" runs an apply of that sign with --force on a thread
// of its own, as the service would, and "End Now" ends its urgent message
// there as 'zeltactl urgent clear' does; while this window holds the
// sign's port, the port is let go for it and taken again afterwards.
// Closing the panel during either stops the send as Stop does, and waits
// for that.
#include "app/recordwatch.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class TForm1;

namespace zelta {

class SendStop;

class NowPanel : public QDialog {
    Q_OBJECT
public:
    explicit NowPanel(TForm1& form);
    ~NowPanel() override;

    int count() const { return int(rows_.size()); }
    // The sign's line (its name first), and its Send Now button.
    QLabel* line(int sign) const { return rows_[size_t(sign)].line; }
    QPushButton* sendButton(int sign) const { return rows_[size_t(sign)].send; }
    // Its End Now button, shown while an urgent message holds the sign.
    QPushButton* endButton(int sign) const { return rows_[size_t(sign)].end; }
    // Whether the line shows a failure (drawn in the error colour).
    bool failure(int sign) const { return rows_[size_t(sign)].failure; }

    // Reads the signs, their records and schedules again.
    void refresh();

    // Send Now's or End Now's stop while one runs (null otherwise): what
    // closing requests.
    std::shared_ptr<const SendStop> sendStop() const { return stop_; }

signals:
    void refreshed();
    void sendEnded(int sign);

private:
    struct Row {
        QString sign;
        QString port;
        QLabel* line = nullptr;
        QLabel* held = nullptr;
        QPushButton* send = nullptr;
        QPushButton* end = nullptr;
        bool failure = false;
        QString said; // what Send Now's apply said last
    };
    // Send Now, or End Now (the urgent message cleared: the due playlist goes out).
    void send_now(int sign, bool end_urgent = false);
    void apply_ended(const QString& sign, bool ending, bool ok, const QString& said);
    bool busy() const { return apply_.joinable(); }

    TForm1& form_;
    RecordWatch records_;
    QTimer settle_; // a burst of changes (a record and its lock) reads once
    QTimer next_change_;
    QGridLayout* grid_ = nullptr;
    QLabel* none_ = nullptr;
    std::vector<Row> rows_;
    // One Send Now or End Now at a time, on a thread of its own.
    std::thread apply_;
    std::shared_ptr<SendStop> stop_;
    bool reopen_ = false; // the window's port was let go for it
};

// Opens the panel beside the window (once; again raises it).
void show_now_panel(TForm1& form);

} // namespace zelta
