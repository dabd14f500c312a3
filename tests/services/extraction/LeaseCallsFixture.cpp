/*
 * Enables one agent on the test backend, looks at the calls made to it, reads and writes the saved
 * lease in the device's settings, and starts this same test executable again as a second program.
 * Parent and child share a data directory, a backend address and a session through environment
 * variables, and the child reports how far it is through a mark file. bodies() counts from the
 * last markCalls(), so that call belongs just before the step under test.
 */
#include "tests/services/extraction/LeaseCallsFixture.h"

#include "services/settings/LocalAppRepository.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ChildRun.h"

namespace pellum::test {

void LeaseCallsTest::SetUp()
{
    ExtractionSyncTest::SetUp();
    // A child run talks to its parent's backend, where the parent has already put the agent row.
    if (!inChild())
        m_server->seed("INSERT INTO extraction_agents (uid, organisation, user_uid, enabled, cadence_minutes, created_at) "
                       "VALUES ('agent-1', '"
                       + m_org.toStdString() + "', '" + m_userId + "', 1, 60, '2024-01-01T00:00:00.000000+00:00')");
}

void LeaseCallsTest::TearDown()
{
    settle();
    m_settings->local().reset();
    ExtractionSyncTest::TearDown();
}

std::vector<LeaseCallsTest::json> LeaseCallsTest::bodies(const std::string& procedure)
{
    std::vector<json> out;
    const auto requests = m_server->requests("/rest/v1/rpc/");
    // m_callsSeen is a position among the calls of every procedure, so the path is compared only
    // after skipping to it.
    for (std::size_t i = m_callsSeen; i < requests.size(); ++i)
        if (requests[i].path == "/rest/v1/rpc/" + procedure)
            out.push_back(json::parse(requests[i].body));
    return out;
}

void LeaseCallsTest::markCalls()
{
    m_callsSeen = m_server->requests("/rest/v1/rpc/").size();
}

void LeaseCallsTest::backendRun(const std::string& uid)
{
    insertRemotely("extraction_runs", runRow(uid));
}

void LeaseCallsTest::writeSavedLeaseText(const QString& text)
{
    settings::LocalAppRepository& settings = m_settings->local();
    await(settings.initialize());
    await(settings.writeKv(extraction::ExtractionRepository::kSavedAgentLeaseKey, database::KvValue(text)));
}

std::string LeaseCallsTest::savedLeaseText()
{
    const database::Value value =
        scalar("SELECT value FROM app_datas WHERE key = ?",
               {database::Value(QString::fromLatin1(extraction::ExtractionRepository::kSavedAgentLeaseKey))});
    if (value.isNull())
        return {};
    // A text setting is stored as its JSON string.
    const json stored = json::parse(value.toText(), nullptr, false);
    // Text that is not a JSON string is returned as stored: "abc" in quotes gives abc, while a
    // bare object comes back unchanged.
    return stored.is_string() ? stored.get<std::string>() : value.toText();
}

QProcessEnvironment LeaseCallsTest::childEnvironment(const QString& dir, const QString& mode, const QString& mark) const
{
    QProcessEnvironment env = childRunEnvironment(dir);
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QString>>{
             {"PELLUM_EXTRACTION_CHILD_DIR", dir},
             {"PELLUM_EXTRACTION_CHILD_URL", QString::fromStdString(m_server->url())},
             {"PELLUM_EXTRACTION_CHILD_ORG", m_org},
             {"PELLUM_EXTRACTION_CHILD_SESSION", QString::fromStdString(m_backend->session()->toJson().dump())},
             {"PELLUM_EXTRACTION_CHILD_MODE", mode},
             {"PELLUM_EXTRACTION_CHILD_MARK", mark}})
        env.insert(QString::fromLatin1(key), value);
    return env;
}

QByteArray LeaseCallsTest::runDesktop(const QString& dir, const QString& mode, bool kill)
{
    const QString markPath = dir + QStringLiteral("/lease.mark");
    // A mark left by an earlier run in the same directory would end the wait below at once.
    QFile::remove(markPath);
    QProcess process;
    process.setProcessEnvironment(childEnvironment(dir, mode, markPath));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // The filter limits the child to the one test that plays the other desktop.
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ExtractionLeaseDesktop.Runs"});
    EXPECT_TRUE(process.waitForStarted());
    EXPECT_TRUE(spinUntil([&] { return QFile::exists(markPath); }, std::chrono::seconds(60)));
    if (kill) {
        // The child gets no chance to clean up, so whatever lease it holds stays as it was at the
        // mark. CrashExit confirms that it was still running when killed.
        process.kill();
        EXPECT_TRUE(childEnded(process));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    } else {
        EXPECT_TRUE(childEnded(process, 60000));
        // Exit code 0 means the child's own test passed too.
        EXPECT_EQ(process.exitCode(), 0);
    }
    QFile mark(markPath);
    EXPECT_TRUE(mark.open(QIODevice::ReadOnly));
    return mark.readAll();
}

} // namespace pellum::test
