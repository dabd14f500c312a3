/*
 * Runs commits through a scripted storage, a fake clock and lambdas for sending, applying and
 * refreshing, and checks what becomes of the files around each commit. New files are uploaded
 * first, in up to two passes; what still fails is taken out of the payload, which is then sent and
 * its result applied. When the send fails, the kind of error decides whether the payload is sent
 * again, the new files are discarded, or the backend is asked which creates landed. The fixtures
 * record each call for the tests to read. The last fixture runs the cleanup steps of
 * ExtractionCommitFiles over real temporary directories.
 */
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionCommitter.h"
#include "services/files/paths/FilePaths.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace pellum::test {
namespace extraction_committer_test {

using namespace extraction;
using async::Clock;
using collection::Record;
using std::chrono::milliseconds;

//! Storage over memory: each path answers its uploads from a script (true once the
//! script is used up), and every call is kept with the virtual time it came at.
struct Storage
{
    explicit Storage(async::FakeClock& time) : clock(time) {}

    async::FakeClock& clock;
    // One entry is used up per upload: {false, false, true} fails twice and lands on the third
    // try. A path that was never scripted gets an empty script and so succeeds.
    std::map<QString, std::deque<bool>> answers;
    std::vector<std::pair<QString, milliseconds>> uploads;
    QStringList leftOff;
    QStringList discarded;
    // Runs after an upload is recorded and before its result is handed back, which lets a test
    // change something between two uploads.
    std::function<void()> afterUpload;

    // The steps capture this object by pointer, so the Storage must stay where it is for as long
    // as any ExtractionCommitFiles built from them is in use.
    ExtractionCommitFiles::Steps steps()
    {
        ExtractionCommitFiles::Steps s;
        s.upload = [this](std::shared_ptr<files::RemoteFile> file) {
            // An upload takes no virtual time, because its future is ready at once. Gaps between
            // two recorded times therefore come only from waits in the commit itself.
            uploads.emplace_back(file->path, std::chrono::duration_cast<milliseconds>(clock.now()));
            bool ok = true;
            auto& script = answers[file->path];
            if (!script.empty()) {
                ok = script.front();
                script.pop_front();
            }
            // The file is shared with the caller, so the text set here travels back with it and
            // later appears in the outcome's filesLeftOff.
            if (!ok)
                file->uploadFailure = QStringLiteral("storage said no");
            if (afterUpload)
                afterUpload();
            return Future<bool>::ready(ok);
        };
        s.leaveOff = [this](files::RemoteFile file) {
            leftOff << file.path;
            return Future<void>::ready();
        };
        s.discard = [this](files::RemoteFile file) {
            discarded << file.path;
            return Future<void>::ready();
        };
        return s;
    }

    int uploadsOf(const QString& path) const
    {
        return int(std::count_if(uploads.begin(), uploads.end(), [&](const auto& u) { return u.first == path; }));
    }
};

class ExtractionCommitterTest : public ::testing::Test
{
protected:
    // Moves virtual time on in steps of 50 ms until the future is ready, giving up after five
    // virtual minutes, so the retry waits cost no real time. The queue is settled before each look
    // at the future, as its callbacks have to run first. result() rethrows a failed commit's
    // error, which the EXPECT_THROW checks rely on.
    template<typename T>
    T drive(const Future<T>& future)
    {
        if (!clock.advanceUntil([&] { settle(); return future.isReady(); }, std::chrono::minutes(5), milliseconds(50)))
            throw TimeoutError("commit did not end");
        return future.result();
    }

    //! A create of record \a uid with files at \a paths.
    Record withFiles(const QString& uid, std::vector<QString> paths) const
    {
        return c.record(uid, {c.text(uid, "Ada"), c.files(uid, std::move(paths))}, {}, false, std::nullopt);
    }

    AiCommitPayload payloadOf(std::vector<Record> records, std::vector<AiCommitUpdate> updates = {}) const
    {
        return AiCommitPayload(std::move(records), std::move(updates), {}, {},
                               std::make_shared<const collection::CollectionEnvironment>());
    }

