/*
 * Checks which actions MessageActions::of offers for a message, given the room, the signed-in user
 * and the current time. message() and roomWith() build a plain starting point, a sent text of the
 * user's own in a group, and each test varies a factor such as status, sender, power level, age or
 * content type. The time is passed in as kNow instead of being read from a clock, so age limits
 * can be tested to the millisecond. Where whole MessageActions objects are compared, the flags
 * left unset are checked too.
 */
#include "services/chat/models/MessageActions.h"

#include <gtest/gtest.h>

using namespace pellum::chat;

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
const QString kMe = QStringLiteral("@me:x.org");

// The age is subtracted from kNow, so a negative one gives a message from the future.
ChatEvent message(ChatContentType type = ChatContentType::text, ChatSendStatus status = ChatSendStatus::sent,
                  const QString& sender = kMe, qint64 ageMs = 0)
{
    ChatEvent::Fields f;
    f.id = QStringLiteral("$e");
    f.roomId = QStringLiteral("!r");
    f.senderId = sender;
    f.content = QStringLiteral("hello");
    f.contentType = type;
    f.sendStatus = status;
    f.serverTs = kNow.addMSecs(-ageMs);
    return ChatEvent(std::move(f));
}

// Empty power fields leave every threshold to the defaults of RoomPowerLevels, and the user then
// counts as level 0.
ChatRoom roomWith(RoomPowerLevels::Fields power = {}, const char* type = "group")
{
    ChatRoom::Fields f;
    f.type = QString::fromLatin1(type);
    f.roomPowerLevels = std::make_shared<const RoomPowerLevels>(QStringLiteral("!r"), std::move(power));
    return ChatRoom(QStringLiteral("!r"), std::move(f));
}

TEST(MessageActions, OwnSentTextInAGroupWithTheFallbackSpec)
{
    const auto a = MessageActions::of(message(), roomWith(), kMe, kNow);
    // canSave stays unset, so the comparison also requires that a text message cannot be saved.
    MessageActions expected;
    expected.canReply = expected.canReact = expected.canEdit = expected.canCopy = expected.canForward = true;
    expected.canShowInfo = expected.canSelect = expected.canAskAi = true;
    // Default power levels: deleting needs 50 for "redact", own messages need the redaction level 0.
    expected.canDelete = true;
    EXPECT_EQ(a, expected);
    // The same message in a direct room loses the info action; the room type alone decides this.
    EXPECT_FALSE(MessageActions::of(message(), roomWith({}, "direct"), kMe, kNow).canShowInfo);
}

TEST(MessageActions, PendingFailedAndUndecryptableMessages)
{
    for (auto status : {ChatSendStatus::pending, ChatSendStatus::failed}) {
        // A text that was not sent, or not yet, can still be copied, and nothing else.
        MessageActions copyOnly;
        copyOnly.canCopy = true;
        EXPECT_EQ(MessageActions::of(message(ChatContentType::text, status), roomWith(), kMe, kNow), copyOnly);
    }
    // Encrypted content takes precedence over the pending status: the result is select and delete,
    // not the copy-only set above, and the unreadable text cannot be copied.
    const auto enc = MessageActions::of(message(ChatContentType::encrypted, ChatSendStatus::pending), roomWith(), kMe, kNow);
    MessageActions expected;
    expected.canSelect = true;
    expected.canDelete = true;
    EXPECT_EQ(enc, expected);
}

TEST(MessageActions, RedactingOthersNeedsTheThreshold)
{
    // Level 49 fails and 50 passes when no threshold is set, which pins the default at 50. A
    // threshold of 0 admits level 0, while 1 refuses it, so the comparison is "at least".
    struct Case { std::int64_t level; std::optional<std::int64_t> redact; bool canDelete; };
    for (const Case c : {Case{49, std::nullopt, false}, Case{50, std::nullopt, true}, Case{0, 0, true}, Case{0, 1, false}}) {
        RoomPowerLevels::Fields p;
        p.userPowerLevels.insert(kMe, c.level);
        p.redactThreshold = c.redact;
        const auto a = MessageActions::of(message(ChatContentType::text, ChatSendStatus::sent, QStringLiteral("@bob:x.org")),
                                          roomWith(p), kMe, kNow);
        EXPECT_EQ(a.canDelete, c.canDelete) << c.level;
        // Power over the room never extends to editing: someone else's message stays uneditable
        // even at level 50.
        EXPECT_FALSE(a.canEdit);
        EXPECT_FALSE(a.canShowInfo);
    }
}

