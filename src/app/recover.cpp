/*
 * Offers the drafts of ended windows and puts a chosen one into the window, or removes it. Both
 * ways take the draft's DraftLock first and throw when that fails. recover_unsaved_playlist() only
 * asks which draft; recover_draft() does the work and can be called with an id alone.
 */
#include "app/recover.h"

#include "app/afterpaint.h"
#include "app/doctitle.h"
#include "app/drafts.h"
#include "app/form1.h"
#include "app/recoverdialog.h"
#include "app/uiseam.h"
#include "model/errors.h"
#include "view/listbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace zelta {

void keep_recover_enabled(QMenu* menu, QAction* item, TForm1& form)
{
    // Runs later and repeatedly, so `form` is held by reference and must outlive the item; the
    // folder is looked at anew each time.
    const auto look = [item, &form] { item->setEnabled(!form.sending() && any_drafts(form.drafts->folder())); };
    item->setEnabled(false);
    after_first_paint(&form, look);
    QObject::connect(menu, &QMenu::aboutToShow, item, look);
}

bool recover_unsaved_playlist(TForm1& form)
{
    const QByteArray folder = form.drafts->folder();
    RecoverDialog dialog(&form, folder);
    if (ui().run_dialog(dialog) != QDialog::Accepted || dialog.chosen().isEmpty())
        return false;
    recover_draft(form, dialog.chosen());
    return true;
}

void recover_draft(TForm1& form, const QByteArray& id)
{
    const QByteArray folder = form.drafts->folder();
    QString error;
    // Held from here on: no other window can take the same draft.
    auto lock = DraftLock::take(folder, id, error);
    std::optional<Draft> draft;
    if (lock)
        draft = read_draft(folder, id, error);
    // Either failure ends here with its reason in `error`, before the window is touched.
    if (!draft)
        throw Exception(QCoreApplication::translate("TForm1", "Unable to recover the playlist: %1")
                            .arg(error)
                            .toStdString());
    form.new_playlist(QCoreApplication::translate("TForm1", "Recover"));
    form.file_name = draft->info.file_name;
    form.items = std::move(draft->playlist);
    form.lb_list->setCount(form.items.count());
    // The new count may equal the old one though the entries differ, so a repaint is asked for as
    // well.
    form.lb_list->Invalidate();
    // The lock moves on to the window's drafts, so the draft stays held after this function
    // returns.
    form.drafts->adopt(std::move(*lock), draft->file_hash);
    form.title->refresh();
}

void discard_draft(const QByteArray& folder, const QByteArray& id)
{
    QString error;
    auto lock = DraftLock::take(folder, id, error);
    if (!lock)
        throw Exception(QCoreApplication::translate("zelta::RecoverDialog", "Unable to discard the draft: %1")
                            .arg(error)
                            .toStdString());
    lock->discard();
}

} // namespace zelta
