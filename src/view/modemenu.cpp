/*
 * Shows a grid of icon cells as a modal popup and hands back the position that was picked. popup()
 * shows the widget and waits in a nested event loop while the mouse and key handlers move
 * highlight_ through set_highlight(). A pick or Escape goes through choose(), which stores result_
 * and closes; hiding the widget ends the loop, and popup() returns result_. Painting, hit testing,
 * tooltips and the size all take their geometry from cell_rect(), so they agree on where a cell
 * lies.
 */
#include "view/modemenu.h"

#include "view/edges.h"
#include "view/listaccessible.h"
#include "view/rowinteraction.h"
#include "view/rowwords.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace zelta {
namespace {

constexpr int kRows = 7;        // entries per column
constexpr int kCellSize = 35;   // what every entry asks for
constexpr int kFrame = 3;       // the menu's raised frame and its margin
constexpr int kBarGap = 6;      // between the columns, the bar in its middle
constexpr int kRing = 3;        // the highlighted cell's ring, inside its border

} // namespace

ModeMenu::ModeMenu(QWidget* parent, std::optional<ModeStrip> strip)
    // Frameless: the menu's own top-left corner goes where popup() says.
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), strip_(std::move(strip))
{
    setObjectName(QStringLiteral("pm_modesel"));
    // paintEvent() fills the whole rectangle first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The press that closes the menu from outside is spent on closing it:
    // it must not go on to change a row under the pointer.
    setAttribute(Qt::WA_NoMouseReplay);
    // Without tracking, moves arrive only while a button is held and the highlight would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < kMenuPositions; ++i) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("m%1").arg(i + 1));
        entries_.append(a);
    }
    entries_[7]->setText(QCoreApplication::translate("zelta::ModeMenu", "Inverse"));   // never shown: cells are all icon
    resize(sizeHint());
    setAccessibleName(QCoreApplication::translate("zelta::ModeMenu", "Mode"));
    a11y::install();
}

// Destroyed while popup() still waits: ending the loop lets popup() return, where its QPointer
// tells it that the menu is gone.
ModeMenu::~ModeMenu()
{
    if (loop_)
        loop_->quit();
}

QAction* ModeMenu::entry(int position) const
{
    return position >= 0 && position < entries_.size() ? entries_[position] : nullptr;
}

int ModeMenu::position_of(const QObject* e) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i] == e)
            return i;
    return -1;
}

// Positions run down the first column, then down the second. Position 9 is column 1, row 2: x = 3
// + 41 = 44, y = 3 + 70 = 73.
QRect ModeMenu::cell_rect(int position) const
{
    int w = 0, h = 0;
    m1MeasureItem(entry(position), w, h);
    const int column = position / kRows, row = position % kRows;
    return QRect(kFrame + column * (w + kBarGap), kFrame + row * h, w, h);
}

QSize ModeMenu::sizeHint() const
{
    const QRect last = cell_rect(kMenuPositions - 1);
    // Adds left and width because QRect::right() is inclusive. The last cell starts at (44, 213),
    // which gives 82 x 251.
    return QSize(last.left() + last.width() + kFrame, last.top() + last.height() + kFrame);
}

void ModeMenu::m1DrawItem(QObject* sender, QPainter& painter, const QRect& rect, bool selected) const
{
    const int i = position_of(sender);
    if (i < 0)
        return;
    (strip_ ? *strip_ : ModeStrip::standard()).draw(painter, rect, mode_for_position(i), inverse_for_position(i));
    // Drawn after the icon, which fills the whole cell and would otherwise cover the border.
    draw_edge(painter, rect, selected ? Edge::Bump : Edge::Etched, false, EdgeColors::from(palette()));
    // The bump alone hardly shows on the black and white icons: a ring in
    // the selection colour inside it does, on light and dark themes.
    if (selected) {
        const QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
        const QRect in = rect.adjusted(2, 2, -2, -2);
        painter.fillRect(QRect(in.left(), in.top(), in.width(), kRing), ring);
        // bottom() is the last row inside, hence the + 1: for a 35-pixel cell at 0, bottom() is 32
        // and the strip covers rows 30 to 32.
        painter.fillRect(QRect(in.left(), in.bottom() - kRing + 1, in.width(), kRing), ring);
        painter.fillRect(QRect(in.left(), in.top(), kRing, in.height()), ring);
        painter.fillRect(QRect(in.right() - kRing + 1, in.top(), kRing, in.height()), ring);
    }
}

void ModeMenu::m1MeasureItem(QObject*, int& width, int& height) const
{
    width = kCellSize;
    height = kCellSize;
}

int ModeMenu::popup(QPoint screen_top_left)
{
    if (loop_)
        return -1;   // already open
    // Clears what an earlier popup left behind; result_ stays -1 unless a cell is chosen.
    result_ = -1;
    highlight_ = -1;
    armed_ = false;
    opened_at_ = QCursor::pos();
    resize(sizeHint());
    move(screen_top_left);
    show();
    setFocus(Qt::PopupFocusReason);

    QEventLoop loop;
    loop_ = &loop;
    const QPointer<ModeMenu> alive(this);
    // A hide before loop_ was set had no loop to quit, so exec() would then wait for a hide that
    // has already happened.
    if (isVisible())
        loop.exec();
    // Must come before any member is touched. loop_ is cleared next because it points at a local
    // of this call.
    if (!alive)
        return -1;   // destroyed while open
    loop_ = nullptr;
    return result_;
}

