/*
 * Gives Qt's accessibility layer a view of two widgets that paint their own contents. When an
 * interface is first asked for, the factory wraps the widget; the wrapper then makes its rows or
 * cells one by one, as they are requested, and keeps them under ids registered with Qt. Changes
 * travel the other way: the widgets call the functions at the end, which send Qt events naming the
 * widget and a child index. Both directions must therefore number children alike. The table of
 * made interfaces is shared state that decides whether such events are sent, and install() has to
 * run before the first query.
 */
#include "view/listaccessible.h"

#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowinteraction.h"
#include "view/rowwords.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zelta::a11y {
namespace {

// The interfaces made here for widgets, so that a change is told only while
// a screen reader (or a test) has asked for them.
QHash<const QObject*, QAccessibleInterface*>& made()
{
    static QHash<const QObject*, QAccessibleInterface*> interfaces;
    return interfaces;
}

// The table covers an interface that was queried while accessibility as a whole is inactive;
// isActive() covers a running client that has not yet asked about this widget.
bool watched(const QObject* widget)
{
    return QAccessible::isActive() || made().contains(widget);
}

void tell_child(QObject* widget, int child, QAccessible::Event type)
{
    QAccessibleEvent event(widget, type);
    // Qt finds the part by calling child() with this number on the widget's interface, so it must
    // follow that numbering. A child of -1 means the widget itself.
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

// An interface of our own for a widget; it leaves the list above when the
// cache deletes it with its widget. The child parts it made go with it.
class OwnWidget : public QAccessibleWidget {
public:
    OwnWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role), key_(widget)
    {
        made().insert(key_, this);
    }
    ~OwnWidget() override
    {
        // The address was stored at construction because widget() may already be null here, the
        // widget being on its way out. It serves as a key and is not dereferenced.
        made().remove(key_);
        // Parts have no QObject whose destruction would make Qt drop them, so they must be deleted
        // by id here or they would outlive their owner's interface.
        for (QAccessible::Id id : std::as_const(parts_))
            QAccessible::deleteAccessibleInterface(id);
    }

protected:
    // The part at `index`, made on first use and kept: its id stays the same
    // for as long as a screen reader may hold it.
    template <class Part, class Owner>
    Part* part(Owner* owner, int index) const
    {
        // A missing index yields 0, which is no valid id. The cast relies on an owner using a
        // single part type for all its indexes.
        if (const QAccessible::Id id = parts_.value(index))
            return static_cast<Part*>(QAccessible::accessibleInterface(id));
        auto* p = new Part(owner, index);
        // Registering hands the part to Qt's cache, which owns it from then on; here just the id
        // is kept.
        parts_.insert(index, QAccessible::registerAccessibleInterface(p));
        return p;
    }
    // Looks up without creating, so that checking rows during a paint makes no parts for rows
    // nobody asked about.
    template <class Part>
    Part* existing_part(int index) const
    {
        const QAccessible::Id id = parts_.value(index);
        return id ? static_cast<Part*>(QAccessible::accessibleInterface(id)) : nullptr;
    }

private:
    const QObject* key_;
    mutable QHash<int, QAccessible::Id> parts_;
};

// A part that has no widget of its own: a row of the list, a cell of the menu.
template <class Owner>
class Part : public QAccessibleInterface {
public:
    Part(Owner* owner, int index) : owner_(owner), index_(index) {}

    int index() const { return index_; }
    Owner* owner() const { return owner_; }

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Moves the corner and keeps the size. `r` must be in the coordinates of `surface`: the
    // viewport for rows, the menu itself for cells. With the viewport at (200, 100) on screen, a
    // row at y 112 lands at y 212.
    QRect on_screen(const QWidget* surface, const QRect& r) const
    {
        return QRect(surface->mapToGlobal(r.topLeft()), r.size());
    }

    // Becomes null when the widget is destroyed, which turns isValid() false for a part that is
    // still held.
    QPointer<Owner> owner_;
    int index_;
};

// ---- the list ---------------------------------------------------------------

// A row is a place in the list, not an entry: it reads whatever entry stands
// there now, and is invalid while the list is shorter.
class RowAccessible : public Part<VirtualListBox> {
public:
    using Part::Part;

