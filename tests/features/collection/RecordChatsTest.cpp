/*
 * Runs the record-chat classes against rooms, messages and records held in memory, from the static
 * section rules up to the list that joins them. Chat reads go through FakeChats, whose futures are
 * ready at once, so waiting comes down to draining the scheduler and processing events. The attach
 * tests keep the record in a member that a save replaces, so a later attach sees what an earlier
 * one wrote. The list tests sit in a second namespace, borrow the first one's helpers and drive
 * the list through a real feature host, whose ports read the fixture's members at the time of the
 * call.
 */
#include "core/async/Async.h"
#include "core/async/Scheduler.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionUsage.h"
#include "features/collection/views/DraftChatsSheetState.h"
#include "features/collection/views/RecordChatsListState.h"
#include "features/collection/views/RecordChatAttach.h"
#include "features/collection/views/RecordChatSections.h"
#include "features/collection/views/RecordChatsNavigator.h"
#include "features/collection/views/RecordReviewMode.h"
#include "features/collection/views/RecordViewController.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "core/async/Clock.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/files/bindings/FormatDetection.h"
#include "services/files/models/AppFile.h"
#include "tests/services/collection/StoreFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::test {
namespace record_chats_test {

using namespace collection;
using chat::ChatContentType;
using chat::ChatEvent;

// Local time, as no zone is given. Sections are cut by local day, so messages placed relative to
// this moment get the same day keys in whatever zone the test runs.
const QDateTime kDay(QDate(2024, 5, 6), QTime(9, 0));

//! A message of \a sender in \a room, \a minutes after 9:00 on the test day.
ChatEvent message(const QString& id, int minutes, const QString& sender = QStringLiteral("@ann:x.org"),
                  ChatContentType type = ChatContentType::text, std::optional<QString> mime = std::nullopt,
                  const QString& room = QStringLiteral("!r1"), std::optional<QString> url = std::nullopt)
{
    // The url argument has two empty forms: nullopt gives a media message an address made from its
    // id, while an optional holding a null string gives it no address. Videos get an address but
    // no media info, and other kinds get neither.
    ChatEvent::Fields f;
    f.id = id;
    f.senderId = sender;
    f.roomId = room;
    f.content = QStringLiteral("text of ") + id;
    f.contentType = type;
    // The cast makes the product 64 bits wide, as addSecs takes it. Passing 24 * 60 + 5 minutes
    // gives 9:05 on the next day.
    f.serverTs = kDay.addSecs(qint64(minutes) * 60);
    f.sendStatus = chat::ChatSendStatus::sent;
    chat::ChatMediaInfo::Base base{mime, std::nullopt, QStringLiteral("f.bin"), std::nullopt, std::nullopt};
    switch (type) {
    case ChatContentType::image:
        f.mediaInfo = std::make_shared<chat::ChatImageInfo>(chat::ChatImageInfo::Fields{base, {}, {}, {}, {}});
        f.mediaUrl = url.value_or(QStringLiteral("mxc://x.org/") + id);
        break;
    case ChatContentType::file:
        f.mediaInfo = std::make_shared<chat::ChatFileInfo>(base);
        f.mediaUrl = url.value_or(QStringLiteral("mxc://x.org/") + id);
        break;
    case ChatContentType::video:
        f.mediaUrl = url.value_or(QStringLiteral("mxc://x.org/") + id);
        break;
    default:
        break;
    }
    return ChatEvent(std::move(f));
}

// The creation time matters where the message itself cannot be found, since the link's section is
// then sorted by it. The tests about missing messages pass their own.
RecordChat link(const QString& room, const QString& event, qint64 createdSecs = 1714980000)
{
    RecordChat chat;
    chat.roomId = room;
    chat.eventId = event;
    chat.teamMemberUid = QStringLiteral("u1");
    chat.createdAt = utils::Instant(std::chrono::seconds(createdSecs));
    return chat;
}

QStringList idsOf(const std::vector<ChatEvent>& events)
{
    QStringList ids;
    for (const ChatEvent& e : events)
        ids << e.id();
    return ids;
}

//! Rooms and messages held as plain values; counts the day reads.
struct FakeChats
{
    std::map<QString, chat::ChatRoom> rooms;
    std::map<QString, std::vector<ChatEvent>> events;
    int rangeReads = 0;
    bool rangeFails = false;

