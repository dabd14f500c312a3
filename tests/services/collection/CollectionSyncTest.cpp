/*
 * Tests the path a server's collection records take to the device's database: cursor arithmetic,
 * paged pulls, merging with local edits, resolving what a row refers to, and purging files. A
 * typical test changes rows on the test server m_server, awaits a call on sync(), then reads the
 * local tables with SQL or counts the requests made. Collections must be synced and the cache
 * reloaded before their records can be stored, which is why SetUp does both for the pull tests.
 * The request log grows through a whole test, so later checks index into it or compare with a
 * count taken before. The closing group checks what the server's seeding control writes.
 */
#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/QuantitySchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "tests/services/collection/SyncFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;

// --- cursors ---

TEST(SyncCursorTest, JsonLookBackAndOrder)
{
    // The fraction is kept at microsecond precision, so a round trip that cut it to milliseconds
    // would fail the comparison.
    const SyncCursor c{"2024-03-01T10:00:00.500000Z", "b"};
    EXPECT_EQ(SyncCursor::fromJson(c.toJson()), c);
    // The uid is optional: a cursor with a time alone still parses and means no position among
    // rows of that instant.
    EXPECT_EQ(SyncCursor::fromJson(Json::parse(R"({"at":"2024-03-01T10:00:00Z"})"))->uid, std::nullopt);
    // A cursor needs an object whose "at" is a string that reads as a time. A uid without a time
    // is refused too, because it says nothing about where to resume.
    for (const char* bad : {"null", "[]", R"({"at":5})", R"({"at":"yesterday"})", R"({"uid":"x"})"})
        EXPECT_FALSE(SyncCursor::fromJson(Json::parse(bad)).has_value()) << bad;
    // 12:00 at +02:00 is 10:00Z, and the look-back takes two minutes off, giving 09:58:00.000Z in
    // UTC with milliseconds. The uid is dropped because it belonged to the later instant and would
    // wrongly cut rows at the new one.
    const SyncCursor back = SyncCursor{"2024-03-01T12:00:00+02:00", "u"}.lookedBack();
    EXPECT_EQ(back.at, "2024-03-01T09:58:00.000Z");
    EXPECT_FALSE(back.uid.has_value());
    struct Case
    {
        SyncCursor a, b;
        bool after;
    };
    // Order goes by instant first and by uid on a tie, never by the text of the time. 10:00:00Z
    // and 10:00:00.000Z are the same instant, so "b" comes after "a"; no uid sorts before any uid;
    // and 11:00 at +02:00 is 09:00Z, earlier than 10:00Z although its text is greater. Equal
    // cursors are not after each other.
    const std::vector<Case> cases = {
        {{"2024-03-01T10:00:01Z", std::nullopt}, {"2024-03-01T10:00:00Z", "z"}, true},
        {{"2024-03-01T10:00:00Z", "b"}, {"2024-03-01T10:00:00.000Z", "a"}, true},
        {{"2024-03-01T10:00:00Z", "a"}, {"2024-03-01T10:00:00Z", "a"}, false},
        {{"2024-03-01T10:00:00Z", std::nullopt}, {"2024-03-01T10:00:00Z", "a"}, false},
        {{"2024-03-01T11:00:00+02:00", "z"}, {"2024-03-01T10:00:00Z", "a"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isAfter(c.b), c.after) << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
    EXPECT_EQ(SyncCursor({"2024-03-01T10:00:00Z", "u"}).toString(), "SyncCursor(2024-03-01T10:00:00Z, u)");
}

// --- the record pull ---

class RecordPullTest : public CollectionSyncTest
{
protected:
    // The base fixture has to be set up first, since the steps below use its server and database.
    // c1 is then made remotely and brought over by a real collection sync, so each pull test
    // starts with a known collection and no records.
    void SetUp() override
    {
        CollectionSyncTest::SetUp();
        m_collection.emplace(textCollection("c1"));
        createRemotely(*m_collection);
        ASSERT_TRUE(await(sync().syncCollections()));
        reloadCache();
    }

    // The cursor is stored per organisation, so the key is built from m_org. An empty result means
    // that no pull has stored one yet.
    std::optional<SyncCursor> recordsCursor() { return await(sync().readCursor(CollectionRepository::recordsCursorKey(m_org))); }
    // The tests compare this counter before and after a pull: an unchanged value shows that the
    // row was read again but not written.
    int localRev(const QString& uid)
    {
        return int(scalar("SELECT local_rev FROM collection_records WHERE uid = ?", {database::Value(uid)}).toInt());
    }

    std::optional<Collection> m_collection;
};

// With no stored cursor both keyset parameters go out as JSON null, which asks for the first page.
// The pull returns whether it changed anything, so the first returns true and the repeat false.
TEST_F(RecordPullTest, FirstPullSendsNullsThenResumesLookedBackFromTheStoredCursor)
{
    pushRemotely("r1", "c1", {{"c1-a", "one"}});
    pushRemotely("r2", "c1", {{"c1-a", "two"}});
    EXPECT_TRUE(await(sync().pullRecords()));
    std::vector<json> requests = pageRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0]["p_after_ts"].is_null());
    EXPECT_TRUE(requests[0]["p_after_uid"].is_null());
    EXPECT_EQ(requests[0]["p_limit"], 500);
    EXPECT_EQ(requests[0]["p_org"], m_org.toStdString());
    const auto cursor = recordsCursor();
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->uid, "r2");
    // The two are compared as text, so the cursor has to hold the server's timestamp unchanged,
    // fraction included. A rounded time could pass over a row or stop short of it.
    EXPECT_EQ(cursor->at.toStdString(), m_server->scalar("SELECT modified_at FROM collection_records WHERE uid = 'r2'").value_or("none"));
    EXPECT_EQ(localText("r1", "c1-a"), "one");

    // Nothing changed: the look-back reads both again and writes neither.
    const int rev = localRev("r1");
    EXPECT_FALSE(await(sync().pullRecords()));
    requests = pageRequests();
    // The log still holds the first pull's request, so two entries in total mean one for each
    // pull, and index 1 is the second.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["p_after_ts"], cursor->lookedBack().at.toStdString());
    EXPECT_TRUE(requests[1]["p_after_uid"].is_null());
    EXPECT_EQ(localRev("r1"), rev);
}

