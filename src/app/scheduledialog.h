#pragma once
// Schedule...: each sign's rules (days, window, dates, playlist) and its
// default playlist, edited in place with the week drawn as they resolve;
// Save writes them beside the signs. "Run unattended" installs or removes
// the user's systemd units; it is ticked only while the user's manager runs
// them, and says when the next change comes, or why nothing runs. The
// week shows a sign's urgent message, and follows it as it starts and ends.
#include "app/recordwatch.h"
#include "signs/schedulefile.h"
#include "signs/scheduleinstall.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace zelta {

class WeekBar;
class WeekPicture;

// What the service manager said of the units, and why they do not run
// (empty when nothing more is to be said).
struct UnattendedAnswer {
    UnattendedState state;
    QString why;
};

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    // The week shown starts on first, in zone; now is marked on it.
    ScheduleDialog(QWidget* parent, QDate first, const QTimeZone& zone, int64_t now);

    QComboBox* signChooser() const { return signs_; }
    WeekPicture* picture() const { return picture_; }
    WeekBar* weekBar() const { return week_bar_; }
    QListWidget* rules() const { return rules_; }
    // The schedule of the chosen sign as edited.
    const SignSchedule* schedule() const;

    // The port the window holds (Connected), or empty: the scheduled
    // sends to its signs wait, and the dialog says so.
    void setWindowPort(const QString& port);

    // Writes every changed schedule (and the units again when they run);
    // false, with an error box, when one cannot be saved.
    bool save();

signals:
    // The manager's answer is shown and the tick can be used again.
    void unattendedShown();

private:
    void show_sign(int index);
    void show_rule(int row);
    void show_week();
    void rule_edited();
    void refresh(int select);
    void add_rule();
    void remove_rule();
    void move_rule(int by);
    void choose_playlist(QLineEdit* target);
    void default_edited();
    void copy_rules();
    // The other signs whose rules are kept in the same file as sign i's.
    std::vector<size_t> copy_targets(size_t i) const;
    void unattended_toggled(bool on);
    // The units for the schedules as saved; throws Exception when refused.
    std::vector<UnitFile> planned_units() const;
    // The units, or nothing once the manager's state is asked again with
    // why they cannot be made (refused before anything is written).
    std::optional<std::vector<UnitFile>> units_or_say_why();
    // After a save: the units again when they run, so the timer follows.
    void install_again();
    // Runs work (calls to the manager) off this thread; the tick is
    // disabled and says so until the answer is shown.
    void ask_manager(std::function<UnattendedAnswer()> work);
    // Ticked only when the manager runs the units; otherwise why not.
    void show_unattended(const UnattendedState& state, const QString& why = QString());
    SignSchedule* current();
    ScheduleRule* current_rule();
    // The time given when opened, moved on by the clock since; in
    // milliseconds, and in seconds.
    int64_t now_ms() const;
    int64_t now() const { return now_ms() / 1000; }

    ScheduleBook book_;
    std::vector<SignSchedule> edited_;
    std::vector<bool> changed_;
    std::vector<SignPlace> every_places_; // the "All signs" entries after the signs
    QDate first_;
    QTimeZone zone_;
    int64_t now_;
    int64_t opened_ms_; // the clock then
    QTimer urgent_end_; // the picture again when the urgent message shown ends
    RecordWatch records_; // and when one starts or ends elsewhere
    bool showing_ = false; // the editors are being filled, not edited
    int asking_ = 0;       // questions to the manager not answered yet

    QComboBox* signs_;
    QListWidget* rules_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* copy_;
    QToolButton* days_[7];
    QTimeEdit* from_;
    QTimeEdit* to_;
    QCheckBox* dated_;
    QDateEdit* first_date_;
    QDateEdit* last_date_;
    QCheckBox* yearly_; // the dates count by month and day, every year
    QLineEdit* playlist_;
    QComboBox* texts_;
    QLabel* rule_warnings_; // what the rule's playlist would come to on the sign
    QLineEdit* default_;
    QCheckBox* unattended_;
    QLabel* next_;
    QLabel* held_;
    QLabel* problems_;
    WeekPicture* picture_;
    WeekBar* week_bar_;
};

// Opens the dialog over the window, the week from today; window_port is
// the port the window holds, if any.
void show_schedule(QWidget* parent, const QString& window_port);

} // namespace zelta
