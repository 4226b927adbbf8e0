#pragma once
// The mode menu `pm_modesel`: fourteen owner-drawn entries m1..m14 in two
// columns, the seven mode icons plain in the first and inverted in the
// second (m8 starts it). A popup: while open it takes all input; Escape or a
// press outside closes it without a choice.
#include "view/modestrip.h"

#include <optional>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QAction;
class QEventLoop;

namespace zelta {

class ModeMenu : public QWidget {
    Q_OBJECT
public:
    // Without a strip: the program's own, decoded when the menu first paints.
    explicit ModeMenu(QWidget* parent = nullptr, std::optional<ModeStrip> strip = {});
    ~ModeMenu() override;

    // Shows the menu with its top-left corner at the screen point and returns
    // once it has closed: the chosen position (0 for m1 .. 13 for m14), or -1.
    int popup(QPoint screen_top_left);

    // The entry at a position, and the position of an entry (or -1).
    QAction* entry(int position) const;
    int position_of(const QObject* entry) const;

    // The highlighted position, or -1.
    int highlighted() const { return highlight_; }
    // Where position's cell lies in the menu.
    QRect cell_rect(int position) const;

    // Paints entry `sender` into `rect`: its icon stretched over the whole
    // cell, inverted in the second column, under an etched border (a bump
    // border while highlighted).
    void m1DrawItem(QObject* sender, QPainter& painter, const QRect& rect, bool selected) const;
    // The size an entry asks for.
    void m1MeasureItem(QObject* sender, int& width, int& height) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int position_at(QPoint p) const;
    void set_highlight(int position);
    void choose(int position);

    std::optional<ModeStrip> strip_;
    QList<QAction*> entries_;
    int highlight_ = -1;
    int result_ = -1;
    // A release chooses only after a press in the menu or a drag into it:
    // the press that opened the menu must not pick the cell it lands on.
    bool armed_ = false;
    QPoint opened_at_;
    QEventLoop* loop_ = nullptr;
};

} // namespace zelta
