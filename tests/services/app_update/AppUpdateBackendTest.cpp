/*
 * Runs the update check against a running test backend, from the row in the "config" schema
 * through AppUpdateService to the status a user would get. A test sets m_latest and m_min first
 * and then calls startBackend(), because the versions are handed over through the backend options.
 * makeService() comes after that and wires the fetch port to a new client. The shared m_answered
 * flag shows when a request has come back, even if the service has stopped waiting for it.
 */
#include "core/async/Clock.h"
#include "services/app_update/AppUpdateBackend.h"
#include "services/app_update/AppUpdateService.h"
#include "tests/services/supabase/BackendFixture.h"

#include <QtCore/QJsonObject>

using namespace std::chrono_literals;
using pellum::Future;
using pellum::async::FakeClock;
using pellum::app_update::AppUpdatePorts;
using pellum::app_update::AppUpdateService;
using pellum::app_update::AppUpdateStatus;
using pellum::app_update::fetchAppUpdateRow;

namespace {

// Notes when the request has come back, answer or failure, so a test can wait for it.
Future<std::optional<QJsonValue>> fetchAndNote(std::shared_ptr<pellum::supabase::SupabaseClient> client,
                                                std::shared_ptr<bool> answered)
{
    // The parameters are taken by value, so the suspended coroutine keeps the client and the flag
    // alive even if the service gives up. The exception is rethrown, so the service sees the same
    // outcome as from a bare fetch.
    try {
        Future<std::optional<QJsonValue>> request = fetchAppUpdateRow(client->schema("config"));
        std::optional<QJsonValue> row = co_await request;
        *answered = true;
        co_return row;
    } catch (...) {
        *answered = true;
        throw;
    }
}

class AppUpdateBackendTest : public pellum::test::BackendFixture
{
protected:
    void adjust(pellum::backend::BackendOptions& options) override
    {
        // Copies the members as they are at this moment; changing them later does not reach a
        // backend that is already running.
        options.appUpdateLatest = m_latest;
        options.appUpdateMin = m_min;
    }

    //! A service that reads the row through the stand-in, as the program wires it.
    std::unique_ptr<AppUpdateService> makeService(const QString& installed)
    {
        m_client = makeClient();
        AppUpdatePorts ports;
        ports.fetchPolicyRow = [client = m_client, answered = m_answered] { return fetchAndNote(client, answered); };
        ports.installedVersion = [installed] { return installed; };
        ports.builtInUrl = QStringLiteral("https://example.invalid/download");
        return std::make_unique<AppUpdateService>(std::move(ports));
    }

    std::string m_latest = "0.0.0";
    std::string m_min = "0.0.0";
    std::shared_ptr<pellum::supabase::SupabaseClient> m_client;
    // Goes to true on the first answer and is not set back, so it tells something about the first
    // request of a test only.
    std::shared_ptr<bool> m_answered = std::make_shared<bool>(false);
};

TEST_F(AppUpdateBackendTest, ReadsTheSeededRowWithoutSigningIn)
{
    m_latest = "2.4.0";
    m_min = "2.0.0";
    startBackend();
    auto client = makeClient();
    const auto row = pellum::test::await(fetchAppUpdateRow(client->schema("config")));
    ASSERT_TRUE(row.has_value());
    const QJsonObject macos = row->toObject().value(QStringLiteral("macos")).toObject();
    EXPECT_EQ(macos.value(QStringLiteral("latest")).toString(), QStringLiteral("2.4.0"));
    EXPECT_EQ(macos.value(QStringLiteral("min")).toString(), QStringLiteral("2.0.0"));
}

TEST_F(AppUpdateBackendTest, MissingRowGivesNone)
{
    // With the table empty the request itself succeeds, so "no row" has to come back as an empty
    // optional and not as an exception.
    m_server->seed(R"(DELETE FROM "config")");
    auto client = makeClient();
    const auto row = pellum::test::await(fetchAppUpdateRow(client->schema("config")));
    EXPECT_FALSE(row.has_value());
}

TEST_F(AppUpdateBackendTest, ChecksAgainstThePublishedVersions)
{
    struct Case
    {
        const char* latest;
        const char* min;
        const char* installed;
        AppUpdateStatus status;
    };
    // The last two cases differ only in the minimum: 1.2.0 is below the latest 1.3.0 in both, but
    // raising the minimum to 1.2.1 turns the offer into a requirement.
    const Case cases[] = {
        {"1.0.0", "1.0.0", "1.0.0", AppUpdateStatus::upToDate},
        {"1.3.0", "1.0.0", "1.2.0", AppUpdateStatus::available},
        {"1.3.0", "1.2.1", "1.2.0", AppUpdateStatus::required},
    };
    for (const Case& c : cases) {
        m_latest = c.latest;
        m_min = c.min;
        startBackend();
        auto service = makeService(QString::fromLatin1(c.installed));
        pellum::test::await(service->initialize());
        EXPECT_EQ(service->status(), c.status) << c.latest << " " << c.min << " " << c.installed;
        EXPECT_EQ(service->latestVersion(), QString::fromLatin1(c.latest));
        pellum::test::settle();
    }
}

TEST_F(AppUpdateBackendTest, UnreachableBackendFailsOpen)
{
    m_latest = "9.0.0";
    m_min = "9.0.0";
    startBackend();
    auto service = makeService(QStringLiteral("1.0.0"));
    // Had the row been read, 1.0.0 against a minimum of 9.0.0 would be required; upToDate with an
    // empty latest version therefore shows that the failed fetch was let through.
    m_server->setOffline(true);
    pellum::test::await(service->initialize());
    EXPECT_TRUE(service->isInitialized());
    EXPECT_EQ(service->status(), AppUpdateStatus::upToDate);
    EXPECT_TRUE(service->latestVersion().isEmpty());
}

TEST_F(AppUpdateBackendTest, AnswerAfterTheLimitIsIgnored)
{
    m_latest = "9.0.0";
    m_min = "9.0.0";
    startBackend();
    auto service = makeService(QStringLiteral("1.0.0"));
    m_server->addFault([] { pellum::backend::Fault f; f.pathPrefix = "/rest/v1/config"; f.method = "GET"; f.delayMs = 800; f.remaining = 1; return f; }());
    // The limit is counted on this clock while the 800 ms delay passes in real time, so advancing
    // it ends the check long before the answer.
    FakeClock clock;
    Future<void> start = service->initialize();
    clock.advance(AppUpdateService::kCheckLimit);
    pellum::test::await(start);
    EXPECT_TRUE(service->isInitialized());
    EXPECT_EQ(service->status(), AppUpdateStatus::upToDate);
    EXPECT_FALSE(*m_answered);
    // The late answer (a required version) must not shut the user out afterwards.
    ASSERT_TRUE(pellum::test::spinUntil([&] { return *m_answered; }, 3s));
    // The flag is set just before the row is returned, so the service still needs a turn to
    // receive it.
    pellum::test::settle();
    EXPECT_EQ(service->status(), AppUpdateStatus::upToDate);
    EXPECT_TRUE(service->latestVersion().isEmpty());
}

} // namespace
