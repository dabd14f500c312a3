/*
 * Tests the value types behind a chat room: its feature spec, power levels, members, reactions and
 * the room itself. Each is built from stored rows or JSON text, and much of the checking is about
 * damaged input: an unreadable spec is replaced as a whole by a fallback, while a bad power level
 * is dropped on its own. Both leave a log line, which the tests capture and count. Rooms then
 * combine these parts, and their equality depends on sharing the same parsed objects.
 */
#include "ChatModelRowsFixture.h"

#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatReactionRow.h"
#include "services/chat/models/ChatReaction.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/models/RoomPowerLevels.h"
#include "services/chat/models/RoomSpec.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::chat;
using pellum::test::json;

namespace {

const QString kRoom = QStringLiteral("!r:x.org");
// The smallest document that is accepted: both file and formatting must be present, though each
// may be empty.
const char* kMinimalSpec = R"({"file":{},"formatting":{}})";

RoomSpecPtr spec(const QString& text)
{
    return RoomSpec::forRoom(kRoom, text);
}

} // namespace

// Pins the values a room gets when it has no usable spec, so a change to them has to be
// deliberate. The size limits are 10, 50, 20 and 100 times 1024 × 1024 for image, video, audio and
// other files.
TEST(RoomSpecTest, FallbackSpecValues)
{
    const auto s = RoomSpec::fallback(kRoom);
    EXPECT_EQ(s->id(), QStringLiteral("fallback"));
    EXPECT_EQ(s->roomId(), kRoom);
    EXPECT_TRUE(s->reaction() && s->readReceipts() && s->reply() && s->edit() && s->deletion());
    // The reaction count has no fallback value; it stays unset.
    EXPECT_FALSE(s->reactionCount());
    EXPECT_EQ(s->editMaxAge(), 604800);
    EXPECT_EQ(s->deleteMaxAge(), 2592000);
    EXPECT_EQ(s->file().image->maxSize, 10485760);
    EXPECT_EQ(s->file().image->maxCaptionLength, 1000);
    EXPECT_EQ(s->file().image->mimeTypes->value(QStringLiteral("image/gif")), 2);
    EXPECT_EQ(s->file().image->mimeTypes->size(), 7);
    EXPECT_EQ(s->file().video->maxSize, 52428800);
    EXPECT_EQ(s->file().audio->maxSize, 20971520);
    EXPECT_EQ(s->file().audio->mimeTypes->size(), 8);
    EXPECT_EQ(s->file().file->maxSize, 104857600);
    // Other files have a single wildcard entry, so no type is listed by name.
    EXPECT_EQ(s->file().file->mimeTypes->keys(), QStringList{QStringLiteral("*/*")});
    EXPECT_TRUE(s->file().video->caption);
    EXPECT_EQ(s->toString(), "RoomSpec(roomId: !r:x.org, id: fallback, reaction: true, readReceipts: true)");
}

