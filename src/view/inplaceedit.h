#pragma once
// The multi-line editor that opens over a row's text area. Enter inserts no
// line break (its release closes the editor, see keyUp); pasted line breaks
// stay. Entry text is bytes; the editor shows and returns it through the
// code page. Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y undo and redo typing here,
// on every desktop, ahead of the window's Undo and Redo. For a mode that
// shows a fixed number of characters, a small counter at the lower right
// reads "14/16", in the error colour past the limit.
#include <QPlainTextEdit>

#include <string>
#include <string_view>

class InplaceEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InplaceEdit(QWidget* parent = nullptr);

    // Line breaks of entry text are CR LF.
    void setEntryText(std::string_view bytes);
    std::string entryText() const;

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
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int limit_ = 0;
    int length_ = 0; // bytes of entryText(), kept while there is a limit
};