    // A room comes into being with its first message. Messages keep the order in which they were
    // added, and the reads below hand them out in that order without sorting, so tests add them
    // oldest first.
    void add(const ChatEvent& event)
    {
        if (!rooms.count(event.roomId()))
            rooms.emplace(event.roomId(), chat::ChatRoom(event.roomId()));
        events[event.roomId()].push_back(event);
    }
    // The closures hold a pointer to this object, so it must outlive what uses the reads, and
    // changes made to rooms, events or rangeFails afterwards still show in later reads.
    RecordChatsReads reads()
    {
        RecordChatsReads r;
        r.fetchRoom = [this](QString id) {
            const auto found = rooms.find(id);
            return Future<std::optional<chat::ChatRoom>>::ready(found == rooms.end() ? std::nullopt
                                                                                     : std::optional(found->second));
        };
        r.fetchEventById = [this](QString room, QString id) {
            for (const ChatEvent& e : events[room])
                if (e.id() == id)
                    return Future<std::optional<ChatEvent>>::ready(e);
            return Future<std::optional<ChatEvent>>::ready(std::nullopt);
        };
        // Both ends of the range are included and notices are left out. That omission is why the
        // conversation has to put a linked notice back by itself.
        r.fetchRange = [this](QString room, QDateTime from, QDateTime to) -> Future<std::vector<ChatEvent>> {
            // Counted before the failure check, so a read that fails is counted too.
            ++rangeReads;
            if (rangeFails)
                return Future<std::vector<ChatEvent>>::failed(std::make_exception_ptr(std::runtime_error("no store")));
            std::vector<ChatEvent> day;
            for (const ChatEvent& e : events[room])
                if (e.serverTs() >= from && e.serverTs() <= to && e.contentType() != ChatContentType::notice)
                    day.push_back(e);
            return Future<std::vector<ChatEvent>>::ready(day);
        };
        return r;
    }
};

// Drains the scheduler, then alternates Qt events and scheduler tasks for up to 200 rounds of at
// most 5 ms, about a second, before the future is reported as not ready. EXPECT is used because
// ASSERT returns without a value and does not compile in a function that has to return one.
template<typename T>
T await(Future<T> future)
{
    async::Scheduler::drain();
    for (int i = 0; i < 200 && !future.isReady(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        async::Scheduler::drain();
    }
    EXPECT_TRUE(future.isReady());
    // A void future has no value to return, but result() is called all the same, so an error held
    // by the future still surfaces in the test.
    if constexpr (!std::is_void_v<T>)
        return future.result();
    else
        future.result();
}

// --- sections ---

TEST(RecordChatSectionsTest, LinksGroupByRoomAndLocalDayNewestFirstAndUnavailableOnesStandAlone)
{
    FakeChats chats;
    chats.add(message(QStringLiteral("a1"), 0));
    chats.add(message(QStringLiteral("a2"), 30));
    chats.add(message(QStringLiteral("b1"), 10, QStringLiteral("@bo:x.org"), ChatContentType::text, {}, QStringLiteral("!r2")));
    // 1445 minutes after 9:00, so 9:05 on the following day: same room, different section.
    ChatEvent nextDay = message(QStringLiteral("a3"), 24 * 60 + 5);
    chats.add(nextDay);
    // The links are given out of order on purpose. On the shared day !r1 comes before !r2 because
    // its newest linked message is at 9:30 against 9:10. The missing message's link was created
    // 120000 seconds after the helper's default time, which puts it first; the link into the
    // unknown room is 80000 seconds earlier than the default and comes last.
    const std::vector<RecordChatSection> sections = await(RecordChatSections::resolveAll(
        chats.reads(), {link("!r1", "a2"), link("!r2", "b1"), link("!r1", "a1"), link("!r1", "a3"),
                        link("!gone", "x1", 1714900000), link("!r1", "missing", 1715100000)}));
    QStringList keys;
    for (const RecordChatSection& s : sections)
        keys << s.key;
    EXPECT_EQ(keys, (QStringList{"unavailable|!r1|missing", "!r1|2024-05-07", "!r1|2024-05-06", "!r2|2024-05-06",
                                 "unavailable|!gone|x1"}))
        << "the newest section first; a message not stored sorts by its link's creation time";
    EXPECT_EQ(idsOf(sections[2].attached()), (QStringList{"a1", "a2"})) << "entries oldest first";
    EXPECT_FALSE(sections[0].room.has_value());
    EXPECT_FALSE(sections[4].room.has_value());
}

// The comparison decides whether anything has to be read again, so it looks at what is shown:
// room, event and order. The member who made the link does not count.
TEST(RecordChatSectionsTest, SameChatsComparesRoomsAndEventsInOrder)
{
    RecordChat other = link("!r1", "a1");
    other.teamMemberUid = QStringLiteral("u9");
    EXPECT_TRUE(RecordChatSections::sameChats({link("!r1", "a1")}, {other}));
    EXPECT_FALSE(RecordChatSections::sameChats({link("!r1", "a1"), link("!r1", "a2")},
                                               {link("!r1", "a2"), link("!r1", "a1")}));
    EXPECT_FALSE(RecordChatSections::sameChats({link("!r1", "a1")}, {}));
}

// Fifteen messages are kept on either side and cut off at the ends of the day. A link at 50 gives
// 35 to 65, 31 messages; one at 3 gives 0 to 18. For 3 and 90 the window is one span from the
// first link to the last, 0 to 99, and not two pieces with a gap between them.
TEST(RecordChatSectionsTest, TheConversationKeepsFifteenMessagesAroundTheLinkedOnesAndPutsBackLinkedNotices)
{
    std::vector<ChatEvent> day;
    for (int i = 0; i < 100; ++i)
        day.push_back(message(QStringLiteral("m%1").arg(i), i));
    struct Case
    {
        const char* name;
        std::vector<int> linked;
        int first;
        int last;
    };
    for (const Case& c : std::vector<Case>{{"at 50", {50}, 35, 65}, {"at 3", {3}, 0, 18}, {"3 and 90", {3, 90}, 0, 99}}) {
        std::vector<ChatEvent> attached;
        for (int i : c.linked)
            attached.push_back(day[std::size_t(i)]);
        const std::vector<ChatEvent> shown = RecordChatSections::conversationWindow(day, attached);
        ASSERT_EQ(int(shown.size()), c.last - c.first + 1) << c.name;
        EXPECT_EQ(shown.front().id(), QStringLiteral("m%1").arg(c.first)) << c.name;
        EXPECT_EQ(shown.back().id(), QStringLiteral("m%1").arg(c.last)) << c.name;
    }
    // A linked notice, which the day's read leaves out, stands at its time.
    const ChatEvent notice = message(QStringLiteral("n1"), 52, QStringLiteral("@bot:x.org"), ChatContentType::notice);
    // The notice has the same minute as m52. On equal times the day's own message comes first and
    // the notice directly after it.
    const std::vector<ChatEvent> shown = RecordChatSections::conversationWindow(day, {day[50], notice});
    const QStringList ids = idsOf(shown);
    EXPECT_EQ(ids.indexOf("n1"), ids.indexOf("m52") + 1);
    EXPECT_EQ(RecordChatSections::conversationWindow(day, {}).size(), 100u) << "nothing linked: the whole day";
}

TEST(RecordChatSectionsTest, DayLabelsCountCalendarDaysAcrossADaylightSavingStart)
{
    // Returns the key itself, so the expected labels show which text was asked for without
    // depending on a translation.
    const auto text = [](QString key) { return key; };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Clocks went forward on 31 March 2024: on 1 April, yesterday's midnight is 23 hours back.
    const QDate today(2024, 4, 1);
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    EXPECT_EQ(QDateTime(today.addDays(-1), QTime(0, 0), berlin).secsTo(QDateTime(today, QTime(0, 0), berlin)), 23 * 3600)
        << "whole 24-hour days would call yesterday today";
    struct Case
    {
        QDate day;
        QString label;
    };
    // Days are counted by the calendar: 0 is today, 1 yesterday, and 4 back gives the weekday's
    // name. At 7 back that name would be the same as today's, so the date is shown instead.
    // Another year adds the year, and a day still to come is shown as a plain date.
    for (const Case& c : std::vector<Case>{{today, "common.today"},
                                           {QDate(2024, 3, 31), "common.yesterday"},
                                           {QDate(2024, 3, 28), "Thursday"},
                                           {QDate(2024, 3, 25), "Mar 25"},
                                           {QDate(2023, 12, 30), "Dec 30, 2023"},
                                           {QDate(2024, 4, 3), "Apr 3"}})
        EXPECT_EQ(RecordChatSections::formatDay(c.day, today, english, text), c.label) << qPrintable(c.day.toString(Qt::ISODate));
}

// Two rules meet here: which neighbours belong together, by sender and time, and how rows are
// placed. The last argument of placeRows switches conversation mode on, and only there do links
// split a group.
TEST(RecordChatSectionsTest, RowsGroupBySenderWithinThirtyMinutesAndLinkedRowsStandApartInConversation)
{
    const ChatEvent a = message(QStringLiteral("a"), 0);
    ChatEvent::Fields late = message(QStringLiteral("b"), 30).fields();
    EXPECT_TRUE(RecordChatSections::sameGroup(a, ChatEvent(late))) << "exactly 30 minutes apart";
    // One millisecond more than 30 minutes is enough to split the group, so the limit itself still
    // belongs to it.
    late.serverTs = late.serverTs.addMSecs(1);
    EXPECT_FALSE(RecordChatSections::sameGroup(a, ChatEvent(late)));
    EXPECT_FALSE(RecordChatSections::sameGroup(a, message(QStringLiteral("c"), 1, QStringLiteral("@bo:x.org"))));

    const std::vector<ChatEvent> run = {message("m1", 0), message("m2", 1), message("m3", 2), message("m4", 3)};
    // Both rows are linked, yet in plain mode that has no effect: they form one group, without
    // highlight, with 4 between them.
    const auto plain = RecordChatSections::placeRows({run[1], run[2]}, {"m2", "m3"}, false);
    EXPECT_TRUE(plain[0].first && !plain[0].last && !plain[1].first && plain[1].last) << "plain: one group";
    EXPECT_FALSE(plain[0].highlighted || plain[0].attachable || plain[0].receded);
    EXPECT_EQ(plain[1].spaceAbove, 4);

    // The linked m2 stands alone, which splits four messages of one sender into m1, then m2, then
    // m3 with m4. The space above is 0 for the first row, 12 where a new group begins and 4 inside
    // a group.
    const auto talk = RecordChatSections::placeRows(run, {"m2"}, true);
    EXPECT_EQ(talk[0].spaceAbove, 0);
    EXPECT_TRUE(talk[0].last) << "the unlinked row before the linked one ends its group";
    EXPECT_TRUE(talk[1].first && talk[1].last && talk[1].highlighted && talk[1].linked);
    EXPECT_FALSE(talk[1].attachable || talk[1].receded) << "linked rows offer no attaching";
    EXPECT_EQ(talk[1].spaceAbove, 12);
    EXPECT_TRUE(talk[2].first && talk[2].attachable && talk[2].receded);
    EXPECT_EQ(talk[3].spaceAbove, 4);
}

// Empty texts are skipped at both levels, so a message or a section without selected text leaves
// neither a blank line nor a line break at the end.
TEST(RecordChatSectionsTest, SelectedTextIsGatheredPerSectionOneLineEach)
{
    EXPECT_EQ(RecordChatSections::sectionText({"a", "", "b"}), "a\nb");
    EXPECT_EQ(RecordChatSections::joinSections({"a\nb", "", "c"}), "a\nb\nc");
    EXPECT_EQ(RecordChatSections::joinSections({"a", "", ""}), "a") << "no trailing line without a later text";
    EXPECT_EQ(RecordChatSections::joinSections({"", ""}), "");
}

// --- review mode ---

TEST(RecordReviewModeChatsTest, APendingChangeAddsOnlyTheChatsTheRecordDoesNotHave)
{
    // The change repeats a2 and brings b1. Joined to the record's a1 and a2 that makes three
    // chats, the record's own first and the new one last.
    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
    make.chats = {link("!r1", "a1"), link("!r1", "a2")};
    const Record reviewed = Record::make(make);
    const std::vector<RecordChat> change = {link("!r1", "a2"), link("!r2", "b1")};
    const std::vector<RecordChat> merged = RecordReviewMode::chatsOf(reviewed, &change);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[2].eventId, QStringLiteral("b1"));
    EXPECT_FALSE(RecordReviewMode::opensWithChats(reviewed, nullptr)) << "reviewed, no change: not even with chats";
    EXPECT_TRUE(RecordReviewMode::opensWithChats(reviewed, &change));
    EXPECT_FALSE(RecordReviewMode::inReview(reviewed, false));
    // The same record as a draft without chats: it is in review, but there are no chats to open
    // with, so the two questions get different answers.
    make.reviewed = false;
    make.chats.clear();
    const Record draft = Record::make(make);
    EXPECT_TRUE(RecordReviewMode::inReview(draft, false));
    EXPECT_FALSE(RecordReviewMode::opensWithChats(draft, nullptr)) << "a draft without chats";
}

// --- navigator ---

//! A list of fixed rows: row i (of the ids) is built while its top lies in the viewport.
class FakeScroller : public RecordChatsScroller
{
public:
    // The scroller asks the navigator for its ids and keys, so both agree on which row a key
    // means. The reference must stay valid as long as the scroller is in use.
    FakeScroller(RecordChatsNavigator& navigator, int rows, double rowHeight)
        : m_navigator(navigator), m_rows(rows), m_rowHeight(rowHeight)
    {
    }
    bool attached() const override { return true; }
    // Row i starts at i times the row height and counts as built while that start lies within the
    // 100 pixels from the offset on. With rows of 100 at offset 80 that is row 1 alone, at 100;
    // rows of 10 are all built at offset 0.
    bool isBuilt(const QString& key) const override
    {
        for (int i = 0; i < m_navigator.count(); ++i)
            if (m_navigator.keyFor(m_navigator.ids()[i]) == key) {
                const double top = i * m_rowHeight;
                return top >= m_offset && top < m_offset + viewport();
            }
        return false;
    }
    double offset() const override { return m_offset; }
    double viewport() const override { return 100; }
    double minOffset() const override { return 0; }
    // Zero when all rows fit in the viewport, where the plain difference would be negative: 3 rows
    // of 10 give -70. With 40 rows of 100 the end is at 3900.
    double maxOffset() const override { return std::max(0.0, m_rows * m_rowHeight - viewport()); }
    void jumpTo(double value) override
    {
        m_offset = value;
        ++jumps;
    }
    // Notes the key and leaves the offset alone, so the jumps counted by a test are the
    // navigator's own.
    Future<void> reveal(const QString& key) override
    {
        revealed << key;
        return Future<void>::ready();
    }
    // With holdFrames set, the navigator is stopped between a jump and the look at the rows built
    // after it. A test can then start another step at exactly that point.
    Future<void> nextFrame() override
    {
        if (!holdFrames)
            return Future<void>::ready();
        frames.emplace_back();
        return frames.back().future();
    }

