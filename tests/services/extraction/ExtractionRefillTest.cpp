// Refills of fields on existing records and reads from a source collection's records: the
// target's own rules, and the launches over fakes of the chats, records and session start.
#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/fill/ExtractionRefillPlan.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/services/extraction/SchedulerTestSupport.h"
#include "tests/support/RequiredPortCases.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using namespace extraction;
using collection::FieldValuePtr;
using collection::Record;

//! Collection "orders": "f-title" (text), "f-size" (select: s, m), "f-tags" (multi-select:
//! red, blue), "f-owner" (person).
class Orders
{
public:
    // The fields are built from JSON, the way a stored schema is read. Another uid and name give a
    // second collection with the same field uids, which the test of reading from records uses as
    // its source.
    explicit Orders(const QString& uid = QStringLiteral("orders"), const QString& name = QStringLiteral("Orders"))
    {
        collection::FieldKeyCache keys;
        std::vector<collection::SchemaFieldPtr> fields;
        const std::vector<std::tuple<const char*, const char*, const char*, std::vector<const char*>>> kinds = {
            {"f-title", "Title", "text", {}},
            {"f-size", "Size", "select", {"s", "m"}},
            {"f-tags", "Tags", "multi_select", {"red", "blue"}},
            {"f-owner", "Owner", "person", {}}};
        // The index gives the fields their order in the schema. The test of forFields() relies on
        // it when it expects "f-size" to be asked before "f-tags".
        int index = 0;
        for (const auto& [fieldUid, fieldName, type, options] : kinds) {
            collection::Json json = collection::Json::object();
            json["uid"] = fieldUid;
            json["collection"] = uid.toStdString();
            json["index"] = index++;
            json["name"] = fieldName;
            json["type"] = type;
            json["created_at"] = "2024-01-01T00:00:00.000Z";
            // Fields without options get no "config" entry at all.
            if (!options.empty()) {
                collection::Json list = collection::Json::array();
                // One text serves as uid, label and value of an option, so the tests can use "xl"
                // both as a stored value and in the expected instructions.
                for (const char* option : options)
                    list.push_back({{"uid", option}, {"label", option}, {"value", option}});
                json["config"] = {{"options", std::move(list)}};
            }
            fields.push_back(collection::SchemaField::fromJson(json, keys));
        }
        collection::Collection::Make make;
        make.uid = uid;
        make.organisation = QStringLiteral("org-1");
        make.name = name;
        make.prefix = QStringLiteral("OR");
        make.fields = std::move(fields);
        make.createdAt = atSecond(1700000000);
        m_collection.emplace(collection::Collection::make(std::move(make)));
    }

    const collection::Collection& collection() const { return *m_collection; }

    // A misspelt uid throws here, at the place of the mistake, instead of handing a null field to
    // a value.
    collection::SchemaFieldPtr field(const char* uid) const
    {
        for (const collection::SchemaFieldPtr& field : m_collection->fields())
            if (field->uid() == QLatin1String(uid))
                return field;
        throw std::out_of_range(uid);
    }
    collection::FieldValue::Common common(const char* field, const QString& record) const
    {
        collection::FieldValue::Common c;
        c.entity = record;
        // Written with this-> because the parameter hides the method of the same name.
        c.field = this->field(field);
        c.createdAt = atSecond(1700000000);
        return c;
    }
    FieldValuePtr title(const QString& record, const QString& text) const
    {
        return std::make_shared<collection::TextFieldValue>(common("f-title", record), text);
    }
    // The option is not checked against the schema. That lets a test store "xl", which "f-size"
    // doesn't offer, and so make a record holding a removed option.
    FieldValuePtr size(const QString& record, const QString& option) const
    {
        return std::make_shared<collection::SelectFieldValue>(common("f-size", record), option);
    }
    // Takes unknown options too, such as "green", alone or among present ones.
    FieldValuePtr tags(const QString& record, std::vector<QString> options) const
    {
        return std::make_shared<collection::MultiSelectFieldValue>(common("f-tags", record), std::move(options));
    }

