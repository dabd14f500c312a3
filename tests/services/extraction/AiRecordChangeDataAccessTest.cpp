#include "services/database/DatabaseError.h"
#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/services/extraction/ExtractionStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {
namespace {

using namespace extraction;
using database::Value;

AiRecordChange changeOf(const QString& uid, const char* organisation = "org-1",
                        AiRecordChangeStatus status = AiRecordChangeStatus::pending, std::int64_t createdAt = 1700000000)
{
    AiRecordChange::Make m;
    m.id = 100 + uid.mid(1).toInt();
    m.uid = uid;
    m.organisation = QString::fromUtf8(organisation);
    m.collection = QStringLiteral("leads");
    m.conversation = QStringLiteral("conv-1");
    m.recordUid = QStringLiteral("r-") + uid;
    m.status = status;
    m.createdBy = QStringLiteral("u1");
    m.createdAt = atSecond(createdAt);
    return AiRecordChange(std::move(m));
}

QStringList uidsOf(const std::vector<AiRecordChange>& changes)
{
    QStringList out;
    for (const AiRecordChange& change : changes)
        out << change.uid();
    return out;
}

class AiRecordChangeDataAccessTest : public ExtractionStoreTest
{
protected:
    void SetUp() override
    {
        ExtractionStoreTest::SetUp();
        query("INSERT INTO collections (uid, organisation, prefix, name, description) VALUES "
              "('leads', 'org-1', 'LD', 'Leads', ''), ('deals', 'org-2', 'DL', 'Deals', '')");
        m_access = std::make_unique<AiRecordChangeDataAccess>(connection());
    }

    void TearDown() override
    {
        settle();
        m_access.reset();
        ExtractionStoreTest::TearDown();
    }

    void store(std::vector<AiRecordChange> changes)
    {
        for (auto& change : changes) {
            if (change.organisation() == "org-2")
                change = AiRecordChange([&] {
                    AiRecordChange::Make m = change.data();
                    m.collection = QStringLiteral("deals");
                    return m;
                }());
        }
        await(m_access->insertMultiple(std::move(changes)));
    }