    int jumps = 0;
    QStringList revealed;
    bool holdFrames = false;
    std::vector<Completer<void>> frames;

private:
    RecordChatsNavigator& m_navigator;
    int m_rows;
    double m_rowHeight;
    double m_offset = 0;
};

// Three rows of 10 are all built at offset 0, so steps reveal their target without a jump. Five
// reveals are expected at the end: four steps forward and one back, while the step without ids
// revealed nothing.
TEST(RecordChatsNavigatorTest, StepsWrapAroundAndNothingMovesWithoutIds)
{
    RecordChatsNavigator navigator;
    auto scroller = std::make_shared<FakeScroller>(navigator, 3, 10);
    navigator.setScroller(scroller);
    await(navigator.stepNext());
    EXPECT_EQ(navigator.position(), -1) << "no ids: nothing moves";
    navigator.attachIds({"e1", "e2", "e3"});
    std::vector<int> positions;
    for (int i = 0; i < 4; ++i) {
        await(navigator.stepNext());
        positions.push_back(navigator.position());
    }
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 0}));
    navigator.attachIds({"e1", "e2", "e3"});
    EXPECT_EQ(navigator.position(), 0) << "the same ids keep the position";
    // The position belongs to one set of ids. Kept across this change, position 0 would claim that
    // a step had been made in a list where none has.
    navigator.attachIds({"e1", "e3", "e4"});
    EXPECT_EQ(navigator.position(), -1) << "new ids drop the position";
    await(navigator.stepPrevious());
    EXPECT_EQ(navigator.position(), 2) << "previous from none goes to the last";
    EXPECT_EQ(scroller->revealed.size(), 5);
}

// Rows that are not built cannot be revealed, so the navigator jumps towards the target until it
// is. Row 30 starts at 3000 and is built once the offset passes 2900; at 80 pixels a jump that
// takes 37 jumps, ending at 2960.
TEST(RecordChatsNavigatorTest, AFarTargetIsReachedInJumpsAndANewerStepTakesOver)
{
    RecordChatsNavigator navigator;
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids << QStringLiteral("e%1").arg(i);
    navigator.attachIds(ids);
    auto scroller = std::make_shared<FakeScroller>(navigator, 40, 100);
    navigator.setScroller(scroller);
    await(navigator.go(30));
    EXPECT_EQ(scroller->revealed.size(), 1);
    EXPECT_GT(scroller->jumps, 30) << "0.8 of a viewport a jump";
    EXPECT_LE(scroller->jumps, RecordChatsNavigator::kMaxJumps);

    // A newer step while one waits for its frame: the older one ends after its jump.
    RecordChatsNavigator second;
    second.attachIds(ids);
    auto held = std::make_shared<FakeScroller>(second, 40, 100);
    held->holdFrames = true;
    second.setScroller(held);
    // This step makes its first jump, to 80, and then waits for the held frame.
    Future<void> older = second.go(39);
    async::Scheduler::drain();
    ASSERT_EQ(held->frames.size(), 1u);
    // Released before the newer step starts, so that step gets its frames at once and the single
    // held one belongs to the older step.
    held->holdFrames = false;
    Future<void> newer = second.go(0);
    // The older step wakes up after a newer one has taken over. It must end without another jump
    // and without a reveal, or the view would land on the wrong row.
    held->frames.front().complete();
    await(older);
    await(newer);
    EXPECT_EQ(second.position(), 0);
    EXPECT_EQ(held->jumps, 2) << "the older step stopped after its current jump; the newer one jumped back once";
    EXPECT_EQ(held->revealed, QStringList{second.keyFor("e0")});
}

// A view finds its row by this key, so the key must not change while its id stays in the list,
// even if the ids around it do. Once an id has left, asking for it again gives a different key.
TEST(RecordChatsNavigatorTest, ViewKeysStayWhileTheirIdStays)
{
    RecordChatsNavigator navigator;
    navigator.attachIds({"e1", "e2"});
    const QString key = navigator.keyFor("e1");
    navigator.attachIds({"e1", "e3"});
    EXPECT_EQ(navigator.keyFor("e1"), key);
    navigator.attachIds({"e3"});
    EXPECT_NE(navigator.keyFor("e1"), key) << "an id that left gets a new key";
}

