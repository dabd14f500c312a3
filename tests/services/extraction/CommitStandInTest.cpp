// A payload built from classified drafts goes to the backend stand-in's chunk commit; the
// answer, read and summarised, names what the stand-in's tables then hold, as a client
// written elsewhere (@supabase/postgrest-js) reads them.
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/services/extraction/PostgrestReadBack.h"
#include "tests/services/supabase/CollectionBackendFixture.h"


#include <cstdio>

namespace pellum::test {
namespace {

using namespace extraction;
using collection::Record;
using OrderedJson = collection::Json;

// m_leads is the local model of the collection the backend fixture provides: both carry the same
// collection uid and organisation, so a draft built here names rows the backend can find. Records
// exist twice in these tests, as a local Record and, once store() has run, as rows on the backend;
// leaving store() out is how a test gets a record the backend does not know.
class CommitStandInTest : public CollectionBackendFixture
{
protected:
    // m_leads takes its uid and organisation from the fixture's m_collection and m_org. Its one
    // field is "f-name", the same uid store() pushes its text under; if the two differed, the
    // stored value and the drafted one would belong to different fields.
    void SetUp() override
    {
        CollectionBackendFixture::SetUp();
        collection::FieldKeyCache keys;
        OrderedJson field = OrderedJson::object();
        field["uid"] = "f-name";
        field["collection"] = m_collection;
        field["index"] = 0;
        field["name"] = "Name";
        field["type"] = "text";
        field["created_at"] = "2024-01-01T00:00:00.000Z";
        collection::Collection::Make make;
        make.uid = QString::fromStdString(m_collection);
        make.organisation = QString::fromStdString(m_org);
        make.name = QStringLiteral("Leads");
        make.prefix = QStringLiteral("LD");
        make.fields = {collection::SchemaField::fromJson(field, keys)};
        m_leads.emplace(collection::Collection::make(std::move(make)));
    }

    // Pads the number to twelve digits, so uuid(5) is "b0000000-0000-4000-8000-000000000005". The
    // text is 36 characters and a terminator, which fits the 40 bytes. The same number gives the
    // same uid, so the checks can name a record without keeping it.
    static std::string uuid(int n)
    {
        char text[40];
        std::snprintf(text, sizeof text, "b0000000-0000-4000-8000-%012d", n);
        return text;
    }

    // The creation time is fixed, so two values built apart from the same record and text carry
    // the same data and can be compared with ==, as the check on the proposed value does.
    collection::FieldValuePtr name(const std::string& record, const char* value) const
    {
        collection::FieldValue::Common common;
        common.entity = QString::fromStdString(record);
        common.field = m_leads->fields().front();
        common.createdAt = atSecond(1700000000);
        return std::make_shared<collection::TextFieldValue>(common, QString::fromUtf8(value));
    }

    // The sequence number and both times are constants, so two locals of one uid differ just in
    // what the caller passes: text, reviewed flag and chats.
    Record local(const std::string& uid, const char* value, bool reviewed, std::vector<collection::RecordChat> chats = {}) const
    {
        Record::Make make;
        make.collection = QString::fromStdString(m_collection);
        make.uid = QString::fromStdString(uid);
        make.organisationId = QString::fromStdString(m_org);
        make.values = {name(uid, value)};
        make.reviewed = reviewed;
        make.seqNo = 1;
        make.createdAt = atSecond(1700000000);
        make.updatedAt = atSecond(1700000500);
        make.chats = std::move(chats);
        return Record::make(std::move(make));
    }

    //! The record on the backend as \a local holds it.
    void store(const Record& record)
    {
        // The parameter hides the fixture's record() method, hence the this->.
        json row = this->record(record.uid().toStdString(), record.data().reviewed);
        // Sends just the first value, which has to exist and be a text value; for another kind the
        // reference cast throws std::bad_cast. Chats of the local record are not sent.
        push(m_owner, row, {text("f-name", dynamic_cast<const collection::TextFieldValue&>(*record.values()[0]).text().toStdString())});
    }

    // The target decides the kind: with one the draft is an edit of that record, without one it is
    // a create, even if the backend already holds the uid.
    ExtractionDraftedRecord draft(Record record, std::optional<Record> target = std::nullopt) const
    {
        const DraftedRecordKind kind = target ? DraftedRecordKind::edit : DraftedRecordKind::create;
        return {std::move(record), *m_leads, kind, std::move(target)};
    }

    // Crosses from the collection model's JSON type to the one the rpc arguments and the expected
    // document use, by way of text. The answer makes the opposite trip before AiCommitResult reads
    // it.
    static json plain(const OrderedJson& ordered) { return json::parse(ordered.dump()); }