    // The proposed list is the whole new value, not just the additions: a path in both lists is a
    // file that the record already has, and only the others count as new.
    AiCommitUpdate fileUpdate(const QString& uid, std::vector<QString> current, std::vector<QString> proposed) const
    {
        return AiCommitUpdate{c.record(uid, {c.files(uid, std::move(current))}), c.collection(),
                              {c.files(uid, std::move(proposed))}, {}, nullptr, std::nullopt};
    }

    // Left without a refresh, the committer is told that no create landed. Some tests call
    // commit() on the temporary returned here and drive the future afterwards, so a running commit
    // must not depend on the committer object still existing.
    ExtractionCommitter committer(std::function<Future<AiCommitResult>(AiCommitPayload)> send,
                                  std::function<Future<QSet<QString>>(QSet<QString>)> refresh = {})
    {
        if (!refresh)
            refresh = [](QSet<QString>) { return Future<QSet<QString>>::ready({}); };
        return ExtractionCommitter(
            [this, send](AiCommitPayload payload) {
                // Kept before sending, so a payload whose send fails is in the list as well.
                sent.push_back(payload);
                return send(payload);
            },
            [this](AiCommitResult) {
                ++applied;
                return Future<void>::ready();
            },
            refresh, files);
    }

    static Future<AiCommitResult> ok(AiCommitPayload) { return Future<AiCommitResult>::ready(AiCommitResult{}); }
    static Future<AiCommitResult> failing(std::exception_ptr error) { return Future<AiCommitResult>::failed(error); }

    static QStringList pathsIn(const AiCommitPayload& payload)
    {
        QStringList out;
        for (const files::RemoteFile& file : payload.newFiles())
            out << file.path;
        return out;
    }

