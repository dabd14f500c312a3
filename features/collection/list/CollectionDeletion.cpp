/*
 * Carries a collection's deletion from the user's answer to a tracked outcome. The analytics
 * properties are built once up front and shared by the cancelled, failed and deleted events. After
 * a yes, the autopilot watch is dropped first, then the collection is deleted. Both waits are
 * guarded by the owner, whose loss ends the coroutine with an exception instead of an answer.
 */
#include "features/collection/list/CollectionDeletion.h"

#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/list/CollectionFeatureCommon.h"
#include "services/collection/analytics/CollectionAnalytics.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <chrono>

namespace pellum::collection {

CollectionListPorts::Properties collectionDeleteProperties(const Collection& collection, const std::string& method)
{
    const auto age = std::chrono::system_clock::now() - collection.createdAt();
    CollectionListPorts::Properties properties{
        {"method", method},
        {"days_since_created", static_cast<long long>(std::chrono::duration_cast<std::chrono::hours>(age).count() / 24)}};
    properties.merge(CollectionAnalytics::describe(collection));
    return properties;
}

// The ports, target and method are taken by value because the coroutine still uses them after it
// has been suspended.
Future<bool> answerCollectionDeletion(QObject* owner, CollectionListPorts ports, Collection target,
                                      std::string method, std::optional<bool> confirmed)
{
    const auto track = [&ports](analytics::AnalyticsEvent event, const CollectionListPorts::Properties& properties) {
        if (ports.track)
            ports.track(event, properties);
    };
    const QString uid = target.uid();
    const CollectionListPorts::Properties properties = collectionDeleteProperties(target, method);
    // A question closed without an answer arrives as nullopt and counts as a no.
    if (!confirmed.value_or(false)) {
        track(analytics::AnalyticsEvent::collectionDeleteCancelled, properties);
        co_return false;
    }
    if (ports.autopilotWatches && ports.forgetAutopilotWatch && ports.autopilotWatches(uid)) {
        // The uids are read before the deletion, so the set can still include the target's own.
        QSet<QString> existing;
        if (ports.collections) {
            for (const Collection& c : ports.collections())
                existing.insert(c.uid());
        }
        try {
            Future<void> forgotten = ports.forgetAutopilotWatch(uid, existing);
            co_await async::guarded(owner, forgotten);
        } catch (const async::OwnerGoneError&) {
            // This must come before the catch-all, which would otherwise swallow it and let the
            // deletion start for an owner that is gone.
            throw;
        } catch (...) {
            // The deletion goes on: a watch of a collection that is gone only does nothing.
            qCDebug(lcCollectionScreens) << "COLLECTION DELETE: could not drop the autopilot watch";
        }
    }
    try {
        Future<void> deleted = ports.deleteCollection(uid);
        co_await async::guarded(owner, deleted);
    } catch (const async::OwnerGoneError&) {
        // With the owner gone, no failure is tracked and no message is shown.
        throw;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        CollectionListPorts::Properties failed = properties;
        // The error type goes on a copy, so the shared properties stay as they were.
        failed.set("error_type", collectionFailureType(error));
        track(analytics::AnalyticsEvent::collectionDeleteFailed, failed);
        qCWarning(lcCollectionScreens) << "COLLECTION DELETE: failed" << QString::fromStdString(errorText(error));
        // Without a text port the message bar shows the key itself.
        if (ports.showError)
            ports.showError(ports.text ? ports.text(QStringLiteral("common.error_occurred"))
                                       : QStringLiteral("common.error_occurred"));
        co_return false;
    }
    track(analytics::AnalyticsEvent::collectionDeleted, properties);
    co_return true;
}

} // namespace pellum::collection
