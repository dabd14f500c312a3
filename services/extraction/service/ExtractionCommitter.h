#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"
#include "services/extraction/models/ExtractionCommitStopped.h"
#include "services/extraction/service/ExtractionCommitFiles.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>

namespace pellum::extraction {

//! \brief The commit of one chunk: its files uploaded first, the payload sent (once more
//! after a lost lock race), the result mirrored here.
//!
//! After a failed send the files are cleaned up by what the failure tells: a refusal (the
//! backend answered with an error of its own) stored nothing, so every new file goes; any
//! other failure leaves it open, so the backend is asked which new records landed and only
//! the files of the others go.
class ExtractionCommitter
{
public:
    using Send = std::function<Future<AiCommitResult>(AiCommitPayload)>;
    using Apply = std::function<Future<void>(AiCommitResult)>;
    //! The uids among the given record uids that the backend holds.
    using Refresh = std::function<Future<QSet<QString>>(QSet<QString>)>;

    ExtractionCommitter(Send send, Apply apply, Refresh refresh, std::shared_ptr<const ExtractionCommitFiles> files);

    //! ExtractionCommitStopped when \a isCancelled answers true while files upload (the
    //! new files are discarded first); the send's failure otherwise.
    Future<ExtractionCommitOutcome> commit(AiCommitPayload payload, std::function<bool()> isCancelled = {}) const;

    //! The backend answered and refused: a query error whose code is not a 5xx status.
    static bool isRefusal(const std::exception_ptr& failure);
    //! A deadlock ("40P01") or a serialisation failure ("40001").
    static bool isLockConflict(const std::exception_ptr& failure);

private:
    struct Parts
    {
        Send send;
        Apply apply;
        Refresh refresh;
        std::shared_ptr<const ExtractionCommitFiles> files;
    };

    static Future<ExtractionCommitOutcome> run(std::shared_ptr<const Parts> parts, AiCommitPayload payload,
                                               std::function<bool()> isCancelled);
    static Future<AiCommitResult> sendWithRetry(std::shared_ptr<const Parts> parts, AiCommitPayload payload);
    static Future<void> keepWhatLanded(std::shared_ptr<const Parts> parts, std::vector<collection::Record> creates);

    std::shared_ptr<const Parts> m_parts;
};

} // namespace pellum::extraction
