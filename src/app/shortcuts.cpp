#include "app/shortcuts.h"

#include "app/form1.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QToolButton>

namespace zelta {
namespace {

// The desktop's keys for a standard command; `fallback` where its scheme
// has none, so that every desktop gets the key the menu shows.
QList<QKeySequence> standard(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys << fallback;
    return keys;
}

// The context menu shows the keys of the Edit menu; they act there only
// while that menu is open, so that no key is claimed twice.
void mirror(QAction* menu_item, const QAction* window_item)
{
    menu_item->setShortcuts(window_item->shortcuts());
    menu_item->setShortcutContext(Qt::WidgetShortcut);
}

// Key names that Qt's own catalogue leaves untranslated in some languages
// (Czech keeps "Return"): ours names them, and QKeySequence::NativeText
// shows them as it shows every key.
[[maybe_unused]] const char* const kKeyNames[] = {
    QT_TRANSLATE_NOOP("QShortcut", "Return"),
};

QString tip(const char* command, const QAction* action)
{
    return QCoreApplication::translate("zelta::Shortcuts", "%1 (%2)")
        .arg(QCoreApplication::translate("zelta::Shortcuts", command),
             action->shortcut().toString(QKeySequence::NativeText));
}

} // namespace

QAction* install_shortcuts(TForm1& form)
{
    form.New1->setShortcuts(standard(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
    form.Open1->setShortcuts(standard(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    form.Save1->setShortcuts(standard(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)));
    form.SaveAs1->setShortcuts(
        standard(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    form.Exit1->setShortcuts(standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    form.Additem1->setShortcut(QKeySequence(Qt::Key_Insert));
    // Plain and Alt arrows are the list's (Alt+Down opens the mode menu).
    form.MoveUp1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    form.MoveDown1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    form.UrgentMessage1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    mirror(form.Add1, form.Additem1);
    mirror(form.Moveup2, form.MoveUp1);
    mirror(form.Movedown2, form.MoveDown1);

    form.ToolButton3->setToolTip(tip(QT_TRANSLATE_NOOP("zelta::Shortcuts", "Add item"), form.Additem1));
    form.ToolButton4->setToolTip(tip(QT_TRANSLATE_NOOP("zelta::Shortcuts", "Delete item"), form.Deleteitem1));
    form.ToolButton2->setToolTip(tip(QT_TRANSLATE_NOOP("zelta::Shortcuts", "Move up"), form.MoveUp1));
    form.ToolButton1->setToolTip(tip(QT_TRANSLATE_NOOP("zelta::Shortcuts", "Move down"), form.MoveDown1));

    // Send has no menu item: the key is the window's, and it does what a
    // click on the button does, the editor's text stored first.
    auto* send = new QAction(QCoreApplication::translate("zelta::Shortcuts", "Send"), &form);
    send->setObjectName(QStringLiteral("Send1"));
    send->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    form.addAction(send);
    form.btn_send->setToolTip(tip(QT_TRANSLATE_NOOP("zelta::Shortcuts", "Send the playlist to the display"), send));
    form.wire(send, &QAction::triggered, [&form] {
        if (!form.btn_send->isEnabled())
            return;
        form.end_edit();
        form.btn_send->click();
    });
    return send;
}

} // namespace zelta
