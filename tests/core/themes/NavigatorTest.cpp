/*
 * Checks popOrGo through a recording subclass whose canPop follows a settable depth, so one test
 * can drive both the fallback and the pop.
 */
#include "core/ui/Navigator.h"

#include <gtest/gtest.h>

namespace {

class RecordingNavigator : public pellum::ui::Navigator
{
public:
    bool canPop() const override { return m_depth > 0; }
    void pop() override { --m_depth; ++pops; }
    void go(const QString& location) override { visited << location; }

    int m_depth = 0;
    int pops = 0;
    QStringList visited;
};

TEST(Navigator, PopOrGoFallsBackWithoutHistory)
{
    RecordingNavigator nav;
    nav.popOrGo(QStringLiteral("/splash"));
    EXPECT_EQ(nav.visited, QStringList{QStringLiteral("/splash")});
    // With depth 1 the same call must pop and leave the list of visits alone.
    nav.m_depth = 1;
    nav.popOrGo(QStringLiteral("/splash"));
    EXPECT_EQ(nav.pops, 1);
    EXPECT_EQ(nav.visited.size(), 1);
}

} // namespace
