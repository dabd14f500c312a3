// The work behind read_chats over fakes of the visible chats, the chat names and the fill
// queue: its refusals, its notes and the texts that go back to the model.
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/extraction/runner/ReadChatsRun.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/services/extraction/SchedulerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>


namespace pellum::test {
namespace {

using namespace extraction;

collection::Collection named(const QString& uid, const QString& name)
{
    collection::Collection::Make make;
    make.name = name;
    make.prefix = QStringLiteral("OR");
    make.uid = uid;
    make.organisation = QStringLiteral("org-1");
    return collection::Collection::make(std::move(make));
}

struct ReadWorld
{
    ReadChatsVisible visible{{"!d1"}, {"!g1", "!g2"}};
    std::map<QString, QString> names{{"!g1", "Shop"}, {"!g2", "Team"}, {"!d1", "Ann"}};
    bool namesFail = false;
    std::vector<ExtractionFillRequest> begun;
    ExtractionFillStart answer;
    std::vector<collection::Collection> all{named("c1", "Orders"), named("c2", "Leads"), named("c3", "Tasks")};

    ReadChatsRun::Ports ports()
    {
        ReadChatsRun::Ports p;
        p.visibleChats = [this] { return Future<ReadChatsVisible>::ready(visible); };
        p.roomNames = [this](QStringList ids) {
            if (namesFail)
                return Future<std::map<QString, QString>>::failed(std::make_exception_ptr(std::runtime_error("locked")));
            std::map<QString, QString> out;
            for (const QString& id : ids)
                if (names.contains(id))
                    out[id] = names[id];
            return Future<std::map<QString, QString>>::ready(out);
        };
        p.begin = [this](ExtractionFillRequest request) {
            begun.push_back(request);
            return Future<ExtractionFillStart>::ready(answer);
        };
        return p;
    }

    ReadChatsResult read(ExtractionAgent agent, ReadChatsRequest request)
    {
        return await(ReadChatsRun::run(ports(), std::move(agent), all, QStringLiteral("conv-1"), {}, std::move(request)));
    }
};

ExtractionAgent watching(std::vector<std::pair<QString, ExtractionWatchRule>> watches)
{
    std::vector<ExtractionWatch> out;
    for (const auto& [uid, rule] : watches)
        out.push_back(watchOf(uid, rule));
    return agentOf(std::move(out));
}

TEST(ReadChatsRunTest, CollectionNamesAreResolvedOrRefusedWithWhatExists)
{
    const std::vector<collection::Collection> all{named("c1", "Orders"), named("c2", "Leads")};
    auto found = ReadChatsRun::resolveCollections({" orders ", "ORDERS", "Leads"}, all);
    ASSERT_TRUE(std::holds_alternative<std::vector<collection::Collection>>(found));
    EXPECT_EQ(std::get<0>(found).size(), 2u);

    auto one = ReadChatsRun::resolveCollections({"Orders", "Stock"}, all);
    ASSERT_TRUE(std::holds_alternative<ReadChatsResult>(one));
    EXPECT_EQ(std::get<1>(one).message, "`Stock` is not a collection. The collections are: Orders, Leads. Use one of "
                                        "those names exactly, then call read_chats again.");
    EXPECT_EQ(std::get<1>(one).unknownNames, QStringList{"Stock"});

    auto two = ReadChatsRun::resolveCollections({"Stock", "Deals"}, all);
    EXPECT_TRUE(std::get<1>(two).message.startsWith("`Stock`, `Deals` are not collections."));

    auto none = ReadChatsRun::resolveCollections({}, {});
    EXPECT_EQ(std::get<1>(none).message, "Name at least one collection to read into. Collections: none.");
}

TEST(ReadChatsRunTest, RoomIdsThatCannotBeReadAreRefused)
{
    struct Case
    {
        QStringList ids;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"!x"}, "Chat id !x is not among the chats this user can see, so nothing was read. Use ids from the chat list "
                 "or from pick_chats, then call read_chats again."},
        {{"!x", "!y", "!x"}, "Chat ids !x, !y are not among the chats this user can see, so nothing was read. Use ids "
                             "from the chat list or from pick_chats, then call read_chats again."},
        {{}, "`room_ids` is empty, so there is nothing to read. Leave it out to read each collection's own chats, or "
             "give the chats to read."},
        {{"!g1", "!d1"}, "Leads has no saved start or plan for these chats, and no start was given, so nothing was "
                         "read. Pass `from` or `how_far_back` for Shop, Ann and call read_chats again."},
    };
    for (const Case& c : cases) {
        ReadWorld world;
        const ReadChatsResult result = world.read(watching({{"c1", ExtractionWatchRule::groups}}),
                                                  {.collectionNames = {"Orders", "Leads"}, .roomIds = c.ids});
        EXPECT_EQ(result.kind, ReadChatsResult::Kind::refused);
        EXPECT_EQ(result.toToolText(QDateTime::currentDateTime()), c.message);
        EXPECT_TRUE(world.begun.empty());
    }
}

