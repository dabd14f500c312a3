// Saving and pushing records against the backend stand-in: what a save writes, what a
// push sends, each answer of v1_records_push and its error paths, files staged, uploaded
// and deleted, and a save that lands while its push is in flight.

#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/collection/PushFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;

// Reduces a push request to the field names in its p_values, so tests compare them without regard
// to order. A field sent twice looks the same here as one sent once.
std::set<std::string> fieldsOf(const json& params)
{
    std::set<std::string> out;
    for (const json& entry : params["p_values"])
        out.insert(entry["field"].get<std::string>());
    return out;
}

// QFile creates the file but not its parent folders, so these are made first. When the open fails,
// ASSERT_TRUE leaves only this helper: the calling test is marked failed and runs on.
void writeFile(const QString& path, const QByteArray& bytes = "bytes")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// --- saving ---

TEST_F(RecordPushTest, ANewRecordIsInsertedWholeAndItsFirstPushSendsEverything)
{
    const Record saved = await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}, {"p1-b", "two"}})));
    EXPECT_EQ(saved.uid(), "r1");
    // An empty id marks a row that waits for a push. A save leaves it empty, a confirmed answer
    // fills it in, and the next edit empties it again.
    EXPECT_FALSE(column("r1", "id").has_value());
    // No value here means that no list of changes is kept, and the first push sends the whole
    // record. Editing a known record stores the names of the changed fields; deleting one stores
    // an empty list, which is not the same as no value.
    EXPECT_FALSE(column("r1", "dirty_fields").has_value());
    EXPECT_EQ(column("r1", "local_rev"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search WHERE record_uid = 'r1'").toInt(), 1);

    EXPECT_TRUE(push());
    const std::vector<json> sent = pushRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["p_expect_exists"], false);
    EXPECT_EQ(fieldsOf(sent[0]), (std::set<std::string>{"p1-a", "p1-b"}));
    EXPECT_EQ(sent[0]["p_record"]["reference"], "R-r1");
    EXPECT_TRUE(sent[0]["p_record"].contains("chats"));
    // Confirmed: the backend's id and number, nothing dirty.
    EXPECT_TRUE(column("r1", "id").has_value());
    EXPECT_EQ(column("r1", "seq_no"), QString::fromStdString(*m_server->scalar("SELECT seq_no FROM collection_records WHERE uid = 'r1'")));
    EXPECT_FALSE(column("r1", "dirty_fields").has_value());
    EXPECT_FALSE(push()) << "nothing waits any more";
}

TEST_F(RecordPushTest, ChangedFieldsWriteOnlyThemAndAKnownRecordSendsOnlyWhatIsDirty)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}, {"p1-b", "two"}})));
    ASSERT_TRUE(push());
    // The record handed over differs from the stored one in both fields, but the set names p1-a
    // alone. The set decides what is written, so "not saved" must not reach the row.
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "A2"}, {"p1-b", "not saved"}}), QSet<QString>{"p1-a"}));
    EXPECT_EQ(localText("r1", "p1-a"), "A2");
    EXPECT_EQ(localText("r1", "p1-b"), "two");
    EXPECT_EQ(column("r1", "dirty_fields"), R"(["p1-a"])");
    EXPECT_FALSE(column("r1", "id").has_value());
    // A second edit before any push adds p1-b to the list. If it replaced the list, the push would
    // leave out p1-a and the backend would keep "one".
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "A2"}, {"p1-b", "B2"}}), QSet<QString>{"p1-b"}));
    EXPECT_EQ(column("r1", "dirty_fields"), R"(["p1-a","p1-b"])");

    EXPECT_TRUE(push());
    const json last = pushRequests().back();
    EXPECT_EQ(last["p_expect_exists"], true);
    EXPECT_EQ(fieldsOf(last), (std::set<std::string>{"p1-a", "p1-b"}));
    EXPECT_FALSE(last["p_record"].contains("reference"));
    EXPECT_EQ((*backendValue("r1", "p1-a"))["string"], "A2");
    EXPECT_EQ((*backendValue("r1", "p1-b"))["string"], "B2");
}

