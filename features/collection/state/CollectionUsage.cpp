/*
 * Turns each usage report into one line of text, appended in call order and echoed to the debug
 * log.
 */
#include "features/collection/state/CollectionUsage.h"

#include "core/logging/LogCategories.h"

namespace pellum::collection {

QString toString(CollectionUsageCount count)
{
    // Without a default label, compilers that check enum switches can warn when a new member has
    // no case here. A value outside the enum reaches the empty string below.
    switch (count) {
    case CollectionUsageCount::pageChanged: return QStringLiteral("pageChanged");
    case CollectionUsageCount::unreviewedFilterUsed: return QStringLiteral("unreviewedFilterUsed");
    case CollectionUsageCount::layoutSwitched: return QStringLiteral("layoutSwitched");
    case CollectionUsageCount::recordDeleted: return QStringLiteral("recordDeleted");
    case CollectionUsageCount::recordDeleteCancelled: return QStringLiteral("recordDeleteCancelled");
    case CollectionUsageCount::acceptAllCancelled: return QStringLiteral("acceptAllCancelled");
    case CollectionUsageCount::sourceMessageOpened: return QStringLiteral("sourceMessageOpened");
    case CollectionUsageCount::aiReadsInfoOpened: return QStringLiteral("aiReadsInfoOpened");
    case CollectionUsageCount::declineUndone: return QStringLiteral("declineUndone");
    }
    return {};
}

void RecordingCollectionUsage::countCollection(CollectionUsageCount member)
{
    m_lines << QStringLiteral("count ") + toString(member);
    qCDebug(lcCollectionScreens).noquote() << "usage:" << m_lines.last();
}

// Replaces the base class's loop over countCollection: a step of 3 on pageChanged gives the single
// line "count pageChanged 3", not three lines. A step of 0 still writes a line, where the loop
// would report nothing.
void RecordingCollectionUsage::countCollectionBy(CollectionUsageCount member, int step)
{
    m_lines << QStringLiteral("count %1 %2").arg(toString(member)).arg(step);
    qCDebug(lcCollectionScreens).noquote() << "usage:" << m_lines.last();
}

void RecordingCollectionUsage::filterChanged(const QString& fieldUid, bool added)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside fieldUid is kept as
    // text and not taken for a place.
    m_lines << QStringLiteral("filterChanged %1 %2").arg(fieldUid, added ? QStringLiteral("true") : QStringLiteral("false"));
    qCDebug(lcCollectionScreens).noquote() << "usage:" << m_lines.last();
}

void RecordingCollectionUsage::collectionSearched(int totalCount)
{
    m_lines << QStringLiteral("collectionSearched %1").arg(totalCount);
    qCDebug(lcCollectionScreens).noquote() << "usage:" << m_lines.last();
}

void RecordingCollectionUsage::collectionOpened(const QString& collectionUid)
{
    // Joined with + instead of arg(), so the uid enters the line unchanged whatever characters it
    // has.
    m_lines << QStringLiteral("collectionOpened ") + collectionUid;
    qCDebug(lcCollectionScreens).noquote() << "usage:" << m_lines.last();
}

void RecordingCollectionUsage::openingCollection(const QString& source)
{
    m_lines << QStringLiteral("openingCollection ") + source;
    qCDebug(lcCollectionScreens).noquote() << "usage:" << m_lines.last();
}

} // namespace pellum::collection
