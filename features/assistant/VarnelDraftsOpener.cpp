/*
 * Walks up the visual parents of a Quick item to the nearest attached object with a callable
 * function and calls it with a collection's uid. The walk is made afresh on each open.
 */
#include "features/assistant/VarnelDraftsOpener.h"

#include <QtQml/QQmlEngine>

namespace pellum::assistant {

VarnelDraftsOpener::VarnelDraftsOpener(QObject* owner) : QObject(owner) {}

VarnelDraftsOpener* VarnelDraftsOpener::qmlAttachedProperties(QObject* object)
{
    return new VarnelDraftsOpener(object);
}

VarnelDraftsOpener* VarnelDraftsOpener::maybeOf(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        // Only items that were given an opener have one; the lookup creates none.
        auto* opener =
            qobject_cast<VarnelDraftsOpener*>(qmlAttachedPropertiesObject<VarnelDraftsOpener>(at, /*create=*/false));
        // An opener without a callable function is passed over, and the search goes on above it.
        if (opener && opener->m_open.isCallable())
            return opener;
    }
    return nullptr;
}

void VarnelDraftsOpener::setOpen(const QJSValue& open)
{
    if (open.strictlyEquals(m_open))
        return;
    m_open = open;
    emit openChanged();
}

bool VarnelDraftsOpener::openDrafts(const QString& collectionId) const
{
    return call({QJSValue(collectionId)});
}

bool VarnelDraftsOpener::openReview(const QString& collectionId, bool unreviewedOnly) const
{
    return call({QJSValue(collectionId), QJSValue(unreviewedOnly)});
}

bool VarnelDraftsOpener::call(const QJSValueList& arguments) const
{
    // A parent that is no QQuickItem casts to null, which ends the walk at once and gives false.
    const VarnelDraftsOpener* opener = maybeOf(qobject_cast<const QQuickItem*>(parent()));
    if (!opener)
        return false;
    // The copy keeps the function alive even if the call sets another one.
    QJSValue open = opener->m_open;
    open.call(arguments);
    return true;
}

} // namespace pellum::assistant
