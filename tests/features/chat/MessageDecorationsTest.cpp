/*
 * Checks the functions that compute what surrounds a message: reply previews, link cards, the
 * footline with its seen time and bridging phases, hover buttons, quick reactions and the emoji
 * picker layout. Each takes plain values and returns a result, so most tests are tables of input
 * and expected output run through one loop. The clock and locale are passed in for the seen time,
 * and the age for the bridging phase, which keeps the results repeatable. Two helpers build the
 * events and file details that the reply tests use.
 */
#include "features/chat/message_views/MessageDecorations.h"

#include "services/chat/models/ChatMediaInfo.h"
#include "tests/features/chat/ChatWindowFakes.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using namespace std::chrono_literals;
using chat::ChatContentType;
using chat::ChatSendStatus;
using chatui::FootlineEntry;

namespace {

// The member name is "ann lee" for any sender, also when the sender is the user, so only the
// sender id tells the two apart.
chat::ChatEvent replied(ChatContentType type, chat::ChatMediaInfoPtr info = nullptr, const QString& content = QStringLiteral("hi"),
                        const QString& sender = kAnn)
{
    auto f = message(QStringLiteral("$r"), 0, sender).fields();
    f.contentType = type;
    f.mediaInfo = std::move(info);
    f.content = content;
    // Every type but text gets a media URL, even a notice or a location. The table can thus show
    // which kinds use it as a thumbnail and which ignore it.
    f.mediaUrl = type == ChatContentType::text ? std::nullopt : std::optional<QString>(QStringLiteral("mxc://x.org/full"));
    f.senderMember = roomMember(sender, QStringLiteral("ann lee"));
    return chat::ChatEvent(std::move(f));
}

chat::ChatMediaInfoPtr fileInfo(const std::optional<QString>& mime, const std::optional<QString>& name)
{
    chat::ChatMediaInfo::Base base;
    base.mimetype = mime;
    base.fileName = name;
    return std::make_shared<chat::ChatFileInfo>(base);
}

} // namespace

