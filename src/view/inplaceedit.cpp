#include "view/inplaceedit.h"

#include "model/codepage.h"
#include "view/drawtext.h"
#include "view/fontchoice.h"
#include "view/rowgeometry.h"
#include "view/rowpainter.h"
#include "view/warningmark.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// The counter's font: the rows' small one, looked up once.
const QFont& counter_font()
{
    static const QFont font = zelta::list_font();
    return font;
}

} // namespace

InplaceEdit::InplaceEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setFont(zelta::font_of({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                            QStringLiteral("DejaVu Sans Mono")},
                           QFont::Monospace, 21));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAccessibleName(tr("Row text"));
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (limit_ <= 0)
            return;
        const QRect before = counterRect();
        length_ = int(std::min<size_t>(entryText().size(), INT_MAX));
        viewport()->update(before.united(counterRect()));
    });
}

void InplaceEdit::setShownLimit(int limit)
{
    viewport()->update(counterRect());
    limit_ = std::max(limit, 0);
    length_ = limit_ > 0 ? int(std::min<size_t>(entryText().size(), INT_MAX)) : 0;
    viewport()->update(counterRect());
}

QString InplaceEdit::counterText() const
{
    return limit_ > 0 ? QStringLiteral("%1/%2").arg(length_).arg(limit_) : QString();
}

QRect InplaceEdit::counterRect() const
{
    const QString text = counterText();
    if (text.isEmpty())
        return {};
    const int width = QFontMetrics(counter_font()).horizontalAdvance(text);
    const QRect v = viewport()->rect();
    return QRect(v.right() - 2 - width, v.bottom() - zelta::row::kLineHeight, width, zelta::row::kLineHeight);
}

void InplaceEdit::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    const QRect at = counterRect();
    if (at.isNull())
        return;
    // Over the text, on its own patch of background, in the rows' small font.
    QPainter p(viewport());
    p.setFont(counter_font());
    const QPalette& pal = palette();
    const QColor fg = length_ > limit_ ? zelta::error_colour() : pal.color(QPalette::PlaceholderText);
    zelta::text_out(p, at.topLeft(), counterText(), fg, pal.color(QPalette::Base));
}

void InplaceEdit::setEntryText(std::string_view bytes)
{
    QString text = zelta::decode_text(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(text);
}

std::string InplaceEdit::entryText() const
{
    // The raw text keeps no-break spaces (0xA0 is a character of the code
    // page); only the paragraph and line separators become line breaks.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(u'\n', QStringLiteral("\r\n"));
    return zelta::encode_text(text);
}

namespace {

enum class HistoryKey { None, Undo, Redo };

HistoryKey history_key(const QKeyEvent* event)
{
    const QKeyCombination key = event->keyCombination();
    if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Z))
        return HistoryKey::Undo;
    if (key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
        key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y))
        return HistoryKey::Redo;
    return HistoryKey::None;
}

} // namespace

bool InplaceEdit::event(QEvent* event)
{
    // Claimed before the window's shortcuts see them.
    if (event->type() == QEvent::ShortcutOverride &&
        history_key(static_cast<QKeyEvent*>(event)) != HistoryKey::None) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void InplaceEdit::keyPressEvent(QKeyEvent* event)
{
    switch (history_key(event)) {
    case HistoryKey::Undo:
        undo();
        event->accept();
        return;
    case HistoryKey::Redo:
        redo();
        event->accept();
        return;
    case HistoryKey::None:
        break;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void InplaceEdit::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit keyUp(event->key(), event->modifiers());
}

void InplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason: // another window
    case Qt::PopupFocusReason:        // a menu
    case Qt::MenuBarFocusReason:
        return;
    default:
        break;
    }
    const QWidget* next = QApplication::focusWidget();
    if (next && next != this && next->window() == window())
        emit exited();
}
