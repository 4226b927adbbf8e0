/*
 * Edits the weekly rules and default playlist of each sign, and of all signs of a place, and
 * switches the unattended run on and off. The schedules read at opening stay in book_ as the
 * baseline. An edit changes the copy in edited_, marks it in changed_ and ends in refresh(), which
 * fills the list, the rule's fields and the week picture again. save() checks the marked copies,
 * compares the file with the baseline and only then writes. Questions to the service manager go
 * through ask_manager() to a background thread, and show_unattended() puts the answer on the
 * screen. While showing_ is set, filling the fields does not count as an edit.
 */
#include "app/scheduledialog.h"

#include "app/timefield.h"

#include "app/copyrules.h"
#include "app/heldport.h"
#include "app/offthread.h"
#include "app/playlistfolder.h"
#include "app/uiseam.h"
#include "files/fileio.h"
#include "files/playlistfile.h"
#include "model/errors.h"
#include "signs/rulecheck.h"
#include "signs/scheduleinstall.h"
#include "signs/urgent.h"
#include "view/weekpicture.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelta {

namespace {

// Monday first: index d here is day button d and bit d of a rule's days. The names are only marked
// for translation, since a static table is built before a translator is there; tr() in the
// constructor looks them up.
const char* const kDayNames[] = {QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Mon"), QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Tue"),
                                 QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Wed"), QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Thu"),
                                 QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Fri"), QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Sat"),
                                 QT_TRANSLATE_NOOP("zelta::ScheduleDialog", "Sun")};

// How a rule's texts are sent, in the order the chooser lists them.
enum TextsChoice { RefuseBreaking, FitFirst, SendAsIs };

// Minutes since midnight, as rules keep their times: 08:30 gives 510. Seconds are dropped.
int minutes(QTime t) { return t.hour() * 60 + t.minute(); }
// The way back from minutes(): 510 gives 08:30. The hour wraps, so 1440 gives 00:00 instead of an
// invalid time.
QTime clock(int minutes) { return QTime((minutes / 60) % 24, minutes % 60); }

