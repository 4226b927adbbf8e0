#include "view/rowtooltip.h"

#include "link/check.h"
#include "link/fit.h"
#include "model/codepage.h"
#include "view/listbox.h"
#include "view/plaintext.h"
#include "view/rowinteraction.h"
#include "view/rowlabels.h"
#include "view/rowwords.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

namespace zelta {

QString row_tooltip_text(const TTextItem& item, const QKeySequence& fit_key)
{
    // A tooltip shows only its first lines: the texts it quotes are cut
    // long before that.
    const bool cut = item.text.size() > kQuotedBytes;
    const TTextItem head = quoted_head(item);
    const QString more = cut ? QStringLiteral("\u2026") : QString();
    const std::string received = received_text(head);
    QString text = QCoreApplication::translate("zelta::RowToolTip", "The display shows: \"%1\"")
                       .arg(marked_text(received) + (received.size() < kQuotedBytes ? QString() : more));
    std::vector<Finding> findings;
    check_entry(item, 0, findings);
    for (const Finding& f : findings)
        text += u'\n' + finding_message(item, f);
    if (!text_fits(item.text))
        text += u'\n'
            + QCoreApplication::translate("RowToolTips", "Edit > Fit Text to Display (%1) makes it \"%2\".")
                  .arg(fit_key.toString(QKeySequence::NativeText), marked_text(fitted_text(head.text)) + more);
    return text;
}

QString row_heading(int index, int count)
{
    return QCoreApplication::translate("zelta::RowToolTips", "Row %1 of %2.").arg(index + 1).arg(count);
}

QString row_part_hint(const TTextItem& item, RowTarget target)
{
    // The values in the words the row's labels show.
    switch (target) {
    case RowTarget::Icon:
        return QCoreApplication::translate("zelta::RowToolTips", "Mode: %1. Click or press M for the mode menu").arg(mode_tip(item.mode, item.inverse));
    case RowTarget::Speed:
        return QCoreApplication::translate("zelta::RowToolTips", "Speed: %1. Click or press S for the next speed").arg(speed_value(item));
    case RowTarget::Duration:
        return QCoreApplication::translate("zelta::RowToolTips", "Duration: %1. Click or press D for the next duration").arg(duration_value(item));
    case RowTarget::Blink:
        return QCoreApplication::translate("zelta::RowToolTips", "Blink: %1. Click or press B to switch it").arg(blink_value(item));
    default:
        return {};
    }
}

namespace {

// Lines longer than this are broken (at a space where there is one near):
// the tooltip does not wrap them itself, so that short lines stay whole.
constexpr qsizetype kLineLength = 100;

// At most this many lines are shown; a last line "…" says that more follow.
constexpr qsizetype kMaxLines = 12;

QStringList broken_lines(const QString& text)
{
    QStringList lines;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        if (lines.size() == kMaxLines) {
            lines << QStringLiteral("\u2026");
            break;
        }
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        if (end - start > kLineLength) {
            // Only the window up to the limit is searched for a space.
            qsizetype cut = all.mid(start, kLineLength + 1).lastIndexOf(u' ');
            if (cut < kLineLength * 2 / 3)
                cut = kLineLength;
            lines << all.mid(start, cut).toString();
            start += cut;
            continue;
        }
        lines << all.mid(start, end - start).toString();
        start = end + 1;
    }
    return lines;
}

} // namespace

QString tooltip_in_font(const QString& text, const QFont& font)
{
    // The family actually drawn: the list's font names stand-ins too.
    const QFontInfo info(font);
    QStringList lines = broken_lines(text);
    for (QString& line : lines)
        line = visible_bidi_controls(line);
    return QStringLiteral("<p style=\"white-space:pre; font-family:'%1'; font-size:%2px\">%3</p>")
        .arg(info.family().toHtmlEscaped(), QString::number(info.pixelSize()), plain_html(lines.join(u'\n')));
}

RowToolTips::RowToolTips(VirtualListBox* list, std::function<QString(int)> text,
                         std::function<QString(int, QPoint, QRect&)> hint)
    : QObject(list), list_(list), viewport_(list->viewport()), text_(std::move(text)), hint_(std::move(hint))
{
    list_->viewport()->installEventFilter(this);
}

bool RowToolTips::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport_)
        return false;
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        show_at(help->pos(), help->globalPos());
        return true;
    }
    // Every change to an entry repaints its row: look again once the
    // change is over, outside the paint.
    if (event->type() == QEvent::Paint && !shown_.isEmpty() && !refresh_due_) {
        refresh_due_ = true;
        QTimer::singleShot(0, this, [this] { refresh(); });
    }
    return false;
}

void RowToolTips::show_at(QPoint pos, QPoint global_pos)
{
    pos_ = pos;
    global_pos_ = global_pos;
    const int index = list_->ItemAtPos(pos, true);
    if (index < 0) {
        shown_.clear();
        QToolTip::hideText();
        return;
    }
    QRect area = list_->ItemRect(index);
    shown_ = tip_at(index, pos, &area);
    // Leaving the row (or the part of it that the hint is about) hides it;
    // another row or part shows its own.
    QToolTip::showText(global_pos, shown_, list_->viewport(), area);
}

void RowToolTips::refresh()
{
    refresh_due_ = false;
    if (shown_.isEmpty())
        return;
    if (!QToolTip::isVisible() || QToolTip::text() != shown_) {
        shown_.clear(); // closed, or another widget's tooltip by now
        return;
    }
    const int index = list_->ItemAtPos(pos_, true);
    if (index < 0 || tip_at(index, pos_) != shown_)
        show_at(pos_, global_pos_);
}

QString RowToolTips::tip_at(int index, QPoint pos, QRect* area) const
{
    QRect part;
    const QString hint = hint_ ? hint_(index, pos, part) : QString();
    if (area && !hint.isEmpty())
        *area = part;
    QString text = text_(index);
    if (!hint.isEmpty()) {
        const qsizetype heading = text.indexOf(u'\n');
        text.insert(heading < 0 ? text.size() : heading + 1, heading < 0 ? u'\n' + hint : hint + u'\n');
    }
    return tooltip_in_font(text, list_->font());
}

} // namespace zelta
