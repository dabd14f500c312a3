/*
 * Checks three steps of acting on selected chat messages: which actions a selection enables, which
 * of its messages may be deleted, and how the deletion runs through them. The messages come from
 * one helper that numbers them from the oldest. Enablement and the deletable filter are judged
 * from the values passed in, while the deletion works against a fake backend that records
 * redactions and counted events.
 */
#include "features/chat/controllers/ChatSelectionActions.h"

#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using chatui::ChatSelectionActions;

namespace {

// Ids start again at $m0 in every call, and each message is one second later than the one before
// it.
std::vector<chat::ChatEvent> messages(int count, const QString& sender = kMe,
                                      chat::ChatSendStatus status = chat::ChatSendStatus::delivered)
{
    std::vector<chat::ChatEvent> out;
    const qint64 now = QDateTime::currentSecsSinceEpoch() - 1'700'000'000;
    for (int i = 0; i < count; ++i)
        out.push_back(message(QStringLiteral("$m%1").arg(i), now - 3600 + i, sender, status));
    return out;
}

TEST(ChatSelectionActions, EnablementFollowsTheSelection)
{
    const chat::ChatRoom room(kRoom);
    struct Case
    {
        const char* what;
        std::vector<chat::ChatEvent> selected;
        std::optional<chat::ChatRoom> room;
        ChatSelectionActions::Enablement expected;
    };
    // The first two flags need exactly one message. The third holds up to ten and drops at eleven,
    // where the fourth stays on. A pending echo or an unknown room turns the fourth off.
    const std::vector<Case> cases = {
        {"nothing", {}, room, {false, false, false, false}},
        {"one own message", messages(1), room, {true, true, true, true}},
        {"two messages", messages(2), room, {false, false, true, true}},
        {"ten messages", messages(10), room, {false, false, true, true}},
        {"eleven messages", messages(11), room, {false, false, false, true}},
        {"one pending echo", messages(1, kMe, chat::ChatSendStatus::pending), room, {false, true, true, false}},
        {"room not known", messages(1), std::nullopt, {false, false, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatSelectionActions::of(c.selected, c.room, kMe), c.expected) << c.what;
}

TEST(ChatSelectionActions, OnlyDeletableMessagesAreDeleted)
{
    auto mixed = messages(2);
    const auto pending = messages(1, kMe, chat::ChatSendStatus::pending);
    chat::ChatEvent::Fields f = pending.front().fields();
    // The echo would otherwise share the id $m0 with the first message of the mixed list.
    f.id = QStringLiteral("$pending");
    // Placed in the middle, so the result shows that the filter skips it and keeps the order of
    // the rest.
    mixed.insert(mixed.begin() + 1, chat::ChatEvent(f));
    const auto deletable = ChatSelectionActions::deletable(mixed, chat::ChatRoom(kRoom), kMe);
    ASSERT_EQ(deletable.size(), 2u);
    EXPECT_EQ(deletable[0].id(), QStringLiteral("$m0"));
    EXPECT_EQ(deletable[1].id(), QStringLiteral("$m1"));
    EXPECT_TRUE(ChatSelectionActions::deletable(pending, chat::ChatRoom(kRoom), kMe).empty());
}

TEST(ChatSelectionActions, DeletionGoesOnPastAFailureOldestFirst)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    backend->failRedactions = {QStringLiteral("$m1")};
    LogCapture log;
    const auto events = messages(3);
    // The messages are then 121, 120 and 119 seconds old. Only $m2 is counted as a quick delete;
    // $m0 is too old, and $m1 fails and counts as actionFailed alone.
    const QDateTime now = events.back().serverTs().addSecs(119);
    const int failures = await(ChatSelectionActions::deleteAll(backend, kRoom, events, now));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(backend->redactions, (std::vector<QString>{"$m0", "$m1", "$m2"}));
    EXPECT_EQ(backend->counted, (QStringList{"delete", "actionFailed", "delete", "quickDelete"}));
    EXPECT_EQ(log.count(QStringLiteral("SELECTION: delete failed - refused")), 1) << log.lines().join(u'\n').toStdString();
}

} // namespace