    // Without chats the record has no message it came from, which is how the tests build records
    // that can't be traced back.
    Record record(const QString& uid, std::vector<FieldValuePtr> values, std::vector<collection::RecordChat> chats = {},
                  std::int64_t seqNo = 1) const
    {
        Record::Make make;
        make.collection = m_collection->uid();
        make.values = std::move(values);
        make.uid = uid;
        make.organisationId = QStringLiteral("org-1");
        make.createdAt = atSecond(1700000000);
        make.updatedAt = atSecond(1700000500);
        make.chats = std::move(chats);
        make.seqNo = seqNo;
        return Record::make(std::move(make));
    }

private:
    std::optional<collection::Collection> m_collection;
};

// Keeps the order and any duplicates, so a comparison checks both.
QStringList uidsOf(const std::vector<Record>& records)
{
    QStringList out;
    for (const Record& record : records)
        out << record.uid();
    return out;
}

// --- the target ---

TEST(ExtractionRefillTargetTest, WithinKeepsPresentWritableFieldsAndOptionsWithValues)
{
    const Orders orders;
    // Of the fields, "f-owner" is a person field and "f-gone" is not in the schema, so "f-title"
    // remains. Of the options, "f-tags" names none and "f-owner" has no options, so "f-size"
    // remains.
    const ExtractionRefillTarget target(QStringLiteral("orders"), {"f-owner", "f-gone", "f-title"},
                                        {{"f-size", {"xl"}}, {"f-tags", {}}, {"f-owner", {"x"}}});
    // within() answers a narrowed target and leaves the one it is called on as it was.
    const ExtractionRefillTarget kept = target.within(orders.collection());
    EXPECT_EQ(kept.fields(), QStringList{"f-title"});
    ASSERT_EQ(kept.staleOptions().size(), 1U);
    EXPECT_EQ(kept.staleOptions().begin()->first, "f-size");

    // A target of only a person field keeps nothing, so nothing is pending.
    const ExtractionRefillTarget person = ExtractionRefillTarget(QStringLiteral("orders"), {"f-owner"}).within(orders.collection());
    EXPECT_TRUE(person.isEmpty());
    // Counts the calls, because a result of 0 alone would not show whether the records were asked
    // for.
    int asked = 0;
    const auto candidates = [&asked](QSet<QString>, QString, QHash<QString, QStringList>) {
        ++asked;
        return Future<std::vector<Record>>::ready({});
    };
    EXPECT_EQ(await(person.pending(candidates, std::make_shared<const collection::CollectionEnvironment>())), 0);
    EXPECT_EQ(asked, 0) << "an empty target asks for no records";
}

