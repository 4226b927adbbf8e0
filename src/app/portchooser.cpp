#include "app/portchooser.h"

#include "link/comport.h"
#include "link/portwatch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zelta {
namespace {

// The keys with which a combo box opens its list.
bool opens_list(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_F4:
    case Qt::Key_Space:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return key->modifiers() & Qt::AltModifier;
    default:
        return false;
    }
}

} // namespace

QString listed_port_name(const QString& port, const QComboBox& chooser)
{
    const QString device = ComPort::devicePath(port);
    for (int i = 0; i < chooser.count(); ++i)
        if (ComPort::devicePath(chooser.itemText(i)) == device)
            return chooser.itemText(i);
    return port;
}

PortChooserFeed::PortChooserFeed(QComboBox* chooser, std::function<QStringList()> list,
                                 std::function<void()> show_in_use, QObject* parent)
    : QObject(parent), chooser_(chooser), list_(std::move(list)), show_in_use_(std::move(show_in_use))
{
    watch_ = new PortWatch(this);
    connect(watch_, &PortWatch::changed, this, [this] {
        refill();
        emit portsChanged();
    });
    chooser_->installEventFilter(this);
}

void PortChooserFeed::refill()
{
    if (!chooser_ || chooser_->view()->isVisible())
        return;
    const QStringList names = list_();
    QStringList shown;
    for (int i = 0; i < chooser_->count(); ++i)
        shown << chooser_->itemText(i);
    if (names == shown)
        return;
    chooser_->clear();
    chooser_->addItems(names);
    show_in_use_();
}

bool PortChooserFeed::eventFilter(QObject* watched, QEvent* event)
{
    // The kind of event first: events of a chooser being destroyed must not
    // reach it as a combo box.
    const bool opens = (event->type() == QEvent::MouseButtonPress
                        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        || (event->type() == QEvent::KeyPress && opens_list(static_cast<QKeyEvent*>(event)));
    if (opens && watched == chooser_ && chooser_->isEnabled())
        refill();
    return QObject::eventFilter(watched, event);
}

} // namespace zelta
