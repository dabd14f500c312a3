/*
 * Drives the app's analytics service from its public calls down to what its senders are asked to
 * send. Most tests replace the SDK sender with one that writes each call into a log owned by the
 * fixture, and feed permission states from fields the test can change between calls. The last two
 * use the HTTP post against an in-process server, with a fake clock deciding when a flush or a
 * time limit is due. Together they cover which values are dropped, which repeats are suppressed,
 * and what the service forgets on a reset or wipe.
 */
#include "services/analytics/senders/HttpBatchPost.h"
#include "services/analytics/senders/PostHogSdkProvider.h"
#include "services/analytics/service/AnalyticsRecord.h"
#include "services/analytics/service/AppAnalyticsService.h"
#include "tests/services/analytics/AnalyticsStandIn.h"

#include "core/async/Clock.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::analytics;
using namespace std::chrono_literals;
using corelink::host::PermissionStatus;

namespace {

//! The SDK sender's calls as the service makes them; person-property sends fail while asked to.
class RecordingSdk : public PostHogSdkProvider
{
public:
    // Lives outside the sender because the service owns the sender; the test can read the log
    // without reaching into the service.
    struct Log
    {
        std::vector<std::pair<QString, AnalyticsProperties>> tracked;
        std::vector<QString> identified;
        std::vector<AnalyticsProperties> superProperties;
        std::vector<AnalyticsProperties> personProperties;
        int resets = 0;
        bool failPersonProperties = false;
    };

    RecordingSdk(AnalyticsClientPorts ports, std::shared_ptr<PostHogApiProvider> batches, Log& log)
        : PostHogSdkProvider(std::move(ports), std::move(batches)), m_log(log)
    {
    }

    // The overrides answer at once and do not call the base class, so with this sender nothing is
    // queued or posted.
    Future<bool> initialize(const QString&) override { return Future<bool>::ready(true); }
    Future<bool> track(const QString& event, const AnalyticsProperties& properties) override
    {
        m_log.tracked.emplace_back(event, properties);
        return Future<bool>::ready(true);
    }
    // Keeps the user id alone; the person's properties and the optional third argument are not
    // recorded.
    Future<bool> identify(const AnalyticsProperties&, const QString& userId, const std::optional<QString>&) override
    {
        m_log.identified.push_back(userId);
        return Future<bool>::ready(true);
    }
    Future<bool> updateSuperProperties(const AnalyticsProperties& properties) override
    {
        m_log.superProperties.push_back(properties);
        return Future<bool>::ready(true);
    }
    // The call is logged even when it is told to fail, so a test can tell a failed attempt from
    // one that was never made.
    Future<bool> setPersonProperties(const AnalyticsProperties& properties) override
    {
        m_log.personProperties.push_back(properties);
        return Future<bool>::ready(!m_log.failPersonProperties);
    }
    Future<bool> reset() override
    {
        ++m_log.resets;
        return Future<bool>::ready(true);
    }

private:
    Log& m_log;
};

// Holds the switches and counters behind the ports. The ports capture the fixture by pointer, so
// each test declares it before the service, which is then destroyed first.
struct ServiceFixture
{
    RecordingSdk::Log sdk;
    PermissionStatus notification = PermissionStatus::authorised;
    PermissionStatus contacts = PermissionStatus::restricted;
    // Counts both permission reads together: a sync that asks for the two states adds two.
    int permissionReads = 0;
    int retired = 0;