// --- draft chats sheet ---

TEST(DraftChatsSheetStateTest, TheHeaderTheChatsControlAndTheKeyboardMoveTheSheet)
{
    // The sheet state moves nothing itself: it asks for a slide and waits to be told the new size.
    // The test plays the view's part by calling setSize.
    DraftChatsSheetState sheet;
    std::vector<double> slides;
    QObject::connect(&sheet, &DraftChatsSheetState::slideRequested, [&](double size, int ms) {
        slides.push_back(size);
        EXPECT_EQ(ms, 250);
    });
    sheet.toggle();
    EXPECT_TRUE(slides.empty()) << "nothing moves before the sheet is attached";
    sheet.setProperty("attached", true);
    // Anything open is closed by a toggle, down to 0.1; from 0.1 the toggle opens to 0.25.
    // openChats goes upwards in both cases, from 0.1 to 0.25 and from 0.25 on to 0.92.
    sheet.setSize(0.5);
    sheet.toggle();
    sheet.setSize(0.1);
    sheet.toggle();
    EXPECT_EQ(slides, (std::vector<double>{0.1, 0.25}));
    slides.clear();
    sheet.setSize(0.1);
    sheet.openChats();
    sheet.setSize(0.25);
    sheet.openChats();
    EXPECT_EQ(slides, (std::vector<double>{0.25, 0.92}));

    struct Case
    {
        const char* name;
        double draggedTo;
        std::vector<double> slides;
    };
    // The keyboard's arrival folds the sheet to 0.1 and remembers 0.5. A second height, 280 after
    // 300, asks for no further slide. When the keyboard leaves, the old size returns if the sheet
    // is still folded; a size of 0.3 reached in the meantime is respected.
    for (const Case& c : std::vector<Case>{{"left alone", 0.1, {0.1, 0.5}}, {"raised meanwhile", 0.3, {0.1}}}) {
        DraftChatsSheetState s;
        std::vector<double> got;
        QObject::connect(&s, &DraftChatsSheetState::slideRequested, [&](double size, int) { got.push_back(size); });
        s.setProperty("attached", true);
        s.setSize(0.5);
        s.keyboardInsetChanged(300);
        s.keyboardInsetChanged(280);
        s.setSize(c.draggedTo);
        s.keyboardInsetChanged(0);
        EXPECT_EQ(got, c.slides) << c.name;
    }
}

// --- attaching ---

//! A record store of one record, file copies in a temporary folder, answers the test sets.
class RecordChatAttachTest : public ::testing::Test
{
protected:
    // Makes one field for each file kind under test, plus an image field for a single file, a
    // record without values, and a real file on disk as the downloaded media. The file is flushed
    // and closed when its QFile goes out of scope.
    void SetUp() override
    {
        m_environment.emplace();
        m_image = fileField("f-img", files::FileType::image, true);
        m_single = fileField("f-one", files::FileType::image, false);
        m_doc = fileField("f-doc", files::FileType::document, true);
        m_other = fileField("f-any", files::FileType::other, true);
        m_video = fileField("f-vid", files::FileType::video, true);
        m_record = Record::make(recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1")));
        m_source = m_dir.filePath("cache-img");
        QFile source(m_source);
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write("pixels");
    }
    // Tasks still queued may use ports that point at this fixture, so they run here, while its
    // members are alive.
    void TearDown() override { async::Scheduler::drain(); }

    static std::shared_ptr<const FileSchemaField> fileField(const char* uid, files::FileType type, bool multiple)
    {
        SchemaField::Common common;
        common.uid = QString::fromLatin1(uid);
        common.collection = QStringLiteral("c1");
        common.name = QStringLiteral("Field ") + QString::fromLatin1(uid);
        return std::make_shared<FileSchemaField>(common, type, multiple);
    }
    Collection collection(std::vector<SchemaFieldPtr> fields) const
    {
        return makeCollection(QStringLiteral("c1"), QStringLiteral("org-1"), std::move(fields));
    }
    // The detection result is filled in by hand, so a file's kind follows from the argument and
    // not from its bytes. The source file holds plain text and would not be detected as a picture.
    static std::shared_ptr<files::AppFile> appFile(const QString& path, const QString& name, files::FileType kind)
    {
        files::FormatDetection detected;
        detected.fileType = kind;
        if (kind == files::FileType::image)
            detected.imageContainer = files::ImageContainer::png;
        if (kind == files::FileType::video) {
            detected.videoContainer = files::VideoContainer::mp4;
            detected.videoCodec = files::VideoCodec::h264;
        }
        return files::AppFile::create(path, name, detected);
    }
    RecordChatAttachPorts ports()
    {
        RecordChatAttachPorts p;
        // Prepared answers are used up first, one per read; after that a read gives the current
        // record. A test can thus make the record vanish between two reads of the same attach.
        p.visible = [this](QString) {
            const std::optional<Record> answer = visibleAnswers.empty() ? m_record : visibleAnswers.front();
            if (!visibleAnswers.empty())
                visibleAnswers.erase(visibleAnswers.begin());
            return Future<std::optional<Record>>::ready(answer);
        };
        // Takes the given record over as a whole and notes the named fields without acting on
        // them. The test with two writers replaces this with a save that does.
        p.save = [this](Record record, QSet<QString> fields) {
            saves.push_back({record, fields});
            m_record = record;
            return Future<Record>::ready(record);
        };
        // The member is read when the download runs, so a test can change it after the ports were
        // made. An empty optional is a failed download.
        p.download = [this](ChatEvent) { return Future<std::optional<QString>>::ready(downloaded); };
        p.openFile = [this](QString path, QString name) {
            return Future<std::shared_ptr<files::AppFile>>::ready(appFile(path, name, arrivedKind));
        };
        // Makes a real copy, so the file at the target exists, and notes the path so that a test
        // can check where the copy was put.
        p.copy = [this](std::shared_ptr<files::AppFile> file, QString target) {
            copies << target;
            QFile::copy(file->path(), target);
            return Future<std::shared_ptr<files::AppFile>>::ready(appFile(target, file->name(), file->kind()));
        };
        p.temporaryFolder = [this] { return Future<QString>::ready(m_temp.path()); };
        p.teamMemberUid = [] { return std::optional<QString>(QStringLiteral("u7")); };
        p.newUuid = [] { return QStringLiteral("uuid-1"); };
        return p;
    }
    RecordChatAttachView view()
    {
        RecordChatAttachView v;
        v.shown = [] { return true; };
        // Notes that the question was asked before giving the prepared answer, so a test can tell
        // a refused replacement from one that was not asked about.
        v.confirm = [this](QString title, QString, QString) {
            confirmations << title;
            return Future<bool>::ready(confirmAnswer);
        };
        v.showError = [this](QString text) { errors << text; };
        v.text = [](QString key, QStringList args) { return args.isEmpty() ? key : key + ":" + args.join(","); };
        return v;
    }
    // Uses a new tool for each call, so what carries over between attaches is the stored record
    // and nothing inside the tool. Without a list of fields the collection consists of the target
    // field alone.
    bool attach(const ChatEvent& event, std::shared_ptr<const FileSchemaField> field, std::vector<SchemaFieldPtr> fields = {})
    {
        if (fields.empty())
            fields = {field};
        RecordChatAttach tool(ports(), collection(fields), QStringLiteral("r1"));
        return await(tool.attach(view(), event, field));
    }
    std::shared_ptr<const FileValue> valueIn(const Record& record, const FileSchemaField& field) const
    {
        return RecordChatAttach::valueOf(record, field);
    }

    struct Save
    {
        Record record;
        QSet<QString> fields;
    };
    std::optional<TestCollectionEnvironment> m_environment;
    QTemporaryDir m_dir;
    QTemporaryDir m_temp;
    QString m_source;
    Record m_record = Record::make(recordData(QStringLiteral("r0"), QStringLiteral("c1"), QStringLiteral("org-1")));
    std::vector<std::optional<Record>> visibleAnswers;
    std::optional<QString> downloaded;
    files::FileType arrivedKind = files::FileType::image;
    bool confirmAnswer = true;
    std::vector<Save> saves;
    QStringList copies;
    QStringList confirmations;
    QStringList errors;
    std::shared_ptr<const FileSchemaField> m_image, m_single, m_doc, m_other, m_video;
};

// The message type decides for pictures, the MIME type for files. It is trimmed, compared without
// regard to case and cut at the semicolon, so " Image/PNG; charset=x" is an image. A file without
// a MIME type is a document, a vCard is refused, and a message without an address has nothing to
// attach.
TEST_F(RecordChatAttachTest, KindsAndFittingFields)
{
    struct Case
    {
        const char* name;
        ChatEvent event;
        std::optional<files::FileType> kind;
    };
    const std::vector<Case> cases = {
        {"image", message("i", 0, "@a:x", ChatContentType::image, QStringLiteral("image/jpeg")), files::FileType::image},
        {"file image/png with a parameter", message("p", 0, "@a:x", ChatContentType::file, QStringLiteral(" Image/PNG; charset=x")),
         files::FileType::image},
        {"vCard", message("v", 0, "@a:x", ChatContentType::file, QStringLiteral("text/vcard")), std::nullopt},
        {"no MIME type", message("n", 0, "@a:x", ChatContentType::file), files::FileType::document},
        {"PDF", message("d", 0, "@a:x", ChatContentType::file, QStringLiteral("application/pdf")), files::FileType::document},
        {"text", message("t", 0), std::nullopt},
        {"image without an address", message("u", 0, "@a:x", ChatContentType::image, {}, "!r1", QString()), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordChatAttach::typeOf(c.event), c.kind) << c.name;

    // The result keeps the collection's order. An image fits the image field and the field for
    // other files, while the video and document fields are passed over.
    RecordChatAttach tool(ports(), collection({m_image, m_other, m_video, m_doc}), QStringLiteral("r1"));
    const auto fields = tool.fieldsFor(cases[0].event);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->uid(), "f-img");
    EXPECT_EQ(fields[1]->uid(), "f-any");
    EXPECT_EQ(tool.fieldsFor(cases[4].event).size(), 2u) << "a PDF fits document and other fields";
    EXPECT_TRUE(tool.fieldsFor(cases[2].event).empty()) << "a vCard fits nothing";
    EXPECT_EQ(RecordChatAttach::unsupportedReason(view(), cases[0].event),
              "collections.record_chats.attach_unsupported:collections.record_chats.attach_kind.image");
}

// One save carries both parts, the new file and the link to its message, so "__chats" has to be
// named beside the field or a store that writes by name would drop the link. Links are unique per
// message; files in a field for several files are not.
TEST_F(RecordChatAttachTest, AnImageIsCopiedIntoAMultiFileFieldAndLinkedOnce)
{
    downloaded = m_source;
    const ChatEvent image = message("i1", 0, "@a:x", ChatContentType::image, QStringLiteral("image/png"));
    ASSERT_TRUE(attach(image, m_image));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].fields, (QSet<QString>{"f-img", "__chats"}));
    EXPECT_TRUE(confirmations.isEmpty());
    ASSERT_EQ(valueIn(m_record, *m_image)->files().size(), 1u);
    ASSERT_EQ(m_record.chats().size(), 1u);
    EXPECT_EQ(m_record.chats()[0].eventId, "i1");
    EXPECT_EQ(m_record.chats()[0].teamMemberUid, "u7");
    // Attached again: a second file, still one link.
    ASSERT_TRUE(attach(image, m_image));
    EXPECT_EQ(valueIn(m_record, *m_image)->files().size(), 2u);
    EXPECT_EQ(m_record.chats().size(), 1u);
}

