/*
 * Turns a key and its modifiers into a row action with one switch and no state; a key or modifier
 * combination that no case accepts gives RowKey::None.
 */
#include "view/rowkeys.h"

namespace zelta {

RowKey row_key(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys of the numeric keypad count as the same keys.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    switch (key) {
    case Qt::Key_F2: return plain ? RowKey::EditText : RowKey::None;
    case Qt::Key_M: return plain ? RowKey::ModeMenu : RowKey::None;
    case Qt::Key_Down: return mods == Qt::AltModifier ? RowKey::ModeMenu : RowKey::None;
    // Shift is accepted here too: Menu and Shift+Menu both give ContextMenu, while Ctrl+Menu gives
    // None.
    case Qt::Key_Menu: return plain || mods == Qt::ShiftModifier ? RowKey::ContextMenu : RowKey::None;
    case Qt::Key_F10: return mods == Qt::ShiftModifier ? RowKey::ContextMenu : RowKey::None;
    case Qt::Key_S: return plain ? RowKey::Speed : RowKey::None;
    case Qt::Key_D: return plain ? RowKey::Duration : RowKey::None;
    case Qt::Key_B: return plain ? RowKey::Blink : RowKey::None;
    default: return RowKey::None;
    }
}

} // namespace zelta
