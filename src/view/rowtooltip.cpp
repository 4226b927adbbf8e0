#include "view/rowtooltip.h"

#include "link/check.h"
#include "link/fit.h"
#include "view/listbox.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

namespace zelta {

QString row_tooltip_text(const TTextItem& item, const QKeySequence& fit_key)
{
    QString text = QCoreApplication::translate("zelta::RowToolTip", "The display shows: \"%1\"").arg(marked_text(received_text(item)));
    std::vector<Finding> findings;
    check_entry(item, 0, findings);
    for (const Finding& f : findings)
        text += u'\n' + finding_message(item, f);
    if (!text_fits(item.text))
        text += u'\n'
            + QCoreApplication::translate("RowToolTips", "Edit > Fit Text to Display (%1) makes it \"%2\".")
                  .arg(fit_key.toString(QKeySequence::NativeText), marked_text(fitted_text(item.text)));
    return text;
}

namespace {

// Lines longer than this are broken (at a space where there is one near):
// the tooltip does not wrap them itself, so that short lines stay whole.
constexpr qsizetype kLineLength = 100;

QStringList broken_lines(const QString& text)
{
    QStringList lines;
    for (QString rest : text.split(u'\n')) {
        while (rest.size() > kLineLength) {
            qsizetype cut = rest.lastIndexOf(u' ', kLineLength);
            if (cut < kLineLength * 2 / 3)
                cut = kLineLength;
            lines << rest.left(cut);
            rest = rest.mid(cut);
        }
        lines << rest;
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
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre; font-family:'%1'; font-size:%2px\">%3</p>")
        .arg(info.family().toHtmlEscaped(), QString::number(info.pixelSize()), lines.join(QStringLiteral("<br>")));
}

RowToolTips::RowToolTips(VirtualListBox* list, std::function<QString(int)> text)
    : QObject(list), list_(list), viewport_(list->viewport()), text_(std::move(text))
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
    shown_ = tooltip_in_font(text_(index), list_->font());
    // Leaving the row hides it; another row shows its own.
    QToolTip::showText(global_pos, shown_, list_->viewport(), list_->ItemRect(index));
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
    if (index < 0 || tooltip_in_font(text_(index), list_->font()) != shown_)
        show_at(pos_, global_pos_);
}

} // namespace zelta