    // Builds a complete set of ports with immediate answers. Passing an empty key gives the setup
    // in which the service creates no senders.
    AppAnalyticsPorts ports(QString key = QStringLiteral("made-up-key"))
    {
        AppAnalyticsPorts p;
        p.projectKey = std::move(key);
        p.host = QStringLiteral("http://127.0.0.1:1");
        // Answers every post with status 200 without touching the network, so the host above is
        // never contacted through it.
        p.post = [](const QUrl&, const QByteArray&, std::chrono::milliseconds) {
            return Future<PostAnswer>::ready(PostAnswer{200, {}});
        };
        // Called by the service to create its SDK sender. This is the hook that puts the recording
        // sender in place, tied to the fixture's log.
        p.makeSdkSender = [this](AnalyticsClientPorts client, std::shared_ptr<PostHogApiProvider> batches) {
            return std::make_unique<RecordingSdk>(std::move(client), std::move(batches), sdk);
        };
        p.notificationPermission = [this] {
            ++permissionReads;
            return Future<PermissionStatus>::ready(notification);
        };
        p.contactsPermission = [this] {
            ++permissionReads;
            return Future<PermissionStatus>::ready(contacts);
        };
        p.retire = [this](const AppAnalyticsService*) { ++retired; };
        return p;
    }
};

} // namespace

TEST(AppAnalyticsService, TrackDropsAbsentValuesAndCountsWhatItSent)
{
    test::LogCapture logs;
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    // Both spellings of an absent value are used, std::nullopt and a default AnalyticsValue. The
    // event is still sent, with no properties.
    EXPECT_TRUE(test::await(service.track(AnalyticsEvent::userSignedIn, {{"a", std::nullopt}, {"b", AnalyticsValue()}})));
    EXPECT_TRUE(test::await(service.track(AnalyticsEvent::userSignedUp, {{"a", 1}, {"gone", std::nullopt}, {"b", "x"}})));
    ASSERT_EQ(f.sdk.tracked.size(), 2u);
    EXPECT_TRUE(f.sdk.tracked[0].second.empty());
    EXPECT_EQ(f.sdk.tracked[1].second.keys(), (std::vector<QString>{"a", "b"}));
    // The logged count is taken after the absent values are dropped: two keys given and 0 reported
    // here, three given and 2 reported in the next line.
    EXPECT_TRUE(logs.contains("📈 Analytics: Tracked \"user_signed_in\" with 0 properties"));
    EXPECT_TRUE(logs.contains("📈 Analytics: Tracked \"user_signed_up\" with 2 properties"));
}

// A missing key switches analytics off without making callers handle an error: track and identify
// still answer true, and both senders are null.
TEST(AppAnalyticsService, WithoutAKeyThereAreNoSendersAndEverythingAnswersTrue)
{
    test::LogCapture logs;
    ServiceFixture f;
    AppAnalyticsService service(f.ports(QString()));
    EXPECT_TRUE(test::await(service.track(AnalyticsEvent::userSignedIn, {{"a", 1}})));
    EXPECT_TRUE(test::await(service.identify(QStringLiteral("a@example.com"), "user-1")));
    EXPECT_EQ(service.sdkSender(), nullptr);
    EXPECT_EQ(service.batchSender(), nullptr);
    EXPECT_TRUE(f.sdk.tracked.empty());
    EXPECT_TRUE(logs.contains("⚠️ Analytics: PostHog API key or host not provided, skipping PostHog SDK"));
}

TEST(AppAnalyticsService, TheRecordKeepsTheNewestTrackedEventsAsSentWithOrWithoutAKey)
{
    // The record must fill in the same way whether or not there are senders, so the same
    // expectations run for both setups.
    for (const QString& key : {QStringLiteral("phc_test"), QString()}) {
        ServiceFixture f;
        AppAnalyticsPorts ports = f.ports(key);
        // Room for two entries while three events are tracked, so the first one, user_signed_in,
        // must be pushed out.
        ports.record = std::make_shared<AnalyticsRecord>(2);
        // Keeps a shared pointer to the record, because the ports are moved into the service two
        // lines on.
        const std::shared_ptr<AnalyticsRecord> record = ports.record;
        AppAnalyticsService service(std::move(ports));
        EXPECT_TRUE(test::await(service.track(AnalyticsEvent::userSignedIn, {{"method", "code"}})));
        EXPECT_TRUE(test::await(service.track(AnalyticsEvent::userSignedUp, {{"a", 1}, {"gone", std::nullopt}})));
        EXPECT_TRUE(test::await(service.track(AnalyticsEvent::workspaceCreated, {{"is_default_name", true}})));
        ASSERT_EQ(record->entries().size(), 2u) << "the oldest went";
        EXPECT_EQ(record->entries()[0].event, "user_signed_up");
        EXPECT_EQ(record->entries()[0].properties, (AnalyticsProperties{{"a", 1}})) << "absent values dropped";
        EXPECT_EQ(record->named("workspace_created").size(), 1u);
        EXPECT_EQ(record->named("workspace_created")[0].value("is_default_name"), AnalyticsValue(true));
    }
}

