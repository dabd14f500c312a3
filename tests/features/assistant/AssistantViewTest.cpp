// The plain assistant view drawn over its host: empty, a reply streaming with Stop and the
// activity line, a step whose call runs, a question card waiting, the send-error bar, and a
// plan card whose entries fold and open from their headers.
#include "features/assistant/AssistantHost.h"
#include "features/assistant/MarkdownText.h"
#include "features/assistant/state/AssistantActivityState.h"
#include "features/assistant/state/AssistantPlanCardsState.h"
#include "features/assistant/state/AssistantQuestionState.h"
#include "features/assistant/state/AssistantSetupStepsState.h"
#include "features/assistant/state/AssistantTranscriptState.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/features/assistant/HostWindow.h"
#include "tests/features/assistant/LongConversation.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "tests/features/assistant/ViewWindow.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"
#include "tests/support/TabCycle.h"

#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Runs the assistant's QML in real windows, either whole over a host and controller or as a single
// component with fixed data. The language model is replaced by a harness that records requests in
// `calls`, which a test then steps, answers or fails by hand. A test changes the conversation or
// the question state, the host passes that on to the view, and the drawn items are looked up by
// object name and read through their properties. Drawing catches up through the event loop, so
// checks poll with `spinUntil` or come after a `settle`. The import macros link the static QML
// plugins in, without which an engine could not resolve the modules. The plan tests in the second
// namespace borrow `shown` and `shoot` from the first.
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)

namespace pellum::assistant::test {
namespace assistant_view_test {

using namespace dorvik;
using namespace dorvik::varnel;

using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;
using Json = utils::JsonSchema::Json;

//! With PELLUM_SCREENSHOT_DIR set, saves the window in the light and the dark theme as
//! <dir>/<name>-light.png and -dark.png, for looking at by eye.
void shoot(QQuickWindow* window, ::pellum::test::ScopedTheme& theme, const char* name)
{
    // An unset variable and an empty one both read as an empty string, so a normal run returns
    // here before the theme is touched.
    const QString dir = qEnvironmentVariable("PELLUM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Light comes first, then dark. The settle between the switch and the grab lets the bindings
    // on the theme run, or the picture would still show the colours of the previous round. With
    // the directory `/tmp/shots` and the name `plan-entries`, the files are
    // `/tmp/shots/plan-entries-light.png` and `/tmp/shots/plan-entries-dark.png`.
    for (const bool dark : {false, true}) {
        theme.theme.setDark(dark);
        settle();
        window->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(name) + (dark ? "-dark.png" : "-light.png"));
    }
    // Leaves the window in the light theme whatever it was before, so the checks that follow a
    // picture run under the same theme as those before it.
    theme.theme.setDark(false);
    settle();
}

// Visibility here is the effective one: an item under a hidden parent counts as hidden, while
// opacity and being scrolled out of view play no part. An item that does not exist also reads as
// not shown, so an `EXPECT_FALSE(shown(...))` passes for a name the QML no longer uses; rename
// object names here and in the QML together.
bool shown(QQuickItem* root, const char* name)
{
    QQuickItem* item = findItem(root, QString::fromLatin1(name));
    return item && item->isVisible();
}

//! The assistant view over \a host in a 560 px window of \a engine, drawn in \a theme.
std::unique_ptr<QObject> viewOver(QQmlEngine& engine, ::pellum::test::ScopedTheme& theme, AssistantHost& host,
                                  const char* url)
{
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The context property has to be there before the component is created, because the bindings
    // are first evaluated during creation. It is a plain pointer that the engine does not own, so
    // the host must outlive the engine, and the engine must outlive the returned root. Callers get
    // this by declaring host, engine and root in that order, since locals are destroyed in
    // reverse.
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &host);
    QQmlComponent component(&engine);
    // The QML comes from a string, so the address only names it: it is the base for relative
    // lookups and the place shown in error messages. A different one per test tells their messages
    // apart.
    component.setData(kViewQml, QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QObject> root(component.create());
    // An `ASSERT_` macro needs a function that returns nothing, so a failed load is reported here
    // with the component's errors and the null root goes back to the caller, which asserts on it
    // before using the window.
    EXPECT_TRUE(root) << component.errorString().toStdString();
    return root;
}

//! The icon-only buttons shown under \a root that assistive technology would read without a
//! name, each by its object name (or its icon when it has none).
QStringList unnamedIconButtons(QQuickItem* root)
{
    // A hidden item ends the walk for its whole subtree, as nothing below it can be visible
    // either. A null root gives an empty list.
    QStringList unnamed;
    if (!root || !root->isVisible())
        return unnamed;
    // A type written in QML gets a generated class name that begins with the type's own name and
    // ends in a suffix, hence the prefix test instead of an exact match. `Accessible.name` is an
    // attached property, which a plain `property()` call does not resolve; `QQmlProperty` does,
    // given the item's QML context.
    if (QString::fromLatin1(root->metaObject()->className()).startsWith(QLatin1String("AppIconButton"))
        && QQmlProperty::read(root, QStringLiteral("Accessible.name"), qmlContext(root)).toString().isEmpty())
        unnamed << (root->objectName().isEmpty() ? root->property("icon").toString() : root->objectName());
    // Goes down the visual children, not the QObject children, so items that were reparented into
    // another item for drawing are reached where they are shown.
    for (QQuickItem* child : root->childItems())
        unnamed << unnamedIconButtons(child);
    return unnamed;
}

TEST(AssistantView, DrawsEachStateOfTheConversation)
{
    ::pellum::test::ScopedTheme theme;
    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> controller = h.started();
    AssistantHost::Ports ports;
    // The port captures the local pointer by reference and dereferences it at each call, so the
    // controller must stay alive as long as the host may ask for it.
    ports.controller = [&]() -> VarnelController& { return *controller; };
    // Marks each text with the key it was asked for, so a check such as `T:varnel.disclaimer`
    // proves both that the right key was used and that the words came through the host's text
    // port, not from a literal in the QML.
    ports.text = [](const QString& key) { return QStringLiteral("T:") + key; };
    AssistantHost host(ports);

    QQmlEngine engine;
    std::unique_ptr<QObject> root = viewOver(engine, theme, host, "qrc:/assistant-view-test.qml");
    ASSERT_TRUE(root);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();

    // Empty.
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelWelcome"); }));
    EXPECT_TRUE(shown(content, "assistantSend"));
    EXPECT_FALSE(shown(content, "assistantCard"));
    EXPECT_FALSE(shown(content, "assistantErrorBar"));
    EXPECT_EQ(unnamedIconButtons(content), QStringList());
    EXPECT_FALSE(shown(content, "varnelHeaderVeil")) << "nothing scrolls under the header before a message";
    shoot(window, theme, "h110-empty");

    // Streaming: the reply grows while the turn runs, with Stop and the activity line.
    host.send(QStringLiteral("What is the rent?"));
    // The request reaches the harness some time after `send` returns, so its arrival is waited for
    // before `calls[0]` is touched. The assert stops the test there, where going on would index an
    // empty list.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    // This is the conversation the request itself carries. The test plays the model on it: it
    // appends an unfinished assistant message and then calls `onStep()` to report progress,
    // without ending the turn.
    const ConversationPtr conversation = h.calls[0]->conversation;
    DorvikLlmMessage::AssistantParts partial;
    partial.content = "The rent is";
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(partial)));
    h.calls[0]->onStep();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantStop") && shown(content, "assistantActivity"); }));
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantUserBubble") && shown(content, "assistantReply"); }));
    EXPECT_TRUE(spinUntil([&] { return !shown(content, "varnelWelcomeLayer"); }));
    EXPECT_FALSE(shown(content, "assistantDisclaimer")) << "no disclaimer while a turn runs";
    EXPECT_FALSE(shown(content, "assistantWaiting"));
    // The transcript scrolls under the header: its veil covers the header's height, under its
    // controls.
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelHeaderVeil"); }));
    QQuickItem* veil = findItem(content, QStringLiteral("varnelHeaderVeil"));
    EXPECT_EQ(veil->height(), findItem(content, QStringLiteral("varnelHeader"))->height());
    EXPECT_GT(veil->height(), 0);
    // Siblings with the same z are painted in the order of `childItems()`, so being first in the
    // list puts the veil beneath the other children of its parent.
    EXPECT_EQ(veil->parentItem()->childItems().first(), veil) << "the header's controls stand over the veil";
    shoot(window, theme, "h110-streaming");

