/*
 * Drives the banner that offers to fill collections, through a real offer object over an in-memory
 * store. A banner reads the offer, drops collections that no longer exist and builds its two lines
 * from the rest; accept and reject act on the offer, and banners sharing it follow its changes.
 * The offer is loaded once for a workspace and user, so tests put the stored JSON in place before
 * the first load or change it through the offer. Messages go to plain lists, with text ports that
 * keep the key and argument readable.
 */
#include "features/collection/banner/FillOfferBannerState.h"

#include "core/errors/Errors.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "tests/features/collection/CollectionFeatureFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace pellum::test::collection_feature {

using collection::FillOfferBannerState;
using extraction::ExtractionFillOffer;
using extraction::ExtractionFillOffered;

namespace {

// The offer's ports and the banner's ports capture this, so the object must stay in place and
// outlive the banners made from it. Tests declare it first for that reason.
struct FakeOfferWorld
{
    std::optional<std::pair<QString, QString>> scope = std::make_pair(QStringLiteral("org-1"), QStringLiteral("me"));
    std::map<QString, QJsonObject> stored;
    int reads = 0;
    std::vector<collection::Collection> collections;
    std::function<Future<void>()> accept;
    std::vector<QString> infos;
    std::vector<QString> errors;
    std::shared_ptr<ExtractionFillOffer> offer;

    FakeOfferWorld()
    {
        ExtractionFillOffer::Ports p;
        p.scope = [this] { return scope; };
        p.read = [this](QString org) -> Future<std::optional<QJsonObject>> {
            ++reads;
            // A workspace without an entry reads as no offer, which is not the same as an entry
            // holding an empty object.
            const auto found = stored.find(org);
            return Future<std::optional<QJsonObject>>::ready(found == stored.end() ? std::nullopt
                                                                                 : std::optional(found->second));
        };
        p.write = [this](QString org, std::optional<QJsonObject> json) {
            if (json)
                stored[org] = *json;
            else
                stored.erase(org);
            return Future<void>::ready();
        };
        offer = std::make_shared<ExtractionFillOffer>(p);
    }

