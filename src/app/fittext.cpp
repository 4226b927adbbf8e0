/*
 * Replaces entry texts that fail text_fits with their fitted form and hands the old texts to the
 * undo history. The window ends an open edit before calling either fit command, so what was typed
 * is stored first and then fitted. Whether the commands are enabled is worked out apart from this,
 * at idle turns and as menus open, and a running send turns them off.
 */
#include "app/fittext.h"

#include "app/appevents.h"
#include "app/form1.h"
#include "app/undo.h"
#include "link/fit.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

namespace zelta {

QKeySequence fit_text_key() { return QKeySequence(Qt::CTRL | Qt::Key_T); }

void fit_selected_texts(TForm1& form)
{
    const std::vector<int>& rows = form.lb_list->Selection();
    const QString name = QCoreApplication::translate("TForm1", "Fit Text");
    if (rows.size() == 1) {
        // One row: a text step of its own, as editing it is.
        const int index = rows.front();
        TTextItem& entry = form.item_at(index);
        if (text_fits(entry.text))
            return;
        // The fitted text is computed before the exchange moves the old one out, so before gets
        // the original intact.
        std::string before = std::exchange(entry.text, fitted_text(entry.text));
        form.history->text_stored(index, std::move(before), name);
        form.invalidate_item(index);
        return;
    }
    // Only rows that change are recorded: with rows 2, 5 and 7 selected and only 5 unfit, the step
    // holds one pair, row 5 and its old text.
    std::vector<std::pair<int, std::string>> before;
    for (int r : rows) {
        TTextItem& entry = form.item_at(r);
        if (!text_fits(entry.text))
            before.emplace_back(r, std::exchange(entry.text, fitted_text(entry.text)));
    }
    form.history->texts_stored(std::move(before), name);
    form.lb_list->Invalidate();
}

void fit_all_texts(TForm1& form)
{
    // The entries are already rewritten when this returns; changed carries the old texts needed
    // for undo.
    std::vector<FittedEntry> changed = fit_playlist(form.items);
    if (changed.empty())
        return;
    std::vector<std::pair<int, std::string>> before;
    before.reserve(changed.size());
    for (FittedEntry& c : changed)
        before.emplace_back(c.index, std::move(c.before));
    form.history->texts_stored(std::move(before), QCoreApplication::translate("TForm1", "Fit All Texts"));
    form.lb_list->Invalidate();
}

void attach_fit_actions(TForm1& form, QAction* edit, QAction* context, QAction* all)
{
    edit->setShortcut(fit_text_key());
    // Shown in the context menu too, but one key is one command: there it
    // acts only inside the open menu.
    context->setShortcut(fit_text_key());
    context->setShortcutContext(Qt::WidgetShortcut);

    const auto selected_needs_fit = [&form, edit, context] {
        bool on = false;
        for (int i : form.lb_list->Selection()) {
            // An open editor's text is stored before the fit: it is the one
            // that counts.
            if (form.editing() && form.edit_index == i && form.inplace_edit->changed())
                on = !form.inplace_edit->entryFits();
            else if (i < form.items.count())
                on = !text_fits(form.items.item_at(i).text);
            // Each pass overwrites on, so without this break a later row that fits would hide an
            // earlier one that does not.
            if (on)
                break;
        }
        // A send holds the playlist still.
        on = on && !form.sending();
        edit->setEnabled(on);
        context->setEnabled(on);
    };
    // Sets the state now, since new actions start enabled and no idle turn has run yet.
    selected_needs_fit();
    QObject::connect(form.events, &ApplicationEvents::idle, edit, selected_needs_fit);
    for (QAction* a : {edit, context})
        if (auto* menu = qobject_cast<QMenu*>(a->parent()))
            QObject::connect(menu, &QMenu::aboutToShow, a, selected_needs_fit);
    if (auto* menu = qobject_cast<QMenu*>(all->parent()))
        QObject::connect(menu, &QMenu::aboutToShow, all, [&form, all] {
            const auto& e = form.items.entries();
            // Testing for a send first skips the scan, which passes over the whole playlist when
            // all texts fit.
            all->setEnabled(!form.sending()
                            && std::any_of(e.begin(), e.end(), [](const TTextItem& t) { return !text_fits(t.text); }));
        });
}

} // namespace zelta
