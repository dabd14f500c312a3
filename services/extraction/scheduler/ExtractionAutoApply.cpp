/*
 * Turns one finished step of a run into automatic acceptance and analytics reports. onStep first
 * reports the records the step lists as auto-accepted, then filters the step's changes against the
 * run's collection scope and the signed-in user and hands the rest to the bulk accept. Afterwards
 * it looks those changes up again to report the ones that were saved. The class holds no state:
 * services are reached through the ports, which the coroutines take by value so that they outlive
 * a suspension.
 */
#include "services/extraction/scheduler/ExtractionAutoApply.h"

#include "core/async/Async.h"

#include <utility>

namespace pellum::extraction {

ExtractionAutoApply::Ports ExtractionAutoApply::over(ExtractionService& service,
                                                     std::function<Future<std::optional<collection::Record>>(QString)> readRecord,
                                                     std::shared_ptr<collection::CollectionAnalytics> collections)
{
    Ports p;
    // These lambdas hold the service by reference, so it must outlive every copy of the ports; the
    // analytics sink is kept alive by its shared pointer instead.
    p.change = [&service](const QString& uid) { return service.change(uid); };
    p.acceptAutomatically = [&service](QStringList uids) { return service.acceptAll(std::move(uids), true); };
    p.readRecord = std::move(readRecord);
    p.runs = analyticsRunsOf([&service]() -> ExtractionService& { return service; });
    p.collectionAnalytics = [collections = std::move(collections)]() -> collection::CollectionAnalytics& {
        return *collections;
    };
    return p;
}

QSet<QString> ExtractionAutoApply::scopeCollections(const ExtractionRun& run)
{
    return run.autoAcceptCollections();
}

QStringList ExtractionAutoApply::changesToApply(const QStringList& uids,
                                                const std::function<std::optional<AiRecordChange>(const QString&)>& change,
                                                const QSet<QString>& scope, const std::optional<QString>& me)
{
    QStringList out;
    if (!me || scope.isEmpty())
        return out;
    for (const QString& uid : uids) {
        if (out.contains(uid))
            continue;
        const std::optional<AiRecordChange> held = change(uid);
        if (!held)
            continue;
        if (held->createdBy() != me || held->conversation() || held->status() != AiRecordChangeStatus::pending
            || !scope.contains(held->collection()))
            continue;
        out << uid;
    }
    return out;
}

Future<ExtractionAutoStep> ExtractionAutoApply::onStep(ExtractionRunResult step, std::optional<QString> me,
                                                       ExtractionRunPtr run, Ports ports)
{
    const int records = int(step.autoAccepted.size());
    if (!step.autoAccepted.isEmpty()) {
        Future<void> reported = reportRecords(step.autoAccepted, ports);
        co_await reported;
    }
    // A null run gives an empty scope, so nothing is applied: a step with 2 auto-accepted records
    // then returns {2, 0, 0, 0}.
    const QSet<QString> scope = run ? scopeCollections(*run) : QSet<QString>{};
    const QStringList apply = changesToApply(step.changes, ports.change, scope, me);
    if (apply.isEmpty())
        co_return ExtractionAutoStep{records, 0, 0, 0};
    Future<ExtractionService::AcceptCounts> accepting = ports.acceptAutomatically(apply);
    const ExtractionService::AcceptCounts counts = co_await accepting;
    // Must come after the accept has finished: reportChanges looks each uid up anew and reports
    // those whose status is now saved, which leaves stale and failed ones out.
    reportChanges(apply, ports);
    co_return ExtractionAutoStep{records, counts.saved, counts.stale, counts.failed};
}

Future<void> ExtractionAutoApply::reportRecords(QStringList uids, Ports ports)
{
    std::vector<collection::Record> found;
    // Records are read one after another, and a uid without a local record is left out of the
    // report, while the step's count is the size of the full list.
    for (const QString& uid : uids) {
        Future<std::optional<collection::Record>> reading = ports.readRecord(uid);
        std::optional<collection::Record> record = co_await reading;
        if (record)
            found.push_back(std::move(*record));
    }
    if (!found.empty())
        ports.collectionAnalytics().recordsAutoAccepted(found, ports.runs);
}

void ExtractionAutoApply::reportChanges(const QStringList& uids, const Ports& ports)
{
    std::vector<collection::ReviewedItem> items;
    for (const QString& uid : uids) {
        const std::optional<AiRecordChange> held = ports.change(uid);
        if (!held || held->status() != AiRecordChangeStatus::saved)
            continue;
        items.push_back(collection::ReviewedItem::change(held->collection(), held->run(), held->conversation(),
                                                         held->createdAt(), ports.runs));
    }
    if (!items.empty())
        ports.collectionAnalytics().draftsReviewed(items, "accepted", "auto");
}

} // namespace pellum::extraction
