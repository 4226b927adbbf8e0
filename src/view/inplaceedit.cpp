#include "view/inplaceedit.h"

#include "link/fit.h"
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
#include <QScopeGuard>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <optional>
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
    loader_ = new QTimer(this);
    loader_->setSingleShot(true);
    loader_->setInterval(0);
    connect(loader_, &QTimer::timeout, this, &InplaceEdit::load_next);
    // Connected before the counter below: it reads what this keeps.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        if (!loading_)
            forget_blocks(from, added);
    });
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
constexpr size_t kPieceLength = 4096;
// Block property: the block goes on from the one before it.
constexpr int kContinues = QTextFormat::UserProperty + 1;

bool continues(const QTextBlock& block) { return block.blockFormat().boolProperty(kContinues); }
// A line break comes before the block: CR LF in the entry text.
bool breaks_line(const QTextBlock& block) { return !continues(block) && block.previous().isValid(); }

// What is known of a block's bytes: set as the block is loaded, dropped
// when an edit touches it, worked out again when next asked. The counter
// and the fit check then cost a block per key, not the whole text.
struct BlockBytes final : QTextBlockUserData {
    static constexpr size_t kNotLoaded = size_t(-1);
    BlockBytes(size_t length, bool fits, bool composes, size_t source = kNotLoaded)
        : length(length), fits(fits), composes(composes), source(source)
    {
    }
    size_t length;
    bool fits;
    bool composes; // its first character may compose with the block before
    size_t source; // where the bytes are in the text set, for a block as loaded
};

bool begins_composing(const QString& text) { return !text.isEmpty() && zelta::composes_with_previous(text.front()); }

} // namespace

void InplaceEdit::setEntryText(Source source)
{
    loader_->stop();
    // Our own insertions are no edits: nothing to forget, no change.
    loading_ = true;
    setPlainText(QString());
    // Outside the editor's undo history: Ctrl+Z cannot take the pieces
    // apart.
    document()->setUndoRedoEnabled(false);
    source_ = std::move(source);
    const std::string_view bytes = source_();
    set_length_ = bytes.size();
    std::string().swap(spare_);
    if (set_length_ > kLoadedAtOnce)
        spare_.reserve(set_length_ + std::max<size_t>(set_length_ / 16, 64 << 10));
    next_ = 0;
    in_line_ = false;
    pieces_ = false;
    document()->begin().setUserData(new BlockBytes(0, true, false, 0));
    load_some(bytes, kLoadedAtOnce);
    moveCursor(QTextCursor::Start);
    if (next_ < set_length_) {
        // The cursor moves and selects; nothing is typed into half a text.
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        loader_->start();
    } else {
        finish_loading();
    }
}

void InplaceEdit::load_some(std::string_view bytes, size_t budget)
{
    // Decoded a piece at a time straight into the document: a text of
    // megabytes is not held twice over on the way in. One edit block: the
    // document reports one change, not one a piece.
    QTextDocument* doc = document();
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    const QTextBlockFormat line = doc->begin().blockFormat();
    QTextBlockFormat piece = line;
    piece.setProperty(kContinues, true);
    const size_t begun = next_;
    const size_t stop = std::min(bytes.size(), next_ + budget);
    while (next_ < stop) {
        // A lone CR or LF breaks the line too, as the document would. Only
        // a piece's length ahead is searched: a line of megabytes is read
        // once.
        const std::string_view ahead = bytes.substr(next_, kPieceLength + 1);
        const size_t eol = ahead.find_first_of("\r\n");
        if (eol == 0) {
            next_ += bytes.substr(next_, 2) == "\r\n" ? 2 : 1;
            end.insertBlock(line);
            // Known as loaded even if the line stays empty.
            end.block().setUserData(new BlockBytes(0, true, false, next_));
            in_line_ = false;
            continue;
        }
        size_t cut = eol == std::string_view::npos ? ahead.size() : eol;
        if (cut > kPieceLength) {
            const size_t space = ahead.substr(0, kPieceLength).rfind(' ');
            cut = space != std::string_view::npos && space >= kPieceLength * 2 / 3 ? space + 1 : kPieceLength;
        }
        if (in_line_) {
            end.insertBlock(piece);
            pieces_ = true;
        }
        const std::string_view text = bytes.substr(next_, cut);
        const QString decoded = zelta::decode_text(text);
        end.insertText(decoded);
        // Decoded bytes encode back to themselves.
        end.block().setUserData(new BlockBytes(text.size(), zelta::text_fits(text), begins_composing(decoded), next_));
        next_ += cut;
        in_line_ = true;
    }
    end.endEditBlock();
    if (spare_.capacity() > 0)
        spare_.append(bytes.substr(begun, next_ - begun));
}

void InplaceEdit::load_next()
{
    // No exception leaves a timer's handler; the window shows it.
    try {
        const std::string_view bytes = source_();
        // The entry changed under the editor: it keeps what it has, read-
        // only, and stores nothing.
        if (bytes.size() != set_length_)
            return;
        load_some(bytes, kLoadedAtOnce);
        if (next_ < set_length_)
            loader_->start();
        else
            finish_loading();
    } catch (...) {
        emit loadFailed(std::current_exception());
    }
}

void InplaceEdit::finish_loading()
{
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    setReadOnly(false);
    loading_ = false;
    emit loaded();
}