    // Empty until SetUp has run; name() and draft() dereference it without a check.
    std::optional<collection::Collection> m_leads;
};

// One commit carries a draft for each outcome: uuid(5) is new, uuid(3) is drafted as new but
// already stored, uuid(1) is reviewed and so gets a pending change, uuid(2) is unreviewed and is
// amended in place, and uuid(4) was never stored and comes back as gone.
TEST_F(CommitStandInTest, TheAnswerNamesWhatTheTablesHold)
{
    const Record reviewed = local(uuid(1), "Ada", true);
    const Record draftRecord = local(uuid(2), "Bo", false);
    const Record stored = local(uuid(3), "Cy", true);
    store(reviewed);
    store(draftRecord);
    store(stored);
    // Deliberately not stored, so the edit aimed at it finds no record.
    const Record missing = local(uuid(4), "Di", true);
    const collection::RecordChat chat{QStringLiteral("!room:x"), QStringLiteral("$e1"), QString::fromStdString(m_owner.id()),
                                      atSecond(1700000100), std::nullopt};
    const Record created = local(uuid(5), "Eve", false, {chat});

    FakeContactStaging staging;
    PlainUpdateFilter filter;
    const AiCommitPayload payload = AiCommitPayload::build(
        {draft(created), draft(stored), draft(local(uuid(1), "Ava", true, {chat}), reviewed),
         draft(local(uuid(2), "Bob", false), draftRecord), draft(local(uuid(4), "Dan", true), missing),
         draft(local(uuid(1), "Ada", true), reviewed)},
        staging, filter);
    // Six drafts go in. The two creates become records, and three edits become updates. The last
    // draft proposes "Ada" for a record that already says "Ada", so its diff is empty and it adds
    // no update.
    ASSERT_EQ(payload.records().size(), 2u);
    ASSERT_EQ(payload.updates().size(), 3u);

    // The run has to exist under the uid that p_run names; the change row is later checked to
    // point back to it.
    await(m_owner.client->schema("public").from("extraction_runs")
              .insert({{"uid", "run-1"}, {"organisation", m_org}, {"trigger_source", "agent"}, {"status", "running"},
                       {"started_at", "2024-01-01T00:00:00Z"}})
              .execute());
    // Nothing was staged, so the contacts come out empty, and coverage and room states are passed
    // empty too: this commit is about records and updates alone.
    const json answer = rpc(m_owner, "v2_extraction_commit_chunk",
                            {{"p_run", "run-1"},
                             {"p_records", plain(payload.recordsJson())},
                             {"p_updates", plain(payload.updatesJson())},
                             {"p_contacts", plain(payload.contactsJson())},
                             {"p_coverage", json::array()},
                             {"p_room_states", json::array()}});
    const AiCommitResult result = AiCommitResult::fromJson(OrderedJson::parse(answer.dump()));
    const ExtractionCommitOutcome outcome = ExtractionCommitOutcome::from(result, {});

    const QString leads = QString::fromStdString(m_collection);
    // The flag tells the two creates apart: false for uuid(5), which this commit made, true for
    // uuid(3), which was there before.
    EXPECT_EQ(outcome.records, (std::vector<CommittedRecord>{{leads, false, QString::fromStdString(uuid(5))},
                                                             {leads, true, QString::fromStdString(uuid(3))}}))
        << answer.dump(2);
    EXPECT_EQ(outcome.pending, QStringList{QString::fromStdString(uuid(1))});
    // Fatal on a mismatch, because changes[0] is read further down.
    ASSERT_EQ(outcome.changes.size(), 1);
    EXPECT_EQ(outcome.amended, QStringList{QString::fromStdString(uuid(2))});
    EXPECT_EQ(outcome.gone, QStringList{QString::fromStdString(uuid(4))});
    EXPECT_EQ(outcome.counts, (AiCommitCounts{1, 0, 1, 1, 2}));
    ASSERT_EQ(result.changeRows().size(), 1u);
    const AiRecordChange change = AiRecordChange::fromJson(*result.changeRows()[0]);
    EXPECT_EQ(change.uid(), outcome.changes[0]);
    EXPECT_EQ(change.status(), AiRecordChangeStatus::pending);
    EXPECT_EQ(change.createdBy(), QString::fromStdString(m_owner.id()));
    EXPECT_EQ(change.run(), "run-1");
    const auto proposed = change.valuesIn(*m_leads);
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(*proposed[0], *name(uuid(1), "Ava"));
    // The change was drafted against "Ada". The record still saying "Ada" leaves it current, while
    // one that has moved on to "Ann" makes it stale.
    EXPECT_FALSE(change.isStaleAgainst(reviewed, filter.environment()));
    EXPECT_TRUE(change.isStaleAgainst(local(uuid(1), "Ann", true), filter.environment()));
    // The reviewed record has no chats of its own, so the one counted here came with the draft and
    // survived the trip through the change row.
    EXPECT_EQ(change.applyTo(reviewed, *m_leads).chats().size(), 1u);
    EXPECT_EQ(result.recordUids().size(), 3u) << "the created and the existing record's rows and the amended one's";

    // The same tables, read by a client written elsewhere.
    const char* reader = std::getenv("PELLUM_COMMIT_TABLES_CHECK");
    // Without the variable the test ends here and passes on the checks above.
    if (!reader) {
        std::cout << "The postgrest-js read runs under ctest's extraction_commit_tables_check\n";
        return;
    }
    // The uid of the change is the one identifier not fixed by the test, so it is taken from the
    // outcome; the reader then confirms that the table holds a change under it.
    json expected = {{"organisation", m_org},
                     {"created", {uuid(5)}},
                     {"exists", {uuid(3)}},
                     {"amended", {{{"uid", uuid(2)}, {"name", "Bob"}}}},
                     {"changes", {{{"uid", outcome.changes[0].toStdString()}, {"record_uid", uuid(1)}, {"name", "Ava"}}}},
                     {"gone", {uuid(4)}},
                     {"counts", plain(outcome.counts.toJson())}};
    expectNodeCheckPasses(QString::fromUtf8(reader), *m_server, m_owner.session.accessToken, expected);
}

} // namespace
} // namespace pellum::test