    std::unique_ptr<AiRecordChangeDataAccess> m_access;
};

TEST_F(AiRecordChangeDataAccessTest, AChangeComesBackAsItWasStoredInWholeSeconds)
{
    AiRecordChange::Make m = changeOf(QStringLiteral("c1")).data();
    m.run.reset();
    m.record = std::make_shared<const collection::Json>(
        collection::Json::parse(R"({"collection_record_field_values":[],"chats":[],"extra":{"b":1,"a":2}})"));
    m.baseValues = std::make_shared<const collection::Json>(collection::Json::parse(R"({"f-city":null})"));
    m.baseUpdatedAt = atSecond(1700000300) + std::chrono::milliseconds(750);
    m.report = QStringLiteral("from the chat");
    m.status = AiRecordChangeStatus::failed;
    m.autoAccepted = true;
    m.error = QStringLiteral("stale");
    m.reviewedAt = atSecond(1700000400);
    m.reviewedBy = QStringLiteral("u2");
    m.updatedBy = QStringLiteral("u3");
    m.updatedAt = atSecond(1700000500);
    await(m_access->insert(AiRecordChange(m)));

    const auto read = await(m_access->select(QStringLiteral("c1")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id(), 101);
    EXPECT_EQ(read->record().dump(), m.record->dump()) << "the key order of the object is kept";
    EXPECT_EQ(*read->baseValues(), *m.baseValues);
    EXPECT_EQ(read->baseUpdatedAt(), atSecond(1700000300));
    EXPECT_EQ(read->toRemoteJson(), AiRecordChange([&] {
                                        AiRecordChange::Make whole = m;
                                        whole.baseUpdatedAt = atSecond(1700000300);
                                        return whole;
                                    }())
                                        .toRemoteJson());
    EXPECT_EQ(read->createdAt(), atSecond(1700000000));
    EXPECT_EQ(read->updatedAt(), atSecond(1700000500));
}

TEST_F(AiRecordChangeDataAccessTest, ColumnDefaultsAndUnknownStatusesReadAsTheModelsDefaults)
{
    query("INSERT INTO ai_record_changes (uid, organisation, collection, record_uid) VALUES ('raw', 'org-1', 'leads', 'r')");
    query("INSERT INTO ai_record_changes (uid, organisation, collection, record_uid, status, record) "
          "VALUES ('odd', 'org-1', 'leads', 'r', 'approved', 'null')");
    EXPECT_EQ(query("SELECT record, status, auto_accepted FROM ai_record_changes WHERE uid = 'raw'")[0].at(0).toText(),
              "{}");
    const auto raw = await(m_access->select(QStringLiteral("raw")));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->status(), AiRecordChangeStatus::pending);
    EXPECT_FALSE(raw->autoAccepted());
    EXPECT_TRUE(raw->record().empty());
    EXPECT_EQ(raw->baseValues(), nullptr);
    EXPECT_FALSE(raw->id());
    const auto odd = await(m_access->select(QStringLiteral("odd")));
    EXPECT_EQ(odd->status(), AiRecordChangeStatus::pending);
    EXPECT_TRUE(odd->record().is_object());
}

TEST_F(AiRecordChangeDataAccessTest, ListsAreNewestFirstPerWorkspaceAndPendingPushFollowsTheId)
{
    store({changeOf(QStringLiteral("c1"), "org-1", AiRecordChangeStatus::pending, 1700000100),
           changeOf(QStringLiteral("c2"), "org-1", AiRecordChangeStatus::rejected, 1700000300),
           changeOf(QStringLiteral("c3"), "org-1", AiRecordChangeStatus::saved, 1700000200),
           changeOf(QStringLiteral("c4"), "org-2", AiRecordChangeStatus::rejected, 1700000400)});
    EXPECT_EQ(uidsOf(await(m_access->getByOrganisation(QStringLiteral("org-1")))),
              (QStringList{"c2", "c3", "c1"}));
    EXPECT_EQ(uidsOf(await(m_access->getAll())), (QStringList{"c4", "c2", "c3", "c1"}));
    EXPECT_EQ(uidsOf(await(m_access->getDeclinedChanges(QStringLiteral("org-1")))), QStringList{"c2"});
    EXPECT_TRUE(await(m_access->getPendingPush(QStringLiteral("org-1"))).empty());

    AiRecordChange edited = *await(m_access->select(QStringLiteral("c1")));
    edited.setError(QStringLiteral("edited"));
    edited.setUpdated(QStringLiteral("u1"), atSecond(1700000900));
    EXPECT_EQ(await(m_access->update(edited)), 1);
    EXPECT_EQ(uidsOf(await(m_access->getPendingPush(QStringLiteral("org-1")))), QStringList{"c1"});
    EXPECT_EQ(await(m_access->lastUpdatedTimestamp()), atSecond(1700000900));

    // A decline leaves the id alone: it is deleted on the backend later, not pushed.
    await(m_access->declineChanges({QStringLiteral("c1"), QStringLiteral("c3")}, atSecond(1700001000), QStringLiteral("u2")));
    EXPECT_EQ(uidsOf(await(m_access->getPendingPush(QStringLiteral("org-1")))), QStringList{"c1"});
}

TEST_F(AiRecordChangeDataAccessTest, TheNewestTimeCountsCreationsWhenNothingWasUpdated)
{
    EXPECT_FALSE(await(m_access->lastUpdatedTimestamp()));
    store({changeOf(QStringLiteral("c1"), "org-2", AiRecordChangeStatus::pending, 1700000700)});
    EXPECT_EQ(await(m_access->lastUpdatedTimestamp()), atSecond(1700000700));
    AiRecordChange later = changeOf(QStringLiteral("c2"), "org-1", AiRecordChangeStatus::pending, 1700000100);
    later.setUpdatedAt(atSecond(1700000800));
    store({later});
    EXPECT_EQ(await(m_access->lastUpdatedTimestamp()), atSecond(1700000800));
}

TEST_F(AiRecordChangeDataAccessTest, FourHundredFiftyDeclinesRunAsThreeStatementsInOneTransaction)
{
    std::vector<AiRecordChange> changes;
    QSet<QString> asked;
    for (int i = 1; i <= 450; ++i) {
        const QString uid = QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0'));
        AiRecordChangeStatus status = AiRecordChangeStatus::pending;
        if (i % 50 == 0)
            status = AiRecordChangeStatus::saved;
        else if (i % 50 == 1)
            status = AiRecordChangeStatus::rejected;
        else if (i % 50 == 2)
            status = AiRecordChangeStatus::failed;
        AiRecordChange::Make m = changeOf(uid).data();
        m.status = status;
        m.error = QStringLiteral("earlier failure");
        changes.emplace_back(std::move(m));
        asked.insert(uid);
    }
    store(changes);
    recordStatements();
    const auto turnsBefore = m_core.count("acquire");
    const QSet<QString> declined = await(m_access->declineChanges(asked, atSecond(1700002000), QStringLiteral("u2")));
    const std::vector<std::string> seen = m_statements;

    EXPECT_EQ(m_core.count("acquire") - turnsBefore, 1);
    std::vector<std::string> updates;
    for (const std::string& sql : seen)
        if (sql.rfind("UPDATE", 0) == 0)
            updates.push_back(sql);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(std::count(updates[0].begin(), updates[0].end(), '?'), 2 + 200);
    EXPECT_EQ(std::count(updates[2].begin(), updates[2].end(), '?'), 2 + 50);
    EXPECT_EQ(updates[2].find("c4"), std::string::npos) << "uids are bound, never written into the text";
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front().rfind("SAVEPOINT", 0), 0u);
    EXPECT_EQ(seen.back().rfind("RELEASE", 0), 0u);

