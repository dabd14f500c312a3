/*
 * Checks the decisions MessageBuilder takes about a timeline item: which view shows it, which
 * flags it carries, which actions an album keeps and how a selection toggles. Two helpers build
 * single events and albums, and the tests pass them to static functions and compare the returned
 * values. No window, backend or event loop takes part, and the tests share no state, so they can
 * run in any order.
 */
#include "features/chat/message_views/MessageBuilder.h"

#include "services/chat/models/ChatMediaInfo.h"
#include "tests/features/chat/ChatWindowFakes.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;
using chat::ChatContentType;
using chat::ChatTimelineItem;
using chatui::MessageBuilder;
using chatui::MessageViewKind;

namespace {

// Starts from a plain message and swaps the content type. Only a given mime attaches a
// ChatFileInfo; without one the media info stays as message() left it.
chat::ChatEvent typed(const QString& id, ChatContentType type, const std::optional<QString>& mime = std::nullopt,
                      const QString& sender = kAnn)
{
    auto f = message(id, 0, sender).fields();
    f.contentType = type;
    if (mime) {
        chat::ChatMediaInfo::Base base;
        base.mimetype = *mime;
        f.mediaInfo = std::make_shared<chat::ChatFileInfo>(base);
    }
    return chat::ChatEvent(std::move(f));
}

// Makes image events with the ids $p0, $p1 and so on, all from one sender. The selection test
// relies on these ids and their order.
ChatTimelineItem album(int count, const QString& sender = kAnn)
{
    std::vector<chat::ChatEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(typed(QStringLiteral("$p%1").arg(i), ChatContentType::image, std::nullopt, sender));
    return ChatTimelineItem::album(std::move(events));
}

struct DispatchCase
{
    ChatContentType type;
    std::optional<QString> mime;
    MessageViewKind view;
};

TEST(MessageBuilder, DispatchesByContentTypeAndMime)
{
    // Mime matters only in the file rows, and there the two vCard types are matched exactly:
    // text/vcard gives a contact card, while TEXT/VCARD stays a file. The content type other falls
    // back to the text view.
    const std::vector<DispatchCase> cases{
        {ChatContentType::text, {}, MessageViewKind::text},
        {ChatContentType::emote, {}, MessageViewKind::text},
        {ChatContentType::notice, {}, MessageViewKind::text},
        {ChatContentType::other, {}, MessageViewKind::text},
        {ChatContentType::actionNotice, {}, MessageViewKind::actionNotice},
        {ChatContentType::image, {}, MessageViewKind::image},
        {ChatContentType::sticker, {}, MessageViewKind::sticker},
        {ChatContentType::audio, {}, MessageViewKind::audio},
        {ChatContentType::video, {}, MessageViewKind::video},
        {ChatContentType::location, {}, MessageViewKind::location},
        {ChatContentType::encrypted, {}, MessageViewKind::encrypted},
        {ChatContentType::file, {}, MessageViewKind::file},
        {ChatContentType::file, QStringLiteral("application/pdf"), MessageViewKind::file},
        {ChatContentType::file, QStringLiteral("text/vcard"), MessageViewKind::contactCard},
        {ChatContentType::file, QStringLiteral("text/x-vcard"), MessageViewKind::contactCard},
        {ChatContentType::file, QStringLiteral("TEXT/VCARD"), MessageViewKind::file},
        {ChatContentType::file, QStringLiteral("Text/X-VCard"), MessageViewKind::file},
    };
    for (const auto& c : cases) {
        const auto item = ChatTimelineItem::single(typed(QStringLiteral("$e"), c.type, c.mime));
        EXPECT_EQ(MessageBuilder::viewKind(item), c.view)
            << chat::toString(c.type).toStdString() << " " << c.mime.value_or(QString()).toStdString();
    }
    // The events inside are images, yet the item is an album, so the grouping wins over the
    // content type.
    EXPECT_EQ(MessageBuilder::viewKind(album(4)), MessageViewKind::album);
}

TEST(MessageBuilder, ShowsOtherKindsAsATextCopyWithoutChangingTheEvent)
{
    const auto emote = typed(QStringLiteral("$e"), ChatContentType::emote);
    const auto shown = MessageBuilder::displayedEvent(emote);
    EXPECT_EQ(shown.contentType(), ChatContentType::text);
    EXPECT_EQ(shown.content(), emote.content());
    // The source event must still be an emote, since displayedEvent returns a changed copy.
    EXPECT_EQ(emote.contentType(), ChatContentType::emote);
}

// The first four fields are the input and the last three the expected flags.
struct FlagCase
{
    bool group;
    bool own;
    bool last;
    bool selecting;
    bool hasSenderName;
    bool showAvatar;
    bool reserveSlot;
};

TEST(MessageBuilder, FlagsForRoomSenderGroupingAndSelection)
{
    // The rows follow one pattern: label and slot appear for someone else's message in a group,
    // and the avatar also needs the message to be last and no selection to be running. Row {group,
    // not own, last, selecting} therefore keeps its slot but loses the avatar.
    const std::vector<FlagCase> cases{
        // group, own, last, selecting -> label, avatar, slot
        {false, false, false, false, false, false, false}, {false, false, true, false, false, false, false},
        {false, true, true, false, false, false, false},   {false, false, true, true, false, false, false},
        {true, false, false, false, true, false, true},    {true, false, true, false, true, true, true},
        {true, false, true, true, true, false, true},      {true, true, true, false, false, false, false},
        {true, true, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        auto fields = message(QStringLiteral("$a"), 0, c.own ? kMe : kAnn).fields();
        fields.senderName = c.own ? QStringLiteral("me") : QStringLiteral("ann");
        const chat::ChatEvent e(std::move(fields));
        // The selection names a different event than $a. A non-empty set is enough to turn on
        // selectionMode, while isSelected stays false because this item is not in it.
        const QSet<QString> selection = c.selecting ? QSet<QString>{QStringLiteral("$other")} : QSet<QString>{};
        const auto f = MessageBuilder::flags(ChatTimelineItem::single(e), c.group, kMe, c.last, selection);
        SCOPED_TRACE(testing::Message() << c.group << c.own << c.last << c.selecting);
        EXPECT_EQ(f.isOwn, c.own);
        EXPECT_EQ(f.senderName.has_value(), c.hasSenderName);
        EXPECT_EQ(f.showAvatar, c.showAvatar);
        EXPECT_EQ(f.reserveAvatarSlot, c.reserveSlot);
        EXPECT_EQ(f.selectionMode, c.selecting);
        EXPECT_FALSE(f.isSelected);
        EXPECT_TRUE(f.canSwipeToReply);
        if (c.hasSenderName) {
            EXPECT_EQ(f.senderName, QStringLiteral("ann"));
        }
    }
}

TEST(MessageBuilder, AlbumsAndEncryptedMessagesCannotBeSwiped)
{
    EXPECT_FALSE(MessageBuilder::flags(album(4), true, kMe, true, {}).canSwipeToReply);
    // An album does not count as media here even though it consists of images, whereas the single
    // file below does.
    EXPECT_FALSE(MessageBuilder::flags(album(4), true, kMe, true, {}).isMedia);
    const auto encrypted = ChatTimelineItem::single(typed(QStringLiteral("$x"), ChatContentType::encrypted));
    EXPECT_FALSE(MessageBuilder::flags(encrypted, true, kMe, true, {}).canSwipeToReply);
    const auto file = ChatTimelineItem::single(typed(QStringLiteral("$f"), ChatContentType::file));
    EXPECT_TRUE(MessageBuilder::flags(file, true, kMe, true, {}).isMedia);
}

TEST(MessageBuilder, ReactionsOnAnyAlbumEventCount)
{
    auto item = album(4);
    EXPECT_FALSE(MessageBuilder::flags(item, true, kMe, true, {}).reactionsPresent);
    // Events are edited by copying their fields and building a new event. The reaction goes on the
    // third of four, so looking at the first or last event alone would miss it.
    auto events = item.events();
    auto f = events[2].fields();
    chat::ChatReaction r;
    r.key = QStringLiteral("👍");
    f.reactions = QList<chat::ChatReaction>{r};
    events[2] = chat::ChatEvent(std::move(f));
    EXPECT_TRUE(MessageBuilder::flags(ChatTimelineItem::album(events), true, kMe, true, {}).reactionsPresent);
}

TEST(MessageBuilder, AlbumKeepsDeleteForwardSelectAndAsk)
{
    // The ten flags are filled by position, so reordering the members of MessageActions changes
    // the meaning of both lists. With everything allowed, the fourth, sixth, eighth and ninth
    // survive.
    chat::MessageActions all{true, true, true, true, true, true, true, true, true, true};
    const auto narrowed = MessageBuilder::narrowForAlbum(all);
    EXPECT_EQ(narrowed, (chat::MessageActions{false, false, false, true, false, true, false, true, true, false}));
}

// Each event flips on its own, not the album as a whole. Attach and detach lists keep album order:
// with only $p1 selected, $p1 is detached and $p0, $p2 are attached.
TEST(MessageBuilder, AlbumSelectionTogglesAttachAndDetachEachEventByItsNewState)
{
    const auto item = album(3);
    // None selected: all become selected and attached.
    auto t = MessageBuilder::toggleSelection(item, {});
    EXPECT_EQ(t.toggled.size(), 3u);
    EXPECT_EQ(eventIds(t.attach), (QStringList{QStringLiteral("$p0"), QStringLiteral("$p1"), QStringLiteral("$p2")}));
    EXPECT_TRUE(t.detach.empty());
    // All selected: all leave and are removed.
    t = MessageBuilder::toggleSelection(item, {QStringLiteral("$p0"), QStringLiteral("$p1"), QStringLiteral("$p2")});
    EXPECT_TRUE(t.attach.empty());
    EXPECT_EQ(t.detach.size(), 3u);
    // Some selected: the selected one leaves, the others join and are attached.
    t = MessageBuilder::toggleSelection(item, {QStringLiteral("$p1")});
    EXPECT_EQ(eventIds(t.detach), (QStringList{QStringLiteral("$p1")}));
    EXPECT_EQ(eventIds(t.attach), (QStringList{QStringLiteral("$p0"), QStringLiteral("$p2")}));
}

TEST(MessageBuilder, CheckboxTogglesOnlyOnADifferentValue)
{
    EXPECT_TRUE(MessageBuilder::checkboxToggles(true, false));
    EXPECT_FALSE(MessageBuilder::checkboxToggles(true, true));
    // An empty first value counts as false, so it differs from true and toggles, but equals false
    // and does not.
    EXPECT_TRUE(MessageBuilder::checkboxToggles(std::nullopt, true));
    EXPECT_FALSE(MessageBuilder::checkboxToggles(std::nullopt, false));
}

} // namespace