TEST(RoomSpecTest, DocumentsParseOrFallBack)
{
    struct Case { const char* text; bool fallback; };
    // One bad value spoils the whole document: a text where another kind is due, or 2.0 where a
    // whole number is due, is enough. A null mime_types counts as absent, but a null level inside
    // it does not pass. Empty timer lists are accepted too.
    const Case cases[] = {
        {kMinimalSpec, false},
        {R"({"formatting":{}})", true},
        {R"({"file":{}})", true},
        {R"({"file":{"m.video":{"caption":2}},"formatting":{}})", true},
        {R"({"file":{},"formatting":{},"typing_notifications":"yes"})", true},
        {R"({"file":{"m.image":{"max_size":1,"mime_types":{"image/png":null}}},"formatting":{}})", true},
        {R"({"file":{"m.image":{"max_size":1,"mime_types":{"image/png":2.0}}},"formatting":{}})", true},
        {R"({"file":{"m.image":{"max_size":1,"mime_types":null}},"formatting":{}})", false},
        {R"({"file":{},"formatting":{},"disappearing_timer":{"timers":[],"types":[]}})", false},
        {R"({"file":{},"formatting":{},"disappearing_timer":"off"})", true},
        {R"({"file":{},"formatting":{"bold":1.5}})", true},
        {R"({"file":{},"formatting":{},"reaction":2.0})", true},
        {R"({"file":{"fi.mau.gif":{}},"formatting":{}})", true},
        {"not json", true},
        {"[1]", true},
        {"", true},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that exactly one line can be expected each time.
        test::LogCapture log;
        EXPECT_EQ(spec(QString::fromUtf8(c.text))->id() == QStringLiteral("fallback"), c.fallback) << c.text;
        // The empty text falls back as well, but it is left out of the log check.
        if (c.fallback && *c.text) {
            EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT ROOMS: room spec of room !r:x.org is unreadable")), 1) << c.text;
        }
    }
    // A room with no stored spec gets the same fallback as one with a broken spec.
    EXPECT_EQ(RoomSpec::forRoom(kRoom, std::nullopt)->id(), QStringLiteral("fallback"));
}

TEST(RoomSpecTest, LevelsBecomeBoolsAndFileRulesAreRead)
{
    // A valid document that leaves the features out turns them off. This differs from the
    // fallback, which turns them on.
    const auto minimal = spec(QString::fromUtf8(kMinimalSpec));
    EXPECT_FALSE(minimal->id());
    EXPECT_FALSE(minimal->reaction() || minimal->readReceipts() || minimal->reply() || minimal->edit() || minimal->deletion());
    EXPECT_FALSE(minimal->file().image || minimal->file().video || minimal->file().audio || minimal->file().file);
    // Level 1 is partial and reads as false; level 2 reads as true.
    EXPECT_FALSE(spec(QStringLiteral(R"({"file":{},"formatting":{},"reaction":1})"))->reaction());
    EXPECT_TRUE(spec(QStringLiteral(R"({"file":{},"formatting":{},"reaction":2})"))->reaction());

    // Mixes the forms a value can take: levels, a plain boolean, a level given as text and a
    // fractional 2.0.
    const auto full = spec(QStringLiteral(
        R"({"id":"wa","reaction":2,"reaction_count":1,"read_receipts":true,"reply":2,"edit":2,"delete":1,
            "edit_max_age":900,"delete_max_age":0,
            "file":{"m.image":{"max_size":5,"caption":"2","mime_types":{"image/*":2,"image/gif":-2}},
                    "m.video":{"max_size":6,"caption":2.0,"max_caption_length":10},
                    "m.file":{"max_size":7,"caption":2}},
            "formatting":{"bold":2}})"));
    EXPECT_EQ(full->id(), QStringLiteral("wa"));
    // The count keeps its number, while the feature levels are reduced to true or false.
    EXPECT_EQ(full->reactionCount(), 1);
    EXPECT_TRUE(full->readReceipts() && full->reply() && full->edit());
    EXPECT_FALSE(full->deletion());
    EXPECT_EQ(full->editMaxAge(), 900);
    // A zero is kept as a value and not taken for a missing one.
    EXPECT_EQ(full->deleteMaxAge(), 0);
    EXPECT_FALSE(full->file().image->caption) << "a caption level given as text is not full support";
    EXPECT_EQ(full->file().image->mimeTypes->value(QStringLiteral("image/gif")), -2);
    // The number 2.0 passes as a caption level here, although the same number is refused for
    // reaction at the top level.
    EXPECT_TRUE(full->file().video->caption);
    EXPECT_EQ(full->file().video->maxCaptionLength, 10);
    // Without a mime_types entry the map is absent, not empty, so the two can be told apart.
    EXPECT_FALSE(full->file().video->mimeTypes);
    EXPECT_TRUE(full->file().file->caption);
    EXPECT_FALSE(full->file().audio);
}