// The first attach finds the field empty and asks nothing. The second finds a file and asks;
// refused, it leaves the save count at 1. The third comes from another message: its file takes the
// place of the old one, which moves to the pending removals, and its link joins the first, which
// stays.
TEST_F(RecordChatAttachTest, AOneFileFieldAsksBeforeReplacingItsFile)
{
    downloaded = m_source;
    const ChatEvent image = message("i1", 0, "@a:x", ChatContentType::image, QStringLiteral("image/png"));
    ASSERT_TRUE(attach(image, m_single));
    confirmAnswer = false;
    EXPECT_FALSE(attach(image, m_single));
    EXPECT_EQ(confirmations.size(), 1);
    EXPECT_EQ(saves.size(), 1u) << "cancelled: nothing changes";
    confirmAnswer = true;
    ASSERT_TRUE(attach(message("i2", 1, "@a:x", ChatContentType::image, QStringLiteral("image/png")), m_single));
    const auto value = valueIn(m_record, *m_single);
    EXPECT_EQ(value->files().size(), 1u);
    EXPECT_EQ(value->pendingRemoval().size(), 1u) << "the old file waits for its deletion";
    EXPECT_EQ(m_record.chats().size(), 2u);
}

// Failures are spread over the steps of an attach: the download, opening the file, the check of
// its actual kind, and the two reads of the record. Whichever step fails, there must be no save
// and exactly one message to the user.
TEST_F(RecordChatAttachTest, FailuresLeaveTheRecordAloneAndTellTheUser)
{
    const ChatEvent image = message("i1", 0, "@a:x", ChatContentType::image, QStringLiteral("image/png"));
    struct Case
    {
        const char* name;
        std::optional<QString> download;
        files::FileType arrives;
        std::vector<std::optional<Record>> reads;
    };
    // An empty path in this table means the source file from SetUp, filled in below. The last case
    // answers the first read with the record and the second with nothing: the record is read again
    // after the download, since it can go while the file is on its way.
    const std::vector<Case> cases = {
        {"download failed", std::nullopt, files::FileType::image, {}},
        {"no local file", QStringLiteral("/nowhere/at/all"), files::FileType::image, {}},
        {"a video for an image field", QString(), files::FileType::video, {}},
        {"record gone before", QString(), files::FileType::image, {std::nullopt}},
        {"record gone during the download", QString(), files::FileType::image, {m_record, std::nullopt}},
    };
    for (const Case& c : cases) {
        saves.clear();
        errors.clear();
        downloaded = c.download && c.download->isEmpty() ? std::optional(m_source) : c.download;
        arrivedKind = c.arrives;
        visibleAnswers = c.reads;
        EXPECT_FALSE(attach(image, m_image)) << c.name;
        EXPECT_TRUE(saves.empty()) << c.name;
        EXPECT_EQ(errors, QStringList{"collections.record_chats.attach_failed"}) << c.name;
    }
}

