// The push and the review decisions seen working against the backend stand-in: a record
// with two files through the upload queue, a file removed and a field cleared; 450
// drafts of another sign-in declined after the hold with an undo inside it; and a push
// killed with SIGKILL that sends its record again after the restart.

#include "core/async/Clock.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/database/Session.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/data/repository/LocalFileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "tests/services/collection/PushFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;
using namespace std::chrono_literals;

// --- a record with its files, through the program's upload queue ---

class RecordFilesSeenTest : public RecordPushTest
{
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp, so the flag is already in place when that runs.
        m_programStorage = true;
        RecordPushTest::SetUp();
    }
    void TearDown() override
    {
        // Order matters: work still under way is settled first, then the queue is let go, and the
        // base class takes down its own parts last.
        settle();
        m_uploads.queue().reset();
        RecordPushTest::TearDown();
    }
    //! A file the user picked, copied into the temporary root as the picker does.
    files::RemoteFile picked(const QString& record, const QString& name, const QByteArray& bytes)
    {
        files::RemoteFile file = fileOf(record, name);
        file.size = bytes.size();
        // The copy is named after the file alone, so two picked files of one test need different
        // names, or the second overwrites the first.
        const QString copy = m_roots.filePath("tmp") + QLatin1Char('/') + name;
        // The file is closed when this local goes out of scope, which flushes the bytes before the
        // caller uses the copy.
        QFile out(copy);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        file.localFile = copy;
        return file;
    }
};

TEST_F(RecordFilesSeenTest, ARecordWithTwoFilesIsPushedThenAFileRemovedAndAFieldClearedReachTheBackend)
{
    const files::RemoteFile first = picked("r1", "quote.txt", "the quote");
    const files::RemoteFile second = picked("r1", "terms.txt", "the terms");
    Record::Make m = newRecord("r1", {{"p1-a", "Acme"}, {"p1-b", "to clear"}}).data();
    m.values.push_back(filesValue("r1", {first, second}));
    await(sync().saveRecord(Record::make(std::move(m))));
    EXPECT_TRUE(await(sync().sync()));

    EXPECT_EQ(m_server->object("organisations", first.path.toStdString()), "the quote");
    EXPECT_EQ(m_server->object("organisations", second.path.toStdString()), "the terms");
    const auto seqNo = m_server->scalar("SELECT seq_no FROM collection_records WHERE uid = 'r1'");
    ASSERT_TRUE(seqNo.has_value());
    // The local row carries the backend's sequence number, so the answer to the push was taken in
    // and not just sent for.
    EXPECT_EQ(column("r1", "seq_no"), QString::fromStdString(*seqNo));
    const json files = (*backendValue("r1", "p1-files"))["json"]["files"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["path"], first.path.toStdString());

    // The user removes the second file and clears field B.
    const Record saved = stored("r1");
    // The edit starts from the stored record and rebuilds nothing but its values.
    Record::Make edit = saved.data();
    edit.values.clear();
    for (const FieldValuePtr& value : saved.values()) {
        // Leaving the value out is how a field is cleared; the save below must still name the
        // field.
        if (value->fieldUid() == "p1-b")
            continue;
        // The files value is replaced by the one remove() returns, without its second file,
        // terms.txt.
        if (const auto* fileValue = dynamic_cast<const FileValue*>(value.get()))
            edit.values.push_back(fileValue->remove(fileValue->files()[1]));
        else
            edit.values.push_back(value);
    }
    // The set names the changed fields. It includes p1-b, which no longer has a value in the
    // record and could not be noticed from the values alone. p1-a is not named and keeps "Acme" on
    // the backend.
    await(sync().saveRecord(Record::make(std::move(edit)), QSet<QString>{"p1-files", "p1-b"}));
    EXPECT_TRUE(await(sync().sync()));

    EXPECT_EQ(m_server->object("organisations", first.path.toStdString()), "the quote");
    // The stored object itself has to go, beyond its entry in the field's list of files.
    EXPECT_FALSE(m_server->object("organisations", second.path.toStdString()).has_value());
    EXPECT_FALSE(backendValue("r1", "p1-b").has_value());
    EXPECT_EQ((*backendValue("r1", "p1-files"))["json"]["files"].size(), 1u);
    EXPECT_EQ((*backendValue("r1", "p1-a"))["string"], "Acme");
    // The second push changed the existing row instead of adding another.
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records WHERE uid = 'r1'"), "1");
    EXPECT_TRUE(column("r1", "id").has_value());
    EXPECT_FALSE(localText("r1", "p1-b").has_value());
}

// --- 450 drafts declined after the hold ---