// A page holds 500 rows, and a full page is the only sign that more may follow. 499 rows take one
// request; 500 take two, the second coming back empty; 1001 take three, with 500, 500 and 1 row.
TEST_F(RecordPullTest, PagesGoOnWhileFullAndTheCursorNeverMovesBack)
{
    struct Case
    {
        int rows;
        std::size_t requests;
    };
    for (const Case c : {Case{499, 1}, Case{500, 2}, Case{1001, 3}}) {
        SCOPED_TRACE(c.rows);
        // Records and their values are emptied on the server, and the device's tables after them,
        // so that one case's rows do not count towards the next.
        m_server->seed("DELETE FROM collection_records");
        m_server->seed("DELETE FROM collection_record_field_values");
        query("DELETE FROM collection_records");
        query("DELETE FROM collection_datas");
        // Requests of earlier cases stay in the log, so this case's share is the difference from
        // here on.
        const std::size_t before = pageRequests().size();
        seedRemoteRecords("p" + QString::number(c.rows), c.rows, "c1", "c1-a");
        EXPECT_TRUE(await(sync().pullRecords()));
        const std::vector<json> requests = pageRequests();
        ASSERT_EQ(requests.size() - before, c.requests);
        // The second page resumes after the last row of the first, which is row 500 in both larger
        // cases, for example p1001-00500.
        if (c.requests > 1) {
            EXPECT_EQ(requests[before + 1]["p_after_uid"], "p" + std::to_string(c.rows) + "-00500");
        }
        EXPECT_EQ(scalar("SELECT count(*) FROM collection_records").toInt(), c.rows);
    }
    // A stored cursor later than every row: the rows are applied, the cursor stays.
    const SyncCursor later{"2030-01-01T00:00:00.000Z", "zzz"};
    // Written under the same key that recordsCursor() reads, so the next pull takes it for its own
    // earlier position.
    await(repo().writeKv(CollectionRepository::recordsCursorKey(m_org),
                         database::KvValue(QJsonObject{{"at", later.at}, {"uid", "zzz"}})));
    // The row must fall inside the look-back or it would not be read at all. Two minutes before
    // 2030-01-01T00:00:00 is 23:58:00, and 23:59:00 lies between that and the cursor.
    m_server->seed("UPDATE collection_records SET modified_at = '2029-12-31T23:59:00.000000+00:00' WHERE uid = 'p1001-00001'");
    // The value changes along with the time, so that the local text shows whether the row was
    // applied.
    m_server->seed("UPDATE collection_record_field_values SET value = json_object('field', 'c1-a', 'string', 'late') "
                   "WHERE entity = 'p1001-00001'");
    EXPECT_TRUE(await(sync().pullRecords()));
    EXPECT_EQ(localText("p1001-00001", "c1-a"), "late");
    // The row applied is a minute older than the cursor. Storing its position would move the
    // cursor back and make later pulls read the same rows again.
    EXPECT_EQ(recordsCursor(), later);
}

// A malformed answer has to fail the whole pull before anything is stored. If the cursor moved on
// the failure, the rows of that page would be missed by the next pull.
TEST_F(RecordPullTest, APageThatIsNoListFailsThePullWithNothingStoredAndTheNextPullTakesItWhole)
{
    seedRemoteRecords("w", 600, "c1", "c1-a");
    // The fault applies to one matching request, so the first page fails and the following pull
    // gets proper answers.
    m_server->addFault([] {
        pellum::backend::Fault f;
        f.pathPrefix = "/rest/v1/rpc/v1_records_page";
        f.wrongShape = true;
        f.remaining = 1;
        return f;
    }());
    EXPECT_THROW(await(sync().pullRecords()), FormatError);
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records").toInt(), 0);
    EXPECT_FALSE(recordsCursor().has_value());
    // With no cursor stored this pull starts from the beginning and needs two pages, 500 rows and
    // then 100, ending at w-00600.
    EXPECT_TRUE(await(sync().pullRecords()));
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records").toInt(), 600);
    EXPECT_EQ(recordsCursor()->uid, "w-00600");
}

TEST_F(RecordPullTest, AnUnpushedEditOfOneFieldSurvivesAServerChangeOfAnother)
{
    pushRemotely("r1", "c1", {{"c1-a", "a0"}, {"c1-b", "b0"}});
    await(sync().pullRecords());
    // This device edits A and has not pushed it.
    const SchemaFieldPtr a = m_known.at("c1-a");
    // Both values are passed although A alone was edited: B goes in with its unchanged b0, so that
    // the record still has its whole set of values locally.
    await(repo().recordValues().replaceForRecord(
        "r1", {std::make_shared<TextFieldValue>(FieldValue::fresh(a, "r1"), QStringLiteral("mine")),
               std::make_shared<TextFieldValue>(FieldValue::fresh(m_known.at("c1-b"), "r1"), QStringLiteral("b0"))}));
    // Naming c1-a alone is what lets the pull merge by field: A is held as a local edit while B
    // stays open to the server's value.
    await(repo().records().markDirty("r1", QSet<QString>{"c1-a"}));
    // A row without an id is one the server has not confirmed in its present state. The checks
    // below rely on it: the id must still be null after the pull, and the row must still be listed
    // for pushing.
    query("UPDATE collection_records SET id = NULL WHERE uid = 'r1'");
    // The server's change touches B alone, so the two sides have edited different fields of the
    // same record.
    pushRemotely("r1", "c1", {{"c1-b", "b1"}});
    EXPECT_TRUE(await(sync().pullRecords()));
    EXPECT_EQ(localText("r1", "c1-a"), "mine");
    EXPECT_EQ(localText("r1", "c1-b"), "b1");
    // Had the pull filled in the id, the row would look confirmed and the edit of A might never be
    // sent.
    EXPECT_TRUE(scalar("SELECT id FROM collection_records WHERE uid = 'r1'").isNull());
    EXPECT_EQ(scalar("SELECT dirty_fields FROM collection_records WHERE uid = 'r1'").toQString(), R"(["c1-a"])");
    const auto pending = await(repo().records().getPendingPush(m_org));
    ASSERT_EQ(pending.size(), 1u);
    // The push must not carry b1 back: B came from the server and is not among the dirty fields.
    EXPECT_EQ(QString::fromStdString(pending[0].pushValues(m_environment->environment()).dump()).contains("b1"), false);
}