    // The order of these members matters: storage holds a reference to clock, and files is built
    // from steps that point into storage. Members are initialised from top to bottom and destroyed
    // in reverse.
    async::FakeClock clock;
    CommitCollection c;
    Storage storage{clock};
    std::shared_ptr<const ExtractionCommitFiles> files = std::make_shared<const ExtractionCommitFiles>(storage.steps());
    std::vector<AiCommitPayload> sent;
    int applied = 0;
};

TEST_F(ExtractionCommitterTest, APayloadWithoutFilesCommitsWithoutAStorageCall)
{
    const ExtractionCommitOutcome outcome =
        drive(committer(ok).commit(payloadOf({c.record(QStringLiteral("r1"), {c.text(QStringLiteral("r1"), "Ada")})})));
    EXPECT_TRUE(storage.uploads.empty());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(outcome.filesLeftOff.isEmpty());
}

TEST_F(ExtractionCommitterTest, AFileFailingTwiceIsTriedASecondLaterAndAgainFiveSecondsOnAndKept)
{
    // The first two entries are used up in the first pass and the third in the second pass, so the
    // file lands on its last try.
    storage.answers[QStringLiteral("o/a.jpg")] = {false, false, true};
    const ExtractionCommitOutcome outcome =
        drive(committer(ok).commit(payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/a.jpg"), QStringLiteral("o/b.jpg")})})));
    ASSERT_EQ(storage.uploads.size(), 4u);
    // a at 0 and 1 s; b right after; a again 5 s after the first pass.
    EXPECT_EQ(storage.uploads[0], std::make_pair(QStringLiteral("o/a.jpg"), milliseconds(0)));
    EXPECT_EQ(storage.uploads[1].second, milliseconds(1000));
    EXPECT_EQ(storage.uploads[2].first, QStringLiteral("o/b.jpg"));
    EXPECT_EQ(storage.uploads[3].first, QStringLiteral("o/a.jpg"));
    EXPECT_EQ(storage.uploads[3].second - storage.uploads[2].second, milliseconds(5000));
    EXPECT_TRUE(outcome.filesLeftOff.isEmpty());
    // The payload keeps the record's own file order, although o/a.jpg landed after o/b.jpg.
    EXPECT_EQ(pathsIn(sent.at(0)), (QStringList{QStringLiteral("o/a.jpg"), QStringLiteral("o/b.jpg")}));
    EXPECT_TRUE(storage.leftOff.isEmpty());
}

TEST_F(ExtractionCommitterTest, ThreeFailuresInARowEndTheSecondPassAndTheRestIsLeftOffWithItsText)
{
    std::vector<QString> paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back(QStringLiteral("o/p%1.jpg").arg(i));
        // Three failures cover every try a file can get: two in the first pass and one in the
        // second.
        storage.answers[paths.back()] = {false, false, false};
    }
    const ExtractionCommitOutcome outcome = drive(committer(ok).commit(payloadOf({withFiles(QStringLiteral("r1"), paths)})));
    // Two tries each, then three in the second pass.
    EXPECT_EQ(storage.uploads.size(), 13u);
    // The second pass stopped after p1, p2 and p3, so p4 has only its two tries from the first
    // pass.
    EXPECT_EQ(storage.uploadsOf(QStringLiteral("o/p4.jpg")), 2);
    // p4 and p5 are left off along with the rest, although the second pass never reached them.
    ASSERT_EQ(outcome.filesLeftOff.size(), 5);
    // The text is made of the file's name, the uid of the record it belongs to and the failure
    // that storage gave.
    EXPECT_EQ(outcome.filesLeftOff.front(), QStringLiteral("p1.jpg (record r1: storage said no)"));
    EXPECT_EQ(storage.leftOff.size(), 5);
    // The file value lost every file and went; the record still goes with its name.
    const Record& create = sent.at(0).records().at(0);
    EXPECT_EQ(create.values().size(), 1u);
    EXPECT_EQ(create.values().front()->fieldUid(), QStringLiteral("f-name"));
}

TEST_F(ExtractionCommitterTest, AFileValueKeepsTheFilesThatLandedAndAnUpdateLeftWithNothingNewIsDropped)
{
    // Only two files fail here, so the second pass tries both and does not reach three failures in
    // a row.
    storage.answers[QStringLiteral("o/bad.jpg")] = {false, false, false};
    storage.answers[QStringLiteral("o/bad2.jpg")] = {false, false, false};
    // The update would add o/bad2.jpg to a record that already has o/old.jpg. Once the new file is
    // gone, the proposed list equals the current one.
    const AiCommitUpdate onlyBad = fileUpdate(QStringLiteral("r2"), {QStringLiteral("o/old.jpg")},
                                              {QStringLiteral("o/old.jpg"), QStringLiteral("o/bad2.jpg")});
    drive(committer(ok).commit(
        payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/good.jpg"), QStringLiteral("o/bad.jpg")})}, {onlyBad})));
    const AiCommitPayload& payload = sent.at(0);
    ASSERT_EQ(payload.records().size(), 1u);
    EXPECT_EQ(pathsIn(payload), QStringList{QStringLiteral("o/good.jpg")});
    // Without the failed file the update only restates the record's files: nothing to send.
    EXPECT_TRUE(payload.updates().empty());
}

TEST_F(ExtractionCommitterTest, ALostLockRaceIsSentOnceMoreWithOneLogLine)
{
    LogCapture log;
    int sends = 0;
    // The counter lives in the test and is captured by reference, so it stays correct however
    // often the lambda is copied into a std::function.
    const auto send = [&sends](AiCommitPayload) {
        // 40P01 is PostgreSQL's code for a detected deadlock. The database has rolled that
        // transaction back, so sending the payload again cannot store it twice.
        if (++sends == 1)
            return failing(std::make_exception_ptr(supabase::PostgrestException("deadlock detected", 500, "40P01")));
        return Future<AiCommitResult>::ready(AiCommitResult{});
    };
    drive(committer(send).commit(payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/a.jpg")})})));
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(applied, 1);
    // Only the send is repeated; the file stored before the first send is not uploaded again.
    EXPECT_EQ(storage.uploads.size(), 1u);
    EXPECT_EQ(log.count(QStringLiteral("ExtractionCommitter: the commit lost a lock race, sending it again: deadlock detected")), 1);
}

TEST_F(ExtractionCommitterTest, ARefusedCommitDiscardsEveryNewFile)
{
    const auto send = [](AiCommitPayload) {
        // 23505 is a unique violation, a definite no from the database. Nothing of the commit was
        // stored, so no record can refer to the uploaded files, whether they came with a create or
        // with an update.
        return failing(std::make_exception_ptr(supabase::PostgrestException("duplicate key", 409, "23505")));
    };
    const AiCommitUpdate update = fileUpdate(QStringLiteral("r2"), {}, {QStringLiteral("o/u.jpg")});
    const Future<ExtractionCommitOutcome> done =
        committer(send).commit(payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/a.jpg")})}, {update}));
    EXPECT_THROW(drive(done), supabase::PostgrestException);
    EXPECT_EQ(storage.discarded, (QStringList{QStringLiteral("o/a.jpg"), QStringLiteral("o/u.jpg")}));
    EXPECT_EQ(applied, 0);
}

// After a dropped connection nobody can tell whether the commit ran, so the committer asks which
// of its creates exist. With r1 and r2 found, only o/3.jpg of r3 is discarded. When the question
// fails too, every file stays, since deleting one could take it from a record that did land.
TEST_F(ExtractionCommitterTest, AnUncertainCommitKeepsTheFilesOfTheCreatesThatLanded)
{
    struct Case
    {
        const char* name;
        bool askFails;
        QStringList discarded;
    };
    const std::vector<Case> cases{{"backend has r1 and r2", false, {QStringLiteral("o/3.jpg")}},
                                  {"the question fails", true, {}}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Both cases share the fixture's storage, so what the first one discarded must not count
        // for the second.
        storage.discarded.clear();
        const auto send = [](AiCommitPayload) {
            return failing(std::make_exception_ptr(supabase::BackendNetworkError("connection reset")));
        };
        QSet<QString> asked;
        const auto refresh = [&asked, &tc](QSet<QString> uids) {
            asked = uids;
            if (tc.askFails)
                return Future<QSet<QString>>::failed(std::make_exception_ptr(supabase::BackendNetworkError("offline")));
            return Future<QSet<QString>>::ready({QStringLiteral("r1"), QStringLiteral("r2")});
        };
        LogCapture log;
        const Future<ExtractionCommitOutcome> done = committer(send, refresh).commit(
            payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/1.jpg")}),
                       withFiles(QStringLiteral("r2"), {QStringLiteral("o/2.jpg")}),
                       withFiles(QStringLiteral("r3"), {QStringLiteral("o/3.jpg")})}));
        EXPECT_THROW(drive(done), supabase::BackendNetworkError);
        EXPECT_EQ(asked, (QSet<QString>{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
        EXPECT_EQ(storage.discarded, tc.discarded);
        // Compared with the flag and not just expected, so the line must also be absent when the
        // question was answered.
        EXPECT_EQ(log.containsPrefix(QStringLiteral("ExtractionCommitter: could not ask which creates landed, keeping their files: ")),
                  tc.askFails);
    }
}

TEST_F(ExtractionCommitterTest, AStopWhileFilesUploadDiscardsTheNewFilesAndSendsNothing)
{
    bool stop = false;
    // The flag goes up while o/a.jpg is being uploaded, so the commit finds it before it starts on
    // o/b.jpg.
    storage.afterUpload = [&stop] { stop = true; };
    const Future<ExtractionCommitOutcome> done = committer(ok).commit(
        payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/a.jpg"), QStringLiteral("o/b.jpg")})}),
        [&stop] { return stop; });
    EXPECT_THROW(drive(done), ExtractionCommitStopped);
    EXPECT_EQ(storage.uploads.size(), 1u);
    // The discard covers every new file of the payload, including o/b.jpg, which was never
    // uploaded.
    EXPECT_EQ(storage.discarded, (QStringList{QStringLiteral("o/a.jpg"), QStringLiteral("o/b.jpg")}));
    EXPECT_TRUE(sent.empty());
}

// Three tries of one payload through the same committer. The first uploads the file and loses the
// connection, but r1 turns out to have landed, so the file is kept. The second skips the upload
// and is refused, which discards the file. The third has to upload it again, which makes two
// uploads in all.
TEST_F(ExtractionCommitterTest, ACommitTriedAgainDoesNotUploadTwiceButUploadsWhatARefusalDiscarded)
{
    const AiCommitPayload payload = payloadOf({withFiles(QStringLiteral("r1"), {QStringLiteral("o/a.jpg")})});
    int sends = 0;
    const auto send = [&sends](AiCommitPayload) {
        ++sends;
        if (sends == 1)
            return failing(std::make_exception_ptr(supabase::BackendNetworkError("timed out")));
        if (sends == 2)
            return failing(std::make_exception_ptr(supabase::PostgrestException("refused", 400, "P0001")));
        return Future<AiCommitResult>::ready(AiCommitResult{});
    };
    // Says that r1 is on the backend, so the first failure gives no reason to discard its file.
    const auto landed = [](QSet<QString>) { return Future<QSet<QString>>::ready({QStringLiteral("r1")}); };
    const ExtractionCommitter twice = committer(send, landed);
    EXPECT_THROW(drive(twice.commit(payload)), supabase::BackendNetworkError);
    // The object landed with the record: the second try finds it stored.
    EXPECT_THROW(drive(twice.commit(payload)), supabase::PostgrestException);
    EXPECT_EQ(storage.uploadsOf(QStringLiteral("o/a.jpg")), 1);
    // The refusal discarded it, so the third try uploads it again.
    drive(twice.commit(payload));
    EXPECT_EQ(storage.uploadsOf(QStringLiteral("o/a.jpg")), 2);
    EXPECT_EQ(pathsIn(sent.back()), QStringList{QStringLiteral("o/a.jpg")});
}

// A refusal means the database itself turned the commit down, so nothing was stored. In the table
// both lock conflicts are refusals as well, so a caller that wants to send again has to ask about
// the lock first.
TEST(ExtractionCommitterRules, RefusalsAndLockConflicts)
{
    struct Case
    {
        std::exception_ptr failure;
        bool refusal;
        bool lock;
    };
    const auto query = [](const char* code) {
        // The status is 400 in each query case, so it is the code alone that decides the answer.
        return std::make_exception_ptr(supabase::PostgrestException("failed", 400, code));
    };
    // 57014 is a cancelled query and 40001 a serialization failure, both SQLSTATE codes. 500 and
    // 503 are too short to be one, so they do not show that the database said no, and neither does
    // a transport error.
    const std::vector<std::pair<const char*, Case>> cases{
        {"57014", {query("57014"), true, false}},
        {"500", {query("500"), false, false}},
        {"503", {query("503"), false, false}},
        {"40P01", {query("40P01"), true, true}},
        {"40001", {query("40001"), true, true}},
        {"23505", {query("23505"), true, false}},
        {"transport", {std::make_exception_ptr(supabase::BackendNetworkError("reset")), false, false}},
        {"other", {std::make_exception_ptr(StateError("odd")), false, false}},
    };
    for (const auto& [name, tc] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ExtractionCommitter::isRefusal(tc.failure), tc.refusal);
        EXPECT_EQ(ExtractionCommitter::isLockConflict(tc.failure), tc.lock);
    }
}

//! The standard cleanup steps over a real storage mirror.
class CommitFileCleanupTest : public ::testing::Test
{
protected:
    // The paths are read from the temporary directory, so that has to be valid first, and
    // initialize() must have finished before a test asks for a path.
    void SetUp() override
    {
        ASSERT_TRUE(roots.isValid());
        await(paths.initialize());
    }

    // Returns void because a failing ASSERT_TRUE leaves the function with a plain return. The file
    // is closed when it goes out of scope, so the copy is on disk once the call is over.
    static void place(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    ExtractionCommitFiles::Storage quietStorage()
    {
        ExtractionCommitFiles::Storage s;
        s.files = {&paths, nullptr, {}, ::pellum::test::realMediaLibrary()};
        s.upload = [](std::shared_ptr<files::RemoteFile>) { return Future<bool>::ready(true); };
        s.dequeue = [this](QString path) {
            dequeued << path;
            return Future<bool>::ready(true);
        };
        s.deleteRemote = [this](files::RemoteFile file) {
            deletedRemotely << file.path;
            // Answers false, not a failed future; the cleanup has to treat that as a failed
            // deletion too and log it.
            return Future<bool>::ready(false);
        };
        return s;
    }

    // Declared before paths, whose two lambdas read it, so it is still there when paths is
    // destroyed.
    QTemporaryDir roots;
    files::FilePaths paths{{[this] { return roots.filePath("tmp"); }, [this] { return roots.filePath("support"); }}};
    QStringList dequeued;
    QStringList deletedRemotely;
};

TEST_F(CommitFileCleanupTest, LeavingOffAndDiscardingDeleteTheMirroredCopyAndLogWhatFailed)
{
    files::RemoteFile file;
    file.name = QStringLiteral("a.jpg");
    file.path = QStringLiteral("org/col/rec/a.jpg");
    const QString mirrored = file.localPath({&paths, nullptr, {}, {}});
    place(mirrored);
    LogCapture log;
    await(ExtractionCommitFiles::leaveOffFile(file, quietStorage()));
    EXPECT_FALSE(QFileInfo::exists(mirrored));
    // Checked before the discard below, so the one entry comes from leaving the file off.
    EXPECT_EQ(dequeued, QStringList{file.path});
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("ExtractionCommitFiles: deleting from storage a.jpg failed: ")));
    // The first cleanup removed the copy, so it is put back; otherwise the check after the discard
    // would pass without anything being deleted.
    place(mirrored);
    await(ExtractionCommitFiles::discardFile(file, quietStorage()));
    EXPECT_FALSE(QFileInfo::exists(mirrored));
    // One remote deletion for each of the two steps. Both were answered with false, and the
    // mirrored copy went all the same.
    EXPECT_EQ(deletedRemotely.size(), 2);
}

// Each case is a bucket and path that would lead out of the bucket's own folder if they were
// simply joined below the storage root. With organisations and ../victim.txt the result would be
// the sibling file in the storage root itself. Two real files are laid out so that a deletion gone
// astray would show.
TEST_F(CommitFileCleanupTest, AnUnsafeBucketOrPathTouchesNothing)
{
    const QString storageRoot = paths.permanentRoot() + QStringLiteral("/storage");
    const QString outside = roots.filePath(QStringLiteral("support/victim.txt"));
    const QString sibling = storageRoot + QStringLiteral("/victim.txt");
    place(outside);
    place(sibling);
    struct Case
    {
        const char* bucket;
        const char* path;
    };
    const std::vector<Case> cases{{"organisations", "../victim.txt"},
                                  {"organisations", "../../victim.txt"},
                                  {"..", "victim.txt"},
                                  {"organisations", "a\\..\\..\\victim.txt"},
                                  {"organisations", "/victim.txt"}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.path);
        files::RemoteFile file;
        file.name = QStringLiteral("victim.txt");
        file.bucket = QString::fromLatin1(tc.bucket);
        file.path = QString::fromLatin1(tc.path);
        // A new capture for each case, so every case has to produce the log line itself.
        LogCapture log;
        // The cleanup reports the rejected path in the log and still completes; an error must not
        // reach the commit that asked for it.
        EXPECT_NO_THROW(await(ExtractionCommitFiles::leaveOffFile(file, quietStorage())));
        EXPECT_NO_THROW(await(ExtractionCommitFiles::discardFile(file, quietStorage())));
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo::exists(sibling));
        EXPECT_TRUE(log.containsPrefix(QStringLiteral("ExtractionCommitFiles: deleting the staged copy of victim.txt failed: ")));
    }
}

} // namespace extraction_committer_test
} // namespace pellum::test
