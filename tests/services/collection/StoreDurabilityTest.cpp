// A whole workspace written to a kept app.sqlite and read back, and a writer killed
// at random moments.

#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/database/Session.h"
#include "tests/services/collection/StoreFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ChildRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <map>

namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

// --- the round trip ---

class StoreRoundTripTest : public CollectionStoreTest
{
protected:
    // The directory is emptied when a run starts and left alone when it ends, so the database of
    // the latest run stays on disk for inspection while no rows of an earlier run can reach the
    // comparison.
    QString databaseDirectory() override
    {
        const QString dir = QStringLiteral(PELLUM_COLLECTION_BINARY_DIR "/store-round-trip");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }
};

TEST_F(StoreRoundTripTest, AWorkspaceOfEveryKindReadsBackEqualFromAppSqlite)
{
    // A field whose type, "chart", is not among the kinds sampleValue handles. It has to come back
    // as the same JSON, including config keys that no model class interprets.
    const Json chart = Json::parse(R"({"uid":"c1-chart","collection":"c1","index":14,"name":"Trend","type":"chart",)"
                                   R"("config":{"series":["amount"],"unique":true},"description":"A newer kind",)"
                                   R"("created_at":"2023-11-14T22:13:20.000Z","updated_at":"2023-11-14T22:15:00.000Z"})");
    Collection::Make make;
    make.uid = "c1";
    make.organisation = "org-1";
    make.name = "Orders";
    make.prefix = "OR";
    make.description = "Skip when: empty";
    make.fields = everyKindOfField("c1");
    make.id = 31;
    make.icon = "cart";
    make.primaryFieldUid = "c1-f0";
    make.shareFormat = "{Field 0}";
    make.media = MediaPolicy{true, false, false};
    make.createdAt = at(1700000000);
    make.updatedAt = at(1700000600);
    // The unknown field travels beside the typed ones, not among them, so collection.fields() does
    // not contain it and the loop that builds sample values never meets it.
    make.unknownFields = std::make_shared<const Json>(Json::array({chart}));
    const Collection collection = Collection::make(make);
    storeCollection(collection);
    // storeCollection writes only the collection row and collection.fields(). Without this extra
    // call the chart would never reach the database and the equality check would fail.
    await(repo().schemaFields().upsertUnknownFields(collection));

    std::vector<Record> records;
    for (int variant = 0; variant < 4; ++variant) {
        const QString uid = QStringLiteral("r%1").arg(variant);
        std::vector<FieldValuePtr> values;
        for (const SchemaFieldPtr& field : collection.fields())
            values.push_back(sampleValue(field, uid, variant));
        // The order is by uid as text, not by index: c1-f10 comes before c1-f2. The values of a
        // record are compared as a list after reading, so they are put in one fixed order here.
        std::sort(values.begin(), values.end(),
                  [](const FieldValuePtr& a, const FieldValuePtr& b) { return a->fieldUid() < b->fieldUid(); });
        // Each record is created one second after the one before it. The loop at the end pairs
        // back[i] with records[i], so it relies on getAll returning them in the order they were
        // stored.
        Record::Make m = recordData(uid, "c1", "org-1", std::move(values), 1700000000 + variant);
        if (variant == 0) {
            // 2^53 is 9007199254740992, and this is one more, the first whole number a double
            // cannot hold. An id that passed through a double on its way would come back ending in
            // 992.
            m.id = 9'007'199'254'740'993; // above 2^53
            m.seqNo = 1;
            m.reference = "OR-1";
        }
        if (variant == 1) {
            m.reviewed = false;
            m.pendingReview = PendingReview::reject;
            m.deletedOn = at(1700000900);
            m.run = "run-1";
        }
        if (variant == 2) {
            // The set mixes a field uid with "__reference", which is no field of this collection,
            // so both sorts of entry must survive storage. Variant 3 matches none of these
            // branches and covers a record with those members left unset.
            m.dirtyFields = QSet<QString>{"c1-f2", "__reference"};
            m.conversation = "conv-1";
            m.chats = {RecordChat{"!r:x", "$e", "u1", at(1700000010), at(1700000020)}};
            m.pendingReview = PendingReview::accept;
        }
        m.createdByUid = "u1";
        m.localRev = variant;
        records.push_back(Record::make(m));
        storeRecord(records.back());
    }

    const auto collections = await(repo().getEntityTypesByOrg("org-1"));
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections.front(), collection);
    EXPECT_EQ(collections.front().unknownFields().front(), chart);
    const auto back = await(repo().records().getAll());
    // This is an assertion and not an expectation because the loop below indexes back by the size
    // of records and would run past the end of a shorter result.
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i], records[i]) << records[i].uid().toStdString();
        // localRev is compared on its own, so the check holds whether or not record equality takes
        // it into account.
        EXPECT_EQ(back[i].data().localRev, records[i].data().localRev);
    }
    std::cout << "app.sqlite kept for sqlite3 at " << m_database->database().connection().filePath().toStdString()
              << std::endl;
}

