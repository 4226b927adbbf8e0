/*
 * Moves playlist entries between the list, the system clipboard and the undo history. Copy and Cut
 * turn the selected rows into a QMimeData with two forms, and Paste turns such data, or plain text
 * from elsewhere, back into entries. Paste and Duplicate share insert_after_selection(), which
 * updates the playlist, the list box, the history and the selection in that order. The constructor
 * puts each command into two menus with the same keys.
 */
#include "app/clipboard.h"

#include "app/form1.h"
#include "app/rowcommands.h"
#include "app/undo.h"
#include "files/playlistjson.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "model/playlist.h"
#include "view/listbox.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include <utility>

namespace zelta {

QMimeData* entries_to_mime(const Playlist& entries)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kEntriesMimeType), playlist_to_json(entries));
    QStringList lines;
    // An entry of several lines keeps its breaks here, so a paste from the text form alone makes
    // one entry of each of its lines.
    for (const TTextItem& entry : entries.entries())
        lines << decode_text(entry.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    data->setText(lines.join(u'\n'));
    return data;
}

namespace {

// Each caller passes 0 for the figure it does not check. A value equal to its limit still passes.
void check_bounds(qsizetype bytes, qsizetype entries)
{
    if (bytes > kPasteByteLimit)
        throw Exception(QCoreApplication::translate("zelta::EntryClipboard",
                                                    "The clipboard holds more than %1 MiB; nothing was pasted")
                            .arg(kPasteByteLimit >> 20)
                            .toStdString());
    if (entries > kPasteEntryLimit)
        throw Exception(QCoreApplication::translate(
                            "zelta::EntryClipboard",
                            "The clipboard holds %1 entries; at most %2 are pasted at a time, so nothing was pasted")
                            .arg(entries)
                            .arg(kPasteEntryLimit)
                            .toStdString());
}

} // namespace

std::vector<TTextItem> entries_from_mime(const QMimeData& data)
{
    const QString ours = QString::fromLatin1(kEntriesMimeType);
    if (data.hasFormat(ours)) {
        const QByteArray json = data.data(ours);
        // The size is checked before parsing, so that oversized data costs no parse; the entry
        // count is known only afterwards.
        check_bounds(json.size(), 0);
        QString error;
        // A damaged form of ours falls back to the text beside it.
        if (std::optional<Playlist> playlist = playlist_from_json(json, error)) {
            check_bounds(0, playlist->count());
            return playlist->take(0, playlist->count());
        }
    }
    if (!data.hasText())
        return {};
    const QString text = data.text();
    check_bounds(text.size(), 0);
    // The pair comes first in the pattern, so CR LF matches as one break. Empty parts are dropped:
    // "a", two breaks and "b" give two entries, while a line of blanks is kept as an entry.
    static const QRegularExpression line_break(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(line_break, Qt::SkipEmptyParts);
    check_bounds(0, lines.size());
    std::vector<TTextItem> entries;
    entries.reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines) {
        TTextItem entry;
        // Only the text is set; the other settings keep the defaults of TTextItem.
        entry.text = encode_text(line);
        entries.push_back(std::move(entry));
    }
    return entries;
}

