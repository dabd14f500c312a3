// The record and value tables, and the review scopes over them.

#include "core/async/Scheduler.h"
#include "core/errors/Errors.h"
#include "services/collection/data/enums/EntitySort.h"
#include "services/collection/data/enums/PendingReviewName.h"
#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/collection/StoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

// Each test stores records of collection c1 through `storeRecord`, repository calls or plain SQL,
// acts on them through `repo()`, and compares what comes back with values rebuilt by `sampleValue`
// from the same field, record uid and variant. Reads and writes return futures, so a test awaits
// each one before it looks at the tables. Columns are checked with `query` and `scalar`, which go
// round the repository and so show what is really stored. Counts of write turns and a statement
// observer show how the work was done, not just its result. The review scope tests further down
// build on this class and run the scopes' SQL over a fixed set of records and changes.
class StoreRecordsTest : public EveryKindStoreTest
{
protected:
    std::vector<FieldValuePtr> everyValue(const QString& entity, int variant = 0) const
    {
        // The sort below compares uids as text, so c1-f10 to c1-f13 come before c1-f2. A position
        // in the returned list is therefore not the field's index in the collection.
        std::vector<FieldValuePtr> values;
        for (const SchemaFieldPtr& f : m_collection->fields())
            values.push_back(sampleValue(f, entity, variant));
        // The order of a read: by field uid.
        std::sort(values.begin(), values.end(),
                  [](const FieldValuePtr& a, const FieldValuePtr& b) { return a->fieldUid() < b->fieldUid(); });
        return values;
    }
    //! Every reviewed record of c1 in org-1.
    static EntityQuery page()
    {
        // Neither a sort nor a limit is set here; a test that checks positions sets the sort on
        // its copy first.
        EntityQuery q;
        q.organisation = "org-1";
        q.scope = ReviewScope::reviewedOnly();
        q.entityTypeUids = {"c1"};
        return q;
    }
    // Turns an empty select into an exception, so callers work on a plain Record. The error is a
    // `StateError`, the same type a failing field lookup gives; a test that must tell the two
    // apart has to compare the message.
    Record read(const QString& uid)
    {
        auto record = await(repo().records().select(Value(uid)));
        if (!record)
            throw StateError("no record " + uid.toStdString());
        return *record;
    }
};

TEST_F(StoreRecordsTest, ARecordOfEveryKindReadsBackEqual)
{
    Record::Make full = recordData("r1", "c1", "org-1", everyValue("r1"));
    // Larger than 32 bits can hold, so an id narrowed anywhere on the way to the table or back
    // would break the equality below.
    full.id = 4'000'000'000'123;
    full.seqNo = 17;
    full.reference = "OR-17";
    full.updatedAt = at(1700000300);
    full.createdByUid = "u1";
    full.updatedByUid = "u2";
    full.deletedOn = at(1700000400);
    full.chats = {RecordChat{"!room:x", "$event", "u1", at(1700000050), std::nullopt},
                  RecordChat{"!room:y", "$other", "u2", at(1700000060), at(1700000070)}};
    full.reviewed = false;
    full.run = "run-1";
    full.conversation = "conv-1";
    full.pendingReview = PendingReview::accept;
    // The set holds two field uids and the name `__chats`, given out of order; the stored text is
    // checked for its own order below.
    full.dirtyFields = QSet<QString>{"c1-f3", "__chats", "c1-f10"};
    full.localRev = 3;
    const Record record = Record::make(full);
    storeRecord(record);

    const Record back = read("r1");
    EXPECT_EQ(back, record);
    // Checked by itself, so the test does not rest on the comparison of records taking this number
    // in.
    EXPECT_EQ(back.data().localRev, 3);
    // The set has no order of its own, but its stored form is sorted as text: `_` comes before
    // `c`, and c1-f10 before c1-f3 because 1 comes before 3. The queries here need no WHERE, since
    // r1 is the only record.
    EXPECT_EQ(scalar("SELECT dirty_fields FROM collection_records").toText(), R"(["__chats","c1-f10","c1-f3"])");
    EXPECT_EQ(scalar("SELECT pending_review FROM collection_records").toText(), "accept");
    // One row for each of the fourteen kinds of field.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_record_field_values").toInt(), 14);
}

TEST_F(StoreRecordsTest, RecordEdgeCasesReadBackAsStored)
{
    // No values, no chats, no id, no sequence number, no dirty set.
    storeRecord(Record::make(recordData("bare", "c1", "org-1")));
    // A second record without id and number, so that several such rows must be able to stand side
    // by side.
    storeRecord(Record::make(recordData("bare2", "c1", "org-1")));
    Record::Make clean = recordData("clean", "c1", "org-1");
    // An empty set is not the same as no set: this one is stored as `[]` and reads back as a set
    // with nothing in it, while the bare record's column is NULL and reads back as no set at all.
    clean.dirtyFields = QSet<QString>{};
    storeRecord(Record::make(clean));
    Record::Make fine = recordData("fine", "c1", "org-1");
    fine.createdAt = at(1700000000) + std::chrono::milliseconds(750);
    storeRecord(Record::make(fine));

    const Record bare = read("bare");
    EXPECT_TRUE(bare.values().empty());
    EXPECT_TRUE(bare.chats().empty());
    EXPECT_EQ(scalar("SELECT chats FROM collection_records WHERE uid = 'bare'").toText(), "[]");
    // All four records stored above count: a missing id or number must be NULL, not 0.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_records WHERE id IS NULL AND seq_no IS NULL").toInt(), 4);
    EXPECT_FALSE(bare.data().dirtyFields);
    EXPECT_TRUE(scalar("SELECT dirty_fields FROM collection_records WHERE uid = 'bare'").isNull());
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(read("clean").data().dirtyFields);
    EXPECT_TRUE(read("clean").data().dirtyFields->isEmpty());
    EXPECT_EQ(scalar("SELECT dirty_fields FROM collection_records WHERE uid = 'clean'").toText(), "[]");
    // The fraction is cut off, not rounded: 1700000000.750 comes back as 1700000000, where
    // rounding would give 1700000001.
    EXPECT_EQ(read("fine").data().createdAt, at(1700000000));
}

