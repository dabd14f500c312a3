#pragma once

namespace pellum::collection {
struct CollectionFeatureEnvironment;
}

namespace pellum::app {

//! The collection screens' ports over the program's collection, review and user services,
//! the connectivity monitor and the text table. The assistant's registration and the
//! contact and extraction syncs of a refresh are left out until those services exist.
collection::CollectionFeatureEnvironment collectionScreensEnvironment();

//! Installs that environment and the collection screens' texts.
void installCollectionScreens();

} // namespace pellum::app
