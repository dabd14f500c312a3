// What stands around the assistant's input: the cards of attached chat messages by kind,
// the stack of a sent message's attachments and its expand on the test clock, the context
// row with the open chat first, and the starter suggestions that follow accounts and
// collections live, two rows at once included.
#include "core/async/Clock.h"
#include "core/lifecycle/Listener.h"
#include "features/assistant/state/VarnelAttachedCards.h"
#include "features/assistant/state/VarnelAttachmentsGridState.h"
#include "features/assistant/state/VarnelContextRow.h"
#include "features/assistant/state/VarnelSuggestionChipsState.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/ChatRoomMember.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

namespace pellum::assistant::test {
namespace varnel_attachments_test {

using namespace assistant_host_fixture;
using chat::ChatContentType;

// Every text comes back as its key behind "T:", so an expectation shows which key was looked up
// and can't be mistaken for a message's own content, such as "Canal Road 4".
const AssistantTexts kTexts{[](const QString& key) { return QStringLiteral("T:") + key; }, {}, {}};

// Builds a message from @ann:x in !r:x with a fixed server time. It carries neither a sender name
// nor a member, so a card made from it falls back to the user id unless the test fills those in. A
// null info stands for a message that came without media details.
chat::ChatEvent event(const char* id, ChatContentType type, const char* content = "",
                      chat::ChatMediaInfoPtr info = nullptr)
{
    chat::ChatEvent::Fields f;
    f.id = QString::fromLatin1(id);
    f.roomId = QStringLiteral("!r:x");
    f.senderId = QStringLiteral("@ann:x");
    f.content = QString::fromUtf8(content);
    f.contentType = type;
    f.mediaInfo = std::move(info);
    f.serverTs = QDateTime::fromMSecsSinceEpoch(1000);
    return chat::ChatEvent(std::move(f));
}

// Either detail can be left out: a case about the icon gives just the type, a case about the label
// just the name.
chat::ChatMediaInfoPtr file(std::optional<QString> mime, std::optional<QString> name = std::nullopt)
{
    chat::ChatMediaInfo::Base base;
    base.mimetype = std::move(mime);
    base.fileName = std::move(name);
    return std::make_shared<chat::ChatFileInfo>(std::move(base));
}

// The duration is in milliseconds; nullopt makes a voice note whose length is unknown.
chat::ChatMediaInfoPtr voice(std::optional<std::int64_t> duration)
{
    chat::ChatAudioInfo::Fields f;
    f.duration = duration;
    return std::make_shared<chat::ChatAudioInfo>(std::move(f));
}

// The content type picks the kind of card. Within files, the media type picks the icon and the
// file name the label, with a general text when there is no name.
TEST(VarnelAttachedCard, ShowsEachKindOfMessageByItsContentType)
{
    struct Case
    {
        const char* what;
        chat::ChatEvent event;
        QString kind;
        QString icon;
        QString label;
        // False in the table for the photo without a caption alone, whose expected label is empty
        // too.
        bool showsText;
    };
    // The media type is compared with its letter case: "application/pdf" gets the pdf icon,
    // "Application/PDF" the plain document one, as does a named file without any type. Text and
    // location messages share the kind "other", have no icon and use their content as the label.
    // The voice note's 75000 ms are 75 s, shown as 1:15.
    const std::vector<Case> cases{
        {"a photo without caption", event("$p", ChatContentType::image), "image", "", "", false},
        {"a pdf without file name", event("$d", ChatContentType::file, "", file(QStringLiteral("application/pdf"))), "file",
         "picture_as_pdf", "T:varnel.attachment.document", true},
        {"the same type in other letter case", event("$D", ChatContentType::file, "", file(QStringLiteral("Application/PDF"))),
         "file", "description", "T:varnel.attachment.document", true},
        {"a named document", event("$n", ChatContentType::file, "", file(std::nullopt, QStringLiteral("lease.docx"))), "file",
         "description", "lease.docx", true},
        {"a voice note of 75 s", event("$v", ChatContentType::audio, "", voice(75000)), "audio", "mic",
         "T:varnel.attachment.voice_note · 1:15", true},
        {"a video without name", event("$m", ChatContentType::video), "video", "videocam", "T:varnel.attachment.video", true},
        {"a text", event("$t", ChatContentType::text, "Meet at 5"), "other", "", "Meet at 5", true},
        {"a location", event("$l", ChatContentType::location, "Canal Road 4"), "other", "", "Canal Road 4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VarnelAttachedCard card = varnelAttachedCardOf(c.event, kTexts, nullptr);
        EXPECT_EQ(card.eventId, c.event.id());
        EXPECT_EQ(card.kind, c.kind);
        EXPECT_EQ(card.icon, c.icon);
        EXPECT_EQ(card.label, c.label);
        EXPECT_EQ(card.showsText, c.showsText);
        // The strip decides by content type alone, before any card is made, so its answer is
        // checked beside the card: a kind that gets a card here must also get room in the strip.
        EXPECT_TRUE(varnelStripHasCard(c.event.contentType()));
    }
    EXPECT_FALSE(varnelStripHasCard(ChatContentType::sticker)) << "a sticker takes no space in the input's strip";
    EXPECT_FALSE(varnelStripHasCard(ChatContentType::emote));
}

TEST(VarnelAttachedCard, APhotoWithACaptionShowsItsTextAndSender)
{
    // Starts from the fields of a finished event, changes them and builds a new event, so the
    // photo differs from the other tests' events just in what is set here.
    chat::ChatEvent::Fields f = event("$p", ChatContentType::image, "The new sofa").fields();
    f.mediaUrl = QStringLiteral("mxc://x/p");
    chat::ChatRoomMember::Fields member;
    member.roomId = f.roomId;
    member.userId = f.senderId;
    member.name = QStringLiteral("Ann Smith");
    f.senderMember = std::make_shared<chat::ChatRoomMember>(std::move(member));
    const chat::ChatEvent photo(std::move(f));
    // The text and label below rest on the content counting as a caption; stopping here tells a
    // wrong caption rule from a wrong card.
    ASSERT_TRUE(photo.hasCaption());
    const VarnelAttachedCard card = varnelAttachedCardOf(photo, kTexts, nullptr);
    EXPECT_TRUE(card.showsText);
    EXPECT_EQ(card.label, QStringLiteral("The new sofa"));
    EXPECT_EQ(card.senderName, QStringLiteral("Ann Smith"));
    EXPECT_EQ(card.contentUri, QStringLiteral("mxc://x/p"));

    // Without a member name, the name stored on the message; without that, the user id.
    chat::ChatEvent::Fields stored = event("$q", ChatContentType::text, "hi").fields();
    stored.senderName = QStringLiteral("Ann (phone)");
    EXPECT_EQ(varnelAttachedCardOf(chat::ChatEvent(stored), kTexts, nullptr).senderName, QStringLiteral("Ann (phone)"));
    EXPECT_EQ(varnelAttachedCardOf(event("$r", ChatContentType::text, "hi"), kTexts, nullptr).senderName,
              QStringLiteral("@ann:x"));
}

// Part seconds are dropped, not rounded: 59999 ms is 59 whole seconds, so 0:59 and not 1:00.
// Seconds take two digits (605 s is 10:05) and hours are not split off: 3725 s is 62 * 60 + 5, so
// 62:05. A zero or missing duration leaves the label bare, without the dot.
TEST(VarnelAttachedCard, TheVoiceNoteLabelEndsInWholeMinutesAndSeconds)
{
    const QString label = QStringLiteral("Voice note");
    EXPECT_EQ(varnelVoiceNoteLabel(label, 75000), QStringLiteral("Voice note · 1:15"));
    EXPECT_EQ(varnelVoiceNoteLabel(label, 605000), QStringLiteral("Voice note · 10:05"));
    EXPECT_EQ(varnelVoiceNoteLabel(label, 59999), QStringLiteral("Voice note · 0:59"));
    EXPECT_EQ(varnelVoiceNoteLabel(label, 3'725'000), QStringLiteral("Voice note · 62:05")) << "minutes not limited";
    EXPECT_EQ(varnelVoiceNoteLabel(label, 0), label);
    EXPECT_EQ(varnelVoiceNoteLabel(label, std::nullopt), label);
}

// Four cards still fit as they are; the fifth turns the stack into three cards and a count of the
// rest, so 5 gives 3 and +2, and 7 gives 3 and +4. One card is 66 wide and each further one adds
// 24, hence 66 + 3 * 24 = 138 for four. With a count the width is 156 for both 5 and 7, since the
// size of the number doesn't change it.
TEST(VarnelAttachmentsGrid, StacksUpToFourCardsThenThreeAndACount)
{
    struct Case
    {
        int count;
        int shown;
        int overflow;
        double width;
    };
    for (const Case& c : {Case{1, 1, 0, 66}, Case{4, 4, 0, 138}, Case{5, 3, 2, 156}, Case{7, 3, 4, 156}}) {
        SCOPED_TRACE(c.count);
        VarnelAttachmentsGridState grid;
        grid.setCount(c.count);
        EXPECT_EQ(grid.shownCount(), c.shown);
        EXPECT_EQ(grid.overflow(), c.overflow);
        EXPECT_EQ(grid.stripWidth(), c.width);
        // Each next card lies 24 further from the end, past the count box when there is one.
        EXPECT_EQ(grid.cardEnd(0), c.overflow > 0 ? 24 : 0);
        // Asked for a single card too, where there is no third one: the place follows from the
        // index and the count box alone. Index 2 lies at 2 * 24 = 48, or at 72 when the box takes
        // the first 24.
        EXPECT_EQ(grid.cardEnd(2), c.overflow > 0 ? 72 : 48);
    }
}

// Checks the animation as ranges while it runs and as exact values at its ends, so the test holds
// the order and direction of the movement rather than one easing curve.
TEST(VarnelAttachmentsGrid, ExpandsOverTheRunAndCollapsesFromWhereItIs)
{
    // The grid isn't handed this clock, yet its progress follows advance(), so no real time is
    // waited for. Declared first, the clock is destroyed after the grid.
    async::FakeClock clock;
    VarnelAttachmentsGridState grid;
    grid.setCount(7);
    EXPECT_FALSE(grid.showExpanded());
    EXPECT_EQ(grid.compactOpacity(), 1);

    grid.toggle();
    EXPECT_TRUE(grid.expanded());
    EXPECT_TRUE(grid.showExpanded()) << "the expanded view shows at once";
    clock.advance(std::chrono::milliseconds(96));
    // Taken early in the run, while the cards are still apart: the first has more opacity and less
    // slide left than the last. The slide is the distance still to go, 0 once a card is in place.
    // With 7 cards the indexes end at 6, so index 7 below asks for a card outside the animation.
    const double early = grid.progress();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 0.5);
    // The first card arrives before the last one.
    EXPECT_GT(grid.cardOpacity(0), grid.cardOpacity(6));
    EXPECT_GT(grid.cardSlide(6), grid.cardSlide(0));
    EXPECT_EQ(grid.cardOpacity(7), 1) << "a card without an animation shows in place";

    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(grid.progress(), 1);
    EXPECT_EQ(grid.expandedOpacity(), 1);
    EXPECT_EQ(grid.compactOpacity(), 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(grid.cardOpacity(i), 1);
        EXPECT_EQ(grid.cardSlide(i), 0);
    }

    // Collapse, then expand again halfway: it turns back from where it is.
    grid.toggle();
    EXPECT_FALSE(grid.expanded());
    // Short enough that the way back is still in its upper half, which leaves room to see the next
    // toggle continue upwards.
    clock.advance(std::chrono::milliseconds(160));
    const double back = grid.progress();
    EXPECT_LT(back, 1);
    EXPECT_GT(back, 0.5);
    // expanded() is the goal and turns false at the toggle, while showExpanded() tells which view
    // is drawn and stays true until the progress has reached 0. Swapping the views at the toggle
    // would cut the collapse off.
    EXPECT_TRUE(grid.showExpanded()) << "the compact view returns only at 0";
    grid.toggle();
    // One small step tells the ways of turning apart: a run restarted from 0 would now be below
    // the earlier value, and a jump to the end would be at 1.
    clock.advance(std::chrono::milliseconds(16));
    EXPECT_GT(grid.progress(), back);
    EXPECT_LT(grid.progress(), 1);
    grid.toggle();
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(grid.progress(), 0);
    EXPECT_FALSE(grid.showExpanded());
    EXPECT_EQ(grid.compactOpacity(), 1);
}

// The open chat is also among the context chats, and must show once: one open chat and three
// context chats give three chips, not four. The others keep their order behind it.
TEST(VarnelContextRow, ShowsTheOpenChatFirstWithoutRemoveThenTheContextChats)
{
    const chat::ChatRoom open = roomNamed("!open:x", "Lease team");
    const std::vector<chat::ChatRoom> context{roomNamed("!a:x", "Ann"), roomNamed("!open:x", "Lease team"),
                                              roomNamed("!b:x", "Bob")};
    const VarnelContextRow row = varnelContextRowOf(std::nullopt, open, context, kTexts, nullptr);
    ASSERT_EQ(row.chats.size(), 3);
    EXPECT_EQ(row.chats[0].roomId, QStringLiteral("!open:x"));
    EXPECT_FALSE(row.chats[0].removable);
    EXPECT_EQ(row.chats[1].roomId, QStringLiteral("!a:x"));
    EXPECT_TRUE(row.chats[1].removable);
    EXPECT_EQ(row.chats[2].roomId, QStringLiteral("!b:x"));
    EXPECT_TRUE(row.pages.isEmpty());
}

// A page gives a chip for its collection and a second for its record, if the record has a title
// once spaces are trimmed: "  Order 12  " becomes "Order 12", while "   " leaves the collection's
// chip alone.
TEST(VarnelContextRow, PageChipsLeaveOutABlankRecordTitle)
{
    struct Case
    {
        const char* what;
        std::optional<QString> record;
        QString title;
        QStringList labels;
    };
    const std::vector<Case> cases{
        {"a collection", std::nullopt, {}, {"Orders"}},
        {"a record with a title", QStringLiteral("rec-1"), QStringLiteral("  Order 12  "), {"Orders", "Order 12"}},
        {"a record whose title is blank", QStringLiteral("rec-2"), QStringLiteral("   "), {"Orders"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VarnelContextRow row = varnelContextRowOf(
            VarnelContextPage{QStringLiteral("col-1"), QStringLiteral("Orders"), c.record, c.title}, std::nullopt, {}, kTexts,
            nullptr);
        QStringList labels;
        for (const VarnelPageChip& chip : row.pages)
            labels << chip.label;
        EXPECT_EQ(labels, c.labels);
        EXPECT_TRUE(row.chats.isEmpty());
    }
}

// The text and the avatar seed judge a name by different rules, so both are checked for each chat.
// Were the seed taken from the shown text, these two chats would get the same one.
TEST(VarnelContextRow, AChatOfSpacesReadsAsANewChatColouredByItsName)
{
    const VarnelChatChip blank = varnelChatChipOf(roomNamed("!s:x", "   "), true, kTexts, nullptr);
    EXPECT_EQ(blank.text, QStringLiteral("T:chat.new_chat"));
    EXPECT_EQ(blank.avatarSeed, QStringLiteral("   ")) << "blank is not empty: the name still gives the colour";
    // An empty name: the room id gives the colour.
    const VarnelChatChip empty = varnelChatChipOf(roomNamed("!e:x", ""), true, kTexts, nullptr);
    EXPECT_EQ(empty.text, QStringLiteral("T:chat.new_chat"));
    EXPECT_EQ(empty.avatarSeed, QStringLiteral("!e:x"));
}

// Counts the items of that name that are visible, the root included, and doesn't look below a
// hidden one. Opacity plays no part: an item still faded out counts as shown.
int shownNamed(QQuickItem* root, const char* name)
{
    int count = 0;
    // A std::function, because a lambda held in an auto variable can't call itself by name.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == QLatin1String(name))
            ++count;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return count;
}

TEST(VarnelAttachmentsGridView, DrawsTheStackThenExpandsAndCollapsesOnTheTestClock)
{
    ::pellum::test::ScopedTheme theme;
    async::FakeClock clock;
    // Seven cards, so that the compact view has three in the stack and 7 - 3 = 4 in the count, and
    // the expanded one has cards of several kinds.
    QList<VarnelAttachedCard> cards;
    cards << varnelAttachedCardOf(event("$p", ChatContentType::image, "IMG.jpg"), kTexts, nullptr)
          << varnelAttachedCardOf(event("$v", ChatContentType::audio, "", voice(5000)), kTexts, nullptr)
          << varnelAttachedCardOf(event("$d", ChatContentType::file, "", file(QStringLiteral("application/pdf"))), kTexts, nullptr)
          << varnelAttachedCardOf(event("$l", ChatContentType::location, "Canal Road 4"), kTexts, nullptr)
          << varnelAttachedCardOf(event("$m", ChatContentType::video), kTexts, nullptr)
          << varnelAttachedCardOf(event("$t", ChatContentType::text, "See you"), kTexts, nullptr)
          << varnelAttachedCardOf(event("$u", ChatContentType::text, "Thanks"), kTexts, nullptr);
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Set before the component is created, since the binding of cards to testCards is evaluated
    // during creation.
    engine.rootContext()->setContextProperty(QStringLiteral("testCards"), QVariant::fromValue(cards));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 560
    height: 400
    visible: true
    color: Theme.colors.pageBackground
    Item {
        width: 540
        height: 380
        VarnelAttachmentsGrid {
            objectName: "grid"
            anchors.right: parent.right
            cards: testCards
        }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/attachments-grid-test.qml")));
    // The caller owns what create() returns. Being declared after the engine and the component,
    // the window is destroyed before them. A null result means the QML failed to load, and the
    // error string says why.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    settle();

    // Compact: three stacked cards and "+4".
    EXPECT_EQ(shownNamed(content, "varnelAttachmentsStacked"), 3);
    QQuickItem* overflow = ::pellum::test::findItem(content, QStringLiteral("varnelAttachmentsOverflowCount"));
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->property("text").toString(), QStringLiteral("+4"));
    EXPECT_EQ(shownNamed(content, "varnelAttachmentsFull"), 0);

    // Expanding: the full cards show at once, the later ones still fading in.
    QQuickItem* strip = ::pellum::test::findItem(content, QStringLiteral("varnelAttachmentsCompact"));
    ASSERT_TRUE(strip);
    ::pellum::test::clickCentre(qobject_cast<QQuickWindow*>(root.get()), strip);
    clock.advance(std::chrono::milliseconds(112));
    settle();
    // All seven count although some are still nearly transparent, as the count goes by visibility
    // and not by opacity.
    EXPECT_EQ(shownNamed(content, "varnelAttachmentsFull"), 7);
    EXPECT_EQ(shownNamed(content, "varnelAttachmentsStacked"), 0);
    QQuickItem* expanded = ::pellum::test::findItem(content, QStringLiteral("varnelAttachmentsExpanded"));
    ASSERT_TRUE(expanded);
    EXPECT_GT(expanded->opacity(), 0);
    EXPECT_LT(expanded->opacity(), 1);

    // Expanded: every card in place, the location and video cards among them.
    clock.advance(std::chrono::milliseconds(400));
    settle();
    EXPECT_EQ(expanded->opacity(), 1);
    QStringList labels;
    // Gathers the labels that are visible, so a label that exists but is hidden on its card can't
    // satisfy the checks below.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("varnelAttachedLabel") && item->isVisible())
            labels << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(expanded);
    EXPECT_TRUE(labels.contains(QStringLiteral("Canal Road 4")));
    EXPECT_TRUE(labels.contains(QStringLiteral("T:varnel.attachment.video")));
    EXPECT_TRUE(labels.contains(QStringLiteral("T:varnel.attachment.voice_note · 0:05")));

    // Show less: back to the stack once the way back is done.
    QQuickItem* less = ::pellum::test::findItem(content, QStringLiteral("varnelAttachmentsShowLess"));
    ASSERT_TRUE(less);
    ::pellum::test::clickCentre(qobject_cast<QQuickWindow*>(root.get()), less);
    // Partway back: the full view is still fading, so the stack must not show yet. The 400 ms
    // after it bring the total to 600, past the end of the collapse.
    clock.advance(std::chrono::milliseconds(200));
    settle();
    EXPECT_EQ(shownNamed(content, "varnelAttachmentsStacked"), 0) << "the compact view waits for the animation's end";
    clock.advance(std::chrono::milliseconds(400));
    settle();
    EXPECT_EQ(shownNamed(content, "varnelAttachmentsStacked"), 3);
}

//! The collection service's named listeners and the accounts' change signal, as the
//! suggestion rows reach them.
struct FakeSuggestionWorld : QObject
{
    Q_OBJECT

public:
    // The ports read these two flags at the time of the call. Changing one tells nobody: a test
    // then has to emit accountsChanged() or call the listeners for the rows to follow.
    bool linked = false;
    bool collection = false;
    lifecycle::ServiceListener listeners;

    // The callbacks keep a pointer to this object, so it must outlive the source and the rows made
    // from them; the tests declare it first for that reason.
    VarnelSuggestionSource::Ports ports()
    {
        VarnelSuggestionSource::Ports p;
        p.anyLinkedAccount = [this] { return linked; };
        p.anyCollection = [this] { return collection; };
        // Tied to the context object, the connection ends by itself when that object is destroyed.
        // The collection listeners have no such tie and need the removal by name further down.
        p.watchAccounts = [this](QObject* context, std::function<void()> changed) {
            connect(this, &FakeSuggestionWorld::accountsChanged, context, std::move(changed));
        };
        p.setCollectionListener = [this](const std::string& name, std::function<void()> changed) {
            listeners.setListener(name, std::move(changed));
        };
        p.removeCollectionListener = [this](const std::string& name) { listeners.removeListener(name); };
        p.texts = kTexts;
        return p;
    }

signals:
    void accountsChanged();
};

QStringList labelsOf(const VarnelSuggestionChipsState& row)
{
    QStringList out;
    for (const VarnelSuggestion& s : row.suggestions())
        out << s.label;
    return out;
}

// Walks through three stages: nothing linked, an account linked, and a collection on top of it.
// Each change must reach the same row without setting its source again.
TEST(VarnelSuggestionChips, FollowLinkedAccountsAndCollectionsLive)
{
    FakeSuggestionWorld world;
    VarnelSuggestionSource source(world.ports());
    VarnelSuggestionChipsState row;
    row.setSource(&source);
    EXPECT_EQ(labelsOf(row), (QStringList{"T:varnel.suggestions.connect_chats.label", "T:varnel.suggestions.chats_safe.label",
                                          "T:varnel.suggestions.what_can_do.label"}));
    EXPECT_EQ(row.suggestions()[0].prompt, QStringLiteral("T:varnel.suggestions.connect_chats.prompt"));

    world.linked = true;
    // The signal is delivered directly within the thread, so the row is up to date when emit
    // returns. The collection listeners are awaited instead, as their calls may finish later.
    emit world.accountsChanged();
    EXPECT_EQ(labelsOf(row), (QStringList{"T:varnel.suggestions.organise_chats.label",
                                          "T:varnel.suggestions.organise_one_chat.label",
                                          "T:varnel.suggestions.what_can_do.label"}));

    world.collection = true;
    await(world.listeners.callListeners());
    EXPECT_EQ(labelsOf(row).size(), 5);
    EXPECT_EQ(labelsOf(row).first(), QStringLiteral("T:varnel.suggestions.search_records.label"));
}

// Listeners are kept by name, so two rows over one source need names of their own. With a shared
// name, the older row's removal on destruction would take away the newer row's listener too.
TEST(VarnelSuggestionChips, TwoRowsListenApartAndTheOlderGoingLeavesTheNewer)
{
    FakeSuggestionWorld world;
    world.linked = true;
    VarnelSuggestionSource source(world.ports());
    // Held by pointer so that it can be destroyed in the middle of the test while the newer row
    // lives on.
    auto older = std::make_unique<VarnelSuggestionChipsState>();
    older->setSource(&source);
    VarnelSuggestionChipsState newer;
    newer.setSource(&source);
    EXPECT_NE(older->listenerName(), newer.listenerName());
    EXPECT_EQ(world.listeners.listenerCount(), 2u);

    older.reset();
    EXPECT_EQ(world.listeners.listenerCount(), 1u);
    EXPECT_TRUE(world.listeners.hasListener(newer.listenerName()));
    world.collection = true;
    await(world.listeners.callListeners());
    EXPECT_EQ(labelsOf(newer).first(), QStringLiteral("T:varnel.suggestions.search_records.label"))
        << "the surviving row still follows the collections";
}

// Three messages are attached and two get a card. The cards run from the latest back, $b then $a,
// while the attached events keep the order in which they were added.
TEST_F(AssistantHostTest, RemovingACardDetachesItsMessageAndTellsTheChatWindows)
{
    controller->reactions().attachEvents({event("$a", ChatContentType::text, "one"),
                                          event("$b", ChatContentType::file, "", file(QStringLiteral("application/pdf"))),
                                          event("$s", ChatContentType::sticker)});
    host->refresh();
    ASSERT_EQ(host->attachedCards().size(), 2) << "the sticker has no card";
    EXPECT_EQ(host->attachedCards()[0].eventId, QStringLiteral("$b")) << "the latest attached first";
    EXPECT_EQ(host->attachedCards()[0].icon, QStringLiteral("picture_as_pdf"));

    // Made after the attaching, so it records just the signals of the removals.
    QSignalSpy removed(host.get(), &AssistantHost::attachedEventRemoved);
    host->removeAttachedEvent(QStringLiteral("$a"));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].toString(), QStringLiteral("$a"));
    // Still two: $b and the sticker, which stays attached even though no card shows it.
    ASSERT_EQ(controller->reactions().attachedEvents().size(), 2u);
    EXPECT_EQ(controller->reactions().attachedEvents()[0]->id(), QStringLiteral("$b"));
    host->removeAttachedEvent(QStringLiteral("$gone"));
    EXPECT_EQ(removed.size(), 1) << "nothing attached under that id: nobody is told";
}

// No chat is open here, so the row holds context chats alone and they can be removed. The host
// shows what the controller holds as of the last refresh(), hence the call after each change.
TEST_F(AssistantHostTest, ContextChatsShowAsRemovableChipsAndASuggestionFillsTheDraft)
{
    controller->reactions().setContextRooms({roomNamed("!a:x", "Ann"), roomNamed("!b:x", "Bob")});
    host->refresh();
    ASSERT_EQ(host->contextChats().size(), 2);
    EXPECT_TRUE(host->contextChats()[0].removable);
    host->removeContextChat(QStringLiteral("!a:x"));
    host->refresh();
    ASSERT_EQ(host->contextChats().size(), 1);
    EXPECT_EQ(host->contextChats()[0].roomId, QStringLiteral("!b:x"));

    host->fillDraft(QStringLiteral("Organise my chats"));
    EXPECT_EQ(controller->inputText(), QStringLiteral("Organise my chats"));
    // The requests made would be listed here; the suggestion's text has reached the input and
    // waits there for the user to send it.
    EXPECT_TRUE(h.calls.empty()) << "a suggestion sends nothing";
}

} // namespace varnel_attachments_test
} // namespace pellum::assistant::test

#include "VarnelAttachmentsTest.moc"
