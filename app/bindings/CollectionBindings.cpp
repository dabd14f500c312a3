#include "app/bindings/CollectionBindings.h"

#include "app/localization/LocalizationService.h"
#include "app/router/Router.h"
#include "core/network/NetworkUtils.h"
#include "core/ui/Snackbars.h"
#include "features/collection/list/CollectionFeatureHost.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/review/ReviewService.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::app {

namespace collection_bindings {

collection::CollectionService& collections()
{
    return collection::CollectionService::instance();
}

std::optional<QString> currentOrganisation()
{
    auto& workspaces = organisation::OrganisationService::instance();
    if (!workspaces.hasCurrentOrganisation())
        return std::nullopt;
    return workspaces.currentOrganisation().uid;
}

QString text(const QString& key, const QString& arg)
{
    const TextTable& table = LocalizationService::instance().table();
    return arg.isEmpty() ? table.tr(key) : table.tr(key, {arg});
}

} // namespace collection_bindings

std::unique_ptr<collection::CollectionFeatureHost> makeCollectionFeatureHost(Router& router)
{
    namespace cb = collection_bindings;
    QPointer<Router> to(&router);
    const auto go = [to](QString location) {
        if (to)
            to->go(location);
    };
    const auto key = [](QString k) { return cb::text(k, {}); };

    collection::CollectionFeatureHost::Ports ports;
    ports.text = &cb::text;
    ports.openSearch = [to] {
        if (to)
            to->push(QStringLiteral("/home/search"));
    };
    ports.askAssistant = [go](QString) { go(QStringLiteral("/home/ai")); };

    collection::CollectionListPorts& list = ports.list;
    list.collections = [] { return cb::collections().types(); };
    list.isInitialized = [] { return cb::collections().isInitialized(); };
    list.initialize = [] { return cb::collections().initialize(); };
    list.setListener = [](const std::string& name, std::function<void()> callback) {
        cb::collections().setListener(name, std::move(callback));
    };
    list.removeListener = [](const std::string& name) { cb::collections().removeListener(name); };
    list.countRecords = [](QString uid) {
        collection::EntityQuery query;
        query.entityTypeUids = {uid};
        return cb::collections().countEntities(std::move(query));
    };
    list.sync = [] { return cb::collections().sync(); };
    list.deleteCollection = [](QString uid) { return cb::collections().deleteCollection(uid); };
    list.isConnected = [] { return network::NetworkUtils::instance().isConnected(); };
    list.open = go;
    list.unreviewedCounts = [] { return review::ReviewService::unreviewedCounts().value(); };
    list.watchUnreviewedCounts = [](std::function<void()> changed) {
        const int id = review::ReviewService::unreviewedCounts().listen([changed](const QHash<QString, int>&) { changed(); });
        return std::function<void()>([id] { review::ReviewService::unreviewedCounts().unlisten(id); });
    };
    list.showWarning = [](QString t) { ui::Snackbars::instance()->showWarning(t); };
    list.showError = [](QString t) { ui::Snackbars::instance()->showError(t); };
    list.text = key;

    extraction::ExtractionFillOffer::Ports offerPorts;
    offerPorts.scope = []() -> std::optional<std::pair<QString, QString>> {
        const auto organisation = cb::currentOrganisation();
        const auto user = collection::CollectionService::me();
        if (!organisation || !user)
            return std::nullopt;
        return std::make_pair(*organisation, *user);
    };
    offerPorts.read = [](QString organisation) { return cb::collections().readFillOffer(organisation); };
    offerPorts.write = [](QString organisation, std::optional<QJsonObject> offer) {
        return cb::collections().writeFillOffer(organisation, std::move(offer));
    };
    auto offer = std::make_shared<extraction::ExtractionFillOffer>(std::move(offerPorts));

    collection::CreateCollectionPorts& create = ports.create;
    create.currentOrganisation = &cb::currentOrganisation;
    create.createCollection = [](collection::Collection c) { return cb::collections().createCollection(std::move(c)); };
    create.createSchemaField = [](collection::SchemaFieldPtr f) { return cb::collections().createSchemaField(std::move(f)); };
    create.updateCollection = [](collection::Collection c) { return cb::collections().updateCollection(std::move(c)); };
    create.cachedCollection = [](QString uid) -> std::optional<collection::Collection> {
        const auto all = cb::collections().types();
        const auto found = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.uid() == uid; });
        return found == all.end() ? std::nullopt : std::optional(*found);
    };
    create.addFillOffer = [offer](QStringList uids) { return offer->addNew(std::move(uids)); };
    create.open = go;
    create.showError = [](QString t) { ui::Snackbars::instance()->showError(t); };
    create.text = key;

    collection::FillOfferBannerPorts& banner = ports.banner;
    banner.offer = offer;
    banner.collections = [] { return cb::collections().types(); };
    banner.showInfo = [](QString t) { ui::Snackbars::instance()->showInfo(t); };
    banner.showError = [](QString t) { ui::Snackbars::instance()->showError(t); };
    banner.text = &cb::text;

    return std::make_unique<collection::CollectionFeatureHost>(std::move(ports));
}

} // namespace pellum::app