    // A step whose call runs: the footer names it.
    auto running = std::make_shared<DorvikLlmToolCall>("s1", "extraction_status", "{}");
    // An assistant message with a tool call and no words. The call has no result yet, which is
    // what makes it the running one.
    DorvikLlmMessage::AssistantParts step;
    step.toolCalls = std::make_shared<ToolCallList>(ToolCallList{running});
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(step)));
    h.calls[0]->onStep();
    EXPECT_TRUE(spinUntil([&] {
        auto* text = findItem(content, QStringLiteral("assistantActivityText"));
        // Compares only the start, so whatever the footer puts after the running text does not
        // matter.
        return text && text->property("text").toString().startsWith(QStringLiteral("T:varnel.tool.running.extraction_status"));
    }));
    EXPECT_EQ(unnamedIconButtons(content), QStringList());
    shoot(window, theme, "h110-step-running");
    // The call is finished first and the turn after it. The footer had named this call as running;
    // once the turn has ended the step remains as a line in the transcript.
    running->setSuccess({});
    h.calls[0]->answer("It is 900.");
    settle();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantSend") && shown(content, "assistantStepLine"); }));
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantDisclaimer"); }));
    EXPECT_FALSE(shown(content, "varnelReactionBar")) << "no thumbs before an answer with a trace";
    // Idle under an answer that can be rated: the disclaimer and the mascot asleep beside the
    // rating.
    for (auto it = conversation->messages.rbegin(); it != conversation->messages.rend(); ++it)
        if (*it && (*it)->role() == DorvikLlmMessageRole::assistant) {
            (*it)->traceId = "trace-900";
            // The walk goes from the newest message back and stops at the first assistant message,
            // so only the last answer gets a trace id and becomes one that can be rated.
            break;
        }
    // The trace id was written straight into the message while no turn was running, so the host is
    // told to look at the conversation again. The reaction bar, checked as absent just above, is
    // what appears as a result.
    host.refresh();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantDisclaimer") && shown(content, "assistantIdleBuddy"); }));
    EXPECT_EQ(findItem(content, QStringLiteral("assistantDisclaimer"))->property("text").toString(), QStringLiteral("T:varnel.disclaimer"));
    EXPECT_EQ(findItem(content, QStringLiteral("assistantIdleBuddy"))->property("moodName").toString(), QStringLiteral("snoozing"));
    EXPECT_TRUE(spinUntil([&] { return shown(content, "varnelReactionBar"); }));

    // The icon-only new-chat button reads by what it does.
    QAccessibleInterface* newChat = QAccessible::queryAccessibleInterface(findItem(content, QStringLiteral("assistantNewChat")));
    // The query gives null when the item is not found as well as when it has no accessible
    // interface, so this assert covers both before the name is read.
    ASSERT_TRUE(newChat);
    EXPECT_EQ(newChat->text(QAccessible::Name), QStringLiteral("T:chat.new_chat"));

    // A card waiting.
    auto question = std::make_shared<VarnelQuestion>();
    question->title = QStringLiteral("Keep it up to date?");
    question->options = {VarnelOption{QStringLiteral("Yes")}, VarnelOption{QStringLiteral("No")}};
    question->options[0].primary = true;
    // Replying yields a future that is already completed, so a reply would need no further turn of
    // the model to be settled. The test below skips the question instead.
    question->onReply = [](const VarnelReply&) { return Future<VarnelAfterWords>::ready(VarnelDone{"yes", {}}); };
    controller->ask("q1", question, controller->conversation());
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantCard") && shown(content, "assistantCardOption0"); }));
    auto* title = findItem(content, QStringLiteral("assistantCardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Keep it up to date?"));
    // While it waits: the waiting line beside the mascot at ease.
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantWaiting"); }));
    EXPECT_EQ(findItem(content, QStringLiteral("assistantWaitingLine"))->property("text").toString(),
              QStringLiteral("T:varnel.question.waiting"));
    shoot(window, theme, "h110-card");
    // A skip does two things that are checked apart: it takes the card away, and it starts a
    // second request, `calls[1]`. That request is then answered, so that the later `send` starts
    // from an idle controller instead of a running turn.
    host.question()->skip();
    EXPECT_TRUE(spinUntil([&] { return !shown(content, "assistantCard"); }));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; })) << "the skip goes to the model";
    h.calls[1]->answer("Skipped it.");
    settle();

    // The send-error bar with its fixed texts; the failure's own words, scrubbed, go to the log.
    ::pellum::test::LogCapture log;
    host.send(QStringLiteral("again"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() >= 3; }));
    // The exception text carries an address with a key in its query. The checks below split it up:
    // the readable part is logged once, the key's value is found nowhere in the log category, and
    // the scrubbed form stands in its place once. The bar itself shows its fixed text and none of
    // these words.
    h.calls.back()->fail(
        std::make_exception_ptr(std::runtime_error("HTTP 400: bad request to https://ai.example/v1?key=s3cret")));
    settle();
    EXPECT_TRUE(spinUntil([&] { return shown(content, "assistantErrorBar"); }));
    auto* error = findItem(content, QStringLiteral("assistantErrorText"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("T:varnel.send_error.hint"));
    EXPECT_EQ(log.countIn(QStringLiteral("services.dorvik.varnel"), QStringLiteral("HTTP 400: bad request")), 1);
    EXPECT_EQ(log.countIn(QStringLiteral("services.dorvik.varnel"), QStringLiteral("s3cret")), 0);
    EXPECT_EQ(log.countIn(QStringLiteral("services.dorvik.varnel"), QStringLiteral("key=[scrubbed]")), 1);
    EXPECT_TRUE(shown(content, "assistantErrorRetry"));
    shoot(window, theme, "h110-error");
}

// Tab goes round the assistant as it reads, before a message and under an answer: the
// header, the conversation, then the input at the bottom.
TEST(AssistantView, TabFollowsTheReadingOrder)
{
    HostWindow view;
    ASSERT_TRUE(view.open()) << view.error;
    // Tab moves the active focus only inside an active window, so the test asks for activation and
    // waits for it. On a platform that does not grant it, the test fails here instead of reporting
    // an empty or broken tab order.
    view.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window));
    // Shared by both states, with the state's name added to any failure through the scoped trace.
    // An assert inside the lambda leaves only the lambda, so the second state is still tried when
    // the first fails.
    const auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        settle();
        const QList<QQuickItem*> cycle = ::pellum::test::tabCycle(view.window);
        const std::string order = ::pellum::test::objectNames(cycle).join(u' ').toStdString();
        ASSERT_GE(cycle.size(), 2) << order;
        // Tab goes round in a circle, so even a perfect order has one step backwards, from the
        // last stop to the first. With the stops header, transcript and input, only input to
        // header goes against the reading order, which gives 1; a result of 2 means some stop is
        // out of place. At least two stops are asserted above, as one alone has no order to check.
        EXPECT_EQ(::pellum::test::stepsAgainstReadingOrder(cycle), 1) << order;
    };
    ASSERT_TRUE(spinUntil([&] { return shown(view.content, "varnelWelcome"); }));
    check("before a message");
    view.host.send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return view.h.calls.size() == 1; }));
    view.h.calls[0]->answer("It is 900.");
    ASSERT_TRUE(spinUntil([&] { return shown(view.content, "assistantSend") && shown(view.content, "assistantReply"); }));
    check("under an answer");
}

//! A summarised history shows its separator; an error offers a retry on the last message only.
TEST(AssistantView, DrawsTheSummarySeparatorAndTheLastErrorsRetry)
{
    HostWindow view;
    // The messages are put in before the window opens, so the view is built over a finished
    // transcript and not over one that grows.
    const ConversationPtr conversation = view.controller->conversation();
    conversation->addMessage(std::make_shared<VarnelSummaryMessage>("rent"));
    // Two failed turns, each a user message followed by an assistant message whose content starts
    // with `::error::`. Two are needed, because with one error the last and the only one could not
    // be told apart.
    for (const char* failure : {"::error::first", "::error::second"}) {
        conversation->addMessage(DorvikLlmMessage::user("<user_message>again</user_message>"));
        DorvikLlmMessage::AssistantParts parts;
        parts.content = failure;
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    }
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* content = view.content;
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelModeSeparator"); }));
    // The expected text is the bare key, without the `T:` mark of the first test, which installs
    // its own text port.
    EXPECT_EQ(findItem(content, QStringLiteral("varnelModeSeparatorLabel"))->property("text").toString(),
              QStringLiteral("varnel.summarised"));
    // Waits only until some retry item exists, shown or not. The count after the settle then looks
    // at the visible ones, so an error row may build a hidden retry without failing the test.
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantInlineRetry")) != nullptr; }));
    settle();
    EXPECT_EQ(countShown(content, QStringLiteral("assistantInlineRetry")), 1) << "only the last message's error offers a retry";
    shoot(view.window, view.theme, "transcript-separator-errors");
}