TEST_F(StoreRecordsTest, ValueColumnsFollowTheirKind)
{
    storeRecord(Record::make(recordData("r1", "c1", "org-1")));
    const SchemaFieldPtr& number = field(1);
    const SchemaFieldPtr& boolean = field(3);
    const SchemaFieldPtr& location = field(8);
    // The unit passed with this number is not kept: the column is NULL below, and the value read
    // back has no `unitId`.
    await(repo().recordValues().insert(std::make_shared<NumberFieldValue>(FieldValue::fresh(number, "r1"), 3.0,
                                                                          QStringLiteral("lb"))));
    await(repo().recordValues().insert(sampleValue(location, "r1")));
    // A row with nothing but its keys, written by SQL because it stands for a value with no
    // content. Reading it must fall back to the field's default.
    query("INSERT INTO collection_record_field_values (entity, field) VALUES ('r1', ?)", {Value(boolean->uid())});

    EXPECT_TRUE(scalar("SELECT unit FROM collection_record_field_values WHERE field = ?", {Value(number->uid())}).isNull());
    // A location keeps its address and viewport in the json column and leaves the location column
    // NULL, while latitude and longitude can still be selected as columns.
    const auto row = query("SELECT latitude, longitude, location, json FROM collection_record_field_values WHERE field = ?",
                           {Value(location->uid())});
    EXPECT_DOUBLE_EQ(row[0].at("latitude").toReal(), 52.5);
    EXPECT_DOUBLE_EQ(row[0].at("longitude").toReal(), 13.25);
    EXPECT_TRUE(row[0].at("location").isNull());
    const Json json = Json::parse(row[0].at("json").toText());
    EXPECT_EQ(json["address"], "Main Street 0");
    EXPECT_TRUE(json.contains("viewport"));
    // Only the json text is changed, yet the latitude column must then give 1.25 instead of 52.5.
    // The column follows the json, so the two cannot drift apart.
    query(R"(UPDATE collection_record_field_values SET json = json_set(json, '$.latitude', 1.25) WHERE field = ?)",
          {Value(location->uid())});
    EXPECT_DOUBLE_EQ(
        scalar("SELECT latitude FROM collection_record_field_values WHERE field = ?", {Value(location->uid())}).toReal(),
        1.25);

    const Record back = read("r1");
    // The number, the location and the boolean row written by SQL.
    ASSERT_EQ(back.values().size(), 3u);
    // The field uid is checked before each cast, because a `static_cast` to the wrong kind of
    // value would be undefined behaviour and not a failed test.
    for (const FieldValuePtr& v : back.values()) {
        if (v->fieldUid() == boolean->uid()) {
            EXPECT_TRUE(static_cast<const BooleanValue&>(*v).flag()); // the field's default
        }
        if (v->fieldUid() == number->uid()) {
            EXPECT_FALSE(static_cast<const NumberFieldValue&>(*v).unitId());
        }
    }
}

TEST_F(StoreRecordsTest, AValueOfAFieldTheLookupDoesNotKnowFailsTheRead)
{
    storeRecord(Record::make(recordData("r1", "c1", "org-1", {sampleValue(field(0), "r1")})));
    // Only the lookup forgets the field. Its row and the stored value remain, so the read finds
    // the value and cannot tell what kind it is.
    m_known.erase(field(0)->uid());
    // Reading one record and reading a page must fail alike, instead of leaving the value out of
    // the result.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"one record", [this] { read("r1"); }},
        {"a page", [this] { await(repo().records().getEntities(page())); }},
    };
    for (const auto& [what, call] : reads) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "the read should fail";
        } catch (const StateError& error) {
            // The text matters as much as the type: `read` also throws a `StateError` when the
            // record itself is not found, and that must not pass for this failure.
            EXPECT_EQ(std::string(error.what()), "Field not found: c1-f0");
        }
    }
}