// The sign's urgent message in force at now, with the texts of its
// programme (none when the programme cannot be read: the band still shows).
std::optional<UrgentBand> urgent_band(const Sign& sign, int64_t now)
{
    const std::optional<UrgentMessage> m = urgent_in_force(sign, now);
    if (!m)
        return std::nullopt;
    // The end is set before the programme is read, so a programme that fails to read still leaves
    // a band with its right length.
    UrgentBand band{{}, m->until};
    Playlist programme;
    try {
        if (read_playlist_file(m->path, programme))
            for (const TTextItem& entry : programme.entries())
                band.texts.push_back(entry.text);
    } catch (const Exception&) {
    }
    return band;
}

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression. The object name is what findChild() looks for.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Builds the widgets, fills them and only then connects them. first is the date the week bar
// starts from and now is in seconds; both are given by the caller, so the dialog can be opened at
// a chosen moment.
ScheduleDialog::ScheduleDialog(QWidget* parent, QDate first, const QTimeZone& zone, int64_t now)
    : QDialog(parent), book_(load_schedules()), first_(first), zone_(zone), now_(now)
{
    setObjectName(QStringLiteral("ScheduleDialog"));
    setWindowTitle(tr("Schedule"));
    // The real clock at opening. now_ms() adds the time gone by since then to the given now.
    opened_ms_ = QDateTime::currentMSecsSinceEpoch();
    // Precise: a coarse timer may be late by 5% of its interval, minutes
    // for a message of hours.
    urgent_end_.setSingleShot(true);
    urgent_end_.setTimerType(Qt::PreciseTimer);
    connect(&urgent_end_, &QTimer::timeout, this, &ScheduleDialog::show_week);
    connect(&records_, &RecordWatch::changed, this, &ScheduleDialog::show_week);
    // edited_, changed_ and the entries of signs_ share one index: first the signs in the order of
    // book_.signs, then the places in every_places_. Code that reads the chooser's index relies on
    // this, so a new entry has to go into all three.
    edited_ = book_.own; // the rules for every sign are kept apart from a sign's own
    changed_.assign(edited_.size(), false);
    auto* layout = new QVBoxLayout(this);

    signs_ = named(new QComboBox(this), "signs");
    for (const Sign& s : book_.signs)
        signs_->addItem(s.name);
    // After the signs, the rules and default for all signs of a place,
    // edited as a sign's own are.
    for (SignPlace p : {SignPlace::User, SignPlace::Machine}) {
        // A place is offered when it has a sign, or when rules or a default for all its signs are
        // already kept, so that these can be edited even with no sign there.
        const SignSchedule& every = book_.every[int(p)];
        const bool used = std::any_of(book_.signs.begin(), book_.signs.end(), [&](const Sign& s) { return s.place == p; });
        if (used || !every.rules.empty() || !every.default_playlist.isEmpty())
            every_places_.push_back(p);
    }
    for (SignPlace p : every_places_) {
        // The system's entry is told apart only when both places are listed; a single place is
        // just "All signs".
        signs_->addItem(every_places_.size() > 1 && p == SignPlace::Machine ? tr("All signs (system)") : tr("All signs"));
        edited_.push_back(book_.every[int(p)]);
        changed_.push_back(false);
    }
    auto* top = new QFormLayout;
    auto* sign_row = new QHBoxLayout;
    sign_row->addWidget(signs_, 1);
    copy_ = named(new QPushButton(tr("&Copy Rules To..."), this), "copyRules");
    sign_row->addWidget(copy_);
    auto* sign_label = new QLabel(tr("&Sign:"), this);
    sign_label->setBuddy(signs_);
    top->addRow(sign_label, sign_row);
    layout->addLayout(top);

    auto* rules_row = new QHBoxLayout;
    rules_ = named(new QListWidget(this), "rules");
    rules_->setMaximumHeight(110);
    rules_row->addWidget(rules_, 1);
    auto* rule_buttons = new QVBoxLayout;
    add_ = named(new QPushButton(tr("&Add..."), this), "add");
    remove_ = named(new QPushButton(tr("Re&move"), this), "remove");
    up_ = named(new QPushButton(tr("Move &Up"), this), "up");
    down_ = named(new QPushButton(tr("Move &Down"), this), "down");
    for (QPushButton* b : {add_, remove_, up_, down_})
        rule_buttons->addWidget(b);
    rule_buttons->addStretch();
    rules_row->addLayout(rule_buttons);
    layout->addWidget(new QLabel(tr("Rules (a later rule wins; rules with dates win over rules without):"), this));
    layout->addLayout(rules_row);

    auto* rule_form = new QFormLayout;
    // A label whose & letter moves the focus to the widget it names. It is needed where the form's
    // row holds a layout, for which the form cannot pick the widget itself.
    auto buddy = [this](const QString& text, QWidget* widget) {
        auto* label = new QLabel(text, this);
        label->setBuddy(widget);
        return label;
    };
    auto* day_row = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        days_[d] = new QToolButton(this);
        days_[d]->setObjectName(QStringLiteral("day%1").arg(d));
        days_[d]->setText(tr(kDayNames[d]));
        days_[d]->setCheckable(true);
        mark_when_pressed(*days_[d]);
        day_row->addWidget(days_[d]);
    }
    day_row->addStretch();
    rule_form->addRow(tr("Days:"), day_row);
    auto* time_row = new QHBoxLayout;
    from_ = named(new TimeField(this), "from");
    to_ = named(new TimeField(this), "to");
    time_row->addWidget(from_);
    time_row->addWidget(new QLabel(tr("to"), this));
    time_row->addWidget(to_);
    time_row->addStretch();
    rule_form->addRow(buddy(tr("&From:"), from_), time_row);
    auto* date_row = new QHBoxLayout;
    dated_ = named(new QCheckBox(tr("O&nly on the dates"), this), "dated");
    first_date_ = named(new QDateEdit(this), "first");
    last_date_ = named(new QDateEdit(this), "last");
    for (QDateEdit* d : {first_date_, last_date_})
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_row->addWidget(dated_);
    date_row->addWidget(first_date_);
    date_row->addWidget(new QLabel(tr("to"), this));
    date_row->addWidget(last_date_);
    yearly_ = named(new QCheckBox(tr("Every year (mont&h-day)"), this), "yearly");
    date_row->addWidget(yearly_);
    date_row->addStretch();
    rule_form->addRow(QString(), date_row);
    // Each Browse button has a letter of its own.
    auto file_row = [this](QLineEdit*& edit, const char* name, const char* button, const QString& text) {
        auto* row = new QHBoxLayout;
        edit = named(new QLineEdit(this), name);
        auto* browse = named(new QPushButton(text, this), button);
        row->addWidget(edit, 1);
        row->addWidget(browse);
        // The click handler outlives this call, so it captures the pointer's value. A capture by
        // reference would hang on the parameter edit, which is gone once file_row returns.
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target] { choose_playlist(target); });
        return row;
    };
    QHBoxLayout* playlist_row = file_row(playlist_, "playlist", "browse", tr("&Browse..."));
    rule_form->addRow(buddy(tr("&Playlist:"), playlist_), playlist_row);
    // As zeltactl schedule add --refuse, --fit or --as-is keeps them.
    texts_ = named(new QComboBox(this), "texts");
    // The order must stay that of TextsChoice: show_rule() sets this index and rule_edited() reads
    // it as that enum.
    texts_->addItem(tr("Refuse a programme that breaks the display"));
    texts_->addItem(tr("Fit the texts first"));
    texts_->addItem(tr("Send as is"));
    rule_form->addRow(buddy(tr("&Texts:"), texts_), texts_);
    rule_warnings_ = named(new QLabel(this), "rule_warnings");
    // A label left to itself guesses whether its text is markup. Plain text shows a file name with
    // < or & in it as it is written.
    rule_warnings_->setTextFormat(Qt::PlainText);
    rule_warnings_->setWordWrap(true);
    rule_warnings_->hide();
    rule_form->addRow(rule_warnings_);
    QHBoxLayout* default_row = file_row(default_, "default", "browse_default", tr("Br&owse...", "the default's playlist"));
    rule_form->addRow(buddy(tr("D&efault:"), default_), default_row);
    default_->setPlaceholderText(tr("none: nothing is sent outside the rules"));
    layout->addLayout(rule_form);

    week_bar_ = named(new WeekBar(first_, this), "weekBar");
    layout->addWidget(week_bar_);
    picture_ = named(new WeekPicture(this), "week");
    layout->addWidget(picture_, 1);

    auto* unattended_row = new QHBoxLayout;
    unattended_ = named(new QCheckBox(tr("&Run unattended"), this), "unattended");
    next_ = named(new QLabel(this), "next");
    next_->setTextFormat(Qt::PlainText);
    next_->setWordWrap(true);
    unattended_row->addWidget(unattended_);
    unattended_row->addWidget(next_, 1);
    layout->addLayout(unattended_row);
    held_ = named(new QLabel(this), "held");
    held_->setTextFormat(Qt::PlainText);
    held_->setWordWrap(true);
    held_->hide();
    layout->addWidget(held_);

    problems_ = new QLabel(this);
    problems_->setTextFormat(Qt::PlainText);
    problems_->setWordWrap(true);
    QStringList problems;
    for (const std::string& p : book_.problems)
        problems << QString::fromStdString(p);
    problems_->setText(problems.join(QLatin1Char('\n')));
    problems_->setVisible(!problems.isEmpty());
    layout->addWidget(problems_);

    // As the desktop's dialogs have them: OK saves and closes, Apply saves
    // and stays, Cancel closes without saving.
    auto* buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel,
                                               this),
                          "buttons");
    // accept() follows only a save that succeeded. After a failure the dialog stays open with the
    // edits still in it.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected last, so filling the widgets above sends nothing into the slots. The price is that
    // the first sign's choice goes unheard too, hence the call of show_sign() below.
    connect(signs_, &QComboBox::currentIndexChanged, this, &ScheduleDialog::show_sign);
    connect(week_bar_, &WeekBar::weekChosen, this, &ScheduleDialog::show_week);
    connect(rules_, &QListWidget::currentRowChanged, this, &ScheduleDialog::show_rule);
    connect(add_, &QPushButton::clicked, this, &ScheduleDialog::add_rule);
    connect(copy_, &QPushButton::clicked, this, &ScheduleDialog::copy_rules);
    connect(remove_, &QPushButton::clicked, this, &ScheduleDialog::remove_rule);
    connect(up_, &QPushButton::clicked, this, [this] { move_rule(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { move_rule(1); });
    for (QToolButton* b : days_)
        connect(b, &QToolButton::toggled, this, &ScheduleDialog::rule_edited);
    connect(from_, &QTimeEdit::timeChanged, this, &ScheduleDialog::rule_edited);
    connect(to_, &QTimeEdit::timeChanged, this, &ScheduleDialog::rule_edited);
    connect(dated_, &QCheckBox::toggled, this, &ScheduleDialog::rule_edited);
    connect(yearly_, &QCheckBox::toggled, this, &ScheduleDialog::rule_edited);
    connect(first_date_, &QDateEdit::dateChanged, this, &ScheduleDialog::rule_edited);
    connect(last_date_, &QDateEdit::dateChanged, this, &ScheduleDialog::rule_edited);
    // textEdited comes from the user's typing and not from setText(). That keeps show_rule() out
    // of rule_edited() here, and it is why choose_playlist() calls the slot by hand.
    connect(playlist_, &QLineEdit::textEdited, this, &ScheduleDialog::rule_edited);
    connect(texts_, &QComboBox::currentIndexChanged, this, &ScheduleDialog::rule_edited);
    connect(default_, &QLineEdit::textEdited, this, &ScheduleDialog::default_edited);
    connect(unattended_, &QCheckBox::toggled, this, &ScheduleDialog::unattended_toggled);

    show_sign(signs_->currentIndex());
    // The opening question only reads the state and installs nothing. Until its answer is in, the
    // tick is disabled.
    ask_manager([] { return UnattendedAnswer{read_unattended_state(false), QString()}; });
}

// Notes on the port the window holds, for the signs that have something scheduled. It goes by the
// schedules as read at opening; edits made in the dialog do not change the notes.
void ScheduleDialog::setWindowPort(const QString& port)
{
    std::vector<Sign> scheduled;
    for (size_t i = 0; i < book_.signs.size(); ++i)
        if (!book_.schedules[i].rules.empty() || !book_.schedules[i].default_playlist.isEmpty())
            scheduled.push_back(book_.signs[i]);
    const QStringList notes = held_port_notes(scheduled, port);
    held_->setText(notes.join(QLatin1Char('\n')));
    held_->setVisible(!notes.isEmpty());
}

// The edited schedule behind the chooser's entry, null when nothing is chosen. edited_ does not
// grow after the constructor, so the pointer outlasts edits to the schedule itself.
SignSchedule* ScheduleDialog::current()
{
    const int i = signs_->currentIndex();
    return i >= 0 && size_t(i) < edited_.size() ? &edited_[size_t(i)] : nullptr;
}

const SignSchedule* ScheduleDialog::schedule() const
{
    const int i = signs_->currentIndex();
    return i >= 0 && size_t(i) < edited_.size() ? &edited_[size_t(i)] : nullptr;
}

// Null when there is no sign or no selected row. The pointer goes into the rules vector: after an
// erase or an insertion it must not be used any more.
ScheduleRule* ScheduleDialog::current_rule()
{
    SignSchedule* s = current();
    const int row = rules_->currentRow();
    return s && row >= 0 && size_t(row) < s->rules.size() ? &s->rules[size_t(row)] : nullptr;
}

// Reads the chooser itself and ignores the argument, so the constructor can call it too. It
// selects the first rule, or none (-1) when the sign has no rules.
void ScheduleDialog::show_sign(int)
{
    const SignSchedule* s = current();
    showing_ = true;
    default_->setText(s ? QFile::decodeName(s->default_playlist) : QString());
    default_->setEnabled(s);
    add_->setEnabled(s);
    const int i = signs_->currentIndex();
    // Off for an all-signs entry and for a sign alone in its place. s is tested first: without a
    // sign i is -1, and as a size_t it would be a huge index.
    copy_->setEnabled(s && size_t(i) < book_.signs.size() && !copy_targets(size_t(i)).empty());
    showing_ = false;
    refresh(s && !s->rules.empty() ? 0 : -1);
}

// The list and the picture again from the edited schedule.
void ScheduleDialog::refresh(int select)
{
    const SignSchedule* s = current();
    // clear() and setCurrentRow() both report row changes. With showing_ set, show_rule() returns
    // at once for these, and the one call below fills the fields when the list is complete.
    showing_ = true;
    rules_->clear();
    if (s)
        for (size_t n = 0; n < s->rules.size(); ++n) {
            const ScheduleRule& r = s->rules[n];
            // The last three values are put in by one arg() call, so a % in one of them is not
            // taken for a place to fill.
            QString line = tr("%1. %2 %3-%4").arg(n + 1).arg(days_words(r.days), clock_text(r.from), clock_text(r.to));
            if (r.dated())
                line += QLatin1Char(' ') + dates_words(r);
            line += QLatin1String("  ") + QFile::decodeName(r.playlist);
            if (r.fit)
                line += QLatin1String("  ") + tr("(fit)");
            if (r.as_is)
                line += QLatin1String("  ") + tr("(as is)");
            rules_->addItem(line);
        }
    rules_->setCurrentRow(select);
    showing_ = false;
    show_rule(select);
    show_week();
}

// The given now in milliseconds plus the time since opening. With now at 1000 and the dialog open
// for 2500 ms it gives 1002500.
int64_t ScheduleDialog::now_ms() const
{
    return now_ * 1000 + (QDateTime::currentMSecsSinceEpoch() - opened_ms_);
}

// Draws the week for the chosen entry and sets the timer for the end of its urgent message.
// Besides refresh(), the week bar, the record watch and that timer call it, so it reads all it
// needs afresh.
void ScheduleDialog::show_week()
{
    const SignSchedule* s = current();
    // Without a chosen entry this is -1 turned into a huge number. It does no harm only because s
    // is null then and each use below tests s first.
    const size_t i = size_t(signs_->currentIndex());
    const int64_t now = this->now();
    // A sign's own message; the rules for all signs have none.
    std::optional<UrgentBand> band = s && i < book_.signs.size() ? urgent_band(book_.signs[i], now) : std::nullopt;
    if (band) {
        // Just after the end, when the message is no longer in force.
        const int64_t ms = band->until * 1000 - now_ms() + 50;
        // The 50 ms put the redraw past the end: with 10 s left the timer runs 10050 ms. An end
        // already gone is clamped to 0 and redraws at once. The redraw looks for a message again
        // and either starts the timer anew or stops it.
        urgent_end_.start(int(std::clamp<int64_t>(ms, 0, kUrgentLongest * 1000)));
    } else {
        urgent_end_.stop();
    }
    picture_->setUrgent(std::move(band));
    // No entry gives an empty week, an all-signs entry its own rules alone, and a sign its edited
    // rules joined with those for all signs of its place. The joined ones come from book_, so
    // unsaved edits to them show only under their own entry.
    picture_->setSchedule(!s                           ? SignSchedule{}
                          : i >= book_.signs.size() ? *s
                                                    : with_every_sign(*s, book_.every[int(book_.signs[i].place)]),
                          week_bar_->week(), zone_, now);
}

// Fills the fields from the selected rule, or blanks and disables them when there is none. It
// leaves early while refresh() rebuilds the list, and sets showing_ itself so that the setters
// below do not come back through rule_edited() and store half-filled fields.
void ScheduleDialog::show_rule(int)
{
    if (showing_)
        return;
    const ScheduleRule* r = current_rule();
    const SignSchedule* s = current();
    showing_ = true;
    for (int d = 0; d < 7; ++d) {
        days_[d]->setChecked(r && (r->days & (1u << d)));
        days_[d]->setEnabled(r);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{from_, to_, dated_, playlist_, texts_, remove_})
        w->setEnabled(r);
    from_->setTime(clock(r ? r->from : 0));
    to_->setTime(clock(r ? r->to : 0));
    dated_->setChecked(r && r->dated());
    // A dated rule is looked at in its week.
    // Dates every year: their days in the year shown.
    const QDate first = r && r->yearly ? QDate(week_bar_->week().year(), r->first.month(), r->first.day())
                        : r            ? r->first
                                       : QDate();
    // The week moves only when the rule's first day lies outside it. With the week of 2024-07-01
    // shown, 07-07 stays and 07-08 moves on.
    if (r && r->dated() && first.isValid() && (first < week_bar_->week() || first > week_bar_->week().addDays(6)))
        week_bar_->setWeek(first);
    const QDate today = QDate::currentDate();
    const bool yearly = r && r->dated() && r->yearly;
    yearly_->setChecked(yearly);
    yearly_->setEnabled(r && r->dated());
    for (QDateEdit* d : {first_date_, last_date_}) {
        // Every year: month and day only; the year kept (2000) is no one's business.
        d->setDisplayFormat(yearly ? QStringLiteral("MM-dd") : QStringLiteral("yyyy-MM-dd"));
        d->setEnabled(r && r->dated());
    }
    // A rule without dates shows today in both fields, so ticking the box starts from a range of
    // one day, today.
    first_date_->setDate(r && r->dated() ? r->first : today);
    last_date_->setDate(r && r->dated() ? r->last : today);
    playlist_->setText(r ? QFile::decodeName(r->playlist) : QString());
    // fit is asked first, so it decides should a rule carry both marks.
    texts_->setCurrentIndex(r && r->fit ? FitFirst : r && r->as_is ? SendAsIs : RefuseBreaking);
    const QStringList warnings = r ? rule_warnings(*r, rules_->currentRow() + 1) : QStringList();
    rule_warnings_->setText(warnings.join(QLatin1Char('\n')));
    rule_warnings_->setVisible(!warnings.isEmpty());
    // Precedence: a rule moves only among rules of its kind.
    const int row = rules_->currentRow();
    // Reads r without a test of its own; both calls below check r first and must keep doing so.
    auto same_kind = [&](int other) {
        return s && other >= 0 && size_t(other) < s->rules.size() && s->rules[size_t(other)].dated() == r->dated();
    };
    up_->setEnabled(r && same_kind(row - 1));
    down_->setEnabled(r && same_kind(row + 1));
    showing_ = false;
}

// Takes over all fields at once, whichever of them changed, and then rebuilds the list and the
// picture. Calls made while the fields are being filled, or with no rule selected, are dropped.
void ScheduleDialog::rule_edited()
{
    ScheduleRule* r = current_rule();
    if (showing_ || !r)
        return;
    uint8_t days = 0;
    for (int d = 0; d < 7; ++d)
        if (days_[d]->isChecked())
            days |= uint8_t(1u << d);
    r->days = days;
    r->from = minutes(from_->time());
    r->to = minutes(to_->time());
    r->playlist = QFile::encodeName(playlist_->text());
    // Both marks come from one index, so at most one of them is set; RefuseBreaking leaves both
    // off.
    r->fit = texts_->currentIndex() == FitFirst;
    r->as_is = texts_->currentIndex() == SendAsIs;
    // Noted before the dates are overwritten, for the comparison below that finds a change of
    // kind.
    const bool was_dated = r->dated();
    if (dated_->isChecked() && yearly_->isChecked()) {
        // Kept in 2000, a leap year, so that 02-29 stays a day; a range
        // may run across New Year.
        auto in_2000 = [](QDate d) { return QDate(2000, d.month(), d.day()); };
        // Last may come out before first, and is left so: 2025-12-24 to 2026-01-02 is kept as
        // 2000-12-24 to 2000-01-02, the range across New Year.
        r->first = in_2000(first_date_->date());
        r->last = in_2000(last_date_->date());
        r->yearly = true;
    } else if (dated_->isChecked()) {
        QDate first = first_date_->date(), last = last_date_->date();
        // The fields still hold the dates of 2000. In 2025, 12-24 to 01-02 first becomes
        // 2025-12-24 and 2025-01-02; last is then before first and goes on to 2026-01-02. In a
        // year that is not a leap year, 02-29 becomes 02-28.
        if (r->yearly) { // every year no more: this year's dates
            const QDate today = QDate::currentDate();
            auto in_year = [](QDate d, int year) {
                return QDate::isLeapYear(year) || d.month() != 2 || d.day() != 29 ? QDate(year, d.month(), d.day())
                                                                                   : QDate(year, 2, 28);
            };
            first = in_year(first, today.year());
            last = in_year(last, first.year());
            if (last < first) // across New Year
                last = in_year(last, first.year() + 1);
        }
        // Without the yearly mark a backward range has no meaning: last is pulled up to first,
        // which leaves one day.
        if (last < first)
            last = first;
        r->first = first;
        r->last = last;
        r->yearly = false;
    } else {
        r->first = r->last = QDate();
        r->yearly = false;
    }
    changed_[size_t(signs_->currentIndex())] = true;
    int row = rules_->currentRow();
    if (r->dated() != was_dated) { // its kind changed: to the end of its kind
        SignSchedule* s = current();
        // Copied out first, because the erase below makes r invalid. add_rule() gives the row the
        // rule landed on, and that row is selected so the user goes on editing the same rule.
        ScheduleRule moved = *r;
        s->rules.erase(s->rules.begin() + row);
        row = s->add_rule(std::move(moved));
    }
    refresh(row);
}

// As rule_edited() for the default playlist; the selected rule stays selected.
void ScheduleDialog::default_edited()
{
    if (SignSchedule* s = current(); s && !showing_) {
        s->default_playlist = QFile::encodeName(default_->text());
        changed_[size_t(signs_->currentIndex())] = true;
        refresh(rules_->currentRow());
    }
}

// The other signs of sign i's place, as indexes into book_.signs. i must be a sign's index, not
// that of an all-signs entry.
std::vector<size_t> ScheduleDialog::copy_targets(size_t i) const
{
    std::vector<size_t> to;
    for (size_t j = 0; j < book_.signs.size(); ++j)
        if (j != i && book_.signs[j].place == book_.signs[i].place)
            to.push_back(j);
    return to;
}

// Copies of the chosen sign's own rules and default replace the ticked
// signs' own, as any edit here: saved by OK or Apply, gone on Cancel.
void ScheduleDialog::copy_rules()
{
    const int index = signs_->currentIndex();
    if (index < 0 || size_t(index) >= book_.signs.size())
        return;
    const size_t from = size_t(index);
    const std::vector<size_t> targets = copy_targets(from);
    // Built in the order of targets, since the dialog's chosen() are positions in this list:
    // position 1 means targets[1], not sign 1.
    QStringList names;
    for (size_t j : targets)
        names << book_.signs[j].name;
    CopyRulesDialog ask(this, book_.signs[from].name, names);
    if (ui().run_dialog(ask) != QDialog::Accepted)
        return;
    for (size_t t : ask.chosen()) {
        if (t >= targets.size())
            continue;
        // Only the rules and the default are copied. The target keeps its own sign field, by which
        // save() finds its entry in the file.
        SignSchedule& to = edited_[targets[t]];
        to.rules = edited_[from].rules;
        to.default_playlist = edited_[from].default_playlist;
        changed_[targets[t]] = true;
    }
    refresh(rules_->currentRow());
}

// Serves both Browse buttons. The dialog opens at the file already named, or in the playlist
// folder when the field is empty; a cancelled choice changes nothing.
void ScheduleDialog::choose_playlist(QLineEdit* target)
{
    const QString file = ui().get_open_file_name(this, tr("Playlist (*.zvl)"),
                                                   target->text().isEmpty() ? playlist_folder() : target->text());
    if (file.isEmpty())
        return;
    // Stored as an absolute path, so it does not depend on the folder the dialog was started in.
    // setText() does not send textEdited, hence the direct call of the matching slot below.
    target->setText(QFile::decodeName(absolute_file_path(QFile::encodeName(file))));
    if (target == default_)
        default_edited();
    else
        rule_edited();
}

// The playlist is asked for first, so cancelling leaves no half-made rule behind. The new rule is
// selected by the row add_rule() returns, which need not be the last one.
void ScheduleDialog::add_rule()
{
    SignSchedule* s = current();
    if (!s)
        return;
    const QString file = ui().get_open_file_name(this, tr("Playlist (*.zvl)"), playlist_folder());
    if (file.isEmpty())
        return;
    ScheduleRule r;
    r.days = 0x1F; // weekdays, 08:00-17:00: a start to change
    r.from = 8 * 60;
    r.to = 17 * 60;
    r.playlist = absolute_file_path(QFile::encodeName(file));
    r.fit = true; // Czech texts read right unless told otherwise
    const int row = s->add_rule(std::move(r));
    changed_[size_t(signs_->currentIndex())] = true;
    refresh(row);
}

void ScheduleDialog::remove_rule()
{
    SignSchedule* s = current();
    const int row = rules_->currentRow();
    // A rule here also means that s is set and row is in range, which the erase below relies on.
    if (!current_rule())
        return;
    s->rules.erase(s->rules.begin() + row);
    changed_[size_t(signs_->currentIndex())] = true;
    // The rule that moved up into the gap is selected, or the new last one: of three rules with
    // row 2 removed, min(2, 1) gives 1. When the only rule goes, min(0, -1) gives -1, no
    // selection.
    refresh(std::min(row, int(s->rules.size()) - 1));
}

// by is -1 or +1. As a later rule wins, moving down gives a rule more weight. Rules with dates and
// rules without do not change places, and a move past either end does nothing.
void ScheduleDialog::move_rule(int by)
{
    SignSchedule* s = current();
    const int row = rules_->currentRow();
    if (!current_rule() || row + by < 0 || size_t(row + by) >= s->rules.size()
        || s->rules[size_t(row)].dated() != s->rules[size_t(row + by)].dated())
        return;
    std::swap(s->rules[size_t(row)], s->rules[size_t(row + by)]);
    changed_[size_t(signs_->currentIndex())] = true;
    refresh(row + by);
}

// Works entry by entry, each checked just before it is written. When one fails, those before it
// are already saved and no longer marked, while it and the later ones keep their mark, so the next
// save goes on from there.
bool ScheduleDialog::save()
{
    try {
        for (size_t i = 0; i < edited_.size(); ++i) {
            if (!changed_[i])
                continue;
            const SignSchedule& s = edited_[i];
            const QString name = signs_->itemText(int(i));
            for (size_t n = 0; n < s.rules.size(); ++n) {
                // A rule with no days could not come into force on any day, so it is refused
                // before its playlist is looked at. An empty string means nothing is wrong.
                const std::string why = s.rules[n].days == 0 ? tr("no days").toStdString()
                                                             : playlist_path_problem(s.rules[n].playlist);
                if (!why.empty())
                    throw Exception(tr("%1, rule %2: %3").arg(name).arg(n + 1).arg(QString::fromStdString(why)).toStdString());
            }
            if (!s.default_playlist.isEmpty())
                if (const std::string why = playlist_path_problem(s.default_playlist); !why.empty())
                    throw Exception(tr("%1, default: %2").arg(name, QString::fromStdString(why)).toStdString());
            // Carries the finding out of the callback, so that the exception is thrown after
            // edit() has returned.
            bool changed_under = false;
            if (i >= book_.signs.size()) { // all signs of a place
                // The all-signs entries follow the signs: with three signs, entry 4 is
                // every_places_[1].
                const SignPlace place = every_places_[i - book_.signs.size()];
                ScheduleFile::edit(place, [&](ScheduleFile& file) {
                    const SignSchedule& now = file.every_sign();
                    const SignSchedule& read = book_.every[int(place)];
                    // The file is compared with what this dialog last read or wrote, not with the
                    // edits. On a difference the file's version becomes the baseline, so the next
                    // Save finds them equal and writes.
                    if (now.rules != read.rules || now.default_playlist != read.default_playlist) {
                        book_.every[int(place)] = now;
                        changed_under = true;
                        return false;
                    }
                    file.edit_every_sign() = s;
                    return true;
                });
                if (changed_under)
                    throw Exception(tr("The rules for all signs were changed by another program while this dialog was open (in %1). "
                                       "They were not saved, and your changes are still here: Save again to write them over the other program's.")
                                        .arg(QFile::decodeName(schedule_file_path(place)))
                                        .toStdString());
                // What was written is the new baseline. Without this, a second Apply would take
                // the dialog's own write for another program's change.
                book_.every[int(place)] = s;
                changed_[i] = false;
                continue;
            }
            ScheduleFile::edit(book_.signs[i].place, [&](ScheduleFile& file) {
                // Another program's change to this sign since the dialog
                // read it is not written over unasked: said, and the next
                // Save writes over it.
                const SignSchedule* now = file.find(s.sign);
                // A sign with no entry in the file counts as one with an empty schedule, so a
                // first schedule for it is no conflict.
                const SignSchedule& read = book_.own[i];
                const bool same = now ? now->rules == read.rules && now->default_playlist == read.default_playlist
                                      : read.rules.empty() && read.default_playlist.isEmpty();
                if (!same) {
                    // An entry removed meanwhile becomes an empty baseline, which the comparison
                    // above accepts on the next Save.
                    book_.own[i] = now ? *now : SignSchedule{s.sign, {}, {}};
                    changed_under = true;
                    return false;
                }
                file.edit(s.sign) = s;
                // A schedule with neither rules nor a default leaves no entry in the file.
                if (s.rules.empty() && s.default_playlist.isEmpty())
                    file.drop(s.sign);
                return true;
            });
            if (changed_under)
                throw Exception(tr("The schedule of %1 was changed by another program while this dialog was open (in %2). "
                                   "It was not saved, and your changes are still here: Save again to write them over the other program's.")
                                    .arg(s.sign, QFile::decodeName(schedule_file_path(book_.signs[i].place)))
                                    .toStdString());
            // The new baseline, as for the all-signs entries above; changed_ is cleared only now
            // that the write went through.
            book_.own[i] = s;
            changed_[i] = false;
        }
        // The timer's times follow the rules.
        install_again();
    } catch (const Exception& e) {
        ui().error_box(this, windowTitle(), QString::fromStdString(e.message()));
        return false;
    }
    return true;
}

namespace {

// Installs the units; when the manager then does not run them, takes them
// away again (half an install runs nothing, and nothing should claim to
// run). On the background thread.
UnattendedAnswer install_unattended(const std::vector<UnitFile>& units)
{
    // Why the install failed, empty while nothing has. The first reason found is kept, whatever
    // the clean-up below meets.
    QString failed;
    try {
        install_schedule_units(units, false);
    } catch (const Exception& e) {
        failed = QString::fromStdString(e.message());
    }
    // The manager's state decides, not the exception: an install that threw and yet runs is left
    // in place, and show_unattended() shows no reason for a state that runs.
    UnattendedState state = read_unattended_state(false);
    if (!state.runs()) {
        // Asked before the units are taken away; afterwards the state would tell of the removal
        // instead of the cause.
        if (failed.isEmpty())
            failed = QString::fromStdString(state.missing());
        try {
            uninstall_schedule_units(false);
        } catch (const Exception&) {
            // the reason above is the one that matters
        }
        state = read_unattended_state(false);
    }
    return {state, failed};
}

// Takes the units away and names them in the answer's reason, so the dialog reads "Not running:
// removed ...". After a failure too the state is read again, as some units may still be there.
UnattendedAnswer remove_unattended()
{
    try {
        QStringList names;
        // Only the file's name: of /a/b.timer the part after the last slash, b.timer. Without a
        // slash, -1 + 1 gives 0 and the whole text stays.
        for (const QByteArray& path : uninstall_schedule_units(false))
            names << QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
        return {read_unattended_state(false),
                names.isEmpty() ? QString() : ScheduleDialog::tr("removed %1").arg(names.join(QLatin1String(", ")))};
    } catch (const Exception& e) {
        return {read_unattended_state(false), QString::fromStdString(e.message())};
    }
}

} // namespace

// Works from the schedules as saved, read again here, and not from the edits on the screen. The
// units run the zeltactl that lies beside this program.
std::vector<UnitFile> ScheduleDialog::planned_units() const
{
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() + QLatin1String("/zeltactl"));
    return planned_schedule_units(load_schedules(), false, program, QDate::currentDate(), zone_);
}

