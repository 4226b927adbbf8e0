#include "app/urgentdialog.h"

#include "app/form1.h"
#include "app/heldport.h"
#include "app/sendcheck.h"
#include "app/uiseam.h"
#include "link/check.h"
#include "model/codepage.h"
#include "model/errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace zelta {
namespace {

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
        sign_boxes.push_back(box);
        signs_box->addWidget(box);
    }
    fields->addRow(tr("Signs:"), signs_box);

    length = new QComboBox(this);
    length->addItems({tr("15 min"), tr("30 min"), tr("1 h"), tr("2 h"), tr("4 h"), tr("until a time"), tr("until a date and time")});
    length->setCurrentIndex(Hour1);
    fields->addRow(tr("&How long:"), length);
    const QDateTime in_an_hour = QDateTime::currentDateTime().addSecs(3600);
    until_time = new QTimeEdit(QTime(in_an_hour.time().hour(), in_an_hour.time().minute()), this);
    until_time->setDisplayFormat(QStringLiteral("HH:mm"));
    fields->addRow(tr("U&ntil:"), until_time);
    until_date_time = new QDateTimeEdit(in_an_hour, this);
    until_date_time->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    until_date_time->setCalendarPopup(true);
    fields->addRow(tr("Until &date:"), until_date_time);
    layout->addLayout(fields);

    said = new QLabel(this);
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
    update_fields();
}

UrgentDialog::~UrgentDialog()
{
    if (run_) {
        // The send goes on without the window: zeltactl records it.
        run_->disconnect(this);
        run_->waitForFinished(60000);
    }
}

void UrgentDialog::update_fields()
{
    for (QCheckBox* box : sign_boxes)
        box->setEnabled(!all_signs->isChecked() && !run_);
    until_time->setEnabled(length->currentIndex() == UntilTime);
    until_date_time->setEnabled(length->currentIndex() == UntilDateTime);
    send_button->setEnabled(!run_);
}

QStringList UrgentDialog::arguments(QString& why) const
{
    QStringList args{QStringLiteral("urgent")};
    if (all_signs->isChecked()) {
        args << QStringLiteral("--all-signs");
    } else {
        for (size_t i = 0; i < sign_boxes.size(); ++i)
            if (sign_boxes[i]->isChecked())
                args << QStringLiteral("--sign") << signs_[i].name;
        if (args.size() == 1) {
            why = tr("Tick the signs that show the message.");
            return {};
        }
    }
    const QStringList lines = entry_lines(text->toPlainText());
    if (lines.isEmpty()) {
        why = tr("Write the message: each line an entry.");
        return {};
    }
    for (const QString& line : lines)
        args << QStringLiteral("--text") << line;
    static const char* const durations[] = {"15m", "30m", "1h", "2h", "4h"};
    const int chosen = length->currentIndex();
    if (chosen < UntilTime)
        args << QStringLiteral("--for") << QLatin1String(durations[chosen]);
    else if (chosen == UntilTime)
        args << QStringLiteral("--until") << until_time->time().toString(QStringLiteral("HH:mm"));
    else
        args << QStringLiteral("--until") << until_date_time->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return args;
}

void UrgentDialog::send()
{
    if (run_)
        return;
    QString why;
    QStringList args = arguments(why);
    if (args.isEmpty()) {
        said->setText(why);
        return;
    }
    // The texts as zeltactl makes the entries; a text that would break the
    // programme asks as Send does (the default fits).
    Playlist p;
    for (const QString& line : entry_lines(text->toPlainText())) {
        TTextItem item;
        item.text = encode_text(line);
        p.append(std::move(item));
    }
    if (std::any_of(p.entries().begin(), p.entries().end(), [](const TTextItem& i) { return breaks_programme(i); })) {
        SendCheckDialog check(this, p, rows_reading_differently(p));
        const int choice = ui().run_dialog(check);
        if (choice == SendCheckDialog::Cancel)
            return;
        args << (choice == SendCheckDialog::SendAsIs ? QStringLiteral("--as-is") : QStringLiteral("--fit"));
    }
    const QString program = zeltactl_program();
    if (program.isEmpty()) {
        finished(-1, tr("zeltactl was not found beside the program or on PATH"));
        return;
    }
    // The window's own hold would make the sign busy.
    QStringList ports;
    for (size_t i = 0; i < signs_.size(); ++i)
        if (all_signs->isChecked() || sign_boxes[i]->isChecked())
            ports << signs_[i].port;
    reopen_ = let_go_for(form_, ports);
    run_ = new QProcess(this);
    run_->setProcessChannelMode(QProcess::MergedChannels);
    connect(run_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        finished(status == QProcess::NormalExit ? code : -1, QString::fromUtf8(run_->readAll()).trimmed());
    });
    connect(run_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finished(-1, run_->errorString());
    });
    said->setText(tr("Sending..."));
    update_fields();
    run_->start(program, args);
}

void UrgentDialog::finished(int exit_code, const QString& output)
{
    if (run_) {
        run_->deleteLater();
        run_ = nullptr;
    }
    if (reopen_) {
        reopen_ = false;
        take_back(form_);
    }
    // zeltactl's lines are English; the outcome is said in the window's language.
    const QString outcome = exit_code == 0    ? tr("Sent: every sign shows the message.")
                            : exit_code == 75 ? tr("A sign's port is held by another sender: the schedule sends the message again until its end.")
                                              : tr("Not every sign got the message.");
    said->setText(outcome + QLatin1Char('\n') + output);
    update_fields();
    emit ended(exit_code);
}

void show_urgent_dialog(TForm1& form)
{
    const SignBook book = load_signs();
    if (book.signs.empty())
        throw Exception(QCoreApplication::translate("zelta::SignsMenu", "There are no signs yet: name them with Signs > Signs...")
                            .toStdString());
    UrgentDialog dialog(form, book.signs);
    ui().run_dialog(dialog);
}

} // namespace zelta
