// The known-records block over the program's own tables: records stored through the
// record access, messages in the chat store, reply chains read back from it.
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"
#include "services/extraction/runner/ReadChats.h"
#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace known_records_store_test {

using collection::Record;
using database::Value;
using extraction::ExtractionChunk;
using extraction::ExtractionKnownRecords;
using extraction::ExtractionWindow;

const QString kRoom = QStringLiteral("!shop");

// Writes a message time just as the block does, so the expected text does not depend on the zone.
QString timeAt(std::int64_t ms)
{
    return extraction::ReadChats::formatTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

// Each test starts from three messages and four records, and build() then reads them back through
// the same data access classes the program uses.
class KnownRecordsStoreTest : public ChatCoverageStoreTest
{
protected:
    void SetUp() override
    {
        ChatCoverageStoreTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // The schema lookup answers with a null field, as the records here have no field values.
        // The record access is built over this one, so this one comes first and is released last.
        m_values = std::make_unique<collection::CollectionRecordFieldValueDataAccess>(
            connection(), [](const QString&) { return collection::SchemaFieldPtr(); }, *m_environment);
        m_records = std::make_unique<collection::CollectionRecordDataAccess>(connection(), *m_values);
        // An old question of Ann's, answered in the chunk; Bob's order in the chunk.
        chatMessage("$old", 1000, "@ann:x.org", "Cake for Saturday?");
        chatMessage("$order", 50000, "@bob:x.org", "Two sponge cakes please");
        chatMessage("$answer", 60000, "@ann:x.org", "Yes, ready by noon", "$old");
        // The four records differ in what decides their listing: one reviewed and reached only
        // through a reply, a draft of the asking member, a draft of another member, and a reviewed
        // one in a second collection. The last three share $order as their source.
        storeRecord("rec-old", "c1", "$old", true, std::nullopt, 2000);
        storeRecord("rec-draft", "c1", "$order", false, QStringLiteral("user-me"), 51000);
        storeRecord("rec-theirs", "c1", "$order", false, QStringLiteral("user-other"), 52000);
        storeRecord("rec-lead", "c2", "$order", true, std::nullopt, 53000);
    }
    void TearDown() override
    {
        settle();
        // Released in the reverse order of SetUp, after settle() and before the base takes down
        // what they were built on.
        m_records.reset();
        m_values.reset();
        ChatCoverageStoreTest::TearDown();
    }

    void chatMessage(const char* id, std::int64_t ms, const char* sender, const char* text,
                     const char* replyTo = nullptr)
    {
        // Written straight into the table; without a reply target, a null value is bound and
        // reply_to_id stays NULL.
        query("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
              "received_ts, reply_to_id) VALUES (?, ?, ?, ?, 'text', ?, 'sent', 1700000000, ?)",
              {Value(id), Value(kRoom), Value(sender), Value(text), Value(ms), replyTo ? Value(replyTo) : Value()});
    }
    void storeRecord(const char* uid, const char* collection, const char* source, bool reviewed,
                     std::optional<QString> creator, std::int64_t createdMs)
    {
        Record::Make make;
        make.uid = QString::fromUtf8(uid);
        make.collection = QString::fromUtf8(collection);
        make.organisationId = QStringLiteral("org-1");
        make.reviewed = reviewed;
        make.createdByUid = std::move(creator);
        // The same time serves for the record and for its link to the chat, and it is kept a
        // little later than the message's own time. That lets a test tell which of the two the
        // block shows.
        make.createdAt = atMillis(createdMs);
        make.chats.push_back(collection::RecordChat{kRoom, QString::fromUtf8(source), QStringLiteral("u1"),
                                                    atMillis(createdMs), std::nullopt});
        await(m_records->insert(Record::make(std::move(make))));
    }
    //! The chunk of the two new messages, read back from the chat store.
    ExtractionChunk chunk()
    {
        // The range takes in $order at 50000 and $answer at 60000 but not $old at 1000. The
        // replied-to message is therefore outside the chunk, and its record can only be found
        // through the reply.
        std::vector<chat::ChatEvent> events = await(m_events->getRange(kRoom, QDateTime::fromMSecsSinceEpoch(40000, Qt::UTC),
                                                                       QDateTime::fromMSecsSinceEpoch(70000, Qt::UTC)));
        EXPECT_EQ(events.size(), 2u);
        // The window names the orders collection alone; leads is known to build() only through its
        // last argument.
        return ExtractionChunk({ExtractionWindow(kRoom, {m_orders}, std::move(events))});
    }
    // An empty me stands for a run with no known member. The chunk is read anew on each call, so a
    // test may change the tables before it.
    ExtractionKnownRecords::Block build(std::optional<QString> me)
    {
        ExtractionKnownRecords::Stores stores{m_records.get(), m_events.get(), nullptr, nullptr, m_environment};
        return await(ExtractionKnownRecords::build(chunk(), std::move(me), QStringLiteral("org-1"),
                                                   QStringLiteral("@me:x.org"), stores, {m_orders, m_leads}));
    }
    static std::vector<QString> uidsOf(const std::vector<Record>& records)
    {
        std::vector<QString> uids;
        for (const Record& record : records)
            uids.push_back(record.uid());
        return uids;
    }

    collection::Collection m_orders = collectionOf(QStringLiteral("c1"));
    //! The collection model's defaults.
    std::shared_ptr<const collection::CollectionEnvironment> m_environment =
        std::make_shared<const collection::CollectionEnvironment>();
    collection::Collection m_leads = collectionOf(QStringLiteral("c2"));
    // Declared after m_environment, which both were built with, so that they are destroyed before
    // it even if TearDown did not release them.
    std::unique_ptr<collection::CollectionRecordFieldValueDataAccess> m_values;
    std::unique_ptr<collection::CollectionRecordDataAccess> m_records;
};

TEST_F(KnownRecordsStoreTest, ListsTheRecordsTheChunkTouchesFromTheStores)
{
    // rec-draft is listed because its source is in the chunk and user-me created it, rec-old
    // because $answer replies to its source. rec-lead belongs to a collection the window does not
    // cover, so it is missing from the records and appears only as the closing "Already recorded"
    // line.
    const ExtractionKnownRecords::Block block = build(QStringLiteral("user-me"));
    EXPECT_EQ(uidsOf(block.records), (std::vector<QString>{"rec-draft", "rec-old"}))
        << "newest first; another member's draft is never shown";
    // The times shown are those of the messages, 50000 and 1000, not the creation times 51000 and
    // 2000 of the records. The arguments are filled in together, and %1 stands in two places, once
    // for each listed record.
    const QString expected
        = ExtractionKnownRecords::header(false, true)
          + QStringLiteral("- %1 · untitled — record_uid `rec-draft` — Draft: not reviewed yet\n"
                           "  From @bob:x.org · last message `$order` at %2\n"
                           "  Made from messages in this chunk: `$order`\n"
                           "- %1 · untitled — record_uid `rec-old`\n"
                           "  From @ann:x.org · last message `$old` at %3\n"
                           "  Replied to in this chunk by: `$answer`\n"
                           "- Already recorded in %4 as untitled, from `$order`")
                .arg(m_orders.name(), timeAt(50000), timeAt(1000), m_leads.name());
    EXPECT_EQ(block.text.toStdString(), expected.toStdString());
    // The key is room and sender, the value the time and id of the latest source, the same shape
    // FileRuns::find takes as its known sources.
    const auto ann = block.lastSourceBySender.find({kRoom, QStringLiteral("@ann:x.org")});
    // ASSERT, because the iterator is dereferenced next.
    ASSERT_NE(ann, block.lastSourceBySender.end()) << "Ann wrote in the chunk; her latest record came from $old";
    EXPECT_EQ(ann->second.second, QStringLiteral("$old"));
    EXPECT_EQ(ann->second.first.toMSecsSinceEpoch(), 1000);
}

TEST_F(KnownRecordsStoreTest, WithoutTheMemberOnlyReviewedRecordsAreListed)
{
    // A draft is shown to its creator alone, so with no member to match even rec-draft drops out,
    // while the reviewed rec-old stays with its reply line.
    const ExtractionKnownRecords::Block block = build(std::nullopt);
    EXPECT_EQ(uidsOf(block.records), (std::vector<QString>{"rec-old"}));
    EXPECT_FALSE(block.text.contains(QStringLiteral("`rec-draft`"))) << block.text.toStdString();
    EXPECT_TRUE(block.text.contains(QStringLiteral("Replied to in this chunk by: `$answer`")));
}

TEST_F(KnownRecordsStoreTest, RecordsThatCannotBeReadLeaveTheBlockEmptyWithoutFailing)
{
    // With the table renamed, reading the records fails while the messages remain readable. The
    // awaited build must still complete, and its text must be wholly empty, without even the
    // header.
    query("ALTER TABLE collection_records RENAME TO collection_records_away");
    const ExtractionKnownRecords::Block block = build(QStringLiteral("user-me"));
    EXPECT_TRUE(block.records.empty());
    EXPECT_TRUE(block.text.isEmpty());
    // Gives the table its name back before TearDown runs.
    query("ALTER TABLE collection_records_away RENAME TO collection_records");
}

} // namespace known_records_store_test
} // namespace pellum::test
