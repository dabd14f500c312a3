// The texts of a chat list row: title and avatar key, time text (also across a change of
// the clocks), unread counter, compact names, content spans, previews and status marks.
#include "features/chat/presentation/RoomTileFormat.h"

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/ChatRoom.h"
#include "tests/features/chat/ChatTestTexts.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace pellum::chat {
namespace {

const QString kMe = QStringLiteral("@me:pellum.test");
const QString kAnna = QStringLiteral("@anna:pellum.test");
// The server time of every event built here. The read times in StatusMarkTable are set relative to
// it.
const QDateTime kSent(QDate(2024, 7, 10), QTime(12, 0), QTimeZone::utc());

//! The session of kMe, before the encryption is ready.
FixedChatModelContext meSignedIn()
{
    FixedChatModelContext session;
    session.userId = kMe;
    return session;
}

// A member with std::nullopt as its name is known but nameless. That is a different case from an
// event with no member at all, which event() builds by default.
ChatRoomMemberPtr member(const QString& userId, std::optional<QString> name)
{
    ChatRoomMember::Fields f;
    f.roomId = QStringLiteral("!r:pellum.test");
    f.userId = userId;
    f.membership = QStringLiteral("join");
    f.name = std::move(name);
    return std::make_shared<const ChatRoomMember>(std::move(f));
}

// The defaults describe a delivered message from someone else: sent by kAnna, with status sent, no
// member data and no media info. Tests name only what their case depends on.
ChatEventPtr event(ChatContentType type, QString content, QString sender = kAnna,
                   ChatSendStatus status = ChatSendStatus::sent, ChatRoomMemberPtr who = nullptr,
                   ChatMediaInfoPtr info = nullptr)
{
    ChatEvent::Fields f;
    f.id = QStringLiteral("$e");
    f.senderId = std::move(sender);
    f.roomId = QStringLiteral("!r:pellum.test");
    f.content = std::move(content);
    f.contentType = type;
    f.serverTs = kSent;
    f.sendStatus = status;
    f.senderMember = std::move(who);
    f.mediaInfo = std::move(info);
    return std::make_shared<const ChatEvent>(std::move(f));
}

// Builds a room around its latest event. A null event gives a room without messages, and leaving
// out readTs means that nobody has read anything yet.
ChatRoom room(ChatEventPtr latest, QString type = QStringLiteral("group"), std::optional<QString> lastSender = std::nullopt,
              std::optional<QDateTime> readTs = std::nullopt)
{
    ChatRoom::Fields f;
    f.name = QStringLiteral("Team");
    f.type = std::move(type);
    f.latestEvent = std::move(latest);
    // Without an explicit sender the room takes the one of its latest event, and a room without an
    // event has none. StatusMarkTable passes a sender that differs from the event's to tell the
    // two apart.
    f.lastMessageSender = lastSender ? lastSender : (f.latestEvent ? std::optional(f.latestEvent->senderId()) : std::nullopt);
    f.readTs = readTs;
    return ChatRoom(QStringLiteral("!r:pellum.test"), f);
}

TEST(RoomTileFormatTest, TitleFallsBackAndTheAvatarKeyUsesTheIdWhenTheNameIsEmpty)
{
    const EnglishChatTexts texts;
    ChatRoom::Fields blank;
    // Three spaces count as no name for the title, so the fallback text is shown.
    blank.name = QStringLiteral("   ");
    EXPECT_EQ(RoomTileFormat::title(ChatRoom(QStringLiteral("!a:x"), blank), texts), QStringLiteral("New Chat"));
    ChatRoom::Fields empty;
    // An empty name gives no key to derive a colour from, so the room id stands in. With a name,
    // the name itself is the key.
    empty.name = QString();
    EXPECT_EQ(RoomTileFormat::avatarColorKey(ChatRoom(QStringLiteral("!a:x"), empty)), QStringLiteral("!a:x"));
    ChatRoom::Fields named;
    named.name = QStringLiteral("Bakery");
    EXPECT_EQ(RoomTileFormat::title(ChatRoom(QStringLiteral("!a:x"), named), texts), QStringLiteral("Bakery"));
    EXPECT_EQ(RoomTileFormat::avatarColorKey(ChatRoom(QStringLiteral("!a:x"), named)), QStringLiteral("Bakery"));
}

TEST(RoomTileFormatTest, TimeTextByCalendarDay)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone zone = QTimeZone::utc();
    // The weekday matters: a date exactly one week back is a Wednesday too, and showing "Wed" for
    // it could be read as today.
    const QDateTime now(QDate(2024, 7, 10), QTime(16, 5), zone); // a Wednesday
    struct Case
    {
        QDateTime at;
        QString text;
    };
    // Today and yesterday go by date, not by hours: 9 July 00:00 lies more than 40 hours back and
    // is still "Yesterday". Weekday names end after seven full days, to the minute: 3 July 16:06
    // is one minute short of that and reads "Wed", while 16:05 is exactly seven days back and gets
    // the date.
    const Case cases[] = {
        {QDateTime(QDate(2024, 7, 10), QTime(0, 30), zone), QStringLiteral("12:30 AM")},
        {QDateTime(QDate(2024, 7, 9), QTime(23, 59), zone), QStringLiteral("Yesterday")},
        {QDateTime(QDate(2024, 7, 9), QTime(0, 0), zone), QStringLiteral("Yesterday")},
        {QDateTime(QDate(2024, 7, 7), QTime(16, 5), zone), QStringLiteral("Sun")},
        {QDateTime(QDate(2024, 7, 3), QTime(16, 6), zone), QStringLiteral("Wed")},
        {QDateTime(QDate(2024, 7, 3), QTime(16, 5), zone), QStringLiteral("7/3/24")},
        {QDateTime(QDate(2023, 12, 25), QTime(9, 0), zone), QStringLiteral("12/25/23")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomTileFormat::timeText(c.at, now, us), c.text) << qPrintable(c.at.toString(Qt::ISODate));
}

TEST(RoomTileFormatTest, YesterdayIsThePreviousDateAlsoWhenTheClocksChange)
{
    // The zone comes from the system's time zone data, which may be absent, so the test skips
    // instead of failing there.
    const QTimeZone london("Europe/London");
    if (!london.isValid())
        GTEST_SKIP() << "no time zone data";
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Clocks went back on 27 October 2024 (a 25-hour day) and forward on 31 March (23 hours).
    EXPECT_EQ(RoomTileFormat::timeText(QDateTime(QDate(2024, 10, 27), QTime(0, 30), london),
                                       QDateTime(QDate(2024, 10, 28), QTime(9, 0), london), us),
              QStringLiteral("Yesterday"));
    // The short day leaves 31 and a half hours between these two times, against 33 and a half in
    // the October case above. Both are one date apart, which is what counts.
    EXPECT_EQ(RoomTileFormat::timeText(QDateTime(QDate(2024, 3, 31), QTime(0, 30), london),
                                       QDateTime(QDate(2024, 4, 1), QTime(9, 0), london), us),
              QStringLiteral("Yesterday"));
    // Only 25 hours and 40 minutes lie between these times, yet the dates are two apart, so the
    // weekday is due. Counting elapsed days would give one and wrongly say "Yesterday".
    EXPECT_EQ(RoomTileFormat::timeText(QDateTime(QDate(2024, 10, 26), QTime(23, 30), london),
                                       QDateTime(QDate(2024, 10, 28), QTime(0, 10), london), us),
              QStringLiteral("Sat"));
}

TEST(RoomTileFormatTest, UnreadCounter)
{
    // Zero gives an empty text rather than "0".
    EXPECT_EQ(RoomTileFormat::unreadText(0), QString());
    EXPECT_EQ(RoomTileFormat::unreadText(1), QStringLiteral("1"));
    EXPECT_EQ(RoomTileFormat::unreadText(99), QStringLiteral("99"));
    // 99 is the last number shown as it is; from 100 on the text stays at "99+".
    EXPECT_EQ(RoomTileFormat::unreadText(100), QStringLiteral("99+"));
}

TEST(RoomTileFormatTest, CompactNameKeepsTwoWords)
{
    // No name stays no name, so a caller can tell it from an empty one and choose its own
    // fallback.
    EXPECT_FALSE(RoomTileFormat::compactName(std::nullopt).has_value());
    // Leading blanks and runs of blanks do not count as words; the first two words are joined
    // again with a single space.
    EXPECT_EQ(*RoomTileFormat::compactName(QStringLiteral("  Anna   Maria Lopez ")), QStringLiteral("Anna Maria"));
    EXPECT_EQ(*RoomTileFormat::compactName(QStringLiteral("Anna")), QStringLiteral("Anna"));
}

TEST(RoomTileFormatTest, ContentSpanByKind)
{
    const EnglishChatTexts texts;
    // Makes the media info of a voice message. The duration is in milliseconds: 65000 is 65
    // seconds and shows as 1:05. std::nullopt stands for an unknown length, for which no time is
    // shown.
    auto audio = [](std::optional<std::int64_t> ms) {
        ChatAudioInfo::Fields f;
        f.duration = ms;
        return std::make_shared<const ChatAudioInfo>(std::move(f));
    };
    struct Case
    {
        ChatEventPtr e;
        PreviewSpan span;
    };
    // A span is an icon name followed by a text. Media captions are trimmed and then get one space
    // to keep them off the icon, so " Look " becomes " Look". Without a caption the text stays
    // empty and the icon stands alone. Plain text has no icon and no added space, and an empty
    // notice falls back to "New message".
    const Case cases[] = {
        {event(ChatContentType::image, QString()), {QStringLiteral("photo_camera"), QString()}},
        {event(ChatContentType::image, QStringLiteral(" Look ")), {QStringLiteral("photo_camera"), QStringLiteral(" Look")}},
        {event(ChatContentType::file, QStringLiteral("a.pdf")), {QStringLiteral("attach_file"), QStringLiteral(" a.pdf")}},
        {event(ChatContentType::audio, QString(), kAnna, ChatSendStatus::sent, nullptr, audio(65000)),
         {QStringLiteral("mic"), QStringLiteral(" (1:05)")}},
        {event(ChatContentType::audio, QStringLiteral("memo"), kAnna, ChatSendStatus::sent, nullptr, audio(std::nullopt)),
         {QStringLiteral("mic"), QStringLiteral("memo")}},
        {event(ChatContentType::video, QString()), {QStringLiteral("videocam"), QString()}},
        {event(ChatContentType::sticker, QStringLiteral("hi")), {QStringLiteral("sentiment_satisfied"), QStringLiteral(" hi")}},
        {event(ChatContentType::location, QString()), {QStringLiteral("location_on"), QString()}},
        {event(ChatContentType::encrypted, QString()), {QStringLiteral("lock"), QStringLiteral(" Encrypted")}},
        {event(ChatContentType::text, QStringLiteral("Hello")), {QString(), QStringLiteral("Hello")}},
        {event(ChatContentType::notice, QString()), {QString(), QStringLiteral("New message")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomTileFormat::contentSpan(*c.e, meSignedIn(), texts), c.span) << qPrintable(toString(c.e->contentType()));
}

TEST(RoomTileFormatTest, PreviewNamesTheSenderInGroupsOnly)
{
    const EnglishChatTexts texts;
    struct Case
    {
        ChatRoom r;
        QString text;
    };
    // The sender's prefix goes down a chain: "You" for the signed-in user, the member's name cut
    // to two words, the whole user id when the member has no name, and "Unknown" when the id is
    // empty too. A direct room drops the prefix. plain() writes an icon as its name in brackets,
    // so a photo without a caption still leaves something to compare.
    const Case cases[] = {
        {room(event(ChatContentType::text, QStringLiteral("Hi"), kMe)), QStringLiteral("You: Hi")},
        {room(event(ChatContentType::text, QStringLiteral("Hi"), kMe), QStringLiteral("direct")), QStringLiteral("Hi")},
        {room(event(ChatContentType::text, QStringLiteral("Hi"), kAnna, ChatSendStatus::sent,
                    member(kAnna, QStringLiteral("Anna Maria Lopez")))),
         QStringLiteral("Anna Maria: Hi")},
        {room(event(ChatContentType::text, QStringLiteral("Hi"), kAnna, ChatSendStatus::sent, member(kAnna, std::nullopt))),
         kAnna + QStringLiteral(": Hi")},
        {room(event(ChatContentType::text, QStringLiteral("Hi"), QString(), ChatSendStatus::sent,
                    member(QString(), std::nullopt))),
         QStringLiteral("Unknown: Hi")},
        {room(event(ChatContentType::image, QString(), kAnna, ChatSendStatus::sent, member(kAnna, QStringLiteral("Anna")))),
         QStringLiteral("Anna: [photo_camera]")},
        {room(nullptr), QStringLiteral("No messages yet")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomTileFormat::preview(c.r, meSignedIn(), texts).plain(), c.text);
}

TEST(RoomTileFormatTest, ReactionPreviewQuotesItsTarget)
{
    const EnglishChatTexts texts;
    ChatRoom::Fields f;
    f.type = QStringLiteral("group");
    // The room has a newer text as well; the expected previews show that a set latestReaction is
    // used in its place.
    f.latestEvent = event(ChatContentType::text, QStringLiteral("later"));
    ChatReaction reaction;
    reaction.key = QStringLiteral("👍");
    reaction.senderId = kAnna;
    reaction.senderMember = member(kAnna, QStringLiteral("Anna Maria Lopez"));
    f.latestReaction = reaction;
    // The target goes through the same icon and caption form as a normal preview, which gives
    // "[photo_camera] cake" inside the quotes.
    f.latestReactionTarget = event(ChatContentType::image, QStringLiteral("cake"));
    EXPECT_EQ(RoomTileFormat::preview(ChatRoom(QStringLiteral("!r:x"), f), meSignedIn(), texts).plain(),
              QStringLiteral("Anna Maria Reacted 👍 to \"[photo_camera] cake\""));
    // Without the target event the quote falls back to "New message", and the direct room drops
    // the name just as it does for messages.
    f.latestReactionTarget = nullptr;
    f.type = QStringLiteral("direct");
    EXPECT_EQ(RoomTileFormat::preview(ChatRoom(QStringLiteral("!r:x"), f), meSignedIn(), texts).plain(),
              QStringLiteral("Reacted 👍 to \"New message\""));
}

TEST(RoomTileFormatTest, StatusMarkTable)
{
    // One minute on either side of the message: a read time of after covers it, one of before does
    // not.
    const QDateTime after = kSent.addSecs(60);
    const QDateTime before = kSent.addSecs(-60);
    struct Case
    {
        const char* name;
        ChatRoom r;
        StatusMark mark;
    };
    // The event is from kMe in every row, so a mark of none in the table must come from the room's
    // last sender, not from the event.
    auto mine = [](ChatSendStatus s) { return event(ChatContentType::text, QStringLiteral("x"), kMe, s); };
    const QString direct = QStringLiteral("direct");
    const QString group = QStringLiteral("group");
    // The order of the checks shows in the rows. Pending, bridging and failed win even over a
    // later read time. Next comes read, for which a read time equal to the message's is enough.
    // Delivered shows only in a direct room; in a group the same status shows as sent. If someone
    // else sent last or there is no event, there is no mark.
    const Case cases[] = {
        {"pending", room(mine(ChatSendStatus::pending), group, kMe, after), StatusMark::pending},
        {"bridging", room(mine(ChatSendStatus::bridging), group, kMe, after), StatusMark::pending},
        {"failed though read", room(mine(ChatSendStatus::failed), group, kMe, after), StatusMark::failed},
        {"read at its time", room(mine(ChatSendStatus::sent), group, kMe, kSent), StatusMark::read},
        {"delivered in a direct room", room(mine(ChatSendStatus::delivered), direct, kMe, before), StatusMark::delivered},
        {"delivered in a group", room(mine(ChatSendStatus::delivered), group, kMe, before), StatusMark::sent},
        {"sent, never read", room(mine(ChatSendStatus::sent), direct, kMe), StatusMark::sent},
        {"someone else sent last", room(mine(ChatSendStatus::sent), group, kAnna, after), StatusMark::none},
        {"no latest event", room(nullptr, group, kMe, after), StatusMark::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomTileFormat::statusMark(c.r, kMe), c.mark) << c.name;
    // Without a user id the room cannot tell whose message came last, so it shows no mark although
    // kMe sent it.
    EXPECT_EQ(RoomTileFormat::statusMark(room(mine(ChatSendStatus::sent), group, kMe), std::nullopt), StatusMark::none)
        << "no user id known";
}

} // namespace
} // namespace pellum::chat