//! The transcript's rows as assistive technology lists them, top to bottom: each read as it
//! shows, by who speaks and what is said, the answer's Markdown as its words; their drawn
//! text is not a second node that repeats the row.
TEST(AssistantView, TranscriptRowsReadAsTheyShow)
{
    HostWindow view;
    const ConversationPtr conversation = view.controller->conversation();
    // The words are stored inside `<user_message>` tags. The expected row further down has none,
    // so the tags must not reach assistive technology.
    conversation->addMessage(DorvikLlmMessage::user("<user_message>What is the rent?</user_message>"));
    DorvikLlmMessage::AssistantParts parts;
    // Covers bold, a paragraph break, a list and a link in one answer. Read aloud it becomes `The
    // rent is 900 EUR. • call Anna back`: the asterisks go, the list mark turns into a bullet, the
    // link leaves its label without its target, and the line breaks become spaces.
    parts.content = "The rent is **900** EUR.\n\n- call [Anna](https://example.com/anna) back";
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* list = findItem(view.content, QStringLiteral("assistantTranscript"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return shown(view.content, "assistantReply"); }));
    settle();
    QAccessibleInterface* transcript = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(transcript);
    QStringList rows;
    QStringList repeated;
    // Goes through the children in the order the accessible list reports them, which is the order
    // compared below, so a row out of place fails as well as a wrong name. Children that are not
    // list items are skipped and do not count as rows.
    for (int i = 0; i < transcript->childCount(); ++i) {
        QAccessibleInterface* row = transcript->child(i);
        if (!row || row->role() != QAccessible::ListItem)
            continue;
        rows << row->text(QAccessible::Name);
        // Looks for drawn text that is exposed next to its row. A text node marked invisible is
        // left out by assistive technology and is allowed; a visible one would make the same words
        // be read twice.
        for (int j = 0; j < row->childCount(); ++j) {
            QAccessibleInterface* inner = row->child(j);
            if (inner && inner->role() == QAccessible::StaticText && !inner->state().invisible)
                repeated << inner->text(QAccessible::Name);
        }
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("chat.you, What is the rent?"),
                                 QStringLiteral("a11y.assistant, The rent is 900 EUR. \u2022 call Anna back")}))
        << rows.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(repeated, QStringList()) << repeated.join(QStringLiteral(" | ")).toStdString();
}

//! The cards of shown results: what a design understood with its business line, a fill that
//! found nothing new, an extraction run, and a finished fill.
TEST(AssistantView, DrawsTheCardsOfShownResultsAndFinishedFills)
{
    HostWindow view;
    const ConversationPtr conversation = view.controller->conversation();
    extraction::ExtractionRunResult ran;
    ran.run = QStringLiteral("run-1");
    // The results are held as `std::any`, so what the cards have to go by is the type stored in
    // it. In order, the three are expected to give the business line, the note that nothing new
    // was found, and the card of an extraction run.
    const std::pair<const char*, std::any> shownResults[] = {
        {"organise", std::any(VarnelUnderstanding{QStringLiteral("A bakery in Lyon"), QStringLiteral("You sell **bread**."),
                                                  {QStringLiteral("Read Anna")}, 1})},
        {"read_chats", std::any(VarnelNothingToFill{})},
        {"fill_records", std::any(ran)},
    };
    int id = 0;
    for (const auto& [tool, result] : shownResults) {
        // The counter goes up before use, giving `call-1`, `call-2` and `call-3`. The same id goes
        // into the call and into the tool message that answers it, which is what pairs the two in
        // the conversation.
        const std::string callId = "call-" + std::to_string(++id);
        auto call = std::make_shared<DorvikLlmToolCall>(callId, tool, "{}");
        call->status = DorvikLlmToolCallStatus::success;
        call->result = result;
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        conversation->addMessage(DorvikLlmMessage::tool(callId, "done", DorvikLlmTool(tool, "d", {}, {})));
    }
    // Added last, so once its card is shown the rows before it can be checked straight away
    // without waiting for each.
    conversation->addMessage(VarnelFillFinishedMessage::make("done", QStringLiteral("run-1"), {"Orders"}));
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* content = view.content;
    ASSERT_TRUE(spinUntil([&] { return shown(content, "varnelFillFinished"); }));
    for (const char* name : {"assistantBusinessLine", "varnelFillNothingNew", "extractionRunCard"})
        EXPECT_TRUE(shown(content, name)) << name;
    EXPECT_EQ(findItem(content, QStringLiteral("assistantBusinessLine"))->property("text").toString(),
              QStringLiteral("A bakery in Lyon"));
    EXPECT_EQ(findItem(content, QStringLiteral("varnelFillFinished"))->property("runUid").toString(),
              QStringLiteral("run-1"));
    // Every step line is as wide as its label, in the column's width.
    ASSERT_EQ(countShown(content, QStringLiteral("assistantStepLine")), 3);
    // Looks at one of the three lines just counted: it must have a width, and must not be wider
    // than the item two levels above it.
    QQuickItem* line = findItem(content, QStringLiteral("assistantStepLine"));
    EXPECT_GT(line->width(), 0);
    EXPECT_LE(line->width(), line->parentItem()->parentItem()->width()) << "inside its header";
    shoot(view.window, view.theme, "transcript-result-cards");
}

//! A run card asks for its run, reads what it made and shows the partial note while its run
//! says it ended partly done.
TEST(AssistantView, ARunCardShowsThePartialNoteOfItsRun)
{
    // The card's items may outlive this test's frame until the engine lets them go.
    struct Sources
    {
        // One entry per request for a run, in order and with repeats, so comparing the list with a
        // single `run-7` also proves that the card asked only once.
        QStringList ensured;
        // The card's change callback while it follows its runs, and empty before that and after it
        // stops.
        std::function<void()> notify;
        // Empty means that the run is not known yet, which is different from a run known to be in
        // some state.
        std::optional<extraction::ExtractionRunStatus> status;
    };
    const auto sources = std::make_shared<Sources>();
    HostWindow view([sources](AssistantHost::Ports& ports) {
        // The ports capture the shared pointer by value. Each lambda that outlives the test body
        // thus keeps the sources alive, where a reference to a local would dangle.
        ports.runCards.ensureRun = [sources](const QString& run) { sources->ensured << run; };
        ports.runCards.recordsForRun = [](QString) {
            return Future<ExtractionRunCardState::RunRecords>::ready({});
        };
        // Reads the field at each call instead of a copy taken when the port was made, so the test
        // can change the status later and have it seen.
        ports.runCards.runStatus = [sources](const QString&) { return sources->status; };
        // Keeps the callback for the test to fire and hands back the function that stops
        // following. Stopping clears the stored callback, so the check of `notify` below also
        // shows that the card is still following.
        ports.runCards.follow = [sources](std::function<void()> changed) {
            sources->notify = std::move(changed);
            return std::function<void()>([sources] { sources->notify = {}; });
        };
    });
    const QStringList& ensured = sources->ensured;
    extraction::ExtractionRunResult ran;
    ran.run = QStringLiteral("run-7");
    auto call = std::make_shared<DorvikLlmToolCall>("call-1", "fill_records", "{}");
    call->status = DorvikLlmToolCallStatus::success;
    call->result = std::any(ran);
    DorvikLlmMessage::AssistantParts parts;
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
    view.controller->conversation()->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    view.controller->conversation()->addMessage(DorvikLlmMessage::tool("call-1", "done", DorvikLlmTool("fill_records", "d", {}, {})));
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* content = view.content;
    ASSERT_TRUE(spinUntil([&] { return shown(content, "extractionRunCard"); }));
    // The list must match exactly: no other run was asked for, and this one not twice.
    EXPECT_EQ(ensured, QStringList{QStringLiteral("run-7")});
    EXPECT_FALSE(shown(content, "extractionRunPartial")) << "a run not known yet has no note";
    ASSERT_TRUE(bool(sources->notify));
    // The status is set before the callback is called, because the callback carries no value: it
    // only says that something changed, and the new status is fetched through `runStatus`. The
    // other way round, the card would read the old, empty status.
    sources->status = extraction::ExtractionRunStatus::partial;
    sources->notify();
    ASSERT_TRUE(spinUntil([&] { return shown(content, "extractionRunPartial"); }));
    EXPECT_EQ(findItem(content, QStringLiteral("extractionRunPartial"))->property("text").toString(),
              QStringLiteral("varnel.extraction.partial"));
    shoot(view.window, view.theme, "transcript-run-card-partial");
}