TEST_F(StoreRecordsTest, APageReadsTheValuesOfAllItsRecordsInOneStatement)
{
    // Numbered so that the page (newest number first) is not the uids' order.
    const std::vector<std::pair<QString, int>> stored = {{"r-b", 1}, {"r-c", 2}, {"r-a", 3}};
    // The record's number doubles as the variant of its values, so r-b and r-a are stored with
    // different variants. r-c has no values and lands in the middle of the page, where values
    // matched by position instead of by record would slip to a neighbour.
    for (const auto& [uid, number] : stored) {
        Record::Make m = recordData(uid, "c1", "org-1", uid == "r-c" ? std::vector<FieldValuePtr>{} : everyValue(uid, number));
        m.seqNo = number;
        storeRecord(Record::make(m));
    }
    int valueReads = 0;
    // Set after the records are stored, so that their own statements on the value table are not
    // counted.
    m_database->database().connection().setStatementObserver([&](const database::Statement& s) {
        if (s.sql.find("collection_record_field_values") != std::string::npos)
            ++valueReads;
    });
    EntityQuery q = page();
    q.sort = EntitySort::numberDesc;
    const std::vector<Record> records = await(repo().records().getEntities(q));
    // The observer holds a reference to a local counter, so it is taken off before the test ends,
    // and only after the awaited read is done.
    m_database->database().connection().setStatementObserver(nullptr);
    EXPECT_EQ(valueReads, 1);
    ASSERT_EQ(records.size(), 3u);
    // By uid the order would be r-a, r-b, r-c; by falling number r-c comes before r-b. A page that
    // had kept the uids' order would fail here.
    const std::vector<std::pair<QString, int>> shown = {{"r-a", 3}, {"r-c", 2}, {"r-b", 1}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& [uid, number] = shown[i];
        SCOPED_TRACE(uid.toStdString());
        EXPECT_EQ(records[i].uid(), uid);
        const std::vector<FieldValuePtr> want = uid == "r-c" ? std::vector<FieldValuePtr>{} : everyValue(uid, number);
        ASSERT_EQ(records[i].values().size(), want.size());
        for (std::size_t v = 0; v < want.size(); ++v) {
            EXPECT_TRUE(sameValues(records[i].values()[v], want[v])) << v;
            // The owner is checked as well as the content, so a value handed to the wrong record
            // shows up.
            EXPECT_EQ(records[i].values()[v]->entity(), uid);
        }
    }
}

TEST_F(StoreRecordsTest, APageOfManyRecordsGivesEachItsOwnValuesWhateverTheParts)
{
    // The template for the copies below: one record with values of the first two fields and no
    // sequence number.
    storeRecord(Record::make(recordData("r0", "c1", "org-1", {sampleValue(field(0), "r0"), sampleValue(field(1), "r0")})));
    constexpr int kRows = 700;
    // A subquery that yields the numbers 1 to 700. Joined with the single row of r0 it gives 700
    // copies in one statement.
    const std::string numbers =
        "(WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " + std::to_string(kRows) + ") SELECT n FROM c)";
    // Copy n gets the uid `m-` and n padded to four digits, such as m-0007, and n as its sequence
    // number. The checks below build the same uid with `arg(n, 4, 10, '0')`, so the two forms have
    // to change together.
    query("INSERT INTO collection_records (uid, seq_no, organisation, collection, created_at, reviewed, chats, local_rev) "
          "SELECT printf('m-%04d', n), n, organisation, collection, created_at, reviewed, chats, local_rev "
          "FROM collection_records, " + numbers + " WHERE uid = 'r0'");
    // Record n has n % 3 of r0's values: some none, some one, some two.
    query("INSERT INTO collection_record_field_values (entity, field, string, list, number, unit, currency, bool_value, "
          "date, json, location, created_at, updated_at) SELECT printf('m-%04d', n), field, string, list, number, unit, "
          "currency, bool_value, date, json, location, created_at, updated_at FROM collection_record_field_values, "
          + numbers + " WHERE entity = 'r0' AND (field = ? AND n % 3 > 0 OR field = ? AND n % 3 = 2)",
          {Value(field(0)->uid()), Value(field(1)->uid())});
    EntityQuery q = page();
    q.sort = EntitySort::numberDesc;
    const std::vector<Record> records = await(repo().records().getEntities(q));
    // All 701 records come back in a single page: the copies and r0 itself.
    ASSERT_EQ(records.size(), std::size_t(kRows + 1));
    EXPECT_EQ(records[0].uid(), "r0") << "without a number it comes first";
    EXPECT_EQ(records[0].values().size(), 2u);
    for (int i = 0; i < kRows; ++i) {
        // The first copy on the page has the highest number: i = 0 is n = 700 at position 1, and i
        // = 699 is n = 1 at position 700.
        const int n = kRows - i;
        const Record& r = records[std::size_t(i + 1)];
        ASSERT_EQ(r.uid(), QStringLiteral("m-%1").arg(n, 4, 10, QLatin1Char('0')));
        // The count changes from one record to the next: 700 has one value, 699 none and 698 two.
        // A value placed one record too far is therefore noticed at once, wherever the read splits
        // its work.
        ASSERT_EQ(r.values().size(), std::size_t(n % 3)) << n;
        for (std::size_t v = 0; v < r.values().size(); ++v) {
            EXPECT_EQ(r.values()[v]->entity(), r.uid());
            // A record with one value has that of the first field, and one with two has both, in
            // the order of their uids.
            EXPECT_EQ(r.values()[v]->fieldUid(), field(int(v))->uid());
        }
    }
}