// Follows the user's click; show_unattended() sets the tick with signals blocked and does not come
// here. The units are worked out on the window's thread and handed to the background one by value.
void ScheduleDialog::unattended_toggled(bool on)
{
    if (!on) {
        ask_manager(remove_unattended);
        return;
    }
    if (auto units = units_or_say_why())
        ask_manager([units = std::move(*units)] { return install_unattended(units); });
}

void ScheduleDialog::install_again()
{
    // Asked while the tick still waits for the manager too: it may turn
    // out to run, and then its timer must follow the rules saved.
    if (!unattended_->isChecked() && asking_ == 0)
        return;
    if (auto units = units_or_say_why())
        ask_manager([units = std::move(*units)] {
            // The state is asked again when the work starts, not taken from the tick. Saving
            // renews an install that runs but does not switch one on.
            UnattendedState state = read_unattended_state(false);
            return state.runs() ? install_unattended(units) : UnattendedAnswer{state, QString()};
        });
}

// An empty result means the reason is already on its way to the screen, so the caller has only to
// stop.
std::optional<std::vector<UnitFile>> ScheduleDialog::units_or_say_why()
{
    try {
        return planned_units();
    } catch (const Exception& e) {
        // Refused before anything was written: what is installed stays.
        const QString why = QString::fromStdString(e.message());
        // why is captured by value, because e is gone by the time the background thread runs this.
        // The state is read along with it, so the tick shows what is really installed.
        ask_manager([why] { return UnattendedAnswer{read_unattended_state(false), why}; });
        return std::nullopt;
    }
}

