#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

namespace pellum::collection {

//! \brief What the pages of a collection's settings panel need beyond the open
//! collection's scope and the list's deletion and autopilot ports: the collection's saves,
//! the autopilot agent and the error bar. An unset port does nothing or answers none; the
//! pages save nothing without `updateCollection`.
struct CollectionSettingsPorts
{
    //! Stores the collection (its name, description, share format and media policy) and
    //! pushes it.
    std::function<Future<Collection>(Collection collection)> updateCollection;
    //! Stores \a changed fields of \a collection (replaced by uid) in one write and one push.
    std::function<Future<Collection>(Collection collection, std::vector<SchemaFieldPtr> changed)> updateFields;
    //! Whether the extraction service holds a current autopilot agent, and whether that
    //! agent is enabled (no without one).
    std::function<bool()> hasAutopilotAgent;
    std::function<bool()> autopilotEnabled;
    //! Asks the autopilot screen to scroll to the card of a collection when it next shows.
    std::function<void(QString collectionUid)> scrollAutopilotTo;
    //! The error message bar.
    std::function<void(QString text)> showError;
};

} // namespace pellum::collection