TEST_F(StoreRecordsTest, ValuesOfSeveralRecordsComeInTheOrderAskedEvenForRepeatsAndUnknownUids)
{
    storeRecord(Record::make(recordData("r1", "c1", "org-1", everyValue("r1", 1))));
    storeRecord(Record::make(recordData("r2", "c1", "org-1", {sampleValue(field(2), "r2", 2)})));
    // The answer runs parallel to the request: a repeated uid gets its full list each time, and an
    // unknown one gets an empty list in its place, so a caller can pair the two by index.
    const auto lists = await(repo().recordValues().getRecordFieldValuesByRecords({"r2", "nowhere", "r1", "r2"}));
    ASSERT_EQ(lists.size(), 4u);
    const std::vector<std::vector<FieldValuePtr>> want = {
        {sampleValue(field(2), "r2", 2)}, {}, everyValue("r1", 1), {sampleValue(field(2), "r2", 2)}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(lists[i].size(), want[i].size()) << i;
        for (std::size_t v = 0; v < want[i].size(); ++v)
            EXPECT_TRUE(sameValues(lists[i][v], want[i][v])) << i << " " << v;
    }
    // Asking for nothing gives an empty answer, not an error.
    EXPECT_TRUE(await(repo().recordValues().getRecordFieldValuesByRecords({})).empty());
}

TEST_F(StoreRecordsTest, TheReviewStatesOfABigSelectionAreReadInAFewStatements)
{
    storeRecord(Record::make(recordData("r1", "c1", "org-1")));
    constexpr int kRows = 4100;
    // Each property follows a different divisor, so the records mix them in many ways. Number 35
    // is reviewed (odd), created by u2 (35 % 3), pending rejection (by 5) and deleted (by 7). A
    // CASE without ELSE gives NULL for the others.
    query("INSERT INTO collection_records (uid, organisation, collection, created_at, reviewed, created_by, "
          "pending_review, deleted_on, chats, local_rev) SELECT 'b-' || n, organisation, collection, created_at, n % 2, "
          "'u' || (n % 3), CASE WHEN n % 5 = 0 THEN 'reject' END, CASE WHEN n % 7 = 0 THEN 1700000000 END, chats, "
          "local_rev FROM collection_records, (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
          "SELECT n FROM c) WHERE uid = 'r1'",
          {Value(kRows)});
    QStringList asked;
    for (int n = 1; n <= kRows; ++n)
        asked << QStringLiteral("b-%1").arg(n);
    // Two repeats and one unknown uid. The answer is a hash by uid, so the repeats fall together
    // and the unknown one has no entry: 4103 asked, 4100 returned.
    asked << "b-3" << "nowhere" << "b-3";
    int statements = 0;
    m_database->database().connection().setStatementObserver([&](const database::Statement&) { ++statements; });
    const QHash<QString, RecordReviewState> states = await(repo().records().reviewStatesOf(asked));
    m_database->database().connection().setStatementObserver(nullptr);
    // Every statement counts here, whatever table it reads. At two hundred uids a statement, 4100
    // would already take 21.
    EXPECT_LE(statements, 4) << "not one per couple of hundred uids";
    ASSERT_EQ(states.size(), kRows);
    for (int n = 1; n <= kRows; ++n) {
        // After the collection and the creator come three flags: pending rejection, reviewed,
        // deleted. For n = 35 that is c1, u2 and three times true.
        const RecordReviewState want{"c1", QStringLiteral("u%1").arg(n % 3), n % 5 == 0, n % 2 == 1, n % 7 == 0};
        EXPECT_EQ(states.value(QStringLiteral("b-%1").arg(n)), want) << n;
    }
}

TEST_F(StoreRecordsTest, UidsThatJsonMustEscapeAreFoundByTheReadsOfManyRecords)
{
    // Quotes, backslashes and control characters have to be escaped in JSON; the non-ASCII uid
    // checks the encoding. The last one is put together from a `QChar` because in the literal
    // `"\x01ctl"` the c would be read as another hex digit.
    const QStringList odd = {"quote\"d", "back\\slash", "tab\there", QString::fromUtf8("Älvsjö-✓"), "new\nline",
                             QString(QChar(0x01)) + "ctl"};
    for (const QString& uid : odd)
        storeRecord(Record::make(recordData(uid, "c1", "org-1", {sampleValue(field(0), uid)})));
    const auto states = await(repo().records().reviewStatesOf(odd));
    const auto values = await(repo().recordValues().getRecordFieldValuesByRecords(odd));
    ASSERT_EQ(values.size(), std::size_t(odd.size()));
    // Both reads are checked for each uid: a state under exactly that key, and the value at that
    // position of the request.
    for (qsizetype i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(odd[i].toStdString());
        EXPECT_TRUE(states.contains(odd[i]));
        ASSERT_EQ(values[std::size_t(i)].size(), 1u);
        EXPECT_TRUE(sameValues(values[std::size_t(i)][0], sampleValue(field(0), odd[i])));
    }
}

TEST_F(StoreRecordsTest, ReplacingValuesLeavesExactlyTheNewOnesInOneTurn)
{
    const FieldValuePtr oldA = sampleValue(field(0), "r1", 0);
    const FieldValuePtr c = sampleValue(field(2), "r1", 0);
    // The replacement below meets all three cases: field 0 has an old and a new value, field 2
    // only an old one, and field 1 only a new one. r2 must come through untouched.
    storeRecord(Record::make(recordData("r1", "c1", "org-1", {oldA, c})));
    storeRecord(Record::make(recordData("r2", "c1", "org-1", {sampleValue(field(0), "r2")})));
    const FieldValuePtr newA = sampleValue(field(0), "r1", 4);
    const FieldValuePtr b = sampleValue(field(1), "r1", 4);
    // Read after the records are stored, so that only turns taken by the replacement are counted.
    const int before = turns();
    await(repo().recordValues().replaceForRecord("r1", {newA, b}));
    EXPECT_EQ(turns(), before + 1);
    const auto values = await(repo().recordValues().getRecordFieldValuesByRecord("r1"));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(sameValues(values[0], newA));
    // Shows that the two variants really differ; otherwise the line above would also pass if the
    // old value had stayed.
    EXPECT_FALSE(sameValues(values[0], oldA));
    EXPECT_TRUE(sameValues(values[1], b));
    EXPECT_EQ(await(repo().recordValues().getRecordFieldValuesByRecord("r2")).size(), 1u);

    // An empty list is a valid replacement and clears the record.
    await(repo().recordValues().replaceForRecord("r1", {}));
    EXPECT_TRUE(await(repo().recordValues().getRecordFieldValuesByRecord("r1")).empty());
}

