/*
 * Reads typed keys as one whole time of day. Focus starts a fresh entry; TimeField then gathers
 * the keys in typed_ and puts each new state through typed_time(), which decides what is a time. A
 * key with other text, or Left or Right, hands the field to QTimeEdit's own section editing until
 * focus comes again.
 */
#include "app/timefield.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace zelta {

std::optional<QTime> typed_time(const QString& typed)
{
    int hour = -1, minute = 0;
    bool ok = true;
    const int colon = typed.indexOf(QLatin1Char(':'));
    if (typed.isEmpty() || typed.size() > 5)
        return std::nullopt;
    for (const QChar c : typed)
        if (!c.isDigit() && c != QLatin1Char(':'))
            return std::nullopt;
    // With a colon the minutes may be missing or short: "11:" is 11:00 and "1:5" is 1:05.
    if (colon >= 0) {
        const QString h = typed.left(colon), m = typed.mid(colon + 1);
        if (h.isEmpty() || h.size() > 2 || m.size() > 2 || m.contains(QLatin1Char(':')))
            return std::nullopt;
        hour = h.toInt(&ok);
        minute = m.isEmpty() ? 0 : m.toInt(&ok);
    } else if (typed.size() <= 2) {
        hour = typed.toInt(&ok);
    } else if (typed.size() <= 4) {
        // The last two digits are the minutes: "930" is 9 and 30, "1100" is 11 and 00.
        hour = typed.left(typed.size() - 2).toInt(&ok);
        minute = typed.right(2).toInt(&ok);
    } else {
        return std::nullopt;
    }
    if (!ok || hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

void mark_when_pressed(QAbstractButton& button)
{
    button.setFocusPolicy(Qt::StrongFocus);
    // Both states drawn alike but for the colours, so nothing moves on a toggle.
    button.setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); border-radius: 2px; padding: 2px 6px; "
        "background: palette(button); color: palette(button-text); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"
        "QToolButton:focus { border-color: palette(text); }"));
}

TimeField::TimeField(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
}

void TimeField::focusInEvent(QFocusEvent* event)
{
    QTimeEdit::focusInEvent(event);
    typing_ = true;
    typed_.clear();
    // After the click that gave the focus has placed the cursor.
    QTimer::singleShot(0, this, [this] {
        // A key may arrive before this timer fires; typed_ is then no longer empty, and the key
        // has seen to the selection itself.
        if (hasFocus() && typing_ && typed_.isEmpty())
            lineEdit()->selectAll();
    });
}

void TimeField::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool digit = text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char(':'));
    if (typing_ && (digit || (event->key() == Qt::Key_Backspace && !typed_.isEmpty()))) {
        const QString next = digit ? typed_ + text : typed_.chopped(1);
        const auto time = typed_time(next);
        // "93" is no time yet, but "930" will be.
        const bool grows = !time && next.size() < 4 && !next.contains(QLatin1Char(':'))
            && typed_time(next + QLatin1Char('0'));
        // Typing "930" sets 09:00 at "9", keeps that at "93" and sets 09:30 at "930". "96" is
        // refused with a beep, since "960" would have 60 minutes, and typed_ stays "9".
        if (time || grows || next.isEmpty()) {
            typed_ = next;
            if (time)
                setTime(*time);
            lineEdit()->selectAll(); // the next key goes on with the same time
        } else {
            QApplication::beep();
        }
        event->accept();
        return;
    }
    if (!event->text().isEmpty() || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        typing_ = false; // section by section from here
    QTimeEdit::keyPressEvent(event);
}

} // namespace zelta
