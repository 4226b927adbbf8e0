#pragma once
// Keeps the port chooser's list in step with the machine's serial ports:
// filled anew when udev tells that a port came or went, and when the list
// is about to open (where udev is silent). The chooser is editable: a
// device path may be typed. The port in use keeps its place: its entry
// selected when its device is listed (a by-id name finds its adapter under
// whatever ttyUSB number it has now), and its name in the field as chosen.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

class QComboBox;

namespace zelta {

class PortWatch;

// One entry of the chooser: the name Connected opens, the words shown in
// the list, and for a sign its name, which the field shows once chosen.
struct PortEntry {
    QString port;
    QString label;
    QString sign;
    bool operator==(const PortEntry&) const = default;
};

// The item role that holds a sign entry's name.
constexpr int kSignNameRole = Qt::UserRole + 1;

// The chooser's entries: each of the machine's ports with what udev knows
// of it (`label` gives the words for a name).
QList<PortEntry> port_entries(const QStringList& ports, const std::function<QString(const QString&)>& label);

// The chooser's name for `port` when it is the device path of a listed
// name ("/dev/ttyUSB0" is "ttyUSB0"); any other name (a by-id link, a
// path typed) as given.
QString listed_port_name(const QString& port, const QComboBox& chooser);

// The entry to select for `port`: the one of that name, else the one whose
// device it names (through links), else -1.
int port_entry_index(const QString& port, const QComboBox& chooser);

// Shows `port` as the one in use: its entry selected, and the name itself
// in the field where it is no entry's own; a sign's entry shows the sign's
// name, its address in the tooltip. The entry last picked (`picked`, its
// words) stays the one shown while it stands for that port, so a sign's
// entry is not traded for its port's. A local port that is neither listed
// nor on the machine shows greyed as "ttyS1 (not present)".
void show_port_in_use(const QString& port, QComboBox& chooser, const QString& picked = {});

// The port a text typed into the chooser names: an entry's words or a
// sign's name stand for its port; anything else is taken as typed, without blanks at its ends.
QString typed_port(const QString& text, const QComboBox& chooser);

class PortChooserFeed : public QObject {
    Q_OBJECT
public:
    // list gives the names; show_in_use shows the port in use, after each
    // fill; leading gives entries to list above the ports (the signs). The
    // list is filled at once.
    PortChooserFeed(QComboBox* chooser, std::function<QStringList()> list, std::function<void()> show_in_use,
                    QObject* parent = nullptr, std::function<QList<PortEntry>()> leading = {});

    // Fills the list anew, unless it is open.
    void refill();
    PortWatch* watch() const { return watch_; }

signals:
    // A port came or went (after the list was filled anew).
    void portsChanged();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QComboBox> chooser_;
    std::function<QStringList()> list_;
    std::function<QList<PortEntry>()> leading_;
    std::function<QString(const QString&)> label_;
    std::function<void()> show_in_use_;
    PortWatch* watch_ = nullptr;
};

} // namespace zelta
