// The settings sections of the chat networks and the workspace as QML draws them inside the
// window, over fake ports.
#include "features/chat/configuration/ChatNetworkList.h"
#include "tests/features/settings/SettingsViewRig.h"

#include <QtCore/QPointer>

namespace pellum::test {
namespace settings_views_test {

TEST_F(SettingsViewsTest, ChatNetworksShowsItsOwnListForTheSettingsOnlyOnceTheKeysAreHere)
{
    encryption.backend->notifier.setValue(true);
    encryption.backend->keysReady = true;
    auto shown = opened(QStringLiteral("chat-networks"));
    QQuickItem* section = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        section = findVisibleItem(shown->content(), QStringLiteral("chatNetworksSection"));
        return section && findVisibleItem(section, QStringLiteral("chatNetworkConnect"));
    })) << "no linked account: the connect row";
    EXPECT_EQ(section->property("title").toString(), QStringLiteral("<settings.chat_networks.title>"));
    EXPECT_EQ(section->property("subtitle").toString(), QStringLiteral("<settings.chat_networks.subtitle>"));
    QPointer<chat::ChatNetworkList> list = section->property("list").value<chat::ChatNetworkList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->surface(), QStringLiteral("settings"));
    EXPECT_TRUE(list->loaded());
    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-chat-networks"));

    list->request(QStringLiteral("telegram"));
    const auto requested = encryption.named("chat_network_requested");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].second, (EncryptionRig::Properties{{"network", "telegram"}, {"surface", "settings"}}));

    // Another section ends the list with the section.
    navigationOf(shown->screen)->select(QStringLiteral("help"));
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list.isNull();
    }));
}

TEST_F(SettingsViewsTest, ChatNetworksAsksForTheRecoveryKeyWhileTheChatsAreLocked)
{
    encryption.backend->notifier.setValue(true);
    const auto shown = opened(QStringLiteral("chat-networks"));
    ASSERT_TRUE(spinUntil([&] { return findVisibleItem(shown->content(), QStringLiteral("chatEncryptionGateCard")); }));
    EXPECT_EQ(findItem(shown->content(), QStringLiteral("chatNetworksSection")), nullptr);
}

} // namespace settings_views_test
} // namespace pellum::test