    collection::FillOfferBannerPorts ports()
    {
        collection::FillOfferBannerPorts p;
        p.offer = offer;
        p.collections = [this] { return collections; };
        // Whether accepting is possible is fixed when ports() is called, so accept has to be set
        // before. The function itself is looked up at the press, so a later assignment also
        // reaches banners that already have the port.
        if (accept)
            p.acceptFillOffer = [this] { return accept(); };
        p.showInfo = [this](QString text) { infos.push_back(text); };
        p.showError = [this](QString text) { errors.push_back(text); };
        p.text = [](QString key, QString arg) { return key + "(" + arg + ")"; };
        return p;
    }
};

// Text that does not parse gives an empty object and no error, so a typo in a test's JSON looks
// like an empty offer.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(FillOfferBanner, ItShowsTheOfferOfExistingCollectionsOnlyAndNamesThemInCacheOrder)
{
    FakeOfferWorld world;
    world.collections = {makeCollection("c", "Orders"), makeCollection("a", "Leads"), makeCollection("b", "Stock")};
    // The order differs on purpose from that of the collections: stored as a, gone, c, shown as
    // "Orders, Leads" because c comes first in the cache. "gone" has no collection and is left
    // out, and b counts as updated through its fields.
    world.stored["org-1"] = json(R"({"fresh": ["a", "gone", "c"], "fields": {"b": ["f1"]}, "options": {}})");
    FillOfferBannerState list(world.ports());
    settle();
    EXPECT_TRUE(list.shown());
    EXPECT_EQ(list.freshLine(), "collections.fill_offer.fresh(Orders, Leads)");
    EXPECT_EQ(list.updatedLine(), "collections.fill_offer.updated(Stock)");

    // On a collection screen, only an offer that covers it shows.
    FillOfferBannerState onOther(world.ports());
    onOther.setCollectionUid("z");
    FillOfferBannerState onOwn(world.ports());
    // An updated collection is covered as well as a fresh one: b appears only under fields, yet
    // its screen shows the banner.
    onOwn.setCollectionUid("b");
    settle();
    EXPECT_FALSE(onOther.shown());
    EXPECT_TRUE(onOwn.shown());
    EXPECT_EQ(world.reads, 1); // one load per workspace and user
}

TEST(FillOfferBanner, AnOfferOfDeletedCollectionsOnlyShowsNothingAndUpdatedAloneHasNoFreshLine)
{
    FakeOfferWorld world;
    world.collections = {makeCollection("a", "Leads")};
    world.stored["org-1"] = json(R"({"fresh": ["gone"]})");
    FillOfferBannerState banner(world.ports());
    settle();
    EXPECT_FALSE(banner.shown());

    FakeOfferWorld updatedOnly;
    updatedOnly.collections = {makeCollection("a", "Leads")};
    // New options alone make a collection count as updated, without any entry under fields.
    updatedOnly.stored["org-1"] = json(R"({"fresh": [], "options": {"a": ["status"]}})");
    FillOfferBannerState other(updatedOnly.ports());
    settle();
    EXPECT_TRUE(other.shown());
    EXPECT_TRUE(other.freshLine().isEmpty());
    EXPECT_EQ(other.updatedLine(), "collections.fill_offer.updated(Leads)");
}

TEST(FillOfferBanner, ButtonsStandBesideFromThreeHundredSixtyAndBelowUnder)
{
    EXPECT_FALSE(FillOfferBannerState::buttonsBeside(359));
    // The width is compared as it is; rounding 359.5 up to 360 would put the buttons beside the
    // text too early.
    EXPECT_FALSE(FillOfferBannerState::buttonsBeside(359.5));
    EXPECT_TRUE(FillOfferBannerState::buttonsBeside(360));
    EXPECT_TRUE(FillOfferBannerState::buttonsBeside(std::numeric_limits<double>::infinity()));
}

TEST(FillOfferBanner, RejectClearsTheStoredOfferForEveryBannerAtOnce)
{
    FakeOfferWorld world;
    world.collections = {makeCollection("a", "Leads")};
    FillOfferBannerState list(world.ports());
    FillOfferBannerState screen(world.ports());
    screen.setCollectionUid("a");
    settle();
    EXPECT_FALSE(list.shown());
    // Both banners have already loaded an empty offer. The new one reaches them through the shared
    // object, with no second banner or reload needed.
    await(world.offer->addNew({"a"}));
    EXPECT_TRUE(list.shown());
    EXPECT_TRUE(screen.shown());
    EXPECT_EQ(world.stored.at("org-1").value(QStringLiteral("fresh")).toArray().size(), 1)
        << QJsonDocument(world.stored.at("org-1")).toJson().toStdString();
    int changes = 0;
    QObject::connect(&screen, &FillOfferBannerState::changed, [&] { ++changes; });
    list.reject();
    settle();
    EXPECT_FALSE(list.shown());
    EXPECT_FALSE(screen.shown());
    // At least one signal is asked for, not an exact number, so a banner may announce one change
    // in several steps.
    EXPECT_GE(changes, 1);
    // Rejecting removes the entry: the write port receives no JSON and erases the key, instead of
    // storing an empty offer.
    EXPECT_FALSE(world.stored.count("org-1"));
}

TEST(FillOfferBanner, AcceptTellsTheStartOrItsFailureAndShowsAnyOtherFailure)
{
    FakeOfferWorld world;
    world.collections = {makeCollection("a", "Leads")};
    world.stored["org-1"] = json(R"({"fresh": ["a"]})");
    world.accept = [&]() -> Future<void> {
        // Clears only the store below the offer. The copy the offer has loaded stays, which is why
        // the banners made further down still have something to accept.
        world.stored.erase("org-1");
        return Future<void>::ready();
    };
    FillOfferBannerState banner(world.ports());
    settle();
    await(banner.accept());
    EXPECT_EQ(world.infos, std::vector<QString>{"collections.fill_offer.started()"});

    world.accept = [] {
        return Future<void>::failed(std::make_exception_ptr(extraction::ExtractionStartException("no lease")));
    };
    FillOfferBannerState failing(world.ports());
    await(failing.accept());
    EXPECT_EQ(world.errors, std::vector<QString>{"collections.fill_offer.failed()"});

    EXPECT_TRUE(failing.shown()) << "a start that could not be made keeps the offer";

    // Any other failure ends at the button: logged and shown, never passed to the event loop.
    world.accept = [] { return Future<void>::failed(std::make_exception_ptr(StateError("bug"))); };
    FillOfferBannerState broken(world.ports());
    EXPECT_NO_THROW(await(broken.accept()));
    EXPECT_FALSE(broken.accepting());
    EXPECT_EQ(world.errors.back(), "common.error_occurred()");
    // Throws before there is a future to carry the error, so the banner must catch around the call
    // itself as well as handle a failed future.
    world.accept = []() -> Future<void> { throw std::runtime_error("thrown before any future"); };
    FillOfferBannerState throwing(world.ports());
    EXPECT_NO_THROW(await(throwing.accept()));
    EXPECT_EQ(world.errors.size(), 3u);
    EXPECT_EQ(world.errors.back(), "common.error_occurred()");

    // Without the assistant's fill tools, an accept is a start that cannot be made.
    world.accept = nullptr;
    FillOfferBannerState unwired(world.ports());
    await(unwired.accept());
    EXPECT_EQ(world.errors.size(), 4u);
    EXPECT_EQ(world.errors.back(), "collections.fill_offer.failed()");
}

TEST(FillOfferBanner, ABannerClosedWhileAcceptingShowsNoMessage)
{
    FakeOfferWorld world;
    world.collections = {makeCollection("a", "Leads")};
    world.stored["org-1"] = json(R"({"fresh": ["a"]})");
    Completer<void> held;
    world.accept = [&] { return held.future(); };
    auto banner = std::make_unique<FillOfferBannerState>(world.ports());
    settle();
    // Started without a future to wait on, as from a button. The held completer keeps the accept
    // open while the banner is destroyed, and its end must then reach neither message list.
    banner->acceptOffer();
    EXPECT_TRUE(banner->accepting());
    banner.reset();
    held.complete();
    settle();
    EXPECT_TRUE(world.infos.empty());
    EXPECT_TRUE(world.errors.empty());
}

TEST(FillOfferBanner, TheOfferFollowsTheWorkspaceAndItsJsonForm)
{
    FakeOfferWorld world;
    world.stored["org-1"] = json(R"({"fresh": ["a"]})");
    world.stored["org-2"] = json(R"({"fresh": ["b"], "fields": {"c": ["f", 3]}})");
    EXPECT_EQ(await(world.offer->load()).fresh, QStringList{"a"});
    // The second load must notice the new workspace; an offer kept from org-1 would still answer
    // "a".
    world.scope = std::make_pair(QStringLiteral("org-2"), QStringLiteral("me"));
    const ExtractionFillOffered second = await(world.offer->load());
    EXPECT_EQ(second.fresh, QStringList{"b"});
    EXPECT_EQ(second.updated(), QStringList{"c"});
    EXPECT_EQ(second.fields.at("c"), QStringList{"f"}); // a non-text entry is skipped
    EXPECT_EQ(ExtractionFillOffered::fromJson(second.toJson()), second);
    EXPECT_TRUE(second.offers("c"));
    // within() keeps only the listed collections, so limiting the offer to "a" drops c together
    // with its fields.
    EXPECT_FALSE(second.within({"a"}).offers("c"));
    // With no workspace or user the offer is empty, although both entries are still in the store.
    world.scope.reset();
    EXPECT_TRUE(await(world.offer->load()).isEmpty());
}

} // namespace pellum::test::collection_feature
