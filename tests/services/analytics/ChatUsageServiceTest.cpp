// The per-day usage counters: the key lists, the day record's caps, merge and stored form,
// and the service over an in-memory settings store, a recording sink and a test clock that
// drives both its timers and the wall time it reads (Europe/Berlin days).
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/models/UsageCounts.h"
#include "services/analytics/service/ChatUsageService.h"
#include "services/analytics/service/UsageDay.h"

#include "core/async/Clock.h"
#include "tests/services/analytics/MemoryUsageSettings.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellum::test::usage_service_test {

using analytics::AnalyticsEvent;
using analytics::AnalyticsProperties;
using analytics::AnalyticsValue;
using analytics::ChatUsageCount;
using analytics::ChatUsageService;
using analytics::ChatUsageTiming;
using analytics::CollectionUsageCount;
using analytics::UsageDay;
using analytics::UsageRoom;
using namespace std::chrono_literals;

// Days are cut at this zone's midnight, so the service and the expected times have to use the same
// one.
const QTimeZone kZone("Europe/Berlin");
const QDate kDay(2026, 12, 14);

std::int64_t at(QDate date, int hour, int minute, int second = 0)
{
    return QDateTime(date, QTime(hour, minute, second), kZone).toMSecsSinceEpoch();
}

// Gives -1 for a value that is absent or no integer, which keeps it apart from a counted zero.
std::int64_t number(const AnalyticsValue& value)
{
    const auto* n = std::get_if<std::int64_t>(&value.variant());
    return n ? *n : -1;
}

// One call of the sink as it was made, whether or not it was answered with success.
struct Tracked
{
    AnalyticsEvent event;
    AnalyticsProperties properties;
};

// The ports of the service read and write the fields of this fixture. Tests call the service, move
// the clock, and look at its days, the settings store or the tracked events. The service is a
// local of the test and so is gone before the fields its ports point to.
class ChatUsageServiceTest : public ::testing::Test
{
protected:
    //! Wall time starts at \a start and moves with the test clock.
    std::unique_ptr<ChatUsageService> make(std::int64_t start = at(kDay, 10, 0))
    {
        // Wall time is origin plus the test clock. Taking off what the clock already shows lets a
        // second service in the same test start at the given time too.
        origin = start - clock.now().count();
        analytics::ChatUsagePorts p;
        p.nowMillis = [this] { return origin + clock.now().count(); };
        p.zone = kZone;
        // The store is shared between services, so one made later in a test loads what an earlier
        // one saved.
        p.settings = settings;
        p.track = [this](AnalyticsEvent event, AnalyticsProperties properties) {
            // Recorded before the answer, so failed sends are found in the list as well.
            tracked.push_back({event, properties});
            return Future<bool>::ready(answer(event, properties));
        };
        p.resumed = [this] { return resumed; };
        p.chatRepositoryInitialized = [this] { return chatsReady; };
        p.chatUserId = [] { return std::optional<QString>(QStringLiteral("@me:example.org")); };
        p.activityQuery = [this](QString user) {
            return std::make_shared<analytics::ChatActivityQuery>(
                user,
                [this](std::string sql, std::vector<database::Value>) {
                    // Keeps the text of each select and returns no rows. The activity therefore
                    // finds no network to report, and the count of phone sends is zero.
                    selects.push_back(sql);
                    return Future<database::Rows>::ready({});
                },
                kZone);
        };
        p.collectionsSnapshot = [this](QString, std::function<bool()>) {
            // Counts the requests, even when the answer is that there is no snapshot to send.
            ++snapshots;
            return Future<std::optional<AnalyticsProperties>>::ready(snapshot);
        };
        p.retire = [this](const ChatUsageService*) { ++retired; };
        return std::make_unique<ChatUsageService>(std::move(p));
    }

    // For tests that begin after the stored days are loaded. Those that act during the load use
    // make() instead.
    std::unique_ptr<ChatUsageService> started(std::int64_t start = at(kDay, 10, 0))
    {
        auto service = make(start);
        await(service->initialize());
        return service;
    }

    // Timers due on the way fire at their own time, such as the save and the flush after midnight.
    void advanceTo(std::int64_t wall) { clock.advance(std::chrono::milliseconds(wall - (origin + clock.now().count()))); }
    //! Moves the wall clock to \a wall without firing a timer, as after a suspended machine.
    void jumpTo(std::int64_t wall) { origin = wall - clock.now().count(); }

    // Copies the calls of one kind in the order in which they were made.
    std::vector<Tracked> events(AnalyticsEvent event) const
    {
        std::vector<Tracked> out;
        for (const Tracked& t : tracked)
            if (t.event == event)
                out.push_back(t);
        return out;
    }

    // A distinct key gives the size of its id set, another key its plain count. An unknown day or
    // key gives zero, so this helper does not show whether a key is held at all.
    static std::int64_t counted(const ChatUsageService& service, const QString& day, const QString& key)
    {
        const auto it = service.days().find(day);
        if (it == service.days().end())
            return 0;
        const UsageDay& d = it->second;
        if (d.distinct.contains(key))
            return d.distinct.value(key).size();
        return d.counts.value(key, 0);
    }
    // Reads the record of kDay, even after a test has moved the clock to a later day.
    static std::int64_t counted(const ChatUsageService& service, const QString& key)
    {
        return counted(service, kDay.toString(Qt::ISODate), key);
    }

    async::FakeClock clock;
    std::int64_t origin = 0;
    std::shared_ptr<MemoryUsageSettings> settings = std::make_shared<MemoryUsageSettings>();
    std::vector<Tracked> tracked;
    // Decides whether a send succeeds. Tests replace it to let one kind of event fail while the
    // others go through.
    std::function<bool(AnalyticsEvent, const AnalyticsProperties&)> answer = [](auto, const auto&) { return true; };
    // True is in front, false is in the background, and empty means the state is not known yet.
    std::optional<bool> resumed = true;
    bool chatsReady = true;
    std::vector<std::string> selects;
    int snapshots = 0;
    std::optional<AnalyticsProperties> snapshot = AnalyticsProperties{{"collection_count", 2}};
    int retired = 0;
};

// Built from kDay during static initialisation, so it has to stay below kDay in this file.
const QString kToday = kDay.toString(Qt::ISODate);
const QString kYesterday = kDay.addDays(-1).toString(Qt::ISODate);

// ---- Key lists ----

