// The design research's chat list: pages of 100, each chat with its counts, files, last
// activity and what extraction read there; the never-written one-to-one chats on a line
// of their own; the chat search; one set-based read per kind of count.
#include "services/dorvik/varnel/VarnelResearch.h"

#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::dorvik::varnel::test {
namespace {

using ::pellum::test::await;

// A fixed present in UTC, so that dates and the 30-day window come out the same on every run. It
// also decides how dates are printed: a day in 2025 shows without its year, one in 2024 with it.
const QDateTime kNow = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

// An inbox held in plain maps, with ports that read from them. A test fills the maps, changes
// single entries and builds a VarnelResearch on the ports. The ports refer back to the fixture, so
// later changes to the maps are seen by a research that already exists.
class ChatListTest : public ::testing::Test
{
protected:
    //! \a groups group chats, then \a oneToOne one-to-one chats, newest first; the user wrote
    //! in the first \a written of the one-to-one chats and in every group.
    void inbox(int groups, int oneToOne, int written)
    {
        // Rooms are appended, so a test that builds a second inbox has to clear rooms and chats
        // first. The messages and own entries are simply overwritten for the ids used again.
        for (int i = 0; i < groups + oneToOne; ++i) {
            const QString id = QStringLiteral("!r") + QString::number(i);
            const bool group = i < groups;
            rooms.push_back({id, QStringLiteral("Chat ") + QString::number(i), group});
            chats[id] = VarnelListedChat{QStringLiteral("Chat ") + QString::number(i), group, group ? 4 : 2, std::nullopt};
            messages[id] = 10;
            // For one-to-one chats the position after the groups decides. With inbox(1, 45, 0) the
            // group gets 3 and i = 1 gives 1 - 1 < 0, which is false, so each of the 45 chats gets
            // 0.
            own[id] = group || i - groups < written ? 3 : 0;
        }
    }

    VarnelResearchPorts ports()
    {
        VarnelResearchPorts p;
        p.now = [] { return kNow; };
        p.rooms = [this] { return rooms; };
        // A room without an entry is missing from the answer, not reported as 0. The tests use
        // this to make a chat without a message count.
        p.messageCounts = [this](QSet<QString> ids) {
            ++reads["messages"];
            std::map<QString, qint64> out;
            for (const QString& id : ids)
                if (messages.count(id))
                    out[id] = messages[id];
            return Future<std::map<QString, qint64>>::ready(std::move(out));
        };
        p.ownMessageCounts = [this](QSet<QString> ids) {
            ++reads["own"];
            std::map<QString, qint64> out;
            // Rooms the user wrote nothing in are left out here, so the research has to take a
            // missing entry as zero; the expected "0 yours" depends on it.
            for (const QString& id : ids)
                if (own.count(id) && own[id] > 0)
                    out[id] = own[id];
            return Future<std::map<QString, qint64>>::ready(std::move(out));
        };
        p.chats = [this](QSet<QString> ids) {
            ++reads["chats"];
            std::map<QString, VarnelListedChat> out;
            for (const QString& id : ids)
                if (chats.count(id))
                    out[id] = chats[id];
            return Future<std::map<QString, VarnelListedChat>>::ready(std::move(out));
        };
        p.fileCounts = [this](QSet<QString> ids) {
            ++reads["files"];
            // Remembers how many rooms were asked for, which shows whether the read was limited to
            // the page on display.
            filesAskedFor = ids.size();
            std::map<QString, VarnelChatFiles> out;
            for (const QString& id : ids)
                if (files.count(id))
                    out[id] = files[id];
            return Future<std::map<QString, VarnelChatFiles>>::ready(std::move(out));
        };
        // Written as a coroutine, unlike the other ports, so the exception below goes to the
        // coroutine's promise and reaches the research through the future it awaits.
        p.readsIn = [this](QStringList ids) -> Future<std::vector<VarnelChatRead>> {
            ++reads["reads"];
            if (readsFail)
                throw std::runtime_error("no extraction tables");
            std::vector<VarnelChatRead> out;
            for (const VarnelChatRead& read : extracted)
                if (ids.contains(read.room))
                    out.push_back(read);
            co_return out;
        };
        // Searches names without regard to case and ignores the kind of chat, so filtering by kind
        // is left to the research.
        p.searchRooms = [this](QString query) {
            std::vector<QString> out;
            for (const auto& [id, chat] : chats)
                if (chat.name.contains(query, Qt::CaseInsensitive))
                    out.push_back(id);
            return Future<std::vector<QString>>::ready(std::move(out));
        };
        return p;
    }