// Covers how a pull treats rows in four local states: never held, held with no review pending,
// declined and accepted. All are first pulled in their plain state, then changed locally, then
// changed on the server.
TEST_F(RecordPullTest, TombstonesDeclinesAndPendingAccepts)
{
    // A deleted row the device never held is ignored.
    pushRemotely("gone", "c1", {{"c1-a", "x"}}, true);
    pushRemotely("kept", "c1", {{"c1-a", "x"}});
    pushRemotely("declined", "c1", {{"c1-a", "x"}});
    pushRemotely("accepted", "c1", {{"c1-a", "x"}});
    await(sync().pullRecords());
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'gone'").toInt(), 0);
    // The two pending reviews are written straight into the table, as decisions taken on this
    // device that the server has not seen.
    query("UPDATE collection_records SET pending_review = 'reject' WHERE uid = 'declined'");
    query("UPDATE collection_records SET pending_review = 'accept', reviewed = 0 WHERE uid = 'accepted'");
    // The server deletes the declined row and changes the accepted one (reviewed there).
    pushRemotely("declined", "c1", {{"c1-a", "y"}}, true);
    pushRemotely("accepted", "c1", {{"c1-a", "server"}});
    pushRemotely("kept", "c1", {{"c1-a", "x"}}, true);
    await(sync().pullRecords());
    // A pending decline outlasts the server's tombstone: the row stays with its old value x, not
    // the y sent along with the deletion, and the decision is still there to be pushed.
    EXPECT_EQ(localText("declined", "c1-a"), "x");
    EXPECT_EQ(scalar("SELECT pending_review FROM collection_records WHERE uid = 'declined'").toQString(), "reject");
    // Despite its uid, this row goes: it has no pending review, so nothing holds it against the
    // tombstone.
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'kept'").toInt(), 0);
    // The accept is cleared and, the row being confirmed, it takes the server's copy
    // whole (it is not merged as if every field were a local edit).
    EXPECT_TRUE(scalar("SELECT pending_review FROM collection_records WHERE uid = 'accepted'").isNull());
    EXPECT_EQ(localText("accepted", "c1-a"), "server");
    EXPECT_TRUE(scalar("SELECT dirty_fields FROM collection_records WHERE uid = 'accepted'").isNull());
    EXPECT_FALSE(scalar("SELECT id FROM collection_records WHERE uid = 'accepted'").isNull());
}

// Deletions also arrive as events in a table of their own, with their own cursor. An event removes
// the local row unless the row has a pending decline.
TEST_F(RecordPullTest, DeletionEventsPageWithACheckedKeysetFilter)
{
    pushRemotely("d1", "c1", {{"c1-a", "x"}});
    pushRemotely("d2", "c1", {{"c1-a", "x"}});
    await(sync().pullRecords());
    query("UPDATE collection_records SET pending_review = 'reject' WHERE uid = 'd2'");
    // Both events have the same created_at, so the uid alone orders them. That is the case in
    // which a filter by time alone would lose or repeat an event.
    m_server->seed("INSERT INTO sync_deletions (uid, \"table\", record, org, created_at) VALUES "
                   "('00000000-0000-4000-8000-000000000001', 'public.collection_records', 'd1', '"
                   + m_org.toStdString() + "', '2024-03-01T10:00:00.000000+00:00'), "
                   "('00000000-0000-4000-8000-000000000002', 'public.collection_records', 'd2', '"
                   + m_org.toStdString() + "', '2024-03-01T10:00:00.000000+00:00')");
    EXPECT_TRUE(await(sync().pullRecords()));
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd1'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd2'").toInt(), 1);
    const auto cursor = await(sync().readCursor(CollectionRepository::recordDeletionsCursorKey(m_org)));
    ASSERT_TRUE(cursor.has_value());
    // The cursor passes d2's event although d2 was spared; otherwise the same event would hold up
    // the position for good.
    EXPECT_EQ(cursor->uid, "00000000-0000-4000-8000-000000000002");

    // The next page's filter: later than T, or at T with a larger uid, the values as data.
    const SyncCursor next{"2024-03-01T10:00:00.000Z", "00000000-0000-4000-8000-000000000001"};
    // Starting at the first event's exact time and uid, the page must hold the second event alone.
    const auto rows = await(sync().remote().getRecordDeletionsPage(m_org, next, 500));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["record"], "d2");
    const auto requests = m_server->requests("/rest/v1/sync_deletions");
    // The request target is percent-encoded, so it is decoded before the search for the filter's
    // plain text.
    const std::string target = QUrl::fromPercentEncoding(QByteArray::fromStdString(requests.back().target)).toStdString();
    EXPECT_NE(target.find("or=(created_at.gt.\"2024-03-01T10:00:00.000Z\",and(created_at.eq.\"2024-03-01T10:00:00.000Z\","
                          "uid.gt.\"00000000-0000-4000-8000-000000000001\"))"),
              std::string::npos)
        << target;
    EXPECT_NE(target.find("org=eq."), std::string::npos);
    // A stored uid that is not a UUID never reaches a filter.
    EXPECT_THROW(await(sync().remote().getRecordDeletionsPage(m_org, SyncCursor{next.at, "x),uid.gt.(0"}, 500)),
                 ArgumentError);
}

// Times that agree to the whole second count as the same version for a row without local edits.
// Without this rule a difference in fraction alone would cause a write, and a changed local_rev,
// on a row whose content is the same.
TEST_F(RecordPullTest, ACleanRowDifferingBelowOneSecondIsNotWritten)
{
    pushRemotely("r1", "c1", {{"c1-a", "x"}});
    pushRemotely("r1", "c1", {{"c1-a", "x"}});
    await(sync().pullRecords());
    const int rev = localRev("r1");
    const std::string updated =
        m_server->scalar("SELECT updated_at FROM collection_records WHERE uid = 'r1'").value_or("none");
    // The statement below builds the new time from the old one, so there must be an old one to
    // cut.
    ASSERT_NE(updated, "none");
    // Same whole second, other microseconds.
    m_server->seed("UPDATE collection_records SET updated_at = substr(updated_at, 1, 20) || '999999+00:00', "
                   "modified_at = '2031-01-01T00:00:00.000000+00:00' WHERE uid = 'r1'");
    // The first 20 characters, as in "2024-03-01T10:00:00.", reach up to and including the dot, so
    // only the fraction was replaced. This check stops the test if the old fraction happened to be
    // 999999 already. Moving modified_at to 2031 makes sure the pull reads the row.
    ASSERT_NE(m_server->scalar("SELECT updated_at FROM collection_records WHERE uid = 'r1'").value_or(""), updated);
    EXPECT_FALSE(await(sync().pullRecords()));
    EXPECT_EQ(localRev("r1"), rev);
}

