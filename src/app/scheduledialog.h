#pragma once
// Schedule...: each sign's rules (days, window, dates, playlist) and its
// default playlist, edited in place with the week drawn as they resolve;
// Save writes them beside the signs. "Run unattended" installs or removes
// the user's systemd units, and says when the next change comes.
#include "signs/schedulefile.h"

#include <QDialog>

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

class WeekPicture;

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    // The week shown starts on first, in zone; now is marked on it.
    ScheduleDialog(QWidget* parent, QDate first, const QTimeZone& zone, int64_t now);

    QComboBox* signChooser() const { return signs_; }
    WeekPicture* picture() const { return picture_; }
    QListWidget* rules() const { return rules_; }
    // The schedule of the chosen sign as edited.
    const SignSchedule* schedule() const;

    // Writes every changed schedule (and the units again when they run);
    // false, with an error box, when one cannot be saved.
    bool save();

private:
    void show_sign(int index);
    void show_rule(int row);
    void rule_edited();
    void refresh(int select);
    void add_rule();
    void remove_rule();
    void move_rule(int by);
    void choose_playlist(QLineEdit* target);
    void default_edited();
    void unattended_toggled(bool on);
    void show_next_change();
    SignSchedule* current();
    ScheduleRule* current_rule();

    ScheduleBook book_;
    std::vector<SignSchedule> edited_;
    std::vector<bool> changed_;
    QDate first_;
    QTimeZone zone_;
    int64_t now_;
    bool showing_ = false; // the editors are being filled, not edited

    QComboBox* signs_;
    QListWidget* rules_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* up_;
    QPushButton* down_;
    QToolButton* days_[7];
    QTimeEdit* from_;
    QTimeEdit* to_;
    QCheckBox* dated_;
    QDateEdit* first_date_;
    QDateEdit* last_date_;
    QLineEdit* playlist_;
    QComboBox* texts_;
    QLineEdit* default_;
    QCheckBox* unattended_;
    QLabel* next_;
    QLabel* problems_;
    WeekPicture* picture_;
};

// Opens the dialog over the window, the week from today.
void show_schedule(QWidget* parent);

} // namespace zelta
