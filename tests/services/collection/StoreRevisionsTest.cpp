// Local edits tracked by revision until the backend confirms them.

#include "core/errors/Errors.h"
#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "tests/services/collection/StoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <algorithm>

namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

// Checks how record rows track local edits until the backend confirms them. A test stores a row,
// calls the records table, then reads the columns back with plain SQL. A save raises local_rev,
// and a push result names the revision it was made from, so it is written just while the row still
// has that revision. Many tests compare turns() before and after a call to show that it takes one
// turn.
class StoreRevisionsTest : public EveryKindStoreTest
{
protected:
    database::Row row(const QString& uid)
    {
        return query("SELECT * FROM collection_records WHERE uid = ?", {Value(uid)}).at(0);
    }
    // Tells SQL NULL, the stored form of an absent set, from "[]", the text of an empty one. They
    // act differently: a waiting row at NULL stays NULL when a field is added.
    std::string dirtyText(const QString& uid)
    {
        const Value v = row(uid).at("dirty_fields");
        return v.isNull() ? "NULL" : v.toText();
    }
    // Dereferences the select's result unchecked, so the uid has to exist.
    Record stored(const QString& uid) { return *await(repo().records().select(Value(uid))); }
    std::vector<QString> uidsOf(const std::vector<Record>& records)
    {
        std::vector<QString> out;
        for (const Record& r : records)
            out.push_back(r.uid());
        return out;
    }
    //! A record row: confirmed (with an id) or waiting (no id), with a dirty set.
    void seed(const QString& uid, bool confirmed, std::optional<QSet<QString>> dirty, int localRev = 4,
              std::optional<PendingReview> pending = std::nullopt, bool reviewed = true)
    {
        Record::Make m = recordData(uid, "c1", "org-1", {sampleValue(field(0), uid)});
        // A row without an id counts as waiting. The counter is raised before use, so the first
        // confirmed row gets 101 and no two of them share an id within a test.
        if (confirmed)
            m.id = ++m_nextId;
        // Differs from the 9 in backendCopy(), so a test can tell whose number the row holds.
        m.seqNo = 5;
        m.dirtyFields = std::move(dirty);
        m.localRev = localRev;
        m.pendingReview = pending;
        m.reviewed = reviewed;
        storeRecord(Record::make(m));
    }
    //! The backend's copy of \a uid: id and seq_no, another reference and one value of field 1.
    Record backendCopy(const QString& uid, bool reviewed, std::int64_t id = 555)
    {
        // seed() stores a value of field 0 and this copy has one of field 1, so a test can see
        // whether values were replaced or kept.
        Record::Make m = recordData(uid, "c1", "org-1", {sampleValue(field(1), uid, 7)});
        m.id = id;
        m.seqNo = 9;
        m.reference = "from the backend";
        m.reviewed = reviewed;
        m.updatedAt = at(1700009999);
        return Record::make(m);
    }
    std::int64_t m_nextId = 100;
};

