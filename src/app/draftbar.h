#pragma once
// The bar above the playlist that offers, at start, the drafts of windows
// that ended unsaved: "An unsaved playlist from 10:32 (9 entries,
// "Dnešní nabídka…") can be recovered." with Recover, Discard and a close
// button. Not a question: the window works as usual while it shows. With
// several drafts it names the newest, and Recover... opens the list of
// File > Recover Unsaved Playlist...
#include "files/draftstore.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class TForm1;

namespace zelta {

// The words for a draft; `now` decides whether the day is named too.
QString draft_bar_text(const DraftInfo& draft, const QDateTime& now);

class DraftBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;

    // `room(height)` makes room above the playlist (0: none); the bar is
    // hidden until look() finds drafts.
    DraftBar(TForm1& form, QWidget* parent, std::function<void(int height)> room);

    QLabel* message = nullptr;
    QPushButton* recover_button = nullptr;
    QPushButton* discard_button = nullptr;
    QToolButton* close_button = nullptr;

    // Reads the drafts folder: shows the bar for the newest draft of an
    // ended window, or hides it when there is none.
    void look();
    // Hides the bar and gives its room back.
    void dismiss();

private:
    void recover();
    void discard();

    TForm1& form_;
    std::function<void(int)> room_;
    QByteArray newest_;
    bool several_ = false;
    QLabel* icon_ = nullptr;
};

} // namespace zelta
