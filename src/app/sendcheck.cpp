/*
 * Counts the playlist entries whose text the display shows otherwise than the window, and asks the
 * user what to do about them before a send. ready_to_send takes the count first and opens the
 * dialog only when it is above zero; the same count then goes into the dialog for its opening line
 * and for the rows it leaves out. The count and the list filter findings with the same
 * shows_differently test, so the two have to change together. Row heights depend on the width left
 * for the reasons, so they are worked out on each resize of the list's viewport and not once in
 * the constructor.
 */
#include "app/sendcheck.h"

#include "app/fittext.h"
#include "app/form1.h"
#include "app/uiseam.h"
#include "link/check.h"
#include "model/playlist.h"
#include "view/plaintext.h"
#include "view/warningmark.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace zelta {
namespace {

// The order matches the header labels set in the constructor.
enum Column { RowColumn, ShownColumn, WhyColumn };

// Characters of a received text listed; a longer one ends in "...".
constexpr size_t kShownBytes = 120;

// The room an item's text leaves on its two sides, as the style draws it.
constexpr int kCellMargins = 8;

// The findings of an entry that the display shows.
std::vector<Finding> display_findings(const TTextItem& item, int index)
{
    std::vector<Finding> found;
    check_entry(item, index, found);
    // An entry may have findings that leave the shown text alone; those are dropped here, so the
    // result can be empty even when has_finding is true.
    std::erase_if(found, [](const Finding& f) { return !shows_differently(f.kind); });
    return found;
}

QString shown_words(const TTextItem& item)
{
    const std::string received = received_text(item);
    // The limit is applied to the received bytes, before marked_text turns them into words for the
    // window. A text of 120 bytes is listed whole; one of 121 gives its first 120 and the dots.
    if (received.size() <= kShownBytes)
        return marked_text(received);
    return marked_text(std::string_view(received).substr(0, kShownBytes)) + QStringLiteral("...");
}

QString why_words(const TTextItem& item, const std::vector<Finding>& found)
{
    QStringList parts;
    bool cut = false;
    // One sentence per finding, joined by spaces. A cut anywhere among them adds a single closing
    // remark, however many cuts there are.
    for (const Finding& f : found) {
        parts << finding_message(item, f);
        cut |= f.kind == FindingKind::Cut;
    }
    if (cut)
        parts << SendCheckDialog::tr("Fitting does not shorten it.");
    return parts.join(u' ');
}

QIcon mark_icon(const WarningMark& mark) { return QIcon(QPixmap::fromImage(mark.image())); }

} // namespace

int rows_reading_differently(const Playlist& playlist)
{
    int count = 0;
    std::vector<Finding> found;
    for (const TTextItem& item : playlist.entries()) {
        // Entries without any finding skip the full check.
        if (!has_finding(item))
            continue;
        found.clear();
        // The index passed is 0 for every entry because only the kinds of the findings are looked
        // at here, not where they belong.
        check_entry(item, 0, found);
        // Adds one per entry, not per finding: an entry with three findings that show still counts
        // once.
        count += std::any_of(found.begin(), found.end(), [](const Finding& f) { return shows_differently(f.kind); });
    }
    return count;
}