// A read the UI thread asks for while values are being replaced (as a screen does when a
// pull rewrites a record it shows) sees the old values or the new ones, never a record
// without any. The read is asked for once the deletion has gone to the worker.
TEST_F(StoreRecordsTest, AReadWhileValuesAreReplacedSeesTheOldOrTheNewNeverNone)
{
    using Replace = std::function<Future<void>(const QString&, std::vector<FieldValuePtr>)>;
    // Both ways of replacing go through the same scenario, each with a record of its own. The
    // wrappers give them one signature.
    const std::vector<std::pair<QString, Replace>> replacements = {
        {"r1", [&](const QString& uid, std::vector<FieldValuePtr> values) {
             return repo().recordValues().replaceForRecord(uid, std::move(values));
         }},
        {"r2", [&](const QString& uid, std::vector<FieldValuePtr> values) {
             return repo().recordValues().replaceForNewRecords({uid}, std::move(values));
         }},
    };
    for (const auto& [uid, replace] : replacements) {
        SCOPED_TRACE(uid.toStdString());
        storeRecord(Record::make(recordData(uid, "c1", "org-1", {sampleValue(field(0), uid, 0), sampleValue(field(2), uid, 0)})));
        const FieldValuePtr newA = sampleValue(field(0), uid, 4);
        const FieldValuePtr b = sampleValue(field(1), uid, 4);
        // Empty until the posted task has asked for the read; the future exists only from then on.
        std::optional<Future<std::vector<FieldValuePtr>>> seen;
        bool asked = false;
        m_database->database().connection().setStatementObserver([&](const database::Statement& s) {
            // Lets through just the first statement that begins with DELETE and names the value
            // table, so one read is asked for in each round.
            if (asked || s.sql.rfind("DELETE", 0) != 0 || s.sql.find("collection_record_field_values") == std::string::npos)
                return;
            asked = true;
            // Posted instead of called here, so the read starts as a task of its own and not from
            // inside the observer. The task uses `seen` and `uid` by reference, and the wait below
            // keeps them alive until it has run.
            async::Scheduler::post([&] { seen.emplace(repo().recordValues().getRecordFieldValuesByRecord(uid)); });
        });
        await(replace(uid, {newA, b}));
        m_database->database().connection().setStatementObserver(nullptr);
        // Without a deletion seen, no read would have overlapped the replacement and the checks
        // below would prove nothing.
        ASSERT_TRUE(asked);
        // The replacement may finish before the posted task has had its turn, so the test first
        // waits for the future to exist and then for its result.
        ASSERT_TRUE(spinUntil([&] { return seen.has_value(); }));
        const std::vector<FieldValuePtr> values = await(*seen);
        // The record must not appear empty or half written: this read, asked for after the
        // deletion was issued, has to give both new values.
        ASSERT_EQ(values.size(), 2u);
        EXPECT_TRUE(sameValues(values[0], newA));
        EXPECT_TRUE(sameValues(values[1], b));
    }
}

TEST_F(StoreRecordsTest, AFailedReplaceLeavesTheOldValues)
{
    const FieldValuePtr a = sampleValue(field(0), "r1");
    storeRecord(Record::make(recordData("r1", "c1", "org-1", {a})));
    // A value of a field that has no row: its insert breaks the foreign key, after the delete.
    auto ghost = SchemaField::create(FieldType::text, "c1", 20);
    // The good value stands first, so the failure comes from the second one, with the deletion and
    // possibly one insert already made.
    EXPECT_ANY_THROW(await(repo().recordValues().replaceForRecord(
        "r1", {sampleValue(field(1), "r1"), std::make_shared<TextFieldValue>(FieldValue::fresh(ghost, "r1"), "x")})));
    const auto values = await(repo().recordValues().getRecordFieldValuesByRecord("r1"));
    ASSERT_EQ(values.size(), 1u);
    // The count alone would not be enough, since the new value of field 1 left by itself would
    // also make one row. The content shows that the old row is back.
    EXPECT_TRUE(sameValues(values[0], a));
}