TEST(ExtractionRefillTargetTest, NeedsAndAllowsFollowTheStoredValue)
{
    const Orders orders;
    // The title is wanted where it is empty, the tags where they hold "green", which the schema no
    // longer offers. The two conditions are independent, and either is enough.
    const ExtractionRefillTarget target(QStringLiteral("orders"), {"f-title"}, {{"f-tags", {"green"}}});
    const collection::CollectionEnvironment defaults;
    struct Case
    {
        const char* what;
        std::vector<FieldValuePtr> values;
        bool needs;
    };
    // The second case shows that a text of spaces counts as empty. In the last one the title is
    // filled and "red" is a present option, yet the single removed "green" makes the record
    // needed.
    const std::vector<Case> cases = {
        {"no title", {orders.tags("r", {"red"})}, true},
        {"a title of spaces", {orders.title("r", "   "), orders.tags("r", {"red"})}, true},
        {"a title and present tags", {orders.title("r", "Cake"), orders.tags("r", {"red", "blue"})}, false},
        {"one removed tag among present ones", {orders.title("r", "Cake"), orders.tags("r", {"red", "green"})}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(target.needs(orders.record("r", c.values), defaults), c.needs);
    }

    // A null value stands for a field the record has no value for.
    EXPECT_TRUE(target.allows("f-title", nullptr, defaults));
    EXPECT_TRUE(target.allows("f-title", orders.title("r", " "), defaults));
    EXPECT_FALSE(target.allows("f-title", orders.title("r", "Cake"), defaults)) << "a filled field is left alone";
    // A field named for its removed options may be written only while it holds one of them:
    // "green" allows it, "red" doesn't.
    EXPECT_TRUE(target.allows("f-tags", orders.tags("r", {"green"}), defaults));
    EXPECT_FALSE(target.allows("f-tags", orders.tags("r", {"red"}), defaults));
    EXPECT_FALSE(target.allows("f-size", nullptr, defaults)) << "a field the target does not name";
}

TEST(ExtractionRefillPlannerPorts, AnUnsetRequiredPortFailsAtConstructionNamingIt)
{
    // Every port is left unset, and the expected message lists all eight. A new required port has
    // to be added to this text and to RefillWorld::planner().
    const std::vector<RequiredPortCase> cases = {
        {[] { ExtractionRefillPlanner planner(ExtractionRefillPlanner::Ports{}); },
         "ExtractionRefillPlanner: required ports unset: organisation, visibleRooms, fetchAround, needingRefill, "
         "countRecords, readRecords, launchSession, environment"},
    };
    expectEachFailsNamingItsPorts(cases);
}

TEST(ExtractionUpdateFilterEnvironment, AFilterWithoutTheCollectionEnvironmentIsNotBuilt)
{
    // The missing environment is reported when the filter is built, not at its first use.
    EXPECT_THROW(ExtractionUpdateFilter(nullptr), ArgumentError);
    const ExtractionUpdateFilter filter(std::make_shared<const collection::CollectionEnvironment>());
    // With the default environment a text key comes back as it is, so no translation is needed to
    // check that the filter holds the environment it was given.
    EXPECT_EQ(filter.environment().text(QStringLiteral("common.unknown_user")), QStringLiteral("common.unknown_user"));
}

TEST(ExtractionRefillTargetTest, ForFieldsFindsStaleOptionsFromWhatRecordsHold)
{
    const Orders orders;
    std::vector<QString> asked;
    // Stands in for the query of option values the records hold. "f-size" holds s, xl and xxl
    // while the schema offers s and m, so xl and xxl are stale. "f-tags" holds red, which is still
    // offered.
    const auto held = [&asked](QString collection, QString field) {
        asked.push_back(collection + "/" + field);
        if (field == "f-size")
            return Future<QSet<QString>>::ready({"s", "xl", "xxl"});
        return Future<QSet<QString>>::ready({"red"});
    };
    // The first list names fields to fill where empty, the second the fields whose removed options
    // are to be looked for.
    const ExtractionRefillTarget target =
        await(ExtractionRefillTarget::forFields(orders.collection(), {"f-title", "f-owner"}, {"f-size", "f-tags"}, held));
    EXPECT_EQ(target.collection(), "orders");
    EXPECT_EQ(target.fields(), QStringList{"f-title"}) << "the person field is dropped";
    ASSERT_EQ(target.staleOptions().size(), 1U) << "tags hold only present options";
    EXPECT_EQ(target.staleOptions().at("f-size"), (QSet<QString>{"xl", "xxl"}));
    // Only option fields are asked, in schema order.
    EXPECT_EQ(asked, (std::vector<QString>{"orders/f-size", "orders/f-tags"}));
}

TEST(ExtractionRefillTargetTest, PendingCountsOnlyCandidatesTheTargetStillNeeds)
{
    const Orders orders;
    const ExtractionRefillTarget target(QStringLiteral("orders"), {"f-title"}, {{"f-size", {"xl"}}});
    QSet<QString> fieldsAsked;
    QHash<QString, QStringList> staleAsked;
    // Returns more records than are needed on purpose: the query gives candidates, and the target
    // has to check each one again.
    const auto candidates = [&](QSet<QString> fields, QString collection, QHash<QString, QStringList> stale) {
        EXPECT_EQ(collection, "orders");
        fieldsAsked = fields;
        staleAsked = stale;
        return Future<std::vector<Record>>::ready({orders.record("a", {}), orders.record("b", {orders.title("b", "Cake")}),
                                                   orders.record("c", {orders.title("c", "Pie"), orders.size("c", "xl")})});
    };
    // Record a has no title and c holds the removed "xl", which makes two. Record b has a title
    // and no size, so it needs nothing: an absent size is not a stale one.
    EXPECT_EQ(await(target.pending(candidates, std::make_shared<const collection::CollectionEnvironment>())), 2);
    EXPECT_EQ(fieldsAsked, QSet<QString>{"f-title"});
    // The target keeps removed options as a set and hands them to the query as a list.
    EXPECT_EQ(staleAsked.value("f-size"), QStringList{"xl"});
}

TEST(ExtractionRefillTargetTest, InstructionsNameTheFieldsAndTheRemovedOptions)
{
    const Orders orders;
    struct Case
    {
        ExtractionRefillTarget target;
        QString middle;
    };
    // The cases cover a field that is no longer in the schema, which is named by its uid, then one
    // removed option and several. "amber" comes before "green" although it was given second, since
    // the options are sorted to keep the text stable.
    const std::vector<Case> cases = {
        {ExtractionRefillTarget(QStringLiteral("orders"), {"f-title", "f-gone"}),
         "Set Title, f-gone on a listed record where it is empty and the messages plainly give it."},
        {ExtractionRefillTarget(QStringLiteral("orders"), {}, {{"f-size", {"xl"}}}),
         "Size no longer has the option \"xl\": on a listed record holding one, set the current option the messages "
         "mean."},
        {ExtractionRefillTarget(QStringLiteral("orders"), {}, {{"f-tags", {"green", "amber"}}}),
         "Tags no longer has the options \"amber\", \"green\": on a listed record holding one, set the current option "
         "the messages mean."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.middle.toStdString());
        const QStringList lines = c.target.instructions(orders.collection()).split('\n');
        // Fatal, because the lines are indexed below. Only the second line differs between the
        // cases; the other three are the same for each target here.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], "This run only fills in records of Orders that already exist. Every record you may change "
                            "is listed with the messages it came from: never create a record, and neither update nor "
                            "flag anything else in these messages.");
        EXPECT_EQ(lines[1], c.middle);
        EXPECT_EQ(lines[2], "The `For every new record` line does not apply, since these records are not new: set a "
                            "value only where their messages give it.");
        EXPECT_EQ(lines[3], "Leave a record alone when the messages do not say; change nothing else on it.");
    }
}