// Takes -1 for no choice. close() hides the menu, and hideEvent() then releases popup().
void ModeMenu::choose(int position)
{
    result_ = position;
    close();
}

// The frame and the gap between the columns belong to no cell and give -1.
int ModeMenu::position_at(QPoint p) const
{
    for (int i = 0; i < kMenuPositions; ++i)
        if (cell_rect(i).contains(p))
            return i;
    return -1;
}

// Repaints just the cell that loses the highlight and the one that gains it; moves within one cell
// stop at the first test.
void ModeMenu::set_highlight(int position)
{
    if (position == highlight_)
        return;
    if (highlight_ >= 0)
        update(cell_rect(highlight_));
    highlight_ = position;
    if (highlight_ >= 0)
        update(cell_rect(highlight_));
    a11y::highlight_moved(this, highlight_);
}

void ModeMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const EdgeColors edges = EdgeColors::from(palette());
    p.fillRect(rect(), palette().color(QPalette::Window));
    draw_edge(p, rect(), Edge::Raised, false, edges);

    // The bar between the columns: an etched vertical line.
    const QRect first = cell_rect(0), second = cell_rect(kRows);
    // The gap spans x = 38 to 43, so (38 + 44) / 2 - 1 = 40 puts the two-pixel bar on 40 and 41,
    // its middle.
    const int bar_x = (first.left() + first.width() + second.left()) / 2 - 1;
    const int bar_bottom = height() - kFrame;
    p.fillRect(QRect(bar_x, kFrame, 1, bar_bottom - kFrame), edges.shadow);
    p.fillRect(QRect(bar_x + 1, kFrame, 1, bar_bottom - kFrame), edges.highlight);

    for (int i = 0; i < kMenuPositions; ++i)
        m1DrawItem(entries_[i], p, cell_rect(i), i == highlight_);
}

bool ModeMenu::event(QEvent* event)
{
    // Resting on a cell names its mode: "Scroll down, inverse".
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int i = position_at(help->pos());
        if (i < 0) {
            QToolTip::hideText();
        } else {
            QString tip = mode_tip(mode_for_position(i), inverse_for_position(i));
            tip[0] = tip[0].toUpper();
            // Given the cell's rectangle, Qt hides the tip once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), tip, this, cell_rect(i));
        }
        return true;
    }
    return QWidget::event(event);
}

void ModeMenu::keyPressEvent(QKeyEvent* event)
{
    const int h = highlight_;
    // With no highlight h is -1 and row is -1 too, so the cases below test h before they use
    // these.
    const int column = h / kRows, row = h % kRows;
    switch (event->key()) {
    case Qt::Key_Down:
        // Wraps within the column: Down from 6 gives 0, and Up from 7 gives 13. Without a
        // highlight Down starts at the top of the first column, Up at its bottom.
        set_highlight(h < 0 ? 0 : column * kRows + (row + 1) % kRows);
        break;
    case Qt::Key_Up:
        set_highlight(h < 0 ? kRows - 1 : column * kRows + (row + kRows - 1) % kRows);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Two columns, so both keys do the same: they swap the column and keep the row, 9 to 2 and
        // back.
        set_highlight(h < 0 ? 0 : (1 - column) * kRows + row);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (h >= 0)
            choose(h);
        break;
    case Qt::Key_Escape:
        choose(-1);
        break;
    default:
        break;   // a popup swallows every other key while open
    }
}

void ModeMenu::mouseMoveEvent(QMouseEvent* event)
{
    // Measured in screen coordinates, as opened_at_ is. Once armed, the menu stays so until the
    // next popup().
    if ((event->globalPosition().toPoint() - opened_at_).manhattanLength()
        >= QApplication::startDragDistance())
        armed_ = true;
    set_highlight(position_at(event->position().toPoint()));
}

void ModeMenu::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);   // closes the popup
        return;
    }
    armed_ = true;
    set_highlight(position_at(event->position().toPoint()));
}

void ModeMenu::mouseReleaseEvent(QMouseEvent* event)
{
    // An unarmed release is the end of the click that opened the menu, so it is ignored.
    if (event->button() != Qt::LeftButton || !armed_)
        return;
    const int i = position_at(event->position().toPoint());
    // A release on the frame or in the gap leaves the menu open.
    if (i >= 0)
        choose(i);
}

void ModeMenu::leaveEvent(QEvent*)
{
    // Return, Enter and Space then choose nothing until a cell is highlighted again.
    set_highlight(-1);
}

// Every way of closing comes through here; loop_ is null when popup() is not waiting.
void ModeMenu::hideEvent(QHideEvent*)
{
    if (loop_)
        loop_->quit();
}

} // namespace zelta