// The new set depends on whether the row has an id. A confirmed row takes the given set and drops
// its old one, so Z with A given becomes ["A"]. A waiting row takes the union, since its earlier
// edits are still unconfirmed, and NULL on either side gives NULL because the whole record already
// covers a single field.
TEST_F(StoreRevisionsTest, MarkDirtyComputesTheNewSetByRowState)
{
    using Set = std::optional<QSet<QString>>;
    const struct
    {
        const char* name;
        bool confirmed;
        Set stored;
        Set given;
        const char* expected;
    } cases[] = {
        {"whole record given, confirmed row", true, QSet<QString>{"Z"}, std::nullopt, "NULL"},
        {"whole record given, waiting row", false, QSet<QString>{"A"}, std::nullopt, "NULL"},
        {"confirmed row drops its old list", true, QSet<QString>{"Z"}, QSet<QString>{"A"}, R"(["A"])"},
        {"waiting row unites, sorted", false, QSet<QString>{"A", "__chats"}, QSet<QString>{"B"}, R"(["A","B","__chats"])"},
        {"waiting whole record stays whole", false, std::nullopt, QSet<QString>{"B"}, "NULL"},
        {"empty set on a confirmed row", true, std::nullopt, QSet<QString>{}, "[]"},
        {"empty set on a waiting empty row", false, QSet<QString>{}, QSet<QString>{}, "[]"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QStringLiteral("r%1").arg(n++);
        seed(uid, c.confirmed, c.stored);
        const int before = turns();
        await(repo().records().markDirty(uid, c.given));
        EXPECT_EQ(turns(), before + 1);
        // Compared as text, so the order counts: upper-case letters sort before the underscores of
        // __chats.
        EXPECT_EQ(dirtyText(uid), c.expected);
        // seed() starts at revision 4, and one call adds one even when the given set is empty.
        EXPECT_EQ(row(uid).at("local_rev").toInt(), 5);
        EXPECT_EQ(row(uid).at("id").isNull(), !c.confirmed); // only the generic update clears it
    }
}

// An unknown uid is no error and creates no row, so a record has to be stored before it is marked.
TEST_F(StoreRevisionsTest, MarkDirtyOnAMissingRowDoesNothing)
{
    await(repo().records().markDirty("nobody", QSet<QString>{"A"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_records").toInt(), 0);
}

// The push was made from revision 2. In the second case markDirty() moves the row to 3 first, so
// the copy is refused and the newer edit stays dirty. A pending accept outlasts an unreviewed
// copy: the row stays reviewed and keeps the decision until a reviewed copy clears it.
TEST_F(StoreRevisionsTest, MarkPushedByRevisionAndPendingDecision)
{
    const struct
    {
        const char* name;
        std::optional<PendingReview> pending;
        bool localReviewed;
        bool backendReviewed;
        bool saveInBetween;
        bool written;
        bool reviewedAfter;
        std::optional<QString> pendingAfter;
    } cases[] = {
        {"same revision takes the backend's review", std::nullopt, true, false, false, true, false, std::nullopt},
        {"a save in between wins", std::nullopt, true, false, true, false, true, std::nullopt},
        {"accept cleared by a reviewed copy", PendingReview::accept, true, true, false, true, true, std::nullopt},
        {"accept kept by an unreviewed copy", PendingReview::accept, true, false, false, true, true, QString("accept")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QStringLiteral("p%1").arg(n++);
        seed(uid, false, QSet<QString>{"c1-f0"}, 2, c.pending, c.localReviewed);
        if (c.saveInBetween)
            await(repo().records().markDirty(uid, QSet<QString>{"c1-f2"}));
        // Read after the extra save, so a refused push is compared with the row as that save left
        // it.
        const Record before = stored(uid);
        const int turnsBefore = turns();
        // n was already raised when the uid was built, so the ids run from 556 to 559 and stay
        // distinct.
        const bool written = await(repo().records().markPushed(uid, 2, backendCopy(uid, c.backendReviewed, 555 + n)));
        EXPECT_EQ(turns(), turnsBefore + 1);
        EXPECT_EQ(written, c.written);
        const database::Row r = row(uid);
        EXPECT_EQ(r.at("reviewed").toInt() != 0, c.reviewedAfter);
        EXPECT_EQ(r.at("pending_review").isNull() ? std::optional<QString>() : r.at("pending_review").toQString(),
                  c.pendingAfter);
        if (c.written) {
            EXPECT_EQ(r.at("id").toInt(), 555 + n);
            EXPECT_EQ(r.at("seq_no").toInt(), 9);
            EXPECT_EQ(r.at("reference").toText(), "from the backend");
            EXPECT_TRUE(r.at("dirty_fields").isNull());
            // Taking the copy is not an edit, so the revision stays at the 2 that was pushed.
            EXPECT_EQ(r.at("local_rev").toInt(), 2);
            const auto values = await(repo().recordValues().getRecordFieldValuesByRecord(uid));
            // The seeded value of field 0 is gone and the copy's value of field 1 is left: values
            // are replaced, not merged.
            ASSERT_EQ(values.size(), 1u);
            EXPECT_TRUE(sameValues(values[0], backendCopy(uid, true).values()[0]));
        } else {
            EXPECT_EQ(stored(uid), before);
            EXPECT_TRUE(r.at("id").isNull());
            EXPECT_EQ(dirtyText(uid), R"(["c1-f0","c1-f2"])");
        }
    }
    EXPECT_FALSE(await(repo().records().markPushed("nobody", 0, backendCopy("nobody", true))));
    // Another record's copy never renames the row.
    EXPECT_THROW(await(repo().records().markPushed("p0", 2, backendCopy("p1", true, 999))), ArgumentError);
    // p0 is still at revision 2, so the differing uid alone caused the error, and both rows keep
    // their names.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_records WHERE uid IN ('p0', 'p1')").toInt(), 2);
}

TEST_F(StoreRevisionsTest, AFailedPushResultLeavesTheRowAsItWas)
{
    // The push below names the same revision 2, so it gets past the revision check and fails in
    // the write itself. With another number it would just return false.
    seed("r1", false, QSet<QString>{"c1-f0"}, 2);
    const Record before = stored("r1");
    // The backend's copy names a field that has no row here: its value breaks the
    // foreign key after the row was updated, and the update goes with it.
    Record::Make copy = backendCopy("r1", true).data();
    // Created in memory but not stored, so no field row exists for it.
    auto ghost = SchemaField::create(FieldType::number, "c1", 30);
    copy.values.push_back(sampleValue(ghost, "r1"));
    EXPECT_ANY_THROW(await(repo().records().markPushed("r1", 2, Record::make(copy))));
    EXPECT_EQ(stored("r1"), before);
    // An id left behind would make the row count as confirmed and take it off the list of waiting
    // records.
    EXPECT_TRUE(row("r1").at("id").isNull());
}

// Revision 2 is refused against a row at 3, and 3 is accepted. The value of field 9 is added
// beside the seeded one, so the count stays at one after the refusal and becomes two after the
// write.
TEST_F(StoreRevisionsTest, WriteValueAtRevisionOnlyWhileTheRowHasIt)
{
    seed("r1", false, std::nullopt, 3);
    const FieldValuePtr uploaded = sampleValue(field(9), "r1", 1);
    EXPECT_FALSE(await(repo().records().writeValueAtRev("r1", 2, uploaded)));
    EXPECT_EQ(stored("r1").values().size(), 1u);
    const int before = turns();
    EXPECT_TRUE(await(repo().records().writeValueAtRev("r1", 3, uploaded)));
    EXPECT_EQ(turns(), before + 1);
    const Record after = stored("r1");
    ASSERT_EQ(after.values().size(), 2u);
    EXPECT_TRUE(std::any_of(after.values().begin(), after.values().end(),
                            [&](const FieldValuePtr& v) { return sameValues(v, uploaded); }));
    // A missing row is not mistaken for one at revision 0.
    EXPECT_FALSE(await(repo().records().writeValueAtRev("nobody", 0, uploaded)));
}

// The row without a number takes 41, while the one seeded with 5 ignores 42. local_rev does not
// move, so a push result made from that revision can still be written afterwards.
TEST_F(StoreRevisionsTest, LearnSeqNoNeverReplacesANumber)
{
    Record::Make fresh = recordData("new", "c1", "org-1");
    storeRecord(Record::make(fresh));
    seed("old", false, std::nullopt, 3);
    await(repo().records().learnSeqNo("new", 41));
    await(repo().records().learnSeqNo("old", 42));
    EXPECT_EQ(row("new").at("seq_no").toInt(), 41);
    EXPECT_EQ(row("old").at("seq_no").toInt(), 5);
    EXPECT_EQ(row("old").at("local_rev").toInt(), 3);
    EXPECT_EQ(row("new").at("local_rev").toInt(), 0);
}

// If the revision still matches, the copy is written and its own seq_no 9 wins over the 41 passed
// beside it. After a save in between the row is at 3, so the copy is left out and just the 41 is
// kept.
TEST_F(StoreRevisionsTest, APushedCopyIsTakenWithItsNumberAndSearchRowsInOneTurn)
{
    const struct
    {
        const char* name;
        bool saveInBetween;
        bool written;
        int seqNoAfter;
    } cases[] = {
        {"same revision: the copy, its number and its search rows", false, true, 9},
        {"a save in between: only the number is learnt", true, false, 41},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QStringLiteral("t%1").arg(n++);
        // Not made with seed(), which sets seq_no 5 and would keep the 41 from being learnt.
        Record::Make fresh = recordData(uid, "c1", "org-1", {sampleValue(field(0), uid)});
        fresh.localRev = 2;
        storeRecord(Record::make(fresh));
        if (c.saveInBetween)
            await(repo().records().markDirty(uid, QSet<QString>{"c1-f2"}));
        const int turnsBefore = turns();
        EXPECT_EQ(await(repo().records().takePushedCopy(uid, 2, 41, backendCopy(uid, true))), c.written);
        EXPECT_EQ(turns(), turnsBefore + 1);
        const database::Row r = row(uid);
        EXPECT_EQ(r.at("seq_no").toInt(), c.seqNoAfter);
        EXPECT_EQ(r.at("id").isNull(), !c.written);
        // The word comes from the copy's reference. The first case's row is still there in the
        // second, so the hits are searched for this uid, not counted.
        const auto hits = await(repo().records().search("backend", 10, "org-1", ReviewScope::reviewedOnly()));
        const bool found = std::any_of(hits.begin(), hits.end(), [&](const RecordSearchHit& h) { return h.recordUid == uid; });
        EXPECT_EQ(found, c.written) << "the copy's reference is searchable once written";
    }
    EXPECT_THROW(await(repo().records().takePushedCopy("t0", 2, 41, backendCopy("t1", true, 999))), ArgumentError);
}

// applyServerRow() compares no revision. It writes what it is given and adds one to local_rev even
// when nothing differs, so a push result made from the earlier revision is refused afterwards.
TEST_F(StoreRevisionsTest, ApplyServerRowRaisesTheRevisionByExactlyOne)
{
    seed("confirmed", true, std::nullopt, 4, std::nullopt, false);
    seed("waiting", false, QSet<QString>{"c1-f0"}, 4, PendingReview::accept);
    const Record same = stored("confirmed");
    const int before = turns();
    await(repo().records().applyServerRow(same, true));
    EXPECT_EQ(turns(), before + 1);
    EXPECT_EQ(row("confirmed").at("local_rev").toInt(), 5);
    // Equal although the revision went from 4 to 5: this comparison does not see local_rev, so the
    // column is checked separately.
    EXPECT_EQ(stored("confirmed"), same);

    await(repo().records().applyServerRow(backendCopy("confirmed", true), true));
    EXPECT_EQ(row("confirmed").at("local_rev").toInt(), 6);
    EXPECT_EQ(row("confirmed").at("reviewed").toInt(), 1);
    EXPECT_EQ(row("confirmed").at("reference").toText(), "from the backend");
    // Values are the caller's to replace.
    EXPECT_TRUE(sameValues(stored("confirmed").values().at(0), sampleValue(field(0), "confirmed")));

    Record::Make merged = backendCopy("waiting", false).data();
    merged.id.reset();
    await(repo().records().applyServerRow(Record::make(merged), false));
    const database::Row w = row("waiting");
    EXPECT_EQ(w.at("local_rev").toInt(), 5);
    // The dirty set and the pending accept stay, though the record passed in sets neither, while
    // reviewed is overwritten with 0. markPushed() differs here: with an accept pending it leaves
    // reviewed at 1.
    EXPECT_EQ(dirtyText("waiting"), R"(["c1-f0"])");
    EXPECT_TRUE(w.at("id").isNull());
    EXPECT_EQ(w.at("reviewed").toInt(), 0);
    EXPECT_EQ(w.at("pending_review").toText(), "accept");

    await(repo().records().applyServerRow(backendCopy("nobody", true), true));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_records").toInt(), 2);
}

// Records without an id are listed by time, and equal times by the order stored. Deleted records
// and pending accepts are included; a pending reject, another workspace's record and a confirmed
// one are not.
TEST_F(StoreRevisionsTest, PendingPushListsWaitingRecordsInInsertionOrder)
{
    // Stored first but with the latest time, so it has to come out last.
    Record::Make later = recordData("z-later", "c1", "org-1", {}, 1700000500);
    storeRecord(Record::make(later));
    storeRecord(Record::make(recordData("y-tie-first", "c1", "org-1", {sampleValue(field(0), "y-tie-first")}, 1700000100)));
    // The tied uids sort the other way round alphabetically, so ordering by uid would swap the
    // pair.
    storeRecord(Record::make(recordData("a-tie-second", "c1", "org-1", {}, 1700000100)));
    Record::Make deleted = recordData("deleted", "c1", "org-1", {}, 1700000200);
    deleted.deletedOn = at(1700000300);
    deleted.dirtyFields = QSet<QString>{};
    storeRecord(Record::make(deleted));
    Record::Make accepted = recordData("accepted", "c1", "org-1", {}, 1700000300);
    accepted.pendingReview = PendingReview::accept;
    storeRecord(Record::make(accepted));
    Record::Make declined = recordData("declined", "c1", "org-1", {}, 1700000300);
    declined.pendingReview = PendingReview::reject;
    storeRecord(Record::make(declined));
    storeCollection(makeCollection("c2", "org-2", {}));
    storeRecord(Record::make(recordData("elsewhere", "c2", "org-2")));
    seed("confirmed", true, std::nullopt);

    const auto pending = await(repo().records().getPendingPush("org-1"));
    EXPECT_EQ(uidsOf(pending),
              (std::vector<QString>{"y-tie-first", "a-tie-second", "deleted", "accepted", "z-later"}));
    EXPECT_EQ(pending[0].values().size(), 1u);
}

// liveWhere() narrows the caller's condition. The record gone matches both the run and the creator
// yet is in neither list, and draft appears just when the scope includes the records of u2, who
// created it.
TEST_F(StoreRevisionsTest, LiveRecordsAreNeverDeleted)
{
    for (const char* uid : {"kept", "gone", "draft"}) {
        Record::Make m = recordData(uid, "c1", "org-1");
        m.run = "run-1";
        m.createdByUid = "u2";
        if (QString(uid) == "gone")
            m.deletedOn = at(1700000001);
        if (QString(uid) == "draft")
            m.reviewed = false;
        storeRecord(Record::make(m));
    }
    storeRecord(Record::make(recordData("other-run", "c1", "org-1")));
    const database::Statement byRun{R"("collection_records"."run" = ?)", {Value("run-1")}};
    EXPECT_EQ(uidsOf(await(repo().records().liveWhere(byRun, ReviewScope::reviewedOnly()))),
              std::vector<QString>{"kept"});
    EXPECT_EQ(uidsOf(await(repo().records().liveWhere(byRun, ReviewScope::withMine("u2")))),
              (std::vector<QString>{"kept", "draft"}));
    // Even a condition that holds for every row must not bring a deleted one back.
    const database::Statement everything{"1 = 1", {}};
    const auto all = uidsOf(await(repo().records().liveWhere(everything, ReviewScope::withMine("u2"))));
    EXPECT_EQ(std::count(all.begin(), all.end(), QString("gone")), 0);
}

} // namespace
} // namespace pellum::test