// The sender chooses the name, so just its last path part is used, with both slash and backslash
// as separators. A name that comes down to ".." is replaced by a neutral word, and control
// characters are removed.
TEST_F(RecordChatAttachTest, TheSendersFileNameCannotLeaveTheTemporaryFolder)
{
    EXPECT_EQ(RecordChatAttach::copyName("u", "../../x.jpg"), "u-x.jpg");
    EXPECT_EQ(RecordChatAttach::copyName("u", ".."), "u-attachment");
    EXPECT_EQ(RecordChatAttach::copyName("u", "a\\b\\.."), "u-attachment");
    EXPECT_EQ(RecordChatAttach::copyName("u", QStringLiteral("be\nd\x01.png")), "u-bed.png");
    // 304 characters are cut to 120 and the extension is kept, so 116 of the letters remain before
    // ".pdf". The two extra characters are the prefix "u-".
    const QString longName = QString(300, QLatin1Char('n')) + ".pdf";
    EXPECT_EQ(RecordChatAttach::copyName("u", longName).size(), 2 + 120);
    EXPECT_TRUE(RecordChatAttach::copyName("u", longName).endsWith(".pdf"));

    downloaded = m_source;
    // The name the detection gives comes from the message.
    RecordChatAttachPorts p = ports();
    p.openFile = [](QString path, QString) {
        return Future<std::shared_ptr<files::AppFile>>::ready(appFile(path, "../../x.jpg", files::FileType::image));
    };
    RecordChatAttach tool(p, collection({m_image}), QStringLiteral("r1"));
    ASSERT_TRUE(await(tool.attach(view(), message("i1", 0, "@a:x", ChatContentType::image, "image/jpeg"), m_image)));
    ASSERT_EQ(copies.size(), 1);
    // Checks the finished path and not just the name: the copy must lie directly in the temporary
    // folder, whatever path parts the name had.
    EXPECT_EQ(QFileInfo(copies[0]).absolutePath(), QDir(m_temp.path()).absolutePath());
    EXPECT_EQ(QFileInfo(copies[0]).fileName(), "uuid-1-x.jpg");
}

// Two writers hold the same record: an open view with a typed text that is not saved yet, and an
// attach that saves in between. The view's copy knows nothing of the new file, so writing its
// whole record would lose it. Both changes survive because each save names the fields it means.
TEST_F(RecordChatAttachTest, AnAttachAndAWaitingEditOfTheOpenRecordViewAreBothKept)
{
    // The store writes only the named fields of a save, as the collection service does.
    const SchemaFieldPtr textField = [] {
        SchemaField::Common common;
        common.uid = QStringLiteral("f-text");
        common.collection = QStringLiteral("c1");
        common.name = QStringLiteral("Note");
        return std::make_shared<TextSchemaField>(common, TextSchemaField::Settings{});
    }();
    Record::Make make = m_record.data();
    make.values = {std::make_shared<TextFieldValue>(FieldValue::fresh(textField, "r1"), QStringLiteral("old"))};
    m_record = Record::make(make);
    // Starts from the stored record and replaces just the named fields. The old value is erased
    // before the new one is looked up, so a field that is named but missing from the given record
    // ends up without a value.
    const auto mergeSave = [this](Record record, QSet<QString> fields) {
        Record::Make stored = m_record.data();
        for (const QString& field : fields) {
            if (field == QLatin1String("__chats")) {
                stored.chats = record.chats();
                continue;
            }
            std::erase_if(stored.values, [&](const FieldValuePtr& v) { return v->fieldUid() == field; });
            for (const FieldValuePtr& v : record.values())
                if (v->fieldUid() == field)
                    stored.values.push_back(v);
        }
        m_record = Record::make(stored);
        saves.push_back({record, fields});
        return Future<Record>::ready(m_record);
    };

    RecordViewPorts viewPorts;
    viewPorts.visible = [this](QString) { return Future<std::optional<Record>>::ready(m_record); };
    viewPorts.stateOf = [](QString) {
        return Future<std::optional<RecordReviewState>>::ready(RecordReviewState{QStringLiteral("c1"), {}, false, true, false});
    };
    viewPorts.save = mergeSave;
    viewPorts.deleteRecord = [](Record) { return Future<void>::ready(); };
    viewPorts.setCollectionListener = [](const std::string&, std::function<void()>) {};
    viewPorts.review.acceptAll = [](ReviewRequest) { return Future<bool>::ready(true); };
    viewPorts.review.decline = [](ReviewRequest) { return Future<bool>::ready(true); };
    // Has to exist before the view is created, so that the delay of the view's save runs on this
    // clock and stays open during the attach.
    async::FakeClock clock;
    auto recordView = RecordViewController::create(viewPorts, m_record, {});
    recordView->start();
    // Hands the typed text to the view, which waits before saving. Nothing is written until the
    // clock moves on.
    recordView->handleFieldSaved(std::make_shared<TextFieldValue>(FieldValue::fresh(textField, "r1"), QStringLiteral("typed")));

    downloaded = m_source;
    RecordChatAttachPorts p = ports();
    p.save = mergeSave;
    RecordChatAttach tool(p, collection({textField, m_image}), QStringLiteral("r1"));
    ASSERT_TRUE(await(tool.attach(view(), message("i1", 0, "@a:x", ChatContentType::image, "image/png"), m_image)));
    // Long enough for the view's delay to run out. Its save comes after the attach and so meets a
    // record that has changed since the view loaded it.
    clock.advance(std::chrono::milliseconds(400));
    async::Scheduler::drain();
    recordView->dispose();
    ASSERT_EQ(saves.size(), 2u) << "the attach, then the view's waiting edit";
    EXPECT_EQ(saves[1].fields, QSet<QString>{"f-text"}) << "the view writes only its own field";
    const auto text = std::find_if(m_record.values().begin(), m_record.values().end(),
                                   [](const FieldValuePtr& v) { return v->fieldUid() == "f-text"; });
    // Guards the dereference below. The cast there is sound because the value was found by the
    // text field's uid, and that field holds text values.
    ASSERT_NE(text, m_record.values().end());
    EXPECT_EQ(static_cast<const TextFieldValue&>(**text).text(), "typed");
    ASSERT_TRUE(valueIn(m_record, *m_image));
    EXPECT_EQ(valueIn(m_record, *m_image)->files().size(), 1u);
    EXPECT_EQ(m_record.chats().size(), 1u);
}

} // namespace record_chats_test
} // namespace pellum::test

// --- the list ---

namespace pellum::test {
namespace record_chats_list_test {

using namespace collection;
using record_chats_test::FakeChats;
using record_chats_test::link;
using record_chats_test::message;
using chat::ChatContentType;

//! A host whose record store is one record and whose chats are FakeChats.
class RecordChatsListTest : public ::testing::Test
{
protected:
    // Sets up two rooms on one day, four messages in !r1 and one in !r2, with a2 and b1 linked.
    // The record is not reviewed, so it opens in review mode. The values a test may change, such
    // as fields, pending and members, are read by the ports at each call.
    void SetUp() override
    {
        m_environment.emplace();
        m_imageField = fileField("f-img", files::FileType::image);
        chats.add(message("a1", 0));
        chats.add(message("a2", 1));
        chats.add(message("img", 2, "@bo:x.org", ChatContentType::image, QStringLiteral("image/png")));
        chats.add(message("a3", 3));
        chats.add(message("b1", 5, "@bo:x.org", ChatContentType::text, {}, QStringLiteral("!r2")));
        Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
        make.chats = {link("!r1", "a2"), link("!r2", "b1")};
        make.reviewed = false;
        record = Record::make(make);

        CollectionFeatureHost::Ports ports;
        ports.fieldEditors.environment = m_environment->shared();
        ports.isConnected = [] { return true; };
        ports.watchConnectivity = [](QObject*, std::function<void()>) {};
        ports.text = [](QString key, QString) { return key; };
        ports.syncs.collections = [] { return Future<bool>::ready(false); };
        ports.scope.collections = [this] {
            return std::vector<Collection>{makeCollection(QStringLiteral("c1"), QStringLiteral("org-1"), fields)};
        };
        ports.recordView.visible = [this](QString) { return Future<std::optional<Record>>::ready(record); };
        // An empty callback means the listener is being taken away. Keeping the map exact lets a
        // test check that a disposed list leaves nothing registered, and call a listener the way a
        // store change would.
        ports.recordView.setCollectionListener = [this](const std::string& key, std::function<void()> callback) {
            if (callback)
                listeners[key] = callback;
            else
                listeners.erase(key);
        };
        ports.recordView.text = [](QString key, QStringList args) { return args.isEmpty() ? key : key + ":" + args.join(","); };
        ports.recordChats.reads = chats.reads();
        ports.recordChats.pendingChats = [this](QString) { return pending; };
        ports.recordChats.memberName = [this](QString uid) -> std::optional<QString> {
            const auto found = members.find(uid);
            return found == members.end() ? std::nullopt : std::optional(found->second);
        };
        ports.recordChats.copyText = [this](QString text) { copied << text; };
        ports.recordChats.showSuccess = [](QString) {};
        ports.recordChats.plural = [](QString, qint64 n) { return QString::number(n); };
        ports.recordChats.chatOpened = [this] { ++chatsOpened; };
        ports.scope.usage = usage;
        host = std::make_unique<CollectionFeatureHost>(std::move(ports));
    }
    void TearDown() override { async::Scheduler::drain(); }