//! A question sent in a long conversation glides to a third of the panel and is held there
//! while its answer streams; the user's own scroll lets go.
TEST(AssistantView, HoldsTheNewQuestionInViewWhileItsAnswerStreams)
{
    HostWindow view;
    // Twenty exchanges of a question and an answer make the 40 rows waited for below, enough to
    // put the end of the list far from its start.
    addShortExchanges(view.controller->conversation(), 20);
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* content = view.content;
    QQuickItem* list = findItem(content, QStringLiteral("assistantTranscript"));
    ASSERT_TRUE(list);
    // Both conditions are needed: a list that is still empty can also claim to be at its end, and
    // the later checks rely on the view having opened at the bottom of the full transcript.
    ASSERT_TRUE(spinUntil([&] { return list->property("atYEnd").toBool() && list->property("count").toInt() == 40; }));
    // The anchor is not an item in the visual tree but an object in a property of the view, so it
    // is fetched from there. Its `state` goes from `idle` to `holding` after a send and back when
    // the user scrolls.
    auto* anchor = qvariant_cast<QObject*>(findItem(content, QStringLiteral("assistantView"))->property("anchor"));
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->property("state").toString(), QStringLiteral("idle"));

    view.host.send(QStringLiteral("And the deposit?"));
    ASSERT_TRUE(spinUntil([&] { return view.h.calls.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return anchor->property("state").toString() == QLatin1String("holding"); }, std::chrono::milliseconds(3000)));
    const auto bubbleY = [list] { return newestBubbleTop(list); };
    // The resting place is the top inset plus a third of what is left between the insets. With a
    // list 800 high, a top inset of 50 and a bottom inset of 150, that is 50 + 600 / 3 = 250. The
    // `max` keeps the share at zero when the insets take up more than the height, so the target
    // never goes above the top inset.
    const double rest = anchor->property("topInset").toDouble()
                        + std::max(0.0, list->height() - anchor->property("topInset").toDouble()
                                            - anchor->property("bottomInset").toDouble()) / 3;
    EXPECT_NEAR(bubbleY(), rest, 1.5) << "the new bubble rests a third of the way down";

    // The answer streams below it: the bubble stays.
    DorvikLlmMessage::AssistantParts partial;
    partial.content = "The deposit is two months of rent.\n\nIt is paid before you move in.";
    view.h.calls[0]->conversation->addMessage(DorvikLlmMessage::assistant(std::move(partial)));
    view.h.calls[0]->onStep();
    settle();
    // The bubble is already in place, so polling would succeed at once and miss a late move. A
    // fixed wait gives any animation time to shift it before it is measured again.
    QTest::qWait(100);
    EXPECT_NEAR(bubbleY(), rest, 1.5);
    EXPECT_EQ(anchor->property("state").toString(), QStringLiteral("holding"));

    // A wheel scroll of the transcript lets go.
    const QPoint centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    // One notch of a mouse wheel: an angle delta of 120 upwards, with no pixel delta and no scroll
    // phase, as a plain wheel reports it. It is sent to the window at the middle of the list, so
    // it takes the normal route through the scene instead of setting `contentY`, and counts as the
    // user's own scroll.
    QWheelEvent wheel(centre, view.window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.window, &wheel);
    EXPECT_TRUE(spinUntil([&] { return anchor->property("state").toString() == QLatin1String("idle"); }));
    // Ends the turn so that no request is left open when the window and its controller are torn
    // down.
    view.h.calls[0]->answer("The deposit is two months of rent.");
    settle();
}

