#pragma once
// Schedule...: each sign's rules and default playlist, and its week as a
// picture. The rules are changed with 'zeltactl schedule'; this shows them.
#include "signs/schedulefile.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;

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

private:
    void show_sign(int index);

    ScheduleBook book_;
    QDate first_;
    QTimeZone zone_;
    int64_t now_;
    QComboBox* signs_;
    QListWidget* rules_;
    QLabel* default_;
    QLabel* problems_;
    WeekPicture* picture_;
};

// Opens the dialog over the window, the week from today.
void show_schedule(QWidget* parent);

} // namespace zelta
