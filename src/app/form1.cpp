#include "app/form1.h"

#include "app/afterpaint.h"
#include "app/anchors.h"
#include "app/appevents.h"
#include "app/fittext.h"
#include "app/portchooser.h"
#include "app/sendcheck.h"
#include "app/sendjob.h"
#include "app/doctitle.h"
#include "app/draftbar.h"
#include "app/signchoice.h"
#include "app/heldport.h"
#include "app/playlistfolder.h"
#include "app/nowpanel.h"
#include "app/signsmenu.h"
#include "app/drafts.h"
#include "app/recentfiles.h"
#include "app/recover.h"
#include "app/remotecontrol.h"
#include "app/rowcommands.h"
#include "app/scheduledialog.h"
#include "app/clipboard.h"
#include "app/filedrop.h"
#include "app/shortcuts.h"
#include "app/uiseam.h"
#include "app/undo.h"
#include "app/urgentdialog.h"
#include "files/fileio.h"
#include "files/playlistfile.h"
#include "link/portlist.h"
#include "link/sender.h"
#include "link/stream.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "view/editorgrowth.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/modestrip.h"
#include "view/rowdrag.h"
#include "view/rowgeometry.h"
#include "view/rowinteraction.h"
#include "view/rowkeys.h"
#include "view/rowpainter.h"
#include "view/rowtooltip.h"
#include "view/rowwords.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

// The images live in the static GUI library, whose resource initialiser
// the linker would otherwise drop.
static void init_resources() { Q_INIT_RESOURCE(resources); }