TEST_F(RecordPushTest, FourHundredFiftyDraftsOfAnotherSignInAreDeclinedAfterTheHoldInSlices)
{
    // Uids d000 to d449, padded to three digits.
    QStringList drafts;
    for (int n = 0; n < 450; ++n)
        drafts.push_back(QString("d%1").arg(n, 3, 10, QLatin1Char('0')));
    // Four hundred rows each way take a while on a loaded machine.
    constexpr auto limit = std::chrono::seconds(120);
    // Two more drafts join the 450: a1 will be accepted, and u1 declined and then taken back. That
    // makes 452 unreviewed rows on this device.
    for (const QString& uid : drafts + QStringList{"a1", "u1"})
        draftRemotely(uid);
    EXPECT_TRUE(await(sync().sync(), limit));
    ASSERT_EQ(scalar("SELECT count(*) FROM collection_records WHERE reviewed = 0").toInt(), 452);

    // The hold is measured against a clock that the test moves, so its end does not depend on how
    // long the 450 rows take.
    async::FakeClock clock;
    EXPECT_EQ(await(sync().declineRecords(drafts + QStringList{"u1"}), limit).size(), 451);
    EXPECT_EQ(await(sync().acceptRecords({"a1"})).size(), 1);
    // 5.9 s into the hold an undo still works. The further 100 ms bring the clock to 6 s, after
    // which the sync sends the declines that are left.
    clock.advance(5900ms);
    EXPECT_EQ(await(sync().undoDecline({"u1"})), QSet<QString>{"u1"});
    clock.advance(100ms);
    EXPECT_TRUE(await(sync().sync(), limit));

    std::vector<std::pair<std::string, std::size_t>> decisions;
    // The path is a common prefix that also covers other record calls, so the two decision calls
    // are picked out below.
    for (const auto& request : m_server->requests("/rest/v1/rpc/v1_records_")) {
        if (request.path == "/rest/v1/rpc/v1_records_reject" || request.path == "/rest/v1/rpc/v1_records_accept") {
            const json body = json::parse(request.body);
            // Keeps the word after the last underscore and the number of uids: a call to
            // v1_records_reject with 200 uids becomes {"reject", 200}.
            decisions.emplace_back(request.path.substr(request.path.rfind('_') + 1), body["p_uids"].size());
            for (const json& uid : body["p_uids"])
                EXPECT_NE(uid, "u1") << "the undone decline is never sent";
        }
    }
    // 450 declines go out as 200 + 200 + 50, without u1, and the accept follows them.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"reject", 200}, {"reject", 200}, {"reject", 50}, {"accept", 1}};
    EXPECT_EQ(decisions, expected);
    // Declined drafts stay on the backend as rows marked deleted, whereas this device drops them:
    // 452 - 450 leaves 2.
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records WHERE deleted_on IS NOT NULL"), "450");
    EXPECT_EQ(m_server->scalar("SELECT reviewed FROM collection_records WHERE uid = 'a1'"), "1");
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records WHERE uid = 'u1' AND deleted_on IS NULL"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records").toInt(), 2) << "a1 and u1 stay";
    EXPECT_TRUE(sync().declining().value().isEmpty());
}

// --- a push killed with SIGKILL ---

constexpr int kKilledRecords = 5;
// Names the suite and test defined below that the child process is to run; renaming either means
// changing this text too.
constexpr const char* kChild = "CollectionPushChild.SavesAndPushesOnce";

QString killedUid(int n)
{
    return QStringLiteral("k%1").arg(n);
}

//! The child's side: saves the records that are not stored yet, then pushes once.
class CollectionPushChild : public CollectionSyncTest
{
};

TEST_F(CollectionPushChild, SavesAndPushesOnce)
{
    // In an ordinary run of all tests this one has no store prepared by a parent, so it skips
    // itself.
    if (!inChild())
        GTEST_SKIP() << "the pusher of CollectionPushSeenTest; it runs only as that test's child process";
    await(sync().syncCollections());
    reloadCache();
    for (int n = 0; n < kKilledRecords; ++n) {
        const QString uid = killedUid(n);
        // After a kill all five records are already stored. The second run then saves nothing and
        // pushes just what is still waiting.
        if (await(repo().records().select(database::Value(uid))))
            continue;
        Record::Make m = recordData(uid, "kill", m_org);
        m.values.push_back(std::make_shared<TextFieldValue>(FieldValue::fresh(m_known.at("kill-a"), uid), "v" + uid));
        await(sync().saveRecord(Record::make(std::move(m))));
    }
    EXPECT_TRUE(await(sync().pushPendingRecords(std::make_shared<CollectionRepository::Attempted>())));
}

class CollectionPushSeenTest : public CollectionSyncTest
{
protected:
    // Counts the requests that reached the backend for one record, including those whose answer
    // the device never received.
    int pushesOf(const QString& uid)
    {
        int count = 0;
        for (const auto& request : m_server->requests("/rest/v1/rpc/v1_records_push"))
            count += json::parse(request.body)["p_record"]["uid"] == uid.toStdString() ? 1 : 0;
        return count;
    }
};