//! A tap on a link chip of an answer hands its target to the view's handler; a tap beside
//! the chips hands nothing.
TEST(AssistantView, ATapOnALinkChipFollowsItsTarget)
{
    ViewWindow view;
    QVariantList blocks;
    // The predicate accepts every link target, so `app:chats` is kept as a link. Each block is
    // moved into a variant, because the QML side receives them as a list of variants.
    for (MarkdownBlock& block : MarkdownTextUtil::build(QStringLiteral("See [Open Chats](app:chats) for the brokers, and more words after."),
                                                        [](const QString&) { return true; }))
        blocks << QVariant::fromValue(std::move(block));
    // Must come before `open`, as the QML there binds `blocks` to this name while it is being
    // created.
    view.engine.rootContext()->setContextProperty(QStringLiteral("testBlocks"), blocks);
    // `followed` is given a new array with `concat` at each call instead of being pushed to,
    // because a change inside a `var` array does not notify while an assignment does.
    ASSERT_TRUE(view.open(R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 400
    height: 200
    visible: true
    property var followed: []
    // In a list, as in the transcript, whose flick must not take the tap.
    ListView {
        anchors.fill: parent
        model: 1
        delegate: MarkdownTextView {
            width: 380
            blocks: testBlocks
            text: "See Open Chats"
            linkHandler: function (target) { followed = followed.concat([target]) }
        }
    }
}
)")) << view.error;
    settle();
    QQuickItem* block = findItem(view.content, QStringLiteral("markdownBlock_paragraph"));
    ASSERT_TRUE(block);
    std::optional<QPointF> on;
    // Where the chip lands depends on the font, so the block is searched on a grid of 2 px, row by
    // row, asking `linkAt` at each point. Both loops end at the first hit. As that hit is at the
    // chip's upper left edge, the tap goes 4 px right and 2 px down from it: a hit at (31, 5) is
    // tapped at (35, 7).
    for (qreal y = 1; y < block->height() && !on; y += 2)
        for (qreal x = 1; x < block->width() && !on; x += 2) {
            QString link;
            QMetaObject::invokeMethod(block, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (link == QLatin1String("app:chats"))
                on = QPointF(x + 4, y + 2);
        }
    ASSERT_TRUE(on) << "the chip is drawn as a link (" << block->width() << "x" << block->height() << ")";
    // The point (2, 2) lies on the first word of the paragraph, before the chip. It is tapped
    // first, so that an empty list can only mean that plain words follow nothing.
    QTest::mouseClick(view.window, Qt::LeftButton, {}, block->mapToScene(QPointF(2, 2)).toPoint());
    settle();
    EXPECT_TRUE(view.root->property("followed").toStringList().isEmpty()) << "a tap on plain words follows nothing";
    QTest::mouseClick(view.window, Qt::LeftButton, {}, block->mapToScene(*on).toPoint());
    settle();
    EXPECT_EQ(view.root->property("followed").toStringList(), QStringList{QStringLiteral("app:chats")});
}

//! Over a conversation of 300 messages (searches, proposed changes, fills, long answers): the
//! new question glides and is held, a fill that finishes meanwhile wipes its card in once, and
//! scrolling back through the whole transcript and down again moves every row by just the
//! scroll, with the card shown at once.
TEST(AssistantView, ALongTranscriptHoldsTheQuestionWipesInTheNewCardAndScrollsBackWithoutJumps)
{
    HostWindow view;
    const ConversationPtr conversation = view.controller->conversation();
    fillConversation(conversation, 300);
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* list = findItem(view.content, QStringLiteral("assistantTranscript"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(spinUntil([&] { return list->property("atYEnd").toBool(); }));
    auto* anchor = qvariant_cast<QObject*>(findItem(view.content, QStringLiteral("assistantView"))->property("anchor"));
    const auto state = [anchor] { return anchor->property("state").toString(); };

    view.host.send(QStringLiteral("And this week?"));
    ASSERT_TRUE(spinUntil([&] { return view.h.calls.size() == 1; }));
    // The glide has to be seen as a state of its own before the hold; a view that jumped straight
    // to `holding` would fail here. It also lets the picture below be taken under way.
    ASSERT_TRUE(spinUntil([&] { return state() == QLatin1String("gliding"); }, std::chrono::milliseconds(3000)));
    shoot(view.window, view.theme, "transcript-long-glide");
    ASSERT_TRUE(spinUntil([&] { return state() == QLatin1String("holding"); }, std::chrono::milliseconds(3000)));

    // A fill ends while the answer streams: its card is the last message and wipes in.
    DorvikLlmMessage::AssistantParts partial;
    partial.content = weekAnswer(99);
    view.h.calls[0]->conversation->addMessage(DorvikLlmMessage::assistant(std::move(partial)));
    // Added after the partial answer, so the card is the last row while the turn is still open.
    // Both go into the conversation before `onStep()` and `refresh()`, which then announce them
    // together.
    view.h.calls[0]->conversation->addMessage(
        VarnelFillFinishedMessage::make("done", QStringLiteral("run-new"), {"Orders"}));
    view.h.calls[0]->onStep();
    view.host.refresh();
    // Finds the wipe of a finished-fill card on screen. It walks the visual tree, and from each
    // visible card climbs to the nearest ancestor that directly owns an `arrivalWipe`, which is
    // the card's row. A later match replaces an earlier one, and null comes back when there is
    // none. The walk is held in a `std::function` because a lambda cannot call itself by its
    // `auto` name.
    const auto newestWipe = [&]() -> QObject* {
        QObject* found = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("varnelFillFinished") && item->isVisible()) {
                QQuickItem* row = item;
                while (row && !row->findChild<QObject*>(QStringLiteral("arrivalWipe"), Qt::FindDirectChildrenOnly))
                    row = row->parentItem();
                // Rows whose top is at or above the list's top edge are passed over, so older
                // cards still built above the view are not taken for the new one.
                if (row && row->mapToItem(list, QPointF()).y() > 0)
                    found = row->findChild<QObject*>(QStringLiteral("arrivalWipe"), Qt::FindDirectChildrenOnly);
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(list);
        return found;
    };
    QObject* wipe = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (wipe = newestWipe()) != nullptr; }));
    // Checked right after the card is found, as `playing` is what tells a new card from one that
    // was there before; the same property must be false at the end of the test.
    EXPECT_TRUE(wipe->property("playing").toBool()) << "the new card wipes in";
    ASSERT_TRUE(spinUntil([&] { return wipe->property("masking").toBool(); }, std::chrono::milliseconds(3000)));
    shoot(view.window, view.theme, "transcript-long-wipe");
    ASSERT_TRUE(spinUntil([&] { return wipe->property("progress").toDouble() >= 1; }, std::chrono::milliseconds(3000)));
    view.h.calls[0]->answer("That is all for this week.");
    settle();

    // Back through the whole transcript and down again: each step moves the rows by the step.
    const auto stepBy = [&](double d) {
        const double before = list->property("contentY").toDouble();
        // A row in the middle of the view (a point between rows names none).
        int index = -1;
        // `indexAt` works in content coordinates, so the scroll offset is added to the point in
        // the view. It gives -1 between rows, and the loop then tries 4 px further down until it
        // meets a row or the lower edge.
        for (qreal y = list->height() / 2; index < 0 && y < list->height(); y += 4)
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index),
                                      Q_ARG(qreal, list->width() / 2), Q_ARG(qreal, before + y));
        QQuickItem* row = nullptr;
        if (index >= 0)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        // The row's place in the view: its y in the content less the scroll offset. A row at 5000
        // with the content at 4800 is shown at 200.
        const double shownAt = row ? row->y() - before : 0;
        list->setProperty("contentY", before + d);
        settle();
        const double after = list->property("contentY").toDouble();
        // The row is asked for again by its index, because the pointer from before the step may
        // belong to a delegate the list has let go.
        QQuickItem* again = nullptr;
        if (index >= 0)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, again), Q_ARG(int, index));
        EXPECT_TRUE(again) << "row " << index << " stays built across a step";
        if (again) {
            // Uses the distance really scrolled, which is shorter than `d` near the ends. With the
            // row shown at 200 and the content going from 4800 to 4560, the step is -240 and the
            // row must now be at 440, within 1 px. A row above that changed its height on being
            // built would push this one away and show up here.
            EXPECT_NEAR(again->y() - after, shownAt - (after - before), 1.0) << "row " << index << " jumped";
        }
        // False means the list did not move, which ends the loops below even when the list does
        // not report being at its edge.
        return after != before;
    };
    // The user's wheel lets go of the held question first.
    const QPoint centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    QWheelEvent wheel(centre, view.window->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.window, &wheel);
    ASSERT_TRUE(spinUntil([&] { return state() == QLatin1String("idle"); }));
    settle();
    // What the way back shows: results cards with their matches, proposed changes, fills.
    QSet<QString> passed;
    // True when an item of that name lies whole within the middle half of the list. With a list
    // 800 high, its top must be at 200 or below and its bottom at 600 or above that, so an item
    // taller than half the list never counts. Hidden items are skipped with all their children.
    std::function<bool(QQuickItem*, const QString&)> inView = [&](QQuickItem* item, const QString& name) {
        if (!item->isVisible())
            return false;
        const double y = item->mapToItem(list, QPointF()).y();
        // Clear of the header and the input box.
        if (item->objectName() == name && y >= list->height() / 4 && y + item->height() <= list->height() * 3 / 4)
            return true;
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem* child) { return inView(child, name); });
    };
    const auto tally = [&] {
        // Each name is recorded and photographed only the first time it comes into the middle; the
        // set keeps later steps from searching for it again.
        for (const char* name : {"recordSearchTableRow", "assistantEditCard", "varnelFillFinished"})
            if (!passed.contains(QString::fromLatin1(name)) && inView(list, QString::fromLatin1(name))) {
                passed << QString::fromLatin1(name);
                shoot(view.window, view.theme, (std::string("transcript-long-back-") + name).c_str());
            }
    };
    int steps = 0;
    // The conditions are tried from left to right, so the step is taken last, and only while the
    // start is not reached and fewer than 400 steps are used. At 240 px each that bounds the way
    // back at 96,000 px, so a list that never arrives fails below instead of hanging.
    while (!list->property("atYBeginning").toBool() && steps++ < 400 && stepBy(-240))
        tally();
    EXPECT_TRUE(list->property("atYBeginning").toBool()) << "the scroll reached the first message";
    EXPECT_EQ(passed.size(), 3) << qPrintable(QStringList(passed.values()).join(QLatin1Char(' ')));
    steps = 0;
    while (!list->property("atYEnd").toBool() && steps++ < 400 && stepBy(240)) {}
    ASSERT_TRUE(list->property("atYEnd").toBool());
    // Looked up afresh, as the scroll to the start may have destroyed the earlier row and the wipe
    // with it. What is found now can be a newly built row for the same message, and it must not
    // play the arrival again.
    ASSERT_TRUE(spinUntil([&] { return (wipe = newestWipe()) != nullptr; }));
    EXPECT_FALSE(wipe->property("playing").toBool()) << "scrolled back into view, the card shows at once";
    EXPECT_DOUBLE_EQ(wipe->property("progress").toDouble(), 1);
    shoot(view.window, view.theme, "transcript-long-end");
}

//! At its end a long transcript shows the footer's last lines (the disclaimer, the mascot and
//! the thumbs) above the input box, not under it, also after a jump back to the end from its
//! start, where the list knows the heights of the rows at the end only once it built them.
TEST(AssistantView, TheEndOfALongTranscriptStandsAboveTheInputBox)
{
    HostWindow view;
    fillConversation(view.controller->conversation(), 60);
    ASSERT_TRUE(view.open()) << view.error;
    QQuickItem* list = findItem(view.content, QStringLiteral("assistantTranscript"));
    QQuickItem* box = findItem(view.content, QStringLiteral("varnelInputBox"));
    ASSERT_TRUE(list && box);
    QQuickItem* idleRow = nullptr;
    // The lookup is inside the poll, as the row may not exist at first. The pointer it leaves
    // behind is the one measured by the checks below.
    ASSERT_TRUE(spinUntil([&] {
        idleRow = findItem(view.content, QStringLiteral("assistantIdleRow"));
        return idleRow && idleRow->isVisible() && list->property("atYEnd").toBool();
    }));
    settle();
    // Makes sure the case is a real one: with a transcript that fits the window, nothing could end
    // up under the box.
    ASSERT_GT(list->property("contentHeight").toDouble(), 3 * list->height()) << "the transcript scrolls";
    QQuickItem* disclaimer = findItem(view.content, QStringLiteral("assistantDisclaimer"));
    ASSERT_TRUE(disclaimer && disclaimer->isVisible());
    const auto bottomOf = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
    // Checks both sides: nothing reaches below the box's top, and the idle row ends less than 80
    // px above it. With the top at 700, the row's bottom must lie above 620 and up to 700. Without
    // the lower limit, a list left far from its end would pass. The box is measured at each call,
    // as it may have moved.
    const auto expectAboveTheBox = [&](const char* when) {
        const double boxTop = box->mapToScene(QPointF()).y();
        EXPECT_LE(bottomOf(disclaimer), boxTop) << when;
        EXPECT_LE(bottomOf(idleRow), boxTop) << when;
        EXPECT_GT(bottomOf(idleRow), boxTop - 80) << when << ": the end stands just above the box";
    };
    expectAboveTheBox("opened at its end");
    // The jump to the start lets the list drop the rows at the end, so that `revealEnd` has to
    // find the end again from estimated heights.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    settle();
    QMetaObject::invokeMethod(findItem(view.content, QStringLiteral("assistantView")), "revealEnd");
    settle();
    expectAboveTheBox("back at its end");
    shoot(view.window, view.theme, "transcript-long-idle-end");
}

