// Background work of the extraction repository survives kill -9: a child process over
// its own app.sqlite saves, pulls or declines and is killed, and the next start of the
// program (a child again) picks up where the killed one stopped.

#include "services/database/Session.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "tests/services/extraction/ExtractionBulkRows.h"
#include "tests/services/extraction/RepositorySyncFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ChildRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtCore/QUrl>

namespace pellum::test {
namespace {

using namespace extraction;
using nlohmann::json;

//! The child's side: PELLUM_EXTRACTION_CHILD_MODE says what it does over the store in
//! PELLUM_EXTRACTION_CHILD_DIR. "save" and "decline" write a marker file
//! (PELLUM_EXTRACTION_CHILD_MARK) once done and then wait to be killed; "sync" syncs once
//! and exits.
class ExtractionKillChild : public ExtractionSyncTest
{
};

TEST_F(ExtractionKillChild, Runs)
{
    if (!inChild())
        GTEST_SKIP() << "the child of ExtractionKillTest; it runs only as that test's child process";
    const QString mode = qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MODE");
    // The parent looks only for the file's existence, so it stays empty. The ASSERT leaves just
    // this lambda: after a failed open the child still goes on to its wait, and killWhenMarked in
    // the parent reports the missing marker.
    const auto mark = [] {
        QFile file(qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MARK"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    if (mode == QLatin1String("sync")) {
        // Returning ends the process by itself, so runChild can read its exit code. The 120 s here
        // stay below the 180000 ms that runChild gives such a child.
        await(repo().sync(), std::chrono::seconds(120));
        return;
    }
    if (mode == QLatin1String("save")) {
        json row = changeRow("ch-saved");
        row["created_at"] = "2024-05-01T10:00:00.000Z";
        // This mode calls no sync(), so the row's push is left to the next process over the same
        // store.
        await(repo().writeChange(AiRecordChange::fromJson(Json::parse(row.dump()))));
    } else if (mode == QLatin1String("decline")) {
        // ch-1 exists only on the server at first; the sync brings it into the local store so that
        // there is something to decline.
        await(repo().sync());
        // A failed check leaves the test before mark(), so no marker ever stands for a decline
        // that did not go through.
        ASSERT_EQ(await(repo().declineChanges({QStringLiteral("ch-1")})), QSet<QString>{QStringLiteral("ch-1")});
    }
    mark();
    // The predicate never turns true. The 120 s outlast the 60 s killWhenMarked waits for the
    // marker, so the child is still running when the kill comes.
    spinUntil([] { return false; }, std::chrono::seconds(120)); // killed inside this wait
}

class ExtractionKillTest : public ExtractionSyncTest
{
protected:
    //! Runs the child in \a mode over \a dir; with \a kill, kills it once \a kill says so.
    int runChild(const QString& dir, const QString& mode, const std::function<bool(QProcess&)>& kill = {})
    {
        QProcess child;
        QProcessEnvironment env = childRunEnvironment(dir);
        env.insert("PELLUM_EXTRACTION_CHILD_DIR", dir);
        // The child gets this test's own server, organisation and session, so its requests show up
        // in m_server->requests() and can be counted by the parent.
        env.insert("PELLUM_EXTRACTION_CHILD_URL", QString::fromStdString(m_server->url()));
        env.insert("PELLUM_EXTRACTION_CHILD_ORG", m_org);
        env.insert("PELLUM_EXTRACTION_CHILD_SESSION", QString::fromStdString(m_backend->session()->toJson().dump()));
        env.insert("PELLUM_EXTRACTION_CHILD_MODE", mode);
        env.insert("PELLUM_EXTRACTION_CHILD_MARK", markFile(dir));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        // The same test binary starts again, with a filter that leaves only the child's test.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ExtractionKillChild.Runs"});
        EXPECT_TRUE(child.waitForStarted());
        // An empty std::function is false, so a call without a kill goes straight to waiting for a
        // normal end. The -9 is a fixed value meaning "killed", not a code read from the process.
        if (kill && kill(child)) {
            EXPECT_TRUE(childEnded(child));
            return -9;
        }
        EXPECT_TRUE(childEnded(child, 180000));
        // exitCode() means something only after a normal exit, so a crash gives -1. A 0 says that
        // the child's test passed.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    static QString markFile(const QString& dir) { return dir + QStringLiteral("/done.mark"); }

    //! Kills the child once it has written its marker.
    static std::function<bool(QProcess&)> killWhenMarked(const QString& dir)
    {
        // dir is captured by value because the returned function outlives this call. The kill
        // happens even if the marker does not appear within 60 s, so a failed wait does not leave
        // the child running.
        return [dir](QProcess& child) {
            EXPECT_TRUE(spinUntil([&] { return QFile::exists(markFile(dir)); }, std::chrono::seconds(60)));
            child.kill();
            return true;
        };
    }

    std::unique_ptr<database::Session> open(const QString& dir)
    {
        auto session = database::Session::open((dir + "/app.sqlite").toStdString());
        // The check runs at each opening, so every test that looks into a store also verifies that
        // the kill left the database file readable.
        EXPECT_EQ(session->selectValue("PRAGMA integrity_check").toText(), "ok");
        return session;
    }

    //! The POSTs of \a uid to ai_record_changes so far.
    int changePushes(const std::string& uid)
    {
        // The uid is searched with its quotes, so `ch-1` does not match a body that names `ch-10`.
        // A POST that carries several rows counts once for each uid asked about.
        int n = 0;
        for (const backend::RecordedRequest& r : m_server->requests("/rest/v1/ai_record_changes"))
            if (r.method == "POST" && r.body.find("\"" + uid + "\"") != std::string::npos)
                ++n;
        return n;
    }
};

TEST_F(ExtractionKillTest, ARowSavedAndKilledBeforeItsPushIsPushedOnceAfterTheRestart)
{
    QTemporaryDir dir;
    EXPECT_EQ(runChild(dir.path(), "save", killWhenMarked(dir.path())), -9);
    EXPECT_EQ(changePushes("ch-saved"), 0);
    {
        // The inner scope closes the parent's session before the next child opens the same file.
        auto store = open(dir.path());
        EXPECT_TRUE(store->selectValue("SELECT id FROM ai_record_changes WHERE uid = 'ch-saved'").isNull())
            << "the pending row is in app.sqlite";
    }
    EXPECT_EQ(runChild(dir.path(), "sync"), 0);
    EXPECT_EQ(changePushes("ch-saved"), 1);
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-saved'").size(), 1u);
    // Nothing is pending for this row any more, so the count has to stay at 1. A row still marked
    // as pending after its push would be sent again here and give 2.
    EXPECT_EQ(runChild(dir.path(), "sync"), 0);
    EXPECT_EQ(changePushes("ch-saved"), 1) << "pushed once";
    auto store = open(dir.path());
    EXPECT_FALSE(store->selectValue("SELECT id FROM ai_record_changes WHERE uid = 'ch-saved'").isNull());
}

TEST_F(ExtractionKillTest, ADeclineKilledInsideItsHoldIsDeletedAtTheNextPush)
{
    insertRemotely("ai_record_changes", changeRow("ch-1"));
    QTemporaryDir dir;
    EXPECT_EQ(runChild(dir.path(), "decline", killWhenMarked(dir.path())), -9);
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-1'").size(), 1u) << "still inside the hold when killed";
    // This process declines nothing itself. The deletion can come only from what the killed child
    // had stored about its decline.
    EXPECT_EQ(runChild(dir.path(), "sync"), 0);
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-1'").size(), 0u);
    auto store = open(dir.path());
    EXPECT_EQ(store->selectValue("SELECT count(*) FROM ai_record_changes").toInt(), 0);
}

TEST_F(ExtractionKillTest, APullKilledMidwayStoresEachTableWithItsCursorOrNotAtAllAndTheNextOneFetchesOnlyTheRest)
{
    const ExtractionBulkCounts counts{200, 400, 2000};
    seedExtractionBulk([this](const std::string& sql) { m_server->seed(sql); }, m_org.toStdString(), m_userId, counts);
    const std::vector<std::tuple<const char*, const char*, int>> tables = {
        {"extraction_runs", ExtractionRepository::kRunsStream, counts.runs},
        {"ai_record_changes", ExtractionRepository::kChangesStream, counts.changes},
        {"extraction_coverage", ExtractionRepository::kCoverageStream, counts.coverage}};
    // What a killed child left: per table, its rows are all there with its cursor, or
    // none without it. The tables whose cursor is stored.
    const auto checkWhole = [&](const QString& dir) {
        auto store = open(dir);
        const std::string text =
            store->selectValue("SELECT value FROM app_datas WHERE key = ?",
                               {database::Value(LocalExtractionRepository::kPullCursorsKey)})
                .toText();
        // With exceptions turned off, unreadable text gives a discarded value; is_object() is then
        // false and each table counts as having no cursor.
        const json cursors = json::parse(text.empty() ? "{}" : text, nullptr, false);
        std::set<std::string> stored;
        for (const auto& [table, stream, expected] : tables) {
            const auto rows = store->selectValue("SELECT count(*) FROM " + std::string(table)).toInt();
            // Cursors are nested by organisation, then stream. operator[] on a const json needs
            // the key to exist, so contains() has to come first.
            const bool cursor = cursors.is_object() && cursors.contains(m_org.toStdString())
                                && cursors[m_org.toStdString()].contains(stream);
            // For the 400 changes, 400 rows with a cursor or 0 rows without one pass; 250 rows, or
            // 400 without a cursor, fail.
            EXPECT_EQ(rows, cursor ? expected : 0) << table;
            if (cursor)
                stored.insert(table);
        }
        return stored;
    };

    auto* random = QRandomGenerator::global();
    bool sawPartial = false;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new directory in each round makes each pull start from an empty store. The server's
        // request list carries over, which is why it is compared with its size at the start of the
        // round.
        QTemporaryDir dir;
        // The settings are the pull's last request; the tables are written after it.
        const std::size_t asked = m_server->requests("/rest/v1/extraction_agents").size();
        runChild(dir.path(), "sync", [&](QProcess& child) {
            EXPECT_TRUE(spinUntil([&] { return m_server->requests("/rest/v1/extraction_agents").size() > asked; },
                                  std::chrono::seconds(60)));
            // bounded(1) is always 0, so round 0 kills at once. The later rounds wait 0 to 399 ms,
            // which lets the kill fall before, between or after the table writes.
            QThread::msleep(random->bounded(round == 0 ? 1 : 400));
            child.kill();
            return true;
        });
        const std::set<std::string> stored = checkWhole(dir.path());
        // Partial means one or two of the three tables. Timing decides whether it happens, so it
        // is only reported at the end and not required.
        sawPartial = sawPartial || (!stored.empty() && stored.size() < tables.size());
        // The killed child has ended by now, so requests from this index on belong to the
        // restarted one.
        const std::size_t before = m_server->requests().size();
        EXPECT_EQ(runChild(dir.path(), "sync"), 0);
        EXPECT_EQ(checkWhole(dir.path()).size(), tables.size());
        // The restarted pull asks the stored tables only for rows after their cursors.
        const std::vector<backend::RecordedRequest> all = m_server->requests();
        for (std::size_t i = before; i < all.size(); ++i) {
            const auto& r = all[i];
            if (r.method != "GET")
                continue;
            for (const auto& [table, stream, expected] : tables) {
                if (r.path == "/rest/v1/" + std::string(table)) {
                    // The comparison works both ways: a stored table must be asked with the cursor
                    // filter, and a table left empty must be asked without it. The target is
                    // percent-encoded and has to be decoded before the search.
                    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.target)).contains("or=(created_at.gt."),
                              stored.count(table) == 1)
                        << r.target;
                }
            }
        }
    }
    std::cout << (sawPartial ? "A kill fell between two tables" : "No kill fell between two tables this time")
              << "; each kill left whole tables\n";
}

} // namespace
} // namespace pellum::test
