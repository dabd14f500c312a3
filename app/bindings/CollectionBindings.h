#pragma once

#include <memory>

namespace pellum::collectionui {
class CollectionFeatureHost;
}

namespace pellum::app {

class Router;

//! The collection screens' host over the real collection and review services, the
//! workspace, the connectivity watcher, the text table, the message bars and \a router.
//! The extraction runner, the autopilot, the contact book and the assistant are not in
//! the program yet: their ports stay unset (an accepted fill offer reports that it could
//! not start; the assistant choice only opens the assistant's page).
std::unique_ptr<collectionui::CollectionFeatureHost> makeCollectionFeatureHost(Router& router);

} // namespace pellum::app