    bool isValid() const override { return owner_ && index_ < owner_->Count(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return row_name(index_, owner_->Count(), owner_->rowWords(index_));
    }
    QRect rect() const override
    {
        return isValid() ? on_screen(owner_->viewport(), owner_->ItemRect(index_)) : QRect();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = owner_->IsSelected(index_);
        // Agrees with focusChild() of the list: the current row has the focus just while the list
        // itself does, not while the in-place editor has it.
        s.focused = owner_->ItemIndex() == index_ && owner_->hasFocus();
        // A partly visible row still counts as on screen. In a viewport 300 high scrolled to the
        // top, row 5 starts at 280 and is on screen, while row 6 starts at 336 and is not.
        if (!owner_->isVisible() || !owner_->ItemRect(index_).intersects(owner_->viewport()->rect()))
            s.offscreen = true;
        return s;
    }

    // The name a screen reader last had of this row.
    QString heard;
};

class ListAccessible : public OwnWidget {
public:
    explicit ListAccessible(VirtualListBox* list) : OwnWidget(list, QAccessible::List) {}

    VirtualListBox* list() const { return static_cast<VirtualListBox*>(widget()); }

    // The rows, then the widgets on top of them (the in-place editor while
    // it is open).
    int childCount() const override { return list()->Count() + static_cast<int>(on_top().size()); }
    // With 10 rows and an open editor, 0 to 9 are rows, 10 is the editor and 11 gives null.
    QAccessibleInterface* child(int index) const override
    {
        const int count = list()->Count();
        if (index < 0)
            return nullptr;
        if (index < count)
            return row(index);
        const QList<QWidget*> top = on_top();
        return index - count < top.size() ? QAccessible::queryAccessibleInterface(top[index - count]) : nullptr;
    }
    // The inverse of child(). Rows have no object, so they are recognised by type first; a row
    // beyond the present end gives -1, as does an interface without an object, since a null widget
    // is never in on_top().
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (const auto* r = dynamic_cast<const RowAccessible*>(child))
            return r->owner() == list() && r->isValid() ? r->index() : -1;
        const qsizetype k = on_top().indexOf(qobject_cast<QWidget*>(child->object()));
        return k < 0 ? -1 : list()->Count() + static_cast<int>(k);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint p = list()->viewport()->mapFromGlobal(QPoint(x, y));
        // Widgets come first because they cover the rows beneath. As direct children of the
        // viewport, their geometry is in the same coordinates as `p`.
        for (QWidget* w : on_top())
            if (w->geometry().contains(p))
                return QAccessible::queryAccessibleInterface(w);
        // For example, a point at y 130 with row 4 at the top gives 130 / 56 = 2, so row 6. Below
        // the last row the result is -1 and there is no child.
        const int index = list()->ItemAtPos(p, true);
        return index >= 0 ? row(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // The editor is looked for first: while it has the focus the list does not, and the test
        // below would find nothing.
        QWidget* focus = QApplication::focusWidget();
        if (focus && on_top().contains(focus))
            return QAccessible::queryAccessibleInterface(focus);
        const int index = list()->ItemIndex();
        return index >= 0 && list()->hasFocus() ? row(index) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        // A selection of several rows takes precedence over the total: 3 selected of 10 reads "3
        // rows selected", while one or none selected reads "10 rows".
        if (t == QAccessible::Description) {
            const int selected = static_cast<int>(list()->Selection().size());
            if (selected > 1)
                return QCoreApplication::translate("zelta::ListAccessible", "%n rows selected", nullptr, selected);
            const int count = list()->Count();
            // The singular has its own text because, without a loaded translation, "%n rows" would
            // come out as "1 rows".
            return count == 1 ? QCoreApplication::translate("zelta::ListAccessible", "1 row")
                              : QCoreApplication::translate("zelta::ListAccessible", "%n rows", nullptr, count);
        }
        return OwnWidget::text(t);
    }

    // Notes the name when the row is first handed out, giving rows_painted() something to compare
    // with. Later changes are left to rows_painted(), so that they are still announced.
    RowAccessible* row(int index) const
    {
        RowAccessible* r = part<RowAccessible>(list(), index);
        if (r->heard.isNull())
            r->heard = r->text(QAccessible::Name);
        return r;
    }
    RowAccessible* existing_row(int index) const { return existing_part<RowAccessible>(index); }

private:
    QList<QWidget*> on_top() const
    {
        QList<QWidget*> shown;
        // isHidden() looks at the widget's own state, so an open editor keeps its child index even
        // while the window around the list is not shown. Separate windows such as popups are left
        // out.
        for (QWidget* w : list()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && !w->isHidden())
                shown.append(w);
        return shown;
    }
};

// ---- the mode menu --------------------------------------------------------------

class CellAccessible : public Part<ModeMenu> {
public:
    using Part::Part;

