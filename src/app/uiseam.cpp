/*
 * Keeps one Qt implementation of the seam and a pointer that decides who answers. A call through
 * ui() reaches the installed replacement, or the Qt object while that pointer is null, whereas
 * qt_ui() passes the pointer by. Both file questions of the Qt object run through one helper and
 * differ only in the accept mode.
 */
#include "app/uiseam.h"

#include "view/plaintext.h"

#include <QApplication>
#include <QFileDialog>

namespace zelta {
namespace {

QString run_file_dialog(QWidget* parent, const QString& filter, const QString& start,
                        QFileDialog::AcceptMode mode)
{
    QFileDialog dlg(parent, QString(), QString(), filter);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!start.isEmpty())
        dlg.selectFile(start);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string for an empty list, so the caller sees the same result as for
    // a cancelled dialog.
    return dlg.selectedFiles().value(0);
}

class QtUi final : public UiSeam {
public:
    QString get_open_file_name(QWidget* parent, const QString& filter, const QString& start) override
    {
        return run_file_dialog(parent, filter, start, QFileDialog::AcceptOpen);
    }
    QString get_save_file_name(QWidget* parent, const QString& filter, const QString& start) override
    {
        return run_file_dialog(parent, filter, start, QFileDialog::AcceptSave);
    }
    void error_beep() override { QApplication::beep(); }
    void error_box(QWidget* parent, const QString& caption, const QString& text) override
    {
        plain_message_box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent)->exec();
    }
    int run_dialog(QDialog& dialog) override { return dialog.exec(); }
};

QtUi the_qt_ui;
// Null stands for the_qt_ui, which is why set_ui() can report "the Qt one" as nullptr. A
// replacement has to outlive its stay here, as nothing in this file deletes it.
UiSeam* installed = nullptr;

} // namespace

UiSeam& ui() { return installed ? *installed : the_qt_ui; }

UiSeam& qt_ui() { return the_qt_ui; }

UiSeam* set_ui(UiSeam* replacement)
{
    UiSeam* before = installed;
    installed = replacement;
    return before;
}

} // namespace zelta