//! A question with its answer stays one line: both whole when they fit; when not, the
//! question gives way to half the line and the answer is cut after it.
TEST(AssistantView, AQuestionAndItsAnswerShareOneLine)
{
    ViewWindow view;
    ASSERT_TRUE(view.open(R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 400
    height: 200
    visible: true
    property alias line: line
    VarnelQaLine {
        id: line
        width: 300
        question: "Which flat?"
        answer: "Loft"
    }
}
)")) << view.error;
    settle();
    QQuickItem* line = qvariant_cast<QQuickItem*>(view.root->property("line"));
    QQuickItem* asked = findItem(line, QStringLiteral("assistantExchangeQuestion"));
    QQuickItem* given = findItem(line, QStringLiteral("assistantExchangeAnswer"));
    ASSERT_TRUE(asked && given);
    EXPECT_FALSE(asked->property("truncated").toBool());
    EXPECT_FALSE(given->property("truncated").toBool());
    // The answer's x equals the question's width, so the two stand side by side without a gap
    // beyond the 1 px allowed.
    EXPECT_NEAR(given->x(), asked->width(), 1) << "the answer follows the question on its line";
    EXPECT_NE(asked->property("color"), given->property("color")) << "the question is muted, the answer is not";

    line->setProperty("question", QStringLiteral("Which of the flats on Harbour Street should I look at first, and why?"));
    line->setProperty("answer", QStringLiteral("The loft above the bakery with the large windows, and then the studio"));
    settle();
    // Half of the line's 300 px. The answer is long as well, so neither can take room the other
    // leaves free.
    EXPECT_NEAR(asked->width(), 150, 1) << "a long question gives way to half the line";
    EXPECT_TRUE(asked->property("truncated").toBool());
    EXPECT_TRUE(given->property("truncated").toBool());
    // The line's 300 px plus 1 px for rounding; together with the equal heights below, this shows
    // that nothing wraps or runs out of the line.
    EXPECT_LE(asked->width() + given->width(), 301);
    EXPECT_DOUBLE_EQ(asked->height(), given->height()) << "one line each";
}