TEST_F(StoreRecordsTest, ReplacingTheValuesOfNewRecordsLeavesExactlyTheirNewOnesInOneTurn)
{
    // r1 holds rows from an older write; r2 none; r3 is not among the records written.
    storeRecord(Record::make(recordData("r1", "c1", "org-1", {sampleValue(field(0), "r1", 0), sampleValue(field(2), "r1", 0)})));
    storeRecord(Record::make(recordData("r2", "c1", "org-1")));
    storeRecord(Record::make(recordData("r3", "c1", "org-1", {sampleValue(field(0), "r3", 0)})));
    // Two values for the same record and field. In the list below `later` comes after `first` and
    // must win.
    const FieldValuePtr first = sampleValue(field(0), "r1", 3);
    const FieldValuePtr later = sampleValue(field(0), "r1", 4);
    const FieldValuePtr b = sampleValue(field(1), "r1", 4);
    const FieldValuePtr r2 = sampleValue(field(1), "r2", 4);
    const int before = turns();
    // One flat list serves several records: each value goes to the record named by its entity, and
    // the values of r1 and r2 may be mixed. The uids say whose old rows are removed.
    await(repo().recordValues().replaceForNewRecords({"r1", "r2"}, {first, b, r2, later}));
    EXPECT_EQ(turns(), before + 1);
    const auto values = await(repo().recordValues().getRecordFieldValuesByRecords({"r1", "r2", "r3"}));
    ASSERT_EQ(values.size(), 3u);
    // The old value of field 2 is gone, and field 0 has one row even though it was given twice.
    ASSERT_EQ(values[0].size(), 2u);
    EXPECT_TRUE(sameValues(values[0][0], later));
    EXPECT_FALSE(sameValues(values[0][0], first));
    EXPECT_TRUE(sameValues(values[0][1], b));
    ASSERT_EQ(values[1].size(), 1u);
    EXPECT_TRUE(sameValues(values[1][0], r2));
    // r3 was not among the uids, so its old value stays.
    ASSERT_EQ(values[2].size(), 1u);
    EXPECT_TRUE(sameValues(values[2][0], sampleValue(field(0), "r3", 0)));

    // A value that cannot be written (its field has no row) leaves every old row.
    auto ghost = SchemaField::create(FieldType::text, "c1", 20);
    // The value for r3 could be written by itself, but it shares the turn with one for r1 that
    // cannot, so neither record may change.
    EXPECT_ANY_THROW(await(repo().recordValues().replaceForNewRecords(
        {"r1", "r3"}, {sampleValue(field(2), "r3"), std::make_shared<TextFieldValue>(FieldValue::fresh(ghost, "r1"), "x")})));
    // The two values from the first replacement; r3 below still has its single old one.
    EXPECT_EQ(await(repo().recordValues().getRecordFieldValuesByRecord("r1")).size(), 2u);
    EXPECT_EQ(await(repo().recordValues().getRecordFieldValuesByRecord("r3")).size(), 1u);
}

