#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::extraction {

using CommitRows = std::vector<std::shared_ptr<const Json>>;

//! \brief The collection service's side of a commit: the records it stored.
class CommittedRecordsTarget
{
public:
    virtual ~CommittedRecordsTarget() = default;
    //! Stores the backend's record rows locally; calls \a onSkipped with the uids of the
    //! rows it could not read.
    virtual Future<void> applyServerRecords(CommitRows rows, std::function<void(QSet<QString>)> onSkipped) = 0;
    //! Reads \a uids again from the backend and stores them.
    virtual Future<void> refreshRecords(QSet<QString> uids) = 0;
};

//! \brief The contact service's side of a commit: the contacts it stored.
class CommittedContactsTarget
{
public:
    virtual ~CommittedContactsTarget() = default;
    //! Inserts each committed contact row that is not on this device yet; refreshes,
    //! notifies and syncs when any was inserted.
    virtual Future<void> mirrorCommitted(CommitRows rows) = 0;
};

//! \brief The extraction service's reload after a commit.
class ExtractionReloadTarget
{
public:
    virtual ~ExtractionReloadTarget() = default;
    //! Reloads the service's state from the local tables when the service exists and has
    //! finished starting; otherwise nothing.
    virtual Future<void> reloadIfRunning() = 0;
};

//! \brief The four operations through which a commit's result reaches other services.
//!
//! The extraction repository is given them when it is built (`ExtractionRepository::
//! Collaborators::commits`). Unset ones are the targets of a program without those services:
//! records and contacts fail (so the gap is logged, never hidden), and reload does nothing
//! (a service that does not exist has nothing to reload).
struct CommitMirrorTargets
{
    std::function<Future<void>(CommitRows)> mirrorContacts;
    std::function<Future<void>(CommitRows, std::function<void(QSet<QString>)>)> mirrorRecords;
    std::function<Future<void>(QSet<QString>)> refreshRecords;
    std::function<Future<void>()> reload;

    //! The targets routed to \a records, \a contacts and \a reload, each kept alive by the
    //! targets; a null one leaves its operations unset.
    static CommitMirrorTargets over(std::shared_ptr<CommittedRecordsTarget> records,
                                    std::shared_ptr<CommittedContactsTarget> contacts,
                                    std::shared_ptr<ExtractionReloadTarget> reload);
    //! These targets with each unset operation replaced by the one of a program without
    //! its service.
    CommitMirrorTargets orUnbound() const;
};

} // namespace pellum::extraction