TEST_F(RecordPushTest, APageReadBeforeAPushWasAnsweredDoesNotBringTheOldValuesBack)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "before"}})));
    ASSERT_TRUE(push());
    // The page is read with the record as it was, and its answer waits.
    m_server->holdAnswers("v1_records_page");
    // The pull is started without awaiting it, since its answer is held. Waiting until the server
    // holds that answer proves the page was built before the edit; otherwise it might already
    // contain "after" and the test would show nothing.
    const Future<bool> pulling = sync().pullRecords(false);
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_page") == 1; }));
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "after"}}), QSet<QString>{"p1-a"}));
    ASSERT_TRUE(push());
    // The push must be confirmed before the page is released. A row that still waits could be
    // spared by a pull for that reason alone; this one no longer waits, and its value must survive
    // all the same.
    ASSERT_FALSE(column("r1", "id") == std::nullopt) << "the push was answered and taken in";
    m_server->releaseAnswers("v1_records_page");
    await(pulling);
    EXPECT_EQ(localText("r1", "p1-a"), "after") << "the page's older copy is not written over the pushed one";

    await(sync().pullRecords(false));
    EXPECT_EQ(localText("r1", "p1-a"), "after");
    EXPECT_EQ((*backendValue("r1", "p1-a"))["string"], "after");
}

TEST_F(RecordPushTest, APushedCopyRewritesTheSearchRowWhenItChangesWhatTheRecordIsFoundBy)
{
    // Counts the search rows of r1 that match a word: 1 means found, 0 not found. The word is
    // pasted into the SQL, so it must be plain, without quotes or search operators.
    const auto found = [&](const char* word) {
        return scalar(std::string("SELECT count(*) FROM record_search WHERE record_search MATCH '") + word
                      + "' AND record_uid = 'r1'")
            .toInt();
    };
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "alpha"}, {"p1-b", "beta"}})));
    ASSERT_TRUE(push());
    // The backend answered what was saved: the row found by its texts stays as it was.
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search WHERE record_uid = 'r1'").toInt(), 1);
    EXPECT_EQ(found("alpha"), 1);
    EXPECT_EQ(found("beta"), 1);

    // Another device changed p1-b; this one edits p1-a, and the answer brings both.
    m_server->seed("UPDATE collection_record_field_values SET value = json_set(value, '$.string', 'gamma') "
                   "WHERE entity = 'r1' AND field = 'p1-b'");
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "delta"}}), QSet<QString>{"p1-a"}));
    ASSERT_TRUE(push());
    EXPECT_EQ(localText("r1", "p1-b"), "gamma");
    // Still one row: the rewrite has to replace the old search row, or the record would go on
    // being found by "beta".
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search WHERE record_uid = 'r1'").toInt(), 1);
    EXPECT_EQ(found("gamma"), 1) << "the answer's new text is searchable";
    EXPECT_EQ(found("delta"), 1);
    EXPECT_EQ(found("beta"), 0);
}

TEST_F(RecordPushTest, AClearedFieldLosesItsRowHereAndOnTheBackend)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}, {"p1-b", "two"}})));
    ASSERT_TRUE(push());
    ASSERT_TRUE(backendValue("r1", "p1-a").has_value());
    // The editor cleared A: the record it hands over no longer holds a value for it.
    const Record cleared = await(sync().saveRecord(withTexts(stored("r1"), {{"p1-b", "two"}}), QSet<QString>{"p1-a"}));
    // A field named in the set but absent from the record means removal. Its value is gone from
    // the answer and from the table, while dirty_fields keeps its name, so the push can still tell
    // the backend to clear it.
    EXPECT_EQ(cleared.values().size(), 1u);
    EXPECT_FALSE(localText("r1", "p1-a").has_value());
    EXPECT_EQ(localText("r1", "p1-b"), "two");
    EXPECT_EQ(column("r1", "dirty_fields"), R"(["p1-a"])");

    EXPECT_TRUE(push());
    const json last = pushRequests().back();
    // An ASSERT, because reading element 0 of an empty const json array is undefined. The entry
    // must carry an explicit null: leaving p1-a out would say that it has not changed.
    ASSERT_EQ(last["p_values"].size(), 1u);
    EXPECT_EQ(last["p_values"][0], json({{"field", "p1-a"}, {"value", nullptr}}));
    EXPECT_FALSE(backendValue("r1", "p1-a").has_value());
    EXPECT_TRUE(backendValue("r1", "p1-b").has_value());
    EXPECT_FALSE(localText("r1", "p1-a").has_value());
    EXPECT_TRUE(column("r1", "id").has_value());
}

