/*
 * Builds a dialog with one row of widgets per sign and redraws it through a single method,
 * refresh(), which reads the schedule book again and works out when it must next run. The buttons
 * lead to send_now(), which starts a worker thread on copies of what it needs; the thread touches
 * no widget and posts its outcome to apply_ended() on the window's thread. There the thread is
 * joined, the port taken back and the rows redrawn. A joinable apply_ is what "busy" means, so it
 * must be joined before another send can start.
 */
#include "app/nowpanel.h"

#include "app/form1.h"
#include "app/heldport.h"
#include "app/sendjob.h"
#include "signs/apply.h"
#include "signs/schedulefile.h"
#include "signs/signrecord.h"
#include "signs/signstatus.h"
#include "signs/urgent.h"
#include "view/warningmark.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace zelta {

NowPanel::NowPanel(TForm1& form) : QDialog(&form), form_(form)
{
    setObjectName(QStringLiteral("NowPanel"));
    setWindowTitle(tr("Now on the Signs"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    grid_->setColumnStretch(0, 1);
    layout->addLayout(grid_);
    none_ = new QLabel(tr("There are no signs yet: name them with Signs > Signs..."), this);
    layout->addWidget(none_);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    // Each signal starts this timer again from zero, so refresh() runs 50 ms after the last change
    // of a burst, not after the first.
    settle_.setSingleShot(true);
    settle_.setInterval(50);
    next_change_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &NowPanel::refresh);
    connect(&next_change_, &QTimer::timeout, this, &NowPanel::refresh);
    // The overload without arguments is named because start() has others; the ones below drop the
    // signal's bool or text in the same way, which would otherwise be no interval to start with.
    connect(&records_, &RecordWatch::changed, &settle_, qOverload<>(&QTimer::start));
    // Connected, or another port: whose sends wait changes.
    connect(form_.cbConnected, &QCheckBox::toggled, &settle_, qOverload<>(&QTimer::start));
    connect(form_.ComComboBox1, &QComboBox::currentTextChanged, &settle_, qOverload<>(&QTimer::start));
    // The window's own send ends (its record changes too, but a send to a
    // plain port has none).
    connect(form_.send_job, &SendJob::ended, &settle_, qOverload<>(&QTimer::start));
    // Called directly and not through settle_, so that the rows exist when sizeHint() is asked for
    // the height.
    refresh();
    resize(640, sizeHint().height());
}

NowPanel::~NowPanel()
{
    // Send Now is stopped as Stop stops a send: what the sign has is
    // recorded, and the line ends cleanly.
    if (apply_.joinable()) {
        // Asked for before the join, which would otherwise last as long as the whole send. stop_
        // is set whenever apply_ is joinable: it is made before the thread starts and dropped only
        // after the join.
        stop_->request();
        // The thread uses this panel as the target of its last call, and destroying a std::thread
        // that is still joinable ends the program. An outcome already queued for the panel is
        // discarded by Qt with it.
        apply_.join();
    }
}

void NowPanel::refresh()
{
    records_.watch();
    const ScheduleBook book = load_schedules();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString window = window_port(form_);

    // New rows only when the signs change; what Send Now said stays with
    // its sign.
    bool same = rows_.size() == book.signs.size();
    // Compared place by place, so a sign added, removed, moved, renamed or given another port
    // makes all rows anew. Afterwards rows_[i] and book.signs[i] are the same sign, which the loop
    // further down relies on.
    for (size_t i = 0; same && i < rows_.size(); ++i)
        same = rows_[i].sign == book.signs[i].name && rows_[i].port == book.signs[i].port;
    if (!same) {
        std::vector<Row> old;
        old.swap(rows_);
        for (size_t i = 0; i < book.signs.size(); ++i) {
            Row row;
            row.sign = book.signs[i].name;
            row.port = book.signs[i].port;
            // Matched by name alone: a sign that moved or changed its port keeps its last outcome,
            // a renamed one starts without.
            for (const Row& o : old)
                if (o.sign == row.sign)
                    row.said = o.said;
            // The buttons' lambdas keep this index by value. It stays right because a change in
            // the order of the signs replaces the buttons too.
            const int at = int(i);
            row.line = new QLabel(this);
            row.line->setObjectName(QStringLiteral("now%1").arg(at));
            row.line->setTextFormat(Qt::PlainText); // a sign's name is not markup
            row.line->setWordWrap(true);
            row.held = new QLabel(this);
            row.held->setTextFormat(Qt::PlainText);
            row.held->setWordWrap(true);
            row.send = new QPushButton(tr("Send Now"), this);
            row.send->setObjectName(QStringLiteral("sendNow%1").arg(at));
            row.send->setToolTip(tr("Send %1 the playlist its schedule has due now, even if it already shows it").arg(row.sign));
            connect(row.send, &QPushButton::clicked, this, [this, at] { send_now(at); });
            row.end = new QPushButton(tr("End Now"), this);
            row.end->setObjectName(QStringLiteral("endNow%1").arg(at));
            row.end->setToolTip(tr("End the urgent message on %1 now: its schedule's playlist goes out").arg(row.sign));
            connect(row.end, &QPushButton::clicked, this, [this, at] { send_now(at, true); });
            // Two grid rows per sign: sign 1 has its line and buttons in row 2, and its port notes
            // across all three columns of row 3.
            grid_->addWidget(row.line, 2 * at, 0);
            grid_->addWidget(row.send, 2 * at, 1, Qt::AlignTop);
            grid_->addWidget(row.end, 2 * at, 2, Qt::AlignTop);
            grid_->addWidget(row.held, 2 * at + 1, 0, 1, 3);
            rows_.push_back(std::move(row));
        }
        // Later: a button may be in its own clicked().
        for (Row& r : old)
            for (QWidget* w : std::initializer_list<QWidget*>{r.line, r.held, r.send, r.end}) {
                // Deletion waits for the event loop, so the old widgets are hidden and taken out
                // of the grid now; until then they would share cells with the new ones.
                w->hide();
                grid_->removeWidget(w);
                w->deleteLater();
            }
    }
    // The earliest moment at which some row's words change: with one sign changing in 10 minutes
    // and another's urgent message ending in 3, it is the 3 minutes.
    std::optional<int64_t> next;
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const Sign& sign = book.signs[i];
        // The book may hold fewer schedules than signs; a sign beyond their end is asked about
        // with a null schedule.
        const SignSchedule* schedule = i < book.schedules.size() ? &book.schedules[i] : nullptr;
        const SignStatus status = sign_status(sign, schedule, now, zone);
        if (status.next_at && (!next || *status.next_at < *next))
            next = status.next_at;
        // The line changes again when an urgent message ends.
        if (status.urgent_until && (!next || *status.urgent_until < *next))
            next = status.urgent_until;
        row.failure = status.failure;
        QString words = status.words;
        // A send that never reached the sign leaves what it shows as it
        // was; the panel still says why the last one failed.
        const SignRecord& r = status.record;
        // The error is added only where the status words do not already contain it, so that it is
        // not shown twice.
        if (status.failure && !r.error.isEmpty() && !words.contains(r.error))
            words += tr("; the last send failed: %1").arg(r.error);
        row.line->setText(row.said.isEmpty() ? words : words + QLatin1Char('\n') + row.said);
        // Taken afresh from the panel each time, so a row whose failure is over gets its normal
        // colour back.
        QPalette p = palette();
        if (row.failure)
            p.setColor(QPalette::WindowText, error_colour());
        row.line->setPalette(p);
        const QStringList notes = held_port_notes({sign}, window);
        row.held->setText(notes.join(QLatin1Char('\n')));
        row.held->setVisible(!notes.isEmpty());
        // There is one apply_ for the whole panel, so a send to one sign disables the buttons of
        // all of them.
        row.send->setEnabled(!busy());
        row.end->setVisible(status.urgent_until.has_value());
        row.end->setEnabled(!busy());
    }
    none_->setVisible(rows_.empty());
    // A line that wraps further (what End Now said) would be cut off: the
    // panel grows to show every line whole.
    layout()->activate();
    // Asked for the present width, since wrapped labels need more height the narrower the panel
    // is. The panel only grows here; it never shrinks under the user's hand.
    if (const int h = layout()->totalHeightForWidth(width()); h > height())
        resize(width(), h);
    // The words "next: ..." change at the schedule's next change.
    if (next) {
        // Half a second is added so that the timer fires after the change and not just before it:
        // 90 s ahead gives 90500 ms. A moment already past gives 0. The cap of 24 hours keeps the
        // value within an int; a change three days off just means a refresh each day that sets the
        // timer again.
        const int64_t ms = std::clamp<int64_t>((*next - now) * 1000 + 500, 0, int64_t(24) * 3600 * 1000);
        next_change_.start(int(ms));
    } else {
        // A timer left from an earlier refresh would otherwise still fire.
        next_change_.stop();
    }
    emit refreshed();
}

