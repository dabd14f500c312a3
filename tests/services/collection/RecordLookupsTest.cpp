// The narrow lookups over the local records: the loose SQL prefilter, the exact check on
// the mapped records, LIKE patterns that match only themselves, and long lists cut.

#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/RecordQueryParts_p.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/database/service/DatabaseService.h"
#include "tests/services/collection/RecordQueryFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

// Runs the repository's narrow record lookups against a database and compares the uids, sets or
// counts they return with exact expectations. A test builds records with the small value helpers,
// stores them, then awaits a lookup from records(); lists are compared in order, so creation times
// matter. Value rows the model classes would not produce are put in the table by raw(), after the
// record itself is stored. Two tests also watch the SQL through the connection's statement
// observer and clear it before reading what it gathered. JSON building and the contact uids of a
// mapped record are checked without any query.
class RecordLookupsTest : public RecordQueryTest
{
protected:
    // Puts the record in collection "c1" of "org-1". Some tests also use "c1" as a contact uid;
    // the two are unrelated. Small created numbers are enough, since only their order counts.
    Record::Make make(const QString& uid, std::int64_t created, std::vector<FieldValuePtr> values = {})
    {
        return recordData(uid, "c1", "org-1", std::move(values), created);
    }
    // Adds a single chat link whose time equals the creation time. A record with more links is
    // built by pushing onto chats before storing it.
    Record::Make linked(const QString& uid, std::int64_t created, const QString& room, const QString& event,
                        std::vector<FieldValuePtr> values = {})
    {
        Record::Make m = make(uid, created, std::move(values));
        m.chats = {RecordChat{room, event, "u1", at(created), std::nullopt}};
        return m;
    }
    // The entity has to be the uid of the record that will carry the value, here and in the
    // helpers below. Each helper is tied to the fixture field of its own type: 10 takes one
    // contact, 11 a list.
    FieldValuePtr contact(const QString& entity, const QString& uid)
    {
        return std::make_shared<ContactValue>(FieldValue::fresh(field(10), entity), uid);
    }
    FieldValuePtr contacts(const QString& entity, std::vector<QString> uids)
    {
        return std::make_shared<MultiContactValue>(FieldValue::fresh(field(11), entity), std::move(uids));
    }
    FieldValuePtr text(const QString& entity, const QString& value)
    {
        return std::make_shared<TextFieldValue>(FieldValue::fresh(field(0), entity), value);
    }
    FieldValuePtr select(const QString& entity, const QString& option)
    {
        return std::make_shared<SelectFieldValue>(FieldValue::fresh(field(4), entity), option);
    }
    FieldValuePtr multi(const QString& entity, std::vector<QString> options)
    {
        return std::make_shared<MultiSelectFieldValue>(FieldValue::fresh(field(5), entity), std::move(options));
    }
    //! A value row written as it stands, for contents the program would not write.
    void raw(const QString& entity, const QString& fieldUid, const char* column, Value value)
    {
        query(std::string("INSERT OR REPLACE INTO collection_record_field_values (entity, field, ") + column
                  + ", created_at) VALUES (?, ?, ?, 0)",
              {Value(entity), Value(fieldUid), std::move(value)});
    }
    // Passed unchanged to every lookup here that takes a scope, so differing results come from the
    // other arguments.
    const ReviewScope all = ReviewScope::withMine("u1");
};

// Four records mention a wanted contact, but "text-only" has "c1" merely as text and "gone" is
// deleted. The other two come back newest first. An empty contact set finds nothing rather than
// everything, and another organisation sees none of them.
TEST_F(RecordLookupsTest, LinkedToContactsKeepsOnlyRecordsThatNameTheContacts)
{
    store(make("single", 1, {contact("single", "c1")}));
    store(make("many", 2, {contacts("many", {"c9", "c2"})}));
    store(make("text-only", 3, {text("text-only", "c1")}));
    auto gone = make("gone", 4, {contact("gone", "c1")});
    gone.deletedOn = at(5);
    store(gone);
    EXPECT_EQ(uidsOf(await(records().linkedToContacts("c1", {"c1", "c2"}, 10, "org-1", all))),
              (QStringList{"many", "single"}));
    EXPECT_TRUE(await(records().linkedToContacts("c1", {}, 10, "org-1", all)).empty());
    EXPECT_TRUE(await(records().linkedToContacts("c1", {"c1"}, 10, "org-2", all)).empty());
}