TEST(UsageCounts, KeysFollowTheListOrderAndTheNamingExceptions)
{
    using analytics::key;
    // A counter added to a list or taken from it has to change these sizes, as well as the 71 and
    // 36 used in the summary test further down.
    ASSERT_EQ(analytics::chatUsageKeys().size(), 71u);
    ASSERT_EQ(analytics::collectionUsageKeys().size(), 36u);
    EXPECT_EQ(analytics::chatUsageKeys().front(), "chat_open_count");
    EXPECT_EQ(analytics::chatUsageKeys().back(), "chat_long_press_count");
    EXPECT_EQ(analytics::collectionUsageKeys().front(), "collection_open_count");
    EXPECT_EQ(analytics::collectionUsageKeys().back(), "ai_reads_info_opened_count");
    // Chat sources get the prefix "chat_" and collection sources "collection_", while
    // deleteMessage shortens to "delete_count". Timings end in "_ms" and not in "_count".
    const std::vector<std::pair<QString, QString>> cases = {
        {key(ChatUsageCount::searchPullQuickClose), "search_pull_quick_close_count"},
        {key(ChatUsageCount::openedFromList), "chat_opened_from_list_count"},
        {key(ChatUsageCount::openedFromNewChat), "chat_opened_from_new_chat_count"},
        {key(ChatUsageCount::deleteMessage), "delete_count"},
        {key(ChatUsageCount::cameraUsed), "camera_used_count"},
        {key(CollectionUsageCount::openedFromSidebar), "collection_opened_from_sidebar_count"},
        {key(CollectionUsageCount::openedFromAskAi), "collection_opened_from_ask_ai_count"},
        {key(CollectionUsageCount::search), "collection_search_count"},
        {key(CollectionUsageCount::searchNoResults), "collection_search_no_results_count"},
        {key(CollectionUsageCount::searchRefined), "collection_search_refined_count"},
        {key(CollectionUsageCount::declineAllCancelled), "decline_all_cancelled_count"},
        {key(ChatUsageTiming::sent), "sent_ms"},
        {key(ChatUsageTiming::delivered), "delivered_ms"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
    EXPECT_TRUE(analytics::isCollectionUsageKey(u"record_open_count"));
    EXPECT_FALSE(analytics::isCollectionUsageKey(u"chat_open_count"));
    // A timing belongs to neither list of counters, so it is no collection key either.
    EXPECT_FALSE(analytics::isCollectionUsageKey(u"sent_ms"));
}

// ---- The day record ----

TEST(UsageDay, GrowthStopsAtEachCap)
{
    UsageDay day;
    // One step more than the largest cap: the id set stops at 1000, the samples and the periods at
    // 200.
    for (int i = 0; i < 1001; ++i) {
        day.countDistinct("chat_opened_distinct_count", QString::number(i));
        day.addSample("sent_ms", i);
        // Each period starts where the one before it ended. Since 200 of them are held, touching
        // periods are kept apart and not joined.
        day.addPeriod(i, i + 1);
    }
    EXPECT_EQ(day.distinct.value("chat_opened_distinct_count").size(), 1000);
    EXPECT_EQ(day.samples.value("sent_ms").size(), 200);
    EXPECT_EQ(day.periods.size(), 200u);
    // An id already held is no new one, at the cap or below it.
    day.countDistinct("chat_opened_distinct_count", "5");
    EXPECT_EQ(day.distinct.value("chat_opened_distinct_count").size(), 1000);
}

// Merging is what joins counts made during a load with the stored record of the same day, so each
// kind of member needs its own rule.
TEST(UsageDay, MergeAddsUnitesAppendsAndKeepsTheLargerMaximum)
{
    UsageDay a;
    a.count("chat_open_count", 2);
    a.countDistinct("chat_opened_distinct_count", "!a");
    a.addSample("sent_ms", 100);
    a.raiseMaximum("auto_resent_max_age_min", 5);
    a.addHour(9);
    a.addPeriod(1, 2);
    a.foregroundMs = 1000;
    a.chatOpenMs = 10;
    a.failureEvents = 1;
    UsageDay b;
    b.count("chat_open_count", 3);
    b.count("page_changed_count", 1);
    // Held by both records: the union has two ids where adding the sizes would give three.
    b.countDistinct("chat_opened_distinct_count", "!a");
    b.countDistinct("chat_opened_distinct_count", "!b");
    b.addSample("sent_ms", 200);
    b.raiseMaximum("auto_resent_max_age_min", 7);
    b.addHour(14);
    b.addPeriod(3, 4);
    b.foregroundMs = 500;
    b.chatOpenMs = 5;
    b.failureEvents = 2;
    // Left false in the first record, so the result shows that one record with the mark is enough.
    b.chatSent = true;
    a.merge(b);
    EXPECT_EQ(a.counts.value("chat_open_count"), 5);
    EXPECT_EQ(a.counts.value("page_changed_count"), 1);
    EXPECT_EQ(a.distinct.value("chat_opened_distinct_count").size(), 2);
    // The samples of the other record go behind the own ones, in their order.
    EXPECT_EQ(a.samples.value("sent_ms"), (QList<std::int64_t>{100, 200}));
    EXPECT_EQ(a.maxima.value("auto_resent_max_age_min"), 7);
    // The hours are a bit mask with bit h for hour h. Hours 9 and 14 give 512 + 16384 = 16896, and
    // an hour set twice would change nothing.
    EXPECT_EQ(a.hours, (1u << 9) | (1u << 14));
    EXPECT_EQ(a.periods, (std::vector<UsageDay::Period>{{1, 2}, {3, 4}}));
    EXPECT_EQ(a.foregroundMs, 1500);
    EXPECT_EQ(a.chatOpenMs, 15);
    EXPECT_EQ(a.failureEvents, 3);
    EXPECT_TRUE(a.chatSent);
}

TEST(UsageDay, TheStoredFormReadsBackAndAbsentMembersAreEmpty)
{
    UsageDay day;
    day.count("chat_open_count", 4);
    day.countDistinct("dm_opened_distinct_count", "!d");
    day.addSample("delivered_ms", 321);
    day.raiseMaximum("auto_resent_max_age_min", 3);
    // Hours 0 and 23 are the two ends of the mask, where a shift off by one would show.
    day.addHour(0);
    day.addHour(23);
    // Times of this size need more than 32 bits, so a narrowing on the way through JSON would
    // change them.
    day.addPeriod(1'700'000'000'000, 1'700'000'060'000);
    day.foregroundMs = 60'000;
    day.chatOpenMs = 30'000;
    day.failureEvents = 2;
    day.chatSent = true;
    const QJsonObject json = day.toJson();
    // These names are the stored form. An absent member reads back as empty, so data saved under a
    // changed name would be lost without an error.
    for (const char* member : {"counts", "distinct", "samples", "maxima", "hours", "periods", "foreground_ms",
                               "chat_open_ms", "failure_events", "chat_sent"})
        EXPECT_TRUE(json.contains(QLatin1String(member))) << member;
    const UsageDay back = UsageDay::fromJson(json);
    // Compares the JSON of both records, which covers all the stored members in one check.
    EXPECT_EQ(back.toJson(), json);

    const UsageDay empty = UsageDay::fromJson(QJsonObject{});
    EXPECT_TRUE(empty.counts.isEmpty());
    EXPECT_TRUE(empty.distinct.isEmpty());
    EXPECT_TRUE(empty.periods.empty());
    EXPECT_EQ(empty.hours, 0u);
    EXPECT_EQ(empty.foregroundMs, 0);
    EXPECT_FALSE(empty.chatSent);

    analytics::UsageDays days{{kToday, day}};
    const std::optional<QString> text = analytics::encodeUsageDays(days);
    ASSERT_TRUE(text);
    const auto decoded = analytics::decodeUsageDays(*text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(kToday).toJson(), json);
    // No days give no text at all, which is why the stored setting is empty once everything has
    // been sent.
    EXPECT_FALSE(analytics::encodeUsageDays({}));
    // Valid JSON, but an array and not an object by day, so it is refused like the broken text
    // below.
    EXPECT_FALSE(analytics::decodeUsageDays("[1, 2]"));
    EXPECT_FALSE(analytics::decodeUsageDays("{not json"));
}

// The chat summary lists its whole key list, zeros included, while timings and maxima without a
// value are absent. That way a zero still means that nothing was counted.
TEST(UsageDay, TheSummaryListsEveryKeyInOrderThenTheTimingsHoursAndMinutes)
{
    UsageDay day;
    day.count("chat_open_count", 2);
    // For distinct keys the summary holds the size of the set, here 2, and not the ids.
    day.countDistinct("chat_opened_distinct_count", "!a");
    day.countDistinct("chat_opened_distinct_count", "!b");
    // A collection key, so it must be left out of the chat summary and turn up in the collection
    // one.
    day.count("page_changed_count", 9);
    // Unordered on purpose of the check. Of five samples p50 takes rank 2.5 rounded up, the third
    // smallest: 30. For p95 the rank is 4.75, so the fifth: 50.
    for (int ms : {50, 10, 40, 20, 30})
        day.addSample("sent_ms", ms);
    // Added before the earlier hour, yet the summary lists the hours in ascending order.
    day.addHour(15);
    day.addHour(8);
    // Minutes are rounded to the nearest: 89,999 ms is just below 1.5 and gives 1, while 90,000 ms
    // is exactly 1.5 and gives 2.
    day.foregroundMs = 89'999;   // 1.5 minutes less a millisecond
    day.chatOpenMs = 90'000;     // 1.5 minutes
    const AnalyticsProperties p = day.toProperties();
    const std::vector<QString> keys = p.keys();
    // Stops the test here if the list is too short, since the loop reads the first 71 entries by
    // index.
    ASSERT_GE(keys.size(), 71u);
    for (std::size_t i = 0; i < 71; ++i)
        EXPECT_EQ(keys[i], analytics::chatUsageKeys()[i]);
    EXPECT_EQ(number(p.value("chat_open_count")), 2);
    EXPECT_EQ(number(p.value("chat_opened_distinct_count")), 2);
    EXPECT_EQ(number(p.value("camera_used_count")), 0);
    EXPECT_FALSE(p.contains("page_changed_count"));
    EXPECT_EQ(number(p.value("sent_ms_p50")), 30);
    EXPECT_EQ(number(p.value("sent_ms_p95")), 50);
    EXPECT_TRUE(p.value("delivered_ms_p50").isAbsent());
    EXPECT_TRUE(p.value("auto_resent_max_age_min").isAbsent());
    EXPECT_EQ(p.value("active_hours"), AnalyticsValue(AnalyticsValue::List{8, 15}));
    EXPECT_EQ(number(p.value("foreground_minutes")), 1);
    EXPECT_EQ(number(p.value("chat_open_minutes")), 2);
    const AnalyticsProperties c = day.toCollectionProperties();
    ASSERT_EQ(c.size(), 36u);
    EXPECT_EQ(c.keys().front(), "collection_open_count");
    EXPECT_EQ(number(c.value("page_changed_count")), 9);
}

// ---- Counting, saving and loading ----

TEST_F(ChatUsageServiceTest, CountingAddsTheHourOfChatKeysOnlyAndTheSaveFollowsAMinuteLater)
{
    auto service = started(at(kDay, 9, 30));
    // A chat key, so it marks hour 9 as active. The collection count below leaves the hours alone,
    // as the check after 11:05 shows.
    service->count(ChatUsageCount::copy);
    service->countCollection(CollectionUsageCount::pageChanged, 3);
    EXPECT_EQ(service->days().at(kToday).hours, 1u << 9);
    // Passes 9:31, when the save armed by the first count is due. It stores the 3 page changes
    // held by then.
    advanceTo(at(kDay, 11, 5));
    // Arms a new save, due a minute after this count.
    service->countCollection(CollectionUsageCount::pageChanged);
    EXPECT_EQ(service->days().at(kToday).hours, 1u << 9);
    EXPECT_EQ(counted(*service, "page_changed_count"), 4);
    // The first count armed the save: it fired a minute after it, with what was held then.
    ASSERT_TRUE(settings->usage);
    const auto stored = analytics::decodeUsageDays(*settings->usage);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at(kToday).counts.value("page_changed_count"), 3);
    const int writes = settings->usageWrites;
    // One millisecond short of the delay, so no write may have happened yet; the next step reaches
    // it exactly.
    clock.advance(ChatUsageService::kSaveDelay - 1ms);
    EXPECT_EQ(settings->usageWrites, writes);
    clock.advance(1ms);
    EXPECT_EQ(settings->usageWrites, writes + 1);
    EXPECT_EQ(analytics::decodeUsageDays(*settings->usage)->at(kToday).counts.value("page_changed_count"), 4);
    // Nothing changed: the same text is not written again.
    service->appPaused();
    service->appPaused();
    // Read after the pauses above, since the first of them ends the foreground period and so still
    // changes the stored text.
    const int afterPause = settings->usageWrites;
    service->appPaused();
    EXPECT_EQ(settings->usageWrites, afterPause);
}

TEST_F(ChatUsageServiceTest, CountsMadeBeforeTheLoadEndsAreMergedWithTheStoredDays)
{
    UsageDay stored;
    stored.count("chat_open_count", 5);
    stored.countDistinct("chat_opened_distinct_count", "!old");
    // The same record is stored for two days, to show that the early counts are added to today and
    // leave yesterday alone.
    settings->usage = analytics::encodeUsageDays({{kToday, stored}, {kYesterday, stored}});
    // Holds back the answer of the settings store, so the counts below are made while the load is
    // still under way.
    settings->hold.emplace();
    // No call of initialize() follows: the service starts the load by itself.
    auto service = make();
    service->count(ChatUsageCount::chatOpen);
    service->count(ChatUsageCount::chatOpenedDistinct, 1, QStringLiteral("!new"));
    EXPECT_FALSE(service->isInitialized());
    settings->hold->complete();
    ASSERT_TRUE(spinUntil([&] { return service->isInitialized(); }));
    // Five stored openings and the one made during the load. The distinct chats are the union of
    // !old and !new.
    EXPECT_EQ(counted(*service, "chat_open_count"), 6);
    EXPECT_EQ(counted(*service, "chat_opened_distinct_count"), 2);
    EXPECT_EQ(counted(*service, kYesterday, "chat_open_count"), 5);
}

TEST_F(ChatUsageServiceTest, AnUnreadableStoredTextIsDroppedAndReplaced)
{
    // Text that does not parse must not stop the service: it starts with no days, and its next
    // save puts readable text in place of this one.
    settings->usage = QStringLiteral("{broken");
    auto service = started();
    EXPECT_TRUE(service->days().empty());
    service->count(ChatUsageCount::copy);
    clock.advance(ChatUsageService::kSaveDelay);
    ASSERT_TRUE(settings->usage);
    EXPECT_TRUE(analytics::decodeUsageDays(*settings->usage));
}

TEST_F(ChatUsageServiceTest, TheThousandAndFirstDistinctChatLeavesTheCountAtTheCap)
{
    auto service = started();
    // Even numbers are direct chats and odd ones groups: 501 and 500. Each set is below its own
    // cap, while the set of all chats stops at 1000 and the plain count goes on to 1001.
    for (int i = 0; i < 1001; ++i)
        service->chatOpened(UsageRoom{QStringLiteral("!r%1").arg(i), i % 2 == 0, false});
    EXPECT_EQ(counted(*service, "chat_opened_distinct_count"), 1000);
    EXPECT_EQ(counted(*service, "chat_open_count"), 1001);
    EXPECT_EQ(counted(*service, "dm_opened_distinct_count"), 501);
    EXPECT_EQ(counted(*service, "group_opened_distinct_count"), 500);
}

// ---- Sources, searches and filters ----

TEST_F(ChatUsageServiceTest, AnOpeningSourceHoldsForTenSeconds)
{
    // The pause lies between openingChat(), which names the source, and chatOpened(), which uses
    // it up.
    struct Case
    {
        std::optional<QString> source;
        std::chrono::milliseconds after;
        QString counted;
    };
    // A source still holds after 9,999 ms and has lapsed at 10 seconds exactly; the opening then
    // counts as "other". So does a source with no chat counter of its own, here "notification".
    const std::vector<Case> cases = {
        {"list", 0ms, "chat_opened_from_list_count"},
        {"search", 9'999ms, "chat_opened_from_search_count"},
        {"search", 10s, "chat_opened_from_other_count"},
        {"search", 12s, "chat_opened_from_other_count"},
        {"new_chat", 1s, "chat_opened_from_new_chat_count"},
        {"record", 1s, "chat_opened_from_record_count"},
        {"notification", 1s, "chat_opened_from_other_count"},
        {std::nullopt, 0ms, "chat_opened_from_other_count"},
    };
    // A new service per case starts from empty counts. The pauses stay below the save delay, so no
    // case stores counts that the next service would load.
    for (const Case& c : cases) {
        auto service = started();
        if (c.source)
            service->openingChat(*c.source);
        clock.advance(c.after);
        service->chatOpened(UsageRoom{"!a", true, true});
        EXPECT_EQ(counted(*service, c.counted), 1) << c.source.value_or("none").toStdString() << " " << c.after.count();
        EXPECT_EQ(counted(*service, "unread_chat_opened_count"), 1);
        // The source is used once.
        service->chatOpened(UsageRoom{"!a", true, false});
        // The second opening has no source and counts as "other". If the case itself ended there,
        // both openings are in that counter.
        EXPECT_EQ(counted(*service, "chat_opened_from_other_count"), c.counted.endsWith("other_count") ? 2 : 1);
    }
}

TEST_F(ChatUsageServiceTest, CollectionOpeningsCountTheirSource)
{
    // The sets of sources differ from those of chats: "notification" has a counter here, and
    // "record" falls to "other".
    const std::vector<std::pair<QString, QString>> cases = {
        {"sidebar", "collection_opened_from_sidebar_count"},   {"list", "collection_opened_from_list_count"},
        {"search", "collection_opened_from_search_count"},     {"ask_ai", "collection_opened_from_ask_ai_count"},
        {"notification", "collection_opened_from_notification_count"},
        {"settings", "collection_opened_from_settings_count"}, {"record", "collection_opened_from_other_count"},
    };
    auto service = started();
    for (const auto& [source, key] : cases) {
        service->openingCollection(source);
        service->collectionOpened("c1");
        EXPECT_EQ(counted(*service, key), 1) << source.toStdString();
    }
    clock.advance(11s);
    service->openingCollection("sidebar");
    // Ten seconds exactly, the same limit as for chats: the source has lapsed, and this opening
    // joins the "record" one under "other".
    clock.advance(10s);
    service->collectionOpened("c2");
    EXPECT_EQ(counted(*service, "collection_opened_from_other_count"), 2);
    // Seven from the table and one after it. Their ids are c1 and c2, hence 2 distinct
    // collections.
    EXPECT_EQ(counted(*service, "collection_open_count"), 8);
    EXPECT_EQ(counted(*service, "collection_opened_distinct_count"), 2);
    // Collection use marks no active hour; the hours stand for chat use.
    EXPECT_EQ(service->days().at(kToday).hours, 0u);
}

// The argument is the number of results. A search less than 30 seconds after the one before counts
// as its refinement and not as a new search.
TEST_F(ChatUsageServiceTest, ASearchWithinThirtySecondsOfTheLastRefinesIt)
{
    auto service = started();
    service->collectionSearched(4);
    clock.advance(29s);
    // A refinement that finds nothing still raises the count without results.
    service->collectionSearched(0);
    clock.advance(30s);
    // Exactly 30 seconds after the last one, so it is a search of its own: two searches and one
    // refinement in all.
    service->collectionSearched(2);
    EXPECT_EQ(counted(*service, "collection_search_count"), 2);
    EXPECT_EQ(counted(*service, "collection_search_refined_count"), 1);
    EXPECT_EQ(counted(*service, "collection_search_no_results_count"), 1);
}

TEST_F(ChatUsageServiceTest, AFilterRemovedWithinThirtySecondsIsQuick)
{
    auto service = started();
    service->filterChanged("status", true);
    // One second inside the limit. The other filter below is removed at 30 seconds exactly, which
    // is no longer quick.
    clock.advance(29s);
    service->filterChanged("status", false);   // quick
    // Still within 29 seconds of the adding, but the first removal used up that time, so this one
    // is a plain removal.
    service->filterChanged("status", false);   // its time was forgotten
    service->filterChanged("owner", true);
    clock.advance(30s);
    service->filterChanged("owner", false);    // not quick
    // Removing a filter that was not added here still counts as a removal, which makes four of
    // them with one quick.
    service->filterChanged("never-added", false);
    EXPECT_EQ(counted(*service, "filter_added_count"), 2);
    EXPECT_EQ(counted(*service, "filter_removed_count"), 4);
    EXPECT_EQ(counted(*service, "filter_removed_quick_count"), 1);
}

TEST_F(ChatUsageServiceTest, PulledSearchesCountTypingResultsQuickClosesAndRepeats)
{
    // A case is a small script run against a service and the clock. It checks just the counters it
    // lists, so others may change beside them.
    struct Case
    {
        const char* name;
        std::function<void(ChatUsageService&, async::FakeClock&)> run;
        std::vector<std::pair<QString, int>> expected;
    };
    const std::vector<Case> cases = {
        {"pulled, closed at once",
         [](ChatUsageService& s, async::FakeClock& c) {
             // The pull and the opening of the search are reported by separate calls and counted
             // apart. A pulled search closed untyped in under 3 seconds is a quick close.
             s.searchPulled(true);
             s.searchOpened(true);
             c.advance(2'999ms);
             s.searchClosed();
         },
         {{"search_pull_count", 1}, {"search_pull_opened_count", 1}, {"search_pull_quick_close_count", 1}}},
        {"pulled, closed after three seconds",
         [](ChatUsageService& s, async::FakeClock& c) {
             // Three seconds exactly is no quick close.
             s.searchOpened(true);
             c.advance(3s);
             s.searchClosed();
         },
         {{"search_pull_quick_close_count", 0}}},
        {"pulled and typed twice, result opened twice",
         [](ChatUsageService& s, async::FakeClock&) {
             // Typing and opening a result count once per opened search, however often they are
             // reported. Closed without any time passing, it is still no quick close, because it
             // was used.
             s.searchOpened(true);
             s.searchTyped();
             s.searchTyped();
             s.searchResultOpened();
             s.searchResultOpened();
             s.searchClosed();
         },
         {{"search_typed_count", 1}, {"search_pull_typed_count", 1}, {"search_result_opened_count", 1},
          {"search_pull_result_opened_count", 1}, {"search_pull_quick_close_count", 0}}},
        {"opened by the button",
         [](ChatUsageService& s, async::FakeClock&) {
             // Opened by the button, it raises the general counters for typing and results and
             // leaves those for pulled searches at zero.
             s.searchOpened(false);
             s.searchTyped();
             s.searchResultOpened();
             s.searchClosed();
         },
         {{"search_button_opened_count", 1}, {"search_typed_count", 1}, {"search_pull_typed_count", 0},
          {"search_result_opened_count", 1}, {"search_pull_result_opened_count", 0}}},
        {"typing with no search open",
         [](ChatUsageService& s, async::FakeClock&) {
             // With no search open there is nothing to attach these to, so they are dropped.
             s.searchTyped();
             s.searchResultOpened();
         },
         {{"search_typed_count", 0}, {"search_result_opened_count", 0}}},
        {"a pull released early, then another within ten seconds",
         [](ChatUsageService& s, async::FakeClock& c) {
             // A pull released early counts as a pull and starts the ten seconds. The second comes
             // after 9 seconds and repeats it; the third comes after exactly 10 and does not.
             s.searchPulled(false);
             c.advance(9s);
             s.searchPulled(true);
             c.advance(10s);
             s.searchPulled(true);
         },
         {{"search_pull_count", 3}, {"search_pull_released_early_count", 1}, {"search_pull_repeat_count", 1}}},
        {"a pull within ten seconds of a pulled search closed untyped",
         [](ChatUsageService& s, async::FakeClock& c) {
             // Open for 5 seconds, so no quick close. The pull comes 14 seconds after the opening
             // but 9 after the closing, and it is a repeat: the ten seconds run from the close.
             s.searchOpened(true);
             c.advance(5s);
             s.searchClosed();
             c.advance(9s);
             s.searchPulled(true);
         },
         {{"search_pull_repeat_count", 1}, {"search_pull_quick_close_count", 0}, {"search_pull_count", 1}}},
        {"a pull soon after a pulled search that was typed in",
         [](ChatUsageService& s, async::FakeClock& c) {
             // Having been typed in, the search served its purpose, so a pull one second later is
             // not a repeat.
             s.searchOpened(true);
             s.searchTyped();
             s.searchClosed();
             c.advance(1s);
             s.searchPulled(true);
         },
         {{"search_pull_repeat_count", 0}, {"search_pull_quick_close_count", 0}}},
        {"a pull soon after an untyped pulled search",
         [](ChatUsageService& s, async::FakeClock& c) {
             // One search can lead to both marks: it was closed after one second, and another pull
             // followed within ten.
             s.searchOpened(true);
             c.advance(1s);
             s.searchClosed();
             c.advance(9s);
             s.searchPulled(true);
         },
         {{"search_pull_repeat_count", 1}, {"search_pull_quick_close_count", 1}}},
    };
    // The services are new but the clock runs on. The longest script takes 19 seconds, which keeps
    // it below the save delay.
    for (const Case& c : cases) {
        auto service = started();
        c.run(*service, clock);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(counted(*service, key), value) << c.name << ": " << key.toStdString();
    }
}

// ---- Sends ----

TEST_F(ChatUsageServiceTest, SendsCountTheirKindFlagsAndChatsAndTheFirstOneIsReportedOnce)
{
    auto service = started();
    const UsageRoom dm{"!dm", true, false};
    const UsageRoom group{"!g", false, false};
    ChatUsageService::Sent photos;
    photos.count = 3;
    photos.isReply = true;
    photos.hasMention = true;
    // One call for three photos: the messages count three times, the reply and the mention once
    // per call.
    service->messagesSent(dm, "photo_video", photos);
    // A sticker has no counter of its own and is counted as text.
    service->messagesSent(group, "sticker");
    // A forwarded message also counts as a sent one of its kind, so the total is 3 + 1 + 1 = 5.
    service->messageForwarded(group, "audio");
    ChatUsageService::Sent none;
    // A send of zero messages must leave all the counters alone; the file counter stays at zero
    // and the total at 5.
    none.count = 0;
    service->messagesSent(group, "file", none);
    const std::vector<std::pair<QString, int>> expected = {
        {"message_sent_count", 5}, {"photo_video_sent_count", 3}, {"text_sent_count", 1}, {"voice_note_sent_count", 1},
        {"file_sent_count", 0},    {"reply_sent_count", 1},       {"mention_sent_count", 1}, {"forward_count", 1},
        {"chat_messaged_distinct_count", 2}, {"dm_messaged_distinct_count", 1}, {"group_messaged_distinct_count", 1},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(counted(*service, key), value) << key.toStdString();
    const auto first = events(AnalyticsEvent::chatMessageFirstSent);
    // Three sends went out, but just the first is reported, with the type and chat of that call.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].properties.value("message_type"), AnalyticsValue("photo_video"));
    EXPECT_EQ(first[0].properties.value("chat_type"), AnalyticsValue("dm"));
    EXPECT_EQ(first[0].properties.value("is_reply"), AnalyticsValue(true));
    // The exact text also checks the order of the members. The service starts at 10:00 in Berlin,
    // which is written as 09:00 UTC.
    EXPECT_EQ(first[0].properties.toJson().toStdString(),
              "{\"message_type\":\"photo_video\",\"chat_type\":\"dm\",\"is_reply\":true,\"is_forward\":false,"
              "\"$set_once\":{\"first_chat_message_sent_at\":\"2026-12-14T09:00:00.000Z\"}}");
    // The mark goes to the settings store, beyond the life of this service.
    EXPECT_TRUE(settings->firstSent);
}

TEST_F(ChatUsageServiceTest, AFirstChatOpeningIsReportedOnceAndNotBeforeTheSettingsAreReady)
{
    // Until the store has answered, the service cannot know whether a first opening was reported
    // earlier.
    settings->hold.emplace();
    auto service = make();
    service->openingChat("list");
    service->chatOpened(UsageRoom{"!a", false, true});
    // The opening is not kept for later either: the event sent below comes from the next one, with
    // "search" and not "list" as its entry point.
    EXPECT_TRUE(events(AnalyticsEvent::chatFirstOpened).empty());
    settings->hold->complete();
    ASSERT_TRUE(spinUntil([&] { return service->isInitialized(); }));
    service->openingChat("search");
    service->chatOpened(UsageRoom{"!a", false, true});
    service->chatOpened(UsageRoom{"!b", true, false});
    const auto first = events(AnalyticsEvent::chatFirstOpened);
    ASSERT_EQ(first.size(), 1u);
    // Group and unread come from the room passed in. The opening of !b gives no second event.
    EXPECT_EQ(first[0].properties.toJson().toStdString(),
              R"({"entry_point":"search","chat_type":"group","is_unread":true})");
    EXPECT_TRUE(settings->firstOpened);
}

TEST_F(ChatUsageServiceTest, FailuresCountByStageAndAtMostThreeEventsADay)
{
    auto service = started();
    // The third argument marks a retry and the second an automatic one, as the event text below
    // shows. All five failures are counted, but the events stop after three.
    for (const char* stage : {"upload", "server", "bridge", "bridge", "other"})
        service->sendFailed("timeout", false, true, "text", stage);
    EXPECT_EQ(counted(*service, "send_failed_upload_count"), 1);
    EXPECT_EQ(counted(*service, "send_failed_server_count"), 1);
    // Two with the stage "bridge" and the one with "other", which has no counter of its own and
    // falls to this one.
    EXPECT_EQ(counted(*service, "send_failed_bridge_count"), 3);
    const auto failed = events(AnalyticsEvent::chatMessageSendFailed);
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0].properties.toJson().toStdString(),
              R"({"stage":"upload","message_type":"text","error_type":"timeout","is_retry":true,"is_auto_retry":false})");
    // The limit is kept in the day's record, so a new day allows events again.
    advanceTo(at(kDay.addDays(1), 8, 0));
    service->sendFailed("timeout", true, false, "file", "server");
    EXPECT_EQ(events(AnalyticsEvent::chatMessageSendFailed).size(), 4u);
}

TEST_F(ChatUsageServiceTest, TimingsResendsDeletesAndVoiceSends)
{
    auto service = started();
    service->sendTimed(ChatUsageTiming::sent, 250ms);
    service->sendTimed(ChatUsageTiming::delivered, 900ms);
    // The first argument is the number of messages. With none resent, the age of 10 minutes must
    // not raise the maximum.
    service->autoResent(0, 10min);
    // The age is cut to whole minutes, 7 and not 8. The 3 minutes below leave that maximum as it
    // is.
    service->autoResent(2, 7min + 59s);
    service->autoResent(1, 3min);
    // The time passed in is when the message was sent, and now is 10:00:00. Quick means less than
    // 120 seconds, so this one counts and the next does not.
    service->messageDeleted(true, at(kDay, 9, 58, 1));   // 119 s ago
    service->messageDeleted(true, at(kDay, 9, 58, 0));   // 120 s ago
    // One second old, yet not quick: the first argument has to be true for that. The deletion
    // itself still counts.
    service->messageDeleted(false, at(kDay, 9, 59, 59));
    // The duration is cut to whole seconds, so 2,900 ms is sent as 2.
    service->voiceSend(2'900ms, "audio/ogg", true);
    const UsageDay& day = service->days().at(kToday);
    EXPECT_EQ(day.samples.value("sent_ms"), QList<std::int64_t>{250});
    EXPECT_EQ(day.samples.value("delivered_ms"), QList<std::int64_t>{900});
    EXPECT_EQ(counted(*service, "delivered_count"), 1);
    EXPECT_EQ(counted(*service, "auto_resent_count"), 3);
    EXPECT_EQ(day.maxima.value("auto_resent_max_age_min"), 7);
    EXPECT_EQ(counted(*service, "delete_count"), 3);
    EXPECT_EQ(counted(*service, "quick_delete_count"), 1);
    const auto voice = events(AnalyticsEvent::voiceSend);
    ASSERT_EQ(voice.size(), 1u);
    // Drops the properties without a value first, so the text holds just those that were set.
    EXPECT_EQ(voice[0].properties.withoutAbsent().toJson().toStdString(),
              R"({"ok":true,"mime":"audio/ogg","platform":"linux","duration_s":2})");
}

// ---- Clocks ----

TEST_F(ChatUsageServiceTest, AForegroundPeriodOverMidnightIsSplitOverTheTwoDays)
{
    auto service = started(at(kDay, 23, 30));
    EXPECT_TRUE(service->foregroundClockRuns());
    // No timer fires on this jump, not even the flush after midnight, so the split has to be made
    // when the period ends.
    jumpTo(at(kDay.addDays(1), 0, 30));
    // Pausing ends the period and enters it in the records of both days.
    service->appPaused();
    const UsageDay& first = service->days().at(kToday);
    const UsageDay& second = service->days().at(kDay.addDays(1).toString(Qt::ISODate));
    EXPECT_EQ(first.foregroundMs, 30 * 60'000);
    EXPECT_EQ(second.foregroundMs, 30 * 60'000);
    // Cut at local midnight, which is the end of the first period and the start of the second. No
    // millisecond is lost or counted twice.
    EXPECT_EQ(first.periods, (std::vector<UsageDay::Period>{{at(kDay, 23, 30), at(kDay.addDays(1), 0, 0)}}));
    EXPECT_EQ(second.periods, (std::vector<UsageDay::Period>{{at(kDay.addDays(1), 0, 0), at(kDay.addDays(1), 0, 30)}}));
}

TEST_F(ChatUsageServiceTest, TheChatOpenClockRunsOnlyWhileAChatIsOpenInFront)
{
    resumed = std::nullopt; // the state is not known yet: counted as in front
    auto service = started();
    service->chatOpened(UsageRoom{"!a", true, false});
    clock.advance(2min);
    service->appPaused();
    clock.advance(10min);   // in the background: neither clock runs
    // !a is still open, so its clock starts again without another chatOpened().
    service->appResumed();
    clock.advance(1min);
    service->chatOpened(UsageRoom{"!b", true, false});   // !a's clock stops, !b's starts
    clock.advance(1min);
    // The close of the chat left behind may arrive after the next one was opened. It must not stop
    // the clock of !b.
    service->chatClosed("!a");   // not the open chat
    clock.advance(1min);
    service->chatClosed("!b");
    clock.advance(5min);
    service->appPaused();
    const UsageDay& day = service->days().at(kToday);
    // !a ran for 2 minutes before the pause and 1 after it, !b for 1 + 1: five in all.
    EXPECT_EQ(day.chatOpenMs, 5 * 60'000);
    // The same five minutes and the five after the last close. The ten in the background are left
    // out and divide the time into two periods.
    EXPECT_EQ(day.foregroundMs, 10 * 60'000);
    EXPECT_EQ(day.periods.size(), 2u);
    EXPECT_FALSE(service->openChat());
}

TEST_F(ChatUsageServiceTest, AServiceStartedInTheBackgroundRunsNoForegroundClock)
{
    // Known to be in the background, unlike the unknown state in the test above, so the clock
    // waits for appResumed().
    resumed = false;
    auto service = started();
    EXPECT_FALSE(service->foregroundClockRuns());
    service->appResumed();
    EXPECT_TRUE(service->foregroundClockRuns());
}

// ---- Flushes ----

TEST_F(ChatUsageServiceTest, TheDayChangeAtOneMinutePastMidnightSendsYesterdaysSummaries)
{
    // Marks the network activity as reported up to this day, so the flush after midnight has no
    // activity to catch up on.
    settings->activityDay = kToday;
    auto service = started(at(kDay, 23, 0));
    service->count(ChatUsageCount::copy, 2);
    service->countCollection(CollectionUsageCount::layoutSwitched);
    // One second before the flush is due: midnight itself sends nothing.
    advanceTo(at(kDay.addDays(1), 0, 0, 59));
    EXPECT_TRUE(events(AnalyticsEvent::chatUsageSummarized).empty());
    clock.advance(1s);
    // The timer merely starts the flush, which goes on asynchronously, so its end has to be waited
    // for.
    ASSERT_TRUE(spinUntil([&] { return !service->isFlushing(); }));
    const auto chat = events(AnalyticsEvent::chatUsageSummarized);
    ASSERT_EQ(chat.size(), 1u);
    // The flush puts the day and the partial mark in front of the day's own properties, which
    // follow in list order.
    const std::vector<QString> keys = chat[0].properties.keys();
    EXPECT_EQ(keys[0], "day");
    EXPECT_EQ(keys[1], "is_partial");
    EXPECT_EQ(keys[2], "chat_open_count");
    EXPECT_EQ(chat[0].properties.value("day"), AnalyticsValue(kToday));
    EXPECT_EQ(chat[0].properties.value("is_partial"), AnalyticsValue(false));
    EXPECT_EQ(number(chat[0].properties.value("copy_count")), 2);
    // The hour before midnight was in front, the minute after it went to the new day.
    EXPECT_EQ(number(chat[0].properties.value("foreground_minutes")), 60);
    // A past day also gets the count of phone sends during its foreground periods. It is zero here
    // because the select returns no rows.
    EXPECT_EQ(number(chat[0].properties.value("whatsapp_sent_while_open_count")), 0);
    const auto collection = events(AnalyticsEvent::collectionUsageSummarized);
    ASSERT_EQ(collection.size(), 1u);
    EXPECT_EQ(number(collection[0].properties.value("layout_switched_count")), 1);
    EXPECT_FALSE(service->days().count(kToday));
    // No pause happened: the flush itself books the running foreground time, cut at midnight. The
    // minute up to 00:01 belongs to the new day.
    EXPECT_EQ(service->days().at(kDay.addDays(1).toString(Qt::ISODate)).foregroundMs, 60'000);
    // Stored at once without the sent day.
    EXPECT_FALSE(analytics::decodeUsageDays(*settings->usage)->count(kToday));
    // The timer is armed again for the next night.
    service->count(ChatUsageCount::copy);
    advanceTo(at(kDay.addDays(2), 0, 1));
    ASSERT_TRUE(spinUntil([&] { return !service->isFlushing(); }));
    EXPECT_EQ(events(AnalyticsEvent::chatUsageSummarized).size(), 2u);
}

TEST_F(ChatUsageServiceTest, ADayWithCollectionCountsOnlySendsNoChatSummary)
{
    UsageDay day;
    // A key of the collection list alone, so the day has nothing for a chat summary and none is
    // sent with zeros.
    day.count("record_open_count", 2);
    settings->usage = analytics::encodeUsageDays({{kYesterday, day}});
    auto service = started();
    await(service->flush());
    EXPECT_TRUE(events(AnalyticsEvent::chatUsageSummarized).empty());
    ASSERT_EQ(events(AnalyticsEvent::collectionUsageSummarized).size(), 1u);
    EXPECT_TRUE(service->days().empty());
    // The last day went out and no time has passed for today, so no days are left and the stored
    // text is removed.
    EXPECT_FALSE(settings->usage);
}

TEST_F(ChatUsageServiceTest, AFailedChatSummaryKeepsEveryPastDayButActivityAndCollectionsAreStillTried)
{
    UsageDay day;
    day.count("copy_count", 1);
    day.count("record_open_count", 1);
    const QString older = kDay.addDays(-2).toString(Qt::ISODate);
    // Two past days with counts of both kinds, so the order of the sends and the point where they
    // stop can be seen.
    settings->usage = analytics::encodeUsageDays({{older, day}, {kYesterday, day}});
    answer = [](AnalyticsEvent event, const AnalyticsProperties&) { return event != AnalyticsEvent::chatUsageSummarized; };
    auto service = started();
    await(service->flush());
    const auto chat = events(AnalyticsEvent::chatUsageSummarized);
    // The oldest day goes first, and its failure ends the sending of summaries: yesterday is not
    // tried, nor is the collection summary of either day.
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].properties.value("day"), AnalyticsValue(older));
    EXPECT_TRUE(events(AnalyticsEvent::collectionUsageSummarized).empty());
    EXPECT_TRUE(service->days().count(older));
    EXPECT_TRUE(service->days().count(kYesterday));
    // Without the mark, the next flush tries this chat summary again.
    EXPECT_FALSE(service->days().at(older).chatSent);
    // The network activity was read and the snapshot sent.
    EXPECT_TRUE(std::any_of(selects.begin(), selects.end(),
                            [](const std::string& sql) { return sql.find("chat_bridges") != std::string::npos; }));
    EXPECT_EQ(events(AnalyticsEvent::collectionsSummarized).size(), 1u);
}

TEST_F(ChatUsageServiceTest, ADayWhoseCollectionSummaryFailedSendsOnlyThatNextTime)
{
    UsageDay day;
    day.count("copy_count", 1);
    day.count("record_open_count", 1);
    settings->usage = analytics::encodeUsageDays({{kYesterday, day}});
    // The chat summary succeeds and the collection one fails, which leaves the day half sent.
    answer = [](AnalyticsEvent event, const AnalyticsProperties&) {
        return event != AnalyticsEvent::collectionUsageSummarized;
    };
    auto service = started();
    await(service->flush());
    ASSERT_TRUE(service->days().count(kYesterday));
    // The mark keeps the day in the records while noting that its chat half is done.
    EXPECT_TRUE(service->days().at(kYesterday).chatSent);
    // Stored within the same flush, so a restart before the next one would not send the chat
    // summary twice.
    EXPECT_TRUE(analytics::decodeUsageDays(*settings->usage)->at(kYesterday).chatSent);
    answer = [](auto, const auto&) { return true; };
    await(service->flush());
    EXPECT_EQ(events(AnalyticsEvent::chatUsageSummarized).size(), 1u);
    // The failed try and the one that went through; after it the day is dropped.
    EXPECT_EQ(events(AnalyticsEvent::collectionUsageSummarized).size(), 2u);
    EXPECT_TRUE(service->days().empty());
}

TEST_F(ChatUsageServiceTest, TheCollectionsSnapshotGoesOutOnceADay)
{
    auto service = started();
    await(service->flush());
    // The day was marked by the flush before, so this one sends no second snapshot.
    await(service->flush());
    const auto sent = events(AnalyticsEvent::collectionsSummarized);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].properties.toJson().toStdString(), R"({"day":"2026-12-14","collection_count":2})");
    EXPECT_EQ(settings->collectionsDay, kToday);
    // None to send (the flush one minute past midnight), or a failed send: the day is not marked.
    snapshot = std::nullopt;
    // Passes 00:01, where the timer starts a flush on its own. It asks for a snapshot and gets
    // none.
    advanceTo(at(kDay.addDays(1), 9, 0));
    ASSERT_TRUE(spinUntil([&] { return !service->isFlushing(); }));
    // One request on the first day and one after midnight. The second flush of the first day did
    // not even ask.
    EXPECT_EQ(snapshots, 2);
    EXPECT_EQ(settings->collectionsDay, kToday);
    snapshot = AnalyticsProperties{{"collection_count", 1}};
    answer = [](AnalyticsEvent event, const AnalyticsProperties&) { return event != AnalyticsEvent::collectionsSummarized; };
    await(service->flush());
    // The snapshot was sent but refused, so the marked day stays the earlier one and a later flush
    // can try again.
    EXPECT_EQ(settings->collectionsDay, kToday);
    EXPECT_EQ(snapshots, 3);
}

TEST_F(ChatUsageServiceTest, AFlushWaitsForTheChatStoreAndResumesStartOneOnlyWithWork)
{
    // Until the chat store is ready a flush ends without doing anything, not even asking for the
    // snapshot.
    chatsReady = false;
    auto service = started();
    await(service->flush());
    EXPECT_EQ(snapshots, 0);
    chatsReady = true;
    // Coming to the front starts a flush by itself when there is something to report.
    service->appResumed();
    ASSERT_TRUE(spinUntil([&] { return !service->isFlushing(); }));
    EXPECT_EQ(snapshots, 1);
    // Everything is reported: the collections today, the activity up to yesterday.
    settings->activityDay = kYesterday;
    service->appPaused();
    service->appResumed();
    // Nothing is expected to happen, so there is no condition to wait for; settle() comes before
    // the check instead.
    settle();
    EXPECT_EQ(snapshots, 1);
}

// ---- Sign-out ----

TEST_F(ChatUsageServiceTest, ASignOutSendsTodayAsPartialAndStoresNoDays)
{
    UsageDay past;
    past.count("copy_count", 1);
    settings->usage = analytics::encodeUsageDays({{kYesterday, past}});
    auto service = started();
    service->count(ChatUsageCount::reactionAdded);
    service->countCollection(CollectionUsageCount::recordCopied);
    // Signing out is the last chance to send, so wipe() reports today as well, although the day is
    // not over.
    EXPECT_TRUE(await(service->wipe()));
    const auto chat = events(AnalyticsEvent::chatUsageSummarized);
    // The finished day goes first and is complete; today follows and is marked as partial.
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[0].properties.value("day"), AnalyticsValue(kYesterday));
    EXPECT_EQ(chat[0].properties.value("is_partial"), AnalyticsValue(false));
    EXPECT_EQ(chat[1].properties.value("day"), AnalyticsValue(kToday));
    EXPECT_EQ(chat[1].properties.value("is_partial"), AnalyticsValue(true));
    // A partial day goes out without the count of phone sends that a finished day carries.
    EXPECT_FALSE(chat[1].properties.contains("whatsapp_sent_while_open_count"));
    const auto collection = events(AnalyticsEvent::collectionUsageSummarized);
    // Yesterday holds a chat count alone, so the one collection summary is today's.
    ASSERT_EQ(collection.size(), 1u);
    EXPECT_EQ(collection[0].properties.value("is_partial"), AnalyticsValue(true));
    EXPECT_EQ(retired, 1);
    EXPECT_FALSE(settings->usage);
    // Nothing more is stored or sent by the wiped instance, and the next start reports nothing again.
    service->count(ChatUsageCount::copy);
    clock.advance(ChatUsageService::kSaveDelay);
    await(service->flush());
    EXPECT_FALSE(settings->usage);
    // A new service on the same store finds no days there, so its flush adds no summary to those
    // sent at sign-out.
    auto next = started();
    await(next->flush());
    EXPECT_EQ(events(AnalyticsEvent::chatUsageSummarized).size(), 2u);
    EXPECT_EQ(events(AnalyticsEvent::collectionUsageSummarized).size(), 1u);
}

} // namespace pellum::test::usage_service_test