TEST(ReplySnippet, LabelsAndThumbnailsByContentType)
{
    chat::ChatImageInfo::Fields image;
    image.base.fileName = QStringLiteral("cat.png");
    image.thumbnailUrl = QStringLiteral("mxc://x.org/thumb");
    // Holds the same values as image; the caption itself comes from the event's content in the
    // table.
    chat::ChatImageInfo::Fields captioned = image;
    chat::ChatAudioInfo::Fields audio;
    // In milliseconds: 61000 is 61 seconds, shown as 01:01.
    audio.duration = 61000;
    // Has neither a duration nor a still, so the preview reads 00:00 and its thumbnail address is
    // empty even though the event has a media URL.
    chat::ChatVideoInfo::Fields video;
    chat::ChatVideoInfo::Fields stilled;
    stilled.thumbnailUrl = QStringLiteral("mxc://x.org/still");
    // Left without a thumbnail, so the preview falls back to the event's full media URL, unlike
    // the video.
    chat::ChatStickerInfo::Fields sticker;
    // In each row exactly one of text and textKey is filled: text is shown as it stands, while
    // textKey names a text to be looked up. An empty string means that the field must be empty.
    struct Case
    {
        chat::ChatEvent event;
        const char* kind;
        const char* icon;
        const char* text;
        const char* textKey;
        const char* thumbnail;
        const char* thumbnailUri;
    };
    // An image without a caption gives the photo key and not its file name, while a captioned one
    // shows the caption. A file shows its name, or "File" when the name or the whole info is
    // absent. The mime picks a file's icon only: image/png gives the image icon, but the kind
    // stays file and there is no thumbnail.
    const std::vector<Case> cases{
        {replied(ChatContentType::text, nullptr, QStringLiteral("hi there")), "text", "", "hi there", "", "", ""},
        {replied(ChatContentType::image, std::make_shared<chat::ChatImageInfo>(image), QString()), "image",
         "image", "", "chat.preview.photo", "image", "mxc://x.org/thumb"},
        {replied(ChatContentType::image, std::make_shared<chat::ChatImageInfo>(captioned), QStringLiteral("look at this")),
         "image", "image", "look at this", "", "image", "mxc://x.org/thumb"},
        {replied(ChatContentType::sticker, std::make_shared<chat::ChatStickerInfo>(sticker)), "sticker", "emoji_emotions",
         "Sticker", "", "sticker", "mxc://x.org/full"},
        {replied(ChatContentType::audio, std::make_shared<chat::ChatAudioInfo>(audio)), "audio", "audiotrack", "01:01", "",
         "", ""},
        // A video's thumbnail is its sender's still, never the video file.
        {replied(ChatContentType::video, std::make_shared<chat::ChatVideoInfo>(video)), "video", "videocam", "00:00", "",
         "video", ""},
        {replied(ChatContentType::video, std::make_shared<chat::ChatVideoInfo>(stilled)), "video", "videocam", "00:00", "",
         "video", "mxc://x.org/still"},
        {replied(ChatContentType::file, fileInfo(QStringLiteral("application/pdf"), QStringLiteral("minutes.pdf"))), "file",
         "attach_file", "minutes.pdf", "", "", ""},
        {replied(ChatContentType::file, fileInfo(QStringLiteral("image/png"), std::nullopt)), "file", "image", "File", "",
         "", ""},
        {replied(ChatContentType::file, fileInfo(QStringLiteral("text/x-vcard"), QStringLiteral("ann.vcf"))), "file",
         "contact_page", "ann.vcf", "", "", ""},
        {replied(ChatContentType::file, nullptr), "file", "attach_file", "File", "", "", ""},
        {replied(ChatContentType::location, nullptr), "location", "location_on", "Location", "", "", ""},
        {replied(ChatContentType::encrypted, nullptr), "encrypted", "lock_outline", "", "chat.preview.encrypted", "", ""},
        {replied(ChatContentType::notice, nullptr, QStringLiteral("a notice")), "text", "", "a notice", "", "", ""},
    };
    for (const auto& c : cases) {
        const auto p = chatui::replyPreviewOf(c.event, chat::ChatModelContext());
        SCOPED_TRACE(chat::toString(c.event.contentType()).toStdString());
        EXPECT_EQ(p.kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(p.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text));
        EXPECT_EQ(p.textKey, QString::fromLatin1(c.textKey));
        EXPECT_EQ(p.thumbnail, QString::fromLatin1(c.thumbnail));
        EXPECT_EQ(p.thumbnailUri, QString::fromLatin1(c.thumbnailUri));
    }
}

TEST(ReplySnippet, NamesTheSenderByMemberOrAsTheUser)
{
    chat::FixedChatModelContext session;
    session.userId = kMe;
    // The member name "ann lee" comes back as "Ann lee": only the first letter is raised.
    const auto fromAnn = chatui::replyPreviewOf(replied(ChatContentType::text), session);
    auto f = replied(ChatContentType::text).fields();
    f.senderMember = roomMember(kAnn, std::nullopt);
    f.senderName = QStringLiteral("Ann from the event");
    const auto nameless = chatui::replyPreviewOf(chat::ChatEvent(std::move(f)), session);
    const auto mine = chatui::replyPreviewOf(replied(ChatContentType::text, nullptr, {}, kMe), session);

    EXPECT_FALSE(fromAnn.fromUser);
    EXPECT_EQ(fromAnn.sender, QStringLiteral("Ann lee"));
    // The event's own sender name is not consulted.
    EXPECT_EQ(nameless.sender, QStringLiteral("Unknown"));
    // This event carries the same member name as Ann's, so the result must come from comparing the
    // sender id with the session's userId.
    EXPECT_TRUE(mine.fromUser);
}