TEST(ReadChatsRunTest, AStartGivenForChosenChatsReadsThemWithNotes)
{
    ReadWorld world;
    world.answer.fill = std::make_shared<ExtractionFill>("conv-1", std::vector<collection::Collection>{}, ExtractionFillKind::read,
                                                         nullptr, 0, std::nullopt);
    world.answer.messages = 12;
    world.answer.chats = 3;
    const ReadChatsResult result =
        world.read(watching({{"c1", ExtractionWatchRule::groups}}),
                   {.collectionNames = {"Orders", "Leads"},
                    .roomIds = QStringList{"!g1", "!d1"},
                    .from = utils::parseIsoTime("2024-04-01T00:00:00Z"),
                    .instructions = QStringLiteral("  "),
                    .collectionInstructions = {{" orders", " skip refunds "}, {"Leads", " "}}});
    ASSERT_EQ(result.kind, ReadChatsResult::Kind::started);
    ASSERT_EQ(world.begun.size(), 1u);
    const ExtractionFillRequest& sent = world.begun[0];
    EXPECT_EQ(sent.rooms, std::optional<QStringList>(QStringList{"!g1", "!d1"}));
    EXPECT_EQ(sent.kind, ExtractionFillKind::read);
    EXPECT_FALSE(sent.runInstructions);
    EXPECT_EQ(sent.collectionInstructions, (std::map<QString, QString>{{"Orders", "skip refunds"}}));
    EXPECT_EQ(result.toToolText(QDateTime::currentDateTime()),
              "Reading started in the background: about 12 messages in 3 chats into Orders, Leads, oldest message "
              "first. The user sees how far it has got. A note tells you when it is done, so do not check on it or call "
              "read_chats again.\n"
              "Ann isn't one of Orders' chats; it is read into it for this request only. If it is not clear the user "
              "wants that, check with them before the next read, or offer a new collection.\n"
              "Leads has no chats of its own set up, so Shop, Ann are read into it for this request only.");
}