// --- resolution ---

TEST_F(RecordPullTest, ACollectionMadeAfterTheTurnsCollectionSyncIsSyncedOnceAndItsRowsStored)
{
    // A whole turn whose collection sync (bringing c4) ran before c2 and its record were
    // made, and its record page after: the page syncs the collections once more and stores
    // the row, which the cursor passes.
    createRemotely(textCollection("c4"));
    // The hook fires once, during the sync below, and is empty afterwards, which the test checks
    // to be sure that the change really fell in the middle of the turn. in-c1 is pushed last so
    // that the final cursor lies beyond in-c2.
    m_onNextChange = [this] {
        createRemotely(textCollection("c2"));
        pushRemotely("in-c2", "c2", {{"c2-a", "x"}});
        pushRemotely("in-c1", "c1", {{"c1-a", "x"}});
    };
    std::size_t collectionReads = m_server->requests("/rest/v1/collections").size();
    EXPECT_TRUE(await(sync().sync()));
    EXPECT_FALSE(m_onNextChange);
    // One read belongs to the turn's own collection sync, the other to the record page that met
    // the unknown c2.
    EXPECT_EQ(m_server->requests("/rest/v1/collections").size(), collectionReads + 2);
    EXPECT_TRUE(m_skipped.empty());
    EXPECT_EQ(localText("in-c2", "c2-a"), "x");
    // The cursor may pass in-c2 because that row has been stored by now; passing it unstored would
    // lose it.
    EXPECT_EQ(recordsCursor()->uid, "in-c1");
    // A records-only pull meeting a new collection: one collection sync.
    createRemotely(textCollection("c3"));
    pushRemotely("in-c3", "c3", {{"c3-a", "y"}});
    collectionReads = m_server->requests("/rest/v1/collections").size();
    EXPECT_TRUE(await(sync().pullRecords()));
    // Here no collection sync ran earlier in the turn, so the unknown c3 accounts for the single
    // read.
    EXPECT_EQ(m_server->requests("/rest/v1/collections").size(), collectionReads + 1);
    EXPECT_EQ(localText("in-c3", "c3-a"), "y");

    // Pages that all resolve sync no collections.
    pushRemotely("in-c1", "c1", {{"c1-a", "z"}});
    collectionReads = m_server->requests("/rest/v1/collections").size();
    EXPECT_TRUE(await(sync().pullRecords()));
    // An unchanged count shows that the extra sync is made on demand and not with each pull.
    EXPECT_EQ(m_server->requests("/rest/v1/collections").size(), collectionReads);

    // A collection nobody has: skipped after the one sync, unless it is a tombstone.
    m_server->seed("INSERT INTO collection_records (seq_no, uid, organisation, collection, created_at, reviewed, chats, "
                   "modified_at, deleted_on) VALUES (9, 'orphan', '" + m_org.toStdString()
                   + "', 'nowhere', '2024-01-01T00:00:00Z', 1, '[]', '2032-01-01T00:00:00.000000+00:00', NULL), "
                     "(10, 'in-c1', '" + m_org.toStdString() + "', 'nowhere', '2024-01-01T00:00:00Z', 1, '[]', "
                     "'2032-01-01T00:00:01.000000+00:00', '2024-06-01T00:00:00Z') "
                     "ON CONFLICT(uid) DO UPDATE SET collection = excluded.collection, deleted_on = excluded.deleted_on, "
                     "modified_at = excluded.modified_at");
    m_skipped.clear();
    EXPECT_TRUE(await(sync().pullRecords()));
    // Two rows name the collection "nowhere", but only the live one is reported. The tombstone
    // needs no collection, since removing a row takes nothing but its uid.
    ASSERT_EQ(m_skipped.size(), 1u);
    EXPECT_EQ(m_skipped[0].first, "orphan");
    EXPECT_EQ(m_skipped[0].second, "Record sync failed: dependent collections could not be resolved after re-sync.");
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'in-c1'").toInt(), 0);
    // The skipped orphan does not block the pull: the cursor goes past it to the tombstone of
    // in-c1, one second later.
    EXPECT_EQ(recordsCursor()->uid, "in-c1");
}

TEST_F(RecordPullTest, UnknownFieldsSyncOnceThenLoseOnlyTheirValue)
{
    // Field c is added on the backend after this device synced the collection.
    Collection changed = textCollection("c1", {"a", "b", "c"});
    // The upsert goes to the server through another client, so this device's cache still lacks
    // field c when the record arrives.
    await(m_other->schema("public").from("collections").upsert(json::parse(changed.toJson().dump()), "uid", false).execute());
    pushRemotely("r1", "c1", {{"c1-a", "x"}, {"c1-c", "new"}});
    std::size_t reads = m_server->requests("/rest/v1/collections").size();
    EXPECT_TRUE(await(sync().pullRecords()));
    EXPECT_EQ(m_server->requests("/rest/v1/collections").size(), reads + 1);
    EXPECT_EQ(localText("r1", "c1-c"), "new");

    // A field that stays unknown after the one sync: its value is dropped, the record kept.
    m_server->seed("INSERT INTO collection_record_field_values (entity, field, value, created_at) VALUES ('r1', 'c1-zz', "
                   "json_object('field', 'c1-zz', 'string', 'lost'), '2024-01-01T00:00:00Z')");
    // The value was inserted directly into its own table, so the record's modified_at is moved
    // forward by hand for the pull to read it again.
    m_server->seed("UPDATE collection_records SET modified_at = '2033-01-01T00:00:00.000000+00:00' WHERE uid = 'r1'");
    reads = m_server->requests("/rest/v1/collections").size();
    await(sync().pullRecords());
    // The sync is tried once even though it cannot help here; the pull neither repeats it nor
    // fails.
    EXPECT_EQ(m_server->requests("/rest/v1/collections").size(), reads + 1);
    EXPECT_EQ(localText("r1", "c1-a"), "x");
    EXPECT_EQ(localText("r1", "c1-c"), "new");
    EXPECT_FALSE(localText("r1", "c1-zz").has_value());
    // Dropping one value is not a skipped record, so nothing is reported.
    EXPECT_TRUE(m_skipped.empty());
}