// --- the kill test ---

constexpr int kKillRecords = 10;
// One save spreads over this many value rows, so a write cut off midway would show as missing rows
// or as numbers from two different saves.
constexpr int kKillFields = 20;
// The directory variable does two jobs: it tells the child where the store is, and its presence is
// what makes the writer test run instead of skipping.
constexpr const char* kKillDirVariable = "PELLUM_STORE_KILL_DIR";
constexpr const char* kKillRoundVariable = "PELLUM_STORE_KILL_ROUND";

// Writer and checker both build uids here, so the names in the journal match those in the
// database.
QString killRecordUid(int k)
{
    return QStringLiteral("kill-%1").arg(k);
}

//! The writer's side: saves and server rows in a loop, each completed write written to
//! the journal before the next begins. It ends only when it is killed.
class StoreKillChild : public CollectionStoreTest
{
protected:
    // The parent passes the same directory in every round, so each new writer opens the store that
    // the previous kill left behind.
    QString databaseDirectory() override { return qEnvironmentVariable(kKillDirVariable); }

    std::vector<SchemaFieldPtr> fields()
    {
        std::vector<SchemaFieldPtr> out;
        for (int i = 0; i < kKillFields; ++i) {
            SchemaField::Common common;
            // Padding to two digits gives kill-f00 to kill-f19, so sorting by uid and sorting by
            // index agree.
            common.uid = QStringLiteral("kill-f%1").arg(i, 2, 10, QLatin1Char('0'));
            common.collection = "kill";
            common.index = i;
            common.name = common.uid;
            common.createdAt = at(1700000000);
            out.push_back(SchemaField::fromStored(FieldType::text, common, nullptr, nullptr));
        }
        return out;
    }

    // Every field gets the same text, the number n. Any single row then tells which save it came
    // from, and a mixture of two saves is visible.
    static std::vector<FieldValuePtr> valuesOf(const std::vector<SchemaFieldPtr>& fields, const QString& uid, int n)
    {
        std::vector<FieldValuePtr> values;
        for (const SchemaFieldPtr& field : fields)
            values.push_back(std::make_shared<TextFieldValue>(FieldValue::Common{std::nullopt, uid, field, at(1700000000), {}},
                                                              QString::number(n)));
        return values;
    }

    // The parameters are taken by value because a coroutine keeps its own copies across each
    // co_await, while references could outlive what they point to. The three steps are separate
    // writes, so the caller runs them inside one transaction; otherwise a kill could leave a new
    // reference with old values.
    static Future<void> saveOnce(CollectionRecordDataAccess* records, Record record, QSet<QString> dirty)
    {
        Future<void> marked = records->markDirty(record.uid(), dirty);
        co_await marked;
        Future<int> updated = records->update(record);
        co_await updated;
        Future<void> replaced = records->values().replaceForRecord(record.uid(), record.values());
        co_await replaced;
    }
};

TEST_F(StoreKillChild, WritesUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kKillDirVariable))
        GTEST_SKIP() << "the writer of StoreKillTest; it runs only as that test's child process";
    const auto schema = fields();
    // Only the first round seeds. The parent kills after a save has reached the journal, so later
    // rounds find the collection and its ten records complete.
    if (scalar("SELECT COUNT(*) FROM collections WHERE uid = 'kill'").toInt() == 0) {
        storeCollection(makeCollection("kill", "org-1", schema));
        for (int k = 0; k < kKillRecords; ++k)
            storeRecord(Record::make(recordData(killRecordUid(k), "kill", "org-1", valuesOf(schema, killRecordUid(k), 0))));
    }
    // In later rounds storeCollection is not called, and this fresh process has an empty table of
    // known fields. Without these calls the fixture's field lookup would throw.
    for (const SchemaFieldPtr& field : schema)
        know(field);
    QSet<QString> dirty;
    for (const SchemaFieldPtr& field : schema)
        dirty.insert(field->uid());
    // Unbuffered writes go straight to the operating system, so a finished line outlives the
    // killed process. A buffered line could be lost and make a completed save look as if it never
    // happened.
    QFile journal(databaseDirectory() + QStringLiteral("/journal"));
    ASSERT_TRUE(journal.open(QIODevice::Append | QIODevice::Unbuffered));
    // These six bytes equal sizeof("ready"), which counts the terminating zero. A journal larger
    // than that therefore holds something from the first save.
    journal.write("ready\n");
    CollectionRecordDataAccess* records = &repo().records();
    // Numbers rise across rounds: round 3 starts at 3000001, above anything round 2 wrote as long
    // as a round stays under a million saves. The remainder by ten picks the record, so 3000001
    // goes to kill-1 and the same record returns ten saves later.
    for (int n = qEnvironmentVariableIntValue(kKillRoundVariable) * 1000000 + 1;; ++n) {
        const QString uid = killRecordUid(n % kKillRecords);
        Record::Make saved = recordData(uid, "kill", "org-1", valuesOf(schema, uid, n));
        saved.reference = QStringLiteral("save %1").arg(n);
        const Record record = Record::make(saved);
        await(records->transaction([records, record, dirty](auto&) { return saveOnce(records, record, dirty); }));
        journal.write(QStringLiteral("saved %1 %2\n").arg(uid).arg(n).toUtf8());
        // The server row repeats the number and values of the save just made. The checker thus
        // reads the same n whichever of the two writes came last.
        Record::Make server = saved;
        server.id = n;
        server.reference = QStringLiteral("server %1").arg(n);
        await(records->applyServerRow(Record::make(server), false));
        journal.write(QStringLiteral("server %1 %2\n").arg(uid).arg(n).toUtf8());
    }
}

