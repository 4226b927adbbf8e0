/*
 * Runs the two commands of the Signs menu. Sending to all ends any open edit, loads the signs
 * afresh, frees the window's port if one of them needs it, and runs the send in a dialog. Editing
 * runs SignsDialog and tells the window only when it was accepted.
 */
#include "app/signsmenu.h"

#include "app/allsigns.h"
#include "app/form1.h"
#include "app/heldport.h"
#include "app/signsdialog.h"
#include "app/uiseam.h"
#include "files/fileio.h"
#include "link/portlist.h"

#include <QCoreApplication>
#include <QStatusBar>

namespace zelta {

void send_to_all_signs(TForm1& form)
{
    if (form.sending())
        return;
    form.end_edit(); // an editor still open stores first, as for Send
    const SignBook book = load_signs();
    if (book.signs.empty())
        throw Exception(QCoreApplication::translate("zelta::SignsMenu", "There are no signs yet: name them with Signs > Signs...")
                            .toStdString());
    QStringList ports;
    for (const Sign& s : book.signs)
        ports << s.port;
    const bool let_go = let_go_for(form, ports);
    {
        // The path goes along only when the playlist is a named file without unsaved changes;
        // otherwise an empty one does. The block ends the dialog's life before the port is taken
        // back.
        AllSignsDialog dialog(book.signs, form.items, &form,
                              form.file_name.isEmpty() || form.isWindowModified() ? QByteArray()
                                                                                  : absolute_file_path(form.file_name));
        dialog.start();
        ui().run_dialog(dialog);
        // This send's outcome replaces whatever an earlier send said.
        if (!dialog.running())
            form.StatusBar1->showMessage(dialog.summary());
    }
    if (let_go)
        take_back(form);
    else
        form.eventsIdle();
}

void edit_signs(TForm1& form)
{
    SignsDialog dialog(EnumComPorts(), &form);
    dialog.setWindowPort(window_port(form));
    if (ui().run_dialog(dialog) == QDialog::Accepted)
        form.signs_changed();
}

} // namespace zelta
