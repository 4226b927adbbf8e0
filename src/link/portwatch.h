#pragma once
// Learns from udev when a serial port comes or goes: libudev's monitor is
// a netlink socket, watched in the event loop (no polling). Where udev
// cannot be asked (no udev daemon, as in some containers) it stays
// silent, and whoever lists ports rescans when the list is opened.
#include <QObject>

struct udev;
struct udev_monitor;
class QSocketNotifier;
class QTimer;

namespace zelta {

class PortWatch : public QObject {
    Q_OBJECT
public:
    explicit PortWatch(QObject* parent = nullptr);
    ~PortWatch() override;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    // Whether udev's events arrive.
    bool active() const { return monitor_ != nullptr; }

signals:
    // A tty was added or removed; once for a burst (an adapter brings
    // several events), a moment after its last one.
    void changed();

private:
    void receive();

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* settle_ = nullptr;
};

} // namespace zelta
