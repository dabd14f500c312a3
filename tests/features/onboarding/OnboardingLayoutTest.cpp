/*
 * Tests the logout action against the fake session, and the onboarding layout as real QML in a
 * window. The logout tests start the action and then complete or answer what it waits for by hand,
 * so the states in between can be checked. The layout tests find items by objectName and compare
 * their scene positions, which ties the layout to pixel distances at widths of 420 and 1280.
 */
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/onboarding/LogoutAction.h"
#include "tests/features/onboarding/OnboardingFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// Statically linked QML plugins have to be imported by name, or the import lines in the QML of
// show() find no module.
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)

namespace {

using namespace pellum;
using onboarding::LogoutAction;


TEST(LogoutActionTest, OneLogoutAtATimeThenSignIn)
{
    test::FakeOnboarding fake;
    LogoutAction action(fake.environment());
    QSignalSpy out(&action, &LogoutAction::signedOut);
    action.start();
    EXPECT_TRUE(action.running());
    // The first logout is still open, so this second start must not reach the session.
    action.start();
    EXPECT_EQ(fake.session->logouts, 1);
    fake.session->pendingLogout->complete();
    test::spinUntil([&] { return !action.running(); });
    EXPECT_EQ(out.count(), 1);
    const analytics::AnalyticsProperties* event = fake.event(QStringLiteral("user_signed_out"));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->value(QStringLiteral("surface")), QStringLiteral("onboarding"));
    EXPECT_EQ(event->value(QStringLiteral("reason")), QStringLiteral("user"));
}

TEST(LogoutActionTest, AFailedLogoutStaysAndCanBeTriedAgain)
{
    test::FakeOnboarding fake;
    fake.session->failLogout = true;
    LogoutAction action(fake.environment());
    QSignalSpy out(&action, &LogoutAction::signedOut);
    // The failure does not come out of run(): await() would rethrow it here. It shows in the
    // missing signedOut signal instead.
    test::await(action.run());
    EXPECT_FALSE(action.running());
    EXPECT_EQ(out.count(), 0);
    // Reaches the session a second time, so a failure leaves the action ready for use.
    test::await(action.run());
    EXPECT_EQ(fake.session->logouts, 2);
}

TEST(LogoutActionTest, UnsentChangesAskAndStayingKeepsTheUserSignedIn)
{
    test::FakeOnboarding fake;
    fake.session->unsent = 4;
    LogoutAction action(fake.environment());
    QSignalSpy out(&action, &LogoutAction::signedOut);
    action.start();
    // Only pending work is run here, as the action can't end before its question is answered.
    test::settle();
    EXPECT_EQ(action.unsentCount(), 4);
    EXPECT_TRUE(action.running());
    EXPECT_EQ(fake.session->logouts, 0) << "nothing is wiped while the question is open";
    // The answer false makes the session return before logout(), so there is neither a logout nor
    // a signal.
    action.answerUnsent(false);
    test::spinUntil([&] { return !action.running(); });
    EXPECT_EQ(action.unsentCount(), 0);
    EXPECT_EQ(fake.session->logouts, 0);
    EXPECT_EQ(out.count(), 0);

    // An earlier refusal is not remembered: the same 4 changes are asked about again, so asked
    // ends up as {4, 4}.
    action.start();
    test::settle();
    ASSERT_EQ(action.unsentCount(), 4);
    action.answerUnsent(true);
    test::settle();
    // Null until logout() has run, so this shows that the yes got through before the pointer is
    // used.
    ASSERT_TRUE(fake.session->pendingLogout);
    fake.session->pendingLogout->complete();
    test::spinUntil([&] { return !action.running(); });
    EXPECT_EQ(out.count(), 1);
    EXPECT_EQ(fake.session->asked, (std::vector<int>{4, 4}));
}

class OnboardingLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Positions are measured shortly after the window appears, so nothing should still be
        // moving.
        theme.setAnimated(false);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
    }
    // Returns a window 700 high that the caller owns, or null with a recorded failure if the QML
    // can't be created. Callers have to check for null before using it.
    std::unique_ptr<QQuickWindow> show(int width)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Pellum.Ui\nimport Pellum.Features.Onboarding\n"
                          "Window { width: " + QByteArray::number(width) + "; height: 700; visible: true\n"
                          " OnboardingLayout { anchors.fill: parent; title: \"auth.create_organization.title\"\n"
                          "  subtitle: \"auth.create_organization.subtitle\"; progress: 0.9; showBackButton: true\n"
                          "  Rectangle { objectName: \"form\"; width: parent.width; height: 80 }\n"
                          "  actions: Rectangle { objectName: \"action\"; width: parent ? parent.width : 0; height: 40 } } }",
                          QUrl());
        auto* window = qobject_cast<QQuickWindow*>(component.create());
        if (!window)
            ADD_FAILURE() << component.errorString().toStdString();
        // The condition is never true, so the event loop runs for the full 100 ms and the layout
        // gets its size before anything is measured.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
        return std::unique_ptr<QQuickWindow>(window);
    }
    // Declared before engine and so destroyed after it, since SetUp() hands the engine a pointer
    // to it.
    themes::Theme theme;
    QQmlEngine engine;
};

TEST_F(OnboardingLayoutTest, TheButtonsSitInTheBottomBarOnlyOnTheSmallestWindows)
{
    auto compact = show(420);
    ASSERT_TRUE(compact);
    QQuickItem* bar = test::findItem(compact->contentItem(), QStringLiteral("onboardingBottomBar"));
    QQuickItem* action = test::findItem(compact->contentItem(), QStringLiteral("action"));
    ASSERT_TRUE(bar && action);
    EXPECT_TRUE(bar->isVisible());
    const QPointF compactAt = action->mapToScene({0, 0});
    // The action is 40 high with 16 below it, so its top belongs at 700 - 40 - 16 = 644. With 2 of
    // slack it has to lie below 642.
    EXPECT_GT(compactAt.y(), 700 - 40 - 16 - 2);

    auto wide = show(1280);
    ASSERT_TRUE(wide);
    bar = test::findItem(wide->contentItem(), QStringLiteral("onboardingBottomBar"));
    action = test::findItem(wide->contentItem(), QStringLiteral("action"));
    QQuickItem* form = test::findItem(wide->contentItem(), QStringLiteral("form"));
    ASSERT_TRUE(bar && action && form);
    EXPECT_FALSE(bar->isVisible());
    const QPointF wideAt = action->mapToScene({0, 0});
    const QPointF formAt = form->mapToScene({0, 0});
    // Without the bar, the action follows the 80 high form after a space of 12: a form at y 300
    // puts it at 392.
    EXPECT_NEAR(wideAt.y(), formAt.y() + 80 + 12, 1);
    EXPECT_NEAR(action->width(), 450, 1);
    // Centred in the window: (1280 - 450) / 2 is 415, with 10 allowed to either side.
    EXPECT_NEAR(wideAt.x(), (1280 - 450) / 2.0, 10);
}

TEST_F(OnboardingLayoutTest, AnEmptySubtitleTextStillTakesItsLine)
{
    auto window = show(1280);
    ASSERT_TRUE(window);
    QQuickItem* progress = test::findItem(window->contentItem(), QStringLiteral("onboardingProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_DOUBLE_EQ(progress->property("value").toDouble(), 0.9);
    QQuickItem* form = test::findItem(window->contentItem(), QStringLiteral("form"));
    QQuickItem* logout = test::findItem(window->contentItem(), QStringLiteral("onboardingLogout"));
    QQuickItem* back = test::findItem(window->contentItem(), QStringLiteral("onboardingBack"));
    ASSERT_TRUE(form && logout && back);
    EXPECT_TRUE(back->isVisible());
    // progress 4 + 12 + title + 8 + an empty line + 12 before the form
    const double gap = form->mapToScene({0, 0}).y() - progress->mapToScene({0, 0}).y();
    // The fixed parts add up to 36. The title and the empty line have to bring more than 20 on
    // top, so the gap must exceed 56. It is a lower bound because text height depends on the font.
    EXPECT_GT(gap, 4 + 12 + 8 + 12 + 20);
}

} // namespace