    bool isValid() const override { return owner_ && index_ < kMenuPositions; }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? menu_cell_words(index_) : QString();
    }
    QRect rect() const override { return isValid() ? on_screen(owner_, owner_->cell_rect(index_)) : QRect(); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // The highlighted cell is marked as such even without the keyboard focus; it counts as
        // focused only when the menu has that too.
        s.hotTracked = owner_->highlighted() == index_;
        s.focused = s.hotTracked && owner_->hasFocus();
        s.invisible = !owner_->isVisible();
        return s;
    }
};

class MenuAccessible : public OwnWidget {
public:
    explicit MenuAccessible(ModeMenu* menu) : OwnWidget(menu, QAccessible::PopupMenu) {}

    ModeMenu* menu() const { return static_cast<ModeMenu*>(widget()); }

    int childCount() const override { return kMenuPositions; }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < kMenuPositions ? part<CellAccessible>(menu(), index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* c = dynamic_cast<const CellAccessible*>(child);
        return c && c->owner() == menu() ? c->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint p = menu()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < kMenuPositions; ++i)
            if (menu()->cell_rect(i).contains(p))
                return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // A negative highlighted position becomes null through the range check in child().
        return menu()->hasFocus() ? child(menu()->highlighted()) : nullptr;
    }
};

// Qt tries the object's own class name and then those of its base classes, so subclasses of the
// two widgets are served as well. Null lets Qt go on looking.
QAccessibleInterface* factory(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String(VirtualListBox::staticMetaObject.className()))
        return new ListAccessible(static_cast<VirtualListBox*>(object));
    if (class_name == QLatin1String(ModeMenu::staticMetaObject.className()))
        return new MenuAccessible(static_cast<ModeMenu*>(object));
    return nullptr;
}

// Creates the interface if there is none yet, so the caller checks made() first. The cast holds
// because factory() answers for this class with a ListAccessible.
ListAccessible* list_interface(VirtualListBox* list)
{
    return static_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(list));
}

} // namespace

void install()
{
    // The static's initialiser runs once however many lists are constructed; the comma expression
    // merely gives it a value to hold.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

void selection_moved(VirtualListBox* list, int from, int to)
{
    if (from == to || !watched(list))
        return;
    // When the list shrinks, the old row may be gone: with row 7 current and the count set to 5,
    // no removal is told, as there is no such child any more.
    if (from >= 0 && from < list->Count())
        tell_child(list, from, QAccessible::SelectionRemove);
    if (to < 0)
        return;
    tell_child(list, to, QAccessible::Selection);
    // Without this test, a selection changed by the program would draw the reader away from the
    // widget that really has the focus.
    if (list->hasFocus())
        tell_child(list, to, QAccessible::Focus);
}

void selection_counted(VirtualListBox* list, int was)
{
    const int now = static_cast<int>(list->Selection().size());
    // Going from 3 rows to 1 must still be told, since the description returns to the row count.
    // From 0 to 1 nothing is sent here; selection_moved() covers it.
    if ((now <= 1 && was <= 1) || !watched(list))
        return;
    tell_child(list, -1, QAccessible::SelectionWithin);
    tell_child(list, -1, QAccessible::DescriptionChanged);
}

void focus_entered(VirtualListBox* list)
{
    if (!watched(list))
        return;
    // After the focus event that Qt sends for the list itself once this
    // returns, which would otherwise come last and hide the row.
    const int index = list->ItemIndex();
    if (index < 0)
        return;
    // The list as context drops the call if it is destroyed first. Focus and row are checked again
    // because either may have changed meanwhile; a newer row has then been told by
    // selection_moved().
    QTimer::singleShot(0, list, [list, index] {
        if (list->hasFocus() && list->ItemIndex() == index)
            tell_child(list, index, QAccessible::Focus);
    });
}

void rows_painted(VirtualListBox* list, int first, int last)
{
    if (!made().contains(list))
        return;   // nobody has asked for a row yet
    ListAccessible* iface = list_interface(list);
    auto check = [&](int index) {
        RowAccessible* r = iface->existing_row(index);
        if (!r || !r->isValid())
            return;
        const QString name = r->text(QAccessible::Name);
        if (name == r->heard)
            return;
        // Stored so that the next paint of the same words stays silent.
        r->heard = name;
        tell_child(list, index, QAccessible::NameChanged);
    };
    for (int i = first; i <= last; ++i)
        check(i);
    const int selected = list->ItemIndex();
    // The current row is checked even when outside the painted range: with rows 4 to 9 painted and
    // row 2 current, row 2 is compared too. Other rows wait until they are painted.
    if (selected >= 0 && (selected < first || selected > last))
        check(selected);
}

void highlight_moved(ModeMenu* menu, int position)
{
    // Without a highlighted cell there is no child to name, and without the focus the event would
    // claim it wrongly.
    if (position < 0 || !menu->hasFocus() || !watched(menu))
        return;
    tell_child(menu, position, QAccessible::Focus);
}

} // namespace zelta::a11y