TEST_F(RecordPushTest, ASaveOverADeclinedRecordWritesNothing)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    query("UPDATE collection_records SET pending_review = 'reject' WHERE uid = 'r1'");
    const Record answered = await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "changed"}}), QSet<QString>{"p1-a"}));
    EXPECT_EQ(localText(answered.uid(), "p1-a"), "one");
    EXPECT_EQ(column("r1", "local_rev"), "0");
    // The result is not checked, since a push may have other work, such as sending a decline
    // through v1_records_reject. What counts is that v1_records_push gets no request.
    push();
    EXPECT_TRUE(pushRequests().empty()) << "a declined row is never pushed";
}

TEST_F(RecordPushTest, DeletingAReviewedRecordPushesItsDeletionAndDeletingADraftDeclinesIt)
{
    Record withFiles = newRecord("r1", {{"p1-a", "one"}});
    Record::Make m = withFiles.data();
    m.values.push_back(filesValue("r1", {fileOf("r1", "x.txt", true), fileOf("r1", "y.txt", true)}));
    await(sync().saveRecord(Record::make(std::move(m))));
    ASSERT_TRUE(push());
    EXPECT_TRUE(m_storage->uploads.isEmpty()) << "uploaded files are not sent again";

    // deleteRecord answers whether it declined the record: false for this reviewed one, true for
    // the draft d1 below, and false for d1 again, which is declined by then.
    EXPECT_FALSE(await(sync().deleteRecord(stored("r1"))));
    EXPECT_TRUE(column("r1", "deleted_on").has_value());
    EXPECT_EQ(column("r1", "dirty_fields"), "[]");
    EXPECT_TRUE(push());
    const json last = pushRequests().back();
    EXPECT_TRUE(last["p_record"]["deleted_on"].is_string());
    EXPECT_TRUE(last["p_values"].empty());
    // Answered updated with a deleted row: every file goes from storage, then the row.
    EXPECT_EQ(m_storage->deletes, (QStringList{"organisations:" + m_org + "/p1/r1/x.txt", "organisations:" + m_org + "/p1/r1/y.txt"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'r1'").toInt(), 0);

    await(sync().saveRecord(newRecord("d1", {{"p1-a", "draft"}}, {}, false)));
    EXPECT_TRUE(await(sync().deleteRecord(stored("d1"))));
    EXPECT_EQ(column("d1", "pending_review"), "reject");
    EXPECT_FALSE(await(sync().deleteRecord(stored("d1")))) << "a declined row is left alone";
}

// --- the answers of v1_records_push ---

TEST_F(RecordPushTest, EachAnswerAndErrorPathOfAPush)
{
    struct Case
    {
        const char* name;
        backend::ScriptedAnswer answer;
        bool deleteFirst;
        bool failDeletion;
        // What push() must return. In this table it is true where the row goes and false where the
        // row stays.
        bool changed;
        bool rowStays;
        QString pushError;
        int reported;
        //! Storage deletions the push asked for.
        int deletes;
    };
    backend::ScriptedAnswer deletedElsewhere = outcomeAnswer("v1_records_push", "c-r", "updated");
    deletedElsewhere.deletedRow = true;
    const QString uid = "c-r";
    // The record holds one uploaded file in every case. Storage is asked to delete it when the
    // record was deleted here and the backend answers gone, or when the answer brings a deleted
    // row. After the answer deleted, or the code record_deleted, the row goes without a storage
    // deletion. A deletion that fails still counts as asked for, and the row then stays and waits.
    const std::vector<Case> cases = {
        {"deleted", outcomeAnswer("v1_records_push", "c-r", "deleted"), false, false, true, false, {}, 0, 0},
        {"gone, deletion failing", outcomeAnswer("v1_records_push", "c-r", "gone"), true, true, false, true, {}, 0, 1},
        {"gone", outcomeAnswer("v1_records_push", "c-r", "gone"), true, false, true, false, {}, 0, 1},
        {"updated with a deleted row", deletedElsewhere, false, false, true, false, {}, 0, 1},
        {"updated without the row",
         outcomeAnswer("v1_records_push", "c-r", "updated", true),
         false, false, false, true, "v1_records_push said updated for c-r without the row", 1, 0},
        {"record deleted on the backend",
         refusalAnswer("v1_records_push", "c-r", 409, "P0001", "record c-r is deleted", "record_deleted"),
         false, false, true, false, {}, 0, 0},
        {"refused",
         refusalAnswer("v1_records_push", "c-r", 400, "23514", "value 'secret' is refused"),
         false, false, false, true, "PostgrestException(23514): value 'secret' is refused", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one repository and one uid, so rows, storage lists and reports are
        // emptied first. Push errors are not: "updated without the row" leaves one behind, and the
        // case after it expects none, so the old error must be gone by the end of that push.
        query("DELETE FROM collection_records");
        m_server->seed("DELETE FROM collection_records WHERE uid = 'c-r'");
        m_storage->deletes.clear();
        m_storage->failingDeletes.clear();
        m_reported.clear();
        Record::Make m = newRecord(uid, {{"p1-a", "one"}}).data();
        m.values.push_back(filesValue(uid, {fileOf(uid, "f.txt", true)}));
        await(sync().saveRecord(Record::make(std::move(m))));
        if (c.deleteFirst) {
            // Known to the backend once, then deleted here; the backend has lost it.
            ASSERT_TRUE(push());
            ASSERT_FALSE(await(sync().deleteRecord(stored(uid))));
        }
        if (c.failDeletion)
            m_storage->failingDeletes.insert(fileOf(uid, "f.txt").path);
        // Scripted after the preparing push, so that one gets the server's real answer and the
        // scripted one meets the push under test.
        m_server->scriptAnswer(c.answer);
        EXPECT_EQ(push(), c.changed);
        const bool present = scalar("SELECT count(*) FROM collection_records WHERE uid = 'c-r'").toInt() == 1;
        EXPECT_EQ(present, c.rowStays);
        if (present) {
            EXPECT_FALSE(column(uid, "id").has_value()) << "still waiting";
        }
        EXPECT_EQ(sync().pushErrors().value().value(uid), c.pushError);
        EXPECT_EQ(m_reported.size(), c.reported);
        EXPECT_EQ(m_storage->deletes.size(), c.deletes);
        // An answer left unused would otherwise meet the preparing push of a later case.
        m_server->clearScriptedAnswers();
    }
}

TEST_F(RecordPushTest, ARefusalIsReportedOncePerRecordByItsCodeAndItsTextIsReplacedEachTime)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    int published = 0;
    // Counts what is published from here on. Listening does not deliver the current errors by
    // itself, or the counts below would be one higher.
    sync().pushErrors().listen([&published](const CollectionRepository::PushErrors&) { ++published; });
    // Both refusals carry the code 23514. The text for the record changes each time, so both are
    // published, but the analytics event is sent for the first one alone.
    for (const char* message : {"value 'one' breaks a rule", "value 'one' still breaks it"}) {
        m_server->scriptAnswer(refusalAnswer("v1_records_push", "r1", 400, "23514", message));
        EXPECT_FALSE(push());
        EXPECT_EQ(sync().pushErrors().value().value("r1"), QString("PostgrestException(23514): ") + message);
    }
    EXPECT_EQ(published, 2);
    const auto refused = m_analytics->propertiesOf("record_push_refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], (CollectionAnalytics::Properties{{"reason", "23514"}}));
    EXPECT_TRUE(m_reported.isEmpty()) << "a refusal goes to no error report";
    // The next successful push clears the error.
    EXPECT_TRUE(push());
    // Each scripted answer served one request, so the push above got the server's real answer.
    // Taking the error away is published too, which makes three.
    EXPECT_FALSE(sync().pushErrors().value().contains("r1"));
    EXPECT_EQ(published, 3);

    // A refusal without a code goes to error tracking by its status alone; the screens
    // still get the message.
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "secret"}}), QSet<QString>{"p1-a"}));
    m_server->scriptAnswer(refusalAnswer("v1_records_push", "r1", 400, "", "value 'secret' is refused"));
    EXPECT_FALSE(push());
    // The report names the function and the HTTP status. The message quotes the user's value and
    // must stay out of it. Without a code there is no analytics event either, so that count stays
    // at 1.
    EXPECT_EQ(m_reported, QStringList{"v1_records_push was refused (HTTP 400)"});
    EXPECT_TRUE(sync().pushErrors().value().value("r1").contains("value 'secret' is refused"));
    EXPECT_EQ(m_analytics->propertiesOf("record_push_refused").size(), 1u);
}