//! The activity line's fold toggle says what a press does: show the work in progress, or
//! fold it away again.
TEST(AssistantView, TheActivityToggleIsNamedByWhatItDoes)
{
    ::pellum::test::ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 400
    height: 200
    visible: true
    property alias footer: footer
    AssistantActivity {
        id: footer
        width: 400
        activity: QtObject {
            property string activityText: "Reading"
            property string workedText: ""
            property string mood: "thinking"
            property var footerLines: ["Read chats"]
            property bool footerExpanded: false
            function toggleFooter() { footerExpanded = !footerExpanded }
        }
        texts: QtObject { function t(key) { return "T:" + key } }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/assistant-activity-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    settle();
    QQuickItem* toggle = findItem(content, QStringLiteral("assistantActivityToggle"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isVisible());
    // Reads the name again at each call through the attached property, so the second check sees
    // the value after the press and not a stored copy.
    const auto name = [&] { return QQmlProperty::read(toggle, QStringLiteral("Accessible.name"), qmlContext(toggle)).toString(); };
    EXPECT_EQ(name(), QStringLiteral("T:a11y.expand"));
    QMetaObject::invokeMethod(toggle, "press");
    settle();
    EXPECT_EQ(name(), QStringLiteral("T:a11y.collapse"));
    EXPECT_EQ(unnamedIconButtons(content), QStringList());
}

//! The ask card's own-answer field follows the ask's draft as the question state changes it.
TEST(AssistantView, TheOwnAnswerFieldFollowsTheDraftOfTheAsk)
{
    ::pellum::test::ScopedTheme theme;
    dorvik::varnel::test::VarnelHarness h;
    // Lets the message below complete on its own. Without it, awaiting `sendMessage` would need
    // the test to answer the request in between.
    h.autoAnswer = "Noted.";
    std::unique_ptr<VarnelController> controller = h.started();
    AssistantHost::Ports ports;
    ports.controller = [&]() -> VarnelController& { return *controller; };
    AssistantHost host(ports);
    ::pellum::test::await(controller->sendMessage(QStringLiteral("help")));
    const ConversationPtr conversation = controller->conversation();
    // One question with two options, in the shape the ask tool takes. The same arguments go as
    // text into the call shown in the transcript and as JSON into the tool's handler.
    const Json arguments{{"questions", Json::array({Json{{"question", "Which flat?"},
                                                         {"options", Json::array({Json{{"label", "Loft"}},
                                                                                  Json{{"label", "Studio"}}})}}})}};
    const DorvikLlmTool& tool = controller->askUserTool();
    // The id `ask-1` is used again in the handler call below, so the waiting question belongs to
    // this call. The message holding the call is added first, which gives the handler a
    // conversation that already contains it.
    auto call = std::make_shared<DorvikLlmToolCall>("ask-1", tool.name(), arguments.dump());
    DorvikLlmMessage::AssistantParts parts;
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    ::pellum::test::await(tool.handler()("ask-1", arguments, {}, conversation));

    QQmlEngine engine;
    std::unique_ptr<QObject> root = viewOver(engine, theme, host, "qrc:/assistant-ask-test.qml");
    ASSERT_TRUE(root);
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantCardOwn"); }));
    auto ownText = [&] { return findItem(content, QStringLiteral("assistantCardOwn"))->property("text").toString(); };

    host.question()->setOwnAnswer(QStringLiteral("the big one"));
    EXPECT_TRUE(spinUntil([&] { return ownText() == QLatin1String("the big one"); }));
    // Choosing an option and writing an answer of one's own exclude each other. The tick clears
    // the draft in the question state, and the field on the card must follow, although it was last
    // filled from the same state.
    host.question()->tick(0);
    EXPECT_TRUE(spinUntil([&] { return ownText().isEmpty(); })) << "a tick clears the own answer on the card too";

    // The box keeps to the card's width as the window narrows and widens, its words
    // wrapping, without going round its own width.
    ::pellum::test::LogCapture log;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    host.question()->setOwnAnswer(QStringLiteral("the big one, with the balcony over the yard and the second bedroom"));
    // Goes narrower, wider and back to the usual 560 px with a draft long enough to wrap, settling
    // at each width. A box whose width depended on its own wrapped text would log a binding loop
    // on the way, which the log opened above collects.
    for (const int width : {320, 900, 400, 560}) {
        window->resize(width, 800);
        settle();
    }
    QQuickItem* box = findItem(content, QStringLiteral("assistantCardOwnBox"));
    ASSERT_TRUE(box);
    EXPECT_LE(box->mapToScene(QPointF(box->width(), 0)).x(), window->width());
    // A card made anew over a written answer, as the narrow shell's sheet makes it.
    QQmlEngine again;
    // A second engine over the same host, so this card starts with the long draft already in the
    // question state instead of receiving it as a change. The first view stays open beside it.
    std::unique_ptr<QObject> second = viewOver(again, theme, host, "qrc:/assistant-ask-again-test.qml");
    ASSERT_TRUE(second);
    QQuickItem* secondContent = qobject_cast<QQuickWindow*>(second.get())->contentItem();
    ASSERT_TRUE(spinUntil([&] { return shown(secondContent, "assistantCardOwn"); }));
    settle();
    // The lines are joined and compared with an empty text instead of being counted, so a failure
    // prints the loops themselves.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Binding loop")).join(QLatin1Char('\n')).toStdString(), "");
}

//! The steps suggest_next offered show under the reply once the run ended, as a card titled
//! by their question whose first action is the main one, above the disclaimer; a click opens
//! the place.
TEST(AssistantView, SuggestedStepsShowUnderTheReplyAsButtons)
{
    ::pellum::test::ScopedTheme theme;
    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> controller = h.started();
    QStringList opened;
    AssistantHost::Ports ports;
    ports.controller = [&]() -> VarnelController& { return *controller; };
    ports.appLinks = assistant_host_fixture::recordingLinks(opened);
    AssistantHost host(ports);

    QQmlEngine engine;
    std::unique_ptr<QObject> root = viewOver(engine, theme, host, "qrc:/assistant-suggest-test.qml");
    ASSERT_TRUE(root);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();

    host.send(QStringLiteral("suggest what I could do"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    const ConversationPtr conversation = h.calls[0]->conversation;
    // One step of each kind: the first opens a place in the app, the second says a text. Two are
    // needed to check that only the first is the main one.
    const Json arguments = Json::parse(R"({"ask":"Where next?","steps":[{"label":"Open chats","open":"app:chats"},)"
                                       R"({"label":"What can you do?","says":"What can you do?"}]})");
    const DorvikLlmTool tool = controller->suggestNextTool();
    ::pellum::test::await(tool.handler()("suggest-1", arguments, {}, conversation));
    settle();
    // The tool has already delivered its steps, so this shows that the running turn is what holds
    // them back; they appear once the answer below ends it.
    EXPECT_FALSE(shown(content, "assistantSuggestions")) << "hidden while the run goes";
    h.calls[0]->answer("Here are two ways on.");
    // Waits for the second step, which can only be there when the first is too, and for the
    // welcome layer to be gone, so that the positions are measured in the final layout.
    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantSuggestion1") && !shown(content, "varnelWelcomeLayer"); }));
    settle();

    QQuickItem* card = findItem(content, QStringLiteral("assistantSuggestions"));
    ASSERT_NE(card, nullptr);
    QQuickItem* ask = findItem(card, QStringLiteral("assistantCardTitle"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->property("text").toString(), QStringLiteral("Where next?"));
    QQuickItem* open = findItem(content, QStringLiteral("assistantSuggestion0"));
    QQuickItem* says = findItem(content, QStringLiteral("assistantSuggestion1"));
    EXPECT_EQ(open->property("label").toString(), QStringLiteral("Open chats"));
    EXPECT_TRUE(open->property("primary").toBool()) << "the first step is the main one";
    EXPECT_EQ(says->property("label").toString(), QStringLiteral("What can you do?"));
    EXPECT_FALSE(says->property("primary").toBool());
    // The card, then the disclaimer, then the mascot asleep.
    QQuickItem* disclaimer = findItem(content, QStringLiteral("assistantDisclaimer"));
    QQuickItem* buddy = findItem(content, QStringLiteral("assistantIdleBuddy"));
    ASSERT_TRUE(disclaimer && buddy);
    EXPECT_TRUE(disclaimer->isVisible());
    EXPECT_LE(card->width(), 500);
    // In a panel narrower than the card's widest, the card keeps inside it.
    window->setWidth(420);
    settle();
    // Measured in the scene: the card's right edge must be at least 8 px from the window's, so at
    // 420 px it may reach 412 at most. The width goes back to 560 px before the vertical order is
    // measured.
    EXPECT_LE(card->mapToScene(QPointF(card->width(), 0)).x(), window->width() - 8) << "the card stays inside the panel";
    window->setWidth(560);
    settle();
    const qreal cardBottom = card->mapToScene(QPointF(0, card->height())).y();
    // At least 12 px between the card and the disclaimer, with half a pixel allowed for rounding.
    EXPECT_GE(disclaimer->mapToScene(QPointF(0, 0)).y(), cardBottom + 12 - 0.5);
    EXPECT_GT(buddy->mapToScene(QPointF(0, 0)).y(), disclaimer->mapToScene(QPointF(0, disclaimer->height())).y());
    shoot(window, theme, "assistant-suggestions");

    ::pellum::test::clickCentre(window, open);
    // The link is recorded in `opened` as a target of the app's navigation: `app:chats` in the
    // step has become a move to the chat page. Comparing the whole list also shows that one click
    // opens it once.
    EXPECT_TRUE(spinUntil([&] { return opened == QStringList{QStringLiteral("go /home/chat")}; }));
}

//! The seeded Orders collection with more fields and the long descriptions a real
//! workspace writes.
collection::Collection largeOrders()
{
    using collection::FieldType;
    using dorvik::varnel::test::makeField;
    collection::Collection orders = dorvik::varnel::test::ordersCollection();
    std::vector<collection::SchemaFieldPtr> fields = orders.fields();
    const QString c = orders.uid();
    const char* extra[][2] = {
        {"Delivery address", "Where the finished piece goes, as the customer writes it in the chat, with the building and "
                             "flat number when they give one; the workshop address when they collect it themselves."},
        {"Wood", "The timber the customer picked from the samples we send: oak, walnut or pine, as they call it; empty "
                 "until they have chosen."},
        {"Deposit", "What the customer paid up front to start the work, read from the transfer screenshot or their message "
                    "saying they paid."},
        {"Notes", "Anything the workshop must remember about the order that has no column of its own: stairs at the "
                  "delivery address, a child's name to carve, a gift to wrap."},
    };
    // Numbering goes on after the seeded fields, and the number serves both for the id and for the
    // position. If the collection had six fields, the extra ones would be `f-x6` to `f-x9` at
    // positions 6 to 9, so neither clashes with a seeded field.
    int index = static_cast<int>(fields.size());
    for (const auto& [name, description] : extra)
        fields.push_back(makeField(FieldType::text, QStringLiteral("f-x%1").arg(index), c, index, QString::fromUtf8(name),
                                   "{}", QString::fromUtf8(description))), ++index;
    collection::Collection::Changes changes;
    // The seeded fields are part of this list, as it started as a copy of them, and the four extra
    // ones follow.
    changes.fields = fields;
    return orders.copyWith(changes);
}

//! The assistant view over a controller whose collection edits reach a fake collection
//! service holding the large Orders collection.
class AssistantEditViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The local and the remote side start out equal, so a difference found later can only come
        // from an edit made in the test.
        collections.local = {largeOrders()};
        collections.remote = collections.local;
        VarnelControllerPorts controllerPorts = h.ports();
        controllerPorts.text = dorvik::varnel::test::tableText;
        controllerPorts.plural = dorvik::varnel::test::tablePlural;
        controllerPorts.collections = collections.ports();
        // All ports are set before this point, because they are moved into the controller here and
        // `controllerPorts` is not to be used afterwards.
        m_controller = std::make_unique<VarnelController>(std::move(controllerPorts));
        ::pellum::test::await(m_controller->initialize());
        AssistantHost::Ports ports;
        ports.controller = [this]() -> VarnelController& { return *m_controller; };
        ports.text = dorvik::varnel::test::tableText;
        ports.plural = dorvik::varnel::test::tablePlural;
        m_host = std::make_unique<AssistantHost>(ports);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        theme.giveTo(engine);
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), m_host.get());
        QQmlComponent component(&engine);
        component.setData(kViewQml, QUrl(QStringLiteral("qrc:/assistant-edit-test.qml")));
        root.reset(component.create());
        // A fatal failure in `SetUp` keeps the test body from running, so the tests may use
        // `window` and `content` without checking them.
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        content = window->contentItem();
    }

    //! Sends \a request and answers it, as the model would, with inspect_collection on
    //! Orders and update_collection with \a arguments, whose call the transcript shows.
    void propose(const QString& request, const char* arguments)
    {
        // The count is taken before sending, so the helper waits for one more request than there
        // was and also works when earlier turns have been made.
        const std::size_t before = h.calls.size();
        m_host->send(request);
        ASSERT_TRUE(spinUntil([&] { return h.calls.size() == before + 1; }));
        const ConversationPtr conversation = h.calls.back()->conversation;
        ::pellum::test::await(
            m_controller->edits().inspectCollectionTool().handler()("call_inspect", Json{{"collection", "Orders"}}, {}, conversation));
        // The arguments are parsed once and then used twice: as text in the call that the
        // transcript shows, and as JSON for the handler.
        const Json args = Json::parse(arguments);
        auto call = std::make_shared<DorvikLlmToolCall>("call_update", "update_collection", args.dump());
        DorvikLlmMessage::AssistantParts step;
        step.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        // The message goes in before the handler runs, and both use the id `call_update`, so the
        // proposal the handler makes finds its call in the conversation. The inspection before it
        // gets no message, and so only the update is shown.
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(step)));
        const ToolAnswer answer =
            ::pellum::test::await(m_controller->edits().updateCollectionTool().handler()("call_update", args, {}, conversation));
        // The call takes over the payload the handler gave, and only then is the turn ended with
        // an empty answer. The proposal is now waiting for the user with no request running.
        call->setSuccess(answer.payload);
        h.calls.back()->answer("");
        settle();
    }

    ::pellum::test::ScopedTheme theme;
    // The order of the members matters. They are destroyed in reverse, so the root and the engine
    // go before the host they point to, the host before the controller, and the controller before
    // the harness and the fake collections behind its ports.
    dorvik::varnel::test::FakeCollections collections;
    dorvik::varnel::test::VarnelHarness h;
    std::unique_ptr<VarnelController> m_controller;
    std::unique_ptr<AssistantHost> m_host;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* content = nullptr;
};

