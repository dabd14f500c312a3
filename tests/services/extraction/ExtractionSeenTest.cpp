// Seen working: a second desktop of the same member, played by @supabase/postgrest-js,
// writes and deletes extraction rows on the backend stand-in; this device's next sync
// holds exactly what is left, and what this device then pushes (an accepted change, a
// finished run) the script reads back.

#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"
#include "tests/services/extraction/RepositorySyncFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QProcess>

#include <cstdlib>

namespace pellum::test {
namespace {

using namespace extraction;
using nlohmann::json;

class ExtractionSeenTest : public ExtractionSyncTest
{
protected:
    //! Runs the script with \a args; its exit code and standard output.
    std::pair<int, std::string> node(const char* script, const QStringList& args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("node"), QStringList{QString::fromUtf8(script)} + args);
        EXPECT_TRUE(process.waitForFinished(120000)) << "node did not finish";
        return {process.exitCode(), process.readAllStandardOutput().toStdString()};
    }
};

TEST_F(ExtractionSeenTest, ASecondDesktopsRowsAreHeldAndWhatThisOnePushesReadsBack)
{
    const char* script = std::getenv("PELLUM_EXTRACTION_SYNC_CHECK");
    if (!script)
        GTEST_SKIP() << "runs under ctest's extraction_sync_seen_check, which names the postgrest-js script";
    const QString url = QString::fromStdString(m_server->url());
    const QString token = QString::fromStdString(m_backend->session()->accessToken);
    const auto [wrote, written] = node(script, {"write", url, token, m_org});
    ASSERT_EQ(wrote, 0);
    const json left = json::parse(written, nullptr, false);
    ASSERT_TRUE(left.is_object()) << written;

    EXPECT_TRUE(await(repo().sync()));
    for (const char* table : {"extraction_runs", "ai_record_changes", "extraction_coverage", "extraction_room_states"})
        EXPECT_EQ(json(localUids(table)), left[table]) << table;
    EXPECT_FALSE(await(repo().sync())) << "nothing more to fetch";

    // This desktop accepts the change and finishes the run.
    const std::string changeUid = left["ai_record_changes"][0];
    const std::string runUid = left["extraction_runs"][0];
    std::vector<AiRecordChange> changes = await(repo().changesForOrganisation());
    ASSERT_EQ(changes.size(), 1u);
    AiRecordChange accepted = changes[0];
    accepted.setStatus(AiRecordChangeStatus::saved);
    accepted.setReviewedAt(utils::nowInstant());
    await(repo().saveChange(accepted));
    std::vector<ExtractionRun> runs = await(repo().runsByUids({QString::fromStdString(runUid)}));
    ASSERT_EQ(runs.size(), 1u);
    auto finished = std::make_shared<ExtractionRun>(runs[0]);
    finished->setStatus(ExtractionRunStatus::done);
    finished->setChunksDone(4);
    finished->setFinishedAt(utils::nowInstant());
    await(repo().saveRun(finished));
    await(repo().sync());
    EXPECT_FALSE(scalar("SELECT id FROM ai_record_changes WHERE uid = ?", {database::Value(changeUid)}).isNull());
    EXPECT_FALSE(scalar("SELECT id FROM extraction_runs WHERE uid = ?", {database::Value(runUid)}).isNull());

    const auto [read, ignored] = node(script, {"read", url, token, QString::fromStdString(changeUid),
                                              QString::fromStdString(runUid)});
    EXPECT_EQ(read, 0);
}

} // namespace
} // namespace pellum::test