// The limit caps the rows the loose prefilter lets through, not the final matches. Five newer
// records hold "c1" as text, so with limit 5 they use up every place and the exact check drops
// them all; with 6 the older, real match gets in. A caller can thus receive fewer records than
// exist, even none.
TEST_F(RecordLookupsTest, TheLimitAppliesBeforeTheExactCheck)
{
    store(make("older", 1, {contact("older", "c1")}));
    for (int i = 0; i < 5; ++i) {
        const QString uid = QStringLiteral("newer-%1").arg(i);
        store(make(uid, 10 + i, {text(uid, "c1")}));
    }
    EXPECT_TRUE(await(records().linkedToContacts("c1", {"c1"}, 5, "org-1", all)).empty());
    EXPECT_EQ(uidsOf(await(records().linkedToContacts("c1", {"c1"}, 6, "org-1", all))), (QStringList{"older"}));
}

TEST_F(RecordLookupsTest, IdsWithWildcardsAndQuotesMatchOnlyThemselves)
{
    // Were "_" or "%" wildcards, the newer look-alike would take the one place of the limit
    // and the exact check would leave nothing.
    struct Case
    {
        QString id;
        QString lookAlike;
    };
    // The first two look-alikes are what "_" and "%" would match as wildcards. The last two are
    // the JSON spelling of the id itself: c"1 is written as c\"1 and c\1 as c\\1, so mixing up the
    // plain and the escaped form would show.
    const std::vector<Case> cases = {{"c_1", "cx1"}, {"c%1", "c-long-1"}, {"c\"1", "c\\\"1"}, {"c\\1", "c\\\\1"}};
    // Counts up before each store, so a look-alike is always newer than the record it imitates and
    // would come first under a limit.
    int t = 100;
    for (const Case& c : cases) {
        const QString wanted = QStringLiteral("has-") + c.id;
        const QString other = QStringLiteral("alike-") + c.id;
        store(make(wanted, ++t, {contacts(wanted, {c.id})}));
        store(make(other, ++t, {contacts(other, {c.lookAlike})}));
        EXPECT_EQ(uidsOf(await(records().linkedToContacts("c1", {c.id}, 1, "org-1", all))), (QStringList{wanted}))
            << c.id.toStdString();

        const QString event = QStringLiteral("$e") + c.id;
        const QString room = QStringLiteral("!r") + c.id;
        store(linked(QStringLiteral("ev-") + c.id, ++t, room, event));
        store(linked(QStringLiteral("ev-alike-") + c.id, ++t, QStringLiteral("!r") + c.lookAlike,
                     QStringLiteral("$e") + c.lookAlike));
        EXPECT_EQ(uidsOf(await(records().linkedToEvents("c1", {event}, "org-1", room, all))),
                  (QStringList{QStringLiteral("ev-") + c.id}));
        // Limit 1 matters here: the look-alike room's record is newer and would take the only
        // place if the pattern let it through. linkedToEvents above has no limit to put under such
        // pressure.
        EXPECT_EQ(uidsOf(await(records().linkedToRoom("c1", 1, "org-1", room, all))),
                  (QStringList{QStringLiteral("ev-") + c.id}))
            << c.id.toStdString();
    }
    // Options too: an underscore in the option does not count another character there.
    store(make("opt", 1, {multi("opt", {"oX1"})}));
    store(make("opt2", 2, {multi("opt2", {"o_1"})}));
    store(make("opt3", 3, {select("opt3", "o_1")}));
    // The count would be 2 if "o_1" also matched "oX1". The record "opt3" holds the same option in
    // field 4 and so counts only in the next line.
    EXPECT_EQ(await(records().countHoldingOption("c1", field(5)->uid(), "o_1", "org-1", all)), 1);
    EXPECT_EQ(await(records().countHoldingOption("c1", field(4)->uid(), "o_1", "org-1", all)), 1);
}

