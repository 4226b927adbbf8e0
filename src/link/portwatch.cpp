#include "link/portwatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstring>
#include <libudev.h>

namespace zelta {
namespace {

// Events of one plug come within a few milliseconds of each other.
constexpr int kSettleMs = 250;

} // namespace

PortWatch::PortWatch(QObject* parent) : QObject(parent)
{
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, &PortWatch::changed);

    udev_ = udev_new();
    if (!udev_)
        return;
    // "udev": told once udev has made the device node, so a listed port
    // can be opened at once.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_
        && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0
            || udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    if (!monitor_)
        return;
    notifier_ = new QSocketNotifier(qintptr(udev_monitor_get_fd(monitor_)), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PortWatch::receive);
}

PortWatch::~PortWatch()
{
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void PortWatch::receive()
{
    // Every event waiting; the socket is non-blocking.
    bool came_or_went = false;
    while (struct udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            came_or_went = true;
        udev_device_unref(device);
    }
    if (came_or_went)
        settle_->start();
}

} // namespace zelta
