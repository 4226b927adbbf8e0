#include "app/scheduledialog.h"

#include "app/uiseam.h"
#include "view/weekpicture.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace zelta {

ScheduleDialog::ScheduleDialog(QWidget* parent, QDate first, const QTimeZone& zone, int64_t now)
    : QDialog(parent), book_(load_schedules()), first_(first), zone_(zone), now_(now)
{
    setObjectName(QStringLiteral("ScheduleDialog"));
    setWindowTitle(tr("Schedule"));
    auto* layout = new QVBoxLayout(this);
    signs_ = new QComboBox(this);
    signs_->setObjectName(QStringLiteral("signs"));
    for (const Sign& s : book_.signs)
        signs_->addItem(s.name);
    auto* sign_label = new QLabel(tr("&Sign:"), this);
    sign_label->setBuddy(signs_);
    layout->addWidget(sign_label);
    layout->addWidget(signs_);
    auto* rules_label = new QLabel(tr("&Rules (a later rule wins; rules with dates win over rules without):"), this);
    rules_ = new QListWidget(this);
    rules_->setObjectName(QStringLiteral("rules"));
    rules_->setMaximumHeight(110);
    rules_label->setBuddy(rules_);
    layout->addWidget(rules_label);
    layout->addWidget(rules_);
    default_ = new QLabel(this);
    default_->setTextFormat(Qt::PlainText);
    layout->addWidget(default_);
    picture_ = new WeekPicture(this);
    picture_->setObjectName(QStringLiteral("week"));
    layout->addWidget(picture_, 1);
    problems_ = new QLabel(this);
    problems_->setTextFormat(Qt::PlainText);
    problems_->setWordWrap(true);
    QStringList problems;
    for (const std::string& p : book_.problems)
        problems << QString::fromStdString(p);
    problems_->setText(problems.join(QLatin1Char('\n')));
    problems_->setVisible(!problems.isEmpty());
    layout->addWidget(problems_);
    auto* hint = new QLabel(tr("Change the rules with 'zeltactl schedule'; 'zeltactl schedule install' runs them unattended."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(signs_, &QComboBox::currentIndexChanged, this, &ScheduleDialog::show_sign);
    if (book_.signs.empty())
        default_->setText(tr("No signs yet: name them with 'zeltactl sign add'."));
    else
        show_sign(0);
}

void ScheduleDialog::show_sign(int index)
{
    if (index < 0 || size_t(index) >= book_.schedules.size())
        return;
    const SignSchedule& s = book_.schedules[size_t(index)];
    rules_->clear();
    for (size_t n = 0; n < s.rules.size(); ++n) {
        const ScheduleRule& r = s.rules[n];
        QString line = tr("%1. %2 %3-%4").arg(n + 1).arg(days_text(r.days), clock_text(r.from), clock_text(r.to));
        if (r.dated())
            line += QLatin1Char(' ') + dates_text(r);
        rules_->addItem(line + QLatin1String("  ") + QFile::decodeName(r.playlist));
    }
    default_->setText(s.default_playlist.isEmpty() ? tr("Default: none (nothing is sent outside the rules)")
                                                   : tr("Default: %1").arg(QFile::decodeName(s.default_playlist)));
    picture_->setSchedule(s, first_, zone_, now_);
}

void show_schedule(QWidget* parent)
{
    ScheduleDialog dialog(parent, QDate::currentDate(), QTimeZone::systemTimeZone(), QDateTime::currentSecsSinceEpoch());
    dialog.resize(760, 720);
    ui().run_dialog(dialog);
}

} // namespace zelta
