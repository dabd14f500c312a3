// The plain assistant view drawn over its host: empty, a reply streaming with Stop and the
// activity line, a step whose call runs, a question card waiting, and the send-error bar.
#include "features/assistant/AssistantHost.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

namespace pellum::assistant::test {
namespace assistant_view_test {

using namespace dorvik;
using namespace dorvik::varnel;

using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

const char* kViewQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 560
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    AssistantView {
        anchors.fill: parent
        host: testHost
    }
}
)";

//! With PELLUM_SCREENSHOT_DIR set, saves the window in the light and the dark theme as
//! <dir>/<name>-light.png and -dark.png, for looking at by eye.
void shoot(QQuickWindow* window, ::pellum::test::ScopedTheme& theme, const char* name)
{
    const QString dir = qEnvironmentVariable("PELLUM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    for (const bool dark : {false, true}) {
        theme.theme.setDark(dark);
        settle();
        window->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(name) + (dark ? "-dark.png" : "-light.png"));
    }
    theme.theme.setDark(false);
    settle();
}

bool shown(QQuickItem* root, const char* name)
{
    QQuickItem* item = findItem(root, QString::fromLatin1(name));
    return item && item->isVisible();
}

TEST(AssistantView, DrawsEachStateOfTheConversation)
{
    ::pellum::test::ScopedTheme theme;
    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> controller = h.started();
    AssistantHost::Ports ports;
    ports.controller = [&]() -> VarnelController& { return *controller; };
    ports.text = [](const QString& key) { return QStringLiteral("T:") + key; };
    AssistantHost host(ports);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host);
    QQmlComponent component(&engine);
    component.setData(kViewQml, QUrl(QStringLiteral("qrc:/assistant-view-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();

    // Empty.
    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantEmpty"); }));
    EXPECT_TRUE(shown(content, "assistantSend"));
    EXPECT_FALSE(shown(content, "assistantCard"));
    EXPECT_FALSE(shown(content, "assistantErrorBar"));
    shoot(window, theme, "h110-empty");

    // Streaming: the reply grows while the turn runs, with Stop and the activity line.
    host.send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    const ConversationPtr conversation = h.calls[0]->conversation;
    DorvikLlmMessage::AssistantParts partial;
    partial.content = "The rent is";
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(partial)));
    h.calls[0]->onStep();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantStop") && shown(content, "assistantActivity"); }));
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantUserBubble") && shown(content, "assistantReply"); }));
    EXPECT_FALSE(shown(content, "assistantEmpty"));
    shoot(window, theme, "h110-streaming");

    // A step whose call runs: the footer names it.
    auto running = std::make_shared<DorvikLlmToolCall>("s1", "extraction_status", "{}");
    DorvikLlmMessage::AssistantParts step;
    step.toolCalls = std::make_shared<ToolCallList>(ToolCallList{running});
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(step)));
    h.calls[0]->onStep();
    EXPECT_TRUE(spinUntil([&] {
        auto* text = findItem(content, QStringLiteral("assistantActivityText"));
        return text && text->property("text").toString().startsWith(QStringLiteral("T:varnel.tool.running.extraction_status"));
    }));
    shoot(window, theme, "h110-step-running");
    running->setSuccess({});
    h.calls[0]->answer("It is 900.");
    settle();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantSend") && shown(content, "assistantStepLine"); }));

    // A card waiting.
    auto question = std::make_shared<VarnelQuestion>();
    question->title = QStringLiteral("Keep it up to date?");
    question->options = {VarnelOption{QStringLiteral("Yes")}, VarnelOption{QStringLiteral("No")}};
    question->options[0].primary = true;
    question->onReply = [](const VarnelReply&) { return Future<VarnelAfterWords>::ready(VarnelDone{"yes", {}}); };
    controller->ask("q1", question, controller->conversation());
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantCard") && shown(content, "assistantCardOption0"); }));
    auto* title = findItem(content, QStringLiteral("assistantCardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Keep it up to date?"));
    shoot(window, theme, "h110-card");
    host.skip();
    EXPECT_TRUE(spinUntil([&] { return !shown(content, "assistantCard"); }));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; })) << "the skip goes to the model";
    h.calls[1]->answer("Skipped it.");
    settle();

    // The send-error bar with its text.
    host.send(QStringLiteral("again"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() >= 3; }));
    h.calls.back()->fail(std::make_exception_ptr(std::runtime_error("HTTP 400: bad request")));
    settle();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantErrorBar"); }));
    auto* error = findItem(content, QStringLiteral("assistantErrorText"));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->property("text").toString().indexOf(QStringLiteral("HTTP 400: bad request")), -1);
    EXPECT_TRUE(shown(content, "assistantErrorRetry"));
    shoot(window, theme, "h110-error");
}

} // namespace assistant_view_test
} // namespace pellum::assistant::test