    std::vector<VarnelResearchRoom> rooms;
    std::map<QString, VarnelListedChat> chats;
    std::map<QString, qint64> messages;
    std::map<QString, qint64> own;
    std::map<QString, VarnelChatFiles> files;
    std::vector<VarnelChatRead> extracted;
    bool readsFail = false;
    // Calls per port, by name. A port that was not called has no entry, so comparing the whole map
    // also catches a read that was skipped.
    std::map<std::string, int> reads;
    qsizetype filesAskedFor = 0;
};

QStringList linesOf(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

// 250 chats give pages of 100, 100 and 50; a page past the end shows the last one without
// a More line, and page 0 the first with one. Every count is read once, and files and
// extraction only for the chats shown.
TEST_F(ChatListTest, PagesHoldAHundredChats)
{
    inbox(250, 0, 0);
    struct Case
    {
        int page;
        const char* header;
        int chats;
        std::optional<QString> more;
    };
    // Page 0 is raised to 1, so the next one offered is 2. Page 7 is lowered to 3, the last, which
    // holds the 50 chats left over.
    const std::vector<Case> cases{
        {0, "250 chats, most recently active first (page 1 of 3):", 100, QStringLiteral("More: list_chats(page: 2).")},
        {2, "250 chats, most recently active first (page 2 of 3):", 100, QStringLiteral("More: list_chats(page: 3).")},
        {7, "250 chats, most recently active first (page 3 of 3):", 50, std::nullopt},
    };
    for (const Case& c : cases) {
        // The counters belong to the fixture and would otherwise add up over the cases.
        reads.clear();
        VarnelResearch research(ports(), {});
        const QStringList lines = linesOf(await(research.chatList(QStringLiteral("all"), c.page)));
        EXPECT_EQ(lines.front().toStdString(), c.header) << c.page;
        // Lines of chats begin with their handle, such as c1. The header begins with a digit and
        // the closing line with a capital M, so neither is counted.
        const qsizetype listed = std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith('c'); });
        EXPECT_EQ(listed, c.chats) << c.page;
        EXPECT_EQ(lines.back().startsWith(QLatin1String("More:")) ? std::optional<QString>(lines.back()) : std::nullopt, c.more)
            << c.page;
        // One call per kind of count for 250 chats. A read made chat by chat would show here as a
        // higher number.
        EXPECT_EQ(reads, (std::map<std::string, int>{{"messages", 1}, {"own", 1}, {"chats", 1}, {"files", 1}, {"reads", 1}}))
            << c.page;
        EXPECT_EQ(filesAskedFor, c.chats) << "files are counted for the page shown only";
    }
}

