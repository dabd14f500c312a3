#pragma once

#include <memory>

namespace pellum::collection {
class CollectionFeatureHost;
class LocalReferenceData;
}

namespace pellum::app {

class Router;

//! The host of every collection screen's ports, the one place the program builds them:
//! over the real collection, review, user and extraction services, the workspace, the
//! connectivity watcher, the text table, the message bars and \a router.
//! The extraction runner, the autopilot, the contact book and the assistant are not in
//! the program yet: their ports stay unset (an accepted fill offer reports that it could
//! not start; the assistant choice only opens the assistant's page; a refresh runs no
//! contact sync).
std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router);

//! The units and currencies of the local reference-data tables: the collection model's
//! units and the price editor's currencies (made once, in the composition root).
std::shared_ptr<collection::LocalReferenceData> localReferenceData();

} // namespace pellum::app