// --- the launches ---

chat::ChatEvent at(const char* id, const char* room, std::int64_t second)
{
    // Takes seconds to keep the tables of messages short; the message itself is stamped in
    // milliseconds, so second 10 becomes 10000.
    return message(Msg{.id = id, .ms = second * 1000, .text = QStringLiteral("order %1").arg(id), .room = room});
}

//! A session that records nothing: the launch only hands it back.
class IdleSession final : public ExtractionCycleSession
{
public:
    // A null run is enough because the planner passes the session on without asking it anything.
    // The tests merely check whether a session came back.
    ExtractionRunPtr run() const override { return nullptr; }
    int stepsTaken() const override { return 0; }
    bool yielded() const override { return false; }
    Future<void> runToEnd(ExtractionCycleCallbacks) override { return Future<void>::ready(); }
    bool hasChunksLeft() const override { return true; }
    Future<void> stop() override { return Future<void>::ready(); }
};

// A test fills in the fields and then asks for a planner. The ports read the fields when they are
// called, so later changes are seen too, but they hold a pointer to this object: it must outlive
// the planner and must not be moved.
struct RefillWorld
{
    Orders orders;
    // Reset by a test to stand for a user without a workspace.
    std::optional<QString> organisation = QStringLiteral("org-1");
    // Rooms on this device. "!gone" in the tests is deliberately missing here, so records that
    // came from it can't be read.
    std::vector<QString> visible = {"!a", "!b", "!dm"};
    // The direct chats among the visible rooms. Windows made from them are not marked as a
    // group's.
    std::vector<QString> direct = {"!dm"};
    //! Messages by room; fetchAround answers every stretch that holds an asked id.
    std::map<QString, std::vector<std::vector<chat::ChatEvent>>> stretches;
    // Answered whatever fields or options are asked for, so the planner has to drop the records
    // that don't need the refill.
    std::vector<Record> candidates;
    std::vector<Record> sourceRecords;
    // Every call of fetchAround in order, which lets a test check that a room is asked once with
    // all its ids.
    std::vector<std::pair<QString, QSet<QString>>> aroundAsked;
    // The requests that reached the session start. An empty list shows that nothing was launched.
    std::vector<ExtractionRefillSessionRequest> launched;
    bool launchesSession = true;