EntryClipboard::EntryClipboard(TForm1& form) : QObject(&form), form_(form)
{
    // Each action goes in just before the same `before` action, so a menu shows them in the order
    // of the calls. The handler is a member pointer, which lets both menus run the same code.
    auto command = [this](QMenu* menu, QAction* before, const char* name, const QString& caption,
                          const QKeySequence& key, void (EntryClipboard::*handler)()) {
        auto* a = new QAction(caption, menu);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        menu->insertAction(before, a);
        form_.wire(a, &QAction::triggered, [this, handler] { (this->*handler)(); });
        return a;
    };
    // A platform may bind several keys to a standard command, or none: the first is taken, else
    // the fallback.
    auto standard = [](QKeySequence::StandardKey key, QKeyCombination fallback) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        return keys.isEmpty() ? QKeySequence(fallback) : keys.first();
    };
    const QKeySequence cut_key = standard(QKeySequence::Cut, Qt::CTRL | Qt::Key_X);
    const QKeySequence copy_key = standard(QKeySequence::Copy, Qt::CTRL | Qt::Key_C);
    const QKeySequence paste_key = standard(QKeySequence::Paste, Qt::CTRL | Qt::Key_V);
    const QKeySequence duplicate_key(Qt::CTRL | Qt::Key_D);

    // Edit menu: after Undo and Redo, as on every desktop.
    QMenu* edit = form.Ediut1;
    QAction* before = form.Additem1;
    Cut1 = command(edit, before, "Cut1", tr("Cu&t"), cut_key, &EntryClipboard::cut);
    Copy1 = command(edit, before, "Copy1", tr("&Copy"), copy_key, &EntryClipboard::copy);
    Paste1 = command(edit, before, "Paste1", tr("&Paste"), paste_key, &EntryClipboard::paste);
    // D, the usual letter, is Delete item's and Move Down's already.
    Duplicate1 = command(edit, before, "Duplicate1", tr("Dupl&icate"), duplicate_key, &EntryClipboard::duplicate);
    edit->insertSeparator(before)->setObjectName(QStringLiteral("N7"));

    // Context menu: after Add and Delete. Its keys act only while it is
    // open, the window's act everywhere else.
    QMenu* context = form.pm_lbox;
    before = form.N3;
    context->insertSeparator(before)->setObjectName(QStringLiteral("N8"));
    Cut2 = command(context, before, "Cut2", tr("Cu&t"), cut_key, &EntryClipboard::cut);
    Copy2 = command(context, before, "Copy2", tr("&Copy"), copy_key, &EntryClipboard::copy);
    Paste2 = command(context, before, "Paste2", tr("&Paste"), paste_key, &EntryClipboard::paste);
    Duplicate2 = command(context, before, "Duplicate2", tr("Dupl&icate"), duplicate_key, &EntryClipboard::duplicate);
    // The Edit menu's actions hold the same keys. If both sets were active in the window, Qt would
    // find the shortcut ambiguous and trigger neither.
    for (QAction* a : {Cut2, Copy2, Paste2, Duplicate2})
        a->setShortcutContext(Qt::WidgetShortcut);
}

void EntryClipboard::copy()
{
    // The edit ends before the entries are read, so the copy holds the text as edited. With
    // nothing selected the clipboard keeps what it had.
    form_.end_edit();
    if (form_.lb_list->Selection().empty())
        return;
    QGuiApplication::clipboard()->setMimeData(entries_to_mime(selected_entries(form_)));
}

void EntryClipboard::cut()
{
    form_.end_edit();
    if (form_.lb_list->Selection().empty())
        return;
    // Copied before the rows are deleted, as the selection is gone afterwards.
    QGuiApplication::clipboard()->setMimeData(entries_to_mime(selected_entries(form_)));
    // As Delete leaves it: the row that takes the first one's place is selected.
    delete_selected(form_, tr("Cut"));
}

void EntryClipboard::paste()
{
    form_.end_edit();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // This throws when the data is beyond the bounds, before the playlist, the list or the history
    // has been touched.
    std::vector<TTextItem> entries = entries_from_mime(*data);
    if (!entries.empty())
        insert_after_selection(std::move(entries), tr("Paste"));
}

void EntryClipboard::duplicate()
{
    form_.end_edit();
    if (form_.lb_list->Selection().empty())
        return;
    // Taken as a separate playlist first, and the clipboard is left as it was.
    Playlist copies = selected_entries(form_);
    insert_after_selection(copies.take(0, copies.count()), tr("Duplicate"));
}

void EntryClipboard::insert_after_selection(std::vector<TTextItem> entries, const QString& step)
{
    // The current row is read before the list changes, because the history is given the selection
    // from before the step.
    const int selection = form_.lb_list->ItemIndex();
    const std::vector<int>& rows = form_.lb_list->Selection();
    // With rows 2 and 5 selected, the entries go in at 6. Three of them then fill rows 6 to 8, and
    // 8 becomes the current row.
    const int at = rows.empty() ? form_.items.count() : rows.back() + 1;
    // Counted before the move below, which may leave the vector empty.
    const int count = static_cast<int>(entries.size());
    form_.items.insert(at, std::move(entries));
    // The list box must know the new count before rows in the added range are selected.
    form_.lb_list->setCount(form_.items.count());
    form_.history->inserted(at, count, selection, step);
    // The entries put in, the last the current row, so that the next paste
    // follows them.
    std::vector<int> added;
    for (int i = at; i < at + count; ++i)
        added.push_back(i);
    form_.lb_list->setSelection(std::move(added), at + count - 1);
    form_.lb_list->Invalidate();
}

} // namespace zelta
