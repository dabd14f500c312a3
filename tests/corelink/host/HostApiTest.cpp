/*
 * Checks the calls that the program makes to its host platform: which channel a call uses, what it
 * sends and how a reply becomes a result or an error. Replies are scripted per channel on a
 * FakeHost, which also records the requests, so a test sets the reply, makes the call and then
 * looks at both sides. An error told by the channel must arrive as HostChannelError, and a reply
 * of the wrong shape as FormatError.
 */
#include "corelink/host/AlertApi.h"
#include "corelink/host/ContactsPermissionApi.h"
#include "corelink/host/HostChannelError.h"
#include "corelink/host/MicrophonePermissionApi.h"
#include "corelink/host/NotificationPermissionApi.h"
#include "corelink/host/WindowControlApi.h"
#include "corelink/host/testing/FakeHost.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::corelink::host {
namespace {

const QString kStatus = QStringLiteral("pellum.host.varnel.ContactsPermissionApi.getStatus");
const QString kAlert = QStringLiteral("pellum.host.varnel.AlertApi.showAlert");
const QString kHide = QStringLiteral("pellum.host.varnel.WindowControlApi.hideApp");

// Waits for a call that should fail and returns its error by value, so that a test can check code,
// message and details separately. An exception of another type passes through and fails the test.
template<typename T>
HostChannelError channelError(const Future<T>& future)
{
    try {
        (void)test::await(future);
    } catch (const HostChannelError& e) {
        return e;
    }
    // The failure is recorded, and an empty error is returned so that the caller's checks can
    // still run.
    ADD_FAILURE() << "no HostChannelError";
    return HostChannelError(QString(), std::nullopt);
}

class HostApiTest : public ::testing::Test
{
protected:
    testing::FakeHost m_host;
};

TEST_F(HostApiTest, NoHandlerIsAChannelError)
{
    const auto e = channelError(ContactsPermissionApi(m_host).getStatus());
    EXPECT_EQ(e.code(), QStringLiteral("channel-error"));
    // The message names the full channel, so a misspelt or missing one can be found from the error
    // alone.
    EXPECT_EQ(e.message(), QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(kStatus));
    ASSERT_EQ(m_host.requests().size(), 1);
    EXPECT_FALSE(m_host.requests()[0].message.has_value()) << "a call without arguments sends no message";
}

TEST_F(HostApiTest, EveryOperationUsesItsOwnChannel)
{
    for (const char* api : {"ContactsPermissionApi", "MicrophonePermissionApi", "NotificationPermissionApi"}) {
        // No request has been made yet, so size() is 0 and 0 % 5 is 0: all six channels start with
        // PermissionStatus(0), which the first two checks read back as unauthorised.
        for (const char* method : {"getStatus", "requestAccess"})
            m_host.succeed(QStringLiteral("pellum.host.varnel.%1.%2").arg(QLatin1String(api), QLatin1String(method)),
                           PermissionStatus(m_host.requests().size() % 5));
    }
    EXPECT_EQ(test::await(ContactsPermissionApi(m_host).getStatus()), PermissionStatus::unauthorised);
    EXPECT_EQ(test::await(ContactsPermissionApi(m_host).requestAccess()), PermissionStatus::unauthorised);
    // A later succeed() replaces the reply set in the loop. The value differs from the first one,
    // so a call that went to another channel would show.
    m_host.succeed(QStringLiteral("pellum.host.varnel.MicrophonePermissionApi.requestAccess"), PermissionStatus::limited);
    EXPECT_EQ(test::await(MicrophonePermissionApi(m_host).requestAccess()), PermissionStatus::limited);
    m_host.succeed(QStringLiteral("pellum.host.varnel.NotificationPermissionApi.getStatus"), PermissionStatus::blocked);
    EXPECT_EQ(test::await(NotificationPermissionApi(m_host).getStatus()), PermissionStatus::blocked);
    const QStringList expected = {QStringLiteral("pellum.host.varnel.ContactsPermissionApi.getStatus"),
                                  QStringLiteral("pellum.host.varnel.ContactsPermissionApi.requestAccess"),
                                  QStringLiteral("pellum.host.varnel.MicrophonePermissionApi.requestAccess"),
                                  QStringLiteral("pellum.host.varnel.NotificationPermissionApi.getStatus")};
    // The fake keeps requests in the order they were made; four of the six scripted channels are
    // called.
    ASSERT_EQ(m_host.requests().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_host.requests()[i].channel, expected[i]);
}

TEST_F(HostApiTest, SuffixIsAppended)
{
    // The suffix is joined on as it is, dot included. The plain channel has no reply here, so a
    // call that left out the suffix would end in a channel error.
    m_host.succeed(kStatus + QStringLiteral(".two"), PermissionStatus::authorised);
    EXPECT_EQ(test::await(ContactsPermissionApi(m_host, QStringLiteral(".two")).getStatus()),
              PermissionStatus::authorised);
}

TEST_F(HostApiTest, NullResult)
{
    m_host.succeed(kStatus, nullptr);
    m_host.succeed(kAlert, nullptr);
    m_host.succeed(kHide, nullptr);
    // A null where a value is required is an error with a code of its own.
    EXPECT_EQ(channelError(ContactsPermissionApi(m_host).getStatus()).code(), QStringLiteral("null-error"));
    EXPECT_EQ(channelError(ContactsPermissionApi(m_host).getStatus()).message(),
              QStringLiteral("Host platform returned null value for non-null return value."));
    EXPECT_EQ(channelError(AlertApi(m_host).showAlert({}, {}, {}, {})).code(), QStringLiteral("null-error"));
    // hideApp() has no result, so the same null reply counts as success.
    EXPECT_NO_THROW(test::await(WindowControlApi(m_host).hideApp()));
}

TEST_F(HostApiTest, EmptyReplyList)
{
    // An empty list differs from a list holding null: there is no result at all, not even an empty
    // one. A call without a result accepts it, while one that needs a value fails with
    // FormatError.
    m_host.replyWith(kStatus, HostList{});
    m_host.replyWith(kHide, HostList{});
    EXPECT_NO_THROW(test::await(WindowControlApi(m_host).hideApp()));
    // The future is kept, as its error is looked at again after the await.
    auto status = ContactsPermissionApi(m_host).getStatus();
    EXPECT_THROW(test::await(status), FormatError);
    // Awaiting does not use up the error: it stays in the future and can be thrown again.
    EXPECT_THROW(std::rethrow_exception(status.error()), FormatError);
    // Caught by type once more to make sure that the error does not count as a HostChannelError
    // too, which callers handle separately.
    try {
        std::rethrow_exception(status.error());
    } catch (const HostChannelError&) {
        ADD_FAILURE() << "a missing result is a type error, not a channel error";
    } catch (...) {
    }
}

TEST_F(HostApiTest, ErrorReplies)
{
    m_host.fail(kStatus, QStringLiteral("denied"), QStringLiteral("no way"), HostValue(HostMap{{"why", 3}}));
    // Code, message and details from the host reach the caller unchanged, the details with their
    // structure.
    auto e = channelError(ContactsPermissionApi(m_host).getStatus());
    EXPECT_EQ(e.code(), QStringLiteral("denied"));
    EXPECT_EQ(e.message(), QStringLiteral("no way"));
    EXPECT_EQ(e.details(), HostValue(HostMap{{"why", 3}}));

    // A second fail() replaces the first. A missing message and missing details stay missing and
    // do not turn into empty values.
    m_host.fail(kStatus, QStringLiteral("two"), nullptr, std::nullopt);
    e = channelError(ContactsPermissionApi(m_host).getStatus());
    EXPECT_EQ(e.code(), QStringLiteral("two"));
    EXPECT_FALSE(e.message().has_value());
    EXPECT_FALSE(e.details().has_value());
}

TEST_F(HostApiTest, OutOfRangeAndWrongKindsFail)
{
    QByteArray reply("\x0c\x01\x81\x04", 4);
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first zero and the reply would be too short.
    reply.append(QByteArray("\x05\0\0\0\0\0\0\0", 8));
    m_host.replyRaw(kStatus, reply);
    EXPECT_THROW(test::await(ContactsPermissionApi(m_host).getStatus()), FormatError);

    // A valid value of the wrong enum. It must be refused, not converted by its number to an
    // AlertResult.
    m_host.succeed(kAlert, PermissionStatus::authorised);
    EXPECT_THROW(test::await(AlertApi(m_host).showAlert({}, {}, {}, {})), FormatError);
    m_host.replyRaw(kStatus, QByteArray("\x0c\x01\x00\x00", 4));
    EXPECT_THROW(test::await(ContactsPermissionApi(m_host).getStatus()), FormatError) << "bytes left over";
}

TEST_F(HostApiTest, AlertSendsFiveValuesEndingInFalse)
{
    m_host.succeed(kAlert, AlertResult::cancelled);
    // The caller gives four texts; AlertApi adds the fifth value, false, itself.
    EXPECT_EQ(test::await(AlertApi(m_host).showAlert(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Yes"),
                                                      QStringLiteral("No"))),
              AlertResult::cancelled);
    ASSERT_EQ(m_host.requests().size(), 1);
    EXPECT_EQ(m_host.requests()[0].decoded(),
              HostValue(HostList{QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Yes"), QStringLiteral("No"),
                                 false}));
}

TEST_F(HostApiTest, OutstandingCallsGetTheirOwnReplies)
{
    // Held replies let two calls on the same channel be open at once.
    m_host.hold(kStatus);
    auto first = ContactsPermissionApi(m_host).getStatus();
    auto second = ContactsPermissionApi(m_host).getStatus();
    test::settle();
    EXPECT_FALSE(first.isReady());
    EXPECT_EQ(m_host.pendingCount(kStatus), 2);
    // The oldest open call is answered first. The two replies differ, so a mix-up between the
    // calls would show in the results.
    m_host.completeNext(kStatus, HostList{PermissionStatus::authorised});
    m_host.completeNext(kStatus, HostList{PermissionStatus::restricted});
    EXPECT_EQ(test::await(first), PermissionStatus::authorised);
    EXPECT_EQ(test::await(second), PermissionStatus::restricted);
}

TEST(PermissionStatusTest, TextForms)
{
    // The text is the type's name, a dot and the value's name.
    EXPECT_EQ(toString(PermissionStatus::limited), QStringLiteral("PermissionStatus.limited"));
    EXPECT_EQ(toString(AlertResult::dismissed), QStringLiteral("AlertResult.dismissed"));
}

} // namespace
} // namespace pellum::corelink::host