TEST(MessageActions, NobodySignedInHasLevelZeroAndOwnsNothing)
{
    // Without a user the message is nobody's own, so editing goes, and deleting falls back to the
    // threshold of 50, which level 0 does not reach. Replying and reacting need only level 0 by
    // default.
    const auto a = MessageActions::of(message(), roomWith(), std::nullopt, kNow);
    EXPECT_TRUE(a.canReply);
    EXPECT_TRUE(a.canReact);
    EXPECT_FALSE(a.canEdit);
    EXPECT_FALSE(a.canDelete);
    RoomPowerLevels::Fields low;
    low.redactThreshold = 0;
    // With the threshold lowered to 0, level 0 suffices and deletion is allowed even with no user.
    EXPECT_TRUE(MessageActions::of(message(), roomWith(low), std::nullopt, kNow).canDelete);
    RoomPowerLevels::Fields strict;
    // The user has level 0 here, below 10. Editing is lost along with replying, although the
    // message is the user's own.
    strict.messageLevel = 10;
    strict.reactionLevel = 10;
    const auto s = MessageActions::of(message(), roomWith(strict), kMe, kNow);
    EXPECT_FALSE(s.canReply);
    EXPECT_FALSE(s.canReact);
    EXPECT_FALSE(s.canEdit);
}

TEST(MessageActions, EditAndDeleteAgeLimitsAreInclusive)
{
    // 604800 seconds are seven days. At exactly 604800000 ms editing is still allowed, one
    // millisecond later it is not.
    const qint64 week = 604800LL * 1000;
    EXPECT_TRUE(MessageActions::of(message(ChatContentType::text, ChatSendStatus::sent, kMe, week), roomWith(), kMe, kNow).canEdit);
    EXPECT_FALSE(
        MessageActions::of(message(ChatContentType::text, ChatSendStatus::sent, kMe, week + 1), roomWith(), kMe, kNow).canEdit);
    // Thirty days in milliseconds. The user is below the redact threshold, so deletion rests on
    // ownership, and this is where the age limit applies.
    const qint64 month = 2592000LL * 1000;
    EXPECT_TRUE(MessageActions::of(message(ChatContentType::text, ChatSendStatus::sent, kMe, month), roomWith(), kMe, kNow).canDelete);
    EXPECT_FALSE(
        MessageActions::of(message(ChatContentType::text, ChatSendStatus::sent, kMe, month + 1), roomWith(), kMe, kNow).canDelete);
    // A message five seconds ahead of kNow has a negative age and passes, so a server clock
    // running ahead does no harm.
    EXPECT_TRUE(MessageActions::withinAge(message(ChatContentType::text, ChatSendStatus::sent, kMe, -5000), 1, kNow));
    // A limit of 0 means no limit: a message 10000 seconds old still passes.
    EXPECT_TRUE(MessageActions::withinAge(message(ChatContentType::text, ChatSendStatus::sent, kMe, 10000000), 0, kNow));
}

TEST(MessageActions, ForwardAndSaveByContentType)
{
    // The media column says whether the event gets a media URL. An image without one can be
    // neither forwarded nor saved, audio can be forwarded but not saved, and a location can do
    // neither even with a URL.
    struct Case { ChatContentType type; bool media; bool forward; bool save; bool askAi; };
    const Case cases[] = {
        {ChatContentType::image, true, true, true, true},     {ChatContentType::image, false, false, false, true},
        {ChatContentType::audio, true, true, false, true},    {ChatContentType::file, true, true, true, true},
        {ChatContentType::video, true, true, true, true},     {ChatContentType::location, true, false, false, true},
        {ChatContentType::other, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Takes the fields of a finished event, adds the URL and builds a new event from them, as
        // message() has no parameter for it.
        ChatEvent::Fields f = message(c.type).fields();
        if (c.media)
            f.mediaUrl = QStringLiteral("mxc://x.org/abc");
        const auto a = MessageActions::of(ChatEvent(std::move(f)), roomWith(), kMe, kNow);
        EXPECT_EQ(a.canForward, c.forward) << toString(c.type).toStdString();
        EXPECT_EQ(a.canSave, c.save) << toString(c.type).toStdString();
        EXPECT_EQ(a.canAskAi, c.askAi) << toString(c.type).toStdString();
        EXPECT_FALSE(a.canEdit);
    }
}

} // namespace