TEST(RoomSpecTest, DisappearingTimerIsAbsentWhenEmpty)
{
    // Two empty lists mean there is no timer, so the result is empty instead of a timer without
    // choices.
    EXPECT_FALSE(RoomSpec::disappearingTimerFromJsonText(QStringLiteral(R"({"timers":[],"types":[]})")));
    const auto timer = RoomSpec::disappearingTimerFromJsonText(QStringLiteral(R"({"timers":[60,3600],"types":["after_read"]})"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->toString(), "DisappearingTimer(timers: [60, 3600], types: [after_read])");
    // Called directly, the parser throws. Reading a whole spec with a malformed timer ends in the
    // fallback instead.
    EXPECT_THROW(RoomSpec::disappearingTimerFromJsonText(QStringLiteral(R"({"timers":"x"})")), FormatError);
}

TEST(RoomPowerLevelsTest, ReadsWrappedAndBareDocumentsWithTruncation)
{
    const char* bare = R"({"users":{"@a:x":100.5,"@b:x":50},"users_default":10.9,"kick":75,
                           "events":{"m.reaction":0,"m.room.redaction":-1.7}})";
    // The same levels may come bare or inside a power_levels object; the loop expects identical
    // results from both.
    const auto wrapped = QStringLiteral(R"({"power_levels":)") + QString::fromUtf8(bare) + QLatin1Char('}');
    for (const auto& text : {QString::fromUtf8(bare), wrapped}) {
        const auto p = RoomPowerLevels::fromJsonText(kRoom, text);
        // Fractions are cut towards zero: 100.5 gives 100, 10.9 gives 10 and -1.7 gives -1, where
        // rounding down would give -2.
        EXPECT_EQ(p->userPowerLevels().value(QStringLiteral("@a:x")), 100);
        EXPECT_EQ(p->userPowerLevels().size(), 2);
        EXPECT_EQ(p->usersDefault(), 10);
        EXPECT_EQ(p->eventsDefault(), 0);
        // A missing state default becomes 50 and a missing events default 0, while a missing ban
        // threshold stays unset.
        EXPECT_EQ(p->stateDefault(), 50);
        EXPECT_EQ(p->kickThreshold(), 75);
        EXPECT_FALSE(p->banThreshold());
        EXPECT_EQ(p->reactionLevel(), 0);
        EXPECT_EQ(p->redactionLevel(), -1);
        EXPECT_FALSE(p->messageLevel());
    }
    // A null wrapper counts as no wrapper, so ban is read from the outer object.
    EXPECT_EQ(RoomPowerLevels::fromJsonText(kRoom, QStringLiteral(R"({"power_levels":null,"ban":3})"))->banThreshold(), 3);
}

TEST(RoomPowerLevelsTest, ABadLevelDropsThatLevelOnly)
{
    test::LogCapture log;
    const auto p = RoomPowerLevels::fromJsonText(
        kRoom, QStringLiteral(R"({"users":{"@a:x":"100","@b:x":null,"@c:x":20},"redact":"50","events":[1],"ban":60})"));
    EXPECT_EQ(p->userPowerLevels().keys(), QStringList{QStringLiteral("@c:x")});
    EXPECT_FALSE(p->redactThreshold());
    EXPECT_FALSE(p->messageLevel());
    EXPECT_EQ(p->banThreshold(), 60);
    // One line for each bad value: the text level of @a:x, the null of @b:x, the text in redact
    // and the array in events.
    EXPECT_EQ(log.lines().size(), 4) << log.lines().join('\n').toStdString();

    const auto broken = RoomPowerLevels::fromJsonText(kRoom, QStringLiteral("{nope"));
    EXPECT_EQ(broken->stateDefault(), 50);
    EXPECT_TRUE(log.contains(QStringLiteral("CHAT ROOMS: power levels of room !r:x.org are not a JSON object; using the defaults")));
    // Unlike null, a wrapper of the wrong kind is not skipped: the kick beside it is ignored.
    const auto notObject = RoomPowerLevels::fromJsonText(kRoom, QStringLiteral(R"({"power_levels":"x","kick":1})"));
    EXPECT_FALSE(notObject->kickThreshold()) << "content that is not an object holds no levels";
}