TEST(RecordQueryParts, AJsonArrayOfUidsReadsBackAsThoseUids)
{
    // ASCII uids are written character by character, the others through UTF-8; both
    // escape quotes, backslashes and control characters.
    const QStringList uids{
        QStringLiteral("rec-00001"),    QStringLiteral("c\"1"),        QStringLiteral("c\\1"),
        QStringLiteral("tab\there\x01"), QStringLiteral("caf\u00e9"),   QStringLiteral("\u00e9\"\x1f"),
        QString::fromUtf8("\xF0\x9F\x98\x80"), QString(),
    };
    // Parsing with an independent JSON reader checks the meaning, not the spelling; two exact
    // spellings follow at the end. The list includes a character outside the basic plane, which
    // QString keeps as two code units that must become one UTF-8 sequence, and a null QString,
    // which reads back as an empty string and compares equal to it.
    const nlohmann::json parsed = nlohmann::json::parse(recordquery::jsonArray(uids));
    ASSERT_TRUE(parsed.is_array());
    // Has to be fatal, as the loop below indexes the parsed array by positions taken from uids.
    ASSERT_EQ(parsed.size(), static_cast<std::size_t>(uids.size()));
    for (qsizetype i = 0; i < uids.size(); ++i)
        EXPECT_EQ(QString::fromStdString(parsed[static_cast<std::size_t>(i)].get<std::string>()), uids[i]) << i;
    EXPECT_EQ(recordquery::jsonArray({QStringLiteral("a\"b")}), "[\"a\\\"b\"]");
    EXPECT_EQ(recordquery::jsonArray({}), "[]");
}

TEST_F(RecordLookupsTest, EveryLikePatternIsBoundAndEscaped)
{
    std::vector<database::Statement> seen;
    // The lambda holds a reference to the local vector, so the observer must be removed before
    // seen goes out of scope.
    m_database->database().connection().setStatementObserver(
        [&](const database::Statement& s) { seen.push_back(s); });
    // Holds each character that needs care in SQL, LIKE or JSON. The leading x' serves as a
    // marker: found in SQL text, it means a value was pasted in; found in an argument, it means
    // the value was bound.
    const QString nasty = QStringLiteral("x'_%\"\\");
    await(records().linkedToContacts("c1", {nasty}, 5, "org-1", all));
    await(records().linkedToEvents("c1", {nasty}, "org-1", nasty, all));
    await(records().linkedToRoom("c1", 5, "org-1", nasty, all));
    await(records().needingRefill({}, "c1", "org-1", all, {{field(5)->uid(), {nasty}}}));
    await(records().countHoldingOption("c1", field(5)->uid(), nasty, "org-1", all));
    m_database->database().connection().setStatementObserver(nullptr);
    ASSERT_FALSE(seen.empty());
    int patterns = 0;
    for (const auto& s : seen) {
        EXPECT_EQ(s.sql.find("x'"), std::string::npos) << s.sql;
        if (s.sql.find(" LIKE ") != std::string::npos) {
            EXPECT_NE(s.sql.find("LIKE ? ESCAPE '\\'"), std::string::npos) << s.sql;
        }
        for (const Value& v : s.args) {
            if (v.toText().find("x'") != std::string::npos) {
                ++patterns;
                // Arguments that begin with "%" are taken as patterns and must carry the escaped
                // form; a value bound for plain comparison is counted but not checked. front() has
                // a character to read because the marker was just found.
                if (v.toText().front() == '%') {
                    EXPECT_NE(v.toText().find(R"(x'\_\%\\"\\\\")"), std::string::npos) << v.toText();
                }
            }
        }
    }
    EXPECT_GE(patterns, 5);
}

// The result follows the order of the event ids asked for, not creation time: "here" by $e1,
// "both" by $e2, "late" by $e99. "both" is also linked to $e99, which falls in a later slice, yet
// it appears once, at its first position. "other-room" shares $e1 but lies in another room.
TEST_F(RecordLookupsTest, LinkedToEventsGoesBySlicesAndKeepsTheFirstPosition)
{
    store(linked("here", 1, "!a", "$e1"));
    store(linked("other-room", 2, "!b", "$e1"));
    auto both = linked("both", 3, "!a", "$e2");
    both.chats.push_back(RecordChat{"!a", "$e99", "u1", at(3), std::nullopt});
    store(both);
    store(linked("late", 4, "!a", "$e99"));
    QStringList ids = {"$e1", "$e2"};
    for (int i = 3; i <= 120; ++i)
        ids.append(QStringLiteral("$e%1").arg(i));
    int statements = 0;
    m_database->database().connection().setStatementObserver([&](const database::Statement& s) {
        // Counts only the statements that search the chat links, so other reads do not disturb the
        // total. The 120 ids must take exactly three, each with at most 60 arguments.
        if (s.sql.find("\"chats\" LIKE") != std::string::npos) {
            ++statements;
            EXPECT_LE(s.args.size(), 60u);
        }
    });
    const QStringList found = uidsOf(await(records().linkedToEvents("c1", ids, "org-1", "!a", all)));
    m_database->database().connection().setStatementObserver(nullptr);
    EXPECT_EQ(statements, 3);
    EXPECT_EQ(found, (QStringList{"here", "both", "late"}));
}

