#pragma once
// Keeps the port chooser's list in step with the machine's serial ports:
// filled anew when udev tells that a port came or went, and when the list
// is about to open (where udev is silent). The port in use keeps its place:
// selected when listed, shown greyed when not.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QComboBox;

namespace zelta {

class PortWatch;

// The chooser's name for the device of `port` (a device path selects the
// listed name); `port` as given when no listed name has its device.
QString listed_port_name(const QString& port, const QComboBox& chooser);

class PortChooserFeed : public QObject {
    Q_OBJECT
public:
    // list gives the names; in_use the port in use, shown after each fill.
    PortChooserFeed(QComboBox* chooser, std::function<QStringList()> list, std::function<void()> show_in_use,
                    QObject* parent = nullptr);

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
    std::function<void()> show_in_use_;
    PortWatch* watch_ = nullptr;
};

} // namespace zelta