TEST_F(AssistantEditViewTest, DrawsAProposedChangeWithItsConfirmCardAndItsAppliedState)
{
    // How many records hold a value of the field to be removed, and of the option to be dropped.
    // The 236 comes back in the confirm card's title and in the field's row, the 41 only in the
    // row's line.
    collections.holding[QStringLiteral("f-weight")] = 236;
    collections.optionHolding[QStringLiteral("o-blue")] = 41;

    // One edit with each kind of change: a field added, a field removed, an option swapped for
    // another, and a setting changed. All of them are to be applied with a single write, which is
    // checked at the end.
    propose(QStringLiteral("Add a Due date field, drop the Blue option of Colour and remove Weight"),
            R"({"edits":[{"collection":"Orders","rule_unchanged_because":"Orders stay orders.",
        "add_fields":[{"name":"Due date","type":"date","description":"The day we promised the customer the piece, from the last message where a date was agreed; a new promise replaces the old one."}],
        "remove_fields":["Weight"],
        "update_fields":[{"field":"Colour","remove_options":["Blue"],"add_options":[{"label":"Charcoal","color":"charcoal"}]},
                         {"field":"Amount","currency":"USD"}]}]})");

    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantEditCard") && shown(content, "assistantCard"); }));
    auto* title = findItem(content, QStringLiteral("assistantCardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(),
              QStringLiteral("Apply changes to Orders? This deletes values from about 236 records."));
    auto* editTitle = findItem(content, QStringLiteral("assistantEditTitle"));
    ASSERT_NE(editTitle, nullptr);
    EXPECT_EQ(editTitle->property("text").toString(), QStringLiteral("Orders"));
    const AssistantRow* row = nullptr;
    // The loop does not stop at the first match, so the pointer ends up on the last edit row, the
    // newest proposal. It points into the model's rows and is only read before the window is drawn
    // again.
    for (const AssistantRow& r : m_host->transcript()->model()->rows()) {
        if (r.kind == QLatin1String("edit"))
            row = &r;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->expanded) << "the newest proposal starts open";
    // What each field's row says of the records, beside its name.
    QStringList texts;
    // The rows' details are maps that do not all have the same members. A missing one reads as an
    // empty string, which does no harm, since the list is only asked whether it contains given
    // lines.
    for (const QVariant& entry : row->details)
        for (const char* member : {"text", "note", "heldLine", "setting"})
            texts << entry.toMap().value(QString::fromLatin1(member)).toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Deletes its values on about 236 records")));
    EXPECT_TRUE(texts.contains(QStringLiteral("About 41 records hold a removed option. It stays there until they are "
                                              "filled again.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Was Currency: AED. Now Currency: USD.")));
    shoot(window, theme, "h112-edit-confirm");
    window->setWidth(360);
    settle();
    shoot(window, theme, "h112-edit-confirm-narrow");
    window->setWidth(560);

    // The first option of the confirm card applies the change. That closes the card and sends the
    // outcome to the model as the second request, the first being the one made in `propose`.
    m_host->question()->pick(0);
    EXPECT_TRUE(spinUntil([&] { return !shown(content, "assistantCard"); }));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; })) << "the applied text goes to the model";
    h.calls[1]->answer("Orders now has a Due date, and Weight is gone.");
    settle();
    auto* state = findItem(content, QStringLiteral("assistantEditState"));
    ASSERT_NE(state, nullptr);
    // An applied change needs no status line of its own.
    EXPECT_TRUE(spinUntil([&] {
        // The state is read from the model and not from the drawn text, because the line that
        // would name it is hidden once the change is applied. The first edit row decides; this
        // test makes only one.
        for (const AssistantRow& r : m_host->transcript()->model()->rows())
            if (r.kind == QLatin1String("edit"))
                return r.state == QLatin1String("applied");
        return false;
    }));
    EXPECT_FALSE(state->isVisible());
    EXPECT_EQ(collections.writes, 1);
    shoot(window, theme, "h112-edit-applied");
}

TEST_F(AssistantEditViewTest, DrawsTheFileFitCard)
{
    // Three records that would not fit the field once it holds a single file. Their number is what
    // the second card's title starts with.
    collections.misfitsByField[QStringLiteral("f-photos")] = {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")};

    propose(QStringLiteral("Let each order hold one photo only"),
            R"({"edits":[{"collection":"Orders","update_fields":[{"field":"Photos","multiple":false}]}]})");
    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantEditCard") && shown(content, "assistantCard"); }));
    // Confirms the change. Since there are records that do not fit, the confirm card gives way to
    // another question about their files instead of being the last word.
    m_host->question()->pick(0);
    auto* title = findItem(content, QStringLiteral("assistantCardTitle"));
    ASSERT_TRUE(spinUntil([&] {
        // The card is replaced, so the title is looked up at each poll; the item found before the
        // click may be the old one, or gone.
        title = findItem(content, QStringLiteral("assistantCardTitle"));
        return title && title->property("text").toString().startsWith(QStringLiteral("3 records hold more files in Photos"));
    }));
    shoot(window, theme, "h112-files-card");
    window->setWidth(360);
    settle();
    shoot(window, theme, "h112-files-card-narrow");
}

} // namespace assistant_view_test
} // namespace pellum::assistant::test

namespace pellum::assistant::test {
namespace assistant_plan_view_test {

using namespace assistant_host_fixture;
using assistant_view_test::shown;
using ::pellum::test::findItem;

//! The plan card drawn over the host: a tap on an entry's header folds it.
class AssistantPlanViewTest : public AssistantHostTest
{
protected:
    // Apart from the fixture's set-up, so that a test can put its plan into the host first and
    // have the view built over it. A failed assert in here leaves only this method, with `window`
    // still null, so the caller checks `window` before going on.
    void draw()
    {
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
        QQmlComponent component(&engine);
        component.setData(kViewQml, QUrl(QStringLiteral("qrc:/assistant-plan-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
    }
    // Collects the texts of all plan rows from the model, in order. Folding changes which entries
    // a row has, so this list shows the fold without looking at drawn items.
    QStringList planTexts() const
    {
        QStringList out;
        for (const AssistantRow& row : host->transcript()->model()->rows())
            if (row.kind == QLatin1String("plan"))
                for (const QVariant& entry : row.details)
                    out << entry.toMap().value(QStringLiteral("text")).toString();
        return out;
    }

    ::pellum::test::ScopedTheme theme;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(AssistantPlanViewTest, ATapOnAnEntrysHeaderFoldsItAndAnotherOpensIt)
{
    auto plan = std::make_shared<CollectionPlan>();
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order."), std::nullopt);
    // Marks the entry as changed, for which the card shows the updated mark checked below.
    orders.changed = true;
    plan->collections.push_back(orders);
    // The plan is in place before `draw`, so the card belongs to the first layout and does not
    // arrive later.
    showPlan(plan, std::nullopt);
    draw();
    ASSERT_TRUE(window);
    QQuickItem* content = window->contentItem();
    ASSERT_TRUE(spinUntil([&] { return shown(content, "assistantPlanEntry"); }));
    EXPECT_TRUE(shown(content, "assistantPlanEntryUpdated"));
    EXPECT_EQ(findItem(content, QStringLiteral("assistantPlanEntryTitle"))->property("text").toString(), QStringLiteral("1. Orders"));
    // An open entry: its rule under the section's label.
    const QStringList open{"1. Orders", host->t(QStringLiteral("varnel.collection.plan.rule_section")), "An order."};
    ASSERT_EQ(planTexts(), open);

    // The expected texts after each click. The entry starts open with three texts; the first click
    // leaves only `1. Orders`, and the second brings all three back.
    for (const QStringList& after : {QStringList{"1. Orders"}, open}) {
        // The rebuilt header once the card is laid out again and the list has moved to its end.
        settle();
        QQuickItem* header = nullptr;
        // Folding rebuilds the card, so the header is searched for anew in every round, and it
        // must have a width, or the click aimed at its middle would miss.
        ASSERT_TRUE(spinUntil([&] {
            header = findItem(content, QStringLiteral("assistantPlanEntry"));
            return header && header->isVisible() && header->width() > 0;
        }));
        // Far enough from the last click not to count as a double click.
        QTest::mouseClick(window, Qt::LeftButton, {}, header->mapToScene(QPointF(header->width() / 2, header->height() / 2)).toPoint(),
                          QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        EXPECT_TRUE(spinUntil([&] { return planTexts() == after; })) << planTexts().join(QStringLiteral(" | ")).toStdString();
    }
    assistant_view_test::shoot(window, theme, "plan-entries");
}

} // namespace assistant_plan_view_test
} // namespace pellum::assistant::test