namespace {

constexpr QSize kClientSize(709, 480);
// One filter for both file dialogs.
constexpr char kPlaylistFilter[] = QT_TRANSLATE_NOOP("TForm1", "ZELTA control files (*.zvl)");

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TForm1::TForm1(QWidget* parent, const std::function<QStringList()>& list_ports)
    : QMainWindow(parent),
      dlgOpen(zelta::FileDialog::Open, tr(kPlaylistFilter)),
      dlgSave(zelta::FileDialog::Save, tr(kPlaylistFilter))
{
    init_resources();
    setObjectName(QStringLiteral("Form1"));
    // Pictures first: they need no font, so they are read while the font
    // configuration may still be read ahead (the font waits for it).
    setWindowIcon(QIcon(QStringLiteral(":/images/icon32.png")));
    ImageList1 = {QIcon(QStringLiteral(":/images/moveup.png")),
                  QIcon(QStringLiteral(":/images/movedown.png")),
                  QIcon(QStringLiteral(":/images/add.png")),
                  QIcon(QStringLiteral(":/images/delete.png"))};
    // The list takes its font from here: rows are painted and hit-tested in it.
    setFont(zelta::list_font());

    sign_choice = new zelta::SignChoice; // the signs are read after the first paint
    create_components();
    create_menus();
    zelta::install_shortcuts(*this);
    clipboard = new zelta::EntryClipboard(*this);
    set_tab_order();
    // Until the ports are listed the chooser shows the port greyed.
    show_port();
    zelta::after_first_paint(this, [this, list_ports] {
        finish_start(list_ports ? list_ports : [] { return zelta::EnumComPorts(); });
    });
    // Send writes on a thread of its own; the window stays alive meanwhile,
    // with the playlist and the port held still (Save and Save As work).
    send_job = new zelta::SendJob(cport, progress, btn_send, this);
    send_job->reportTo(StatusBar1);
    send_job->nameBy([this](const QString& port) { return sign_choice->nameFor(port, chosen_entry_); });
    send_job->holdWhileSending({ToolBar1, ComComboBox1, cbConnected, draft_bar},
                               {New1, Open1, recent->menu->menuAction(), Recover1, SendtoAllSigns1, Signs2, Undo1, Redo1, Additem1, Deleteitem1, MoveUp1, MoveDown1,
                                Add1, Deleteitem2, Moveup2, Movedown2, FitText1, FitText2, FitAll1,
                                clipboard->Cut1, clipboard->Paste1, clipboard->Duplicate1, clipboard->Cut2,
                                clipboard->Paste2, clipboard->Duplicate2},
                               lb_list);
    connect(send_job, &zelta::SendJob::runningChanged, this, [this](bool on) { sending_ = on; });
    connect(send_job, &zelta::SendJob::ended, this, [this](const zelta::SendResult&, std::exception_ptr error) {
        if (error)
            zelta::show_exception(error);
        if (std::exchange(close_after_send_, false))
            close();
    });
    lb_list->setFocus();

    move(200, 147);
    resize(kClientSize.width(), kClientSize.height() + menu->sizeHint().height());

    file_name.clear();
    on_create();
    drafts = new zelta::DraftKeeper(*this);
    zelta::keep_recover_enabled(File1, Recover1, *this);
    zelta::after_first_paint(this, zelta::guarded([this] { draft_bar->look(); }));
}

// What the first look of the window does without: the ports are listed and
// the mode pictures decoded just after it (rows painted at once decode them
// then, from the same picture).
void TForm1::finish_start(const std::function<QStringList()>& list_ports)
{
    modeimages->setPixmap(QPixmap::fromImage(zelta::ModeStrip::standard().image()));
    // The signs, named by the user, come first.
    sign_choice->reload();
    // Ports that come and go show without a restart.
    port_feed = new zelta::PortChooserFeed(ComComboBox1, list_ports, [this] { show_port(); }, this,
                                           [this] { return sign_choice->entries(); });
    wire(port_feed, &zelta::PortChooserFeed::portsChanged, [this] { ports_changed(); });
    // A start port given by the device path of a listed name takes that name;
    // without one the window starts where it was left.
    if (std::exchange(start_port_given_, false)) {
        cport.setPort(zelta::listed_port_name(cport.Port(), *ComComboBox1));
    } else if (const auto kept = sign_choice->recall(); !kept.port.isEmpty()) {
        chosen_entry_ = kept.entry;
        cport.setPort(kept.port);
    }
    show_port();
    // A path typed into the chooser is taken by Enter or by leaving it.
    wire(ComComboBox1->lineEdit(), &QLineEdit::editingFinished, [this] { port_typed(); });
}

TForm1::~TForm1()
{
    delete send_job; // ends a send at once, before the port goes
    send_job = nullptr;
    // The undo history goes after this object: its last signals must not
    // retitle a window that is no longer one.
    delete title;
    title = nullptr;
    // Whatever way the window ends, its unsaved playlist stays on disk.
    drafts->finish();
    on_destroy();
    // The components die after this object: nothing they emit on the way
    // (the editor losing the focus, say) may reach its handlers.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    lb_list->setRowWords({});
    delete sign_choice;
}

void TForm1::create_components()
{
    client = named(new QWidget(this), "client");
    setCentralWidget(client);
    auto* layout = new AnchorLayout(client, kClientSize);

    GroupBox3 = named(new QGroupBox(tr("Serial port settings "), client), "GroupBox3");
    layout->add(GroupBox3, QRect(0, 0, 709, 45), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    auto* top = new AnchorLayout(GroupBox3, QSize(709, 45));

    Label1 = named(new QLabel(tr("Port"), GroupBox3), "Label1");
    // Sized to its text, as the layout measured it (19 x 13) in its font.
    top->add(Label1, QRect(QPoint(8, 20), Label1->sizeHint().expandedTo(QSize(19, 13))));
    ComComboBox1 = named(new QComboBox(GroupBox3), "ComComboBox1");
    ComComboBox1->setEditable(false);
    top->add(ComComboBox1, QRect(32, 16, 145, 21));
    cbConnected = named(new QCheckBox(tr("Connected"), GroupBox3), "cbConnected");
    top->add(cbConnected, QRect(181, 18, 97, 17));
    progress = named(new QProgressBar(GroupBox3), "progress");
    progress->setRange(0, 100);
    progress->setTextVisible(false);
    progress->hide();
    // Wide enough for its words ("12 of 40 entries, about 1:05 min left").
    top->add(progress, QRect(284, 14, 340, 21), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    btn_send = named(new QPushButton(tr("Send"), GroupBox3), "btn_send");
    btn_send->setEnabled(false); // until the first idle turn finds the port open
    top->add(btn_send, QRect(628, 12, 75, 25), Qt::TopEdge | Qt::RightEdge);

    gb_list = named(new QGroupBox(tr("Playlist "), client), "gb_list");
    layout->add(gb_list, QRect(0, 45, 709, 416), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    // Shown above the playlist, which gives it room, while it offers drafts.
    draft_bar = new zelta::DraftBar(*this, client, [this, layout](int height) {
        layout->set_designed(gb_list, QRect(0, 45 + height, 709, 416 - height));
    });
    layout->add(draft_bar, QRect(0, 45, 709, zelta::DraftBar::kHeight), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    auto* inside = new AnchorLayout(gb_list, QSize(709, 416));

    // Hidden: gets the picture once the window has shown (see finish_start).
    modeimages = named(new QLabel(gb_list), "modeimages");
    modeimages->hide();
    inside->add(modeimages, QRect(356, 360, 350, 50));

    ToolBar1 = named(new QWidget(gb_list), "ToolBar1");
    inside->add(ToolBar1, QRect(2, 15, 23, 399), Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    // Images only: screen readers get the names, tooltips name command and key.
    auto tool_button = [this](const char* name, int image, int y, const char* spoken) {
        auto* b = named(new QToolButton(ToolBar1), name);
        b->setAccessibleName(tr(spoken));
        b->setIcon(ImageList1[image]);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(0, y, 23, 22);
        return b;
    };
    ToolButton3 = tool_button("ToolButton3", 2, 2, QT_TR_NOOP("Add"));
    ToolButton4 = tool_button("ToolButton4", 3, 24, QT_TR_NOOP("Delete"));
    ToolButton2 = tool_button("ToolButton2", 0, 46, QT_TR_NOOP("Move up"));
    ToolButton1 = tool_button("ToolButton1", 1, 68, QT_TR_NOOP("Move down"));

    lb_list = named(new VirtualListBox(gb_list), "lb_list");
    lb_list->setAccessibleName(tr("Playlist"));
    lb_list->setRowWords([this](int index) {
        return index < items.count() ? zelta::row_words(items.item_at(index)) : QString();
    });
    inside->add(lb_list, QRect(25, 15, 682, 399), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    StatusBar1 = named(new QStatusBar(client), "StatusBar1");
    layout->add(StatusBar1, QRect(0, 461, 709, 19), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    events = named(new ApplicationEvents(this), "events");

    wire(ToolButton3, &QToolButton::clicked, [this] { Add1Click(); });
    wire(ToolButton4, &QToolButton::clicked, [this] { Deleteitem1Click(); });
    wire(ToolButton2, &QToolButton::clicked, [this] { MoveUp1Click(); });
    wire(ToolButton1, &QToolButton::clicked, [this] { MoveDown1Click(); });
    // activated: picks by the user only, not selections made from code.
    wire(ComComboBox1, &QComboBox::activated, [this](int index) { ComComboBox1Change(index); });
    // clicked: by the user only; eventsIdle setting the mark is no click.
    wire(cbConnected, &QCheckBox::clicked, [this] { cbConnectedClick(); });
    wire(btn_send, &QPushButton::clicked, [this] { btn_sendClick(); });
    wire(events, &ApplicationEvents::idle, [this] { eventsIdle(); });
    // A box must not open while the list is being painted: it waits for
    // the event loop.
    connect(lb_list, &VirtualListBox::drawItem, this,
            [this](QPainter* canvas, int index, const QRect& rect, bool selected) {
                const zelta::DeferErrorBoxes defer;
                zelta::guarded([&] { on_draw_item(canvas, index, rect, selected); })();
            });
    wire(lb_list, &VirtualListBox::keyDown,
         [this](int key, Qt::KeyboardModifiers shift) { lb_listKeyDown(key, shift); });
    wire(lb_list, &VirtualListBox::mouseDown,
         [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos) {
             lb_listMouseDown(button, shift, pos.x(), pos.y());
         });
    wire(lb_list, &VirtualListBox::dblClick, [this] { lb_listDblClick(); });
    // Hovering a row tells what the display will receive of its entry.
    // Resting on an icon or a label also tells what a click there does.
    new zelta::RowToolTips(
        lb_list,
        [this](int index) {
            return zelta::row_heading(index, items.count()) + u'\n'
                + zelta::row_tooltip_text(item_at(index), zelta::fit_text_key());
        },
        [this](int index, QPoint pos, QRect& area) {
            const TTextItem& entry = item_at(index);
            const QRect row = lb_list->ItemRect(index);
            const QFontMetrics fm(lb_list->font());
            const zelta::RowTarget target = zelta::row_target(entry, row, pos, fm);
            area = zelta::target_rect(entry, row, target, fm);
            return zelta::row_part_hint(entry, target);
        });
    // Rows are dragged from where a press has nothing else to do.
    row_drag = new zelta::RowDrag(lb_list, [this](int index, QPoint pos) {
        return zelta::row_target(item_at(index), lb_list->ItemRect(index), pos, QFontMetrics(lb_list->font())) ==
               zelta::RowTarget::None;
    });
    wire(row_drag, &zelta::RowDrag::rowsDropped, [this](const std::vector<int>& rows, int current, int gap) {
        if (!sending_) // a send holds the playlist still
            move_rows(rows, current, gap);
    });
    new zelta::FileDrop(this, zelta::guarded([this](const QByteArray& path) {
        if (!sending_)
            load_from_file(path);
    }));
}

void TForm1::create_menus()
{
    menu = named(menuBar(), "menu");
    auto item = [this](QMenu* parent, const char* name, const QString& caption, int image,
                       auto handler) {
        auto* a = named(parent->addAction(caption), name);
        if (image >= 0)
            a->setIcon(ImageList1[image]);
        wire(a, &QAction::triggered, handler);
        return a;
    };
    auto separator = [](QMenu* parent, const char* name) {
        return named(parent->addSeparator(), name);
    };

    File1 = named(menu->addMenu(tr("&File")), "File1");
    New1 = item(File1, "New1", tr("&New"), -1, [this] { New1Click(); });
    Open1 = item(File1, "Open1", tr("&Open"), -1, [this] { Open1Click(); });
    Save1 = item(File1, "Save1", tr("&Save"), -1, [this] { Save1Click(); });
    recent = new zelta::RecentFiles(File1, Save1, zelta::guarded([this](const QByteArray& path) {
        if (!sending_)
            load_from_file(path);
    }));
    SaveAs1 = item(File1, "SaveAs1", tr("Save &As ..."), -1, [this] { SaveAs1Click(); });
    Recover1 = item(File1, "Recover1", tr("Recover &Unsaved Playlist..."), -1,
                    [this] {
                        if (zelta::recover_unsaved_playlist(*this))
                            draft_bar->dismiss();
                    });
    Schedule1 = item(File1, "Schedule1", tr("Sc&hedule..."), -1, [this] { zelta::show_schedule(this, zelta::window_port(*this)); });
    N1 = separator(File1, "N1");
    Exit1 = item(File1, "Exit1", tr("E&xit"), -1, [this] { Exit1Click(); });

    Ediut1 = named(menu->addMenu(tr("&Edit")), "Ediut1");
    Signs1 = named(menu->addMenu(tr("&Signs")), "Signs1");
    SendtoAllSigns1 = item(Signs1, "SendtoAllSigns1", tr("Send to &All Signs"), -1,
                           [this] { zelta::send_to_all_signs(*this); });
    Signs2 = item(Signs1, "Signs2", tr("&Signs..."), -1, [this] { zelta::edit_signs(*this); });
    NowontheSigns1 = item(Signs1, "NowontheSigns1", tr("&Now on the Signs"), -1, [this] { zelta::show_now_panel(*this); });
    UrgentMessage1 = item(Signs1, "UrgentMessage1", tr("&Urgent Message..."), -1, [this] { zelta::show_urgent_dialog(*this); });
    RemoteControl1 = item(Signs1, "RemoteControl1", tr("&Remote Control..."), -1, [this] { zelta::show_remote_control(this); });
    history = new zelta::UndoHistory(*this);
    Undo1 = item(Ediut1, "Undo1", tr("U&ndo"), -1, [this] { Undo1Click(); });
    Redo1 = item(Ediut1, "Redo1", tr("&Redo"), -1, [this] { Redo1Click(); });
    history->attach(Undo1, Redo1);
    title = new zelta::DocumentTitle(*this);
    N4 = separator(Ediut1, "N4");
    Additem1 = item(Ediut1, "Additem1", tr("&Add item"), 2, [this] { Add1Click(); });
    Deleteitem1 = item(Ediut1, "Deleteitem1", tr("&Delete item"), 3,
                       [this] { Deleteitem1Click(); });
    N2 = separator(Ediut1, "N2");
    MoveUp1 = item(Ediut1, "MoveUp1", tr("Move &Up"), 0, [this] { MoveUp1Click(); });
    MoveDown1 = item(Ediut1, "MoveDown1", tr("Move D&own"), 1,
                     [this] { MoveDown1Click(); });
    N5 = separator(Ediut1, "N5");
    FitText1 = item(Ediut1, "FitText1", tr("&Fit Text to Display"), -1, [this] { FitText1Click(); });
    FitAll1 = item(Ediut1, "FitAll1", tr("Fit A&ll Texts to Display"), -1, [this] { FitAll1Click(); });

    pm_lbox = named(new QMenu(this), "pm_lbox");
    Add1 = item(pm_lbox, "Add1", tr("&Add new item"), 2, [this] { Add1Click(); });
    Deleteitem2 = item(pm_lbox, "Deleteitem2", tr("&Delete item"), 3,
                       [this] { Deleteitem1Click(); });
    N3 = separator(pm_lbox, "N3");
    Moveup2 = item(pm_lbox, "Moveup2", tr("Move &up"), 0, [this] { MoveUp1Click(); });
    Movedown2 = item(pm_lbox, "Movedown2", tr("Move d&own"), 1,
                     [this] { MoveDown1Click(); });
    N6 = separator(pm_lbox, "N6");
    FitText2 = item(pm_lbox, "FitText2", tr("&Fit Text to Display"), -1, [this] { FitText1Click(); });
    zelta::attach_fit_actions(*this, FitText1, FitText2, FitAll1);
    lb_list->setPopupMenu(pm_lbox);
    // The Delete key of the list, shown in the menus; it stays the list's
    // own key, not a shortcut of the window.
    for (QAction* a : {Deleteitem1, Deleteitem2}) {
        a->setShortcut(QKeySequence(Qt::Key_Delete));
        a->setShortcutContext(Qt::WidgetShortcut);
    }

    pm_modesel = new zelta::ModeMenu(this);
    for (int i = 0; i < zelta::kMenuPositions; ++i) {
        QAction* entry = pm_modesel->entry(i);
        wire(entry, &QAction::triggered, [this, entry] { mode_selected(entry); });
    }
}

void TForm1::set_tab_order()
{
    setTabOrder(lb_list, ComComboBox1); // the editor goes between them when made
    setTabOrder(ComComboBox1, cbConnected);
    setTabOrder(cbConnected, btn_send);
    setTabOrder(btn_send, draft_bar->recover_button);
}

// ---- window events -------------------------------------------------------

void TForm1::on_create()
{
    items.clear();
    lb_list->setCount(0);
}

void TForm1::on_destroy()
{
    items.clear();
}

void TForm1::on_resize()
{
    lb_list->Invalidate();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing stops a send as Stop does, and closes once it has ended.
    if (sending_) {
        close_after_send_ = true;
        send_job->stop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TForm1::event(QEvent* event)
{
    // No status tips: the status bar holds only what the last send did.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    zelta::guarded([this] { on_resize(); })();
}

// ---- playlist ------------------------------------------------------------

TTextItem& TForm1::item_at(int index)
{
    return items.item_at(index);
}

int TForm1::append_item(TTextItem entry)
{
    const int index = items.append(std::move(entry));
    lb_list->setCount(items.count());
    return index;
}

void TForm1::add_item()
{
    const int index = append_item(TTextItem{});
    history->added(index);
    begin_edit(index);
}

void TForm1::clear_items()
{
    items.clear();
    lb_list->setCount(0);
    lb_list->Invalidate();
}

void TForm1::Add1Click()
{
    add_item();
}

void TForm1::Deleteitem1Click()
{
    // An open editor stores into its own entry before the rows shift.
    end_edit();
    zelta::delete_selected(*this);
}

void TForm1::MoveUp1Click()
{
    end_edit();
    zelta::move_selected(*this, -1);
}

void TForm1::MoveDown1Click()
{
    end_edit();
    zelta::move_selected(*this, +1);
}

void TForm1::move_rows(const std::vector<int>& rows, int current, int gap)
{
    end_edit();
    zelta::drop_rows(*this, rows, current, gap);
}

void TForm1::lb_listKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Delete) {
        Deleteitem1Click();
        return;
    }
    // The row keys do on the selected row what the mouse does on a row.
    const int index = lb_list->ItemIndex();
    const zelta::RowKey action = zelta::row_key(key, shift);
    if (index == -1 || action == zelta::RowKey::None || action == zelta::RowKey::ContextMenu)
        return;
    lb_list->setSelection(lb_list->Selection(), index);   // brings it into view
    switch (action) {
    case zelta::RowKey::EditText: begin_edit(index); break;
    case zelta::RowKey::ModeMenu: open_mode_menu(index); break;
    case zelta::RowKey::Speed: step_setting(index, zelta::RowTarget::Speed); break;
    case zelta::RowKey::Duration: step_setting(index, zelta::RowTarget::Duration); break;
    case zelta::RowKey::Blink: step_setting(index, zelta::RowTarget::Blink); break;
    default: break;
    }
}

void TForm1::Undo1Click()
{
    end_edit();
    history->undo();
}

void TForm1::Redo1Click()
{
    end_edit();
    history->redo();
}

void TForm1::FitText1Click()
{
    end_edit();
    zelta::fit_selected_texts(*this);
}

void TForm1::FitAll1Click()
{
    end_edit();
    zelta::fit_all_texts(*this);
}

// ---- rows ----------------------------------------------------------------

void TForm1::on_draw_item(QPainter* canvas, int index, const QRect& rect, bool selected)
{
    if (editing())
        place_editor(edit_index);
    zelta::paint_row(*canvas, rect, item_at(index), selected, zelta::RowStyle::from(*lb_list));
}

QRect TForm1::text_rect(int index) const
{
    return zelta::row::text_area(lb_list->ItemRect(index));
}

void TForm1::invalidate_item(int index)
{
    lb_list->InvalidateRect(lb_list->ItemRect(index));
}

void TForm1::lb_listMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    const QPoint p(x, y);
    const int index = lb_list->ItemAtPos(p, true);
    clicked_index = index;
    // Shift and Ctrl only choose rows.
    if (index == -1 || (shift & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    TTextItem& entry = item_at(index);
    const QRect row = lb_list->ItemRect(index);
    const zelta::RowTarget target = zelta::row_target(entry, row, p, QFontMetrics(lb_list->font()));
    if (target == zelta::RowTarget::Icon)
        open_mode_menu(index);
    else if (target != zelta::RowTarget::None)
        step_setting(index, target);
}

void TForm1::open_mode_menu(int index)
{
    clicked_index = index;
    const QRect row = lb_list->ItemRect(index);
    const QPoint corner = lb_list->viewport()->mapToGlobal(zelta::row::icon_frame(row).topLeft());
    const int chosen = pm_modesel->popup(corner);
    // The choice is applied from the event loop once the menu has gone,
    // as a menu's click is; -1 also when the window went while it was open.
    if (chosen >= 0)
        QMetaObject::invokeMethod(pm_modesel->entry(chosen), &QAction::trigger, Qt::QueuedConnection);
}

void TForm1::step_setting(int index, zelta::RowTarget target)
{
    zelta::step_setting_of_rows(*this, index, target);
}

void TForm1::mode_selected(QObject* sender)
{
    const int i = pm_modesel->position_of(sender);
    if (i >= 0)
        zelta::set_mode_of_rows(*this, clicked_index, i);
}

// ---- in-place editor -----------------------------------------------------

InplaceEdit* TForm1::editor()
{
    // Not made at start: a text editor and its font cost a noticeable part
    // of the start-up, and many sessions open and send without typing.
    if (inplace_edit)
        return inplace_edit;
    inplace_edit = named(new InplaceEdit(lb_list->viewport()), "inplace_edit");
    inplace_edit->hide();
    setTabOrder(lb_list, inplace_edit);
    setTabOrder(inplace_edit, ComComboBox1);
    send_job->holdAlso(inplace_edit);
    wire(inplace_edit, &InplaceEdit::exited, [this] { inplace_editExit(); });
    wire(inplace_edit, &QPlainTextEdit::textChanged, [this] {
        if (editing())
            place_editor(edit_index);
    });
    wire(inplace_edit, &InplaceEdit::loadFailed, [](std::exception_ptr error) { std::rethrow_exception(error); });
    wire(inplace_edit, &InplaceEdit::keyUp,
         [this](int key, Qt::KeyboardModifiers shift) { inplace_editKeyUp(key, shift); });
    return inplace_edit;
}

bool TForm1::editing() const
{
    return inplace_edit && inplace_edit->isVisible();
}

void TForm1::place_editor(int index)
{
    // Grown over the rows below to show the whole text.
    const QRect area = text_rect(index);
    const int bottom = lb_list->viewport()->height();
    const QRect r = zelta::grown_editor_rect(
        area, zelta::editor_content_height(*inplace_edit, area.width(), bottom - area.top()), bottom);
    if (inplace_edit->geometry() != r)
        inplace_edit->setGeometry(r);
}

void TForm1::begin_edit(int index)
{
    // Read again at each turn of a long load: the entry is where it is now.
    editor()->setEntryText([this, index] {
        return index < items.count() ? std::string_view(item_at(index).text) : std::string_view();
    });
    inplace_edit->setShownLimit(item_at(index).mode > 2 ? int(zelta::kFixedTextLength) : 0);
    place_editor(index);
    edit_index = index;
    inplace_edit->show();
    inplace_edit->setFocus(Qt::OtherFocusReason);
}

void TForm1::end_edit()
{
    // Taking the focus from the editor raises its exit, which runs end_edit
    // again inside this run; that inner run has nothing to add.
    if (!editing() || ending_edit_)
        return;
    ending_edit_ = true;
    const auto done = qScopeGuard([this] { ending_edit_ = false; });
    // The keys go on working the list at once.
    if (inplace_edit->hasFocus())
        lb_list->setFocus(Qt::OtherFocusReason);
    inplace_edit->hide();
    TTextItem& entry = item_at(edit_index);
    // Unchanged, the entry keeps its bytes as they are.
    if (!inplace_edit->changed())
        return;
    // In place: a text of megabytes is neither built anew nor copied.
    InplaceEdit::Replaced replaced = inplace_edit->storeInto(entry.text);
    history->text_replaced(edit_index, replaced.at, std::move(replaced.before), replaced.length);
}

void TForm1::inplace_editExit()
{
    end_edit();
}

void TForm1::inplace_editKeyUp(int key, Qt::KeyboardModifiers)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editing()) {
        end_edit();
        lb_list->setItemIndex(edit_index);
    }
}

void TForm1::lb_listDblClick()
{
    const QPoint p = lb_list->viewport()->mapFromGlobal(QCursor::pos());
    const int index = lb_list->ItemAtPos(p, true);
    if (index != -1 && p.x() > zelta::row::kTextLeft)
        begin_edit(index);
}

// ---- playlist files --------------------------------------------------------

void TForm1::save_to_file(const QByteArray& path)
{
    file_name = zelta::absolute_file_path(path);
    drafts->changed(); // the draft names the new file even when the write fails
    title->refresh();
    zelta::write_playlist_file(file_name, items);
    file_matches();
}

// The playlist is now what its file holds.
void TForm1::file_matches()
{
    drafts->matches_file();
    title->matches_file();
    recent->add(file_name);
    zelta::remember_playlist_folder(file_name);
}

void TForm1::load_from_file(const QByteArray& path)
{
    const QByteArray full = zelta::absolute_file_path(path);
    bool found = false;
    try {
        found = zelta::read_playlist_file(
            full,
            [&](int count) {
                // The New command's steps, then the file's entries.
                new_playlist(tr("Open", "undo step"));
                file_name = full;
                items.reserve(count);
            },
            // The list's row count follows each entry; its scroll range is
            // worked out once, after the last one.
            [this](TTextItem&& entry) { append_item(std::move(entry)); });
    } catch (const zelta::Exception&) {
        // A file that cannot be read, is no playlist or was left incomplete
        // by a save is no empty playlist: say so, whoever asked to open it
        // (a menu, or the command line before the event loop runs). Nothing
        // has changed yet.
        zelta::show_exception(std::current_exception());
        return;
    }
    if (!found) {
        zelta::ui().error_beep();
        return;
    }
    file_matches();
    lb_list->Invalidate();
}

// ---- file commands -----------------------------------------------------------

void TForm1::New1Click()
{
    new_playlist(tr("New", "undo step"));
    title->matches_file(); // a new empty playlist has nothing to save
}

void TForm1::new_playlist(const QString& step)
{
    // An open editor stores into its own entry before the entries go.
    end_edit();
    // The entries go into the step rather than away.
    history->replacing(step);
    clear_items();
    file_name.clear();
}

void TForm1::Open1Click()
{
    // A cancelled dialog or a name that is no file leaves an open editor
    // open: only replacing the playlist closes it (New's steps).
    if (dlgOpen.Execute(this))
        load_from_file(QFile::encodeName(dlgOpen.FileName()));
}

void TForm1::Save1Click()
{
    // An open editor stays open; its entry is written as last stored.
    if (file_name.isEmpty())
        SaveAs1Click();
    else
        save_to_file(file_name);
}

void TForm1::SaveAs1Click()
{
    // The dialog keeps the name as chosen; the file gets ".zvl".
    if (dlgSave.Execute(this))
        save_to_file(zelta::with_playlist_extension(QFile::encodeName(dlgSave.FileName())));
}

// ---- serial link -----------------------------------------------------------

// Selects the chooser's entry for the port in use. A port that is not
// listed selects nothing and shows its name greyed, rather than showing as
// selected a port that Connected would not open.
void TForm1::show_port()
{
    zelta::show_port_in_use(cport.Port(), *ComComboBox1, chosen_entry_);
}

void TForm1::signs_changed()
{
    sign_choice->reload();
    if (port_feed)
        port_feed->refill();
    show_port();
}

void TForm1::set_start_port(const QString& name)
{
    // Before the ports are listed, the name waits for the list.
    start_port_given_ = !port_feed;
    cport.setPort(port_feed ? zelta::listed_port_name(name, *ComComboBox1) : name);
    show_port();
}

// While Send runs, a pick or a click that comes other than as input (an
// assistive tool pressing it) is refused: the port stays as it is until
// the stream is out.
void TForm1::ComComboBox1Change(int index)
{
    if (sending_) {
        show_port();
        return;
    }
    // The same name changes nothing; another one reopens an open port. A
    // sign's entry stands for its port.
    chosen_entry_ = ComComboBox1->itemText(index);
    cport.setPort(ComComboBox1->itemData(index).toString());
    sign_choice->remember(cport.Port(), chosen_entry_);
    show_port();
}

void TForm1::port_typed()
{
    // The field is the send's too while it runs: it shows the port again.
    if (!sending_) {
        const QString port = zelta::typed_port(ComComboBox1->currentText(), *ComComboBox1);
        if (!port.isEmpty() && port != cport.Port()) {
            cport.setPort(port);
            sign_choice->remember(cport.Port(), chosen_entry_);
        }
    }
    show_port();
}

void TForm1::cbConnectedClick()
{
    // The port's state decides, not the check mark; the next idle turn
    // puts the mark right.
    if (!sending_)
        cport.setConnected(!cport.Connected());
}

// While sending the button reads Stop. An empty playlist still sends the
// preamble and the end byte.
void TForm1::btn_sendClick()
{
    if (sending_) {
        send_job->stop();
        return;
    }
    end_edit(); // an editor still open (Send pressed other than by a click) stores first
    // Texts the display would show otherwise are asked about first.
    if (zelta::ready_to_send(*this))
        send_job->start(items, file_name.isEmpty() || isWindowModified() ? QByteArray() : zelta::absolute_file_path(file_name));
}

void TForm1::ports_changed()
{
    // The port is the send's while it runs; a send on a lost line fails
    // by itself.
    if (!sending_ && cport.lineLost())
        cport.Close();
    eventsIdle();
}

void TForm1::eventsIdle()
{
    if (sending_) // the port is the send's until it ends
        return;
    cbConnected->setChecked(cport.Connected());
    btn_send->setEnabled(cport.Connected());
}