TEST_F(RecordPullTest, CurrenciesUnitsAndWorkspacesWithAndWithoutSkip)
{
    // Builds a server row without values. A null org stands for the fixture's own organisation, so
    // that a test names one only when it should be unknown.
    const auto row = [this](const QString& uid, const char* org) {
        Json r = Json::object();
        r["uid"] = uid.toStdString();
        r["organisation"] = org ? org : m_org.toStdString();
        r["collection"] = "c1";
        r["created_at"] = "2024-01-01T00:00:00Z";
        r["reviewed"] = true;
        r["collection_record_field_values"] = Json::array();
        return r;
    };
    // Rows that all resolve sync nothing.
    auto resolved = await(sync().resolveRows({row("ok", nullptr)}, false, {}, false));
    EXPECT_EQ(resolved.records.size(), 1u);
    EXPECT_EQ(m_organisationSyncs, 0);
    // Adding the two counters checks in one go that neither currencies nor units were asked for.
    EXPECT_EQ(m_currencies->syncs + m_units->syncs, 0);

    // An unknown workspace: one workspace sync; without skip the call fails.
    EXPECT_THROW(await(sync().resolveRows({row("elsewhere", "org-x")}, false, {}, false)), StateError);
    EXPECT_EQ(m_organisationSyncs, 1);
    std::vector<QString> skipped;
    // Passing this callback is what turns a failure into a skip: the row's uid is handed over and
    // the other rows go on. With an empty callback the same row makes the call throw.
    const CollectionRepository::Skip collect = [&skipped](const QString& uid, std::exception_ptr) { skipped.push_back(uid); };
    // Nine rows that resolve and one that does not, to show that one bad row costs the batch
    // nothing but itself.
    std::vector<Json> ten;
    for (int i = 0; i < 9; ++i)
        ten.push_back(row(QString("r%1").arg(i), nullptr));
    ten.push_back(row("elsewhere", "org-x"));
    resolved = await(sync().resolveRows(ten, true, collect, false));
    EXPECT_EQ(resolved.records.size(), 9u);
    EXPECT_EQ(skipped, std::vector<QString>{"elsewhere"});
    // The count is still 1, so this call skipped the row without a further workspace sync.
    EXPECT_EQ(m_organisationSyncs, 1);
    // Once org-x is known, the same row resolves even with no skip callback.
    m_knownOrganisations.insert("org-x");
    EXPECT_EQ(await(sync().resolveRows({row("elsewhere", "org-x")}, false, {}, false)).records.size(), 1u);
}

