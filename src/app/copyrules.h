#pragma once
// "Copy Rules To...": which other signs take a sign's rules and default.
// Offered are only the signs kept in the same schedule file as the sign
// copied from, since a sign's rules live in its own place's file.
#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;

namespace zelta {

class CopyRulesDialog : public QDialog {
    Q_OBJECT
public:
    // from: the sign copied from; to: the names of the signs offered.
    CopyRulesDialog(QWidget* parent, const QString& from, const QStringList& to);

    // The indices into `to` of the signs ticked.
    std::vector<size_t> chosen() const;

private:
    std::vector<QCheckBox*> boxes_;
};

} // namespace zelta
