/*
 * Checks the Linux host layer from the caller's side: typed API objects send their calls through a
 * registry to the handlers that install put there. The fixture supplies alert, notification and
 * hide services that answer at once and record what reached them. One test installs the layer
 * without services to exercise its own notification probe. The last test drives the alert
 * presenter directly and checks that a button or a closed window completes the returned future.
 */
#include "corelink/host/AlertApi.h"
#include "corelink/host/ContactsPermissionApi.h"
#include "corelink/host/LinuxHostLayer.h"
#include "corelink/host/MicrophonePermissionApi.h"
#include "corelink/host/NotificationPermissionApi.h"
#include "corelink/host/QmlAlertPresenter.h"
#include "corelink/host/WindowControlApi.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace pellum::corelink::host {
namespace {

class LinuxHostLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_services.showAlert = [this](QString title, QString, QString, QString) {
            m_alertTitles << title;
            return Future<AlertResult>::ready(AlertResult::confirmed);
        };
        // The flag is read at call time, so a test can change the answer after the layer has been
        // installed.
        m_services.notificationServiceAnswers = [this]() { return Future<bool>::ready(m_notifications); };
        m_services.hideApp = [this]() { ++m_hidden; };
        LinuxHostLayer::install(m_registry, m_services);
    }

    HostChannelRegistry m_registry;
    LinuxHostLayer::Services m_services;
    QStringList m_alertTitles;
    bool m_notifications = true;
    int m_hidden = 0;
};

TEST_F(LinuxHostLayerTest, PermissionAnswers)
{
    EXPECT_EQ(test::await(MicrophonePermissionApi(m_registry).getStatus()), PermissionStatus::authorised);
    EXPECT_EQ(test::await(MicrophonePermissionApi(m_registry).requestAccess()), PermissionStatus::authorised);
    // SetUp assigns no service for contacts or the microphone, so these answers come from the
    // layer itself, and asking for access yields the same as reading the status.
    EXPECT_EQ(test::await(ContactsPermissionApi(m_registry).getStatus()), PermissionStatus::restricted);
    EXPECT_EQ(test::await(ContactsPermissionApi(m_registry).requestAccess()), PermissionStatus::restricted);
    EXPECT_EQ(test::await(NotificationPermissionApi(m_registry).getStatus()), PermissionStatus::authorised);
    // No reinstall is needed, because the service lambda looks at this member on the next call.
    m_notifications = false;
    EXPECT_EQ(test::await(NotificationPermissionApi(m_registry).requestAccess()), PermissionStatus::blocked);
}

TEST_F(LinuxHostLayerTest, AlertAndHide)
{
    EXPECT_EQ(test::await(AlertApi(m_registry).showAlert(QStringLiteral("Terms"), {}, {}, {})), AlertResult::confirmed);
    EXPECT_EQ(m_alertTitles, QStringList{QStringLiteral("Terms")});
    test::await(WindowControlApi(m_registry).hideApp());
    EXPECT_EQ(m_hidden, 1);
}

TEST_F(LinuxHostLayerTest, UninstalledChannelsDoNotAnswer)
{
    LinuxHostLayer::uninstall(m_registry);
    // With the handlers gone the call has to fail with an error the caller can catch, not return a
    // made-up status.
    EXPECT_THROW(test::await(MicrophonePermissionApi(m_registry).getStatus()), RecoverableError);
}

TEST(NotificationProbeTest, NoSessionBusMeansBlocked)
{
    // The session bus is opened on first use; this test is the only user in the binary.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pellum-test-bus");
    HostChannelRegistry registry;
    // No services are passed, so the layer's own probe meets the unreachable bus address; that
    // failure is reported as blocked and does not throw.
    LinuxHostLayer::install(registry);
    EXPECT_EQ(test::await(NotificationPermissionApi(registry).getStatus()), PermissionStatus::blocked);
}

QQuickItem* button(QQuickWindow* window, const char* name)
{
    // The search goes through all descendants by objectName and gives null when none matches,
    // which the caller asserts on.
    return window->findChild<QQuickItem*>(QString::fromLatin1(name));
}

TEST(QmlAlertPresenterTest, ButtonsAndClosing)
{
    QmlAlertPresenter presenter;
    for (const auto& [name, expected] : {std::pair{"confirmButton", AlertResult::confirmed},
                                         std::pair{"cancelButton", AlertResult::cancelled}}) {
        auto shown = presenter.show(QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("OK"),
                                    QStringLiteral("Cancel"));
        ASSERT_NE(presenter.currentWindow(), nullptr);
        QQuickItem* b = button(presenter.currentWindow(), name);
        ASSERT_NE(b, nullptr) << name;
        // Invoking the signal by name needs no pointer event or laid-out geometry; the call
        // returns false if the item has no such signal.
        EXPECT_TRUE(QMetaObject::invokeMethod(b, "clicked"));
        EXPECT_EQ(test::await(shown), expected);
    }
    auto shown = presenter.show(QStringLiteral("Title"), {}, QStringLiteral("OK"), QStringLiteral("Cancel"));
    EXPECT_EQ(presenter.currentWindow()->title(), QStringLiteral("Title"));
    // Closing without a choice must still complete the future, otherwise the await below would
    // have no result to return.
    presenter.currentWindow()->close();
    EXPECT_EQ(test::await(shown), AlertResult::dismissed);
}

} // namespace
} // namespace pellum::corelink::host