// "b" was created before "c" but updated at 50, so it leads; "c" and "a" follow with times 3 and
// 1. A limit of 2 therefore drops "a", the oldest.
TEST_F(RecordLookupsTest, LinkedToRoomIsLatestFirstWithExactlyThatRoom)
{
    store(linked("a", 1, "!room", "$1"));
    auto b = linked("b", 2, "!room", "$2");
    b.updatedAt = at(50);
    store(b);
    store(linked("c", 3, "!room", "$3"));
    store(linked("d", 4, "!elsewhere", "$4"));
    EXPECT_EQ(uidsOf(await(records().linkedToRoom("c1", 10, "org-1", "!room", all))), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(uidsOf(await(records().linkedToRoom("c1", 2, "org-1", "!room", all))), (QStringList{"b", "c"}));
}

// An empty single choice adds no value, "o3" held by two records appears once, and a deleted
// record adds nothing. The broken list in "r3" is passed over without spoiling what the other
// records give.
TEST_F(RecordLookupsTest, HeldOptionValuesReadSinglesAndListsAndSkipWhatDoesNotParse)
{
    store(make("r1", 1, {select("r1", "o1"), multi("r1", {"o2", "o3"})}));
    store(make("r2", 2, {select("r2", ""), multi("r2", {"o3"})}));
    store(make("r3", 3));
    raw("r3", field(5)->uid(), "list", Value("[oops"));
    auto gone = make("gone", 4, {select("gone", "o9")});
    gone.deletedOn = at(5);
    store(gone);
    EXPECT_EQ(await(records().heldOptionValues("c1", field(4)->uid(), "org-1", all)), (QSet<QString>{"o1"}));
    EXPECT_EQ(await(records().heldOptionValues("c1", field(5)->uid(), "org-1", all)), (QSet<QString>{"o2", "o3"}));
}

// What counts as a value depends on the column: a blank string, an empty or null list and an empty
// JSON object do not, while the number 0 and the boolean false do.
TEST_F(RecordLookupsTest, CountHoldingCountsRecordsWithARealValue)
{
    for (int i = 0; i < 6; ++i)
        store(make(QStringLiteral("r%1").arg(i), i));
    raw("r0", field(0)->uid(), "string", Value("   "));
    raw("r1", field(0)->uid(), "string", Value("x"));
    raw("r0", field(1)->uid(), "number", Value(0.0));
    raw("r1", field(1)->uid(), "number", Value(3.0));
    raw("r0", field(3)->uid(), "bool_value", Value(false));
    raw("r0", field(5)->uid(), "list", Value("[]"));
    raw("r1", field(5)->uid(), "list", Value("null"));
    raw("r0", field(9)->uid(), "json", Value("{}"));
    raw("r2", field(8)->uid(), "json", Value(R"({"latitude":1.5,"longitude":2.5,"address":"A"})"));
    raw("r3", field(8)->uid(), "json", Value(R"({"address":"nowhere"})"));
    const QStringList fields = {field(0)->uid(), field(1)->uid(), field(3)->uid(), field(5)->uid(), field(9)->uid()};
    const QHash<QString, int> counts = await(records().countHolding("c1", fields, "org-1", all));
    // Field 1 reaches 2 because 0.0 counts beside 3.0. Fields 5 and 9 have rows but no real value,
    // and they are missing from the hash rather than present with 0, so read it with a default.
    EXPECT_EQ(counts, (QHash<QString, int>{{field(0)->uid(), 1}, {field(1)->uid(), 2}, {field(3)->uid(), 1}}));
    EXPECT_TRUE(await(records().countHolding("c1", {}, "org-1", all)).isEmpty());
    // Only "r2" has coordinates; an address alone, as in "r3", does not make a position.
    EXPECT_EQ(await(records().countPositioned("c1", {field(8)->uid()}, "org-1", all)),
              (QHash<QString, int>{{field(8)->uid(), 1}}));
    EXPECT_TRUE(await(records().countPositioned("c1", {}, "org-1", all)).isEmpty());
}

// A record is a misfit when it holds more files than the field allows or a file of the wrong kind.
// With "multiple" false, two images break both fields, while one video breaks only the image
// field, as "other" accepts any kind.
TEST_F(RecordLookupsTest, MisfitFilesBreakTheFieldsCountOrKind)
{
    const auto single = std::static_pointer_cast<const FileSchemaField>(
        readField(fieldJson("file", "Photo", 0, Json::parse(R"({"fileType":"image","multiple":false})"))));
    const auto anyKind = std::static_pointer_cast<const FileSchemaField>(
        readField(fieldJson("file", "Anything", 1, Json::parse(R"({"fileType":"other","multiple":false})"))));
    // This collection is "c-1", with a dash, not the "c1" of make(), so the records below are
    // built with recordData directly.
    storeCollection(makeCollection("c-1", "org-1", {single, anyKind}));
    const auto file = [](const char* type) {
        return std::string(R"({"name":"a","bucket":"organisations","path":"org-1/c-1/x/a","fileType":")") + type
               + R"(","uploaded":true})";
    };
    const std::vector<std::tuple<QString, std::string, bool, bool>> cases = {
        // record, json, misfit in the image field, misfit in the any-kind field
        {"two-images", R"({"files":[)" + file("image") + "," + file("image") + "]}", true, true},
        {"one-video", R"({"files":[)" + file("video") + "]}", true, false},
        {"one-image", R"({"files":[)" + file("image") + "]}", false, false},
        {"no-files", R"({"pendingRemoval":[]})", false, false},
        {"files-not-a-list", R"({"files":{"a":1}})", false, false},
        {"nameless-file", R"({"files":[{"path":"p","fileType":"video"}]})", false, false},
    };
    QSet<QString> image, other;
    for (const auto& [uid, json, inImage, inOther] : cases) {
        store(recordData(uid, "c-1", "org-1", {}, 1));
        // Both fields get the same JSON, so any difference in the answers comes from the field's
        // own rules. Content that does not read as a list of files is no misfit, nor is the video
        // entry that has only a path and a type.
        raw(uid, single->uid(), "json", Value(json));
        raw(uid, anyKind->uid(), "json", Value(json));
        if (inImage)
            image.insert(uid);
        if (inOther)
            other.insert(uid);
    }
    EXPECT_EQ(await(records().holdingMisfitFiles("c-1", single, "org-1", all)), image);
    EXPECT_EQ(await(records().holdingMisfitFiles("c-1", anyKind, "org-1", all)), other);
}