TEST_F(CollectionPushSeenTest, APushKilledWithSigkillSendsItsRecordAgainAfterTheRestartAndTheBackendHoldsItOnce)
{
    createRemotely(textCollection("kill"));
    QTemporaryDir dir;
    // The record in the middle splits the five into three states at the kill: k0 and k1 are
    // confirmed, k2 is stored by the backend but unconfirmed here, and k3 and k4 have not been
    // sent.
    const QString inFlight = killedUid(2);
    // The backend stores k2, then holds its answer: the device is killed before it hears it.
    m_server->holdAnswers("v1_records_push", inFlight.toStdString());
    // The expected -9 stands for an end by SIGKILL, signal 9. A child that finished by itself
    // would fail here.
    EXPECT_EQ(runChild(dir.path(), kChild,
                       [&](QProcess& child) {
                           EXPECT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_push") == 1; }, 60s));
                           child.kill();
                           return true;
                       }),
              -9);
    // Lifts the hold, so that the answer to k2 is not kept back again when the second child
    // repeats its push.
    m_server->releaseAnswers("v1_records_push");
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records WHERE collection = 'kill'"), "3");
    {
        // Reads the dead child's database directly. The block closes the session before the next
        // child opens the same file.
        auto session = database::Session::open((dir.path() + "/app.sqlite").toStdString());
        EXPECT_EQ(session->selectValue("PRAGMA integrity_check").toText(), "ok");
        EXPECT_EQ(session->selectValue("SELECT count(*) FROM collection_records").toInt(), kKilledRecords);
        // A row without an id counts as not yet pushed, and this is what makes the next run send
        // k2 again.
        EXPECT_TRUE(session->selectValue("SELECT id FROM collection_records WHERE uid = ?", {database::Value(inFlight)})
                        .isNull())
            << "the answer never arrived";
    }

    EXPECT_EQ(runChild(dir.path(), kChild), 0);
    EXPECT_EQ(pushesOf(inFlight), 2) << "sent again after the restart";
    EXPECT_EQ(pushesOf(killedUid(0)), 1);
    // Six pushes for five records still leave five rows, because the repeated push of k2 meets the
    // row already stored under its uid.
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records WHERE collection = 'kill'"),
              std::to_string(kKilledRecords));
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records WHERE uid = '" + inFlight.toStdString() + "'"), "1");
    auto session = database::Session::open((dir.path() + "/app.sqlite").toStdString());
    // No row is left waiting: k2, k3 and k4 received their ids in the second run.
    EXPECT_EQ(session->selectValue("SELECT count(*) FROM collection_records WHERE id IS NULL").toInt(), 0);
}

TEST_F(CollectionPushSeenTest, WaitingRowsArePushedOneAtATimeInOrderAndEachAnswerIsTakenInBeforeTheRowAfterIsAnswered)
{
    createRemotely(textCollection("kill"));
    await(sync().syncCollections());
    reloadCache();
    for (int n = 0; n < 3; ++n) {
        const QString uid = killedUid(n);
        Record::Make m = recordData(uid, "kill", m_org);
        m.values.push_back(std::make_shared<TextFieldValue>(FieldValue::fresh(m_known.at("kill-a"), uid), "v" + uid));
        await(sync().saveRecord(Record::make(std::move(m))));
    }
    // The id arrives with the backend's answer, so a filled id means that the answer was taken in,
    // not merely that the record was sent.
    const auto pushedHere = [&](int n) {
        return !scalar("SELECT id FROM collection_records WHERE uid = ?", {database::Value(killedUid(n))}).isNull();
    };
    m_server->holdAnswers("v1_records_push", killedUid(1).toStdString());
    // Not awaited yet: the push has to stand still at k1 while the checks below look at the rows
    // around it.
    Future<bool> pushing = sync().pushPendingRecords(std::make_shared<CollectionRepository::Attempted>());
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_push") == 1; }));
    EXPECT_TRUE(spinUntil([&] { return pushedHere(0); })) << "the first answer is taken in while the second is away";
    // With k1's answer held, k1 has no id and k2 has not been sent, so the push waits for one
    // answer before it starts the next record.
    EXPECT_FALSE(pushedHere(1));
    EXPECT_EQ(pushesOf(killedUid(2)), 0) << "one push on its way at a time";
    m_server->releaseAnswers("v1_records_push");
    EXPECT_TRUE(await(pushing));
    std::vector<std::string> order;
    for (const auto& request : m_server->requests("/rest/v1/rpc/v1_records_push"))
        order.push_back(json::parse(request.body)["p_record"]["uid"]);
    // The full list shows the order in which the records were saved, and also that none of them
    // was sent twice.
    EXPECT_EQ(order, (std::vector<std::string>{"k0", "k1", "k2"}));
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(pushedHere(n)) << n;
}

} // namespace
} // namespace pellum::test
