#pragma once

#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::autopilot {

//! \brief The orders and the grid of the autopilot page's tabs.
namespace AutopilotTabs {

//! The collections tab lays its cards two to a row from this width on.
inline constexpr double kTwoColumnsFrom = 760;

//! The drafts tab's order of \a uids (given in the service's order): the collections with
//! items awaiting review first, most first, then those the autopilot is on for, then the
//! rest; ties keep the service's order.
std::vector<QString> draftsOrder(const std::vector<QString>& uids, const QHash<QString, int>& unreviewed,
                                 const std::function<bool(const QString&)>& isOn);

//! The collections tab's order: those an enabled \a agent reads first, then the others,
//! each group in the service's order.
std::vector<QString> collectionsOrder(const std::vector<QString>& uids,
                                      const std::optional<extraction::ExtractionAgent>& agent);

//! The rows of the collections tab at \a width: two cells a row from 760 on (an odd count
//! leaves the last row's second cell empty, an empty uid), else one.
std::vector<std::vector<QString>> gridRows(const std::vector<QString>& uids, double width);

} // namespace AutopilotTabs

} // namespace pellum::autopilot
