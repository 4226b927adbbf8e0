#pragma once
// Signs > Urgent Message...: a text (each line an entry) on the signs ticked
// until a set end, sent by 'zeltactl urgent' in the background, so that the
// message, its end and the timer that ends it are exactly the command's.
// A text that would break the programme brings Send's question (fit, as
// is, cancel) first. While the window holds a chosen sign's port, the port
// is let go for the send and taken again afterwards.
#include "signs/signs.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QTimeEdit;
class TForm1;

namespace zelta {

class UrgentDialog : public QDialog {
    Q_OBJECT
public:
    // How long, in the order of the choice.
    enum Length { Min15, Min30, Hour1, Hour2, Hour4, UntilTime, UntilDateTime };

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

    // The arguments of 'zeltactl urgent' for what the dialog holds (without
    // --fit or --as-is); empty, with why, when it cannot send.
    QStringList arguments(QString& why) const;
    bool running() const { return run_ != nullptr; }

    // Asks the guard's question where a text would break the programme,
    // then starts the send.
    void send();

signals:
    void ended(int exit_code);

private:
    void finished(int exit_code, const QString& output);
    void update_fields();

    TForm1& form_;
    std::vector<Sign> signs_;
    QProcess* run_ = nullptr;
    bool reopen_ = false;
};

// Opens the dialog for the window's signs; says so when there are none.
void show_urgent_dialog(TForm1& form);

} // namespace zelta