SendCheckDialog::SendCheckDialog(QWidget* parent, const Playlist& playlist, int count) : QDialog(parent)
{
    setObjectName(QStringLiteral("SendCheckDialog"));
    setWindowTitle(tr("Send to the display"));
    auto* layout = new QVBoxLayout(this);

    const QLocale locale;
    const int total = playlist.count();
    intro = plain_label((total == 1 ? tr("%1 of 1 entry will read differently on the display.")
                                    : tr("%1 of %n entries will read differently on the display.", nullptr, total))
                            .arg(locale.toString(count)),
                        this);
    layout->addWidget(intro);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("rows"));
    list->setRootIsDecorated(false);
    // The reasons wrap in the width left to them (see eventFilter).
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The width of the last column is set by hand in eventFilter, so the header must not stretch
    // it as well.
    list->header()->setStretchLastSection(false);
    list->viewport()->installEventFilter(this);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHeaderLabels({tr("Row"), tr("The display shows"), tr("Why")});
    intro->setBuddy(list);
    layout->addWidget(list);

    // Rows that break the programme first, then the others, each in order.
    const QIcon error = mark_icon(WarningMark::error());
    const QIcon warning = mark_icon(WarningMark::standard());
    int listed = 0;
    // Two passes over the playlist share one limit, so the breaking rows take the places first.
    // With 450 breaking rows and 150 others, all 450 are listed and then the first 50 of the
    // others.
    for (bool breaking : {true, false}) {
        for (int i = 0; i < playlist.count() && listed < kListedRows; ++i) {
            const TTextItem& item = playlist.item_at(i);
            if (!has_finding(item) || breaks_programme(item) != breaking)
                continue;
            const std::vector<Finding> found = display_findings(item, i);
            // Keeps the rows in step with rows_reading_differently, which leaves such entries out
            // of count too.
            if (found.empty())
                continue;
            auto* row = new QTreeWidgetItem(list);
            row->setIcon(RowColumn, breaking ? error : warning);
            // Rows are numbered from 1 for the reader, while item_at counts from 0.
            row->setText(RowColumn, locale.toString(i + 1));
            const QString shown = QLatin1Char('"') + shown_words(item) + QLatin1Char('"');
            row->setText(ShownColumn, shown);
            row->setToolTip(ShownColumn, shown);
            row->setText(WhyColumn, why_words(item, found));
            for (int c : {RowColumn, ShownColumn, WhyColumn})
                row->setTextAlignment(c, Qt::AlignLeft | Qt::AlignTop);
            ++listed;
        }
    }
    list->resizeColumnToContents(RowColumn);
    // What the display shows is read whole: its column is as wide as the
    // widest text, and the dialog grows to hold it (a scroll bar past the
    // screen's width).
    const QFontMetrics fm(list->font());
    int shown_width = 220;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown_width = std::max(shown_width, fm.horizontalAdvance(list->topLevelItem(i)->text(ShownColumn)) + kCellMargins);
    list->setColumnWidth(ShownColumn, shown_width);

    // With a count of 620 and 500 rows listed, the line beneath speaks of 120 more. When every row
    // is listed the difference is 0 and the label stays hidden.
    const int unlisted = count - listed;
    more = plain_label(unlisted == 1 ? tr("... and 1 more row.") : tr("... and %n more rows.", nullptr, unlisted), this);
    more->setVisible(count > listed);
    layout->addWidget(more);

    auto* buttons = new QDialogButtonBox(this);
    fit_button = buttons->addButton(tr("&Fit Texts and Send"), QDialogButtonBox::AcceptRole);
    as_is_button = buttons->addButton(tr("Send &As Is"), QDialogButtonBox::AcceptRole);
    cancel_button = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    fit_button->setObjectName(QStringLiteral("fit"));
    as_is_button->setObjectName(QStringLiteral("as_is"));
    cancel_button->setObjectName(QStringLiteral("cancel"));
    fit_button->setDefault(true);
    fit_button->setFocus();
    layout->addWidget(buttons);
    // Both sending buttons have the accept role, so the role alone could not tell them apart. Each
    // click ends the dialog with its own result, which ready_to_send switches on.
    connect(fit_button, &QPushButton::clicked, this, [this] { done(FitAndSend); });
    connect(as_is_button, &QPushButton::clicked, this, [this] { done(SendAsIs); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    // Room for the reasons beside the texts, within the screen.
    int width = std::max(760, list->columnWidth(RowColumn) + shown_width + 320);
    // The screen's width wins over the wished width; texts wider than that are reached by the
    // list's scroll bar.
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width());
    resize(width, 360);
}

bool SendCheckDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The reasons take the rest of the list's width, and each row the
    // height its reason needs there.
    if (watched == list->viewport() && event->type() == QEvent::Resize) {
        // With a viewport of 740, a row column of 40 and a text column of 220, the reasons get
        // 480. If less than 120 is left they still get 120, and the list scrolls sideways.
        const int rest = list->viewport()->width() - list->columnWidth(RowColumn) - list->columnWidth(ShownColumn);
        list->setColumnWidth(WhyColumn, std::max(rest, 120));
        // Must follow the new column width, since the heights are measured from it.
        fit_row_heights();
    }
    return QDialog::eventFilter(watched, event);
}

void SendCheckDialog::fit_row_heights()
{
    const QFontMetrics fm(list->font());
    // The item's own margins, as the style draws them.
    const int width = std::max(list->columnWidth(WhyColumn) - kCellMargins, 40);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        // The height of 100000 is only a bound too large to matter: the text wraps at the width,
        // and the rectangle returned tells how tall it became. An empty reason still gets the
        // height of one line.
        const QRect needed = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, row->text(WhyColumn));
        // (A size hint needs a width to count.)
        row->setSizeHint(WhyColumn, QSize(width, std::max(needed.height(), fm.height()) + 4));
    }
    list->doItemsLayout(); // the view keeps row heights until asked
}

bool ready_to_send(TForm1& form)
{
    // The usual case ends here without a dialog: no entry reads differently, so the send may go
    // on.
    const int count = rows_reading_differently(form.items);
    if (count == 0)
        return true;
    SendCheckDialog dialog(&form, form.items, count);
    switch (ui().run_dialog(dialog)) {
    case SendCheckDialog::FitAndSend:
        // The texts are changed before returning, so a caller that sends the form's items
        // afterwards sends the fitted ones.
        fit_all_texts(form);
        return true;
    case SendCheckDialog::SendAsIs:
        return true;
    // Cancel, Escape and closing the dialog all give the rejected result and land here.
    default:
        return false;
    }
}

} // namespace zelta