TEST(ReadChatsRunTest, AKindOfChatsReadsTheVisibleChatsOfThatKindUnlessRoomIdsAreGiven)
{
    struct Case
    {
        const char* arguments;
        QStringList rooms;
    };
    const std::vector<Case> cases{
        {R"({"collections":["Orders"],"chats":"groups"})", {"!g1", "!g2"}},
        {R"({"collections":["Orders"],"chats":"one_to_one"})", {"!d1"}},
        {R"({"collections":["Orders"],"chats":"all"})", {"!g1", "!g2", "!d1"}},
        {R"({"collections":["Orders"],"chats":"groups","room_ids":["!d1"]})", {"!d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ReadWorld world;
        world.read(watching({{"c1", ExtractionWatchRule::all}}), ReadChatsRun::requestOf(Json::parse(c.arguments), utils::nowInstant()));
        ASSERT_EQ(world.begun.size(), 1u);
        EXPECT_EQ(world.begun[0].rooms, std::optional<QStringList>(c.rooms));
    }
    EXPECT_THROW(ReadChatsRun::requestOf(Json::parse(R"({"collections":["Orders"],"chats":"some"})"), utils::nowInstant()),
                 dorvik::ToolValidationException);
}

TEST(ReadChatsRunTest, WithoutRoomIdsCollectionsWithoutChatsAreLeftOutOrRefused)
{
    ReadWorld world;
    world.answer.queuedStart = Future<ExtractionFillStart>::ready({});
    world.answer.position = 2;
    const ReadChatsResult result = world.read(watching({{"c1", ExtractionWatchRule::all}}),
                                              {.collectionNames = {"Orders", "Leads"}, .again = true});
    ASSERT_EQ(result.kind, ReadChatsResult::Kind::started);
    EXPECT_EQ(world.begun[0].kind, ExtractionFillKind::again);
    EXPECT_EQ(world.begun[0].collections.size(), 1u);
    EXPECT_FALSE(world.begun[0].rooms);
    EXPECT_EQ(result.toToolText(QDateTime::currentDateTime()),
              "Another read is already running on this device. This one waits behind it (2 ahead) and starts by itself "
              "when that one is done. The user sees both. Tell them, and do not call read_chats again.\n"
              "Leads was left out: no chats to read from. Give `room_ids` to read chats into it.");

    ReadWorld empty;
    const ReadChatsResult refused = empty.read(watching({{"c1", ExtractionWatchRule::selected}}),
                                               {.collectionNames = {"Orders", "Leads"}});
    EXPECT_EQ(refused.message, "Orders, Leads have no chats to read from: they were never set up with any. Nothing was "
                               "read. Ask the user which chats to read (pick_chats), then call read_chats again with "
                               "`room_ids`.");
}

TEST(ReadChatsRunTest, TheQueuedTextShowsNoCountForTheFirstPlaceAndNoAmountForAnEmptyStart)
{
    ReadChatsResult queued;
    queued.kind = ReadChatsResult::Kind::started;
    queued.start.queuedStart = Future<ExtractionFillStart>::ready({});
    queued.start.position = 1;
    EXPECT_TRUE(queued.toToolText(QDateTime::currentDateTime()).startsWith("Another read is already running on this "
                                                                            "device. This one waits behind it and "));
    ReadChatsResult started;
    started.kind = ReadChatsResult::Kind::started;
    started.collections = {named("c1", "Orders")};
    EXPECT_TRUE(started.toToolText(QDateTime::currentDateTime()).startsWith("Reading started in the background: into Orders,"));
}

TEST(ReadChatsTimeTest, TimesOfTodayAreWrittenAtAndOthersOn)
{
    const ScopedLocalZone berlin("Europe/Berlin");
    const QDateTime now = QDateTime::fromString("2025-03-03T20:00:00Z", Qt::ISODate);
    EXPECT_EQ(ReadChatsRun::formatWhen(QDateTime::fromString("2025-03-03T08:05:00Z", Qt::ISODate), now), "at 09:05");
    EXPECT_EQ(ReadChatsRun::formatWhen(QDateTime::fromString("2025-02-24T23:30:00Z", Qt::ISODate), now),
              "on 25 Feb at 00:30");

    ReadChatsResult nothing;
    nothing.kind = ReadChatsResult::Kind::nothingNew;
    nothing.collections = {named("c1", "Orders"), named("c2", "Leads")};
    nothing.lastRead[QStringLiteral("c1")] = *utils::parseIsoTime("2025-03-03T08:05:00Z");
    const QString text = nothing.toToolText(now);
    EXPECT_TRUE(text.startsWith("Nothing new since the last read, so no run was started. (Orders: last read at 09:05; "
                                "Leads: never read)\n"));
    nothing.again = true;
    EXPECT_EQ(nothing.toToolText(now), "Nothing to read again: there are no messages in that stretch of those chats. No "
                                       "run was started. (Orders: last read at 09:05; Leads: never read)");
}

TEST(ReadChatsRunTest, PossessivesTakeTheApostropheAloneAfterALowerCaseS)
{
    EXPECT_EQ(ReadChatsRun::possessive("Orders"), "Orders'");
    EXPECT_EQ(ReadChatsRun::possessive("Stock"), "Stock's");
    EXPECT_EQ(ReadChatsRun::possessive("BOSS"), "BOSS's");
}

} // namespace
} // namespace pellum::test
