/*
 * Fills an editable combo box with signs and serial ports, and translates between what its field
 * shows and the port meant. The feed compares fresh entries with those in the box and, only if
 * they differ, replaces them and calls show_in_use_ to restore the selection that clearing lost.
 * That callback can use show_port_in_use(), while typed_port() goes the other way, from text to
 * port. Each item carries its port as data and, for a sign, the name under kSignNameRole.
 */
#include "app/portchooser.h"

#include "link/comport.h"
#include "link/portaddress.h"
#include "link/portlist.h"
#include "link/portwatch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zelta {
namespace {

// The keys with which a combo box opens its list.
bool opens_list(const QKeyEvent* key)
{
    // Up and Down count only with Alt; alone they step through the entries without opening the
    // list.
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

// A local port whose device is not on the machine.
bool port_absent(const QString& port)
{
    // Network addresses are ruled out first, as they have no device file whose absence would mean
    // anything.
    return !port.isEmpty() && !is_network_address(port.toStdString())
        && !QFileInfo::exists(ComPort::devicePath(port));
}

} // namespace

QList<PortEntry> port_entries(const QStringList& ports, const std::function<QString(const QString&)>& label)
{
    QList<PortEntry> entries;
    for (const QString& port : ports)
        entries.append({port, label(port), {}});
    return entries;
}

QString listed_port_name(const QString& port, const QComboBox& chooser)
{
    const QString device = ComPort::devicePath(port);
    for (int i = 0; i < chooser.count(); ++i)
        if (ComPort::devicePath(chooser.itemData(i).toString()) == device)
            return chooser.itemData(i).toString();
    return port;
}

int port_entry_index(const QString& port, const QComboBox& chooser)
{
    if (port.isEmpty())
        return -1;
    // An exact name wins before devices are compared, and is the only way a network address can
    // match.
    const int named = chooser.findData(port);
    if (named >= 0)
        return named;
    // A link (a by-id name) and the tty it points to are the same device.
    const QString device = QFileInfo(ComPort::devicePath(port)).canonicalFilePath();
    // The canonical path is empty for a device that does not exist; going on would match it with
    // any other missing one.
    if (device.isEmpty())
        return -1;
    for (int i = 0; i < chooser.count(); ++i)
        if (QFileInfo(ComPort::devicePath(chooser.itemData(i).toString())).canonicalFilePath() == device)
            return i;
    return -1;
}

void show_port_in_use(const QString& port, QComboBox& chooser, const QString& picked)
{
    // A sign on ttyUSB0 and the port ttyUSB0 carry the same data, so a search by port alone would
    // find whichever is listed first. The picked words tell them apart, but only while that entry
    // still stands for this port.
    const int chosen = picked.isEmpty() ? -1 : chooser.findText(picked);
    const int index =
        chosen >= 0 && chooser.itemData(chosen).toString() == port ? chosen : port_entry_index(port, chooser);
    // Selecting an entry also writes its words into the field, so the texts set below must come
    // after it.
    chooser.setCurrentIndex(index);
    chooser.setToolTip(port);
    const QString sign = index >= 0 ? chooser.itemData(index, kSignNameRole).toString() : QString();
    // The sign's name is shown only for its exact port, not where the entry was found through a
    // link to the same device.
    if (!sign.isEmpty() && chooser.itemData(index).toString() == port) {
        chooser.setPlaceholderText(sign);
        chooser.setEditText(sign);
    } else if (index < 0 && port_absent(port)) {
        // Empty, so the placeholder shows greyed; leaving the field keeps the port.
        chooser.setPlaceholderText(QCoreApplication::translate("zelta::PortChooser", "%1 (not present)").arg(port));
        chooser.setEditText(QString());
    } else {
        chooser.setPlaceholderText(port);
        if (index < 0 || chooser.itemData(index).toString() != port)
            chooser.setEditText(port);
    }
}

QString typed_port(const QString& text, const QComboBox& chooser)
{
    const QString typed = text.trimmed();
    int entry = chooser.findText(typed);
    // List words are tried first, so they win over a sign of the same name. Empty text is not
    // looked up as a sign's name, since plain ports have none.
    if (entry < 0 && !typed.isEmpty())
        entry = chooser.findData(typed, kSignNameRole);
    return entry >= 0 ? chooser.itemData(entry).toString() : typed;
}

PortChooserFeed::PortChooserFeed(QComboBox* chooser, std::function<QStringList()> list,
                                 std::function<void()> show_in_use, QObject* parent,
                                 std::function<QList<PortEntry>()> leading)
    : QObject(parent), chooser_(chooser), list_(std::move(list)), leading_(std::move(leading)),
      show_in_use_(std::move(show_in_use))
{
    // Set before the first refill(), which calls it for each port; calling an empty std::function
    // throws. That refill also calls show_in_use, so the callback must be ready before the feed is
    // constructed.
    label_ = [](const QString& port) { return port_label(port, port_info(port)); };
    chooser_->setEditable(true);
    chooser_->setInsertPolicy(QComboBox::NoInsert);
    chooser_->setCompleter(nullptr); // a typed path is taken as typed
    refill();
    watch_ = new PortWatch(this);
    connect(watch_, &PortWatch::changed, this, [this] {
        refill();
        emit portsChanged();
    });
    chooser_->installEventFilter(this);
}

void PortChooserFeed::refill()
{
    // The pointer is null once the chooser is deleted. An open list is left alone, so entries do
    // not vanish while the user is choosing.
    if (!chooser_ || chooser_->view()->isVisible())
        return;
    const QList<PortEntry> entries = (leading_ ? leading_() : QList<PortEntry>()) + port_entries(list_(), label_);
    QList<PortEntry> shown;
    for (int i = 0; i < chooser_->count(); ++i)
        shown.append({chooser_->itemData(i).toString(), chooser_->itemText(i),
                      chooser_->itemData(i, kSignNameRole).toString()});
    // An unchanged list is not touched, which keeps the selection and any half-typed text.
    if (entries == shown)
        return;
    chooser_->clear();
    for (const PortEntry& e : entries) {
        chooser_->addItem(e.label, e.port);
        if (!e.sign.isEmpty())
            chooser_->setItemData(chooser_->count() - 1, e.sign, kSignNameRole);
    }
    // The list is as wide as its words, the field stays as designed.
    chooser_->view()->setMinimumWidth(chooser_->view()->sizeHintForColumn(0) + 8);
    show_in_use_();
}

bool PortChooserFeed::eventFilter(QObject* watched, QEvent* event)
{
    // The kind of event first: events of a chooser being destroyed must not
    // reach it as a combo box.
    const bool opens = (event->type() == QEvent::MouseButtonPress
                        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        || (event->type() == QEvent::KeyPress && opens_list(static_cast<QKeyEvent*>(event)));
    // The filter sees the event before the chooser does, so the list is fresh by the time it
    // opens. The event is then passed on.
    if (opens && watched == chooser_ && chooser_->isEnabled())
        refill();
    return QObject::eventFilter(watched, event);
}

} // namespace zelta
