/*
 * Finds the sheet around an item by climbing its visual parents and checking the scope attached to
 * each. hideEnclosing only emits the found scope's signal; the hiding is left to whoever handles
 * it, so true means asked, not hidden.
 */
#include "features/assistant/SheetScrollScope.h"

#include <QtQml/QQmlEngine>

namespace pellum::assistant {

SheetScrollScope::SheetScrollScope(QObject* owner) : QObject(owner) {}

SheetScrollScope* SheetScrollScope::qmlAttachedProperties(QObject* object)
{
    return new SheetScrollScope(object);
}

SheetScrollScope* SheetScrollScope::maybeOf(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        // Only items that were given a scope have one; the lookup creates none.
        auto* scope =
            qobject_cast<SheetScrollScope*>(qmlAttachedPropertiesObject<SheetScrollScope>(at, /*create=*/false));
        // A scope whose sheet is unset, or destroyed and thus null in the QPointer, is passed over
        // and the climb goes on.
        if (scope && scope->m_sheet)
            return scope;
    }
    return nullptr;
}

void SheetScrollScope::setSheet(QQuickItem* sheet)
{
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    emit sheetChanged();
}

QQuickItem* SheetScrollScope::enclosingSheet() const
{
    const SheetScrollScope* scope = maybeOf(qobject_cast<const QQuickItem*>(parent()));
    return scope ? scope->sheet() : nullptr;
}

bool SheetScrollScope::hideEnclosing() const
{
    SheetScrollScope* scope = maybeOf(qobject_cast<const QQuickItem*>(parent()));
    if (!scope)
        return false;
    emit scope->hideRequested();
    return true;
}

} // namespace pellum::assistant
