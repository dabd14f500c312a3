#pragma once

#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::collection {

//! \brief The saved layout and columns of one collection on this device. Column ids are
//! "recordId", field uids, "chats", "createdBy", "updatedBy", "createdTime" and
//! "updatedTime"; an absent entry means the screen's default.
struct CollectionViewPreference
{
    std::optional<QString> layout;
    std::optional<QStringList> tableHidden;
    std::optional<QStringList> galleryVisible;

    //! Each entry read when present; FormatError for a value of the wrong type.
    static CollectionViewPreference fromJson(const Json& json);
    //! Each entry only when set.
    Json toJson() const;
    //! A value given replaces the old one; none keeps it.
    CollectionViewPreference copyWith(std::optional<QStringList> galleryVisible, std::optional<QString> layout,
                                      std::optional<QStringList> tableHidden) const;
};

} // namespace pellum::collection