TEST_F(RecordPushTest, ARestartedRepositoryStartsWithoutPushErrorsOrDeclines)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}})));
    await(sync().saveRecord(newRecord("d1", {{"p1-a", "draft"}}, {}, false)));
    await(sync().declineRecords({"d1"}));
    m_server->scriptAnswer(refusalAnswer("v1_records_push", "r1", 400, "23514", "refused"));
    push();
    ASSERT_FALSE(sync().pushErrors().value().isEmpty());
    // d1 is still listed after the push, so its decline is being held back. The list lives in the
    // repository object, the declined row in the database: a restart empties the first and still
    // finds the second.
    ASSERT_FALSE(sync().declining().value().isEmpty());
    restartRepository();
    EXPECT_TRUE(sync().pushErrors().value().isEmpty());
    EXPECT_TRUE(sync().declining().value().isEmpty());
    // A decline made before the restart has no time here: the first send takes it.
    EXPECT_TRUE(push());
    EXPECT_EQ(m_server->requests("/rest/v1/rpc/v1_records_reject").size(), 1u);
}

TEST_F(RecordPushTest, AFailedUploadKeepsItsRecordWaitingWhileTheOthersGoOn)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}}, {"bad.txt"})));
    await(sync().saveRecord(newRecord("r2", {{"p1-a", "two"}}, {"good.txt"})));
    // Uploads come before the request, so a failed one means that no push request is made for r1
    // at all, and the error is set on this side. The push still returns true, because r2 was taken
    // in.
    m_storage->failingUploads.insert("bad.txt");
    EXPECT_TRUE(push());
    const std::vector<json> sent = pushRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["p_record"]["uid"], "r2");
    EXPECT_EQ(sync().pushErrors().value().value("r1"), R"(Failed to upload file "bad.txt")");
    EXPECT_FALSE(column("r1", "id").has_value());
    EXPECT_TRUE(column("r2", "id").has_value());
    // The pushed value names the stored file.
    EXPECT_EQ((*backendValue("r2", "p1-files"))["json"]["files"][0]["path"], (m_org + "/p1/r2/good.txt").toStdString());
}

