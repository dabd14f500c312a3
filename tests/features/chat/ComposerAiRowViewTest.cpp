// The composer's rewrite row on screen with scripted drafting: the pen's menu, the draft
// shimmering while it is rewritten, the result with its accept button, compose's
// instruction field, the empty result's hint, and the shimmer's animation and colours.
#include "core/async/Clock.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/composer/ComposerAiRewrite.h"
#include "features/chat/composer/ScriptedComposerDrafting.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QEasingCurve>
#include <QtQml/QJSValue>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlListReference>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace pellum;
using namespace pellum::test;
using chatui::ComposerAiRewrite;
using chatui::ScriptedComposerDrafting;
using std::chrono::milliseconds;

namespace {

// Loads the pen's menu, the row and the shimmer from short QML texts into a window and examines
// them through their properties and object names. show() wraps a text in a window whose properties
// take what the handlers deliver, so a pick, an accepted text or a close can be read back from the
// test. The ports feed the row scripted drafting and keep only the names of reported events.
// Replies are scripted before show(), because showing a row with a fixed action already starts its
// run. The fake clock decides when a delayed answer comes, while focus, new items and the sweep
// are awaited with spinUntil.
class ComposerAiRowViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything the QML needs is given to the engine before the first component is made: the
        // place of its modules, the theme, the texts and the ports.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        theme.giveTo(engine);
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
        ComposerAiRewrite::Ports ports;
        ports.drafting = [this]() -> std::shared_ptr<chatui::ComposerDrafting> { return drafting; };
        ports.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties&) {
            const std::string event = analytics::wireName(tracked).toStdString();
            reports << QString::fromStdString(event);
        };
        // The row's rewrite object is made on the QML side, so the ports reach it through the
        // engine and not through a constructor call in the test.
        ui::QmlProgramObjects::providePorts<ComposerAiRewrite>(engine, std::move(ports));
    }
    // Takes the window down while the engine, the texts and the drafting its items use are still
    // there.
    void TearDown() override { window.reset(); }

    //! A window holding \a body (QML) with the results of its handlers in its properties.
    QQuickItem* show(const QByteArray& body)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                          "Window { id: win; width: 600; height: 300; visible: true\n"
                          " property string acceptedText; property int closes: 0; property string picked\n"
                          + body + "\n}",
                          QUrl());
        // Stays null when the QML has errors or its root is not a window.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        // The check above records the failure but does not leave the function, so the null window
        // has to be turned away here. Callers then stop at their own ASSERT_TRUE.
        if (!window)
            return nullptr;
        settle();
        // The item described by the body is the window's first child. value(0) gives null for an
        // empty list where an index would be out of range.
        return window->contentItem()->childItems().value(0);
    }
    // Searches afresh at each call, so it can be polled for an item that appears later, as the
    // accept button does.
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }

    ScopedTheme theme;
    async::FakeClock clock;
    std::shared_ptr<ScriptedComposerDrafting> drafting = std::make_shared<ScriptedComposerDrafting>();
    QStringList reports;
    chat::EnglishChatTexts texts;
    // Declared after the texts it holds a pointer to and before the window, so it is destroyed
    // between the two.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// The %1 stands for the action's name. Both handlers write to the window, since the test has no
// other hold on what the row hands out.
const QByteArray kRow = " ComposerAiRow { id: row; width: win.width; action: \"%1\"; draft: \"i has sent it\"\n"
                        "  acceptHandler: text => win.acceptedText = text; closeHandler: () => win.closes++ }";

QByteArray rowOf(const char* action)
{
    // replace() changes the array it is called on, so it works on a copy and the constant keeps
    // its %1.
    return QByteArray(kRow).replace("%1", action);
}

