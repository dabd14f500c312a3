/*
 * Drives a PermissionService against a FakeHost, whose scripted or held replies stand for the
 * platform's answers. A RecordingAnalytics keeps what the service reports. A test scripts the
 * status and ask channels of a permission, calls the service, then counts the requests that
 * reached the host and the events that were tracked. Held replies keep a prompt open, which is how
 * the tests look at calls that overlap.
 */
#include "corelink/host/testing/FakeHost.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "services/permissions/MicrophonePermissionException.h"
#include "services/permissions/PermissionAnalytics.h"
#include "services/permissions/PermissionService.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <vector>

using pellum::corelink::host::HostList;
using pellum::corelink::host::HostValue;
using pellum::corelink::host::PermissionStatus;
using pellum::corelink::host::testing::FakeHost;
using namespace pellum::permissions;

namespace {

// Builds the name a request is recorded under: channel("ContactsPermissionApi", "getStatus") gives
// "pellum.host.varnel.ContactsPermissionApi.getStatus". It has to equal the name the service sends
// on, or scripted replies and counts miss the request.
QString channel(const char* api, const char* method)
{
    return QStringLiteral("pellum.host.varnel.%1.%2").arg(QLatin1String(api), QLatin1String(method));
}

const QString kNotificationStatus = channel("NotificationPermissionApi", "getStatus");
const QString kNotificationAsk = channel("NotificationPermissionApi", "requestAccess");
const QString kContactsStatus = channel("ContactsPermissionApi", "getStatus");
const QString kContactsAsk = channel("ContactsPermissionApi", "requestAccess");
const QString kMicrophoneStatus = channel("MicrophonePermissionApi", "getStatus");
const QString kMicrophoneAsk = channel("MicrophonePermissionApi", "requestAccess");

// Stores events in the order they arrive and counts property syncs, so a test can check both that
// a prompt was reported and that it was reported once.
struct RecordingAnalytics : PermissionAnalytics
{
    void track(pellum::analytics::AnalyticsEvent event, const pellum::analytics::AnalyticsProperties& properties) override
    {
        events.push_back({event, properties});
    }
    void syncPermissionProperties() override { ++syncs; }

    std::vector<std::pair<pellum::analytics::AnalyticsEvent, pellum::analytics::AnalyticsProperties>> events;
    int syncs = 0;
};

class PermissionServiceTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so work still queued by the service finishes while
    // host, analytics and service exist.
    ~PermissionServiceTest() override { pellum::test::settle(); }

    // Counts the requests on one channel since the fixture was made. The total is cumulative, so a
    // test that loops over cases compares it with the sum over its cases.
    int asks(const QString& name) const
    {
        int n = 0;
        for (const auto& request : host.requests())
            n += request.channel == name ? 1 : 0;
        return n;
    }

    FakeHost host;
    // Shared with the service, which lets the test read and reset the recorder while the service
    // keeps writing to it.
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // Members are initialised in declaration order, so host and analytics must stay above the
    // service that takes them.
    PermissionService service{host, analytics};
};

// Two pairs are easy to mix up: unauthorised after a prompt means it was closed without a decision
// and gives "dismissed", while blocked and restricted both give "denied".
TEST(PermissionPrompt, ResultOfEachStatus)
{
    const std::vector<std::pair<PermissionStatus, QString>> cases = {
        {PermissionStatus::authorised, QStringLiteral("granted")},
        {PermissionStatus::limited, QStringLiteral("limited")},
        {PermissionStatus::unauthorised, QStringLiteral("dismissed")},
        {PermissionStatus::blocked, QStringLiteral("denied")},
        {PermissionStatus::restricted, QStringLiteral("denied")},
    };
    for (const auto& [status, result] : cases)
        EXPECT_EQ(promptResult(status), result) << int(status);
}

