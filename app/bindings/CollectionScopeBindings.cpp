/*
 * Gives the collection screens their reach into the program's singletons through small functions
 * that look a service up when they are called, so building them starts no service.
 * installCollectionScreens puts the text lookup in place first and then the environment, which
 * joins the scope ports, the connectivity check and the refresh calls. Sync ports are made anew
 * for each refresh or retry. Data listeners are registered by key, by id or by a context object,
 * and each kind has its own way of being removed, which callers must follow.
 */
#include "app/bindings/CollectionBindings.h"

#include "app/localization/LocalizationService.h"
#include "core/async/Async.h"
#include "core/network/NetworkUtils.h"
#include "features/collection/state/CollectionFeatureEnvironment.h"
#include "features/collection/state/CollectionTexts.h"
#include "features/collection/state/CollectionUsage.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/review/ReviewService.h"
#include "services/users/service/UserService.h"

#include <QtCore/QObject>

namespace pellum::app {

namespace collection_bindings_local {

collection::CollectionService& service()
{
    return collection::CollectionService::instance();
}

bool connectedNow()
{
    network::NetworkUtils& net = network::NetworkUtils::instance();
    // Until the first report arrives the device counts as connected.
    return !net.isInitialized() || net.isConnected();
}

collection::CollectionScopePorts scopePorts()
{
    using collection::CollectionScopePorts;
    CollectionScopePorts p;
    p.collections = [] { return service().types(); };
    p.start = [] { return service().initialize(); };
    p.countEntities = [](collection::EntityQuery query) { return service().countEntities(std::move(query)); };
    p.getEntities = [](collection::EntityQuery query) { return service().getEntities(std::move(query)); };
    p.reviewStatesOf = [](QStringList uids) { return service().reviewStatesOf(std::move(uids)); };
    p.viewPreference = [](QString uid) { return service().viewPreference(uid); };
    p.saveViewPreference = [](QString uid, std::optional<QString> layout, std::optional<QStringList> hidden,
                              std::optional<QStringList> gallery) {
        // The port returns nothing and does not wait: the save may still be running when the
        // caller goes on, so a screen cannot take the preference as stored once this returns.
        async::detach(service().saveViewPreference(std::move(uid), std::move(layout), std::move(hidden),
                                                   std::move(gallery)),
                      "collection screens: saving the view");
    };
    // One port both adds and removes: an empty callback removes the listener kept under the key,
    // so the caller must pass the same key both times. The members' listener follows the same
    // rule.
    p.setCollectionListener = [](const std::string& key, std::function<void()> callback) {
        if (callback)
            service().setListener(key, std::move(callback));
        else
            service().removeListener(key);
    };
    p.setMembersListener = [](const std::string& key, std::function<void()> callback) {
        if (callback)
            users::UserService::instance().setCallback(key, std::move(callback));
        else
            users::UserService::instance().disposeCallback(key);
    };
    // The returned function is what ends both subscriptions; a caller that drops it keeps
    // receiving `changed`. The ids belong to separate sources and must not be swapped: with a = 3
    // and b = 7, 3 goes back to the counts and 7 to the pending changes.
    p.watchReview = [](std::function<void()> changed) -> std::function<void()> {
        auto& counts = review::ReviewService::unreviewedCounts();
        auto& pending = review::ReviewService::pendingChanges();
        const int a = counts.listen([changed](const auto&) { changed(); });
        const int b = pending.listen([changed](const auto&) { changed(); });
        return [a, b] {
            review::ReviewService::unreviewedCounts().unlisten(a);
            review::ReviewService::pendingChanges().unlisten(b);
        };
    };
    // Builds a snapshot: each change is copied into its own shared constant object, so the caller
    // may keep the map while the review service's own value moves on.
    p.pendingChanges = [] {
        CollectionScopePorts::ChangeMap out;
        const auto& pending = review::ReviewService::pendingChanges().value();
        for (auto it = pending.begin(); it != pending.end(); ++it)
            out.insert(it.key(), std::make_shared<const extraction::AiRecordChange>(it.value()));
        return out;
    };
    p.declining = [] { return review::ReviewService::declining().value(); };
    p.me = [] { return collection::CollectionService::me(); };
    // Tells "not known yet" from "none": nullopt until the review service exists and is
    // initialized, afterwards the stored count, or 0 for a collection without an entry.
    p.unreviewedCount = [](QString collectionUid) -> std::optional<int> {
        if (!review::ReviewService::exists() || !review::ReviewService::instance().isInitialized())
            return std::nullopt;
        return review::ReviewService::unreviewedCounts().value().value(collectionUid, 0);
    };
    p.text = [](QString key) { return LocalizationService::instance().table().tr(key); };
    p.usage = std::make_shared<collection::RecordingCollectionUsage>();
    return p;
}

//! The program's syncs behind the collection screens' refresh. The contact book keeps
//! only what was stored and has no sync of its own, so no contact sync runs.
collection::CollectionSyncPorts syncPorts()
{
    collection::CollectionSyncPorts p;
    p.collections = [] { return service().sync(); };
    p.extractionInitialized = [] {
        return extraction::ExtractionService::exists() && extraction::ExtractionService::instance().isInitialized();
    };
    // The extraction sync is the repository's; the service reloads when it brought anything.
    p.extraction = []() -> Future<bool> {
        Future<bool> synced = extraction::ExtractionRepository::instance().sync();
        const bool changed = co_await synced;
        // The reload is awaited too, so whoever waits for this port goes on after the service has
        // taken in the new data. Whether the service exists is asked after the sync, as it stands
        // by then.
        if (changed && extraction::ExtractionService::exists()) {
            Future<void> reloaded = extraction::ExtractionService::instance().reload();
            co_await reloaded;
        }
        co_return changed;
    };
    return p;
}

} // namespace collection_bindings_local

collection::CollectionFeatureEnvironment collectionScreensEnvironment()
{
    using namespace collection_bindings_local;
    collection::CollectionFeatureEnvironment e;
    e.scope = scopePorts();
    e.isConnected = connectedNow;
    e.watchConnectivity = [](QObject* context, std::function<void()> changed) {
        // Qt drops the connection when `context` is destroyed, so no handle is returned. The
        // reported state is not passed on; the listener asks `isConnected` for it.
        QObject::connect(&network::NetworkUtils::instance(), &network::NetworkUtils::connectionChanged, context,
                         [changed](bool) { changed(); });
    };
    e.refresh = [] { return syncPorts().refresh(); };
    e.retrySync = [] { syncPorts().retry(); };
    return e;
}

void installCollectionScreens()
{
    collection::CollectionTexts::install(
        [](const QString& key) { return LocalizationService::instance().table().tr(key); });
    collection::CollectionFeatureEnvironment::install(collectionScreensEnvironment());
}

} // namespace pellum::app