TEST(LinkCard, FallsBackToTheDisplayUrlAndForcesAWebScheme)
{
    struct Case
    {
        const char* url;
        std::optional<QString> title;
        std::optional<QString> description;
        const char* domain;
        const char* displayUrl;
        const char* shownTitle;
        bool urlLine;
    };
    const std::vector<Case> cases{
        {"https://www.Example.com/a/", QStringLiteral("  Example  "), QStringLiteral(" About "), "example.com",
         "Example.com/a", "Example", true},
        {"https://example.com/", std::nullopt, std::nullopt, "example.com", "example.com", "example.com", false},
        {"https://example.com/page", QStringLiteral("   "), QStringLiteral(""), "example.com", "example.com/page",
         "example.com/page", false},
        {"https://example.com/page", std::nullopt, QStringLiteral("Only a description"), "example.com",
         "example.com/page", "example.com/page", true},
        {"example.org/x?q=1", std::nullopt, std::nullopt, "example.org", "example.org/x?q=1", "example.org/x?q=1", false},
        {"www.shop.example", QStringLiteral("Shop"), std::nullopt, "shop.example", "shop.example", "Shop", true},
    };
    for (const auto& c : cases) {
        const auto card = chatui::linkCardOf(QString::fromLatin1(c.url), c.title, c.description);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(card.domain, QString::fromLatin1(c.domain));
        EXPECT_EQ(card.displayUrl, QString::fromLatin1(c.displayUrl));
        EXPECT_EQ(card.title, QString::fromLatin1(c.shownTitle));
        EXPECT_EQ(card.showUrlLine, c.urlLine);
    }

    const std::vector<std::pair<const char*, const char*>> launches{
        {"https://example.com/a", "https://example.com/a"},
        {"http://example.com", "http://example.com"},
        {"example.com/a", "https://example.com/a"},
        {"www.example.com", "https://www.example.com"},
        // The scheme test is case-sensitive; other schemes never open as they are.
        {"HTTPS://example.com", "https://https//example.com"},
        {"file:///etc/passwd", "https://file///etc/passwd"},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto& [url, expected] : launches) {
        const auto launched = chatui::linkLaunchUrl(QString::fromLatin1(url));
        SCOPED_TRACE(url);
        // No URL and an empty one compare alike here, but the scheme check below would fail for a
        // URL that is present and empty.
        EXPECT_EQ(launched ? launched->toString() : QString(), QString::fromLatin1(expected));
        if (launched) {
            EXPECT_TRUE(launched->scheme() == QLatin1String("https") || launched->scheme() == QLatin1String("http"));
        }
    }
}

TEST(MessageFootline, ChoosesTheEntryByStatusAndSeenState)
{
    struct Case
    {
        bool own;
        ChatSendStatus status;
        bool isMedia;
        bool newest;
        bool seenAt;
        int seenBy;
        FootlineEntry entry;
    };
    // The rows fix an order of precedence. Messages of others show nothing. Bridging and failed
    // appear whatever the other fields say, and pending appears unless the message is media. Sent
    // and delivered need the newest message, where a seen time comes first, then a seen count,
    // then the plain status: sent with a time and a count of 2 gives seenAt.
    const std::vector<Case> cases{
        {false, ChatSendStatus::delivered, false, true, true, 2, FootlineEntry::none},
        {false, ChatSendStatus::failed, false, false, false, 0, FootlineEntry::none},
        {true, ChatSendStatus::pending, false, true, false, 0, FootlineEntry::sending},
        {true, ChatSendStatus::pending, true, true, false, 0, FootlineEntry::none},
        {true, ChatSendStatus::bridging, false, false, false, 0, FootlineEntry::bridging},
        {true, ChatSendStatus::bridging, true, true, true, 0, FootlineEntry::bridging},
        {true, ChatSendStatus::failed, false, false, false, 0, FootlineEntry::failed},
        {true, ChatSendStatus::failed, true, true, true, 3, FootlineEntry::failed},
        {true, ChatSendStatus::sent, false, false, true, 3, FootlineEntry::none},
        {true, ChatSendStatus::delivered, false, false, false, 0, FootlineEntry::none},
        {true, ChatSendStatus::sent, false, true, false, 0, FootlineEntry::sent},
        {true, ChatSendStatus::delivered, false, true, false, 0, FootlineEntry::delivered},
        {true, ChatSendStatus::delivered, true, true, true, 0, FootlineEntry::seenAt},
        {true, ChatSendStatus::sent, false, true, true, 2, FootlineEntry::seenAt},
        {true, ChatSendStatus::delivered, false, true, false, 2, FootlineEntry::seenBy},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Filled by position, so the order here has to match the members of FootlineInput.
        const chatui::FootlineInput in{c.own, c.status, c.isMedia, c.newest, c.seenAt, c.seenBy};
        EXPECT_EQ(chatui::footlineEntry(in), c.entry) << "case " << i << ": " << toString(c.entry).toStdString();
    }
}

