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
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>
#include <climits>
#include <vector>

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
        length_ = int(std::min<size_t>(entry_length(), INT_MAX));
        viewport()->update(before.united(counterRect()));
    });
}

void InplaceEdit::setShownLimit(int limit)
{
    viewport()->update(counterRect());
    limit_ = std::max(limit, 0);
    length_ = limit_ > 0 ? int(std::min<size_t>(entry_length(), INT_MAX)) : 0;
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

namespace {

// A line longer than this is held in pieces, a block of the document each,
// that join again without a line break: the editor lays out only the
// blocks in view, so a text of megabytes opens as fast as a short one. A
// piece ends after a space near its end where there is one, so that the
// break looks like the wrap.
constexpr qsizetype kPieceLength = 4096;
// Block property: the block goes on from the one before it.
constexpr int kContinues = QTextFormat::UserProperty + 1;

bool continues(const QTextBlock& block) { return block.blockFormat().boolProperty(kContinues); }

} // namespace

void InplaceEdit::setEntryText(std::string_view bytes)
{
    // Decoded a piece at a time straight into the document: a text of
    // megabytes is not held twice over on the way in.
    QTextDocument* doc = document();
    setPlainText(QString());
    // Outside the editor's undo history: Ctrl+Z cannot take the pieces
    // apart. One edit block: the document reports one change, not one a
    // piece.
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    end.beginEditBlock();
    const QTextBlockFormat line = end.blockFormat();
    QTextBlockFormat piece = line;
    piece.setProperty(kContinues, true);
    pieces_ = false;
    for (size_t start = 0;;) {
        // A lone CR or LF breaks the line too, as the document would.
        size_t eol = bytes.find_first_of("\r\n", start);
        if (eol == std::string_view::npos)
            eol = bytes.size();
        for (bool first = true; first || start < eol; first = false) {
            size_t cut = eol - start;
            if (cut > size_t(kPieceLength)) {
                const size_t space = bytes.substr(start, size_t(kPieceLength)).rfind(' ');
                cut = space != std::string_view::npos && space >= size_t(kPieceLength * 2 / 3) ? space + 1
                                                                                                : size_t(kPieceLength);
            }
            if (!first) {
                end.insertBlock(piece);
                pieces_ = true;
            }
            end.insertText(zelta::decode_text(bytes.substr(start, cut)));
            start += cut;
        }
        if (eol == bytes.size())
            break;
        start = eol + (bytes.substr(eol, 2) == "\r\n" ? 2 : 1);
        end.insertBlock(line);
    }
    end.endEditBlock();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    set_length_ = bytes.size();
    moveCursor(QTextCursor::Start);
}

bool InplaceEdit::changed() const
{
    return document()->isModified();
}

QString InplaceEdit::text_between(int from, int to) const
{
    QString text;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from && !continues(b))
            text += u'\n';
        const int start = std::max(from - b.position(), 0);
        const int end = std::min(to - b.position(), b.length() - 1);
        if (end > start)
            text += b.text().mid(start, end - start);
    }
    return text;
}

namespace {

// The raw text keeps no-break spaces (0xA0 is a character of the code
// page); only the paragraph and line separators become line breaks.
std::string encoded_lines(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(u'\n', QStringLiteral("\r\n"));
    return zelta::encode_text(text);
}

// Nothing below U+0300 (the first combining mark) composes with the
// character before it.
bool starts_with_mark(QChar c)
{
    return c.unicode() >= 0x300 && c != QChar::ParagraphSeparator;
}

} // namespace

template <typename Take>
void InplaceEdit::encode_blocks(Take take) const
{
    const QTextDocument* doc = document();
    // Block by block: a text of megabytes is not held as one wide string
    // on the way out. Only a piece that starts with a combining mark needs
    // the piece before it to be composed.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlock next = b.next();
        if (next.isValid() && continues(next) && starts_with_mark(doc->characterAt(next.position()))) {
            take(encoded_lines(text_between(0, doc->characterCount() - 1)));
            return;
        }
    }
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin() && !continues(b))
            take(std::string("\r\n"));
        take(encoded_lines(b.text()));
    }
}

std::string InplaceEdit::entryText() const
{
    std::string out;
    out.reserve(size_t(document()->characterCount()));
    encode_blocks([&](const std::string& bytes) { out += bytes; });
    return out;
}

size_t InplaceEdit::entry_length() const
{
    if (!changed())
        return set_length_;
    size_t length = 0;
    encode_blocks([&](const std::string& bytes) { length += bytes.size(); });
    return length;
}

QMimeData* InplaceEdit::createMimeDataFromSelection() const
{
    if (!pieces_)
        return QPlainTextEdit::createMimeDataFromSelection();
    // Copied without the breaks between the pieces of a long line.
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(text_between(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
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
