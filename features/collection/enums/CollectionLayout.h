#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {

//! \brief How the open collection's records are shown. Calendar and board are listed but
//! not built yet; a saved view never switches to them.
namespace CollectionLayoutNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(CollectionLayout)
enum class CollectionLayout { table, gallery, calendar, board };
Q_ENUM_NS(CollectionLayout)
} // namespace CollectionLayoutNs

using CollectionLayoutNs::CollectionLayout;

//! "table", "gallery", "calendar", "board".
QString layoutName(CollectionLayout layout);
//! The layout named exactly \a name, or none.
std::optional<CollectionLayout> layoutFromName(const QString& name);

} // namespace pellum::collection
