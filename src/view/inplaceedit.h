#pragma once
// The multi-line editor that opens over a row's text area. Enter inserts no
// line break (its release closes the editor, see keyUp); pasted line breaks
// stay. Entry text is bytes; the editor shows and returns it through the
// code page. Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y undo and redo typing here,
// on every desktop, ahead of the window's Undo and Redo. For a mode that
// shows a fixed number of characters, a small counter at the lower right
// reads "14/16", in the error colour past the limit. A line of
// thousands of characters is held in pieces (see setEntryText), so that
// even megabytes open at once; a piece's start takes one more key press
// of the cursor, as a wrapped line does not.
#include <QPlainTextEdit>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QTimer;

class InplaceEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InplaceEdit(QWidget* parent = nullptr);

    // Where the text to edit is read: asked again at each turn of a long
    // load, so that it always reads the entry where it is now. The bytes
    // must stay as they are while the editor is open (the window stores
    // the editor's text before it changes any entry); loading stops if
    // their length changes.
    using Source = std::function<std::string_view()>;
    // Line breaks of entry text are CR LF; a lone CR or LF also breaks the
    // line and comes back as CR LF. A text of more than kLoadedAtOnce bytes
    // is loaded over several turns of the event loop, so that the window
    // goes on answering; until it is all in, the editor is read-only (the
    // cursor still moves) and reports no change.
    static constexpr size_t kLoadedAtOnce = size_t(1) << 20;
    void setEntryText(Source source);
    bool loading() const { return loading_; }
    std::string entryText() const;
    // Stores entryText() into `text`, the bytes set: only the lines an edit
    // touched are encoded and replaced, so a text of megabytes is neither
    // built anew nor copied. Says what was replaced: from `at`, the bytes
    // `before`, `length` bytes now.
    struct Replaced {
        size_t at = 0;
        std::string before;
        size_t length = 0;
    };
    Replaced storeInto(std::string& text);
    // Whether entryText() shows right on the display as it is (see
    // text_fits), without building it.
    bool entryFits() const;
    // Whether the text differs from the one set (typing undone again does
    // not count): an unchanged text need not be stored back, and keeps its
    // bytes exactly.
    bool changed() const;

    // The characters the row's mode shows; 0 (no counter) for no limit.
    void setShownLimit(int limit);
    // "14/16", or empty without a limit; where it is painted (viewport
    // coordinates).
    QString counterText() const;
    QRect counterRect() const;

signals:
    // All of a text set is in the editor (at once for most texts).
    void loaded();
    // A turn of loading failed (out of memory, say): the editor stays
    // read-only with what it has, and stores nothing.
    void loadFailed(std::exception_ptr error);
    // The focus passed from the editor to another control of its window;
    // not emitted when another window or a menu takes the focus.
    void exited();
    // A key was released in the editor (auto-repeat releases excluded).
    void keyUp(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The text from one position of the document to another, the pieces of
    // a long line joined again.
    QString text_between(int from, int to) const;
    // The length of entryText() and whether it fits, from what is known
    // of each block; none where a piece may compose with the one before
    // (then only the whole text says).
    struct Totals {
        size_t length;
        bool fits;
    };
    std::optional<Totals> block_totals() const;
    // The bytes of entryText(), without building it where it can.
    size_t entry_length() const;
    // Whether a piece begins with what may compose with the piece before
    // (a combining mark, say): then the pieces are encoded together.
    bool composing_piece() const;
    // Inserts the next pieces of the text set, about `budget` bytes.
    void load_some(std::string_view bytes, size_t budget);
    void load_next();
    void finish_loading();
    // Drops what is known of the blocks an edit touched.
    void forget_blocks(int from, int added);
    Source source_;
    // A long text's bytes, copied as it loads, with room to grow: an edit
    // that makes the text longer than its block grows into this copy,
    // rather than into a fresh block of megabytes written all at once.
    std::string spare_;
    QTimer* loader_ = nullptr;
    bool loading_ = false;
    size_t next_ = 0; // where loading goes on
    bool in_line_ = false; // the next piece goes on a line already begun
    size_t set_length_ = 0; // the bytes last set
    bool pieces_ = false; // a long line is held in pieces
    int limit_ = 0;
    int length_ = 0; // bytes of entryText(), kept while there is a limit
};