    ExtractionRefillPlanner planner()
    {
        ExtractionRefillPlanner::Ports p;
        p.organisation = [this] { return organisation; };
        p.visibleRooms = [this](std::optional<bool> onlyDirect) {
            // Chooses by whether the argument is given, not by its value: with no argument all the
            // visible rooms are answered.
            return Future<std::vector<QString>>::ready(onlyDirect ? direct : visible);
        };
        p.fetchAround = [this](QString room, QSet<QString> ids) {
            aroundAsked.emplace_back(room, ids);
            std::vector<std::vector<chat::ChatEvent>> out;
            // A room without messages yields an empty list, since indexing the map creates an
            // empty entry for it.
            for (const std::vector<chat::ChatEvent>& stretch : stretches[room]) {
                for (const chat::ChatEvent& event : stretch)
                    if (ids.contains(event.id())) {
                        // The whole stretch is answered, with the messages around the asked one,
                        // and the break keeps it from being added twice. Asked for a1 and a2, the
                        // stretch holding both comes back once.
                        out.push_back(stretch);
                        break;
                    }
            }
            return Future<std::vector<std::vector<chat::ChatEvent>>>::ready(std::move(out));
        };
        p.needingRefill = [this](QSet<QString>, QString, QHash<QString, QStringList>) {
            return Future<std::vector<Record>>::ready(candidates);
        };
        p.countRecords = [this](QString) { return Future<int>::ready(static_cast<int>(sourceRecords.size())); };
        p.readRecords = [this](QString, int count) {
            // The count must lie between 0 and the number of source records, or the range would
            // run outside the vector. The port above reports that number.
            std::vector<Record> out(sourceRecords.begin(), sourceRecords.begin() + count);
            return Future<std::vector<Record>>::ready(std::move(out));
        };
        p.environment = std::make_shared<const collection::CollectionEnvironment>();
        p.launchSession = [this](ExtractionRefillSessionRequest request) {
            launched.push_back(request);
            ExtractionCycleLaunch launch;
            if (launchesSession)
                launch.session = std::make_shared<IdleSession>();
            // The chunks are handed back unchanged, so the totals in the planner's answer come
            // from the chunks it built itself.
            launch.chunks = request.chunks;
            return Future<ExtractionCycleLaunch>::ready(std::move(launch));
        };
        return ExtractionRefillPlanner(std::move(p));
    }

    // The conversation id set here is expected to turn up as the session's dorvikRoomId.
    ExtractionFillRequest refill(ExtractionRefillTarget target, std::vector<ExtractionWatch> watches = {})
    {
        // The agent's watches decide which collections take records without asking; with none
        // given, that list is empty in the plan summary.
        ExtractionFillRequest request{.agent = agentOf(std::move(watches))};
        request.collections = {orders.collection()};
        request.conversationId = QStringLiteral("conv-1");
        request.kind = ExtractionFillKind::refill;
        request.refillTarget = std::move(target);
        return request;
    }
};

