// The fill offer's changes over a fake of the stored key-value table: one after another,
// each on what the one before stored, an empty offer removing the key.
#include "core/errors/Errors.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/SchemaField.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using extraction::ExtractionFillOffer;
using extraction::ExtractionFillOffered;

// An in-memory key-value table behind the offer's three ports. The port lambdas capture this, so a
// world must stay where it was built and outlive its offer.
struct OfferWorld
{
    std::optional<std::pair<QString, QString>> scope = std::make_pair(QStringLiteral("org-1"), QStringLiteral("me"));
    std::map<QString, QJsonObject> stored;
    int writes = 0;
    bool writeFails = false;
    std::shared_ptr<ExtractionFillOffer> offer;

    OfferWorld()
    {
        ExtractionFillOffer::Ports p;
        p.scope = [this] { return scope; };
        p.read = [this](QString org) {
            const auto found = stored.find(org);
            return Future<std::optional<QJsonObject>>::ready(found == stored.end() ? std::nullopt
                                                                                 : std::optional(found->second));
        };
        p.write = [this](QString org, std::optional<QJsonObject> json) {
            // Counted before the failure check, so a write that fails still adds to the count.
            ++writes;
            if (writeFails)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("disk full")));
            // A value replaces the whole stored object, while nullopt removes the key. Tests can
            // so tell an emptied offer from one stored with empty lists.
            if (json)
                stored[org] = *json;
            else
                stored.erase(org);
            return Future<void>::ready();
        };
        offer = std::make_shared<ExtractionFillOffer>(p);
    }
};

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds a collection whose text fields take their index from their place in the list, so {"f1",
// "f2"} gives f1 index 0 and f2 index 1. Each field's uid also serves as its name.
collection::Collection withFields(const QString& uid, const std::vector<std::string>& fieldUids)
{
    collection::Collection::Make make;
    make.uid = uid;
    make.name = uid;
    make.prefix = QStringLiteral("OR");
    make.organisation = QStringLiteral("org-1");
    collection::FieldKeyCache keys;
    int index = 0;
    for (const std::string& field : fieldUids) {
        collection::Json json = collection::Json::object();
        json["uid"] = field;
        json["collection"] = uid.toStdString();
        json["index"] = index++;
        json["name"] = field;
        json["type"] = "text";
        json["created_at"] = "2024-05-01T07:30:00.000Z";
        make.fields.push_back(collection::SchemaField::fromJson(json, keys));
    }
    return collection::Collection::make(std::move(make));
}

TEST(ExtractionFillOfferTest, TakingEveryFieldOfACollectionRemovesItAndThenTheKey)
{
    OfferWorld world;
    world.stored["org-1"] = QJsonDocument::fromJson(R"({"fields": {"c": ["f1", "f2"], "d": []}, "options": {"c": ["f2"]}})").object();
    await(world.offer->takeFields("c", {"f1"}));
    // Only f1 leaves "fields", and the option f2 stays because it was not taken. The empty list of
    // "d" is dropped, and "fresh" is written although the stored object had none. QJsonObject
    // keeps its keys sorted, which makes the text comparable.
    EXPECT_EQ(text(world.stored.at("org-1")), R"({"fields":{"c":["f2"]},"fresh":[],"options":{"c":["f2"]}})");
    // f2 is in both maps, so taking it empties both. Nothing is left to offer, and the write gets
    // nullopt instead of an object with empty parts.
    await(world.offer->takeFields("c", {"f2"}));
    EXPECT_FALSE(world.stored.contains("org-1"));
    EXPECT_TRUE(world.offer->offered().value().isEmpty());
}

TEST(ExtractionFillOfferTest, ChangesAskedAtOnceLandInOrderAndAFailingOneBlocksNone)
{
    OfferWorld world;
    // None of the four changes is awaited before the next is asked, so their order depends on the
    // offer's own queueing.
    const Future<void> first = world.offer->addNew({"a"});
    const Future<void> failing = world.offer->change([](ExtractionFillOffered) -> Future<ExtractionFillOffered> {
        return Future<ExtractionFillOffered>::failed(std::make_exception_ptr(std::runtime_error("bad change")));
    });
    const Future<void> second = world.offer->addFields("b", {"f1"}, {"f2"});
    const Future<void> third = world.offer->addNew({"b"});
    await(third);
    EXPECT_NO_THROW(await(first));
    EXPECT_THROW(await(failing), std::runtime_error);
    EXPECT_NO_THROW(await(second));
    // The new collection "b" dropped the fields offered on it before.
    const ExtractionFillOffered offered = world.offer->offered().value();
    EXPECT_EQ(offered.fresh, (QStringList{"a", "b"}));
    EXPECT_TRUE(offered.fields.empty());
    EXPECT_TRUE(offered.options.empty());
    // Four changes were asked, but the failing one has no value to store and never reaches the
    // write.
    EXPECT_EQ(world.writes, 3);
}

TEST(ExtractionFillOfferTest, WithoutAWorkspaceEveryChangeFails)
{
    OfferWorld world;
    world.scope.reset();
    // Without a scope there is no key to store under, so the change fails before the write port is
    // called, as the zero count below shows.
    EXPECT_THROW(await(world.offer->addNew({"a"})), StateError);
    EXPECT_THROW(await(world.offer->reject()), StateError);
    EXPECT_EQ(world.writes, 0);
}

TEST(ExtractionFillOfferTest, AFailedStoreStillShowsTheChangeAndTheNextOneLands)
{
    OfferWorld world;
    world.writeFails = true;
    EXPECT_THROW(await(world.offer->addNew({"a"})), std::runtime_error);
    // The caller gets the write error, but the changed value stays visible in memory although the
    // table is still empty.
    EXPECT_EQ(world.offer->offered().value().fresh, QStringList{"a"});
    world.writeFails = false;
    await(world.offer->addNew({"b"}));
    // The array holds both "a" and "b": the second change built on the value in memory, so its
    // write also stores what the failed one could not.
    EXPECT_EQ(world.stored.at("org-1").value("fresh").toArray().size(), 2);
}

TEST(ExtractionFillOfferTest, TheOfferValueRules)
{
    ExtractionFillOffered offer;
    offer.fresh = {"n"};
    // "gone" is a field that the collection passed to within() below lacks, "n" is both fresh and
    // in the field map, and "x" is not passed to within() at all.
    offer.fields = {{"c", {"f1", "gone"}}, {"n", {"f1"}}, {"x", {"f1"}}};
    offer.options = {{"c", {"f2"}}};
    // A fresh collection or two empty lists change nothing.
    EXPECT_EQ(offer.withFields("n", {"f9"}, {}), offer);
    EXPECT_EQ(offer.withFields("c", {}, {}), offer);
    // Added fields go behind those already offered, and a repeated one is skipped: f1 keeps its
    // place and only f3 is appended.
    EXPECT_EQ(offer.withFields("c", {"f3", "f1"}, {}).fields.at("c"), (QStringList{"f1", "gone", "f3"}));
    // A collection in both maps is listed once.
    EXPECT_EQ(offer.updated(), (QStringList{"c", "n", "x"}));
    // Fresh collections come first and the updated ones follow. "n" is in both groups and keeps
    // its first place.
    EXPECT_EQ(offer.collectionUids(), (QStringList{"n", "c", "x"}));

    // Three entries fall away: "gone" because c has no such field, x because it is not among the
    // given collections, and the fields of n because n is fresh, even though its f1 exists.
    const ExtractionFillOffered within = offer.within({withFields("c", {"f1", "f2"}), withFields("n", {"f1"})});
    EXPECT_EQ(within.fresh, QStringList{"n"});
    EXPECT_EQ(within.fields, (std::map<QString, QStringList>{{"c", {"f1"}}}));
    EXPECT_EQ(within.options, (std::map<QString, QStringList>{{"c", {"f2"}}}));

    EXPECT_EQ(offer.withoutNew({"n"}).fresh, QStringList{});
    EXPECT_EQ(text(ExtractionFillOffered{}.toJson()), R"({"fields":{},"fresh":[],"options":{}})");
}

} // namespace
} // namespace pellum::test