TEST(AppAnalyticsService, ABlankUserIdIsRefusedAndChangesNothing)
{
    test::LogCapture logs;
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    // An id made of spaces counts as blank. The refusal comes before any state changes: no user id
    // is stored and the sender is not called.
    EXPECT_FALSE(test::await(service.identify(std::nullopt, "   ")));
    EXPECT_FALSE(service.userId().has_value());
    EXPECT_TRUE(f.sdk.identified.empty());
    EXPECT_TRUE(logs.contains("❌ Analytics: User ID cannot be empty"));
}

TEST(AppAnalyticsService, IdentifyLogsTheUserIdButNoNameOrAddress)
{
    test::LogCapture logs;
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    EXPECT_TRUE(test::await(service.identify(QStringLiteral("anna@example.com"), "user-1", QStringLiteral("Anna Berg"))));
    EXPECT_EQ(f.sdk.identified, std::vector<QString>{"user-1"});
    EXPECT_TRUE(logs.contains("👤 Analytics: User identified as user-1"));
    // Looks through all captured lines, not just the identify line, so a name or address logged by
    // any other step of the call fails too.
    for (const QString& line : logs.lines()) {
        EXPECT_FALSE(line.contains("Anna")) << line.toStdString();
        EXPECT_FALSE(line.contains("anna@example.com")) << line.toStdString();
    }
}

// The comparison covers both the id and the name: an exact repeat is skipped, but a new name for
// the same id is sent. Three calls therefore give two sends.
TEST(AppAnalyticsService, TheSameWorkspaceTwiceIsSentOnce)
{
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    test::await(service.setOrganisation("org-1", "Acme"));
    test::await(service.setOrganisation("org-1", "Acme"));
    test::await(service.setOrganisation("org-1", "Acme Ltd"));
    ASSERT_EQ(f.sdk.superProperties.size(), 2u);
    EXPECT_EQ(f.sdk.superProperties[0], (AnalyticsProperties{{"org_uid", "org-1"}, {"org_name", "Acme"}}));
    EXPECT_EQ(f.sdk.superProperties[1].value("org_name"), AnalyticsValue("Acme Ltd"));
}

// Each call is compared key by key with what is already registered, and the changed keys alone go
// out.
TEST(AppAnalyticsService, RegisteredPropertiesAreSentOnlyWhenTheyChange)
{
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    test::await(service.registerProperties({{"chat_device_id", "DEV1"}, {"chat_encryption_status", "verified"}}));
    // A subset with known values sends nothing, and it does not unregister the key it leaves out.
    test::await(service.registerProperties({{"chat_device_id", "DEV1"}}));
    // The device id is unchanged, so the second send holds just the encryption status.
    test::await(service.registerProperties({{"chat_device_id", "DEV1"}, {"chat_encryption_status", "unverified"}}));
    ASSERT_EQ(f.sdk.superProperties.size(), 2u);
    EXPECT_EQ(f.sdk.superProperties[1], (AnalyticsProperties{{"chat_encryption_status", "unverified"}}));
}