TEST_F(RecordPushTest, AnUploadIsWrittenBackOnlyAtTheRevisionItRead)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}}, {"f.txt"})));
    // A held upload stops the push after it has read the row and before it sends it, which is the
    // gap the save must land in. The push is therefore started without awaiting it.
    m_storage->holdUploads = true;
    const Future<bool> pushing = sync().pushPendingRecords(std::make_shared<Attempted>());
    ASSERT_TRUE(spinUntil([&] { return m_storage->held() == 1; }));
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "mine"}}), QSet<QString>{"p1-a"}));
    m_storage->release();
    EXPECT_TRUE(await(pushing));
    // The save came after the push read the row: the upload's write-back and the answer
    // were dropped, the number the backend gave stays, and the row still waits.
    const json local = json::parse(scalar("SELECT json FROM collection_record_field_values WHERE entity = 'r1' AND field = 'p1-files'")
                                       .toText());
    // The write-back is tied to the revision the push read, and the save has moved the row past
    // it. The stored file therefore still lacks its uploaded flag.
    EXPECT_FALSE(local["files"][0].contains("uploaded"));
    EXPECT_EQ(localText("r1", "p1-a"), "mine");
    EXPECT_FALSE(column("r1", "id").has_value());
    // The number is kept although the rest of the answer was dropped, because the backend does
    // hold the record now. The next push goes out with p_expect_exists true while id is still
    // empty.
    EXPECT_TRUE(column("r1", "seq_no").has_value());
    EXPECT_TRUE(push());
    EXPECT_EQ(pushRequests().back()["p_expect_exists"], true);
    EXPECT_EQ((*backendValue("r1", "p1-a"))["string"], "mine");
    EXPECT_TRUE(column("r1", "id").has_value());
}