TEST(StoreKillTest, EveryCompletedWriteSurvivesAndNoneIsHalfThere)
{
    // The directory lives outside the loop, so all six rounds hit one database and damage from an
    // early kill would still be found later.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* random = QRandomGenerator::global();
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A journal left from the previous round would satisfy the size check at once, and the
        // kill could come before the new writer had saved anything.
        QFile::remove(dir.path() + "/journal");
        QProcess child;
        QProcessEnvironment env = childRunEnvironment(dir.path());
        env.insert(kKillDirVariable, dir.path());
        env.insert(kKillRoundVariable, QString::number(round));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        // The child is this same test program, and the filter limits it to the writer. Without the
        // filter it would also run this test and start children of its own.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StoreKillChild.WritesUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        QFile journal(dir.path() + "/journal");
        // From the first completed save on, the kill comes at a random moment.
        ASSERT_TRUE(spinUntil([&] { return journal.exists() && journal.size() > qint64(sizeof("ready")); }))
            << "the writer completed no save";
        QThread::msleep(random->bounded(500));
        child.kill(); // SIGKILL
        ASSERT_TRUE(childEnded(child));

        // What the journal says was completed: the last number written per record.
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        // A record without a line this round reads as 0 through operator[], which makes the lower
        // bound below hold for it trivially.
        std::map<std::string, int> lastDone;
        int newest = 0;
        for (const QByteArray& line : journal.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // The three-part check drops "ready" and the empty piece after the last newline.
            // Server lines are passed over because they repeat the number of the save before them.
            if (parts.size() == 3 && parts[0] == "saved") {
                lastDone[parts[1].toStdString()] = parts[2].toInt();
                newest = std::max(newest, parts[2].toInt());
            }
        }
        journal.close();

        // The first access after a kill is where SQLite recovers from an unfinished transaction,
        // so the checks below see the state a restarted program would see.
        auto session = database::Session::open((dir.path() + "/app.sqlite").toStdString());
        EXPECT_EQ(session->selectValue("PRAGMA integrity_check").toText(), "ok");
        EXPECT_EQ(session->selectValue("PRAGMA foreign_key_check").toText(), "");
        for (int k = 0; k < kKillRecords; ++k) {
            const std::string uid = killRecordUid(k).toStdString();
            const database::Rows rows =
                session->select("SELECT reference FROM collection_records WHERE uid = ?", {Value(uid)});
            ASSERT_EQ(rows.size(), 1u) << uid;
            const std::string reference = rows[0].at(0).toText();
            // The number follows the space: "server 2000013" gives 2000013. A record that was
            // seeded but never saved has no reference and counts as 0, the number its seeded
            // values carry.
            const int n = reference.empty() ? 0 : std::stoi(reference.substr(reference.find(' ') + 1));
            // Every completed save is there, and nothing newer than the one in flight.
            EXPECT_GE(n, lastDone[uid]) << uid;
            // One more than the newest journal entry is allowed because the kill can fall between
            // a commit and its journal line. With 2000013 as the last line, 2000014 may already be
            // stored.
            EXPECT_LE(n, newest + 1) << uid;
            // The values are those of the same save, all of them.
            const database::Rows values = session->select(
                "SELECT string FROM collection_record_field_values WHERE entity = ?", {Value(uid)});
            // The count is checked apart from the contents, since the loop below would pass if
            // rows were simply missing.
            EXPECT_EQ(values.size(), std::size_t(kKillFields)) << uid;
            for (const database::Row& value : values)
                EXPECT_EQ(value.at(0).toText(), std::to_string(n)) << uid;
        }
        // Numbering starts at one past the round's base, so subtracting the base gives the count:
        // 2000013 in round 2 means 13 saves.
        std::cout << "round " << round << ": killed after " << (newest > 0 ? newest - round * 1000000 : 0)
                  << " completed saves" << std::endl;
    }
}

} // namespace
} // namespace pellum::test