// Follows the permission properties through four stages: no person yet, a failed send, the retry,
// and then changes only. A value counts as sent once the sender has answered true, which is what
// makes the retry work.
TEST(AppAnalyticsService, PermissionPropertiesWaitForAPersonAndAreSentAgainAfterAFailure)
{
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    // With no user identified the sync stops before it even asks for the permission states, hence
    // zero reads.
    test::await(service.syncPermissionProperties());
    EXPECT_EQ(f.permissionReads, 0);
    EXPECT_TRUE(f.sdk.personProperties.empty());

    f.sdk.failPersonProperties = true;
    test::await(service.identify(std::nullopt, "user-1"));
    // Identifying starts a permission sync of its own, which is not part of the awaited result, so
    // the pending work has to run before the log is checked.
    test::settle();
    ASSERT_EQ(f.sdk.personProperties.size(), 1u);
    // The attempt was made but failed, so nothing may be remembered as sent; otherwise the next
    // sync would find no difference and skip the values for good.
    EXPECT_TRUE(service.sentPersonProperties().empty());

    f.sdk.failPersonProperties = false;
    test::await(service.syncPermissionProperties());
    ASSERT_EQ(f.sdk.personProperties.size(), 2u);
    // Both values go again after the failure. The fixture's authorised notification state becomes
    // "granted" and its restricted contacts state becomes "denied".
    EXPECT_EQ(f.sdk.personProperties[1],
              (AnalyticsProperties{{"notification_permission", "granted"}, {"contacts_permission", "denied"}}));
    // Nothing changed: nothing sent. Then only the changed one.
    test::await(service.syncPermissionProperties());
    // The notification value turns from "granted" to "denied" while contacts stay as they were, so
    // one key is expected. The size of 3 also proves that the sync just before sent nothing.
    f.notification = PermissionStatus::blocked;
    test::await(service.syncPermissionProperties());
    ASSERT_EQ(f.sdk.personProperties.size(), 3u);
    EXPECT_EQ(f.sdk.personProperties[2], (AnalyticsProperties{{"notification_permission", "denied"}}));
}

// Five states become four values: blocked and restricted both read "denied", so a move between
// those two would not count as a change. A state not yet decided is kept apart as "undecided".
TEST(AppAnalyticsService, PermissionStatesMapToTheirValues)
{
    const std::pair<PermissionStatus, const char*> cases[] = {
        {PermissionStatus::authorised, "granted"}, {PermissionStatus::limited, "limited"},
        {PermissionStatus::unauthorised, "undecided"}, {PermissionStatus::blocked, "denied"},
        {PermissionStatus::restricted, "denied"},
    };
    for (const auto& [status, value] : cases)
        EXPECT_EQ(AppAnalyticsService::permissionValue(status), value);
}

TEST(AppAnalyticsService, ResetIdentityForgetsThePersonTheWorkspaceAndTheRegisteredProperties)
{
    test::LogCapture logs;
    ServiceFixture f;
    AppAnalyticsService service(f.ports());
    // Before anyone is identified there is nothing to reset: the answer is false. The single reset
    // counted below shows that this first call never reached the sender.
    EXPECT_FALSE(test::await(service.resetIdentity()));
    EXPECT_TRUE(logs.contains("❌ Analytics: Service not initialized - call initialize() first"));
    test::await(service.identify(std::nullopt, "user-1"));
    test::await(service.setOrganisation("org-1", "Acme"));
    test::await(service.registerProperties({{"chat_device_id", "DEV1"}}));
    EXPECT_TRUE(test::await(service.resetIdentity()));
    EXPECT_FALSE(service.userId().has_value());
    EXPECT_TRUE(service.registeredProperties().empty());
    EXPECT_EQ(f.sdk.resets, 1);
    // The same workspace counts as new again.
    test::await(service.setOrganisation("org-1", "Acme"));
    // The three sends are the workspace, the device id, and the workspace again. Without the reset
    // the last one would have been skipped as a repeat.
    EXPECT_EQ(f.sdk.superProperties.size(), 3u);
}