TEST_F(RecordPushTest, ASaveDuringAHeldPushKeepsTheUsersValuesAndStartsExactlyOneFollowUp)
{
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "one"}, {"p1-b", "two"}})));
    m_server->holdAnswers("v1_records_push");
    const Future<bool> turn = sync().sync();
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_push") == 1; }));
    await(sync().saveRecord(withTexts(stored("r1"), {{"p1-a", "mine"}, {"p1-b", "two"}}), QSet<QString>{"p1-a"}));
    m_server->releaseAnswers("v1_records_push");
    EXPECT_TRUE(await(turn));
    EXPECT_EQ(localText("r1", "p1-a"), "mine");
    const std::string seqNo = *m_server->scalar("SELECT seq_no FROM collection_records WHERE uid = 'r1'");
    EXPECT_EQ(column("r1", "seq_no"), QString::fromStdString(seqNo)) << "learnt before the answer was dropped";
    // The follow-up records turn sends the newer revision, and only one starts.
    ASSERT_TRUE(spinUntil([&] { return pushRequests().size() == 2 && !sync().syncTurnLock().isBusy(); }));
    // Two requests and a free lock could also be seen just before an unwanted third turn begins.
    // Settling gives such a turn time to show itself before the requests are counted again.
    settle();
    EXPECT_EQ(pushRequests().size(), 2u);
    EXPECT_EQ(pushRequests()[1]["p_expect_exists"], true);
    EXPECT_EQ(pageRequests().size(), 2u) << "the turn's pull and the follow-up's";
    EXPECT_EQ((*backendValue("r1", "p1-a"))["string"], "mine");
}

// --- files: where they may be staged, and which objects a push may delete ---

TEST_F(RecordPushTest, FilesAreStagedAndLocalCopiesDeletedOnlyBelowTheirBucketFolder)
{
    QTemporaryDir outside;
    const QString bucket = m_files.path();
    // The link lies inside the bucket folder and leads out of it. A path through it looks right as
    // text and still names a file elsewhere, so comparing text without resolving links would miss
    // it.
    ASSERT_TRUE(QFile::link(outside.path(), bucket + "/link"));
    writeFile(outside.path() + "/victim.txt");
    struct Case
    {
        const char* name;
        QString path;
    };
    // The first path climbs four levels from a folder three levels deep (organisation, p1, r1), so
    // it ends one level above the bucket. The backslashes in the third are separators on Windows
    // and ordinary characters elsewhere.
    const std::vector<Case> refused = {
        {"dot-dot", m_org + "/p1/r1/../../../../escape.txt"},
        {"absolute", "/" + outside.path() + "/abs.txt"},
        {"separator in a segment", m_org + "/p1/r1\\..\\..\\x.txt"},
        {"link out of the folder", "link/planted.txt"},
    };
    std::vector<files::RemoteFile> files;
    std::vector<QString> sources;
    int n = 0;
    for (const Case& c : refused) {
        files::RemoteFile file = fileOf("r1", QString("f%1.txt").arg(n));
        file.path = c.path;
        // n is raised here, after naming the file above, so both names of a case carry the same
        // number and no two cases share a source.
        const QString source = m_roots.filePath("tmp") + QString("/picked-%1.txt").arg(n++);
        writeFile(source);
        file.localFile = source;
        files.push_back(file);
        sources.push_back(source);
    }
    files::RemoteFile good = fileOf("r1", "good.txt");
    good.localFile = m_roots.filePath("tmp") + "/picked-good.txt";
    writeFile(*good.localFile);
    files.push_back(good);
    files::RemoteFile victim = fileOf("r1", "victim.txt");
    victim.path = "link/victim.txt";
    files::RemoteFile removed = fileOf("r1", "removed.txt");
    writeFile(bucket + "/" + removed.path);

    Record::Make m = newRecord("r1", {{"p1-a", "one"}}).data();
    m.values.push_back(filesValue("r1", files, {victim, removed}));
    await(sync().saveRecord(Record::make(std::move(m))));
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(QFile::exists(sources[i])) << refused[i].name << ": left where it was";
    EXPECT_FALSE(QFile::exists(outside.path() + "/planted.txt"));
    EXPECT_FALSE(QFile::exists(outside.path() + "/abs.txt"));
    EXPECT_TRUE(QFile::exists(outside.path() + "/victim.txt")) << "a copy outside the folder is never deleted";
    EXPECT_TRUE(QFile::exists(bucket + "/" + good.path)) << "a good file is moved into place";
    EXPECT_FALSE(QFile::exists(*good.localFile));
    EXPECT_FALSE(QFile::exists(bucket + "/" + removed.path)) << "a removed file's own copy goes";
}

