#pragma once
// The list of File > Recover Unsaved Playlist...: the drafts of windows
// that ended, newest first and the first selected. Enter, a double click
// or Open accepts the selected one; Discard removes it from the folder.
#include "files/draftstore.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QTreeWidget;

namespace zelta {

class RecoverDialog : public QDialog {
    Q_OBJECT
public:
    RecoverDialog(QWidget* parent, QByteArray folder);

    // The draft chosen, once accepted.
    QByteArray chosen() const { return chosen_; }

    QTreeWidget* list = nullptr;
    QPushButton* open_button = nullptr;
    QPushButton* discard_button = nullptr;
    QLabel* skipped = nullptr;         // in skipped_area, which scrolls
    QScrollArea* skipped_area = nullptr;

    // Reads the folder again.
    void reload();
    void discard_selected();

private:
    void open_selected();
    QByteArray selected_id() const;

    QByteArray folder_;
    QByteArray chosen_;
};

} // namespace zelta