TEST(RoomPowerLevelsTest, ToJsonWritesOnlyWhatDiffersAndReadsBack)
{
    // Levels that equal the defaults are left out, so an untouched object writes an empty wrapper.
    EXPECT_EQ(RoomPowerLevels(kRoom).toJson(), json(R"({"power_levels":{}})"));
    RoomPowerLevels::Fields f;
    f.userPowerLevels.insert(QStringLiteral("@a:x"), 100);
    // Zero differs from the default of 50 and must be written; leaving it out would read back as
    // 50.
    f.stateDefault = 0;
    f.usersDefault = 5;
    f.redactThreshold = 50;
    // Per-event levels are not top-level keys; this one is written under events as m.room.message.
    f.messageLevel = 10;
    const RoomPowerLevels levels(kRoom, f);
    EXPECT_EQ(levels.toJson(), json(R"({"power_levels":{"users":{"@a:x":100},"users_default":5,"state_default":0,
                                        "redact":50,"events":{"m.room.message":10}}})"));
    const auto back = RoomPowerLevels::fromJson(kRoom, levels.toJson());
    EXPECT_EQ(back->toJson(), levels.toJson());
    EXPECT_EQ(levels.toString(), "RoomPowerLevels(roomId: !r:x.org, users: 1)");
}

TEST(ChatRoomModelTest, DefaultsDisplayNameAndAvatars)
{
    const ChatRoom bare(kRoom);
    EXPECT_EQ(bare.displayName(), "Unknown Chat");
    EXPECT_FALSE(bare.isDm());
    FixedChatModelContext session;
    session.homeserverUrl = QUrl(QStringLiteral("https://x.org"));
    EXPECT_FALSE(bare.avatarUri(session)) << "no avatar set, even with a homeserver known";
    EXPECT_EQ(bare.roomSpec().id(), QStringLiteral("fallback"));
    EXPECT_EQ(bare.roomSpec().roomId(), kRoom);
    EXPECT_EQ(bare.roomPowerLevels().stateDefault(), 50);

    auto memberRow = test::memberRow(QStringLiteral("@bob:x.org"));
    memberRow.name = QStringLiteral("   ");
    ChatRoom::Fields f;
    f.type = QStringLiteral("direct");
    f.dmMember = ChatRoomMember::fromRow(memberRow);
    f.avatar = QStringLiteral("mxc://x.org/room");
    // The member's name is blank and the room has none, so neither can be shown.
    EXPECT_EQ(ChatRoom(kRoom, f).displayName(), "Unknown Chat");
    // Sets the name to an empty string, which is not the same as leaving it unset.
    f.name = QString();
    EXPECT_EQ(ChatRoom(kRoom, f).displayName(), "") << "an empty name is still the name";
    f.name = QStringLiteral("Room");
    EXPECT_EQ(ChatRoom(kRoom, f).displayName(), "Room");
    memberRow.name = QStringLiteral(" Bob ");
    memberRow.avatar = QStringLiteral("mxc://x.org/bob");
    f.dmMember = ChatRoomMember::fromRow(memberRow);
    // In a direct chat the other member's trimmed name wins over the room's own name.
    EXPECT_EQ(ChatRoom(kRoom, f).displayName(), "Bob");

    FixedChatModelContext context;
    context.homeserverUrl = QUrl(QStringLiteral("https://hs.org"));
    // The avatar follows the same rule as the name: the member's picture comes before the room's.
    EXPECT_TRUE(ChatRoom(kRoom, f).displayAvatarUri(context)->url.path().endsWith(QLatin1String("/bob")));
    // The member stays set, so the type alone decides that the room's own name and avatar are
    // used.
    f.type = QStringLiteral("group");
    EXPECT_EQ(ChatRoom(kRoom, f).displayName(), "Room");
    EXPECT_TRUE(ChatRoom(kRoom, f).displayAvatarUri(context)->url.path().endsWith(QLatin1String("/room")));
    f.avatar = QStringLiteral("mxc://a/b/../../c");
    EXPECT_FALSE(ChatRoom(kRoom, f).displayAvatarUri(context)) << "a hostile avatar has no download";
    EXPECT_EQ(ChatRoom(kRoom, f).toString(), "ChatRoom(id: !r:x.org, name: Room, unread: 0)");
}

