#pragma once
// Controls that take what a person types. A time of day: one click selects
// the whole time, and what is typed then is read as a whole, "1100",
// "11:00", "930" or "11", not section by section; the arrows and sections
// work as in any time edit. A toggle button that shows pressed in the
// selection colour, not only a shade, and takes the focus from Tab.
#include <QString>
#include <QTime>
#include <QTimeEdit>

#include <optional>

class QAbstractButton;

namespace zelta {

// The time typed so far ("11", "110", "11:0"): the hour alone, H MM or HH
// MM as digits, or H:M; nullopt when it is no time of day.
std::optional<QTime> typed_time(const QString& typed);

// Checked shows in the selection colour; Tab reaches it and Space toggles it.
void mark_when_pressed(QAbstractButton& button);

class TimeField : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool typing_ = false; // the whole time selected: keys start a new one
    QString typed_;
};

} // namespace zelta