void InplaceEdit::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (loading_ && next_ < set_length_)
        loader_->start();
}

void InplaceEdit::hideEvent(QHideEvent* event)
{
    QPlainTextEdit::hideEvent(event);
    // Closed while loading: the entry may change from now on, so nothing
    // more is read from it until the editor shows again.
    loader_->stop();
    // Closed unchanged: nothing will be stored.
    if (!event->spontaneous() && !changed())
        std::string().swap(spare_);
}

void InplaceEdit::forget_blocks(int from, int added)
{
    const QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(from + added);
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
        b.setUserData(nullptr);
        if (b == last)
            break;
    }
}

bool InplaceEdit::changed() const
{
    return !loading_ && document()->isModified();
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

const BlockBytes& block_bytes(QTextBlock block)
{
    if (const auto* known = static_cast<const BlockBytes*>(block.userData()))
        return *known;
    const QString text = block.text();
    const std::string bytes = encoded_lines(text);
    auto* known = new BlockBytes(bytes.size(), zelta::text_fits(bytes), begins_composing(text));
    block.setUserData(known);
    return *known;
}

} // namespace

bool InplaceEdit::composing_piece() const
{
    for (QTextBlock b = document()->begin().next(); b.isValid(); b = b.next())
        if (continues(b) && block_bytes(b).composes)
            return true;
    return false;
}

std::string InplaceEdit::entryText() const
{
    const QTextDocument* doc = document();
    if (composing_piece())
        return encoded_lines(text_between(0, doc->characterCount() - 1));
    // Block by block: a text of megabytes is not held as one wide string
    // on the way out.
    std::string out;
    out.reserve(size_t(doc->characterCount()));
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (breaks_line(b))
            out += "\r\n";
        out += encoded_lines(b.text());
    }
    return out;
}

InplaceEdit::Replaced InplaceEdit::storeInto(std::string& text)
{
    // Whatever happens, the copy is of no more use.
    const auto done = qScopeGuard([this] { std::string().swap(spare_); });
    const QTextDocument* doc = document();
    Replaced replaced;
    const auto whole = [&] {
        replaced.before = std::exchange(text, entryText());
        replaced.length = text.size();
        return replaced;
    };
    if (text.size() != set_length_ || loading_ || composing_piece())
        return whole();
    const std::string_view bytes = text;
    const auto as_loaded = [](const QTextBlock& b) -> const BlockBytes* {
        const auto* known = static_cast<const BlockBytes*>(b.userData());
        return known && known->source != BlockBytes::kNotLoaded ? known : nullptr;
    };
    // The blocks at the start that no edit touched: their bytes are in
    // place, in order, with the same breaks between them. Edited, every
    // line break is CR LF: two bytes between two lines as loaded can only
    // be CR LF (two lone breaks have an empty line between them), and a
    // lone CR or LF counts as a line an edit touched.
    size_t from = 0;
    QTextBlock first = doc->begin();
    for (; first.isValid(); first = first.next()) {
        const BlockBytes* known = as_loaded(first);
        if (!known || known->source != from + (breaks_line(first) ? 2 : 0))
            break;
        from = known->source + known->length;
    }
    // The same at the end, down to the first block touched.
    size_t to = bytes.size();
    QTextBlock tail;
    if (first.isValid()) {
        size_t expect = bytes.size();
        for (QTextBlock b = doc->lastBlock(); b.isValid() && b.position() >= first.position(); b = b.previous()) {
            const BlockBytes* known = as_loaded(b);
            if (!known || known->source + known->length != expect)
                break;
            to = known->source;
            tail = b;
            expect = breaks_line(b) ? to - 2 : to;
        }
    }
    if (from > to) // cannot be, but then the whole text is right
        return whole();
    std::string middle;
    for (QTextBlock b = first; b.isValid() && b != tail; b = b.next()) {
        if (breaks_line(b))
            middle += "\r\n";
        middle += encoded_lines(b.text());
    }
    if (tail.isValid() && breaks_line(tail))
        middle += "\r\n";
    replaced.at = from;
    replaced.before = text.substr(from, to - from);
    replaced.length = middle.size();
    const size_t size = text.size() - (to - from) + middle.size();
    if (size > text.capacity() && size <= spare_.capacity() && std::string_view(spare_) == std::string_view(text)) {
        // Grown into the copy made while loading.
        spare_.replace(from, to - from, middle);
        text.swap(spare_);
    } else {
        text.replace(from, to - from, middle);
    }
    return replaced;
}

std::optional<InplaceEdit::Totals> InplaceEdit::block_totals() const
{
    Totals totals{0, true};
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const BlockBytes& block = block_bytes(b);
        if (continues(b) && block.composes)
            return std::nullopt;
        // A line break is sent as CR LF, which does not fit.
        if (breaks_line(b)) {
            totals.length += 2;
            totals.fits = false;
        }
        totals.length += block.length;
        totals.fits = totals.fits && block.fits;
    }
    return totals;
}

size_t InplaceEdit::entry_length() const
{
    if (!changed())
        return set_length_;
    const std::optional<Totals> k = block_totals();
    return k ? k->length : entryText().size();
}

bool InplaceEdit::entryFits() const
{
    const std::optional<Totals> k = block_totals();
    return k ? k->fits : zelta::text_fits(entryText());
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
