#pragma once

#include "features/collection/field_editors/LocationPickerState.h"
#include "services/collection/models/CollectionEnvironment.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::collection {

class CollectionFeatureHost;

//! \brief What the filter pages read of the rest of the program: texts, and the same
//! members and place search as the field editors.
struct FilterPorts
{
    //! Required: the text of a key of the text table.
    std::function<QString(const QString& key)> text;
    //! The current workspace's members; without it the person fields' own list.
    std::function<std::vector<user::OrganisationUser>()> members;
    //! The place search of location filters; a location filter has no search without it.
    LocationPickerPorts location;
    //! The collection environment the filters' values and record-time fields read; by
    //! default the empty one.
    std::shared_ptr<const CollectionEnvironment> environment = std::make_shared<const CollectionEnvironment>();

    //! The ports of \a host's screens.
    static FilterPorts of(const CollectionFeatureHost& host);
};

} // namespace pellum::collection
