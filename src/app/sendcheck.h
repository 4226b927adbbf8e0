#pragma once
// Before Send writes anything: when entries will read differently on the
// display (the display check's cut, seven-bit and control findings), a
// dialog lists them and asks. Rows whose text breaks the programme come
// first, with the error mark. "Fit Texts and Send" (the default) fits every
// text as one undo step, then sends; "Send As Is" sends the bytes as they
// are; Cancel (Escape) sends nothing. A playlist without such findings
// sends at once. The window only wires it.
#include <QDialog>

class Playlist;
class QLabel;
class QPushButton;
class QTreeWidget;
class TForm1;

namespace zelta {

class SendCheckDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's results.
    enum Choice { Cancel = QDialog::Rejected, FitAndSend, SendAsIs };
    // Rows listed at most; the rest are counted beneath the list.
    static constexpr int kListedRows = 500;

    // Lists the entries of `playlist` that read differently; `count`
    // entries do (as rows_reading_differently gives it).
    SendCheckDialog(QWidget* parent, const Playlist& playlist, int count);

    QLabel* intro = nullptr;
    QTreeWidget* list = nullptr;
    QLabel* more = nullptr; // the rows not listed, hidden when none
    QPushButton* fit_button = nullptr;
    QPushButton* as_is_button = nullptr;
    QPushButton* cancel_button = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_row_heights();
};

// How many entries the display will show otherwise than the window.
int rows_reading_differently(const Playlist& playlist);

// Send's first step: asks when some entry reads differently, and fits the
// texts when told to. Whether to go on and send.
bool ready_to_send(TForm1& form);

} // namespace zelta
