/*
 * Looks up the accessibility interface of an item on each call and reads from it what a screen
 * reader would be told. Nothing is kept between calls, so a result describes the item at that
 * moment. A null item, or one without an interface, yields an empty text, list or QVariant, or
 * false, so tests written in QML need no null checks of their own.
 */
#include "tests/support/AccessibilityProbe.h"

#include <QtCore/QMetaEnum>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtGui/QAccessibleValueInterface>

#include <utility>

namespace pellum::test {

namespace {

// The interface belongs to Qt's accessibility cache; callers must not delete it or hold on to it
// beyond the item's life.
QAccessibleInterface* interfaceOf(QObject* item)
{
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

QString roleName(QAccessible::Role role)
{
    // valueToKey gives null for a value without an enumerator, such as a custom role, which is
    // then shown as its number.
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

// Adds a node before its children. An invisible node ends the walk there, so its whole subtree is
// left out, but the root at depth 0 is listed even when invisible.
void describe(QAccessibleInterface* node, int depth, QStringList& lines)
{
    // Hidden nodes are in the tree, marked invisible; a screen reader passes them by.
    if (!node || !node->isValid() || (depth > 0 && node->state().invisible))
        return;
    // Two blanks per level: a button named Save at depth 1 becomes "  Button: Save".
    lines << QString(depth * 2, QLatin1Char(' ')) + roleName(node->role()) + QStringLiteral(": ")
                 + node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        describe(node->child(i), depth + 1, lines);
}

} // namespace

QString AccessibilityProbe::role(QObject* item) const
{
    QAccessibleInterface* node = interfaceOf(item);
    return node ? roleName(node->role()) : QString();
}

QString AccessibilityProbe::name(QObject* item) const
{
    QAccessibleInterface* node = interfaceOf(item);
    return node ? node->text(QAccessible::Name) : QString();
}

QString AccessibilityProbe::description(QObject* item) const
{
    QAccessibleInterface* node = interfaceOf(item);
    return node ? node->text(QAccessible::Description) : QString();
}

QStringList AccessibilityProbe::states(QObject* item) const
{
    QAccessibleInterface* node = interfaceOf(item);
    if (!node)
        return {};
    const QAccessible::State s = node->state();
    const std::pair<bool, const char*> flags[] = {
        {bool(s.checkable), "checkable"},   {bool(s.checked), "checked"},   {bool(s.checkStateMixed), "mixed"},
        {bool(s.disabled), "disabled"},     {bool(s.editable), "editable"}, {bool(s.expandable), "expandable"},
        {bool(s.expanded), "expanded"},     {bool(s.focusable), "focusable"}, {bool(s.focused), "focused"},
        {bool(s.invisible), "invisible"},   {bool(s.passwordEdit), "password"}, {bool(s.pressed), "pressed"},
        {bool(s.readOnly), "readOnly"},     {bool(s.selectable), "selectable"}, {bool(s.selected), "selected"},
    };
    QStringList names;
    for (const auto& [set, label] : flags)
        if (set)
            names << QString::fromLatin1(label);
    return names;
}

QVariant AccessibilityProbe::value(QObject* item) const
{
    QAccessibleInterface* node = interfaceOf(item);
    // Only nodes that carry a value have this interface; for others the invalid QVariant reaches
    // QML as undefined.
    QAccessibleValueInterface* values = node ? node->valueInterface() : nullptr;
    return values ? values->currentValue() : QVariant();
}

QStringList AccessibilityProbe::actions(QObject* item) const
{
    QAccessibleInterface* node = interfaceOf(item);
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList();
}

bool AccessibilityProbe::doAction(QObject* item, const QString& action) const
{
    QAccessibleInterface* node = interfaceOf(item);
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    // Qt's doAction returns nothing, so the name is checked first to let the caller tell an
    // unknown action from one that was passed on. True means the action was handed over, not that
    // it had an effect.
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

QStringList AccessibilityProbe::tree(QObject* item) const
{
    QStringList lines;
    describe(interfaceOf(item), 0, lines);
    return lines;
}

} // namespace pellum::test
