/*
 * Exercises the local store against its database tables: the media readings, and the routing
 * fields kept as key and value rows. The tests write through the repository and then look at the
 * rows with raw queries, or go the other way, so memory and table are checked against each other.
 * An instance works only between initialize and a reset or wipe, after which it has to be
 * initialised again.
 */
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"
#include "services/dorvik/data/LocalDorvikRepository.h"
#include "tests/services/dorvik/DorvikStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using dorvik::DorvikMediaReading;
using dorvik::MediaModality;

// Leaves createdAt unset, so the time read back in the tests is one the store filled in. Event and
// room are fixed because no test depends on them.
DorvikMediaReading reading(const QString& key, const QString& content, MediaModality kind = MediaModality::image)
{
    DorvikMediaReading r;
    r.mediaKey = key;
    r.kind = kind;
    r.content = content;
    r.eventId = "$event";
    r.roomId = "!room";
    return r;
}

TEST_F(DorvikStoreTest, AReadingForAKeyThatHasOneKeepsTheFirst)
{
    // Taken in whole seconds, like the stored time. A finer clock could put this moment after a
    // row written within the same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    await(local().mediaReadingsDao().insertIfAbsent(reading("mxc://a", "a cat")));
    const auto first = await(local().mediaReadingsDao().select(QStringLiteral("mxc://a")));
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(first->createdAt.toSecsSinceEpoch(), before);
    EXPECT_LE(first->createdAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());

    // Moves the row back to 1000 seconds after the epoch, 00:16:40 on its first day. If the second
    // insert replaced the row, the time would give it away as well as the content.
    query("UPDATE dorvik_media_readings SET created_at = 1000");
    await(local().mediaReadingsDao().insertIfAbsent(reading("mxc://a", "a dog")));
    const auto kept = await(local().mediaReadingsDao().select(QStringLiteral("mxc://a")));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->content, "a cat");
    EXPECT_EQ(kept->createdAt, QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc()));
    EXPECT_GE(m_core.count("acquire"), 2);
}

TEST_F(DorvikStoreTest, TheKindIsReadBackByName)
{
    await(local().mediaReadingsDao().insertIfAbsent(reading("$e1", "page text", MediaModality::document)));
    const auto stored = query("SELECT kind FROM dorvik_media_readings WHERE media_key = '$e1'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().at("kind").toText(), "document");
    const auto read = await(local().mediaReadingsDao().select(QStringLiteral("$e1")));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, MediaModality::document);
    const QJsonObject json = read->toJson();
    EXPECT_EQ(json.value("kind").toString(), "document");
    // The JSON carries milliseconds while the table holds seconds: a row stored as 1000 would
    // appear here as 1000000.
    EXPECT_EQ(json.value("createdAt").toInteger(), read->createdAt.toMSecsSinceEpoch());
    EXPECT_EQ(QStringList(json.keys()).size(), 6);
}

// A wipe separates what is learnt from media, which goes, from the routing, which survives in the
// table and loads again.
TEST_F(DorvikStoreTest, AWipeEmptiesTheReadingsAndKeepsTheRouting)
{
    local().setRoutingDefaultModel(QStringLiteral("demo"));
    local().setRoutingUpdatedAt(QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone::utc()));
    await(local().mediaReadingsDao().insertIfAbsent(reading("mxc://a", "a cat")));
    // Kept only to compare addresses. The instance behind it is retired by the wipe, so it must
    // not be used through this pointer afterwards.
    dorvik::LocalDorvikRepository* before = &local();
    ASSERT_TRUE(await(local().wipe()));
    EXPECT_NE(&local(), before) << "a wipe retires the instance";
    EXPECT_FALSE(local().isInitialized());
    EXPECT_TRUE(query("SELECT * FROM dorvik_media_readings").empty());
    // Read straight from the table, because the new instance is not initialised yet and its own
    // fields would throw.
    EXPECT_EQ(storedKv("routing_default_model"), "demo");
    EXPECT_EQ(storedKv("routing_updated_at"), "2026-12-01T08:00:00.000Z");
    await(local().initialize());
    EXPECT_EQ(local().routingDefaultModel(), "demo");
    EXPECT_EQ(local().routingUpdatedAt(), QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone::utc()));
    await(local().mediaReadingsDao().insertIfAbsent(reading("mxc://b", "a bird")));
    EXPECT_EQ(query("SELECT * FROM dorvik_media_readings").size(), 1u);
}

// Assigning no value deletes the row instead of storing a blank one. The marker checked at the end
// is what storedKv gives for a missing row.
TEST_F(DorvikStoreTest, AFieldAssignedNoValueRemovesItsRow)
{
    local().setRoutingRoutes(QStringLiteral("{}"));
    EXPECT_EQ(storedKv("routing_routes"), "{}");
    local().setRoutingRoutes(std::nullopt);
    EXPECT_FALSE(local().routingRoutes().has_value());
    EXPECT_EQ(storedKv("routing_routes"), "<none>");
}

TEST_F(DorvikStoreTest, TheTwelveFieldsLoadFromTheTableWithTheirTypes)
{
    local().setRoutingLargePlatform(QStringLiteral("anthropic"));
    local().setRoutingExpiry(QDateTime(QDate(2026, 12, 17), QTime(9, 30), QTimeZone::utc()));
    local().setRoutingDefaultModalities(QString());
    EXPECT_EQ(query("SELECT value_type FROM dorvik_datas WHERE key = 'routing_expiry'").front().at("value_type").toText(),
              "datetime");
    EXPECT_EQ(query("SELECT value_type FROM dorvik_datas WHERE key = 'routing_large_platform'")
                  .front()
                  .at("value_type")
                  .toText(),
              "text");
    // Dropping the instance's state forces the values below to come from the table, not from what
    // the setters left in memory.
    local().reset();
    await(local().initialize());
    EXPECT_EQ(local().routingLargePlatform(), "anthropic");
    EXPECT_EQ(local().routingExpiry(), QDateTime(QDate(2026, 12, 17), QTime(9, 30), QTimeZone::utc()));
    EXPECT_EQ(local().routingDefaultModalities(), QString());
    EXPECT_FALSE(local().routingUrl().has_value());
}

// Both the readings and the routing fields throw at the call itself, so there is no future to
// await here.
TEST_F(DorvikStoreTest, NothingIsUsableBeforeInitialisation)
{
    local().reset();
    EXPECT_THROW(local().mediaReadingsDao(), StateError);
    EXPECT_THROW(local().routingDefaultModel(), StateError);
}

} // namespace
} // namespace pellum::test
