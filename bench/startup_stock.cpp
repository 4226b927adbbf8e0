// The fair anchor for start-up: a stock Qt main window with the widgets
// zelta-control shows (menu bar with the same menus and submenu, a vertical toolbar of
// four icon buttons, an editable port chooser, check box, progress bar, button, two
// group boxes, status bar, a list of seven text rows) and no application
// logic, ended at its first paint. Run by bench_startup.
#include "firstpaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Builds the whole window, hooks up the paint probe, shows the window and lets the event loop run
// until the first paint prints the clock and ends the process. arrow and menu are helpers that
// main uses to fill the toolbar and the menu bar. No signal is connected, so the actions and
// controls do nothing. The order at the end of main matters: the probe has to be in place before
// the window is shown, or the first paint could pass unseen.
QIcon arrow(int turn)
{
    QPixmap p(16, 16);
    // A new pixmap has undefined contents, so it is cleared before drawing.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    // Moves the origin to the middle of the 16x16 icon, so that the rotation turns the arrow in
    // place. With y growing downwards, turn 0 points up, 1 right, 2 down and 3 left.
    painter.translate(8, 8);
    painter.rotate(90 * turn);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygon({QPoint(-5, 3), QPoint(5, 3), QPoint(0, -4)}));
    return QIcon(p);
}

// An empty string in items stands for a separator. The bar owns the new menu.
void menu(QMenuBar* bar, const QString& title, const QStringList& items)
{
    QMenu* m = bar->addMenu(title);
    for (const QString& item : items)
        item.isEmpty() ? (void)m->addSeparator() : (void)m->addAction(item);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Stock Qt"));
    menu(window.menuBar(), QStringLiteral("&File"),
         {QStringLiteral("&New"), QStringLiteral("&Open"), QStringLiteral("&Save"),
          QStringLiteral("Save &As ..."), QStringLiteral("&Recover Unsaved Playlist..."),
          QStringLiteral("Sc&hedule..."), QString(), QStringLiteral("E&xit")});
    // Works only while File is the one menu in the bar or stands first.
    QMenu* file = window.menuBar()->actions().constFirst()->menu();
    QMenu* recent = new QMenu(QStringLiteral("Open &Recent"), file);
    recent->addAction(QStringLiteral("&Clear List"))->setEnabled(false);
    // Index 3 is "Save As", after New, Open and Save, so the submenu lands between Save and Save
    // As. Changing the items before it shifts this place.
    file->insertMenu(file->actions().at(3), recent);
    menu(window.menuBar(), QStringLiteral("&Edit"),
         {QStringLiteral("U&ndo"), QStringLiteral("&Redo"), QString(), QStringLiteral("Cu&t"),
          QStringLiteral("&Copy"), QStringLiteral("&Paste"), QStringLiteral("&Duplicate"), QString(),
          QStringLiteral("&Add item"), QStringLiteral("&Delete item"), QString(),
          QStringLiteral("&Fit Text to Display"), QStringLiteral("Fit A&ll Texts to Display"), QString(),
          QStringLiteral("Move &Up"), QStringLiteral("Move D&own")});
    menu(window.menuBar(), QStringLiteral("&Signs"),
         {QStringLiteral("Send to &All Signs"), QStringLiteral("&Signs...")});

    // The widgets are created without a parent; the layouts and setCentralWidget below hand them
    // over to the window.
    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    auto* port = new QGroupBox(QStringLiteral("Serial port settings "));
    auto* row = new QHBoxLayout(port);
    auto* chooser = new QComboBox;
    chooser->setEditable(true);
    chooser->addItems({QStringLiteral("ttyS0"), QStringLiteral("ttyS1")});
    auto* bar = new QProgressBar;
    // Hidden explicitly, so showing the window does not show it: it costs its construction but no
    // painting.
    bar->hide();
    row->addWidget(new QLabel(QStringLiteral("Port")));
    row->addWidget(chooser);
    row->addWidget(new QCheckBox(QStringLiteral("Connected")));
    row->addStretch();
    row->addWidget(bar);
    row->addWidget(new QPushButton(QStringLiteral("Send")));
    column->addWidget(port);

    auto* playlist = new QGroupBox(QStringLiteral("Playlist "));
    auto* inside = new QHBoxLayout(playlist);
    auto* tools = new QToolBar;
    tools->setOrientation(Qt::Vertical);
    for (int turn : {0, 2, 1, 3})
        tools->addAction(arrow(turn), QString());
    auto* list = new QListWidget;
    for (int i = 1; i <= 7; ++i)
        list->addItem(QStringLiteral("Entry %1: Dnes zavřeno").arg(i));
    inside->addWidget(tools);
    inside->addWidget(list);
    column->addWidget(playlist);
    window.setCentralWidget(client);
    window.setStatusBar(new QStatusBar);

    // The same size as in startup_empty.cpp, so both helpers paint an equal area.
    window.resize(709, 500);
    bench::exit_after_first_paint(&window);
    window.show();
    // Does not return in the normal course, as the probe ends the process from inside the event
    // loop.
    return QApplication::exec();
}
