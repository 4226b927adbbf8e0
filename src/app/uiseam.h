#pragma once
// Everything modal that the window asks of the user goes through here, so
// that tests can answer in its place: file dialogs, the error beep and the
// error box.
#include <QString>

class QDialog;
class QWidget;

namespace zelta {

class UiSeam {
public:
    virtual ~UiSeam() = default;

    // Modal file dialogs with one filter ("Label (*.ext)"); `start` is the
    // path offered first. They ask nothing about existing files and do not
    // demand that a typed name exists. An empty result means cancelled.
    virtual QString get_open_file_name(QWidget* parent, const QString& filter,
                                       const QString& start) = 0;
    virtual QString get_save_file_name(QWidget* parent, const QString& filter,
                                       const QString& start) = 0;

    virtual void error_beep() = 0;

    // Modal box with the error icon and one OK button; its text is shown
    // as plain text (view/plaintext.h).
    virtual void error_box(QWidget* parent, const QString& caption, const QString& text) = 0;

    // Runs a dialog of the window's own modally; returns its result.
    virtual int run_dialog(QDialog& dialog) = 0;
};

// The seam in use: the Qt one unless a replacement is installed.
UiSeam& ui();

// The Qt one, whatever is installed (a replacement may pass boxes on).
UiSeam& qt_ui();

// Installs a replacement (nullptr puts the Qt one back); returns the one
// that was installed before, nullptr for the Qt one. The caller keeps
// ownership.
UiSeam* set_ui(UiSeam* replacement);

} // namespace zelta