// Runs work off the window's thread and shows its answer. work must not touch the widgets, and
// whatever it needs must be captured by value, since the caller has long returned when it runs.
void ScheduleDialog::ask_manager(std::function<UnattendedAnswer()> work)
{
    // A manager that hangs would hold the window up to systemctl's own
    // timeout: asked on the background thread, the tick waiting meanwhile.
    ++asking_;
    unattended_->setEnabled(false);
    next_->setText(tr("Asking the service manager..."));
    run_off_thread(this, [this, work = std::move(work)]() -> std::function<void()> {
        // The slow part. The function returned below touches the widgets and asking_, which has no
        // lock, so it belongs on the window's thread.
        UnattendedAnswer answer = work();
        return [this, answer = std::move(answer)] {
            // With two questions open, the first answer brings the count to 1 and shows nothing;
            // the second brings it to 0, enables the tick and is shown.
            if (--asking_ > 0)
                return; // a later question's answer is the one to show
            unattended_->setEnabled(true);
            show_unattended(answer.state, answer.why);
            emit unattendedShown();
        };
    });
}

// Sets the tick by the manager's state, whatever the user clicked, and says beside it why nothing
// runs or when the next change comes.
void ScheduleDialog::show_unattended(const UnattendedState& state, const QString& why)
{
    {
        // Without the block, setting the tick would call unattended_toggled() and start an install
        // or a removal. It ends with these braces, so later clicks are heard again.
        const QSignalBlocker block(unattended_);
        unattended_->setChecked(state.runs());
    }
    if (!state.runs()) {
        QString reason = why;
        // The reason handed in goes first, then what an installed but idle setup lacks. With
        // neither, nothing was ever asked for and the plain sentence is shown.
        if (reason.isEmpty() && state.installed())
            reason = QString::fromStdString(state.missing());
        next_->setText(reason.isEmpty() ? tr("Not running: the signs change only when sent by hand.")
                                        : tr("Not running: %1.").arg(reason));
        return;
    }
    // Counted from the saved schedules, as the timers are, so edits not yet saved do not change
    // the time shown.
    const auto next = next_schedule_change(installed_schedules(load_schedules(), false), now(), zone_);
    QString text = next ? tr("Next change: %1 (%2)").arg(local_time(zone_, next->at).toString(QStringLiteral("yyyy-MM-dd HH:mm")), next->sign)
                        : tr("Next change: none");
    // Added also when there is no next change, as it concerns the timers and not the rules.
    if (!state.lingers)
        text += QLatin1Char('\n') + tr("The timers stop at logout: lingering is off (to keep them running, as root: loginctl enable-linger %1).")
                                        .arg(unattended_user());
    next_->setText(text);
}

void show_schedule(QWidget* parent, const QString& window_port)
{
    // Only here do the real date, zone and clock come in. The dialog lives on the stack, so
    // run_dialog() has to return before it goes.
    ScheduleDialog dialog(parent, QDate::currentDate(), QTimeZone::systemTimeZone(), QDateTime::currentSecsSinceEpoch());
    dialog.setWindowPort(window_port);
    dialog.resize(780, 860);
    ui().run_dialog(dialog);
}

} // namespace zelta