    static std::shared_ptr<const FileSchemaField> fileField(const char* uid, files::FileType type)
    {
        SchemaField::Common common;
        common.uid = QString::fromLatin1(uid);
        common.collection = QStringLiteral("c1");
        common.name = QString::fromLatin1(uid);
        return std::make_shared<FileSchemaField>(common, type, true);
    }
    // Gives the list its navigator, mode and host before the record, then waits until it has come
    // to rest. Tests change the fixture first and open afterwards, since the list reads its data
    // here.
    std::unique_ptr<RecordChatsListState> open(bool showAll)
    {
        auto list = std::make_unique<RecordChatsListState>();
        list->setNavigator(&navigator);
        list->setShowAll(showAll);
        list->setHost(host.get());
        list->setRecordUid(QStringLiteral("r1"));
        settle(*list);
        return list;
    }
    // settled() covers the list's own loading. The events and tasks after it let signals and work
    // queued by the last step run before a test looks.
    void settle(RecordChatsListState& list)
    {
        record_chats_test::await(list.settled());
        QCoreApplication::processEvents();
        async::Scheduler::drain();
    }
    int rowOf(const RecordChatsListState& list, const QString& id) const { return int(list.shownIds().indexOf(id)); }
    // Flattens a menu to lines of action, label and reason for being disabled. A line that ends in
    // a bar is an entry that can be chosen.
    QStringList actions(const RecordChatsListState& list, int row) const
    {
        QStringList out;
        for (const QVariant& entry : list.menuFor(row)) {
            const QVariantMap m = entry.toMap();
            out << m.value("action").toString() + "|" + m.value("label").toString() + "|" +
                       m.value("disabledReason").toString();
        }
        return out;
    }