TEST(MessageFootline, FormatsTheSeenTime)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // A fixed present of 10 March 2026, 18:00, so the results do not depend on the day the test
    // runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(18, 0), Qt::LocalTime);
    const QString yesterday = QStringLiteral("Yesterday");
    const auto seen = [&](const QDateTime& at, const QLocale& locale) {
        return chatui::formatSeenTime(at, now, yesterday, locale);
    };
    EXPECT_EQ(seen(QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::LocalTime), us), QStringLiteral("9:05 AM"));
    EXPECT_EQ(seen(QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime), us), QStringLiteral("12:00 AM"));
    EXPECT_EQ(seen(QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::LocalTime), QLocale(QLocale::German)),
              QStringLiteral("09:05"));
    // Yesterday goes by calendar day and not by 24 hours: 23:59 on the 9th is only about 18 hours
    // before now.
    EXPECT_EQ(seen(QDateTime(QDate(2026, 3, 9), QTime(23, 59), Qt::LocalTime), us), yesterday);
    // Older days use day, month and two-digit year even in the US locale, which affects only the
    // time of day above.
    EXPECT_EQ(seen(QDateTime(QDate(2026, 3, 8), QTime(12, 0), Qt::LocalTime), us), QStringLiteral("08/03/26"));
    // Same day and month a year earlier, which must not be taken for today.
    EXPECT_EQ(seen(QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::LocalTime), us), QStringLiteral("10/03/25"));
    // A time given in UTC is shown in local time.
    const QDateTime utc = QDateTime(QDate(2026, 3, 10), QTime(15, 30), Qt::LocalTime).toUTC();
    EXPECT_EQ(seen(utc, us), QStringLiteral("3:30 PM"));
}

TEST(MessageFootline, BridgingPhasesSwitchAtOneAndAHalfAndTenSeconds)
{
    using Shows = chatui::BridgingPhase::Shows;
    // The third value is the time left until the next switch: at 1500 ms it is 10000 - 1500 =
    // 8500, and at -2000 ms it is 1500 + 2000 = 3500. Each limit belongs to the later phase, and
    // the last phase has no further change.
    const std::vector<std::tuple<std::chrono::milliseconds, Shows, std::optional<std::chrono::milliseconds>>> cases{
        {0ms, Shows::nothing, 1500ms},         {1499ms, Shows::nothing, 1ms},   {1500ms, Shows::sending, 8500ms},
        {9999ms, Shows::sending, 1ms},         {10000ms, Shows::inBackground, std::nullopt},
        {600000ms, Shows::inBackground, std::nullopt},
        // A server time ahead of the clock counts as just sent.
        {-2000ms, Shows::nothing, 3500ms},
    };
    for (const auto& [age, shows, next] : cases) {
        const auto phase = chatui::bridgingPhase(age);
        EXPECT_EQ(phase.shows, shows) << age.count();
        EXPECT_EQ(phase.nextChange, next) << age.count();
    }
}

