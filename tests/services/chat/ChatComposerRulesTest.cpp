// The composer's decisions as tables: who may write, the input row's action button and
// what a key does before the text field sees it.
#include "features/chat/composer/ComposerAttachment.h"
#include "features/chat/composer/ComposerRules.h"
#include "services/chat/models/RoomPowerLevels.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace chatui;
using namespace chatui::ComposerRules;

// A user's own level, or the users default when they have none, must be at least the level needed
// to write. That is the message level if set, otherwise the events default. Level 49 against 50
// fails and 50 against 50 passes.
TEST(ComposerRulesTest, TheMessageLevelWhenSetElseTheEventsDefaultDecidesWhoWrites)
{
    struct Case
    {
        const char* what;
        std::int64_t usersDefault;
        std::optional<std::int64_t> userLevel;
        std::int64_t eventsDefault;
        // Optional because a message level of 0 differs from none: with an events default of 50, a
        // level 0 user may write in the first case and not in the second.
        std::optional<std::int64_t> messageLevel;
        bool signedIn;
        bool writable;
    };
    const std::vector<Case> cases = {
        {"defaults", 0, std::nullopt, 0, std::nullopt, true, true},
        {"equal to the message level", 0, 50, 0, 50, true, true},
        {"one below the message level", 0, 49, 0, 50, true, false},
        {"the message level wins over the events default", 0, std::nullopt, 50, 0, true, true},
        {"the events default without a message level", 0, std::nullopt, 50, std::nullopt, true, false},
        {"the users default counts for others", 50, std::nullopt, 50, std::nullopt, true, true},
        {"no user id counts as level 0", 100, std::nullopt, 10, std::nullopt, false, false},
    };
    const QString me = QStringLiteral("@me:test.local");
    for (const auto& c : cases) {
        // Built afresh for each row, so a user level inserted for one row can't carry over into
        // the next.
        chat::RoomPowerLevels::Fields f;
        f.usersDefault = c.usersDefault;
        // The entry is left out when the row has no user level, since an explicit 0 would hide the
        // users default. The row with both defaults at 50 passes only through that fallback.
        if (c.userLevel)
            f.userPowerLevels.insert(me, *c.userLevel);
        f.eventsDefault = c.eventsDefault;
        f.messageLevel = c.messageLevel;
        const chat::RoomPowerLevels levels(QStringLiteral("!r:test.local"), f);
        // Without a user id the users default must not apply: the last row sets it to 100 against
        // a needed 10, yet expects a refusal because the level counts as 0.
        EXPECT_EQ(mayWrite(levels, c.signedIn ? std::optional<QString>(me) : std::nullopt), c.writable) << c.what;
    }
}

// Precedence is editing, downloading, something to send, then voice. The first row sets editing
// and downloading together and still expects an enabled save, even with both send flags false.
TEST(ComposerRulesTest, TheActionButtonIsTheFirstRuleThatHolds)
{
    struct Case
    {
        // canSend picks the send button over voice, while canSendNow only decides whether it
        // works. With true and false the button stays "send" but is disabled and has no action.
        bool editing, downloading, canSend, canSendNow;
        const char* identity;
        ComposerButtonTone tone;
        ButtonAction action;
        bool enabled, busy;
    };
    const std::vector<Case> cases = {
        {true, true, false, false, "edit_save", ComposerButtonTone::tertiary, ButtonAction::send, true, false},
        {false, true, true, true, "downloading_send", ComposerButtonTone::surface, ButtonAction::none, false, true},
        {false, false, true, true, "send", ComposerButtonTone::chatPrimary, ButtonAction::send, true, false},
        {false, false, true, false, "send", ComposerButtonTone::chatPrimary, ButtonAction::none, false, false},
        {false, false, false, false, "voice", ComposerButtonTone::surface, ButtonAction::startVoice, true, false},
    };
    for (const auto& c : cases) {
        const auto b = actionButton(c.editing, c.downloading, c.canSend, c.canSendNow);
        EXPECT_EQ(b.identity, QLatin1String(c.identity));
        EXPECT_EQ(b.tone, c.tone) << c.identity;
        EXPECT_EQ(b.action, c.action) << c.identity;
        EXPECT_EQ(b.enabled, c.enabled) << c.identity;
        EXPECT_EQ(b.busy, c.busy) << c.identity;
    }
}