// A chat's line: its handle, name, kind, counts, files, last activity and what extraction
// read there for each collection.
TEST_F(ChatListTest, EachChatShowsItsCountsFilesLastActivityAndReads)
{
    // Gives !r0 as a group and !r1 and !r2 as one-to-one chats the user wrote in. !r2 gets no last
    // activity, so its line must have no "last" part.
    inbox(1, 2, 2);
    chats[QStringLiteral("!r0")].lastActivity = QDateTime(QDate(2025, 5, 30), QTime(9, 0), Qt::UTC);
    chats[QStringLiteral("!r1")].lastActivity = QDateTime(QDate(2024, 11, 2), QTime(9, 0), Qt::UTC);
    // The members are counts by kind: the first is photos, the third voice notes, the fifth shared
    // locations. Kinds with a count of zero are not mentioned in the line.
    files[QStringLiteral("!r0")] = VarnelChatFiles{3, 1, 2, 1, 0, 1};
    files[QStringLiteral("!r2")] = VarnelChatFiles{1, 0, 0, 0, 2, 0};
    // 120 characters, over the 100 that are shown; the rest is replaced by an ellipsis.
    const QString digest = QString(120, QLatin1Char('d'));
    // The blanks around the digest and the line break inside it must not reach the list, where
    // each chat takes a single line. The second entry has neither date nor digest and shrinks to
    // "read for Payments".
    extracted = {{QStringLiteral("!r0"), QStringLiteral("Orders"), QDateTime(QDate(2025, 5, 28), QTime(9, 0), Qt::UTC),
                  QStringLiteral("  Omar orders linen\nweekly  ")},
                 {QStringLiteral("!r0"), QStringLiteral("Payments"), std::nullopt, std::nullopt},
                 {QStringLiteral("!r2"), QStringLiteral("Leads"), std::nullopt, digest}};
    VarnelResearch research(ports(), {});
    EXPECT_EQ(await(research.chatList()).toStdString(),
              "3 chats, most recently active first (page 1 of 1):\n"
              "c1  Chat 0 · group of 4 · 10 messages, 3 yours · 1 document, 3 photos, 2 voice notes, 1 video, 1 contact card"
              " · last 30 May · read for Orders to 28 May: \"Omar orders linen weekly\"; read for Payments\n"
              "c2  Chat 1 · one-to-one · 10 messages, 3 yours · last 2 Nov 2024\n"
              "c3  Chat 2 · one-to-one · 10 messages, 3 yours · 1 photo, 2 shared locations · read for Leads: \""
                  + std::string(100, 'd') + "…\"");

    // Extraction details are an extra: when reading them fails, the list must still come back,
    // just without them.
    readsFail = true;
    VarnelResearch failing(ports(), {});
    EXPECT_EQ(await(failing.chatList()).count(QStringLiteral("read for")), 0) << "a failed read of extraction only leaves it out";
}