// The whole path: service, sender, HTTP post and server. makeSdkSender is left unset, so the
// recording sender plays no part.
TEST(AppAnalyticsService, EventsReachTheStandInWithTheWorkspaceOnEachOne)
{
    // Declared first so that the fake clock is in place before the service starts and still there
    // when the service is destroyed.
    async::FakeClock clock;
    test::AnalyticsStandIn standIn;
    AppAnalyticsPorts ports;
    ports.projectKey = QStringLiteral("made-up-key");
    ports.host = standIn.url();
    ports.post = httpBatchPost();
    AppAnalyticsService service(std::move(ports));
    test::await(service.identify(QStringLiteral("anna@example.com"), "user-1", QStringLiteral("Anna")));
    test::await(service.setOrganisation("org-1", "Acme"));
    test::await(service.track(AnalyticsEvent::workspaceCreated, {{"is_default_name", false}}));
    test::await(service.track(AnalyticsEvent::collectionCreated, {{"$set_once", AnalyticsProperties{{"first_collection_created_at", "t"}}}}));
    // The events wait to be sent as a batch. Moving the fake clock by the flush delay makes the
    // flush due at once instead of waiting for it in real time.
    clock.advance(PostHogSdkProvider::kFlushDelay);
    // The HTTP exchange itself runs in real time, so this polls for up to ten seconds until the
    // identify event and the two tracked events have arrived.
    ASSERT_TRUE(test::spinUntil([&] { return standIn.events().size() == 3; }, 10s));
    const auto events = standIn.events();
    EXPECT_EQ(events[0]["event"], "$identify");
    EXPECT_EQ(events[0]["properties"]["$set"]["email"], "anna@example.com");
    EXPECT_EQ(events[0]["properties"]["$set_once"]["$initial_name"], "Anna");
    // Starts at 1 because the identify event was made before the workspace was set; the two
    // tracked events came after and must both carry it.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(events[i]["distinct_id"], "user-1");
        EXPECT_EQ(events[i]["properties"]["org_uid"], "org-1");
        EXPECT_EQ(events[i]["properties"]["org_name"], "Acme");
    }
    EXPECT_EQ(events[1]["properties"]["is_default_name"], false);
    EXPECT_TRUE(events[2]["properties"]["$set_once"].is_object());
}

// A wipe first tries to flush, but a server that does not answer must not hold it up longer than
// kWipeFlushLimit. The time limit runs on the fake clock, so the test does not wait for it.
TEST(AppAnalyticsService, AWipeDuringAHangingPostReturnsWithinThreeSeconds)
{
    async::FakeClock clock;
    test::AnalyticsStandIn standIn;
    int retired = 0;
    AppAnalyticsPorts ports;
    ports.projectKey = QStringLiteral("made-up-key");
    ports.host = standIn.url();
    ports.post = httpBatchPost();
    ports.retire = [&](const AppAnalyticsService*) { ++retired; };
    AppAnalyticsService service(std::move(ports));
    // Makes the server hold its answer to the next post until releaseHeld is called, which leaves
    // that request hanging.
    standIn.server().enqueue({200, true});
    test::await(service.track(AnalyticsEvent::userSignOutFinished));
    clock.advance(PostHogSdkProvider::kFlushDelay);
    // The post has to be under way before the wipe begins; otherwise the wipe would not meet a
    // hanging request.
    ASSERT_TRUE(test::spinUntil([&] { return standIn.posts() == 1; }, 10s));
    Future<bool> wiping = service.wipe();
    test::settle();
    // The wipe is still waiting for the held post, which shows that it is the time limit below,
    // and not an early return, that ends it.
    EXPECT_FALSE(wiping.isReady());
    clock.advance(AppAnalyticsService::kWipeFlushLimit);
    EXPECT_TRUE(test::await(wiping, 10s));
    // The service announces its retirement exactly once, even though the flush ran into the limit,
    // and its SDK sender is gone afterwards.
    EXPECT_EQ(retired, 1);
    EXPECT_EQ(service.sdkSender(), nullptr);
    // Lets the held request finish before the service and the server are torn down at the end of
    // the test.
    standIn.server().releaseHeld();
}
