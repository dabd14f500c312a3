#pragma once

#include "services/extraction/models/AiCommitResult.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace pellum::extraction {

//! \brief A record that a commit created, accepted at once or found already stored.
struct CommittedRecord
{
    QString collection;
    bool reviewed = false;
    QString uid;

    bool operator==(const CommittedRecord& other) const = default;
};

//! \brief What one commit changed, in the form runs keep.
struct ExtractionCommitOutcome
{
    std::vector<CommittedRecord> records;
    QStringList autoAccepted;
    QStringList amended;
    //! Records that now have a change waiting for review.
    QStringList pending;
    //! The uids of those waiting changes.
    QStringList changes;
    QStringList gone;
    //! One line per file that failed to upload and was left off.
    QStringList filesLeftOff;
    AiCommitCounts counts;

    //! Created, auto-accepted and existing records (reviewed: accepted at once, else the
    //! row's "reviewed"); amended, pending (with the change's uid when it has one) and
    //! gone updates; other outcomes are not reported.
    static ExtractionCommitOutcome from(const AiCommitResult& result, QStringList filesLeftOff);
};

} // namespace pellum::extraction