TEST(ChatRoomModelTest, RowMappingCopyWithAndEquality)
{
    chat::ChatRoomRow row;
    row.roomId = kRoom;
    row.name = QStringLiteral("R");
    row.membershipState = QStringLiteral("join");
    row.type = QStringLiteral("group");
    row.unreadCount = 3;
    row.lastActivity = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    row.roomSpecId = QStringLiteral("wa");

    test::LogCapture log;
    ChatRoom::Joined joined;
    // The formatting key is missing, so this spec is refused as a whole.
    joined.roomSpecContent = QStringLiteral(R"({"file":{}})");
    joined.powerLevelContent = QStringLiteral(R"({"users":{"@a:x":"high"}})");
    const auto room = ChatRoom::fromRow(row, joined);
    EXPECT_EQ(room.fields().membership, QStringLiteral("join"));
    EXPECT_EQ(room.unreadCount(), 3);
    EXPECT_EQ(room.fields().roomSpecId, QStringLiteral("wa"));
    EXPECT_EQ(room.roomSpec().id(), QStringLiteral("fallback")) << "a broken spec falls back";
    EXPECT_TRUE(room.roomPowerLevels().userPowerLevels().isEmpty()) << "a broken level is dropped, the room still reads";
    // One line for the spec and one for the dropped level.
    EXPECT_EQ(log.lines().size(), 2);

    EXPECT_NE(ChatRoom::fromRow(row), ChatRoom::fromRow(row)) << "each reading parses its own spec";
    // A plain copy shares the parsed spec and levels with its source, so it compares equal, and
    // equal rooms must also hash alike.
    EXPECT_EQ(room.copyWith(), room);
    EXPECT_EQ(qHash(room.copyWith()), qHash(room));

    const auto latest = std::make_shared<const ChatEvent>(ChatEvent::fromRow(test::eventRow(), nullptr));
    ChatRoom::Fields f = room.fields();
    f.latestEvent = latest;
    const ChatRoom withLatest(kRoom, f);
    // An empty optional means keep the current value, so the type stays group; it does not clear
    // the field.
    const auto copy = withLatest.copyWith({.latestEventId = QStringLiteral("$new"), .type = std::nullopt});
    EXPECT_EQ(copy.latestEventId(), QStringLiteral("$new"));
    // Changing the id leaves the event object alone, so a caller that wants both to match has to
    // replace both.
    EXPECT_EQ(copy.latestEvent(), latest);
    EXPECT_EQ(copy.type(), QStringLiteral("group"));
    // Compares addresses: the copy holds the same spec object and does not parse it again.
    EXPECT_EQ(&copy.roomSpec(), &withLatest.roomSpec());
    EXPECT_NE(copy, withLatest);
}

