#pragma once
// Signs > Urgent Message...: a text (each line an entry) on the signs ticked
// until a set end, sent on a thread of its own through the same core
// function as 'zeltactl urgent' (signs/urgent.h): the message, its end and
// the timer that ends it are the same. A text that would break the
// programme brings Send's question (fit, as is, cancel) first. While the
// window holds a chosen sign's port, the port is let go for the send and
// taken again afterwards. Closing the dialog during the send stops it as
// Stop does (the message stays in force: the schedule sends it again).
#include "model/playlist.h"
#include "signs/signs.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TForm1;

namespace zelta {

class SendStop;

class UrgentDialog : public QDialog {
    Q_OBJECT
public:
    // How long, in the order of the choice.
    enum Length { Min15, Min30, Hour1, Hour2, Hour4, UntilTime, UntilDateTime };
    // How a send ended.
    enum Outcome { AllSent, Busy, Failed };

    UrgentDialog(TForm1& form, std::vector<Sign> signs);
    ~UrgentDialog() override;

    QPlainTextEdit* text = nullptr;
    QCheckBox* all_signs = nullptr;
    std::vector<QCheckBox*> sign_boxes;
    QComboBox* length = nullptr;
    QTimeEdit* until_time = nullptr;
    QDateTimeEdit* until_date_time = nullptr;
    QPushButton* send_button = nullptr;
    QLabel* said = nullptr; // what the send said, a line a sign

    // What the dialog holds at now: the signs ticked, the entries (a line
    // each, blank lines none) and the end. nullopt, with why, when it
    // cannot send.
    struct Message {
        std::vector<Sign> signs;
        bool all_signs = false;
        Playlist programme;
        int64_t until = 0;
    };
    std::optional<Message> message(int64_t now, QString& why) const;
    bool running() const { return run_.joinable(); }
    // The send's stop while one runs (null otherwise): what closing requests.
    std::shared_ptr<const SendStop> sendStop() const { return stop_; }

    // Asks the guard's question where a text would break the programme,
    // then starts the send.
    void send();

signals:
    void ended(int outcome);

private:
    void finished(int outcome, const QString& lines);
    void update_fields();

    TForm1& form_;
    std::vector<Sign> signs_;
    std::thread run_;
    std::shared_ptr<SendStop> stop_;
    bool reopen_ = false; // the window's port was let go for the send
};

// Opens the dialog for the window's signs; says so when there are none.
void show_urgent_dialog(TForm1& form);

} // namespace zelta
