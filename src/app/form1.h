#pragma once
// The main window: layout, menus, toolbar, wiring, the playlist commands
// and the in-place editor. Components are public under their layout names
// so that every part of the window (and the tests) reaches them directly.
#include "app/errorbox.h"
#include "app/filedialog.h"
#include "link/comport.h"
#include "model/playlist.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

class AnchorLayout;
class ApplicationEvents;
class InplaceEdit;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QIcon;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;
class VirtualListBox;
namespace zelta {
class DocumentTitle;
class DraftBar;
class DraftKeeper;
class ModeMenu;
class PortChooserFeed;
class RecentFiles;
class SignChoice;
class SendJob;
class EntryClipboard;
class RowDrag;
class UndoHistory;
enum class RowTarget;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // list_ports gives the port chooser's names; by default the machine's
    // serial ports (zelta::EnumComPorts).
    explicit TForm1(QWidget* parent = nullptr, const std::function<QStringList()>& list_ports = {});
    ~TForm1() override;

    // Client area (below the menu bar), designed at 709 x 480.
    QWidget* client = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComComboBox1 = nullptr;
    QCheckBox* cbConnected = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* btn_send = nullptr;
    QGroupBox* gb_list = nullptr;
    QLabel* modeimages = nullptr;     // hidden; holds the mode icon strip once shown
    QWidget* ToolBar1 = nullptr;
    QToolButton* ToolButton3 = nullptr; // add
    QToolButton* ToolButton4 = nullptr; // delete
    QToolButton* ToolButton2 = nullptr; // move up
    QToolButton* ToolButton1 = nullptr; // move down
    VirtualListBox* lb_list = nullptr;
    // Made on first use (editor()): null until a row was first edited.
    InplaceEdit* inplace_edit = nullptr;

    QMenuBar* menu = nullptr;
    QMenu* File1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Recover1 = nullptr;
    QAction* Schedule1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Signs1 = nullptr;
    QAction* SendtoAllSigns1 = nullptr;
    QAction* Signs2 = nullptr;
    QAction* NowontheSigns1 = nullptr;
    QAction* UrgentMessage1 = nullptr;
    QAction* RemoteControl1 = nullptr;
    QMenu* Ediut1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* N4 = nullptr;
    QAction* Additem1 = nullptr;
    QAction* Deleteitem1 = nullptr;
    QAction* N2 = nullptr;
    QAction* MoveUp1 = nullptr;
    QAction* MoveDown1 = nullptr;
    QAction* N5 = nullptr;
    QAction* FitText1 = nullptr;
    QAction* FitAll1 = nullptr;
    zelta::FileDialog dlgOpen;
    zelta::FileDialog dlgSave;
    QMenu* pm_lbox = nullptr;
    QAction* Add1 = nullptr;
    QAction* Deleteitem2 = nullptr;
    QAction* N3 = nullptr;
    QAction* Moveup2 = nullptr;
    QAction* Movedown2 = nullptr;
    QAction* N6 = nullptr;
    QAction* FitText2 = nullptr;
    zelta::ModeMenu* pm_modesel = nullptr; // opens from a row's icon only
    ApplicationEvents* events = nullptr;
    ComPort cport; // the display link; closed until Connected is ticked
    zelta::SendJob* send_job = nullptr; // owns cport while a send runs
    // ComComboBox1's list, kept in step; made when the ports are first
    // listed, right after the window first painted.
    zelta::PortChooserFeed* port_feed = nullptr;
    // 0 move up, 1 move down, 2 add, 3 delete.
    QList<QIcon> ImageList1;

    // The playlist; row i of lb_list shows entry i.
    Playlist items;
    int clicked_index = 0; // row of the last left press on the list, -1 for none
    int edit_index = 0;    // row the in-place editor covers and stores into
    QByteArray file_name;  // current playlist file (its exact bytes), empty for none
    zelta::UndoHistory* history = nullptr; // every change to the playlist, one step each
    zelta::DraftKeeper* drafts = nullptr;  // the playlist on disk while it is unsaved
    zelta::DocumentTitle* title = nullptr; // the file's name and the modified mark
    zelta::RecentFiles* recent = nullptr;  // File > Open Recent
    zelta::DraftBar* draft_bar = nullptr;  // drafts of ended windows, offered at start
    zelta::EntryClipboard* clipboard = nullptr; // Cut, Copy, Paste, Duplicate
    zelta::RowDrag* row_drag = nullptr;         // rows dragged into order

