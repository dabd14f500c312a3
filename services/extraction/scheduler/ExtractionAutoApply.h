#pragma once

#include "core/async/Future.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/service/ExtractionService.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace pellum::extraction {


//! \brief The counts of one step's automatic acceptance.
struct ExtractionAutoStep
{
    //! Records the backend accepted at once in the step.
    int records = 0;
    //! Changes accepted and saved here.
    int changes = 0;
    //! Changes left pending because they no longer fit their record.
    int stale = 0;
    //! Changes tried that could not be accepted.
    int failed = 0;

    bool operator==(const ExtractionAutoStep&) const = default;
};

//! \brief Accepts without review what a run drafted in collections whose watch allows it:
//! the changes the signed-in user's own run proposed, right after each step, and reports
//! both kinds of automatic acceptance to analytics. The collections are those the run's
//! scope fixed when it was planned.
class ExtractionAutoApply
{
public:
    struct Ports
    {
        //! The change with a uid as the extraction service holds it.
        std::function<std::optional<AiRecordChange>(const QString&)> change;
        //! The extraction service's bulk accept with `auto` set.
        std::function<Future<ExtractionService::AcceptCounts>(QStringList)> acceptAutomatically;
        //! A record from the local record table by uid.
        std::function<Future<std::optional<collection::Record>>(QString)> readRecord;
        collection::AnalyticsRunLookup runs;
        std::function<collection::CollectionAnalytics&()> collectionAnalytics;
    };

    //! Over \a service, \a readRecord and the collection analytics sink \a collections (kept
    //! by the ports).
    static Ports over(ExtractionService& service, std::function<Future<std::optional<collection::Record>>(QString)> readRecord,
                      std::shared_ptr<collection::CollectionAnalytics> collections);

    //! Reports the step's auto-accepted records, accepts the changes the rule allows and
    //! reports those saved. Nobody signed in (\a me none) applies nothing.
    static Future<ExtractionAutoStep> onStep(ExtractionRunResult step, std::optional<QString> me, ExtractionRunPtr run,
                                             Ports ports);
    //! The uids under "auto_accept_collections" of the run's scope.
    static QSet<QString> scopeCollections(const ExtractionRun& run);
    //! Each distinct uid, in first-seen order, whose change is held, made by \a me, not in
    //! an assistant conversation, pending and in one of \a scope's collections; none
    //! without \a me or a scope.
    static QStringList changesToApply(const QStringList& uids,
                                      const std::function<std::optional<AiRecordChange>(const QString&)>& change,
                                      const QSet<QString>& scope, const std::optional<QString>& me);

private:
    static Future<void> reportRecords(QStringList uids, Ports ports);
    static void reportChanges(const QStringList& uids, const Ports& ports);
};

} // namespace pellum::extraction
