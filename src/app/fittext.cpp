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

void fit_entry_text(TForm1& form, int index)
{
    if (index < 0)
        return;
    TTextItem& entry = form.item_at(index);
    if (text_fits(entry.text))
        return;
    std::string before = std::exchange(entry.text, fitted_text(entry.text));
    form.history->text_stored(index, std::move(before), QCoreApplication::translate("TForm1", "Fit Text"));
    form.invalidate_item(index);
}

void fit_all_texts(TForm1& form)
{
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
        const int i = form.lb_list->ItemIndex();
        bool on = false;
        // An open editor's text is stored before the fit: it is the one
        // that counts.
        if (form.editing() && form.edit_index == i)
            on = !text_fits(form.inplace_edit->entryText());
        else if (i >= 0 && i < form.items.count())
            on = !text_fits(form.items.item_at(i).text);
        // A send holds the playlist still.
        on = on && !form.sending();
        edit->setEnabled(on);
        context->setEnabled(on);
    };
    selected_needs_fit();
    QObject::connect(form.events, &ApplicationEvents::idle, edit, selected_needs_fit);
    for (QAction* a : {edit, context})
        if (auto* menu = qobject_cast<QMenu*>(a->parent()))
            QObject::connect(menu, &QMenu::aboutToShow, a, selected_needs_fit);
    if (auto* menu = qobject_cast<QMenu*>(all->parent()))
        QObject::connect(menu, &QMenu::aboutToShow, all, [&form, all] {
            const auto& e = form.items.entries();
            all->setEnabled(!form.sending()
                            && std::any_of(e.begin(), e.end(), [](const TTextItem& t) { return !text_fits(t.text); }));
        });
}

} // namespace zelta
