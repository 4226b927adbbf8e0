/*
 * Collects an urgent message in a dialog and sends it from a worker thread. message() turns the
 * fields into a checked Message; send() settles texts that would break the programme, lets go of
 * the window's ports and starts the worker. The worker changes no widget itself: it queues
 * finished(), which joins the thread, takes the ports back and shows the outcome. A joinable run_
 * is what counts as "running", from the start in send() until finished() or the destructor joins
 * it.
 */
#include "app/urgentdialog.h"

#include "app/form1.h"
#include "app/heldport.h"
#include "app/sendcheck.h"
#include "app/uiseam.h"
#include "link/check.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "signs/schedule.h"
#include "signs/urgent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zelta {
namespace {

// Only lines made of nothing but white space are dropped; the others keep their own spaces. "A", "
// ", " B" on three lines give "A" and " B".
QStringList entry_lines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

} // namespace

UrgentDialog::UrgentDialog(TForm1& form, std::vector<Sign> signs) : QDialog(&form), form_(form), signs_(std::move(signs))
{
    setObjectName(QStringLiteral("UrgentDialog"));
    setWindowTitle(tr("Urgent Message"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    text = new QPlainTextEdit(this);
    text->setTabChangesFocus(true);
    text->setPlaceholderText(tr("Each line an entry"));
    fields->addRow(tr("&Text:"), text);

    auto* signs_box = new QVBoxLayout;
    all_signs = new QCheckBox(tr("&All signs"), this);
    signs_box->addWidget(all_signs);
    for (const Sign& s : signs_) {
        auto* box = new QCheckBox(s.name, this);
        // Boxes are added in the order of signs_, so sign_boxes[i] belongs to signs_[i]; message()
        // relies on that to find the ticked signs.
        sign_boxes.push_back(box);
        signs_box->addWidget(box);
    }
    fields->addRow(tr("Signs:"), signs_box);

    length = new QComboBox(this);
    length->addItems({tr("15 min"), tr("30 min"), tr("1 h"), tr("2 h"), tr("4 h"), tr("until a time"), tr("until a date and time")});
    length->setCurrentIndex(Hour1);
    fields->addRow(tr("&How long:"), length);
    const QDateTime in_an_hour = QDateTime::currentDateTime().addSecs(3600);
    // Built from hour and minute alone, so that no hidden seconds remain behind the HH:mm display.
    // Opened at 23:30, the field starts at 00:30.
    until_time = new QTimeEdit(QTime(in_an_hour.time().hour(), in_an_hour.time().minute()), this);
    until_time->setDisplayFormat(QStringLiteral("HH:mm"));
    fields->addRow(tr("U&ntil:"), until_time);
    until_date_time = new QDateTimeEdit(in_an_hour, this);
    until_date_time->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    until_date_time->setCalendarPopup(true);
    fields->addRow(tr("Until &date:"), until_date_time);
    layout->addLayout(fields);

    said = new QLabel(this);
    // Sign names and problem texts end up in this label; plain text keeps a "<" in them from being
    // read as markup.
    said->setTextFormat(Qt::PlainText);
    said->setWordWrap(true);
    layout->addWidget(said);

    auto* buttons = new QDialogButtonBox(this);
    send_button = buttons->addButton(tr("S&end"), QDialogButtonBox::AcceptRole);
    send_button->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(send_button, &QPushButton::clicked, this, &UrgentDialog::send);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(all_signs, &QCheckBox::toggled, this, &UrgentDialog::update_fields);
    connect(length, &QComboBox::currentIndexChanged, this, &UrgentDialog::update_fields);
    // The starting length was set before the signals were connected, so the first pass is made by
    // hand. With 1 h chosen, both end fields start disabled.
    update_fields();
}

UrgentDialog::~UrgentDialog()
{
    // Closed during the send: stopped as Stop stops a send. What the sign
    // has is recorded, and the message stays in force until its end.
    if (run_.joinable()) {
        // The request has to come before the join, or closing would wait for the whole send.
        stop_->request();
        run_.join();
    }
    // Still true only when finished() has not run. Qt discards a call queued to an object that is
    // destroyed, so the ports must be taken back here; finished() clears the flag, so this is not
    // done twice.
    if (reopen_)
        take_back(form_);
}

void UrgentDialog::update_fields()
{
    // Ticking All signs greys the single boxes but leaves their ticks alone, so unticking it
    // brings the earlier choice back.
    for (QCheckBox* box : sign_boxes)
        box->setEnabled(!all_signs->isChecked() && !running());
    until_time->setEnabled(length->currentIndex() == UntilTime);
    until_date_time->setEnabled(length->currentIndex() == UntilDateTime);
    send_button->setEnabled(!running());
}

// The caller passes the time in, so that the end worked out here and the check of that end use the
// same instant. Signs are tested first, then the text, then the end; the first problem found is
// the one reported.
std::optional<UrgentDialog::Message> UrgentDialog::message(int64_t now, QString& why) const
{
    Message m;
    m.all_signs = all_signs->isChecked();
    for (size_t i = 0; i < sign_boxes.size(); ++i)
        if (m.all_signs || sign_boxes[i]->isChecked())
            m.signs.push_back(signs_[i]);
    if (m.signs.empty()) {
        why = tr("Tick the signs that show the message.");
        return std::nullopt;
    }
    for (const QString& line : entry_lines(text->toPlainText())) {
        TTextItem item; // the first mode, the default settings
        item.text = encode_text(line);
        m.programme.append(std::move(item));
    }
    if (m.programme.empty()) {
        why = tr("Write the message: each line an entry.");
        return std::nullopt;
    }
    // Indexed by the choice, so the order must match the values of Length before UntilTime. With 1
    // h chosen (index 2) and now = 1000, the end is 1000 + 60 * 60 = 4600.
    static const int64_t minutes[] = {15, 30, 60, 120, 240};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const int chosen = length->currentIndex();
    if (chosen < UntilTime) {
        m.until = now + minutes[chosen] * 60;
    } else if (chosen == UntilTime) {
        m.until = *parse_urgent_until(until_time->time().toString(QStringLiteral("HH:mm")), now, zone);
    } else {
        const QDateTime at = until_date_time->dateTime();
        // The time goes in as minutes since midnight: 14:05 is 14 * 60 + 5 = 845.
        m.until = wall_to_instant(zone, at.date(), at.time().hour() * 60 + at.time().minute());
    }
    // The text is also the verdict: an empty one means that the end is acceptable.
    why = urgent_end_problem(m.until, now);
    if (!why.isEmpty())
        return std::nullopt;
    return m;
}

void UrgentDialog::send()
{
    // Assigning to a std::thread that is still joinable ends the program, so a second send must
    // not get as far as run_. The disabled button does not cover direct calls of this public
    // method.
    if (running())
        return;
    QString why;
    // Read once: the end is counted from this value and the same value goes into the options of
    // the send.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::optional<Message> m = message(now, why);
    if (!m) {
        said->setText(why);
        return;
    }
    // A text that would break the programme asks as Send does; the
    // default fits, so that a text typed in haste reads right.
    UrgentFit fit = UrgentFit::Fit;
    const Playlist& p = m->programme;
    if (std::any_of(p.entries().begin(), p.entries().end(), [](const TTextItem& i) { return breaks_programme(i); })) {
        SendCheckDialog check(this, p, rows_reading_differently(p));
        const int choice = ui().run_dialog(check);
        if (choice == SendCheckDialog::Cancel)
            return;
        fit = choice == SendCheckDialog::SendAsIs ? UrgentFit::AsIs : UrgentFit::Fit;
    }
    // Checked again with the chosen fit, and before any port is let go or thread started, so that
    // a refusal leaves nothing to undo.
    if (urgent_programme_refused(m->programme, fit)) {
        said->setText(tr("Not sent: a text would still break the programme on the display."));
        return;
    }
    // The window's own hold would make the sign busy.
    QStringList ports;
    for (const Sign& s : m->signs)
        ports << s.port;
    reopen_ = let_go_for(form_, ports);
    said->setText(tr("Sending..."));
    stop_ = std::make_shared<SendStop>();
    const UrgentOptions options{now, false, m->all_signs, QFile::encodeName(zeltactl_program())};
    // The worker owns the message and the options and shares the stop, so editing the fields
    // during a send does not alter it. Capturing this is sound because the destructor joins the
    // thread before the members go.
    run_ = std::thread([this, m = std::move(*m), options, stop = stop_] {
        bool busy = false, failed = false;
        // One slot for each sign, filled by its index, so the report follows the order of the
        // signs whatever order they end in. Slots left empty are removed before joining. Declared
        // outside the try, the lines already filled survive an exception.
        std::vector<QString> lines(m.signs.size());
        QStringList notes;
        try {
            const UrgentTimer timer = send_urgent(m.signs, m.programme, m.until, options, *stop, [&](const UrgentSignEnd& end) {
                QString line = m.signs[size_t(end.sign)].name + QLatin1String(": ") + QString::fromUtf8(end.words);
                for (const std::string& problem : end.problems)
                    line += QLatin1Char('\n') + QString::fromStdString(problem);
                lines[size_t(end.sign)] = line;
                busy = busy || end.result == UrgentResult::Busy;
                // An end that was not marked counts as a failure, whatever its result says.
                failed = failed || end.result == UrgentResult::Failed || !end.marked;
            });
            for (const std::string& problem : timer.problems)
                notes << QString::fromStdString(problem);
            if (!timer.unattended.isEmpty())
                notes << (m.signs.size() == 1
                              ? tr("Nothing will end this message unattended: the schedule does not run unattended "
                                   "(File > Schedule..., Run unattended). End it with End Now in Signs > Now on the Signs.")
                              : tr("Nothing will end these messages unattended: the schedule does not run unattended "
                                   "(File > Schedule..., Run unattended). End them with End Now in Signs > Now on the Signs."));
        } catch (const Exception& e) {
            // Caught inside the thread, since an exception that leaves a thread's function ends
            // the program.
            failed = true;
            notes << QString::fromStdString(e.message());
        }
        QStringList all(lines.begin(), lines.end());
        all.removeAll(QString());
        all << notes;
        // Busy outranks failed: with one sign busy and another failed the outcome is Busy, and the
        // lines still tell about both.
        const int outcome = busy ? Busy : failed ? Failed : AllSent;
        // Queued so that finished() runs on the dialog's thread: a direct call would touch widgets
        // from the worker and make the thread join itself.
        QMetaObject::invokeMethod(
            this, [this, outcome, text = all.join(QLatin1Char('\n'))] { finished(outcome, text); }, Qt::QueuedConnection);
    });
    // Must follow the assignment to run_, because the fields are disabled by what running() says.
    update_fields();
}

void UrgentDialog::finished(int outcome, const QString& lines)
{
    // Posting this call is the last thing the worker does, so the join is short. It comes first
    // because update_fields() below would otherwise still see a running send and leave the button
    // disabled.
    if (run_.joinable())
        run_.join();
    stop_.reset();
    if (reopen_) {
        reopen_ = false;
        take_back(form_);
    }
    const QString head = outcome == AllSent ? tr("Sent: every sign shows the message.")
                         : outcome == Busy  ? tr("A sign's port is held by another sender: the schedule sends the message again until its end.")
                                            : tr("Not every sign got the message.");
    said->setText(lines.isEmpty() ? head : head + QLatin1Char('\n') + lines);
    update_fields();
    // Emitted last, when the ports are back and running() is false, so that a listener may start
    // another send.
    emit ended(outcome);
}

void show_urgent_dialog(TForm1& form)
{
    const SignBook book = load_signs();
    if (book.signs.empty())
        throw Exception(QCoreApplication::translate("zelta::SignsMenu", "There are no signs yet: name them with Signs > Signs...")
                            .toStdString());
    // Lives only for this call: on return its destructor stops and joins a send still under way,
    // so the form outlasts the worker's use of it.
    UrgentDialog dialog(form, book.signs);
    ui().run_dialog(dialog);
}

} // namespace zelta
