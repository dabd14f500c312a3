#pragma once

#include "core/async/Future.h"
#include "features/collection/list/CollectionListPorts.h"
#include "services/collection/models/Collection.h"

#include <optional>
#include <string>

class QObject;

namespace pellum::collection {

//! The analytics properties of deleting \a collection from \a method ("list", "settings"):
//! the collection's description, "method" and the whole days since it was created.
CollectionListPorts::Properties collectionDeleteProperties(const Collection& collection, const std::string& method);

//! The user's answer to deleting \a target: anything but yes is tracked as cancelled;
//! yes drops the autopilot's watch of it (a failure there does not stop the deletion),
//! deletes it through \a ports and tracks the outcome. A failed deletion is tracked with
//! its error type and shown as "common.error_occurred": the service deletes on the backend
//! first, so the collection is then still in both places. Answers whether it was deleted;
//! awaits guarded by \a owner.
Future<bool> answerCollectionDeletion(QObject* owner, CollectionListPorts ports, Collection target,
                                      std::string method, std::optional<bool> confirmed);

} // namespace pellum::collection
