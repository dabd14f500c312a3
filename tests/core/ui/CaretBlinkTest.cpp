/*
 * Checks that the caret's flash time, a style hint shared by the whole application, is 0 unless
 * the application is active and returns to the platform's value afterwards.
 */
#include "core/ui/CaretBlink.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

#include <gtest/gtest.h>

namespace pellum::ui {
namespace {

struct CaretBlinkTest : ::testing::Test
{
    QStyleHints* hints = QGuiApplication::styleHints();
    // Read when the fixture is built, before a test changes it, and after hints, which it needs.
    int platform = hints->cursorFlashTime();
    void TearDown() override { hints->setCursorFlashTime(platform); }
};

TEST_F(CaretBlinkTest, BlinksOnlyWhileTheApplicationIsActive)
{
    ASSERT_GT(platform, 0) << "the platform gives a blinking caret";
    CaretBlink blink;
    struct Case
    {
        Qt::ApplicationState state;
        int flashTime;
    };
    // Hidden is followed directly by Suspended, so the 0 already set must not be remembered as the
    // platform's value, or the last step would fail.
    for (const Case& c : {Case{Qt::ApplicationInactive, 0}, Case{Qt::ApplicationActive, platform},
                          Case{Qt::ApplicationHidden, 0}, Case{Qt::ApplicationSuspended, 0},
                          Case{Qt::ApplicationActive, platform}}) {
        blink.apply(c.state);
        EXPECT_EQ(hints->cursorFlashTime(), c.flashTime) << "state " << c.state;
    }
}

TEST_F(CaretBlinkTest, GivesThePlatformsFlashTimeBackWhenItGoes)
{
    {
        CaretBlink blink;
        blink.apply(Qt::ApplicationInactive);
        ASSERT_EQ(hints->cursorFlashTime(), 0);
    }
    EXPECT_EQ(hints->cursorFlashTime(), platform);
}

} // namespace
} // namespace pellum::ui