TEST(MessageHoverActions, ShowsTheButtonsTheActionsAllow)
{
    const auto actions = [](bool ask, bool react, bool reply) {
        chat::MessageActions a;
        a.canAskAi = ask;
        a.canReact = react;
        a.canReply = reply;
        // Copying is allowed in every row but never yields a button, so the expected lists show
        // that it is left out.
        a.canCopy = true;
        return a;
    };
    // The order is fixed as askAi, react, reply, with more at the end even when nothing else is
    // allowed.
    const std::vector<std::pair<chat::MessageActions, QStringList>> cases{
        {actions(true, true, true), {"askAi", "react", "reply", "more"}},
        {actions(false, true, true), {"react", "reply", "more"}},
        {actions(true, false, false), {"askAi", "more"}},
        {actions(false, false, true), {"reply", "more"}},
        {actions(false, false, false), {"more"}},
    };
    for (const auto& [a, expected] : cases)
        EXPECT_EQ(chatui::hoverButtons(a), expected) << expected.join(u',').toStdString();
}

TEST(MessageReactionBar, TintsTheUsersOwnKeysAfterTrimming)
{
    const QStringList quick = chatui::quickReactions();
    ASSERT_EQ(quick.size(), 9);
    // The heart is two code points, the second an invisible variation selector. It is written as
    // escapes because a key without the selector would be a different string.
    EXPECT_EQ(quick[1], QString::fromUtf8("\u2764\uFE0F"));
    EXPECT_EQ(quick.front(), QStringLiteral("👍"));
    EXPECT_EQ(quick.back(), QStringLiteral("🎉"));

    auto f = message(QStringLiteral("$m"), 0).fields();
    const auto reaction = [](const QString& id, const QString& sender, const QString& key) {
        chat::ChatReaction r;
        r.id = id;
        r.senderId = sender;
        r.key = key;
        return r;
    };
    // The first key has spaces around it and must come back trimmed. The second belongs to Ann and
    // must be left out.
    f.reactions = QList<chat::ChatReaction>{reaction("$1", kMe, QStringLiteral(" 👍 ")),
                                            reaction("$2", kAnn, QStringLiteral("😂")),
                                            reaction("$3", kMe, QString::fromUtf8("\u2764\uFE0F"))};
    const chat::ChatEvent event(std::move(f));
    const auto mine = chatui::ownReactionKeys(event, kMe);
    EXPECT_EQ(mine, (QStringList{QStringLiteral("👍"), QString::fromUtf8("\u2764\uFE0F")}));
    // Without a known user no reaction can be the user's own, so the list is empty.
    EXPECT_TRUE(chatui::ownReactionKeys(event, std::nullopt).isEmpty());
    QStringList tinted;
    for (const auto& emoji : quick)
        if (chatui::isQuickReactionTinted(emoji, mine))
            tinted << emoji;
    // Compares order as well as content, which works because the thumb precedes the heart both in
    // the event and among the quick reactions.
    EXPECT_EQ(tinted, mine);
}

TEST(EmojiPicker, OpensAsASheetOnSmallScreensAndAPopoverOtherwise)
{
    // The fields are size, anchor, expected sheet and expected columns. Sizes 0 and 1 give a sheet
    // even with an anchor, and larger ones give a popover. The last row has no anchor, so size 3
    // also becomes a sheet but keeps 7 columns: the column count follows the size alone.
    const std::vector<std::tuple<int, bool, bool, int>> cases{
        {0, true, true, 8}, {1, true, true, 8}, {2, true, false, 7}, {3, true, false, 7}, {4, true, false, 7},
        {3, false, true, 7},
    };
    for (const auto& [size, anchor, sheet, columns] : cases) {
        const auto layout = chatui::emojiPickerLayout(size, anchor);
        EXPECT_EQ(layout.sheet, sheet) << size;
        EXPECT_EQ(layout.columns, columns) << size;
        // Width and height limit are the same for both forms.
        EXPECT_EQ(layout.width, 340);
        EXPECT_EQ(layout.maxHeight, 380);
    }
}