TEST_F(ComposerAiRowViewTest, ThePenMenuListsTheFiveActionsAndHandsOnThePick)
{
    QQuickItem* pen = show(" ComposerAiPenMenu { pickHandler: action => win.picked = action }");
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->width(), 36);
    EXPECT_EQ(pen->height(), 36);
    QObject* menu = pen->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->property("tooltip").toString(), QStringLiteral("Compose with AI"));
    EXPECT_EQ(menu->property("menuRadius").toInt(), 20);
    // Gives C++ access to a QML list property, which could not be read as an ordinary value.
    const QQmlListReference entries(menu, "entries");
    ASSERT_EQ(entries.count(), 5);
    const QStringList labels{"Compose", "Proofread", "Friendly", "Professional", "Shorten"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(entries.at(i)->property("text").toString(), labels[i]);
    // Each entry picks its action, in the actions' order.
    for (int i = 0; i < 5; ++i) {
        // The handler is a JavaScript function kept in a property. Calling it directly tests what
        // the entry does without having to open the menu and aim a click.
        QJSValue press = entries.at(i)->property("pressHandler").value<QJSValue>();
        ASSERT_TRUE(press.isCallable());
        press.call();
        // Ties the order of the labels to the order of the names: entry 1, labelled Proofread,
        // must pick "proofread".
        EXPECT_EQ(window->property("picked").toString(), ComposerAiRewrite::actionNames()[i]);
    }
}

TEST_F(ComposerAiRowViewTest, ProofreadShimmersTheDraftThenShowsTheResultToAccept)
{
    drafting->script(ScriptedComposerDrafting::Reply::answer("I have sent it.", milliseconds(1500)));
    // When this returns the run has started but its 1500 ms have not, since only the test moves
    // the clock.
    QQuickItem* row = show(rowOf("proofread"));
    ASSERT_TRUE(row);
    QQuickItem* preview = item(QStringLiteral("aiPreview"));
    ASSERT_TRUE(preview);
    QObject* shimmer = preview->property("shimmer").value<QObject*>();
    ASSERT_TRUE(shimmer);
    EXPECT_EQ(row->property("phase").toString(), QStringLiteral("loading"));
    // While loading, the shimmer shows the user's own draft; the same item shows the answer later
    // on.
    EXPECT_EQ(shimmer->property("text").toString(), QStringLiteral("i has sent it"));
    EXPECT_TRUE(shimmer->property("shimmering").toBool());
    auto* sweep = shimmer->property("sweep").value<QObject*>();
    ASSERT_TRUE(sweep);
    EXPECT_TRUE(sweep->property("running").toBool());
    ASSERT_TRUE(item(QStringLiteral("aiComposeButton")));
    EXPECT_TRUE(item(QStringLiteral("aiComposeButton"))->property("busy").toBool());
    EXPECT_FALSE(item(QStringLiteral("aiInstructionField"))->isVisible());

    clock.advance(milliseconds(1500));
    settle();
    EXPECT_EQ(row->property("phase").toString(), QStringLiteral("reviewing"));
    EXPECT_EQ(shimmer->property("text").toString(), QStringLiteral("I have sent it."));
    EXPECT_FALSE(shimmer->property("shimmering").toBool());
    EXPECT_FALSE(sweep->property("running").toBool());
    // The band's resting place at the start of its path, so no part of a halted sweep stays over
    // the result.
    EXPECT_DOUBLE_EQ(shimmer->property("bandCentre").toDouble(), -1.6);
    // The button need not exist as soon as the phase changes, so the event loop is turned until it
    // can be found.
    ASSERT_TRUE(spinUntil([&] { return item(QStringLiteral("aiAcceptButton")) != nullptr; }));
    QQuickItem* accept = item(QStringLiteral("aiAcceptButton"));
    EXPECT_EQ(accept->property("tooltip").toString(), QStringLiteral("Accept"));
    QJSValue press = accept->property("pressHandler").value<QJSValue>();
    ASSERT_TRUE(press.isCallable());
    press.call();
    EXPECT_EQ(window->property("acceptedText").toString(), QStringLiteral("I have sent it."));
    EXPECT_EQ(reports, QStringList{"chat_draft_rewritten"});
}

