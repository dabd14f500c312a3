/*
 * Checks the version rules and the update service without a backend and without real waiting. The
 * policy tests call plain functions for comparing versions, choosing a status and parsing a row.
 * The service tests go through Harness, whose ports answer from its fields and record dialogs,
 * opened addresses and analytics events. The ports point back at the Harness, so it has to outlive
 * each service it makes. Several services made from one Harness act as successive program runs
 * that share the skipped version.
 */
#include "core/async/Clock.h"
#include "services/app_update/AppUpdateService.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using pellum::Completer;
using pellum::Future;
using pellum::async::FakeClock;
using pellum::app_update::AppUpdatePolicy;
using pellum::app_update::AppUpdatePorts;
using pellum::app_update::AppUpdateService;
using pellum::app_update::AppUpdateStatus;

namespace {

struct VersionCase
{
    const char* a;
    const char* b;
    // The expected sign of comparing a with b: 1 when a is newer, 0 when both count as equal, -1
    // when a is older.
    int sign;
};

TEST(AppUpdatePolicy, ComparesVersions)
{
    const VersionCase cases[] = {
        {"1.2.0", "1.2", 0},        {"1.10.0", "1.9.9", 1},  {"2.0.0+45", "2.0.0", 0},
        {"1.0.beta", "1.0.0", 0},   {"1.2.0", "1.2.0.5", 0}, {"1.2.3", "1.2.4", -1},
        {" 1 . 3 ", "1.2.9", 1},    {"", "0.0.0", 0},        {"0.9", "1", -1},
    };
    for (const VersionCase& c : cases) {
        const int got = AppUpdatePolicy::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, so the test depends on the sign and not on the size of
        // the number returned.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(AppUpdatePolicy, StatusForTheInstalledVersion)
{
    // The members are latest, minimum and address, in that order. The fourth part of the latest
    // version is not compared, so 1.2.0 is not offered 1.2.0.5.
    const AppUpdatePolicy policy{QStringLiteral("1.2.0.5"), QStringLiteral("1.2"), std::nullopt};
    EXPECT_EQ(policy.statusFor(QStringLiteral("1.2.0")), AppUpdateStatus::upToDate);
    const AppUpdatePolicy newer{QStringLiteral("1.9.9"), QStringLiteral("1.0.0"), std::nullopt};
    // Compared as text, 1.10.0 would sort before 1.9.9 and a newer program would be offered an
    // older one.
    EXPECT_EQ(newer.statusFor(QStringLiteral("1.10.0")), AppUpdateStatus::upToDate);
    EXPECT_EQ(newer.statusFor(QStringLiteral("1.5.0")), AppUpdateStatus::available);
    // The minimum is inclusive: 2.0.0+45 equals 2.0.0 and is merely offered 2.1.0. 1.9.0 is below
    // both versions, and there required wins over available.
    const AppUpdatePolicy gate{QStringLiteral("2.1.0"), QStringLiteral("2.0.0"), std::nullopt};
    EXPECT_EQ(gate.statusFor(QStringLiteral("2.0.0+45")), AppUpdateStatus::available) << "the build number is ignored";
    EXPECT_EQ(gate.statusFor(QStringLiteral("1.9.0")), AppUpdateStatus::required);
}

QJsonValue json(const QByteArray& text)
{
    // The text is wrapped in an object because a row may be any JSON value here, such as a bare
    // null, and is then taken out as a member. Malformed text gives an undefined value instead of
    // a failure.
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + text + "}").object().value(QStringLiteral("v"));
}

TEST(AppUpdatePolicy, FromRow)
{
    struct Case
    {
        const char* row;
        bool valid;
        std::optional<QString> url;
    };
    // Both versions must be present as strings or the whole row is refused. The address is
    // optional: an empty or non-string one is dropped and the versions still count.
    const Case cases[] = {
        {R"({"macos":{"latest":"1.4.2","min":"1.0","url":"https://x.example/dl"}})", true, QStringLiteral("https://x.example/dl")},
        {R"({"macos":{"latest":"1.4.2","min":"1.0","url":""}})", true, std::nullopt},
        {R"({"macos":{"latest":"1.4.2","min":"1.0","url":5}})", true, std::nullopt},
        {R"({"macos":{"latest":"1.4.2"}})", false, std::nullopt},
        {R"({"macos":{"latest":"1.4.2","min":1}})", false, std::nullopt},
        {R"({"windows":{"latest":"1.4.2","min":"1.0"}})", false, std::nullopt},
        {R"({"macos":"1.4.2"})", false, std::nullopt},
        {R"([1,2])", false, std::nullopt},
        {R"(null)", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto policy = AppUpdatePolicy::fromRow(json(c.row), QStringLiteral("macos"));
        ASSERT_EQ(policy.has_value(), c.valid) << c.row;
        if (policy) {
            EXPECT_EQ(policy->url, c.url) << c.row;
        }
    }
}

// A service with recorded ports; the row and the dialog answer are set per test.
struct Harness
{
    // Left unset, the fetch succeeds without a row.
    std::optional<QJsonValue> row;
    // Lives here and not in the service, so what one service stores is seen by the next one made.
    std::optional<QString> skipped;
    // What the user chose in the dialog: false is recorded as "later", true opens the download
    // address.
    std::optional<bool> answer;
    bool rowNeverArrives = false;
    int dialogs = 0;
    QList<QUrl> opened;
    QStringList events;
    std::vector<pellum::analytics::AnalyticsProperties> sent;
    Completer<std::optional<QJsonValue>> pending;

    AppUpdateService make()
    {
        AppUpdatePorts ports;
        // Reads the fields when called, so a test can change the row after make().
        ports.fetchPolicyRow = [this]() -> Future<std::optional<QJsonValue>> {
            if (rowNeverArrives)
                return pending.future();
            // Completed before its future is handed out, so the service receives an answer that is
            // already there.
            Completer<std::optional<QJsonValue>> done;
            done.complete(row);
            return done.future();
        };
        ports.installedVersion = [] { return QStringLiteral("1.2.0"); };
        ports.skippedVersion = [this] { return skipped; };
        ports.setSkippedVersion = [this](std::optional<QString> v) { skipped = std::move(v); };
        ports.showDialog = [this](QString) {
            ++dialogs;
            Completer<std::optional<bool>> done;
            done.complete(answer);
            return done.future();
        };
        ports.openUrl = [this](const QUrl& url) { opened.append(url); return true; };
        ports.track = [this](pellum::analytics::AnalyticsEvent event, const pellum::analytics::AnalyticsProperties& p) {
            // An acted event carries both a kind and an action, and the action wins: it is noted
            // as "update_gate_acted later". A shown event has no action and falls back to its
            // kind, as in "update_gate_shown available".
            const std::optional<QString> action = p.value(QStringLiteral("action")).text();
            events.append(pellum::analytics::wireName(event) + u' ' + action.value_or(p.value(QStringLiteral("kind")).text().value_or(QString())));
            sent.push_back(p);
        };
        ports.builtInUrl = QStringLiteral("https://pellum.example/download");
        return AppUpdateService(std::move(ports));
    }
};

TEST(AppUpdateService, RequiredWhenBelowTheMinimum)
{
    Harness h;
    // The installed 1.2.0 is below the minimum 1.5.0. The row has no address, so downloadUrl()
    // must fall back to the built-in one, and the event shows that check() itself reports the
    // gate.
    h.row = json(R"({"macos":{"latest":"2.0.0","min":"1.5.0"}})");
    AppUpdateService service = h.make();
    pellum::test::await(service.check());
    EXPECT_EQ(service.status(), AppUpdateStatus::required);
    EXPECT_EQ(service.latestVersion(), QStringLiteral("2.0.0"));
    EXPECT_EQ(h.events, QStringList{QStringLiteral("update_gate_shown required")});
    EXPECT_EQ(service.downloadUrl(), QUrl(QStringLiteral("https://pellum.example/download")));
}

TEST(AppUpdateService, FailsOpenWithoutARowOrAfterFourSeconds)
{
    Harness none;
    AppUpdateService noRow = none.make();
    pellum::test::await(noRow.check());
    EXPECT_EQ(noRow.status(), AppUpdateStatus::upToDate);
    EXPECT_TRUE(noRow.latestVersion().isEmpty());

    FakeClock clock;
    Harness slow;
    slow.rowNeverArrives = true;
    AppUpdateService service = slow.make();
    Future<void> check = service.check();
    // One millisecond short of the four-second limit the check must still be waiting; the steps
    // after this carry it past.
    clock.advance(3999ms);
    pellum::test::settle();
    EXPECT_FALSE(check.isReady());
    clock.advanceUntil([&] { return check.isReady(); }, 1000ms);
    ASSERT_TRUE(check.isReady());
    EXPECT_FALSE(check.hasError());
    EXPECT_EQ(service.status(), AppUpdateStatus::upToDate);
    // Completes the fetch the service has already given up on. Taken into account, it would make
    // the status required.
    slow.pending.complete(json(R"({"macos":{"latest":"9.0.0","min":"9.0.0"}})"));
    pellum::test::settle();
    EXPECT_EQ(service.status(), AppUpdateStatus::upToDate) << "a late answer changes nothing";
}

TEST(AppUpdateService, PromptsOncePerRunAndRemembersLater)
{
    Harness h;
    h.row = json(R"({"macos":{"latest":"1.3.0","min":"1.0.0"}})");
    h.answer = false;
    AppUpdateService service = h.make();
    pellum::test::await(service.check());
    ASSERT_EQ(service.status(), AppUpdateStatus::available);
    // The second call must do nothing within the same service, whatever the first answer was; the
    // counts below would show a second dialog or event.
    pellum::test::await(service.promptIfAvailable());
    pellum::test::await(service.promptIfAvailable());
    EXPECT_EQ(h.dialogs, 1);
    EXPECT_EQ(h.skipped, QStringLiteral("1.3.0"));
    EXPECT_EQ(h.events, (QStringList{QStringLiteral("update_gate_shown available"), QStringLiteral("update_gate_acted later")}));
    using pellum::analytics::AnalyticsProperties;
    // Both events carry these three properties, and the acted one adds the action. Comparing the
    // full lists also catches an extra property.
    const AnalyticsProperties shown{{QStringLiteral("kind"), "available"},
                                    {QStringLiteral("installed_version"), "1.2.0"},
                                    {QStringLiteral("latest_version"), "1.3.0"}};
    AnalyticsProperties acted = shown;
    acted.set(QStringLiteral("action"), "later");
    EXPECT_EQ(h.sent, (std::vector<AnalyticsProperties>{shown, acted}));

    // After a restart the skipped version is not offered again; a newer one is.
    AppUpdateService again = h.make();
    // A new service does not know that a prompt was shown, so it is h.skipped, still 1.3.0, that
    // holds the dialog back.
    pellum::test::await(again.check());
    pellum::test::await(again.promptIfAvailable());
    EXPECT_EQ(h.dialogs, 1);
    h.row = json(R"({"macos":{"latest":"1.4.0","min":"1.0.0"}})");
    h.answer = true;
    AppUpdateService newer = h.make();
    pellum::test::await(newer.check());
    pellum::test::await(newer.promptIfAvailable());
    EXPECT_EQ(h.dialogs, 2);
    EXPECT_EQ(h.opened, QList<QUrl>{QUrl(QStringLiteral("https://pellum.example/download"))});
}

TEST(AppUpdateService, OpensOnlyHttpsDownloadAddresses)
{
    const struct
    {
        const char* url;
        const char* opened;
    } cases[] = {
        {"https://cdn.example/pellum.dmg", "https://cdn.example/pellum.dmg"},
        {"http://cdn.example/pellum.dmg", "https://pellum.example/download"},
        {"file:///usr/bin/xterm", "https://pellum.example/download"},
        {"javascript:alert(1)", "https://pellum.example/download"},
        {"https://", "https://pellum.example/download"},
    };
    for (const auto& c : cases) {
        // A fresh Harness for each address keeps the list of opened ones empty at the start, which
        // the size check relies on.
        Harness h;
        // The address is pasted in unescaped, so a new case must not contain quotes or
        // backslashes.
        h.row = json(QByteArray(R"({"macos":{"latest":"1.3.0","min":"1.3.0","url":")") + c.url + "\"}}");
        AppUpdateService service = h.make();
        pellum::test::await(service.check());
        pellum::test::await(service.openUpdate());
        ASSERT_EQ(h.opened.size(), 1) << c.url;
        EXPECT_EQ(h.opened.first(), QUrl(QString::fromLatin1(c.opened))) << c.url;
    }
}

} // namespace
