/*
 * Sends one playlist to a list of signs from a worker thread and shows a bar and a mark for each
 * sign in a dialog. The worker's callbacks only post calls to the dialog's thread, where
 * sign_progress and sign_done change the lines, so the widgets and counters need no lock. A timer
 * refreshes the time left between those calls. The last sign_done joins the worker, turns Stop
 * into Close and emits ended().
 */
#include "app/allsigns.h"

#include "app/sendjob.h"
#include "signs/signsend.h"
#include "view/plaintext.h"
#include "view/warningmark.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zelta {

AllSignsDialog::AllSignsDialog(std::vector<Sign> signs, const Playlist& playlist, QWidget* parent, const QByteArray& path)
    : QDialog(parent), signs_(std::move(signs)), playlist_(playlist), path_(path)
{
    setObjectName(QStringLiteral("AllSignsDialog"));
    setWindowTitle(tr("Send to All Signs"));
    auto* grid = new QGridLayout;
    // lines_[i] belongs to signs_[i], and start() builds its targets in the same order, so one
    // sign number serves all three.
    lines_.resize(signs_.size());
    for (size_t i = 0; i < signs_.size(); ++i) {
        Line& l = lines_[i];
        // A name is the user's text: shown as it is, never as markup.
        l.name = plain_label(signs_[i].name, this);
        l.bar = new QProgressBar(this);
        l.bar->setObjectName(QStringLiteral("line%1").arg(i));
        l.bar->setMinimumWidth(460); // the longest failure on one line
        // Qt shows a range of 0 to 0 as a busy indicator, so an empty playlist gets 0 to 1.
        l.bar->setRange(0, std::max(playlist_.count(), 1));
        l.bar->setValue(0);
        l.bar->setFormat(tr("Waiting"));
        l.name->setBuddy(l.bar);
        l.bar->setAccessibleName(signs_[i].name);
        l.mark = new QLabel(this);
        l.mark->setObjectName(QStringLiteral("mark%1").arg(i));
        l.mark->setFixedSize(16, 16); // room kept, so nothing moves when it shows
        grid->addWidget(l.name, int(i), 0);
        grid->addWidget(l.bar, int(i), 1);
        grid->addWidget(l.mark, int(i), 2);
    }
    button_ = new QPushButton(tr("Stop"), this);
    button_->setObjectName(QStringLiteral("stopOrClose"));
    // running_ is read at the click, so the same button first asks for a stop, leaving the dialog
    // open, and closes it once all signs have ended.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (running_)
            stop_.request();
        else
            accept();
    });
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(button_, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    ticker_ = new QTimer(this);
    ticker_->setInterval(500);
    connect(ticker_, &QTimer::timeout, this, &AllSignsDialog::show_progress);
}

AllSignsDialog::~AllSignsDialog()
{
    // The worker uses stop_, signs_ and playlist_ of this object, so it must be joined before they
    // are destroyed. Qt drops the calls still queued for a destroyed object.
    stop_.requestNow();
    if (worker_.joinable())
        worker_.join();
}

void AllSignsDialog::start()
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (running_ || worker_.joinable())
        return;
    running_ = true;
    for (Line& l : lines_)
        l.estimate = std::make_unique<SendEstimate>(playlist_);
    show_progress();
    ticker_->start();
    worker_ = std::thread([this] {
        std::vector<SignTarget> targets;
        // The targets share a pointer to playlist_, which must not change until the worker is
        // joined.
        for (const Sign& s : signs_)
            targets.push_back({s, &playlist_, path_});
        send_to_named_signs(
            targets, SendSource::Window, stop_,
            [this](int sign, int index, int) {
                QMetaObject::invokeMethod(this, [this, sign, index] { sign_progress(sign, index); }, Qt::QueuedConnection);
            },
            [this](int sign, const SignSendEnd& end) {
                SignOutcome outcome = end.outcome;
                // Marked as failed here so that sign_done shows the error icon and colour, not the
                // warning of a stopped sign.
                if (end.result == SendResultKind::Busy && !outcome.failed) { // held by another sender
                    outcome.failed = true;
                    outcome.failure = end.error;
                }
                QMetaObject::invokeMethod(this, [this, sign, outcome] { sign_done(sign, outcome); }, Qt::QueuedConnection);
            });
    });
}

void AllSignsDialog::sign_progress(int sign, int index)
{
    Line& l = lines_[size_t(sign)];
    // An ended line keeps its final words.
    if (l.done)
        return;
    l.estimate->entry(index);
    l.bar->setValue(index);
    show_progress();
}

void AllSignsDialog::show_progress()
{
    for (Line& l : lines_)
        if (!l.done && l.estimate)
            l.bar->setFormat(SendJob::progressText(l.estimate->done(), l.estimate->count(), l.estimate->secondsLeft()));
}

void AllSignsDialog::sign_done(int sign, const SignOutcome& outcome)
{
    Line& l = lines_[size_t(sign)];
    l.done = true;
    // A complete send fills the bar even for an empty playlist, whose maximum is 1 with nothing
    // sent. One that ended after 4 of 9 entries stays at 4.
    l.bar->setValue(outcome.complete() ? l.bar->maximum() : outcome.result.sent);
    l.bar->setFormat(QString::fromStdString(outcome_words(outcome)));
    l.bar->setToolTip(plain_tooltip(l.bar->format()));
    // A failure must not look like the others: the error colour and icon.
    const QStyle::StandardPixmap icon = outcome.complete() ? QStyle::SP_DialogApplyButton
        : outcome.failed                                   ? QStyle::SP_MessageBoxCritical
                                                           : QStyle::SP_MessageBoxWarning;
    l.mark->setPixmap(style()->standardIcon(icon, nullptr, l.mark).pixmap(16, 16));
    l.mark->setAccessibleName(outcome.complete() ? tr("Sent") : outcome.failed ? tr("Failed") : tr("Stopped"));
    if (outcome.failed) {
        QPalette pal = l.bar->palette();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::Highlight})
            pal.setColor(role, error_colour());
        pal.setColor(QPalette::HighlightedText, Qt::white);
        l.bar->setPalette(pal);
    }
    // Stopped signs count here as well as failed ones, so summary() names both.
    if (!outcome.complete())
        l.failure = l.bar->format();
    complete_ += outcome.complete() ? 1 : 0;
    // With three signs the first two ends return here; the third goes on to finish the whole send.
    if (++ended_ < int(lines_.size()))
        return;
    worker_.join();
    // Cleared before ended() is emitted, so that a slot connected to it finds running() false and
    // the summary ready.
    running_ = false;
    ticker_->stop();
    button_->setText(tr("Close"));
    emit ended();
}

QString AllSignsDialog::summary() const
{
    const int n = int(lines_.size());
    // tr() fills in %n and arg() then %1: two complete signs of three give "Sent to 2 of 3 signs".
    QStringList parts{(n == 1 ? tr("Sent to %1 of 1 sign") : tr("Sent to %1 of %n signs", nullptr, n)).arg(complete_)};
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!lines_[i].failure.isEmpty())
            parts << signs_[i].name + QStringLiteral(": ") + lines_[i].failure;
    return parts.join(QStringLiteral("; "));
}

void AllSignsDialog::reject()
{
    // The dialog stays open after this request; it takes another Escape or Close once the signs
    // have ended.
    if (running_) {
        stop_.request();
        return;
    }
    QDialog::reject();
}

} // namespace zelta
