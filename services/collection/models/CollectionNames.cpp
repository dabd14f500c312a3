/*
 * Lists the names of collections in input order, keeping duplicates and blank names; no
 * collections give an empty list and empty text.
 */
#include "services/collection/models/CollectionNames.h"

namespace pellum::collection {

QStringList namesOf(const std::vector<Collection>& collections)
{
    QStringList names;
    for (const Collection& c : collections)
        names << c.name();
    return names;
}

QString joinedNamesOf(const std::vector<Collection>& collections)
{
    return namesOf(collections).join(QStringLiteral(", "));
}

} // namespace pellum::collection
