#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/extraction/models/AiRecordChange.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace pellum::review {

//! \brief What waits on the signed-in user's review in the current workspace, as the review
//! service publishes it: four values that each tell their listeners only when their content
//! really changed.
//!
//! Held by whoever builds the review services (the program's collection wiring) and given
//! to each of them and to the screens that read it. It outlives every service: a sign-out's
//! reset clears the values and retires the service, the next one publishes into the same
//! values, and a listener stays subscribed throughout.
struct ReviewWaiting
{
    //! Per collection uid, how many of the user's drafts and pending changes wait in it;
    //! a collection with none is absent.
    collection::NotifiedValue<QHash<QString, int>> unreviewedCounts;
    //! The user's newest open AI change per record uid.
    collection::NotifiedValue<QHash<QString, extraction::AiRecordChange>> pendingChanges;
    //! The uids of the records being declined and of the declined changes not gone yet.
    collection::NotifiedValue<QSet<QString>> declining;
    //! When the oldest waiting draft or change was made; none when nothing waits.
    collection::NotifiedValue<std::optional<utils::Instant>> oldestUnreviewedAt;
};

} // namespace pellum::review