// Takes an index into rows_, but works by name from there on, as the signs on disk may have
// changed since the rows were made. Returns at once; the outcome comes through apply_ended().
void NowPanel::send_now(int sign, bool end_urgent)
{
    // Assigning to apply_ while it is joinable would end the program, so this check guards more
    // than the disabled buttons do.
    if (busy() || sign < 0 || size_t(sign) >= rows_.size())
        return;
    const QString name = rows_[size_t(sign)].sign;
    const ScheduleBook book = load_schedules();
    // The place in the book just read, which may differ from the row's index.
    const int at = book.index_of(name);
    if (at < 0) {
        // No thread has been started and no port let go yet; apply_ended() allows for both.
        apply_ended(name, end_urgent, false, tr("%1 is no longer among the signs").arg(name));
        return;
    }
    // The window's own hold would make the apply find the sign busy.
    reopen_ = let_go_for(form_, {rows_[size_t(sign)].port});
    for (Row& r : rows_) {
        r.send->setEnabled(false);
        r.end->setEnabled(false);
    }
    rows_[size_t(sign)].said = tr("Sending...");
    // Shared with the thread, which keeps its own reference, so the stop lives as long as either
    // side uses it.
    stop_ = std::make_shared<SendStop>();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    if (end_urgent) {
        // The message ends as 'zeltactl urgent clear' ends it: its end also
        // leaves the timer.
        const UrgentOptions options{now, false, false, QFile::encodeName(zeltactl_program())};
        // Sign, options and name are copies, so a refresh() that replaces rows_ meanwhile does not
        // disturb the thread.
        apply_ = std::thread([this, sign = book.signs[size_t(at)], options, name, stop = stop_] {
            bool ok = true;
            QStringList said;
            UrgentClearSteps steps;
            steps.cleared = [&](int, bool, const QByteArray& words) { said << QString::fromUtf8(words); };
            steps.problem = [&](int, const std::string& problem) {
                ok = false;
                said << QString::fromStdString(problem);
            };
            // A step that needs no sending counts as success unless it cannot be sent, and its own
            // words say why. For one that is sent, the words come from the callback below.
            steps.planned = [&](int, const ApplyStep& step) {
                ok = ok && step.need != ApplyNeed::CannotSend;
                if (step.need != ApplyNeed::Send)
                    said << QString::fromUtf8(step.words);
            };
            // Once false, ok stays false: a later success does not hide an earlier failure.
            steps.sent = [&](int, const ApplyStep&, const ApplyEnd& end) {
                ok = ok && end.result == ApplyResult::Sent;
                said << QString::fromUtf8(end.words);
                for (const std::string& problem : end.problems)
                    said << QString::fromStdString(problem);
            };
            // An exception leaving a thread's function would end the program, so this one becomes
            // the text of a failed outcome.
            try {
                for (const std::string& problem : clear_urgent({sign}, options, *stop, steps).problems)
                    said << QString::fromStdString(problem);
            } catch (const Exception& e) {
                ok = false;
                said << QString::fromStdString(e.message());
            }
            // Queued, because apply_ended() joins this very thread and touches widgets: it has to
            // run on the window's thread.
            QMetaObject::invokeMethod(
                this, [this, name, ok, text = said.join(QLatin1Char('\n'))] { apply_ended(name, true, ok, text); },
                Qt::QueuedConnection);
        });
        // Run after apply_ is set, so busy() is true and the rows are drawn with "Sending..." and
        // disabled buttons.
        refresh();
        return;
    }
    const ApplyOptions options{now, true, false};
    apply_ = std::thread([this, book, at, options, name, stop = stop_] {
        bool ok = true;
        QByteArray said;
        const std::vector<ApplyStep> plan = plan_apply(book, {at}, options, QTimeZone::systemTimeZone());
        // The plan is asked for exactly one sign, and its first step is taken to be that sign's.
        const ApplyStep& step = plan.front();
        if (step.need == ApplyNeed::Send) {
            run_apply(plan, SendSource::Schedule, *stop, [&](const ApplyEnd& end) {
                ok = end.result == ApplyResult::Sent;
                said = end.words;
            });
        } else {
            // Nothing was sent: the plan's words are the outcome, a failure only if the step
            // cannot be sent.
            ok = step.need != ApplyNeed::CannotSend;
            said = step.words;
        }
        QMetaObject::invokeMethod(
            this, [this, name, ok, text = QString::fromUtf8(said)] { apply_ended(name, false, ok, text); },
            Qt::QueuedConnection);
    });
    refresh();
}

