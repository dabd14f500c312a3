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
//! `services()` is the process-wide one, made on first use: records and contacts fail until
//! the collection repository and a contact service are installed (so the gap is logged,
//! never hidden), and reload does nothing until an extraction service is installed (a
//! service that does not exist has nothing to reload). `install` puts the program's or a
//! test's targets in.
struct CommitMirrorTargets
{
    std::function<Future<void>(CommitRows)> mirrorContacts;
    std::function<Future<void>(CommitRows, std::function<void(QSet<QString>)>)> mirrorRecords;
    std::function<Future<void>(QSet<QString>)> refreshRecords;
    std::function<Future<void>()> reload;

    static CommitMirrorTargets& services();
    //! Routes the process-wide targets to \a records, \a contacts and \a reload, each
    //! kept alive by the targets; a null one keeps what is there.
    static void install(std::shared_ptr<CommittedRecordsTarget> records,
                        std::shared_ptr<CommittedContactsTarget> contacts,
                        std::shared_ptr<ExtractionReloadTarget> reload);
    //! Back to the targets of first use.
    static void restoreDefaults();
};

} // namespace pellum::extraction