// One-to-one chats the user never wrote in are named apart, at most 40 of them; when only
// they are left they are still named. A query or the request's chats list them like any
// other; a chat without a message count or that cannot be loaded is left out.
TEST_F(ChatListTest, NeverWrittenChatsAreNamedApart)
{
    const QString tail = QStringLiteral("One-to-one chats you never wrote in, mostly alerts and shops, though an enquiry nobody "
                                        "answered looks the same: ");
    {
        // The group is c1 and the 45 silent chats are c2 to c46. Forty of them are named, up to
        // c41, which leaves 5.
        inbox(1, 45, 0);
        VarnelResearch research(ports(), {});
        const QStringList lines = linesOf(await(research.chatList()));
        ASSERT_EQ(lines.size(), 3);
        // The header counts the listed chats only, not the 45 named apart on the last line.
        EXPECT_EQ(lines[0], QStringLiteral("1 chats, most recently active first (page 1 of 1):"));
        EXPECT_TRUE(lines[2].startsWith(tail + QStringLiteral("c2 Chat 1, c3 Chat 2, "))) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral("c41 Chat 40, and 5 more."))) << lines[2].toStdString();
    }
    {
        // Needed because inbox appends; the rooms of the block above would otherwise still be in
        // the list.
        rooms.clear();
        chats.clear();
        inbox(0, 2, 0);
        VarnelResearch research(ports(), {});
        EXPECT_EQ(await(research.chatList()), tail + QStringLiteral("c1 Chat 0, c2 Chat 1.")) << "only never-written chats left";
        // Chat 1 keeps the handle c2 it got from the full list, although it is the only match.
        // Handles stay the same within one research, so a later call can use one seen earlier.
        EXPECT_EQ(await(research.chatList(QStringLiteral("all"), 1, QStringLiteral("chat 1"))).toStdString(),
                  "1 chats, most recently active first (page 1 of 1):\nc2  Chat 1 · one-to-one · 10 messages, 0 yours");
        // The search finds both chats by name, but neither is a group. The answer then names the
        // query instead of showing an empty page.
        EXPECT_EQ(await(research.chatList(QStringLiteral("groups"), 1, QStringLiteral("chat"))),
                  QStringLiteral("No chat matches \"chat\"."));
        // A research limited to !r1 numbers its handles on its own, so the chat that was c2 above
        // is c1 here.
        VarnelResearch pointed(ports(), {QStringLiteral("!r1")});
        EXPECT_EQ(await(pointed.chatList()).toStdString(),
                  "1 chats, most recently active first (page 1 of 1):\nc1  Chat 1 · one-to-one · 10 messages, 0 yours");
    }
    {
        rooms.clear();
        chats.clear();
        inbox(3, 0, 0);
        // !r1 stays in rooms but has no message count, and !r2 has a count but cannot be loaded.
        // Both drop out, and the header counts what is left.
        messages.erase(QStringLiteral("!r1"));
        chats.erase(QStringLiteral("!r2"));
        VarnelResearch research(ports(), {});
        EXPECT_EQ(await(research.chatList()).toStdString(),
                  "1 chats, most recently active first (page 1 of 1):\nc1  Chat 0 · group of 4 · 10 messages, 3 yours");
        // The same research is asked again and must notice that the rooms are gone, so it cannot
        // rest on the list it made before.
        rooms.clear();
        EXPECT_EQ(await(research.chatList()), QStringLiteral("There are no chats to list."));
    }
}

// The kinds list only their chats; the query finds chats by name, filtered by kind.
TEST_F(ChatListTest, AKindListsItsChatsOnly)
{
    // The user wrote in both one-to-one chats. There is then no closing line of silent chats,
    // which the loop below would take for a name.
    inbox(2, 2, 2);
    struct Case
    {
        const char* kind;
        std::optional<QString> query;
        QStringList names;
    };
    const std::vector<Case> cases{
        {"all", std::nullopt, {"Chat 0", "Chat 1", "Chat 2", "Chat 3"}},
        {"groups", std::nullopt, {"Chat 0", "Chat 1"}},
        {"one_to_one", std::nullopt, {"Chat 2", "Chat 3"}},
        {"one_to_one", QStringLiteral("chat"), {"Chat 2", "Chat 3"}},
        {"all", QStringLiteral("3"), {"Chat 3"}},
    };
    for (const Case& c : cases) {
        VarnelResearch research(ports(), {});
        QStringList names;
        // The header is skipped, then the name is cut out between the two blanks after the handle
        // and the first middle dot.
        for (const QString& line : linesOf(await(research.chatList(QString::fromLatin1(c.kind), 1, c.query))).mid(1))
            names << line.section(QStringLiteral("  "), 1).section(QStringLiteral(" · "), 0, 0);
        EXPECT_EQ(names, c.names) << c.kind << " " << c.query.value_or(QString()).toStdString();
    }
}

