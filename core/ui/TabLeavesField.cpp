/*
 * Watches the key presses of one field through an event filter and turns Tab into a focus change
 * before the field sees it.
 */
#include "core/ui/TabLeavesField.h"

#include <QtGui/QKeyEvent>

namespace pellum::ui {

void TabLeavesField::setField(QQuickItem* field)
{
    if (m_field == field)
        return;
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    if (m_field)
        m_field->installEventFilter(this);
    emit fieldChanged();
}

bool TabLeavesField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift and the keypad flag are masked out; with Ctrl+Tab something remains, and the key goes
    // on to the field.
    const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || others != Qt::NoModifier)
        return false;
    // Going back can arrive as Backtab or as Tab with Shift; both give false here.
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    QQuickItem* next = m_field->nextItemInFocusChain(forward);
    if (next && next != m_field)
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Consumed even when no other item can take the focus, so no tab character is typed.
    return true;
}

} // namespace pellum::ui