TEST_F(ComposerAiRowViewTest, ComposeTakesItsInstructionInAFocusedFieldAndCancelCloses)
{
    QQuickItem* row = show(rowOf("compose"));
    ASSERT_TRUE(row);
    // No reply is scripted, as this row is closed before it asks for one.
    EXPECT_EQ(row->property("phase").toString(), QStringLiteral("instructing"));
    QQuickItem* field = item(QStringLiteral("aiInstructionField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("hint").toString(), QStringLiteral("Describe your change..."));
    // Focus may arrive some turns after the field is shown, so it is awaited and not read once.
    EXPECT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_FALSE(item(QStringLiteral("aiPreview"))->isVisible());
    QQuickItem* cancel = item(QStringLiteral("aiCancelButton"));
    ASSERT_TRUE(cancel);
    cancel->property("pressHandler").value<QJSValue>().call();
    // One press closes once; the row also reports its end although no draft was ever requested.
    EXPECT_EQ(window->property("closes").toInt(), 1);
    EXPECT_EQ(reports, QStringList{"chat_draft_rewritten"});
}

TEST_F(ComposerAiRowViewTest, AnEmptyResultShowsTheReviewHint)
{
    // An empty answer is still a result: the row goes on to review and does not fail.
    drafting->script(ScriptedComposerDrafting::Reply::answer(QString()));
    QQuickItem* row = show(rowOf("shorten"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(spinUntil([&] { return row->property("phase").toString() == QLatin1String("reviewing"); }));
    QObject* shimmer = item(QStringLiteral("aiPreview"))->property("shimmer").value<QObject*>();
    EXPECT_EQ(shimmer->property("text").toString(), QStringLiteral("Review your message..."));
    const QColor hint = shimmer->property("color").value<QColor>();
    // The hint stands where a result would, at 70 % opacity.
    EXPECT_NEAR(hint.alphaF(), 0.7, 0.01);
}

TEST_F(ComposerAiRowViewTest, TheShimmerSweepsFor980MsEasedOutWithThePartsColours)
{
    // Pure black, blue and white make each mix readable from single channels, as the colour checks
    // below do.
    QQuickItem* text = show(" ShimmerText { width: 300; text: \"Sweep\"; shimmering: true\n"
                            "  color: \"#000000\"; primaryColor: \"#0000ff\"; containerColor: \"#ffffff\" }");
    ASSERT_TRUE(text);
    auto* sweep = text->property("sweep").value<QObject*>();
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep->property("duration").toInt(), 980);
    EXPECT_EQ(sweep->property("loops").toInt(), -1); // Animation.Infinite
    EXPECT_EQ(sweep->property("from").toDouble(), 0);
    EXPECT_EQ(sweep->property("to").toDouble(), 1);
    EXPECT_EQ(sweep->property("easing").value<QEasingCurve>().type(), QEasingCurve::OutCubic);
    EXPECT_TRUE(sweep->property("running").toBool());
    // The band moves from -1.6 to +1.6 of the box.
    ASSERT_TRUE(spinUntil([&] { return text->property("bandCentre").toDouble() > -1.6; }));
    EXPECT_LE(text->property("bandCentre").toDouble(), 1.6);
    // Mid: the container 42 % towards the primary; centre: the primary 18 % towards the text.
    const QColor mid = text->property("midColor").value<QColor>();
    // From white to blue only red and green fall: 1 - 0.42 = 0.58 for red, while blue stays at 1.
    EXPECT_NEAR(mid.redF(), 0.58, 0.01);
    EXPECT_NEAR(mid.blueF(), 1.0, 0.01);
    const QColor centre = text->property("centreColor").value<QColor>();
    // From blue 18 % towards black: 1 - 0.18 = 0.82 for blue, and red is 0 in both colours.
    EXPECT_NEAR(centre.blueF(), 0.82, 0.01);
    EXPECT_NEAR(centre.redF(), 0.0, 0.01);
    EXPECT_EQ(text->property("transparentColor").value<QColor>().alpha(), 0);
    auto* label = text->property("label").value<QObject*>();
    // A long draft is cut after six lines with an ellipsis at its end, which bounds the height of
    // the text.
    EXPECT_EQ(label->property("maximumLineCount").toInt(), 6);
    EXPECT_EQ(label->property("elide").toInt(), int(Qt::ElideRight));

    // Off: the sweep stops and goes back to its start; on again: it runs again.
    text->setProperty("shimmering", false);
    settle();
    EXPECT_FALSE(sweep->property("running").toBool());
    EXPECT_DOUBLE_EQ(text->property("bandCentre").toDouble(), -1.6);
    // The band is hidden as well as stopped, so plain text remains.
    EXPECT_FALSE(findItem(text, QStringLiteral("shimmerBand"))->isVisible());
    // Switching on again shows that the stop above is not final and that the same sweep can be
    // restarted.
    text->setProperty("shimmering", true);
    settle();
    EXPECT_TRUE(sweep->property("running").toBool());
    EXPECT_TRUE(findItem(text, QStringLiteral("shimmerBand"))->isVisible());
}

} // namespace
