#pragma once

#include <memory>

namespace pellum::collection {
class CollectionFeatureHost;
}
namespace pellum::location {
class LocationService;
}

namespace pellum::app {

class Router;

//! The host of every collection screen's ports, the one place the program builds them:
//! over the real collection, review, user and extraction services, the workspace, the
//! connectivity watcher, the text table, the message bars, \a router and the places
//! service \a places (which outlives the host).
//! The extraction runner, the autopilot, the contact book and the assistant are not in
//! the program yet: their ports stay unset (an accepted fill offer reports that it could
//! not start; the assistant choice only opens the assistant's page; a refresh runs no
//! contact sync).
std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router,
                                                                              location::LocationService& places);

} // namespace pellum::app
