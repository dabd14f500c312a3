// The workspace switcher: its menu entries for one and two workspaces, and a switch that
// does nothing for the current workspace, waits for the unsent-changes answer and reports
// itself only once made.
#include "app/shell/WorkspaceSwitcher.h"
#include "tests/app/shell/ShellFakes.h"
#include "tests/support/AnalyticsChecks.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using app::WorkspaceSwitcher;

//! "kind:id[:current][:owner]" per entry.
QStringList summary(const QVariantList& entries)
{
    // An entry that lacks a key still gives a line: a missing text reads as empty and a missing
    // flag as false, so a divider without an id comes out as "divider:".
    QStringList out;
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        // The id may hold a colon of its own: kind "item" with id "workspace:w1" gives
        // "item:workspace:w1", and the flags are appended after that, current before owner.
        QString line = m.value(QStringLiteral("kind")).toString() + QLatin1Char(':') + m.value(QStringLiteral("id")).toString();
        if (m.value(QStringLiteral("current")).toBool())
            line += QStringLiteral(":current");
        if (m.value(QStringLiteral("owner")).toBool())
            line += QStringLiteral(":owner");
        out << line;
    }
    return out;
}

TEST(WorkspaceSwitcherTest, EntriesListTheWorkspacesThenADividerAndTheNewWorkspace)
{
    FakeAccounts accounts;
    accounts.workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}, true}};
    accounts.currentUid = QStringLiteral("w1");
    EXPECT_EQ(summary(WorkspaceSwitcher::menuEntries(accounts)),
              (QStringList{"item:workspace:w1:current:owner", "divider:", "item:createWorkspace"}));

    // The current workspace keeps its place in the list: w2 is current here and still comes
    // second, after w1.
    accounts.workspaces.push_back({QStringLiteral("w2"), QStringLiteral("Globex"), {}, false});
    accounts.currentUid = QStringLiteral("w2");
    const QVariantList entries = WorkspaceSwitcher::menuEntries(accounts);
    EXPECT_EQ(summary(entries), (QStringList{"item:workspace:w1:owner", "item:workspace:w2:current", "divider:",
                                             "item:createWorkspace"}));
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("roleKey")), QStringLiteral("settings.workspace.owner"));
    EXPECT_FALSE(entries[1].toMap().contains(QStringLiteral("roleKey"))) << "only the owned one says Owner";
    EXPECT_EQ(entries[1].toMap().value(QStringLiteral("label")), QStringLiteral("Globex"));
    EXPECT_EQ(entries[3].toMap().value(QStringLiteral("labelKey")), QStringLiteral("settings.nav.create_workspace"));
}

TEST(WorkspaceSwitcherTest, ASwitchIsReportedOnlyOnceMadeAndTheCurrentWorkspaceDoesNothing)
{
    auto accounts = std::make_shared<FakeAccounts>();
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}}, {QStringLiteral("w2"), QStringLiteral("Globex"), {}}};
    accounts->currentUid = QStringLiteral("w1");
    TrackedEvents tracked;
    const analytics::AnalyticsTrack track = tracked.port();
    // A reference to the list that tracked goes on filling, so each later check sees the events
    // recorded up to that point.
    const std::vector<TrackedEvent>& events = tracked.all();
    bool leave = false;
    // The answer is read from leave at each call, so setting leave to true further down changes
    // what this same callback replies. The number it is handed is ignored.
    const auto confirm = [&leave](int) { return Future<bool>::ready(leave); };

    // The answer is still "stay" here, so a false result alone would not show that w1 was
    // recognised as current. The empty call list does: the accounts were not even asked to switch.
    EXPECT_FALSE(await(WorkspaceSwitcher::switchTo(accounts, QStringLiteral("w1"), confirm, track)));
    EXPECT_TRUE(accounts->calls.isEmpty());
    EXPECT_TRUE(events.empty());

    // Staying with changes unsent switches nothing and reports nothing.
    accounts->unsentOnLeaving = 2;
    EXPECT_FALSE(await(WorkspaceSwitcher::switchTo(accounts, QStringLiteral("w2"), confirm, track)));
    EXPECT_EQ(accounts->currentUid, QStringLiteral("w1"));
    EXPECT_TRUE(events.empty());

    leave = true;
    EXPECT_TRUE(await(WorkspaceSwitcher::switchTo(accounts, QStringLiteral("w2"), confirm, track)));
    EXPECT_EQ(accounts->currentUid, QStringLiteral("w2"));
    // One event over the whole test, so the two refused attempts before it added none. The check
    // has to stop the test on failure because the next line reads events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (TrackedEvent{analytics::AnalyticsEvent::workspaceSwitched,
                                       {{QStringLiteral("org_uid"), "w2"}, {QStringLiteral("org_name"), "Globex"}}}));
}

} // namespace
} // namespace pellum::test