TEST_F(RecordPullTest, UnknownCurrenciesAndUnitsSyncOnceWithAndWithoutSkip)
{
    FieldKeyCache keys;
    // The fields are parsed from JSON in the form the server sends, so that their settings, such
    // as hasUnit, come about as they do in a real sync.
    const auto field = [&keys](const char* uid, const char* type, Json config) {
        Json f = Json::object();
        f["uid"] = uid;
        f["collection"] = "c1";
        f["index"] = 5;
        f["name"] = uid;
        f["type"] = type;
        f["config"] = std::move(config);
        f["created_at"] = "2024-05-01T07:30:00Z";
        return SchemaField::fromJson(f, keys);
    };
    // Both fields are registered locally beforehand. Otherwise the rows would fail on an unknown
    // field and never get as far as currencies or units.
    know(field("c1-price", "price", Json::object()));
    know(field("c1-weight", "number", Json::parse(R"({"hasUnit":true,"unitType":"weight"})")));
    // Builds a row with exactly one value, so that a failure can be put down to that value.
    const auto row = [this](const QString& uid, const char* fieldUid, Json value) {
        Json v = Json::object();
        v["entity"] = uid.toStdString();
        v["field"] = fieldUid;
        v["created_at"] = "2024-01-01T00:00:00Z";
        v["value"] = std::move(value);
        Json r = Json::object();
        r["uid"] = uid.toStdString();
        r["organisation"] = m_org.toStdString();
        r["collection"] = "c1";
        r["created_at"] = "2024-01-01T00:00:00Z";
        r["collection_record_field_values"] = Json::array({v});
        return r;
    };
    const Json eur = Json::parse(R"({"number":12.5,"currency":"EUR"})");
    const Json kg = Json::parse(R"({"number":3,"unit":"kg"})");
    const Json bare = Json::parse(R"({"number":3})");
    // EUR is left out on purpose; the price row below depends on its being unknown.
    m_currencies->known = {"USD"};
    std::vector<QString> skipped;
    const CollectionRepository::Skip collect = [&skipped](const QString& uid, std::exception_ptr) { skipped.push_back(uid); };

    // A number without a unit never asks for units.
    EXPECT_EQ(await(sync().resolveRows({row("plain", "c1-weight", bare)}, true, {}, true)).records.size(), 1u);
    EXPECT_EQ(m_units->syncs, 0);

    // Still unknown after the one pull: without skip the call fails, with skip the row goes.
    struct Case
    {
        const char* field;
        Json value;
        const char* message;
    };
    for (const Case& c : {Case{"c1-price", eur, "Record sync failed: currencies could not be resolved."},
                          Case{"c1-weight", kg, "Record sync failed: units could not be resolved."}}) {
        SCOPED_TRACE(c.field);
        // The sum of both counters is compared, so a needless pull of the other kind would show up
        // as well.
        const int before = m_currencies->syncs + m_units->syncs;
        try {
            await(sync().resolveRows({row("odd", c.field, c.value)}, true, {}, true));
            // Reached only if nothing was thrown; without it a call that succeeds would pass
            // unnoticed.
            ADD_FAILURE() << "the resolution did not fail";
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(m_currencies->syncs + m_units->syncs, before + 1);
        skipped.clear();
        // The second row has a bare number and must come through although its neighbour is
        // skipped.
        const auto resolved =
            await(sync().resolveRows({row("odd", c.field, c.value), row("fine", "c1-weight", bare)}, true, collect, true));
        EXPECT_EQ(resolved.records.size(), 1u);
        EXPECT_EQ(skipped, std::vector<QString>{"odd"});
        // One pull for the failing call and one for the skipping call: an unresolved code is asked
        // for again by the next call, but once within each.
        EXPECT_EQ(m_currencies->syncs + m_units->syncs, before + 2);
    }

    // What the pull brings resolves.
    m_currencies->arriving = {"EUR"};
    m_units->arriving = {Unit{"kg", "weight", "Kilogram", "kg"}};
    const auto resolved = await(sync().resolveRows({row("p", "c1-price", eur), row("w", "c1-weight", kg)}, true, {}, true));
    EXPECT_EQ(resolved.records.size(), 2u);
}

// --- applying rows fetched elsewhere ---

TEST_F(RecordPullTest, ApplyServerRecordsSkipsAndReportsUnreadableRows)
{
    pushRemotely("r1", "c1", {{"c1-a", "x"}});
    pushRemotely("r2", "c1", {{"c1-a", "y"}});
    // An empty set must return at once, without a request.
    EXPECT_TRUE(await(sync().refreshRecords({})).isEmpty());
    EXPECT_TRUE(m_server->requests("/rest/v1/collection_records").empty());
    // A uid the server does not have simply yields no row: three are asked for and two come back.
    std::vector<Json> rows = await(sync().remote().getRecordsByUid({"r1", "r2", "absent"}));
    ASSERT_EQ(rows.size(), 2u);
    // Without created_at the second row can no longer be read. The checks below take it to be r2,
    // so they depend on the rows coming back in that order.
    rows[1].erase("created_at");
    QSet<QString> reported;
    const QSet<QString> changed = await(sync().applyServerRecords(rows, [&reported](QSet<QString> s) { reported = s; }));
    EXPECT_EQ(changed, QSet<QString>{"r1"});
    EXPECT_EQ(reported, QSet<QString>{"r2"});
    // Fetched again from the server, r2 is complete and gets stored; the absent uid does not
    // appear among the changed ones.
    EXPECT_EQ(await(sync().refreshRecords({"r2", "absent"})), QSet<QString>{"r2"});
    EXPECT_EQ(localText("r2", "c1-a"), "y");
}

// --- the purge of files ---

TEST_F(RecordPullTest, RemovingARecordSparesFilesOtherRecordsStillName)
{
    // Files lie under organisation, collection and record uid, so each record has a folder of its
    // own.
    const QString base = m_files.path() + "/" + m_org + "/c1/";
    // Creates missing parent folders before the file. A failed ASSERT inside the lambda leaves
    // only the lambda, so the test itself would go on.
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    pushRemotely("r1", "c1", {{"c1-a", "x"}});
    pushRemotely("r2", "c1", {{"c1-a", "x"}});
    await(sync().pullRecords());
    // r2's file value names a file inside r1's folder.
    query("INSERT INTO collection_schema_fields (uid, collection, \"index\", name, type, config, created_at) "
          "VALUES ('c1-file', 'c1', 9, 'File', 'file', '{\"fileType\":\"image\",\"multiple\":true}', 0)");
    // The stored path starts at the organisation and leaves out the files root, so the purge has
    // to match it against paths below that root.
    query("INSERT INTO collection_record_field_values (entity, field, json, created_at) VALUES ('r2', 'c1-file', ?, 0)",
          {database::Value(QString(R"({"files":[{"name":"p.png","path":")" + m_org + R"(/c1/r1/p.png","uploaded":true}]})"))});
    // p.png is named by r2, and p_thumb.jpg and thumb_p.jpg are its previews under two naming
    // patterns, so all three must stay. own.png and sub/x.txt are named by no record and must go,
    // the latter showing that subfolders are searched too.
    for (const char* name : {"r1/p.png", "r1/p_thumb.jpg", "r1/thumb_p.jpg", "r1/own.png", "r1/sub/x.txt"})
        touch(base + name);
    const auto removed = await(sync().applyTombstones({"r1"}));
    ASSERT_EQ(removed.size(), 1u);
    // Transfers under the record's folder are cancelled as well, so that a running one does not
    // put a file back.
    EXPECT_TRUE(m_cancelledUnder.contains(m_org + "/c1/r1/"));
    EXPECT_TRUE(QFile::exists(base + "r1/p.png"));
    EXPECT_TRUE(QFile::exists(base + "r1/p_thumb.jpg"));
    EXPECT_TRUE(QFile::exists(base + "r1/thumb_p.jpg"));
    EXPECT_FALSE(QFile::exists(base + "r1/own.png"));
    EXPECT_FALSE(QFile::exists(base + "r1/sub/x.txt"));
    // Once nothing names them, the folder goes.
    query("DELETE FROM collection_record_field_values WHERE entity = 'r2' AND field = 'c1-file'");
    pushRemotely("r3", "c1", {{"c1-a", "x"}});
    await(sync().pullRecords());
    // No record names this file, so here the folder itself must go and not just its contents.
    touch(base + "r3/only.png");
    await(sync().applyTombstones({"r3"}));
    EXPECT_FALSE(QFileInfo::exists(base + "r3"));
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace collection_seed_test {

using namespace collection;

//! The stand-in's seeding control writes what this device reads back whole: every kind's
//! value parses into its value row, and the drafts are the user's own.
TEST_F(CollectionSyncTest, ASeededCollectionOfEveryKindArrivesWholeOnThisDevice)
{
    // Without EUR the price values would have to be resolved by a further currency sync.
    m_currencies->known.insert(QStringLiteral("EUR")); // the seeded prices are in euros
    const nlohmann::json seeded = m_server->seedCollection(
        {{"organisation", m_org.toStdString()}, {"user", m_userId}, {"uid", "seeded"}, {"records", 30}, {"drafts", 2}});
    ASSERT_EQ(seeded["records"], 30);
    ASSERT_EQ(seeded["fields"].size(), 14u);
    // The collection and its fields must be here before the records, whose values are parsed by
    // the kind of their field.
    ASSERT_TRUE(await(sync().syncCollections()));
    reloadCache();
    ASSERT_EQ(m_cache.size(), 1u);
    EXPECT_EQ(m_cache.front().fields().size(), 14u);
    ASSERT_TRUE(await(sync().pullRecords()));
    // The two drafts are among the thirty records, not added to them; they are the ones with
    // reviewed = 0.
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE collection = 'seeded'").toInt(), 30);
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE collection = 'seeded' AND reviewed = 0").toInt(), 2);
    // All 14 fields must occur at least once. The file field is the one at risk, as it is filled
    // on every tenth record only.
    EXPECT_EQ(scalar("SELECT count(DISTINCT field) FROM collection_record_field_values WHERE entity LIKE 'seeded-r%'")
                  .toInt(),
              14);
    // Thirteen values a record, and a file on every tenth.
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_record_field_values WHERE entity LIKE 'seeded-r%'").toInt(),
              30 * 13 + 3);
}

//! The seed's options: a date-time field, an address field and kinds left blank on the
//! records with a file; the stored row reads back with its values.
TEST_F(CollectionSyncTest, SeedOptionsShapeTheFieldsValuesAndMembers)
{
    // "blank" lists the kinds to leave empty, which takes effect on records that have a file; with
    // 20 records these are r10 and r20.
    const nlohmann::json seeded = m_server->seedCollection(
        {{"organisation", m_org.toStdString()}, {"user", m_userId}, {"uid", "shaped"}, {"records", 20},
         {"date_type", "datetime"}, {"email_field", true}, {"blank", {"price"}}});
    ASSERT_EQ(seeded["fields"].size(), 15u);
    EXPECT_EQ(seeded["fields"].back(), "shaped-email");
    ASSERT_TRUE(await(sync().syncCollections()));
    reloadCache();
    ASSERT_EQ(m_cache.size(), 1u);
    const auto& fields = m_cache.front().fields();
    ASSERT_EQ(fields.size(), 15u);
    // Fields are found by position, so this depends on the seed's field order. The cast gives null
    // if another kind sits there, which the next line catches before the pointer is used.
    const auto* due = dynamic_cast<const DateSchemaField*>(fields[7].get());
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->dateType(), DateType::datetime);
    const auto* email = dynamic_cast<const TextSchemaField*>(fields.back().get());
    ASSERT_NE(email, nullptr);
    ASSERT_TRUE(email->settings().validation.has_value());
    EXPECT_TRUE(email->settings().validation->isEmail());

    // r10 has a file and therefore no price, while r9 has no file and keeps its price. Comparing
    // the two shows that blanking is tied to the file.
    const nlohmann::json tenth = m_server->storedRecord("shaped-r10");
    const nlohmann::json ninth = m_server->storedRecord("shaped-r9");
    // Returns JSON null both for a field with no stored value and for one whose value is null, so
    // the checks below do not tell these apart.
    const auto valueOf = [](const nlohmann::json& record, const std::string& field) {
        for (const auto& v : record["values"])
            if (v["field"] == field)
                return v["value"];
        return nlohmann::json();
    };
    EXPECT_TRUE(valueOf(tenth, "shaped-price").is_null());
    EXPECT_FALSE(valueOf(tenth, "shaped-file").is_null());
    EXPECT_EQ(valueOf(ninth, "shaped-price")["currency"], "EUR");
    EXPECT_EQ(valueOf(ninth, "shaped-email")["string"], "order9@example.com");
    // The server's row holds the flag as the number 1, not as a JSON true.
    EXPECT_EQ(ninth["reviewed"], 1);
    EXPECT_TRUE(ninth["deleted_on"].is_null());
    // The seed made 20 records, so asking for the 99th must throw rather than return an empty
    // record.
    EXPECT_THROW(m_server->storedRecord("shaped-r99"), std::exception);
    EXPECT_THROW(m_server->seedCollection({{"organisation", m_org.toStdString()}, {"user", m_userId},
                                           {"date_type", "hourly"}}),
                 std::exception);
}

//! Every contact a seeded record names is a workspace contact of the organisation with a
//! name, stored with the records: a second seed names the same ones, and another workspace
//! gets its own.
TEST_F(CollectionSyncTest, SeededContactValuesNameStoredWorkspaceContacts)
{
    const nlohmann::json first = m_server->seedCollection(
        {{"organisation", m_org.toStdString()}, {"user", m_userId}, {"uid", "people"}, {"records", 25}});
    // There are 20 contacts for 25 records, so some records have to share one.
    ASSERT_EQ(first["contacts"].size(), 20u);
    const std::string named = "SELECT count(*) FROM contacts WHERE org_uid = '" + m_org.toStdString()
                              + "' AND name <> '' AND deleted_at IS NULL";
    EXPECT_EQ(m_server->scalar(named).value_or("none"), "20");
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM contact_channels").value_or("none"), "20") << "an e-mail each";
    // The name is changed now so that the second seed below can be seen to leave it alone.
    m_server->seed("UPDATE contacts SET name = 'Edited' WHERE uid = '" + first["contacts"][0].get<std::string>() + "'");
    // r1 and r20 lie within the number of contacts, and r25 lies past it, where the choice must
    // come round to a contact already in use.
    for (const char* record : {"people-r1", "people-r20", "people-r25"}) {
        for (const nlohmann::json& v : m_server->storedRecord(record)["values"]) {
            // A single contact is held under "string" and several under "list"; both are gathered
            // here so that one check serves for them. Values of other fields leave the list empty.
            std::vector<nlohmann::json> uids;
            if (v["field"] == "people-contact")
                uids.push_back(v["value"]["string"]);
            else if (v["field"] == "people-multi_contact")
                uids.assign(v["value"]["list"].begin(), v["value"]["list"].end());
            for (const nlohmann::json& uid : uids)
                EXPECT_NE(std::find(first["contacts"].begin(), first["contacts"].end(), uid), first["contacts"].end())
                    << record << " names " << uid.dump();
        }
    }

    const nlohmann::json again = m_server->seedCollection(
        {{"organisation", m_org.toStdString()}, {"user", m_userId}, {"uid", "people-2"}, {"records", 3}});
    // Even with 3 records the seed returns the same 20 contacts in the same order, and the row
    // count below shows that none was added.
    EXPECT_EQ(again["contacts"], first["contacts"]);
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM contacts").value_or("none"), "20");
    EXPECT_EQ(m_server->scalar("SELECT name FROM contacts WHERE uid = '" + first["contacts"][0].get<std::string>() + "'")
                  .value_or("none"),
              "Edited")
        << "a later seed leaves a stored contact as it is";

    // Contacts belong to an organisation, so the same request for another one must make 20 new
    // rows with uids of their own.
    const nlohmann::json other = m_server->seedCollection(
        {{"organisation", "org-other"}, {"user", m_userId}, {"uid", "people-3"}, {"records", 3}});
    ASSERT_EQ(other["contacts"].size(), 20u);
    EXPECT_NE(other["contacts"][0], first["contacts"][0]);
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM contacts WHERE org_uid = 'org-other'").value_or("none"), "20");
}

//! Unit fields come after the others as number fields with their unit type and default
//! unit, and no record fills them; a malformed one is refused.
TEST_F(CollectionSyncTest, SeedUnitFieldsAreEmptyNumberFieldsWithTheirUnits)
{
    const nlohmann::json seeded = m_server->seedCollection(
        {{"organisation", m_org.toStdString()}, {"user", m_userId}, {"uid", "units"}, {"records", 5},
         {"unit_fields", {{{"key", "weight"}, {"unit_type", "weight"}, {"default_unit", "g"}, {"name", "Weight"}},
                          {{"key", "length"}, {"unit_type", "length"}}}}});
    // The two unit fields follow the 14 usual ones, which gives 16 in all and puts them at indexes
    // 14 and 15. Their uids are the collection's uid and the key joined by a hyphen.
    ASSERT_EQ(seeded["fields"].size(), 16u);
    EXPECT_EQ(seeded["fields"][14], "units-weight");
    EXPECT_EQ(seeded["fields"][15], "units-length");
    // Both units are made known before the collection arrives, whose weight field names g as its
    // default.
    m_units->known = {{QStringLiteral("g"), QStringLiteral("weight"), QStringLiteral("Gram"), QStringLiteral("g")},
                      {QStringLiteral("m"), QStringLiteral("length"), QStringLiteral("Metre"), QStringLiteral("m")}};
    ASSERT_TRUE(await(sync().syncCollections()));
    reloadCache();
    ASSERT_EQ(m_cache.size(), 1u);
    const auto& fields = m_cache.front().fields();
    ASSERT_EQ(fields.size(), 16u);
    const auto* weight = dynamic_cast<const QuantitySchemaField*>(fields[14].get());
    const auto* length = dynamic_cast<const QuantitySchemaField*>(fields[15].get());
    ASSERT_NE(weight, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(weight->type(), FieldType::number);
    EXPECT_EQ(weight->name(), QStringLiteral("Weight"));
    EXPECT_TRUE(weight->settings().hasUnit);
    EXPECT_EQ(weight->settings().unitTypeKey, QStringLiteral("weight"));
    ASSERT_TRUE(weight->settings().defaultUnit);
    EXPECT_EQ(weight->settings().defaultUnit->at("id"), "g");
    // No name was given for this field, so its key serves as the name. It was given no default
    // unit either, which must stay unset rather than fall back to one.
    EXPECT_EQ(length->name(), QStringLiteral("length"));
    EXPECT_TRUE(length->settings().hasUnit);
    EXPECT_EQ(length->settings().unitTypeKey, QStringLiteral("length"));
    EXPECT_FALSE(length->settings().defaultUnit);
    // Checked on the server's own rows, for all five records, so that a value lost on the way to
    // the device could not hide a seeded one.
    for (int n = 1; n <= 5; ++n)
        for (const auto& v : m_server->storedRecord("units-r" + std::to_string(n))["values"]) {
            EXPECT_NE(v["field"], "units-weight");
            EXPECT_NE(v["field"], "units-length");
        }

    // In turn: no unit type, an empty key, the key "number", and a default unit that is a number
    // instead of a string.
    const nlohmann::json refused[] = {
        {{"key", "weight"}},
        {{"key", ""}, {"unit_type", "weight"}},
        {{"key", "number"}, {"unit_type", "weight"}},
        {{"key", "weight"}, {"unit_type", "weight"}, {"default_unit", 3}},
    };
    for (const nlohmann::json& unitField : refused)
        EXPECT_THROW(m_server->seedCollection({{"organisation", m_org.toStdString()}, {"user", m_userId},
                                               {"unit_fields", {unitField}}}),
                     std::exception)
            << unitField.dump();
}

//! The covers the seed names cycle through as many kinds as asked for, oldest record first.
TEST_F(CollectionSyncTest, TheSeedsCoversCycleThroughTheKindsAskedFor)
{
    struct Case
    {
        const char* name;
        // Left unset, the request carries no cover_kinds at all, which is a different case from
        // sending a number.
        std::optional<int> kinds;
        std::vector<std::string> expected;
    };
    // The kind of each cover follows from its position modulo the number of kinds. With two kinds,
    // covers 0 to 5 alternate between image and thumbnail; with three, cover 3 starts again at
    // image. The value 7 exceeds the three kinds there are and gives the same result as the
    // default.
    const Case cases[] = {
        {"every kind by default", std::nullopt, {"image", "thumbnail", "pdf", "image", "thumbnail", "pdf"}},
        {"images only", 1, {"image", "image", "image", "image", "image", "image"}},
        {"images and videos", 2, {"image", "thumbnail", "image", "thumbnail", "image", "thumbnail"}},
        {"out of range is every kind", 7, {"image", "thumbnail", "pdf", "image", "thumbnail", "pdf"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case a collection uid of its own, covered-0 to covered-3, so that
        // no case meets the records of an earlier one.
        nlohmann::json request = {{"organisation", m_org.toStdString()}, {"user", m_userId},
                                  {"uid", "covered-" + std::to_string(n++)}, {"records", 6}, {"covers", 6}};
        if (c.kinds)
            request["cover_kinds"] = *c.kinds;
        const nlohmann::json seeded = m_server->seedCollection(request);
        // Collected in the order the server lists them, since the comparison below is about the
        // sequence and not just the set of kinds.
        std::vector<std::string> kinds;
        for (const auto& object : seeded["cover_files"])
            kinds.push_back(object["kind"].get<std::string>());
        EXPECT_EQ(kinds, c.expected) << c.name;
    }
}

} // namespace collection_seed_test
} // namespace pellum::test