// Only records with a chat link qualify, so "by-hand" never appears although it has no text
// either. A stored empty text is enough for "empty-row" not to count as lacking the field. "fine"
// holds "oldx1", which the stale option "old_1" would match if its underscore were a wildcard.
TEST_F(RecordLookupsTest, NeedingRefillTakesChatRecordsLackingAFieldOrHoldingAStaleOption)
{
    store(linked("lacking", 1, "!a", "$1"));
    store(linked("empty-row", 2, "!a", "$2", {text("empty-row", "")}));
    store(make("by-hand", 3));
    store(linked("stale-single", 4, "!a", "$4", {text("stale-single", "t"), select("stale-single", "old_1")}));
    store(linked("stale-list", 5, "!a", "$5", {text("stale-list", "t"), multi("stale-list", {"keep", "gone"})}));
    store(linked("fine", 6, "!a", "$6", {text("fine", "t"), select("fine", "oldx1")}));
    QStringList many;
    for (int i = 0; i < 450; ++i)
        many.append(QStringLiteral("unused-%1").arg(i));
    // The one option in use comes last of 451, so a lookup that read only the first part of the
    // list would miss "stale-list".
    many.append("gone");
    const QHash<QString, QStringList> stale = {{field(4)->uid(), {"old_1"}}, {field(5)->uid(), many}};
    EXPECT_EQ(uidsOf(await(records().needingRefill({field(0)->uid()}, "c1", "org-1", all, {}))),
              (QStringList{"lacking"}));
    EXPECT_EQ(uidsOf(await(records().needingRefill({}, "c1", "org-1", all, stale))),
              (QStringList{"stale-list", "stale-single"}));
    // Both reasons together give the union of the two results above.
    EXPECT_EQ(uidsOf(await(records().needingRefill({field(0)->uid()}, "c1", "org-1", all, stale))),
              (QStringList{"stale-list", "stale-single", "lacking"}));
    EXPECT_TRUE(await(records().needingRefill({}, "c1", "org-1", all, {})).empty());
    // A field with an empty list of stale options selects nothing, just like no field at all.
    EXPECT_TRUE(await(records().needingRefill({}, "c1", "org-1", all, {{field(4)->uid(), {}}})).empty());
}