TEST(ExtractionRefillPlannerTest, ARefillReadsAroundTheRecordsThatNeedIt)
{
    RefillWorld world;
    // Room "!a" has two separate stretches. The second is around a9, a message only the already
    // filled record r2 came from, so it must not be read.
    world.stretches["!a"] = {{at("a1", "!a", 10), at("a2", "!a", 11)}, {at("a9", "!a", 90)}};
    world.stretches["!dm"] = {{at("d1", "!dm", 20)}};
    const auto& o = world.orders;
    // r1, r3 and r4 lack a title. r1 and r3 each have a chat in a visible room and are counted as
    // read; r4 came from "!gone" alone and is counted as not on the device. r3's link to "!gone"
    // doesn't hold it back.
    world.candidates = {
        o.record("r1", {}, {chatOf("!a", "a1"), chatOf("!dm", "d1")}),
        o.record("r2", {o.title("r2", "Cake")}, {chatOf("!a", "a9")}),    // filled: not needed
        o.record("r3", {}, {chatOf("!a", "a2"), chatOf("!gone", "x1")}),
        o.record("r4", {}, {chatOf("!gone", "x2")}),                     // no chat on this device
    };
    // The watch is copied with automatic acceptance switched on, which is what puts "orders" into
    // auto_accept_collections in the summary below.
    ExtractionWatch watch = watchOf("orders", ExtractionWatchRule::all);
    ExtractionWatch::Changes accepting;
    accepting.autoAccept = true;
    ExtractionFillRequest request =
        world.refill(ExtractionRefillTarget(QStringLiteral("orders"), {"f-title", "f-owner"}), {watch.copyWith(accepting)});
    request.runInstructions = QStringLiteral("Only this week's orders.");

    // The planner is a temporary. It lives to the end of the full expression, so it is still there
    // while await() runs the launch to its end.
    const ExtractionFillLaunch launch = await(world.planner().launch(std::move(request)));

    ASSERT_NE(launch.session, nullptr);
    EXPECT_EQ(launch.records, 2) << "three needed, one of them not on this device";
    EXPECT_EQ(launch.notOnDevice, 1);
    EXPECT_EQ(launch.chats, 2);
    // a1 and a2 from the stretch in "!a" and d1 from "!dm". The message a9 would make it four.
    EXPECT_EQ(launch.messages, 3);
    EXPECT_TRUE(launch.lastRead.empty());
    ASSERT_EQ(launch.collections.size(), 1U);

    // Rooms in the order first seen, each asked once with all its messages.
    ASSERT_EQ(world.aroundAsked.size(), 2U);
    // a1 comes from r1 and a2 from r3, so ids of different records are gathered per room before
    // the room is asked.
    EXPECT_EQ(world.aroundAsked[0], (std::pair<QString, QSet<QString>>{"!a", {"a1", "a2"}}));
    EXPECT_EQ(world.aroundAsked[1], (std::pair<QString, QSet<QString>>{"!dm", {"d1"}}));

    ASSERT_EQ(world.launched.size(), 1U);
    const ExtractionRefillSessionRequest& session = world.launched[0];
    EXPECT_EQ(session.organisation, "org-1");
    EXPECT_EQ(session.dorvikRoomId, "conv-1");
    ASSERT_TRUE(session.refill);
    EXPECT_EQ(session.refill->fields(), QStringList{"f-title"}) << "limited to fields AI work may write";
    EXPECT_TRUE(session.runInstructions.startsWith("This run only fills in records of Orders"));
    // The user's own words come last, after a line break, so the fixed rules for a refill stay in
    // front of them.
    EXPECT_TRUE(session.runInstructions.endsWith("change nothing else on it.\nOnly this week's orders."));
    // Flattens the windows of all chunks, so the check doesn't depend on how the windows are
    // spread over chunks.
    std::vector<bool> groups;
    for (const ExtractionChunk& chunk : session.chunks)
        for (const ExtractionWindow& window : chunk.windows())
            groups.push_back(window.isGroup());
    EXPECT_EQ(groups, (std::vector<bool>{true, false})) << "the direct chat's window is not a group's";

    // The summary is a function carried by the request and is given the chunks it has to describe.
    // Comparing the dumped text fixes the order of the keys as well as their values.
    const Json scope = session.planSummary(session.chunks);
    EXPECT_EQ(scope.dump(), R"({"kind":"refill","refill":{"collection":"orders","fields":["f-title"],"stale_options":{}},)"
                            R"("records":2,"rooms":2,"windows":2,"auto_accept_collections":["orders"]})");
}