TEST_F(RecordPushTest, ALaterSaveOfTheSameFilesKeepsThemAndSavesTheRemoval)
{
    // The editor keeps the value it handed over, whose files still name the copies it
    // picked; the first save moved those into place.
    files::RemoteFile kept = fileOf("r1", "kept.txt");
    kept.localFile = m_roots.filePath("tmp") + "/picked-kept.txt";
    writeFile(*kept.localFile);
    files::RemoteFile dropped = fileOf("r1", "dropped.txt");
    dropped.localFile = m_roots.filePath("tmp") + "/picked-dropped.txt";
    writeFile(*dropped.localFile);
    Record::Make first = newRecord("r1", {{"p1-a", "one"}}).data();
    first.values.push_back(filesValue("r1", {kept, dropped}, {}));
    await(sync().saveRecord(Record::make(std::move(first))));
    const QString bucket = m_files.path();
    ASSERT_TRUE(QFile::exists(bucket + "/" + kept.path));
    ASSERT_FALSE(QFile::exists(*kept.localFile));

    Record::Make second = stored("r1").data();
    // The stored record already has a value for p1-files. Appending the new one without taking
    // this out would leave two values for one field.
    second.values.erase(std::remove_if(second.values.begin(), second.values.end(),
                                       [](const FieldValuePtr& v) { return v->fieldUid() == "p1-files"; }),
                        second.values.end());
    // kept still names its picked copy in localFile, though the first save has moved that file
    // away. The save has to accept the missing source, because the copy is already in place.
    second.values.push_back(filesValue("r1", {kept}, {dropped}));
    const Future<Record> saving = sync().saveRecord(Record::make(std::move(second)), QSet<QString>{"p1-files"});
    // Waits for the future to finish either way instead of awaiting its value, so a failed save
    // ends in the message below.
    ASSERT_TRUE(spinUntil([&] { return saving.isReady(); }));
    ASSERT_FALSE(saving.hasError()) << "the save after the first failed on the picked copy it had moved";
    EXPECT_TRUE(QFile::exists(bucket + "/" + kept.path)) << "the kept file stays in place";
    EXPECT_FALSE(QFile::exists(bucket + "/" + dropped.path)) << "the removed file's own copy goes";
    const json local = json::parse(
        scalar("SELECT json FROM collection_record_field_values WHERE entity = 'r1' AND field = 'p1-files'").toText());
    ASSERT_EQ(local["files"].size(), 1u);
    EXPECT_EQ(local["files"][0]["name"], "kept.txt");
}

TEST_F(RecordPushTest, APushDeletesOnlyObjectsOfTheRecordItPushes)
{
    files::RemoteFile own = fileOf("r1", "own.txt", true);
    files::RemoteFile others = fileOf("r2", "theirs.txt", true);
    files::RemoteFile otherBucket = fileOf("r1", "pic.png", true);
    // The path lies in r1's own folder, so only the bucket gives this object away.
    otherBucket.bucket = "users";
    files::RemoteFile climbing = fileOf("r1", "x.txt", true);
    // As text the path begins with r1's folder, but its ".." leads to r2's file. Comparing the
    // beginning of a path does not tell whose object it is.
    climbing.path = m_org + "/p1/r1/../r2/theirs.txt";
    Record::Make m = newRecord("r1", {{"p1-a", "one"}}).data();
    m.values.push_back(filesValue("r1", {own}, {others, otherBucket, climbing}));
    await(sync().saveRecord(Record::make(std::move(m))));
    EXPECT_TRUE(push());
    EXPECT_EQ(m_storage->deletes, QStringList{}) << "pending removals of other records are skipped";
    EXPECT_TRUE(column("r1", "id").has_value()) << "a skipped object does not keep the record waiting";

    EXPECT_FALSE(await(sync().deleteRecord(stored("r1"))));
    // A peer made the value name another record's object as well.
    const auto entry = [](const files::RemoteFile& file) {
        return json{{"name", file.name.toStdString()}, {"path", file.path.toStdString()}, {"bucket", "organisations"},
                    {"fileType", "document"}, {"uploaded", true}};
    };
    // Written straight into the table after the deletion, so the waiting row lists a file that did
    // not come through a save here.
    query("UPDATE collection_record_field_values SET json = ? WHERE entity = 'r1' AND field = 'p1-files'",
          {database::Value(QString::fromStdString(json{{"files", json::array({entry(own), entry(others)})}}.dump()))});
    // Pushing a deletion removes the files the record's value lists, here two. Each must still be
    // checked against the record's own folder, so r2's object stays.
    EXPECT_TRUE(push());
    EXPECT_EQ(m_storage->deletes, QStringList{"organisations:" + own.path});
}

} // namespace
} // namespace pellum::test