// SQLite limits the depth of an expression to 1000 by default, and one chain of 1200 OR terms
// would exceed it.
TEST_F(RecordLookupsTest, LongContactListsStayUnderTheExpressionDepthLimit)
{
    store(make("wanted", 1, {contacts("wanted", {"c-1100"})}));
    store(make("single", 2, {contact("single", "c-7")}));
    QSet<QString> uids;
    for (int i = 0; i < 1200; ++i)
        uids.insert(QStringLiteral("c-%1").arg(i));
    // QSet has no fixed order, so the two matching uids may land anywhere in the list. The newer
    // "single" must still win the only place, which means the limit has to hold across the whole
    // list.
    EXPECT_EQ(uidsOf(await(records().linkedToContacts("c1", uids, 1, "org-1", all))), (QStringList{"single"}));
    EXPECT_EQ(uidsOf(await(records().linkedToContacts("c1", uids, 5, "org-1", all))),
              (QStringList{"single", "wanted"}));
}

// Unlike the lookups above, this one takes neither scope nor collection and also reads deleted
// records: "r2" is deleted, yet its d.png counts. The path decides, not the record holding it,
// since d.png lies under r1's folder. The organisation still matters: f.png has a fitting path but
// belongs to a record of "org-2".
TEST_F(RecordLookupsTest, ReferencedFilePathsKeepDeletedRecordsUnderThePrefix)
{
    // Joins entries that are already JSON objects; nothing is escaped here.
    const auto files = [](std::vector<std::string> entries) {
        std::string out = R"({"files":[)";
        for (std::size_t i = 0; i < entries.size(); ++i)
            out += (i ? "," : "") + entries[i];
        return out + "]}";
    };
    store(make("r1", 1));
    auto gone = make("r2", 2);
    gone.deletedOn = at(3);
    store(gone);
    store(make("r10", 4));
    store(recordData("r9", "c1", "org-2", {}, 5));
    const QString f = field(9)->uid();
    // A file without a bucket counts like one in "organisations", while c.png in "users" is left
    // out.
    raw("r1", f, "json",
        Value(files({R"({"path":"org-1/c1/r1/a.png","bucket":"organisations"})", R"({"path":"org-1/c1/r1/b.png"})",
                     R"({"path":"org-1/c1/r1/c.png","bucket":"users"})"})));
    raw("r2", f, "json", Value(files({R"({"path":"org-1/c1/r1/d.png","bucket":"organisations"})"})));
    raw("r10", f, "json", Value(files({R"({"path":"org-1/c1/r10/e.png"})"})));
    raw("r9", f, "json", Value(files({R"({"path":"org-1/c1/r1/f.png"})"})));
    // The closing slash of the prefix keeps "r10" from passing as "r1".
    EXPECT_EQ(await(records().referencedFilePaths("org-1", "org-1/c1/r1/")),
              (QSet<QString>{"org-1/c1/r1/a.png", "org-1/c1/r1/b.png", "org-1/c1/r1/d.png"}));
    EXPECT_EQ(await(records().referencedFilePaths("org-1", "örg/")), QSet<QString>{});
}

// Works on the mapped record alone, with no query. Lists are flattened in place and duplicates
// stay, so "c1" appears twice; the text "c5" is not a contact value and is ignored. A caller that
// needs distinct uids must remove repeats itself.
TEST_F(RecordLookupsTest, ReferencedContactUidsFollowValueOrder)
{
    const Record r = Record::make(make("r", 1, {contact("r", "c1"), text("r", "c5"), contacts("r", {"c2", "c1"})}));
    EXPECT_EQ(CollectionRecordDataAccess::referencedContactUids(r), (QStringList{"c1", "c2", "c1"}));
}

} // namespace
} // namespace pellum::test
