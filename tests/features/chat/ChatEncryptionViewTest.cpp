// The encryption flow's and the device approval's pages as the user sees them.
#include "core/async/Clock.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/encryption/DeviceApprovalFlow.h"
#include "tests/features/chat/ChatEncryptionFakes.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/QuickItems.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

namespace pellum::test {
namespace {

using chat::ChatEncryptionFlow;
using namespace std::chrono_literals;

const QString kShownKey = QStringLiteral("ABCD EFGH JKLM NPQR STUV WXYZ 2345 6789 abcd efgh jkmn pqrs");

class ChatEncryptionViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theme.setAnimated(false);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    }

    //! A 440 x 640 window holding \a view with its `flow` set to \a flow. Held by the test
    //! after its flow, it closes before the flow ends, as the dialog host's views do.
    std::unique_ptr<QQuickWindow> show(const QByteArray& view, QObject* flow)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Pellum.Ui\nimport Pellum.Features.Chat\n"
                          "Window { id: win; width: 440; height: 640; visible: true\n property var flow\n " + view
                              + " { anchors.fill: parent; flow: win.flow } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> shown(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("flow"), QVariant::fromValue(flow)}})));
        EXPECT_TRUE(shown) << component.errorString().toStdString();
        window = shown.get();
        settle();
        return shown;
    }
    void TearDown() override
    {
        for (const char* view : {"ChatEncryptionFlowView.qml", "DeviceApprovalFlowView.qml"})
            EXPECT_TRUE(warnings.from(QString::fromLatin1(view)).isEmpty())
                << warnings.from(QString::fromLatin1(view)).join(u'\n').toStdString();
    }
    QQuickItem* item(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    QString textOf(const char* name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    //! The panel \a name fills the window: its page is the one on show.
    bool onScreen(const char* name) const
    {
        QQuickItem* panel = item(name);
        return panel && std::abs(panel->mapToScene(QPointF(0, 0)).x()) < 1;
    }

    themes::Theme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    const QmlWarnings warnings{&engine};
    QQuickWindow* window = nullptr;
};

TEST_F(ChatEncryptionViewTest, TheSaveKeyPageShowsTheKeyAndTheCountdownButton)
{
    async::FakeClock clock;
    EncryptionRig rig;
    rig.backend->key = kShownKey;
    ChatEncryptionFlow flow(rig.ports, chat::ChatEncryptionIntent::setup, QStringLiteral("banner"));
    const auto shown = show("ChatEncryptionFlowView", &flow);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(onScreen("chatEncryptionIntro"));

    flow.goTo(ChatEncryptionFlow::SaveKey);
    settle();
    EXPECT_TRUE(onScreen("chatEncryptionSaveKey"));
    EXPECT_EQ(textOf("chatEncryptionKeyText"), kShownKey);
    EXPECT_EQ(textOf("chatEncryptionCopy"), QStringLiteral("Copy to clipboard"));
    flow.copyKey();
    settle();
    EXPECT_EQ(textOf("chatEncryptionCopy"), QStringLiteral("Recovery Key copied"));

    flow.confirmSaved();
    settle();
    EXPECT_EQ(textOf("chatEncryptionConfirmButton"), QStringLiteral("I've saved it (8s)"));
    EXPECT_FALSE(item("chatEncryptionConfirmButton")->property("hasHandler").toBool());
    clock.advance(8000ms);
    settle();
    EXPECT_EQ(textOf("chatEncryptionConfirmButton"), QStringLiteral("I've saved it"));
    EXPECT_TRUE(item("chatEncryptionConfirmButton")->property("hasHandler").toBool());
}

TEST_F(ChatEncryptionViewTest, TheKeyFieldFeedsTheFlowAndShowsItsError)
{
    EncryptionRig rig;
    rig.backend->restoreError = std::make_exception_ptr(std::runtime_error("bad mac"));
    ChatEncryptionFlow flow(rig.ports, chat::ChatEncryptionIntent::recover, QStringLiteral("banner"));
    const auto shown = show("ChatEncryptionFlowView", &flow);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(onScreen("chatEncryptionEnterKey"));
    item("chatEncryptionKeyField")->setProperty("text", kShownKey);
    EXPECT_EQ(flow.keyText(), kShownKey);
    EXPECT_TRUE(flow.pasted());
    flow.restore();
    settle();
    QQuickItem* error = findItem(item("chatEncryptionEnterKey"), QStringLiteral("chatConfigError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("That Recovery Key is not valid."));
}

TEST_F(ChatEncryptionViewTest, TheApprovalShowsTheRequestTimeThenTheEmojis)
{
    EncryptionRig rig;
    chat::DeviceApprovalFlow flow(rig.ports, QStringLiteral("flow-9"), QStringLiteral("@me:example.org"));
    const auto shown = show("DeviceApprovalFlowView", &flow);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(onScreen("deviceApprovalApprove"));
    EXPECT_EQ(textOf("deviceApprovalRequested"), QStringLiteral("Requested ") + flow.requestedTime());

    rig.backend->emojiAnswers = {QStringList{QStringLiteral("🐶"), QStringLiteral("🔑"), QStringLiteral("🎸")}};
    flow.approve();
    rig.backend->send(corelink::crypto::VerificationEvent_ReadyForEmojis{"@me:example.org", "flow-9"});
    settle();
    EXPECT_TRUE(onScreen("deviceApprovalSymbols"));
    QQuickItem* grid = item("chatConfigEmojiGrid");
    ASSERT_TRUE(grid);
    int cards = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* at) {
        cards += at->objectName() == QLatin1String("chatConfigEmojiCard") ? 1 : 0;
        for (QQuickItem* child : at->childItems())
            count(child);
    };
    count(grid);
    EXPECT_EQ(cards, 3);
}

// The window's dialog host shows the flow and the approval the encryption host opens, and
// ends each view when its flow ends: no view reads a flow the host has let go.
TEST_F(ChatEncryptionViewTest, TheDialogHostEndsEachViewWithItsFlow)
{
    EncryptionRig rig;
    chat::ChatEncryptionHost host(rig.ports);
    ui::QmlProgramObjects::provide(engine, &host);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                      "Window { width: 440; height: 760; visible: true\n ChatEncryptionDialogs { anchors.fill: parent } }",
                      QUrl());
    const std::unique_ptr<QQuickWindow> shown(qobject_cast<QQuickWindow*>(component.create()));
    window = shown.get();
    ASSERT_TRUE(shown) << component.errorString().toStdString();
    settle();

    const Future<std::optional<bool>> flowEnded = host.openFlow(QStringLiteral("banner"), chat::ChatEncryptionIntent::setup);
    settle();
    ASSERT_NE(item("chatEncryptionIntro"), nullptr) << "the flow is on show";
    host.flow()->close(false);
    settle();
    ASSERT_TRUE(flowEnded.isReady());
    EXPECT_EQ(item("chatEncryptionIntro"), nullptr) << "the flow's view went with it";

    const Future<bool> approvalEnded = host.openApproval(QStringLiteral("flow-9"), QStringLiteral("@me:example.org"));
    settle();
    ASSERT_NE(item("deviceApprovalApprove"), nullptr) << "the approval is on show";
    host.approval()->deny();
    settle();
    ASSERT_TRUE(approvalEnded.isReady());
    EXPECT_EQ(item("deviceApprovalApprove"), nullptr) << "the approval's view went with it";
}

} // namespace
} // namespace pellum::test
