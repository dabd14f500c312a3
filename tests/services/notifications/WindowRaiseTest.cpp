/*
 * Hides one QWindow and minimises another, then checks that bringForward leaves each visible and
 * no longer minimised.
 */
#include "app/window/WindowService.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtGui/QWindow>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

TEST(WindowBringForward, HiddenAndMinimisedWindowsAreShownAgain)
{
    for (const bool minimise : {false, true}) {
        QWindow window;
        window.resize(320, 240);
        if (minimise)
            window.showMinimized();
        else
            window.hide();
        // The hide or minimise has to settle first, so that bringForward starts from that state.
        test::settle();
        app::WindowService::bringForward(window);
        test::settle();
        EXPECT_TRUE(window.isVisible()) << minimise;
        EXPECT_FALSE(window.windowStates().testFlag(Qt::WindowMinimized)) << minimise;
    }
}

} // namespace
} // namespace pellum::test
