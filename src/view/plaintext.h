#pragma once
// The one place that makes message boxes, labels and tooltips whose text
// may hold a file name, a file's content, a draft's text or a system
// reason. Qt guesses rich text from the content, so a name such as
// "<h1>big.zvl" or a link in a file would be rendered (and the link
// opened); everything made here shows its text exactly as written.
#include <QMessageBox>
#include <QString>

#include <memory>

class QLabel;
class QWidget;

namespace zelta {

// A message box whose text and informative text are plain text. Set the
// informative text here: Qt makes its label only when it is set, and
// guesses its format. Run it with exec(), or through the UI seam.
std::unique_ptr<QMessageBox> plain_message_box(QMessageBox::Icon icon, const QString& caption,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QWidget* parent = nullptr,
                                               const QString& informative = {});

// A label that shows its text as plain text, whatever setText() gives it
// later. Owned by the parent.
QLabel* plain_label(const QString& text, QWidget* parent);

// The text for setToolTip() or QToolTip::showText() that shows `text`
// as written, its line breaks kept (tooltips too guess rich text).
QString plain_tooltip(const QString& text);

// `text` as rich text that says nothing but its characters, line breaks
// as <br>: for rich text of our own that holds a name or a text.
QString plain_html(const QString& text);

} // namespace zelta