// Whether a request is reported depends on the status before it, not on the result: unauthorised
// to unauthorised is reported as "dismissed", authorised to authorised is not reported.
TEST_F(PermissionServiceTest, RequestReportsOnlyPromptsOverAnUndecidedState)
{
    struct Case
    {
        PermissionStatus before;
        PermissionStatus after;
        bool reported;
        QString result;
    };
    const std::vector<Case> cases = {
        {PermissionStatus::unauthorised, PermissionStatus::authorised, true, QStringLiteral("granted")},
        {PermissionStatus::unauthorised, PermissionStatus::blocked, true, QStringLiteral("denied")},
        {PermissionStatus::unauthorised, PermissionStatus::unauthorised, true, QStringLiteral("dismissed")},
        {PermissionStatus::authorised, PermissionStatus::authorised, false, {}},
        {PermissionStatus::blocked, PermissionStatus::blocked, false, {}},
    };
    for (const Case& c : cases) {
        // The cases share one service and one recorder, so the counts start again from zero for
        // each.
        analytics->events.clear();
        analytics->syncs = 0;
        host.succeed(kMicrophoneStatus, c.before);
        host.succeed(kMicrophoneAsk, c.after);
        EXPECT_EQ(pellum::test::await(service.microphone().requestAccess(QStringLiteral("voice_message"))), c.after);
        // ASSERT rather than EXPECT, because events[0] is read below and must exist.
        ASSERT_EQ(analytics->events.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(analytics->syncs, c.reported ? 1 : 0);
        if (!c.reported)
            continue;
        EXPECT_EQ(analytics->events[0].first, pellum::analytics::AnalyticsEvent::permissionRequested);
        const pellum::analytics::AnalyticsProperties expected = {{QStringLiteral("permission"), QStringLiteral("microphone")},
                                      {QStringLiteral("result"), c.result},
                                      {QStringLiteral("surface"), QStringLiteral("voice_message")}};
        EXPECT_EQ(analytics->events[0].second, expected);
    }
}

TEST_F(PermissionServiceTest, TwoConcurrentAskOnceCallsShareOnePrompt)
{
    host.succeed(kNotificationStatus, PermissionStatus::unauthorised);
    // Holding the reply keeps the first prompt open while the second call is made; an immediate
    // reply would let the two run one after the other.
    host.hold(kNotificationAsk);
    auto first = service.notification().requestAccessOnce(QStringLiteral("message_notifier"));
    auto second = service.notification().requestAccessOnce(QStringLiteral("onboarding"));
    pellum::test::spinUntil([&] { return host.pendingCount(kNotificationAsk) == 1; });
    // The spin ends as soon as one prompt is pending. Settling afterwards gives the second call
    // time to open its own, so the count of 1 below means it joined the first.
    pellum::test::settle();
    EXPECT_EQ(host.pendingCount(kNotificationAsk), 1);
    host.completeNext(kNotificationAsk, HostList{HostValue(PermissionStatus::authorised)});
    EXPECT_EQ(pellum::test::await(first), PermissionStatus::authorised);
    EXPECT_EQ(pellum::test::await(second), PermissionStatus::authorised);
    EXPECT_EQ(asks(kNotificationAsk), 1);
    ASSERT_EQ(analytics->events.size(), 1u);
    // The shared prompt is reported once, under the surface of the call that opened it;
    // "onboarding" from the second call is not recorded.
    EXPECT_EQ(analytics->events[0].second.value(QStringLiteral("surface")).text(), QStringLiteral("message_notifier"));
}

// The status stays unauthorised after the dismissal, so the status alone would allow a second
// prompt. What stops it is that the permission was already asked in this run.
TEST_F(PermissionServiceTest, ADismissedPromptIsNotShownAgainInTheSameRun)
{
    host.succeed(kContactsStatus, PermissionStatus::unauthorised);
    host.succeed(kContactsAsk, PermissionStatus::unauthorised);
    EXPECT_EQ(pellum::test::await(service.contacts().requestAccessOnce(QStringLiteral("app_start"))),
              PermissionStatus::unauthorised);
    EXPECT_EQ(pellum::test::await(service.contacts().requestAccessOnce(QStringLiteral("app_start"))),
              PermissionStatus::unauthorised);
    EXPECT_EQ(asks(kContactsAsk), 1);
    EXPECT_EQ(asks(kContactsStatus), 3); // every decision reads the host
}

// Restricted counts as decided: the status is returned as it stands, and asked() stays false
// because no prompt was opened.
TEST_F(PermissionServiceTest, AskOnceDoesNotPromptADecidedPermission)
{
    host.succeed(kContactsStatus, PermissionStatus::restricted);
    EXPECT_EQ(pellum::test::await(service.contacts().requestAccessOnce(QStringLiteral("app_start"))),
              PermissionStatus::restricted);
    EXPECT_EQ(asks(kContactsAsk), 0);
    EXPECT_FALSE(service.contacts().asked());
}

// Both requests start from an undecided state and both ask channels are held, so the test sets the
// moment at which the first prompt closes.
TEST_F(PermissionServiceTest, PromptsOfDifferentPermissionsOpenOneAtATime)
{
    host.succeed(kNotificationStatus, PermissionStatus::unauthorised);
    host.succeed(kContactsStatus, PermissionStatus::unauthorised);
    host.hold(kNotificationAsk);
    host.hold(kContactsAsk);
    auto notification = service.notification().requestAccess(QStringLiteral("onboarding"));
    auto contacts = service.contacts().requestAccess(QStringLiteral("onboarding"));
    pellum::test::spinUntil([&] { return host.pendingCount(kNotificationAsk) == 1; });
    pellum::test::settle();
    EXPECT_EQ(host.pendingCount(kContactsAsk), 0); // waits for the open prompt
    // Answering the notification prompt is what lets the contacts prompt reach the host. The reply
    // is a list holding the one status value.
    host.completeNext(kNotificationAsk, HostList{HostValue(PermissionStatus::authorised)});
    pellum::test::spinUntil([&] { return host.pendingCount(kContactsAsk) == 1; });
    host.completeNext(kContactsAsk, HostList{HostValue(PermissionStatus::blocked)});
    EXPECT_EQ(pellum::test::await(notification), PermissionStatus::authorised);
    EXPECT_EQ(pellum::test::await(contacts), PermissionStatus::blocked);
}

// A failed prompt must reach the caller as an error and must not stay behind as the pending
// request, or the next call would join the failure instead of reading the state.
TEST_F(PermissionServiceTest, AFailedAskOnceClearsThePendingRequestAndPassesTheError)
{
    host.succeed(kNotificationStatus, PermissionStatus::unauthorised);
    host.fail(kNotificationAsk, QStringLiteral("boom"), QStringLiteral("host failed"), std::nullopt);
    EXPECT_ANY_THROW(pellum::test::await(service.notification().requestAccessOnce(QStringLiteral("onboarding"))));
    // Asked once already: the next call reads the state and does not prompt.
    EXPECT_EQ(pellum::test::await(service.notification().requestAccessOnce(QStringLiteral("onboarding"))),
              PermissionStatus::unauthorised);
    EXPECT_EQ(asks(kNotificationAsk), 1);
}

// Notifications fail at the status read, and the startup request still goes on to contacts. The
// failure goes to ErrorReporting instead of being thrown to the caller, and it leaves
// result.notification empty.
TEST_F(PermissionServiceTest, StartupPermissionsAskContactsEvenWhenNotificationsFail)
{
    int captured = 0;
    std::string capturedText;
    pellum::ErrorReporting::setHandler([&](const std::exception_ptr& error, const std::string&) {
        ++captured;
        capturedText = pellum::errorText(error);
    });
    host.fail(kNotificationStatus, QStringLiteral("channel-error"), QStringLiteral("gone"), std::nullopt);
    host.succeed(kContactsStatus, PermissionStatus::unauthorised);
    host.succeed(kContactsAsk, PermissionStatus::authorised);
    const StartupPermissions result = pellum::test::await(service.requestStartupPermissions());
    // The handler refers to captured and capturedText in this function, so it is removed before
    // they go out of scope.
    pellum::ErrorReporting::setHandler(nullptr);
    EXPECT_FALSE(result.notification.has_value());
    EXPECT_EQ(result.contacts, PermissionStatus::authorised);
    EXPECT_EQ(captured, 1);
    EXPECT_NE(capturedText.find("gone"), std::string::npos) << capturedText;
    // The one event belongs to the contacts prompt; the failed notification request adds none. The
    // caller passes no surface, and the event carries "onboarding".
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].second.value(QStringLiteral("surface")).text(), QStringLiteral("onboarding"));
}

