#pragma once

#include <QtCore/QString>

#include <array>

namespace pellum::collection {

//! \brief The orders in which record lists are read. Never stored.
enum class EntitySort {
    //! By sequence number, highest first; records without one come first.
    numberDesc,
    createdAtAsc,
    //! The order when none is given.
    createdAtDesc,
    updatedAtAsc,
    updatedAtDesc,
    referenceAsc,
    referenceDesc,
    //! By distance to the position of a location filter.
    nearby,
};

inline constexpr std::array kAllEntitySorts{
    EntitySort::numberDesc,   EntitySort::createdAtAsc,  EntitySort::createdAtDesc, EntitySort::updatedAtAsc,
    EntitySort::updatedAtDesc, EntitySort::referenceAsc, EntitySort::referenceDesc, EntitySort::nearby,
};

//! "numberDesc" and so on.
QString entitySortName(EntitySort sort);
//! "EntitySort." followed by the name.
QString toString(EntitySort sort);

} // namespace pellum::collection
