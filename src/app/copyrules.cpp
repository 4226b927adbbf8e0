/*
 * Shows one check box for each sign offered and reports the ticked ones by their position in the
 * list passed in. OK is enabled only while at least one box is ticked, so an accepted dialog has a
 * choice to act on.
 */
#include "app/copyrules.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelta {

CopyRulesDialog::CopyRulesDialog(QWidget* parent, const QString& from, const QStringList& to) : QDialog(parent)
{
    setObjectName(QStringLiteral("CopyRulesDialog"));
    setWindowTitle(tr("Copy Rules To"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("The rules and default of %1 replace those of the signs ticked:").arg(from), this);
    // Keeps markup in the sign's name from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    for (const QString& name : to) {
        // A sign's name is shown as it is: an '&' in it marks no letter.
        auto* box = new QCheckBox(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")), this);
        box->setObjectName(QStringLiteral("copyTo"));
        layout->addWidget(box);
        // Kept in the order of `to`, which makes a box's position the index that chosen() returns.
        boxes_.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    // Unticking the last box disables OK again.
    for (QCheckBox* box : boxes_)
        connect(box, &QCheckBox::toggled, this, [this, ok] { ok->setEnabled(!chosen().empty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::vector<size_t> CopyRulesDialog::chosen() const
{
    // With the first and third of three boxes ticked this gives 0 and 2.
    std::vector<size_t> ticked;
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked())
            ticked.push_back(i);
    return ticked;
}

} // namespace zelta
