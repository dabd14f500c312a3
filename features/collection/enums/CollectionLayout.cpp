/*
 * Converts layouts to their names and back through one array indexed by the enumerator's value.
 */
#include "features/collection/enums/CollectionLayout.h"

#include <array>

namespace pellum::collection {

namespace collection_layout_local {
// The order must follow the enumerators of CollectionLayout: gallery has value 1 and so reads the
// entry at index 1.
constexpr std::array kLayoutNames{"table", "gallery", "calendar", "board"};
}

QString layoutName(CollectionLayout layout)
{
    return QString::fromLatin1(collection_layout_local::kLayoutNames[std::size_t(layout)]);
}

std::optional<CollectionLayout> layoutFromName(const QString& name)
{
    // The comparison is case-sensitive, so "Table" gives none.
    for (std::size_t i = 0; i < collection_layout_local::kLayoutNames.size(); ++i)
        if (name == QLatin1String(collection_layout_local::kLayoutNames[i]))
            return CollectionLayout(i);
    return std::nullopt;
}

} // namespace pellum::collection
