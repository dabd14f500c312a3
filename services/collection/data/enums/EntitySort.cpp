/*
 * Turns each EntitySort into its bare name and into the qualified form built from it.
 */
#include "services/collection/data/enums/EntitySort.h"

namespace pellum::collection {

QString entitySortName(EntitySort sort)
{
    switch (sort) {
    case EntitySort::numberDesc: return QStringLiteral("numberDesc");
    case EntitySort::createdAtAsc: return QStringLiteral("createdAtAsc");
    case EntitySort::createdAtDesc: return QStringLiteral("createdAtDesc");
    case EntitySort::updatedAtAsc: return QStringLiteral("updatedAtAsc");
    case EntitySort::updatedAtDesc: return QStringLiteral("updatedAtDesc");
    case EntitySort::referenceAsc: return QStringLiteral("referenceAsc");
    case EntitySort::referenceDesc: return QStringLiteral("referenceDesc");
    case EntitySort::nearby: return QStringLiteral("nearby");
    }
    // Reached only by a value outside the enumerators, for example a cast integer; the name is
    // then empty and toString gives just "EntitySort.".
    return {};
}

QString toString(EntitySort sort)
{
    return QStringLiteral("EntitySort.") + entitySortName(sort);
}

} // namespace pellum::collection
