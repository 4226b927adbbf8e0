/*
 * Offers unsaved drafts in a bar that takes its room from the playlist only while it shows. look()
 * reads the drafts folder, remembers the newest draft and whether there are others, and shows or
 * dismisses the bar. Recover and Discard act on what the last look() remembered, and Discard looks
 * again afterwards so that the next draft gets its turn.
 */
#include "app/draftbar.h"

#include "app/drafts.h"
#include "app/errorbox.h"
#include "app/form1.h"
#include "app/recover.h"
#include "view/listbox.h"
#include "view/plaintext.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace zelta {
namespace {

// The first text is named by its start, cut after a word where it can be.
constexpr int kShownCharacters = 20;

// "Welcome to the big summer market" is cut to its first 20 characters, "Welcome to the big s",
// then at the last space, giving "Welcome to the big…".
QString short_text(const QString& text)
{
    QString s = text.simplified(); // one line: breaks and tabs as spaces
    if (s.size() <= kShownCharacters)
        return s;
    s.truncate(kShownCharacters);
    const qsizetype space = s.lastIndexOf(u' ');
    // A space at index 6 or below would leave too little, so such a text is cut inside the word.
    if (space > kShownCharacters / 3)
        s.truncate(space);
    // Drops a comma or the like before the ellipsis. A start made up of punctuation alone leaves
    // just the ellipsis.
    while (!s.isEmpty() && (s.back().isSpace() || s.back().isPunct()))
        s.chop(1);
    return s + u'\u2026';
}

} // namespace

QString draft_bar_text(const DraftInfo& draft, const QDateTime& now)
{
    const QLocale locale;
    const QDateTime when = draft.time.toLocalTime();
    // Hours and minutes: some locales' short format has the seconds too.
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    // "HH:mm:ss" becomes "HH:mm".
    clock.remove(QStringLiteral(":ss"));
    QString time = locale.toString(when.time(), clock);
    // Both days are compared in local time; a draft from today shows only its clock time.
    if (when.date() != now.toLocalTime().date())
        time = locale.toString(when.date(), QLocale::ShortFormat) + u' ' + time;
    // tr() takes its count as an int, so a larger number is capped instead of wrapping.
    const int count = int(std::min<qint64>(draft.entries, INT_MAX));
    const QString entries = count == 1 ? DraftBar::tr("1 entry") : DraftBar::tr("%n entries", nullptr, count);
    const QString first = short_text(draft.first_text);
    if (first.isEmpty())
        return DraftBar::tr("An unsaved playlist from %1 (%2) can be recovered.").arg(time, entries);
    // One arg() call with all three strings fills them in a single pass, so a "%1" inside the
    // user's text stays as typed.
    return DraftBar::tr("An unsaved playlist from %1 (%2, \"%3\") can be recovered.").arg(time, entries, first);
}

DraftBar::DraftBar(TForm1& form, QWidget* parent, std::function<void(int)> room)
    : QFrame(parent), form_(form), room_(std::move(room))
{
    setObjectName(QStringLiteral("DraftBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    const QColor base = pal.color(QPalette::Base), mark = pal.color(QPalette::Highlight);
    // Four parts base colour to one part highlight: a red of 255 and one of 50 give (1020 + 50) /
    // 5 = 214.
    pal.setColor(QPalette::Window, QColor((base.red() * 4 + mark.red()) / 5, (base.green() * 4 + mark.green()) / 5,
                                          (base.blue() * 4 + mark.blue()) / 5));
    setPalette(pal);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    // The pictures are drawn when the bar first shows: most starts never show it.
    icon_ = new QLabel(this);
    icon_->setFixedSize(16, 16);
    layout->addWidget(icon_);
    message = plain_label(QString(), this); // a first text is the user's, never markup
    message->setObjectName(QStringLiteral("draft_message"));
    layout->addWidget(message, 1);
    recover_button = new QPushButton(tr("&Recover"), this);
    recover_button->setObjectName(QStringLiteral("draft_recover"));
    layout->addWidget(recover_button);
    discard_button = new QPushButton(tr("&Discard"), this);
    discard_button->setObjectName(QStringLiteral("draft_discard"));
    layout->addWidget(discard_button);
    close_button = new QToolButton(this);
    close_button->setObjectName(QStringLiteral("draft_close"));
    close_button->setAutoRaise(true);
    close_button->setAccessibleName(tr("Close"));
    close_button->setToolTip(tr("Close"));
    close_button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(close_button);
    setTabOrder(recover_button, discard_button);
    setTabOrder(discard_button, close_button);

    connect(recover_button, &QPushButton::clicked, this, guarded([this] { recover(); }));
    connect(discard_button, &QPushButton::clicked, this, guarded([this] { discard(); }));
    connect(close_button, &QToolButton::clicked, this, [this] { dismiss(); });
    // An explicitly hidden child stays hidden when its parent is shown, and dismiss() then has
    // nothing to do until look() shows the bar.
    hide();
}

void DraftBar::look()
{
    const DraftListing found = list_drafts(form_.drafts->folder());
    if (found.drafts.empty()) {
        dismiss();
        return;
    }
    const DraftInfo& newest = found.drafts.front();
    // The id is kept because the listing itself ends with this call.
    newest_ = newest.id;
    several_ = found.drafts.size() > 1;
    recover_button->setText(several_ ? tr("&Recover...") : tr("&Recover"));
    message->setText(draft_bar_text(newest, QDateTime::currentDateTime()));
    setAccessibleName(message->text());
    // Read before show(), so that the alert goes out when the bar appears and not when look()
    // merely changes its text.
    const bool was_shown = isVisible();
    if (close_button->icon().isNull()) {
        icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
        close_button->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    }
    room_(kHeight);
    show();
    if (!was_shown) {
        // Read out as it appears, as a desktop's notification bar is.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void DraftBar::dismiss()
{
    // isHidden() tells whether the bar itself was hidden, so its room is given back even while the
    // window is not on screen.
    if (isHidden())
        return;
    // The focus stays in the window when the bar goes from under it.
    const bool had_focus = isAncestorOf(QApplication::focusWidget());
    hide();
    room_(0);
    if (had_focus)
        form_.lb_list->setFocus(Qt::OtherFocusReason);
}

void DraftBar::recover()
{
    // Several drafts go through the list, a single one is recovered directly below; either way a
    // recovery ends in dismiss().
    if (several_ && !recover_unsaved_playlist(form_)) {
        look(); // nothing chosen; some may have been discarded in the list
        return;
    }
    if (!several_)
        recover_draft(form_, newest_);
    dismiss();
}

void DraftBar::discard()
{
    // Only the draft named in the bar goes, even when there are several. With two drafts, look()
    // then names the other and the button loses its dots; with none left it dismisses the bar.
    discard_draft(form_.drafts->folder(), newest_);
    look();
}

} // namespace zelta