TEST(ExtractionRefillPlannerTest, ARefillWithNothingToReachStartsNothing)
{
    struct Case
    {
        const char* what;
        QString collection;
        QStringList fields;
        bool anyCandidates;
        bool onDevice;
        int notOnDevice;
    };
    // Each case stops the launch at a different point. Only the last finds a record that needs the
    // refill, and since its chat is in "!gone" that record is reported as not on the device.
    const std::vector<Case> cases = {
        {"a collection the request does not carry", "other", {"f-title"}, true, true, 0},
        {"only a person field", "orders", {"f-owner"}, true, true, 0},
        {"no record needs it", "orders", {"f-title"}, false, true, 0},
        {"no chat of the records here", "orders", {"f-title"}, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefillWorld world;
        if (c.anyCandidates)
            world.candidates = {world.orders.record("r1", {}, {chatOf(c.onDevice ? "!a" : "!gone", "a1")})};
        // The messages are there in every case, so the missing launch can't be put down to an
        // empty room.
        world.stretches["!a"] = {{at("a1", "!a", 10)}};
        const ExtractionFillLaunch launch =
            await(world.planner().launch(world.refill(ExtractionRefillTarget(c.collection, c.fields))));
        EXPECT_EQ(launch.session, nullptr);
        EXPECT_TRUE(launch.collections.empty());
        EXPECT_EQ(launch.records, 0);
        EXPECT_EQ(launch.messages, 0);
        // The one number that may differ from zero when nothing starts: it lets the caller say
        // why.
        EXPECT_EQ(launch.notOnDevice, c.notOnDevice);
        EXPECT_TRUE(world.launched.empty());
    }
}

TEST(ExtractionRefillPlannerTest, ARefillWithoutAWorkspaceFailsOnceThereIsSomethingToRead)
{
    RefillWorld world;
    // Everything else is as a working refill needs it, with one record and its message at hand, so
    // the missing workspace is the sole cause of the error.
    world.organisation.reset();
    world.stretches["!a"] = {{at("a1", "!a", 10)}};
    world.candidates = {world.orders.record("r1", {}, {chatOf("!a", "a1")})};
    // The error travels in the future and is thrown by await(), which is why the whole expression
    // stands inside the macro.
    EXPECT_THROW(await(world.planner().launch(world.refill(ExtractionRefillTarget(QStringLiteral("orders"), {"f-title"})))),
                 StateError);
    EXPECT_TRUE(world.launched.empty());
}

TEST(ExtractionRefillPlannerTest, AReadFromRecordsSkipsRecordsWithoutChatsAndNamesItsSource)
{
    RefillWorld world;
    const Orders source(QStringLiteral("leads"), QStringLiteral("Leads"));
    world.stretches["!b"] = {{at("b1", "!b", 30), at("b2", "!b", 31)}};
    // s2 came from no chat and is skipped without being counted as missing. s1 counts because b1
    // can be read, although its second chat is in "!gone". That makes two records, one room and
    // nothing off the device.
    world.sourceRecords = {source.record("s3", {}, {chatOf("!b", "b2")}, 3), source.record("s2", {}, {}, 2),
                           source.record("s1", {}, {chatOf("!b", "b1"), chatOf("!gone", "x")}, 1)};
    ExtractionFillRequest request{.agent = agentOf({})};
    // collections holds the target the new records go to, while collection below is the source
    // whose records lead to the messages.
    request.collections = {world.orders.collection()};
    request.collection = source.collection();
    request.kind = ExtractionFillKind::fill;

    // Passed as a copy, because the same request is used again for the second world at the end.
    const ExtractionFillLaunch launch = await(world.planner().launchFromRecords(request));
    ASSERT_NE(launch.session, nullptr);
    EXPECT_EQ(launch.records, 2);
    EXPECT_EQ(launch.notOnDevice, 0);
    EXPECT_EQ(launch.chats, 1);
    ASSERT_EQ(world.launched.size(), 1U);
    const ExtractionRefillSessionRequest& session = world.launched[0];
    // No refill target, so this run may create records, unlike a refill.
    EXPECT_FALSE(session.refill);
    // The source collection is named here even though it is not among the collections the request
    // fills.
    EXPECT_EQ(session.readItself, std::set<QString>{"leads"});
    EXPECT_EQ(session.runInstructions,
              "These are the messages records of Leads were made from, with the ones around them. Orders was split "
              "out of Leads: make a Orders record for what its rule takes, and leave the rest, which stays in Leads. "
              "What stays in Leads needs no flag.");
    EXPECT_EQ(session.planSummary(session.chunks).dump(),
              R"({"kind":"fill","collections":1,"rooms":1,"windows":1,"auto_accept_collections":[],)"
              R"("from_records_of":"leads"})");

    // Records none of which came from a chat start nothing.
    RefillWorld bare;
    bare.sourceRecords = {source.record("s2", {}, {}, 2)};
    const ExtractionFillLaunch none = await(bare.planner().launchFromRecords(request));
    EXPECT_EQ(none.session, nullptr);
    EXPECT_TRUE(bare.launched.empty());
}

TEST(ExtractionRefillPlannerTest, TargetsInAChunkAreTheLinkedRecordsStillNeedingItEachOnce)
{
    const Orders orders;
    // Three windows: room "!a" with two messages, one without a room, and room "!b". The middle
    // one has no room to look up links in, so m1 must not appear in the calls.
    const ExtractionChunk chunk({ExtractionWindow(QStringLiteral("!a"), {orders.collection()}, {at("a1", "!a", 1), at("a2", "!a", 2)}),
                                 ExtractionWindow(std::nullopt, {orders.collection()}, {at("m1", "!a", 3)}),
                                 ExtractionWindow(QStringLiteral("!b"), {orders.collection()}, {at("b1", "!b", 4)})});
    std::vector<std::pair<QString, QStringList>> asked;
    // Answers the records linked to the messages of one room. r1 is returned for both rooms, which
    // is the duplicate this test is about.
    const auto linked = [&](QString collection, QStringList ids, QString room) {
        EXPECT_EQ(collection, "orders");
        asked.emplace_back(room, ids);
        if (room == "!a")
            return Future<std::vector<Record>>::ready(
                {orders.record("r1", {}), orders.record("r2", {orders.title("r2", "Cake")})});
        // The same record again, now holding a tag: its later copy takes its first place.
        return Future<std::vector<Record>>::ready({orders.record("r3", {}), orders.record("r1", {orders.tags("r1", {"red"})})});
    };
    // r2 is dropped because its title is filled. r1 is kept once: it stays at the place where it
    // was first met, but with the content of the copy that came last.
    const std::vector<Record> targets = await(ExtractionRefillPlanner::targetsIn(
        chunk, ExtractionRefillTarget(QStringLiteral("orders"), {"f-title"}), linked,
        std::make_shared<const collection::CollectionEnvironment>()));
    EXPECT_EQ(uidsOf(targets), (QStringList{"r1", "r3"}));
    // The first copy of r1 had no values and the second has its tags, so a size of one shows which
    // of the two was kept.
    EXPECT_EQ(targets[0].values().size(), 1U) << "the later copy of r1";
    ASSERT_EQ(asked.size(), 2U) << "a window without a room is not asked";
    // All message ids of a window go into one call, in the order of the messages.
    EXPECT_EQ(asked[0], (std::pair<QString, QStringList>{"!a", {"a1", "a2"}}));
    EXPECT_EQ(asked[1], (std::pair<QString, QStringList>{"!b", {"b1"}}));
}

} // namespace
} // namespace pellum::test
