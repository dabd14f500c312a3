#pragma once

#include <memory>

namespace pellum::collection {
class CollectionFeatureHost;
}
namespace pellum::collection {
struct CollectionFeatureEnvironment;
}

namespace pellum::app {

class Router;

//! The collection screens' host over the real collection and review services, the
//! workspace, the connectivity watcher, the text table, the message bars and \a router.
//! The extraction runner, the autopilot, the contact book and the assistant are not in
//! the program yet: their ports stay unset (an accepted fill offer reports that it could
//! not start; the assistant choice only opens the assistant's page).
std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router);

//! The collection screens' ports over the program's collection, review and user services,
//! the connectivity monitor and the text table. The assistant's registration and the
//! contact and extraction syncs of a refresh are left out until those services exist.
collection::CollectionFeatureEnvironment collectionScreensEnvironment();

//! Installs that environment and the collection screens' texts.
void installCollectionScreens();

} // namespace pellum::app
