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

#include <string>
#include <string_view>

class InplaceEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InplaceEdit(QWidget* parent = nullptr);

    // Line breaks of entry text are CR LF; a lone CR or LF also breaks the
    // line and comes back as CR LF.
    void setEntryText(std::string_view bytes);
    std::string entryText() const;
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

private:
    // The text from one position of the document to another, the pieces of
    // a long line joined again.
    QString text_between(int from, int to) const;
    // Hands entryText() over in parts, in order.
    template <typename Take>
    void encode_blocks(Take take) const;
    // The bytes of entryText(), without building it.
    size_t entry_length() const;
    size_t set_length_ = 0; // the bytes last set
    bool pieces_ = false; // a long line is held in pieces
    int limit_ = 0;
    int length_ = 0; // bytes of entryText(), kept while there is a limit
};
