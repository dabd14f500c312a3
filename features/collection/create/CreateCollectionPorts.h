#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pellum::collection {

//! \brief What the create-collection form needs of the workspace, the collection service,
//! the fill offer, the assistant, the analytics and the router.
//!
//! Required: currentOrganisation, createCollection, createSchemaField, updateCollection
//! and open. Every other unset port does nothing.
struct CreateCollectionPorts
{
    using Properties = analytics::AnalyticsProperties;

    //! The current workspace's uid, or none.
    std::function<std::optional<QString>()> currentOrganisation;
    std::function<Future<collection::Collection>(collection::Collection)> createCollection;
    std::function<Future<collection::SchemaFieldPtr>(collection::SchemaFieldPtr)> createSchemaField;
    std::function<Future<collection::Collection>(collection::Collection)> updateCollection;
    //! The service's cached copy of a collection, or none.
    std::function<std::optional<collection::Collection>(QString uid)> cachedCollection;
    //! Adds new collections to the stored fill offer.
    std::function<Future<void>(QStringList collectionUids)> addFillOffer;
    //! Replaces the location (the router's go).
    std::function<void(QString location)> open;
    //! Sends \a prompt as the user's message to the assistant's conversation.
    std::function<Future<void>(QString prompt)> sendAssistantPrompt;
    //! Product analytics. Optional: unset, nothing is tracked.
    analytics::AnalyticsTrack track;
    std::function<void(QString text)> showError;
    std::function<QString(QString key)> text;
};

} // namespace pellum::collection
