#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::collection {

//! \brief What the collection screen needs beyond the open collection's ports and syncs:
//! navigation, message bars, the collection service's state, record lookups by uid and
//! the usage counter of an opened collection. An unset port does nothing or answers none.
struct CollectionScreenPorts
{
    //! Replaces the location with \a location.
    std::function<void(QString location)> navigate;
    //! A warning message bar with an optional action.
    std::function<void(QString message, QString actionLabel, std::function<void()> action)> warn;
    //! Whether the collection service has been initialised.
    std::function<bool()> isStarted;
    //! The stored record with \a uid as the signed-in user may see it, of any collection.
    std::function<Future<std::optional<Record>>(QString uid)> recordByUid;
    //! The record uid of the signed-in user's own AI change with \a uid; starts the review
    //! service first (its failure reaches the caller).
    std::function<Future<std::optional<QString>>(QString changeUid)> recordOfChange;
    //! Reads the record with \a uid again from the backend and stores it.
    std::function<Future<void>(QString uid)> pullRecord;
    //! Whether the record has chats and waits on review (a draft or a pending AI change):
    //! such a record opens beside its chats.
    std::function<bool(const Record& record)> opensWithChats;
    //! Counts an opened collection.
    std::function<void(QString collectionUid)> collectionOpened;
};

} // namespace pellum::collection