    // Window events.
    void on_create();
    void on_destroy();
    void on_resize();
    void Exit1Click();

    // Playlist operations. item_at throws zelta::EListError.
    TTextItem& item_at(int index);
    int append_item(TTextItem entry);
    void add_item();
    void clear_items();

    // Playlist commands (toolbar, Edit menu, context menu, Delete key).
    void Add1Click();
    void Deleteitem1Click();
    void MoveUp1Click();
    void MoveDown1Click();
    // Rows dragged from `current` into gap 0 .. count: one undo step.
    void move_rows(const std::vector<int>& rows, int current, int gap);
    void lb_listKeyDown(int key, Qt::KeyboardModifiers shift);
    // Edit > Undo and Redo: an open editor is closed and stored first.
    void Undo1Click();
    void Redo1Click();
    // Edit > Fit Text to Display (the selected entry) and Fit All Texts.
    void FitText1Click();
    void FitAll1Click();

    // Rows.
    void on_draw_item(QPainter* canvas, int index, const QRect& rect, bool selected);
    QRect text_rect(int index) const;
    void invalidate_item(int index);
    void lb_listMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // A mode menu entry was chosen: sets mode and inverse of the pressed
    // row, or of every selected row when it is among them.
    void mode_selected(QObject* sender);
    // What a press on a row's icon or label does; the row keys do the same
    // on the selected row. The menu's choice goes to row index.
    void open_mode_menu(int index);
    // Steps speed, duration or blink of the row, or of every selected row
    // when it is among them; nothing where the mode shows no label.
    void step_setting(int index, zelta::RowTarget target);

    // In-place editor.
    InplaceEdit* editor();  // made here the first time it is asked for
    bool editing() const;   // the editor is open over a row
    void place_editor(int index);
    void begin_edit(int index);
    // Closes the editor and stores its text; does nothing while it is closed.
    void end_edit();
    void inplace_editExit();
    void inplace_editKeyUp(int key, Qt::KeyboardModifiers shift);
    void lb_listDblClick();

    // Playlist files, named by the exact bytes of their path (a name from a
    // dialog goes through QFile::encodeName); both make file_name the
    // path's absolute form. save_to_file sets it before writing and keeps
    // it when the write throws zelta::EIniFileException. load_from_file is
    // the one way to open a file by name: it only beeps when the path names
    // no regular file, and shows the error box "Unable to read <path>:
    // <reason>." when the file cannot be read ("<path> is not a playlist
    // file." for one that holds no playlist), keeping the playlist and
    // file_name as they were.
    void save_to_file(const QByteArray& path);
    void file_matches();
    void load_from_file(const QByteArray& path);

    // File commands.
    void New1Click();
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    // New's steps; `step` names the undo step (New, or what reads a playlist in).
    void new_playlist(const QString& step);

    // Serial link.
    void ComComboBox1Change(int index);
    // Starts on another port than the default; opens nothing. A device
    // path selects the listed name for that device ("/dev/ttyUSB0" is
    // "ttyUSB0"); any other name is kept as given.
    void set_start_port(const QString& name);
    // A port name typed into the chooser (Enter or leaving the field): it
    // becomes the port; whether it is a serial port shows at Connected.
    void port_typed();
    void cbConnectedClick();
    void btn_sendClick();
    void eventsIdle();
    // A send is under way: the playlist and the port are held still.
    bool sending() const { return sending_; }
    // A port came or went: an open port whose device went is closed.
    void ports_changed();
    // The signs files changed: the chooser lists the signs anew.
    void signs_changed();
    // The chooser's signs (app/signchoice.h), read with the ports.
    zelta::SignChoice* sign_choice = nullptr;

    // Connects a signal to a handler of this window through the error box
    // guard: wire(btn, &QPushButton::clicked, [this] { btn_sendClick(); }).
    template <class Sender, class Signal, class Handler>
    void wire(Sender* sender, Signal signal, Handler&& handler);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void create_components();
    void create_menus();
    void set_tab_order();
    void show_port();
    void finish_start(const std::function<QStringList()>& list_ports);

    bool ending_edit_ = false;
    bool start_port_given_ = false; // set_start_port before the ports were listed
    bool sending_ = false;
    bool close_after_send_ = false;
    QString chosen_entry_; // the chooser's entry last picked (a sign's, say)
};

template <class Sender, class Signal, class Handler>
void TForm1::wire(Sender* sender, Signal signal, Handler&& handler)
{
    connect(sender, signal, this, zelta::guarded(std::forward<Handler>(handler)));
}