// check_setup's report: the chats a choice reads now and later, how many were read, the
// active chats of the last 30 days for picked chats, the unread chats with the most files,
// the chats the kind was seen in and the files reading inside would open, by each chat's
// share of its messages. A request about some chats reads only those, whatever the choice.
TEST_F(ChatListTest, SetupReportSaysWhatAChoiceReads)
{
    inbox(2, 3, 3);
    // Against kNow, !r0 and !r2 fall inside the last 30 days and !r3, at 40 days, outside. That
    // gives the one group and the one one-to-one chat in the report, of which the choice covers
    // !r0.
    chats[QStringLiteral("!r0")].lastActivity = kNow.addDays(-1);
    chats[QStringLiteral("!r2")].lastActivity = kNow.addDays(-10);
    chats[QStringLiteral("!r3")].lastActivity = kNow.addDays(-40);
    // These set up the estimate. With up to 100 messages read per chat, !r0 gives 40 x 100 / 1000
    // = 4 photos, while !r1 has only 50 messages and gives all 10, so the report says about 14.
    messages[QStringLiteral("!r0")] = 1000;
    messages[QStringLiteral("!r1")] = 50;
    files[QStringLiteral("!r0")] = VarnelChatFiles{40, 0, 0};
    // 10 + 2 + 1 = 13 files, the number shown for this chat as the unread one with the most files.
    files[QStringLiteral("!r1")] = VarnelChatFiles{10, 2, 1};
    files[QStringLiteral("!r3")] = VarnelChatFiles{0, 0, 0, 5};
    VarnelResearchPorts p = ports();
    p.timeline = timelineOver([](const QString&) { return std::vector<chat::ChatEvent>{}; });
    VarnelResearch research(p, {});
    // Has to come first: the list hands out the handles, and the tool call below names its chat as
    // c1.
    await(research.chatList());
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("s");
    conversation->addTools(research.tools());
    research.startTurn(conversation, 10);
    // Reading c1 is what makes the report count one of the two chosen chats as read; !r1 stays
    // unread. The timeline is empty, so the call alone is enough.
    useTool(conversation, "read_chat", Json{{"chat", "c1"}});
    // The last argument lists where the kind was seen. !r0 is part of the choice, so only !r2 is
    // reported as left out.
    EXPECT_EQ(await(research.setupReport(QStringLiteral("picked"), 100, {QStringLiteral("!r0"), QStringLiteral("!r1")},
                                         {QStringLiteral("photos"), QStringLiteral("voice_notes")}, QStringLiteral("Orders"),
                                         {QStringLiteral("Amount")}, {QStringLiteral("!r2"), QStringLiteral("!r0")}))
                  .toStdString(),
              "Orders: \"picked\"\n"
              "- Reads 2 chats now (0 one-to-one, 2 groups). No chat that starts later is added.\n"
              "- You and your readers read 1 of them; 1 you have not.\n"
              "- In the last 30 days, 1 one-to-one chats and 1 groups had messages. This reads 1 of them, and never a chat "
              "that starts later.\n"
              "  Unread with the most files: c2 Chat 1 (13).\n"
              "- Not read by this choice, though you saw these there: c3 Chat 2 (one-to-one).\n"
              "- Reading inside photos, voice notes for Amount: about 14 photos (about 5 messages each), 1 voice notes (about "
              "10 messages a minute) in the first read, estimated from each chat's share of its messages.\n"
              "  You looked inside files in 0 of these chats.");

    // Limited to one group and one one-to-one chat, so that each choice below can be checked
    // against the request's limit.
    VarnelResearch pointed(p, {QStringLiteral("!r0"), QStringLiteral("!r2")});
    struct Case
    {
        const char* chats;
        QStringList listed;
        QStringList rooms;
    };
    // The choice is applied within the request's chats. "all" gives just the two, "all_except"
    // takes !r0 away from them, and a picked !r1 is dropped because the request did not include
    // it.
    const std::vector<Case> cases{
        {"all", {}, {"!r0", "!r2"}},
        {"all_except", {"!r0"}, {"!r2"}},
        {"groups", {}, {"!r0"}},
        {"picked", {"!r1", "!r2"}, {"!r2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointed.roomsFor(QString::fromLatin1(c.chats), c.listed), c.rooms) << c.chats;
    // Without a limit from the request, the same kind of choice covers every one-to-one chat in
    // the inbox.
    EXPECT_EQ(research.roomsFor(QStringLiteral("one_to_one"), {}),
              (QStringList{QStringLiteral("!r2"), QStringLiteral("!r3"), QStringLiteral("!r4")}));
}

} // namespace
} // namespace pellum::dorvik::varnel::test