    EXPECT_EQ(declined.size(), 450 - 9 - 9) << "saved and already declined changes are not declined";
    EXPECT_FALSE(declined.contains(QStringLiteral("c050")));
    EXPECT_FALSE(declined.contains(QStringLiteral("c051")));
    EXPECT_TRUE(declined.contains(QStringLiteral("c052")));
    const auto row = query("SELECT status, error, reviewed_at, reviewed_by, id, updated_at FROM ai_record_changes WHERE uid = 'c052'");
    EXPECT_EQ(row[0].at(0).toText(), "rejected");
    EXPECT_TRUE(row[0].at(1).isNull());
    EXPECT_EQ(row[0].at(2).toInt(), 1700002000);
    EXPECT_EQ(row[0].at(3).toText(), "u2");
    EXPECT_EQ(row[0].at(4).toInt(), 152);
    EXPECT_TRUE(row[0].at(5).isNull());
    EXPECT_EQ(query("SELECT status FROM ai_record_changes WHERE uid = 'c050'")[0].at(0).toText(), "saved");
}

TEST_F(AiRecordChangeDataAccessTest, UndoRestoresOnlyDeclinedChanges)
{
    store({changeOf(QStringLiteral("c1")), changeOf(QStringLiteral("c2")), changeOf(QStringLiteral("c3"))});
    EXPECT_TRUE(await(m_access->declineChanges({}, atSecond(1), QStringLiteral("u2"))).isEmpty());
    EXPECT_EQ(await(m_access->declineChanges({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("gone")},
                                             atSecond(1700003000), QStringLiteral("u2"))),
              (QSet<QString>{"c1", "c2"}));
    const auto turns = m_core.count("acquire");
    EXPECT_TRUE(await(m_access->undoDeclineChanges({QStringLiteral("c3")})).isEmpty()) << "c3 is pending";
    EXPECT_EQ(query("SELECT status, reviewed_by FROM ai_record_changes WHERE uid = 'c3'")[0].at(0).toText(), "pending");
    EXPECT_EQ(await(m_access->undoDeclineChanges({QStringLiteral("c1"), QStringLiteral("c1"), QStringLiteral("c3")})),
              QSet<QString>{"c1"});
    EXPECT_EQ(m_core.count("acquire") - turns, 2);
    EXPECT_TRUE(await(m_access->undoDeclineChanges({})).isEmpty());
    EXPECT_EQ(m_core.count("acquire") - turns, 2) << "nothing to write takes no turn";
    const auto row = query("SELECT status, reviewed_at, reviewed_by FROM ai_record_changes WHERE uid = 'c1'");
    EXPECT_EQ(row[0].at(0).toText(), "pending");
    EXPECT_TRUE(row[0].at(1).isNull());
    EXPECT_TRUE(row[0].at(2).isNull());
    EXPECT_EQ(await(m_access->select(QStringLiteral("c2")))->status(), AiRecordChangeStatus::rejected);
}

TEST_F(AiRecordChangeDataAccessTest, AFailingSliceRollsTheWholeStatusWriteBack)
{
    std::vector<AiRecordChange> changes;
    QSet<QString> asked;
    for (int i = 1; i <= 250; ++i) {
        changes.push_back(changeOf(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0'))));
        asked.insert(changes.back().uid());
    }
    store(changes);
    query("CREATE TRIGGER refuse_c240 BEFORE UPDATE ON ai_record_changes WHEN OLD.uid = 'c240' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(await(m_access->declineChanges(asked, atSecond(1700002000), QStringLiteral("u2"))),
                 database::DatabaseError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ai_record_changes WHERE status = 'rejected'").toInt(), 0)
        << "the first slice of 200 is rolled back with the second";
    EXPECT_EQ(m_core.count("acquire"), m_core.count("release")) << "the turn is given back";
}

} // namespace
} // namespace pellum::test