TEST(ChatRoomMemberModelTest, DisplayNamePlaceholderAndIdentifiers)
{
    struct Case { std::optional<QString> resolved; std::optional<QString> name; std::optional<QString> shown; };
    // The resolved name is tried first, then the row's name. Each is trimmed and skipped when
    // blank, and if neither is left the result is empty, not a blank text.
    const Case cases[] = {
        {QStringLiteral("  Ann "), QStringLiteral("Bob"), QStringLiteral("Ann")},
        {QStringLiteral("  "), QStringLiteral("Bob"), QStringLiteral("Bob")},
        {std::nullopt, QStringLiteral(" "), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto row = test::memberRow();
        row.name = c.name;
        EXPECT_EQ(ChatRoomMember::fromRow(row, {}, c.resolved)->displayName(), c.shown);
    }
    // Stands in for a member without a stored row: joined, with power 0, and with the unknown
    // parts left unset.
    const auto placeholder = ChatRoomMember::placeholder(kRoom, QStringLiteral("@z:x"));
    EXPECT_EQ(placeholder->membership(), "join");
    EXPECT_EQ(placeholder->power(), 0);
    EXPECT_FALSE(placeholder->identifiers() || placeholder->resolvedName() || placeholder->lastUpdated());

    const ChatMemberIdentifier tel{QStringLiteral("tel"), QStringLiteral("+1")};
    EXPECT_EQ(tel, (ChatMemberIdentifier{QStringLiteral("tel"), QStringLiteral("+1")}));
    EXPECT_EQ(qHash(tel), qHash(ChatMemberIdentifier{QStringLiteral("tel"), QStringLiteral("+1")}));
    EXPECT_FALSE(ChatRoomMember::fromRow(test::memberRow())->identifiers()) << "none rather than empty";
    // The same identifier given twice is kept once.
    EXPECT_EQ(ChatRoomMember::fromRow(test::memberRow(), {tel, tel})->identifiers()->size(), 1);
}

TEST(ChatReactionModelTest, RowMappingAndSummary)
{
    // Filled by position, so the order of the fields in the row type matters here.
    chat::ChatReactionRow row{QStringLiteral("$x"), kRoom, QStringLiteral("$t"), QStringLiteral("@a:x"),
                              QStringLiteral("👍"), QDateTime::fromMSecsSinceEpoch(5, Qt::UTC),
                              QStringLiteral("delivered")};
    const auto member = ChatRoomMember::fromRow(test::memberRow());
    const auto reaction = ChatReaction::fromRow(row, member);
    EXPECT_EQ(reaction.sendStatus, ChatSendStatus::delivered);
    EXPECT_EQ(reaction, ChatReaction::fromRow(row, member));
    // The member is compared as an object, not by content: a second reading of an equal row makes
    // the reactions differ.
    EXPECT_NE(reaction, ChatReaction::fromRow(row, ChatRoomMember::fromRow(test::memberRow())));

    test::LogCapture log;
    // Status names are case-sensitive: the capital letter makes this an unknown value, which is
    // logged and read as sent.
    row.sendStatus = QStringLiteral("Sent");
    const auto odd = ChatReaction::fromRow(row, nullptr);
    EXPECT_EQ(odd.sendStatus, ChatSendStatus::sent);
    EXPECT_TRUE(log.contains(QStringLiteral("CHAT REACTIONS: no member row for !r:x.org:@a:x, using placeholder")));
    EXPECT_TRUE(log.contains(QStringLiteral("CHAT REACTIONS: reaction $x - Unknown ChatSendStatus in storage: Sent")));

    // Copies the reaction with another key, since the key is what varies between the summary
    // cases.
    auto keyed = [&](const QString& key) { auto r = reaction; r.key = key; return r; };
    struct Case { QList<QString> keys; QString summary; };
    // Keys are trimmed and shown once each in order of first appearance, followed by the total
    // when there is more than one reaction. Three reactions with two distinct keys give both
    // symbols and a 3. A blank key is not shown but still counts, so a blank and an a give a 2.
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("👍")}, QStringLiteral("👍")},
        {{QStringLiteral("👍"), QStringLiteral(" 👍 ")}, QStringLiteral("👍 2")},
        {{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("👍")}, QStringLiteral("👍❤️ 3")},
        {{QStringLiteral("  "), QStringLiteral("a")}, QStringLiteral("a 2")},
    };
    for (const auto& c : cases) {
        QList<ChatReaction> list;
        for (const auto& k : c.keys)
            list.append(keyed(k));
        EXPECT_EQ(summaryText(list), c.summary);
    }
}
