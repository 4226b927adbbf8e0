#pragma once
// The window's file dialogs (dlgOpen, dlgSave), shown through the UI seam.
// Each remembers the full path last chosen in it and offers it the next
// time it is shown, as long as it lies in the folder of the playlist last
// opened or saved; otherwise it starts in that folder.
#include <QString>

#include <utility>

class QWidget;

namespace zelta {

class FileDialog {
public:
    enum Kind { Open, Save };

    FileDialog(Kind kind, QString filter) : kind_(kind), filter_(std::move(filter)) {}

    // Shows the dialog modally; false when cancelled, which changes nothing.
    bool Execute(QWidget* parent);

    // The path last chosen, empty before the first choice.
    const QString& FileName() const { return file_name_; }
    const QString& Filter() const { return filter_; }

private:
    Kind kind_;
    QString filter_;
    QString file_name_;
};

} // namespace zelta