// An open mention list is decided first, so escape passes through there even during an edit.
// Without the list, escape cancels an edit, and enter sends only without shift and with both send
// flags true.
TEST(ComposerRulesTest, KeysAreTakenBeforeTheFieldAsTheTableSays)
{
    struct Case
    {
        const char* what;
        Key key;
        bool shift, mentionList, editing, canSend, canSendNow;
        // passedOn leaves the key to the text field, which is how a refused enter becomes a line
        // break.
        KeyOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"down in the mention list", Key::down, false, true, false, true, true, KeyOutcome::moveDown},
        {"up in the mention list", Key::up, false, true, false, true, true, KeyOutcome::moveUp},
        {"enter picks, never sends", Key::enter, false, true, false, true, true, KeyOutcome::confirmMention},
        {"other keys pass with the list", Key::other, false, true, false, true, true, KeyOutcome::passedOn},
        {"escape with the list passes", Key::escape, false, true, true, true, true, KeyOutcome::passedOn},
        {"escape cancels an edit", Key::escape, false, false, true, true, true, KeyOutcome::cancelEdit},
        {"escape without an edit", Key::escape, false, false, false, true, true, KeyOutcome::passedOn},
        {"enter on an empty composer breaks the line", Key::enter, false, false, false, false, false, KeyOutcome::passedOn},
        {"shift+enter breaks the line", Key::enter, true, false, false, true, true, KeyOutcome::passedOn},
        {"enter sends", Key::enter, false, false, false, true, true, KeyOutcome::send},
        {"enter with a slot checking breaks the line", Key::enter, false, false, false, true, false, KeyOutcome::passedOn},
        {"arrows pass without the list", Key::down, false, false, false, true, true, KeyOutcome::passedOn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyOutcome(c.key, c.shift, c.mentionList, c.editing, c.canSend, c.canSendNow), c.outcome) << c.what;
}

// Without a file, the failure flag gives downloadFailed, otherwise a remote file gives downloading
// and none gives picking. With a file, a running check outranks an error, so slot 6 is checking
// while slot 5, with the same error, is rejected.
TEST(ComposerRulesTest, ASlotIsReadyOnlyWithACheckedFileAndNoError)
{
    files::RemoteFile remote;
    remote.name = QStringLiteral("r.pdf");
    // Lives until the test ends and then removes its directory, so the file stays on disk while
    // the slots are examined.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QFile zip(path);
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.write("PK");
    // Closing flushes the bytes to disk before the path is handed to GenericFile.
    zip.close();
    // Slots 3 to 6 share this one file, so their states differ only through the other fields.
    const auto some = std::make_shared<files::GenericFile>(path, QStringLiteral("a.zip"), QStringLiteral("zip"));
    struct Case
    {
        ComposerAttachment slot;
        ComposerSlotState state;
        bool ready;
    };
    const std::vector<Case> cases = {
        {{0, nullptr, true, std::nullopt, std::nullopt, false}, ComposerSlotState::picking, false},
        {{1, nullptr, true, std::nullopt, remote, false}, ComposerSlotState::downloading, false},
        {{2, nullptr, false, std::nullopt, remote, true}, ComposerSlotState::downloadFailed, false},
        {{3, some, true, std::nullopt, remote, false}, ComposerSlotState::checking, false},
        {{4, some, false, std::nullopt, std::nullopt, false}, ComposerSlotState::ready, true},
        {{5, some, false, QStringLiteral("Exception: no"), std::nullopt, false}, ComposerSlotState::rejected, false},
        {{6, some, true, QStringLiteral("Exception: no"), std::nullopt, false}, ComposerSlotState::checking, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.slot.state(), c.state) << c.slot.id;
        EXPECT_EQ(c.slot.isReady(), c.ready) << c.slot.id;
    }
}

} // namespace
} // namespace pellum::test
