/*
 * Shows the drafts of one folder as a table and lets the user pick one to open or remove one.
 * reload() is the single place that fills the table: it runs at the end of the constructor and
 * again after a discard attempt. Each row carries its draft's id as hidden data, which
 * selected_id() reads back for both actions. Opening merely stores the id in chosen_ and accepts
 * the dialog, so loading is left to the caller, while discarding works on the folder at once,
 * under the draft's lock.
 */
#include "app/recoverdialog.h"

#include "app/errorbox.h"
#include "view/plaintext.h"
#include "model/codepage.h"
#include "model/errors.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zelta {

namespace {

enum Column { Time, File, Entries, FirstText };
// The id sits on the Time cell, under a role that is not displayed; reload() sets it and
// selected_id() must read the same column.
constexpr int kIdRole = Qt::UserRole;

// One line of the first text: line breaks and other controls as spaces.
QString one_line(QString text)
{
    // One space for each control, runs not merged: a carriage return and line feed become two
    // spaces.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace

RecoverDialog::RecoverDialog(QWidget* parent, QByteArray folder) : QDialog(parent), folder_(std::move(folder))
{
    setObjectName(QStringLiteral("RecoverDialog"));
    setWindowTitle(tr("Recover Unsaved Playlist"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Playlists of windows that ended before they were saved:"), this);
    layout->addWidget(intro);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("drafts"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels({tr("Time"), tr("File"), tr("Entries"), tr("First text")});
    intro->setBuddy(list);
    layout->addWidget(list);

    // However many drafts cannot be read, the dialog keeps its size: their
    // list scrolls, and the buttons stay in reach.
    skipped = plain_label(QString(), this);
    skipped->setWordWrap(true);
    skipped->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    skipped->setTextInteractionFlags(Qt::TextSelectableByMouse);
    skipped_area = new QScrollArea(this);
    skipped_area->setWidget(skipped);
    skipped_area->setWidgetResizable(true);
    skipped_area->setFrameShape(QFrame::NoFrame);
    skipped_area->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    layout->addWidget(skipped_area);

    auto* buttons = new QDialogButtonBox(this);
    open_button = buttons->addButton(tr("&Open"), QDialogButtonBox::AcceptRole);
    discard_button = buttons->addButton(tr("&Discard"), QDialogButtonBox::DestructiveRole);
    buttons->addButton(QDialogButtonBox::Close);
    open_button->setDefault(true);
    layout->addWidget(buttons);

    // Enter on the list and a double click arrive as activation.
    connect(list, &QTreeWidget::itemActivated, this, [this] { open_selected(); });
    connect(open_button, &QPushButton::clicked, this, [this] { open_selected(); });
    // discard_selected() throws when the lock is refused, and an exception must not pass through
    // Qt's signal delivery, hence the wrapper.
    connect(discard_button, &QPushButton::clicked, this, guarded([this] { discard_selected(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool any = !list->selectedItems().isEmpty();
        open_button->setEnabled(any);
        discard_button->setEnabled(any);
    });

    // Comes after the connections, as selecting the first row sets the buttons through
    // itemSelectionChanged.
    reload();
    resize(720, 320);
    if (const QScreen* shown_on = parent ? parent->screen() : screen())
        resize(size().boundedTo(shown_on->availableGeometry().size()));
}

void RecoverDialog::reload()
{
    const DraftListing found = list_drafts(folder_);
    list->clear();
    const QLocale locale;
    for (const DraftInfo& d : found.drafts) {
        auto* row = new QTreeWidgetItem(list);
        row->setData(Time, kIdRole, d.id);
        row->setText(Time, locale.toString(d.time.toLocalTime(), QLocale::ShortFormat));
        row->setText(File, d.file_name.isEmpty() ? tr("untitled") : visible_bidi_controls(QFile::decodeName(d.file_name)));
        row->setToolTip(File, plain_tooltip(row->text(File)));
        row->setText(Entries, locale.toString(d.entries));
        row->setTextAlignment(Entries, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(FirstText, visible_bidi_controls(one_line(d.first_text)));
    }
    // First text is left out: as the last column it takes the width that remains.
    for (int c : {Time, File, Entries})
        list->resizeColumnToContents(c);
    if (list->topLevelItemCount() > 0) {
        list->setCurrentItem(list->topLevelItem(0));
        list->topLevelItem(0)->setSelected(true);
    } else {
        // A table that was empty before sends no selection change, so the buttons are turned off
        // here.
        open_button->setEnabled(false);
        discard_button->setEnabled(false);
    }
    list->setFocus();
    skipped->setText(found.skipped.isEmpty() ? QString()
                                             : tr("Not listed, as they cannot be read:") + u'\n'
                                                   + found.skipped.join(u'\n'));
    skipped_area->setVisible(!found.skipped.isEmpty());
}

QByteArray RecoverDialog::selected_id() const
{
    const auto rows = list->selectedItems();
    return rows.isEmpty() ? QByteArray() : rows.front()->data(Time, kIdRole).toByteArray();
}

void RecoverDialog::open_selected()
{
    // With nothing selected the id is empty and the dialog stays open.
    chosen_ = selected_id();
    if (!chosen_.isEmpty())
        accept();
}

void RecoverDialog::discard_selected()
{
    const QByteArray id = selected_id();
    if (id.isEmpty())
        return;
    QString error;
    // Without the lock nothing is removed, and error holds the reason for the message below.
    auto lock = DraftLock::take(folder_, id, error);
    // Noted before reload(), which deletes the row items.
    const int row = list->indexOfTopLevelItem(list->selectedItems().front());
    if (lock)
        lock->discard();
    reload();
    if (list->topLevelItemCount() > 0) {
        // Selects the row that moved into the gap, or the new last one: after discarding row 2 of
        // rows 0 to 2, two remain and min(2, 1) gives 1.
        list->setCurrentItem(list->topLevelItem(std::min(row, list->topLevelItemCount() - 1)));
    }
    // Thrown last, so that the list is already up to date when the message appears.
    if (!lock)
        throw Exception(tr("Unable to discard the draft: %1").arg(error).toStdString());
}

} // namespace zelta