    std::optional<TestCollectionEnvironment> m_environment;
    FakeChats chats;
    Record record = Record::make(recordData(QStringLiteral("r0"), QStringLiteral("c1"), QStringLiteral("org-1")));
    std::optional<std::vector<RecordChat>> pending;
    std::map<QString, QString> members;
    std::map<std::string, std::function<void()>> listeners;
    std::vector<SchemaFieldPtr> fields;
    std::shared_ptr<const FileSchemaField> m_imageField;
    QStringList copied;
    int chatsOpened = 0;
    std::shared_ptr<RecordingCollectionUsage> usage = std::make_shared<RecordingCollectionUsage>();
    RecordChatsNavigator navigator;
    // Declared last and so destroyed first. Its ports point at the members above, which must still
    // be there while it goes.
    std::unique_ptr<CollectionFeatureHost> host;
};

// Two sections cost two day reads in conversation mode. Plain mode shows the linked messages
// alone, and returning to conversation mode takes the days from what was already read, so the
// count stays at 2.
TEST_F(RecordChatsListTest, ADayIsReadOncePerSectionWhateverTheModeSwitches)
{
    auto list = open(true);
    ASSERT_TRUE(list->hasSections());
    EXPECT_TRUE(list->inReview()) << "a draft opens in conversation mode";
    EXPECT_EQ(chats.rangeReads, 2);
    EXPECT_EQ(list->shownIds(), (QStringList{"b1", "a1", "a2", "img", "a3"})) << "the newest section first";
    list->setShowAll(false);
    settle(*list);
    EXPECT_EQ(list->shownIds(), (QStringList{"b1", "a2"})) << "plain: the linked messages alone";
    list->setShowAll(true);
    settle(*list);
    EXPECT_EQ(chats.rangeReads, 2) << "switching back reuses the day's read";
    EXPECT_EQ(navigator.count(), 2);
    EXPECT_EQ(navigator.position(), 0) << "the first linked message was revealed";
    EXPECT_EQ(listeners.size(), 1u);
    EXPECT_EQ(listeners.begin()->first.rfind("record_chats_list_", 0), 0u);
    list->dispose();
    EXPECT_TRUE(listeners.empty());
}

// The listener fires on any change of the store, so most of the work must be skipped when the
// chats are the same. The pending change brings one new link, a3, and repeats b1: three chats in
// the same two sections, so no day is read again.
TEST_F(RecordChatsListTest, TheStoreRereadsTheRecordAndResolvesOnlyWhenItsChatsChanged)
{
    auto list = open(true);
    const int reads = chats.rangeReads;
    listeners.begin()->second();
    settle(*list);
    EXPECT_EQ(chats.rangeReads, reads) << "the same chats: nothing read again";
    // A pending change adds a link of the first room's day.
    pending = std::vector<RecordChat>{link("!r1", "a3"), link("!r2", "b1")};
    listeners.begin()->second();
    settle(*list);
    EXPECT_EQ(list->chats().size(), 3u);
    EXPECT_EQ(chats.rangeReads, reads) << "the cache per section key is kept on a store change";
    EXPECT_EQ(navigator.count(), 3);
}

// Three links into an unknown room, told apart by the member who made them: a known name is shown
// on the card, an empty name becomes the text for an unknown user, and a member who is not found
// gives the card without a name. The failing day reads must not hide the messages that were found.
TEST_F(RecordChatsListTest, AConversationThatFailsShowsTheLinkedMessagesAndUnavailableLinksGetACard)
{
    chats.rangeFails = true;
    Record::Make make = record.data();
    make.chats.push_back(link("!gone", "x1"));
    RecordChat left = link("!gone", "x2");
    left.teamMemberUid = QStringLiteral("u-left");
    make.chats.push_back(left);
    RecordChat unnamed = link("!gone", "x3");
    unnamed.teamMemberUid = QStringLiteral("u-unnamed");
    make.chats.push_back(unnamed);
    record = Record::make(make);
    members = {{QStringLiteral("u1"), QStringLiteral("Ben Ito")}, {QStringLiteral("u-unnamed"), QString()}};
    auto list = open(true);
    QStringList cards;
    for (int i = 0; i < list->rowCount(); ++i) {
        const QModelIndex at = list->index(i);
        if (list->data(at, RecordChatsListState::KindRole).toString() == "card")
            cards << list->data(at, RecordChatsListState::CardTitleRole).toString();
    }
    // Sorted because the test is about the titles and not about the order of the cards.
    cards.sort();
    EXPECT_EQ(cards, (QStringList{"collections.record_chats.access_restricted:Ben Ito",
                                  "collections.record_chats.access_restricted:common.unknown_user",
                                  "collections.record_chats.unavailable"}));
    EXPECT_EQ(list->shownIds(), (QStringList{"b1", "a2"})) << "failed day reads leave the linked messages";
}

// A single fitting field needs no name in the menu, several get an entry each with the field's
// name. Without a fitting field the entry stays, disabled and with the reason, so the user learns
// why. Linked messages and plain texts get no attach entry at all.
TEST_F(RecordChatsListTest, TheMenuOffersAttachingUnlinkedMediaOnlyAndCopiesTheSelectionOrTheMessage)
{
    struct Case
    {
        const char* name;
        std::vector<SchemaFieldPtr> fields;
        QStringList imageMenu;
    };
    const auto video = fileField("f-vid", files::FileType::video);
    const auto other = fileField("f-any", files::FileType::other);
    const std::vector<Case> cases = {
        {"one image field", {m_imageField},
         {"attach|collections.record_chats.attach_to_record|", "copy|chat.copy|", "goToMessage|collections.record_chats.go_to_message|"}},
        {"two fitting fields", {m_imageField, video, other},
         {"attach|collections.record_chats.attach_to_field:f-img|", "attach|collections.record_chats.attach_to_field:f-any|",
          "copy|chat.copy|", "goToMessage|collections.record_chats.go_to_message|"}},
        {"only a video field", {video},
         {"attach|collections.record_chats.attach_to_record|collections.record_chats.attach_unsupported:"
          "collections.record_chats.attach_kind.image",
          "copy|chat.copy|", "goToMessage|collections.record_chats.go_to_message|"}},
    };
    for (const Case& c : cases) {
        // Set before the list is opened, as the collection is built from this member when the host
        // asks for it.
        fields = c.fields;
        auto list = open(true);
        EXPECT_EQ(actions(*list, rowOf(*list, "img")), c.imageMenu) << c.name;
        EXPECT_EQ(actions(*list, rowOf(*list, "a2")).size(), 2) << c.name << ": a linked message offers no attach";
        EXPECT_EQ(actions(*list, rowOf(*list, "a1")).size(), 2) << c.name << ": a text offers no attach";
    }
    auto list = open(true);
    list->choose(rowOf(*list, "a1"), "copy");
    // b1 is row 0 and a1 row 1, so this selection crosses from one section into the next. The copy
    // that follows is chosen on a3, outside the selection, and still copies the selected texts.
    list->select(rowOf(*list, "b1"), rowOf(*list, "a1"));
    list->choose(rowOf(*list, "a3"), "copy");
    EXPECT_EQ(copied, (QStringList{"text of a1", "text of b1\ntext of a1"}))
        << "an empty selection copies the message; a selection over two sections copies it, whichever row";
}

// Positions count characters: in "text of a1" the range 5 to 7 is "of". In a row's range -1 means
// up to its end, and an empty list means the row is not selected. Direction does not matter: from
// a2 at 8 up to a1 at 4 gives a1 from 4 to its end and a2 from 0 to 8.
TEST_F(RecordChatsListTest, ASelectionRunsFromACharacterOfItsFirstRowToOneOfItsLast)
{
    fields = {m_imageField};
    auto list = open(true);
    // Rows: b1 (the newer section), then a1, a2, img, a3; each text reads "text of <id>".
    struct Case
    {
        const char* name;
        const char* anchor;
        int anchorPos;
        const char* focus;
        int focusPos;
        QString copiedText;
        std::vector<std::pair<const char*, QVariantList>> ranges;
    };
    const std::vector<Case> cases = {
        {"a word inside one message", "a1", 5, "a1", 7, "of", {{"a1", {5, 7}}, {"a2", {}}, {"b1", {}}}},
        {"the same word dragged backwards", "a1", 7, "a1", 5, "of", {{"a1", {5, 7}}}},
        {"from inside one message into the next, dragged upwards", "a2", 8, "a1", 4, " of a1\ntext of ",
         {{"a1", {4, -1}}, {"a2", {0, 8}}, {"img", {}}}},
        {"across two sections", "b1", 8, "a1", 4, "b1\ntext", {{"b1", {8, -1}}, {"a1", {0, 4}}}},
        {"a picture has no positions and is taken whole", "img", -1, "a3", 4, QString(),
         {{"img", {0, -1}}, {"a3", {0, 4}}, {"a2", {}}}},
        {"whole messages", "a1", -1, "a2", -1, "text of a1\ntext of a2", {{"a1", {0, -1}}, {"a2", {0, -1}}}},
        {"a click selects nothing", "a1", 3, "a1", 3, QString(), {{"a1", {3, 3}}}},
    };
    for (const Case& c : cases) {
        // Sets the selection on the same list each time, so every case also checks that nothing of
        // the one before is left over.
        list->selectText(rowOf(*list, c.anchor), c.anchorPos, rowOf(*list, c.focus), c.focusPos);
        for (const auto& [id, range] : c.ranges)
            EXPECT_EQ(list->selectionRange(rowOf(*list, id)), range) << c.name << ": " << id;
        for (const auto& [id, range] : c.ranges)
            EXPECT_EQ(list->data(list->index(rowOf(*list, id)), RecordChatsListState::SelectionRangeRole).toList(), range)
                << c.name << ": the row's role";
        // A null text skips this check: for the picture the table fixes the ranges alone, and for
        // the click the copy at the end of the test covers it.
        if (!c.copiedText.isNull()) {
            EXPECT_EQ(list->selectedText(), c.copiedText) << c.name;
        }
    }

    // The view's own text of a part is taken while that part is selected, with its
    // separators made plain; a part reported for another range is not.
    list->selectText(rowOf(*list, "a2"), 5, rowOf(*list, "a3"), 4);
    // The selected part of a2 runs from 5 to the end, which matches this report, so its text is
    // used and the paragraph separator becomes a line break. The report for a3 names 0 to 9 while
    // 0 to 4 is selected, so it is ignored and "text" stays.
    list->setSelectedPart(rowOf(*list, "a2"), 5, -1, QStringLiteral("of") + QChar(QChar::ParagraphSeparator) + QStringLiteral("a2"));
    list->setSelectedPart(rowOf(*list, "a3"), 0, 9, QStringLiteral("stale"));
    EXPECT_EQ(list->selectedText().section(QLatin1Char('\n'), 0, 1), "of\na2");
    EXPECT_TRUE(list->selectedText().endsWith("\ntext")) << qPrintable(list->selectedText());

    copied.clear();
    // Start and end are the same character. The row has a range, but there is no text in it, so
    // the clipboard must be left as it is.
    list->selectText(rowOf(*list, "a1"), 3, rowOf(*list, "a1"), 3);
    list->copySelection();
    EXPECT_TRUE(copied.isEmpty()) << "an empty selection copies nothing";
    list->clearSelection();
    EXPECT_EQ(list->selectionRange(rowOf(*list, "a1")), QVariantList());
    EXPECT_EQ(list->selectedText(), QString());
}

// Two ways lead to a chat, the menu of a message and the tap on a room header, and both must do
// three things: ask for the chat at the right message, tell the chat side, and count the source
// message. The header has no message of its own and uses its first linked one.
TEST_F(RecordChatsListTest, GoingToAMessageOrARoomHeaderOpensItsChatAndCountsTheSourceMessage)
{
    auto list = open(true);
    QStringList opened;
    QObject::connect(list.get(), &RecordChatsListState::openChatRequested,
                     [&](const QString& room, const QString& event) { opened << room + "/" + event; });
    const QString otherRoom =
        list->data(list->index(rowOf(*list, "b1")), RecordChatsListState::SectionKeyRole).toString();
    struct Case
    {
        const char* name;
        std::function<void()> open;
        QString chat;
    };
    const std::vector<Case> cases = {
        {"an unlinked message's go to message", [&] { list->choose(rowOf(*list, "a3"), "goToMessage"); }, "!r1/a3"},
        {"a room header's tap, at its first linked message", [&] { list->openSection(otherRoom); }, "!r2/b1"},
    };
    // The counts grow by one per case, so i + 1 shows that each way is counted once and not twice.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].open();
        ASSERT_EQ(opened.size(), qsizetype(i + 1)) << cases[i].name;
        EXPECT_EQ(opened.last(), cases[i].chat) << cases[i].name;
        EXPECT_EQ(chatsOpened, int(i + 1)) << cases[i].name << ": the chat usage hears of it";
        EXPECT_EQ(usage->lines().count("count sourceMessageOpened"), qsizetype(i + 1)) << cases[i].name;
    }
    // Copying goes through the same choose call as the first case, so this checks that the count
    // hangs on the action and not on the menu.
    list->choose(rowOf(*list, "a3"), "copy");
    EXPECT_EQ(usage->lines().count("count sourceMessageOpened"), 2) << "copying opens no chat";
}

} // namespace record_chats_list_test
} // namespace pellum::test