void NowPanel::apply_ended(const QString& sign, bool ending, bool ok, const QString& said)
{
    // The thread's last act was to post this call, so the join is short. It comes first because it
    // makes busy() false and ensures the thread is done before the window takes its port back.
    // There is no thread to join when the sign was not found.
    if (apply_.joinable())
        apply_.join();
    stop_.reset();
    if (reopen_) {
        reopen_ = false;
        take_back(form_);
    }
    // Looked up by name, since the rows may have been rebuilt during the send; -1, also in the
    // signal, when the sign has gone.
    int at = -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].sign == sign)
            at = int(i);
    if (at >= 0) {
        if (ending)
            rows_[size_t(at)].said = ok ? tr("End Now: %1").arg(said) : tr("End Now failed: %1").arg(said);
        else
            rows_[size_t(at)].said = ok ? tr("Send Now: %1").arg(said) : tr("Send Now failed: %1").arg(said);
    }
    refresh();
    emit sendEnded(at);
}

void show_now_panel(TForm1& form)
{
    // Found by type among the window's own children, so no separate pointer can go stale when the
    // window deletes the panel.
    auto* panel = form.findChild<NowPanel*>(QString(), Qt::FindDirectChildrenOnly);
    if (!panel)
        panel = new NowPanel(form);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

} // namespace zelta
