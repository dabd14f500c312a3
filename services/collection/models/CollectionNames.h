#pragma once

#include "services/collection/models/Collection.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace pellum::collection {

//! The names of \a collections, in their order.
QStringList namesOf(const std::vector<Collection>& collections);
//! Those names as one text joined with ", " ("Leads, Orders").
QString joinedNamesOf(const std::vector<Collection>& collections);

} // namespace pellum::collection