TEST_F(StoreRecordsTest, ANewRecordGoesInWithItsValuesAndSearchRowInOneTurnOrNotAtAll)
{
    const int before = turns();
    // The record, its two values and its search row have to share a single write turn, so nothing
    // else can write between them.
    await(repo().records().insertNew(
        Record::make(recordData("r1", "c1", "org-1", {sampleValue(field(0), "r1"), sampleValue(field(1), "r1")}))));
    EXPECT_EQ(turns(), before + 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'r1'").toInt(), 1);
    const auto values = await(repo().recordValues().getRecordFieldValuesByRecord("r1"));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(sameValues(values[0], sampleValue(field(0), "r1")));
    EXPECT_TRUE(sameValues(values[1], sampleValue(field(1), "r1")));
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search WHERE record_uid = 'r1'").toInt(), 1);

    // A value whose field has no row breaks the foreign key after the row went in: the
    // row, its other values and its search row go with it.
    auto ghost = SchemaField::create(FieldType::text, "c1", 20);
    EXPECT_ANY_THROW(await(repo().records().insertNew(Record::make(recordData(
        "r2", "c1", "org-1", {sampleValue(field(0), "r2"), std::make_shared<TextFieldValue>(FieldValue::fresh(ghost, "r2"), "x")})))));
    // Each table is checked separately, because a rollback that covered only the values would
    // leave a record, or a search entry, with nothing behind it.
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'r2'").toInt(), 0);
    EXPECT_TRUE(await(repo().recordValues().getRecordFieldValuesByRecord("r2")).empty());
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search WHERE record_uid = 'r2'").toInt(), 0);
}

TEST_F(StoreRecordsTest, GenericUpdateLeavesTheBookkeepingColumns)
{
    Record::Make m = recordData("r1", "c1", "org-1");
    m.reviewed = false;
    m.pendingReview = PendingReview::reject;
    m.localRev = 6;
    m.dirtyFields = QSet<QString>{"c1-f0"};
    storeRecord(Record::make(m));
    // The copy changes all four bookkeeping properties as well as the reference, so any column the
    // update wrongly writes shows up in the row.
    Record::Make edited = m;
    edited.reviewed = true;
    edited.pendingReview.reset();
    edited.localRev = 0;
    edited.dirtyFields.reset();
    edited.reference = "changed";
    // The result is the number of rows changed.
    EXPECT_EQ(await(repo().records().update(Record::make(edited))), 1);
    const auto row = query("SELECT reference, reviewed, pending_review, local_rev, dirty_fields FROM collection_records");
    EXPECT_EQ(row[0].at("reference").toText(), "changed");
    // Still 0 although the edited record says reviewed; the update drops such changes silently,
    // without an error. A caller that means to change these columns needs another way to do it.
    EXPECT_EQ(row[0].at("reviewed").toInt(), 0);
    EXPECT_EQ(row[0].at("pending_review").toText(), "reject");
    EXPECT_EQ(row[0].at("local_rev").toInt(), 6);
    EXPECT_EQ(row[0].at("dirty_fields").toText(), R"(["c1-f0"])");
}

TEST_F(StoreRecordsTest, BadStoredBookkeepingFailsTheRead)
{
    storeRecord(Record::make(recordData("r1", "c1", "org-1")));
    // The order matters: each statement repairs the column broken by the one before it, so every
    // failure has a single cause. The bad values are an object where a list of chats belongs, an
    // unknown review name, and text that is not JSON.
    for (const char* update : {"UPDATE collection_records SET chats = '{\"a\":1}'",
                               "UPDATE collection_records SET chats = '[]', pending_review = 'maybe'",
                               "UPDATE collection_records SET pending_review = NULL, dirty_fields = 'x'"}) {
        SCOPED_TRACE(update);
        query(update);
        EXPECT_ANY_THROW(read("r1"));
    }
}

TEST(StoreEnumsTest, TextForms)
{
    // The text form carries the type's name, while `pendingReviewName` gives the bare word that
    // the column holds.
    EXPECT_EQ(toString(PendingReview::accept), "PendingReview.accept");
    EXPECT_EQ(pendingReviewName(PendingReview::reject), "reject");
    EXPECT_EQ(pendingReviewFromName("accept"), PendingReview::accept);
    // Names are matched by case, and an unknown one is an error rather than an empty result.
    EXPECT_THROW(pendingReviewFromName("Accept"), FormatError);
    // Compared by position with `kAllEntitySorts`, so a new sort needs its name at the same place
    // in this list.
    const QStringList names{"numberDesc", "createdAtAsc", "createdAtDesc", "updatedAtAsc",
                            "updatedAtDesc", "referenceAsc", "referenceDesc", "nearby"};
    ASSERT_EQ(kAllEntitySorts.size(), std::size_t(names.size()));
    for (std::size_t i = 0; i < kAllEntitySorts.size(); ++i)
        EXPECT_EQ(toString(kAllEntitySorts[i]), "EntitySort." + names[int(i)]);
}

// --- review scopes ---

class ReviewScopeTest : public StoreRecordsTest
{
protected:
    void SetUp() override
    {
        // The database and collection c1 have to exist before any record can be stored.
        StoreRecordsTest::SetUp();
        struct Row
        {
            const char* uid;
            bool reviewed;
            const char* by;
            std::optional<PendingReview> pending;
        };
        // All records belong to org-1 and differ in reviewed, creator and pending decision. b, d
        // and k are pending rejection, and f is pending acceptance, which must not hide it.
        const Row rows[] = {
            {"a", true, "u2", {}},          {"b", true, "u2", PendingReview::reject},
            {"c", false, "u1", {}},         {"d", false, "u1", PendingReview::reject},
            {"e", false, "u2", {}},         {"f", true, "u1", PendingReview::accept},
            {"g", true, "u2", {}},          {"h", false, "u2", {}},
            {"i", true, "u2", {}},          {"j", true, "u2", {}},
            {"k", true, "u2", PendingReview::reject},
        };
        for (const Row& r : rows) {
            Record::Make m = recordData(r.uid, "c1", "org-1");
            m.reviewed = r.reviewed;
            m.createdByUid = QString::fromLatin1(r.by);
            m.pendingReview = r.pending;
            storeRecord(Record::make(m));
        }
        // Each change probes one condition for u1 in org-1: g has two open ones and the later
        // counts, the failed one on h is still open, the saved one on i is not, j's belongs to
        // org-2, k is pending rejection in spite of its change, and a's was made by u2.
        change("x1", "g", "org-1", "u1", "pending", 100);
        change("x2", "g", "org-1", "u1", "pending", 200);
        change("x3", "h", "org-1", "u1", "failed", 150);
        change("x4", "i", "org-1", "u1", "saved", 300);
        change("x5", "j", "org-2", "u1", "pending", 400);
        change("x6", "k", "org-1", "u1", "pending", 500);
        change("x7", "a", "org-1", "u2", "pending", 600);
    }
    // Writes the change row directly. The small times are there only to be ordered and told apart.
    void change(const char* uid, const char* record, const char* org, const char* by, const char* status, int createdAt)
    {
        query("INSERT INTO ai_record_changes (uid, organisation, collection, record_uid, status, created_by, created_at) "
              "VALUES (?, ?, 'c1', ?, ?, ?, ?)",
              {Value(uid), Value(org), Value(record), Value(status), Value(by), Value(createdAt)});
    }
    // Sorts by the first column, so the expected lists can be written in alphabetical order
    // whatever order the table gives.
    std::vector<std::string> uids(const std::string& sql, std::vector<Value> args)
    {
        std::vector<std::string> out;
        for (const auto& row : query(sql + " ORDER BY 1", std::move(args)))
            out.push_back(row.at(0).toText());
        return out;
    }
    // Runs the form that names the columns of the table itself, here without an alias.
    std::vector<std::string> typed(const ReviewScope& scope)
    {
        const database::Statement f = scope.filter();
        return uids("SELECT uid FROM collection_records WHERE " + f.sql, f.args);
    }
    // The fixed text refers to the table as `r`, so a statement using it has to give the table
    // that alias.
    std::vector<std::string> raw(const ReviewScope& scope)
    {
        const database::Statement s = scope.sql();
        return uids("SELECT r.uid FROM collection_records r WHERE " + s.sql, s.args);
    }
};

TEST_F(ReviewScopeTest, VisibilityMatrixInBothForms)
{
    using V = std::vector<std::string>;
    // For u1 in org-1, `ownPending` gives c as an unreviewed record of the user's own, and g and h
    // through open changes. In org-2 only j has such a change, but c remains: the workspace
    // narrows the changes, not the records. Rejection takes out b, d and k everywhere.
    const struct
    {
        ReviewScope scope;
        V visible;
    } cases[] = {
        {ReviewScope::reviewedOnly(), V{"a", "f", "g", "i", "j"}},
        {ReviewScope::withMine("u1"), V{"a", "c", "f", "g", "i", "j"}},
        {ReviewScope::unreviewedMine("u1"), V{"c"}},
        {ReviewScope::ownPending("u1", "org-1"), V{"c", "g", "h"}},
        {ReviewScope::ownPending("u1", "org-2"), V{"c", "j"}},
        {ReviewScope::withMine("u2"), V{"a", "e", "f", "g", "h", "i", "j"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope.toString().toStdString());
        EXPECT_EQ(typed(c.scope), c.visible);
        // This kind has no fixed text: asking for one throws instead of giving a condition that
        // shows too much or too little.
        if (c.scope.kind() != ReviewScope::Kind::OwnPending)
            EXPECT_EQ(raw(c.scope), c.visible);
        else
            EXPECT_THROW(c.scope.sql(), ArgumentError);
        // Under another name for the table, as a joined statement uses it.
        const database::Statement aliased = c.scope.filter("rec");
        EXPECT_EQ(uids("SELECT rec.uid FROM collection_records rec WHERE " + aliased.sql, aliased.args), c.visible);
    }
}

TEST_F(ReviewScopeTest, RawFragmentsAreTheFixedTexts)
{
    // Compared character by character, spaces and brackets included. The NULL test is needed
    // because in SQL `NULL <> 'reject'` is not true, so without it every record with no pending
    // decision, such as a, would vanish.
    EXPECT_EQ(ReviewScope::reviewedOnly().sql().sql,
              "(r.reviewed = 1) AND (r.pending_review IS NULL OR r.pending_review <> 'reject')");
    const database::Statement mine = ReviewScope::withMine("u1").sql();
    EXPECT_EQ(mine.sql, "(r.reviewed = 1 OR r.created_by = ?) AND (r.pending_review IS NULL OR r.pending_review <> 'reject')");
    // The user's uid travels as a bound argument and never becomes part of the text.
    ASSERT_EQ(mine.args.size(), 1u);
    EXPECT_EQ(mine.args[0], Value("u1"));
    EXPECT_EQ(ReviewScope::unreviewedMine("u1").sql().sql,
              "(r.reviewed = 0 AND r.created_by = ?) AND (r.pending_review IS NULL OR r.pending_review <> 'reject')");
}

TEST_F(ReviewScopeTest, LatestOwnChangeIsTheNewestOpenOneOfTheWorkspace)
{
    // Gives an expression, not a condition, so it can stand in a select list. Its arguments are
    // bound in the order in which it uses them.
    const database::Statement latest = ReviewScope::latestOwnChangeAt(ReviewScope::kTable, "u1", "org-1");
    const auto rows = query("SELECT uid, " + latest.sql + " FROM collection_records ORDER BY uid", latest.args);
    std::map<std::string, Value> byUid;
    for (const auto& row : rows)
        byUid[row.at(0).toText()] = row.at(1);
    // The later of the changes at 100 and 200, not the first one found.
    EXPECT_EQ(byUid["g"].toInt(), 200);
    EXPECT_EQ(byUid["h"].toInt(), 150);
    // NULL for four different reasons: a's change is another user's, c has none, i's is already
    // saved and j's belongs to another workspace.
    for (const char* none : {"a", "c", "i", "j"})
        EXPECT_TRUE(byUid[none].isNull()) << none;
}

TEST(ReviewScopeValueTest, EqualityHashAndText)
{
    EXPECT_EQ(ReviewScope::reviewedOnly(), ReviewScope::reviewedOnly());
    EXPECT_EQ(qHash(ReviewScope::reviewedOnly()), qHash(ReviewScope::reviewedOnly()));
    EXPECT_EQ(ReviewScope::withMine("u1"), ReviewScope::withMine("u1"));
    EXPECT_EQ(qHash(ReviewScope::withMine("u1")), qHash(ReviewScope::withMine("u1")));
    // The kind counts even when the user is the same, and the lines below show that the user and
    // the workspace count too.
    EXPECT_NE(ReviewScope::withMine("u1"), ReviewScope::unreviewedMine("u1"));
    EXPECT_NE(ReviewScope::withMine("u1"), ReviewScope::withMine("u2"));
    EXPECT_NE(ReviewScope::ownPending("u1", "org-1"), ReviewScope::ownPending("u1", "org-2"));
    // The text names the kind and its arguments; the matrix test uses it to say which scope
    // failed.
    EXPECT_EQ(ReviewScope::reviewedOnly().toString(), "ReviewedOnly()");
    EXPECT_EQ(ReviewScope::withMine("u1").toString(), "WithMine(u1)");
    EXPECT_EQ(ReviewScope::unreviewedMine("u1").toString(), "UnreviewedMine(u1)");
    EXPECT_EQ(ReviewScope::ownPending("u1", "org-1").toString(), "OwnPending(u1, org-1)");
}

} // namespace
} // namespace pellum::test