// The status channel says authorised in all three cases, yet the outcome follows the ask reply.
// Limited access is not enough to record and throws just as blocked does.
TEST_F(PermissionServiceTest, RecordingNeedsTheMicrophoneEveryTime)
{
    const std::vector<std::pair<PermissionStatus, const char*>> cases = {
        {PermissionStatus::authorised, nullptr},
        {PermissionStatus::blocked, "MicrophonePermissionException(blocked)"},
        {PermissionStatus::limited, "MicrophonePermissionException(limited)"},
    };
    for (const auto& [status, text] : cases) {
        host.succeed(kMicrophoneStatus, PermissionStatus::authorised);
        host.succeed(kMicrophoneAsk, status);
        // A null text marks the case that must not throw.
        if (!text) {
            EXPECT_NO_THROW(pellum::test::await(service.requireMicrophone()));
            continue;
        }
        try {
            pellum::test::await(service.requireMicrophone());
            ADD_FAILURE() << "no failure for " << text;
        } catch (const MicrophonePermissionException& e) {
            EXPECT_STREQ(e.what(), text);
            EXPECT_EQ(e.status(), status);
        }
    }
    // One ask per case: an authorised status does not spare the request to the host.
    EXPECT_EQ(asks(kMicrophoneAsk), 3);
}

} // namespace
