#pragma once
// Send to All Signs: one playlist to every named sign at once, a line for
// each sign that shows its progress ("3 of 9 entries, about 0:45 min
// left") and then how it ended ("sent 9 entries in 1:05 min", or the
// failure). Stop stops every sign as Send's Stop does; the dialog closes
// once all have ended.
#include "link/multisend.h"
#include "link/sendestimate.h"
#include "signs/signs.h"

#include <QDialog>

#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zelta {

class AllSignsDialog : public QDialog {
    Q_OBJECT
public:
    // path: the playlist's file for the signs' records, empty for none.
    AllSignsDialog(std::vector<Sign> signs, const Playlist& playlist, QWidget* parent = nullptr,
                   const QByteArray& path = {});
    // Stops a send under way at once and waits for it.
    ~AllSignsDialog() override;

    // Starts sending; the lines follow from the event loop.
    void start();
    bool running() const { return running_; }
    // The signs that got the whole playlist, once ended.
    int complete() const { return complete_; }

    QProgressBar* line(int sign) const { return lines_[size_t(sign)].bar; }
    // The mark beside a line once its sign has ended: a check, or the
    // error icon (the line then in the error colour).
    QLabel* mark(int sign) const { return lines_[size_t(sign)].mark; }
    // How the send went, for the status bar once ended: "Sent to 2 of 3
    // signs; Bus stop: <why>".
    QString summary() const;
    QPushButton* button() const { return button_; }

    // Escape and the window's close button stop a send under way first.
    void reject() override;

signals:
    void ended();

private:
    void sign_progress(int sign, int index);
    void sign_done(int sign, const SignOutcome& outcome);
    void show_progress();

    struct Line {
        QLabel* name = nullptr;
        QLabel* mark = nullptr;
        QString failure; // the words of a sign that did not get it all
        QProgressBar* bar = nullptr;
        std::unique_ptr<SendEstimate> estimate;
        bool done = false;
    };
    std::vector<Sign> signs_;
    Playlist playlist_;
    QByteArray path_;
    std::vector<Line> lines_;
    QPushButton* button_ = nullptr;
    QTimer* ticker_ = nullptr;
    SendStop stop_;
    std::thread worker_;
    bool running_ = false;
    int ended_ = 0;
    int complete_ = 0;
};

} // namespace zelta
