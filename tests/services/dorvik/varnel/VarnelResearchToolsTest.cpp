// The design research's reading tools: read_chat's pages, header and footers, and
// search_messages' hits kept by chat and shown dated.
#include "services/dorvik/varnel/VarnelResearch.h"

#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace {

using ::pellum::test::await;
using chat::ChatContentType;

// The year matches the fixed clock in ports(), and the expected day lines read "5 Mar" without a
// year.
const QDateTime kStart = QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC);

//! A message of Omar in \a room at \a seconds after nine on 5 March.
chat::ChatEvent shopMessage(const QString& room, const QString& id, int seconds, const QString& content,
                            ChatContentType type = ChatContentType::text)
{
    chat::ChatEvent::Fields f;
    f.id = id;
    f.roomId = room;
    f.senderId = QStringLiteral("@omar:example.org");
    f.senderName = QStringLiteral("Omar");
    f.content = content;
    // No media info goes with the type, so a file message shows as "[file: unnamed]" with its
    // content behind the tag.
    f.contentType = type;
    // Equal offsets give equal times, which the paging test uses to put three messages at one
    // moment.
    f.serverTs = kStart.addSecs(seconds);
    return chat::ChatEvent(std::move(f));
}

// Stands in for the inbox with plain members: events is what the chats hold, hits is what a search
// returns, and the searched members and progress record what the research passed out. The port
// functions read them at call time, so a test can change the inbox between two tool calls.
class ResearchToolsTest : public ::testing::Test
{
protected:
    //! The shop group "!shop" and the one-to-one chat "!amira", listed as c1 and c2.
    VarnelResearchPorts ports()
    {
        VarnelResearchPorts p;
        p.userId = [] { return QStringLiteral("@me:example.org"); };
        p.now = [] { return QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC); };
        p.rooms = [] {
            return std::vector<VarnelResearchRoom>{{QStringLiteral("!shop"), QStringLiteral("Shop"), true},
                                                   {QStringLiteral("!amira"), QStringLiteral("Amira"), false}};
        };
        // Answers just for the chats it knows. An id left out of the map means the chat is gone,
        // which is what shopGone brings about for the shop. The member count of 4 becomes "group
        // of 4" in the header.
        p.chats = [this](QSet<QString> ids) {
            std::map<QString, VarnelListedChat> out;
            for (const QString& id : ids) {
                if (id == QLatin1String("!shop") && !shopGone)
                    out[id] = VarnelListedChat{QStringLiteral("Shop"), true, 4, std::nullopt};
                if (id == QLatin1String("!amira"))
                    out[id] = VarnelListedChat{QStringLiteral("Amira"), false, 2, std::nullopt};
            }
            return Future<std::map<QString, VarnelListedChat>>::ready(std::move(out));
        };
        // Counted from events, so the number in a header follows whatever the test has put there.
        p.messageCounts = [this](QSet<QString> ids) {
            std::map<QString, qint64> out;
            for (const QString& id : ids)
                out[id] = static_cast<qint64>(std::count_if(events.begin(), events.end(),
                                                            [&id](const chat::ChatEvent& e) { return e.roomId() == id; }));
            return Future<std::map<QString, qint64>>::ready(std::move(out));
        };
        // A fixed 2 for any chat, whoever sent its messages: the headers say "2 yours" although
        // all the events are Omar's.
        p.ownMessageCounts = [](QSet<QString> ids) {
            std::map<QString, qint64> out;
            for (const QString& id : ids)
                out[id] = 2;
            return Future<std::map<QString, qint64>>::ready(std::move(out));
        };
        // Gives a room its own messages only, so a chat without events reads as empty.
        p.timeline = timelineOver([this](const QString& room) {
            std::vector<chat::ChatEvent> out;
            for (const chat::ChatEvent& e : events) {
                if (e.roomId() == room)
                    out.push_back(e);
            }
            return out;
        });
        // Records what was asked and returns hits as they are, whatever the words, limit or rooms.
        // Any narrowing seen in an answer is therefore done by the research itself.
        p.searchHits = [this](std::vector<QString> words, int limit, std::optional<QSet<QString>> rooms) {
            searchedWords = words;
            searchedLimit = limit;
            searchedRooms = rooms;
            return Future<std::vector<chat::MessageSearchHit>>::ready(hits);
        };
        // Needs both the room and the id to match. A hit without such an event yields nullopt, as
        // a message deleted since it was indexed would.
        p.eventById = [this](QString room, QString id) {
            for (const chat::ChatEvent& e : events) {
                if (e.roomId() == room && e.id() == id)
                    return Future<std::optional<chat::ChatEvent>>::ready(e);
            }
            return Future<std::optional<chat::ChatEvent>>::ready(std::nullopt);
        };
        p.text = tableText;
        p.plural = tablePlural;
        p.progress = [this](const QString& text) { progress << text; };
        return p;
    }

    //! A research over the ports above with a conversation of a long turn, its chat list read.
    ConversationPtr start(std::set<QString> allowed = {})
    {
        // The allowed set limits the research to those chats; left empty, it sets no limit, and a
        // search then covers the whole inbox.
        research = std::make_unique<VarnelResearch>(ports(), std::move(allowed));
        // Handles are given out in the order they are first asked for, so these two calls make the
        // shop c1 and Amira c2. Swapping them would break the expected texts.
        research->handleOf(QStringLiteral("!shop"));
        research->handleOf(QStringLiteral("!amira"));
        ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("s");
        conversation->addTools(research->tools());
        research->startTurn(conversation, 100);
        return conversation;
    }

    //! \a count messages "Order 1" … of the shop, a minute apart.
    void shopOrders(int count)
    {
        // The id is padded to three digits, so the ids sort in the order of sending: message 7 is
        // "$o007" with the text "Order 7", seven minutes after the start.
        for (int i = 1; i <= count; ++i)
            events.push_back(shopMessage(QStringLiteral("!shop"), QStringLiteral("$o%1").arg(i, 3, 10, QLatin1Char('0')),
                                         60 * i, QStringLiteral("Order %1").arg(i)));
    }

    //! How many message lines \a answer shows.
    static int linesShown(const std::string& answer)
    {
        // Counts the line breaks followed by "m". The header takes the first line, so each message
        // line has a break before it, while day lines and the footer begin with other characters.
        int lines = 0;
        std::size_t at = 0;
        while ((at = answer.find("\nm", at)) != std::string::npos) {
            ++lines;
            // Steps past the break just found; without it the search would find the same place for
            // ever.
            ++at;
        }
        return lines;
    }

    std::vector<chat::ChatEvent> events;
    std::vector<chat::MessageSearchHit> hits;
    std::vector<QString> searchedWords;
    // The number of hits asked of the index, not the number shown.
    int searchedLimit = 0;
    // Stays nullopt when a search is not limited to certain chats, which is different from an
    // empty set.
    std::optional<QSet<QString>> searchedRooms;
    bool shopGone = false;
    // The progress lines in the order they were reported.
    QStringList progress;
    // Declared last and so destroyed first, while the members its ports refer to still exist.
    std::unique_ptr<VarnelResearch> research;
};

// How many messages a page holds, and which page precedes when several are asked for.
TEST_F(ResearchToolsTest, ReadChatPagesHoldTheCountAskedAndAroundComesFirst)
{
    shopOrders(60);
    struct Case
    {
        // The arguments of one read_chat call, then the number of message lines expected and the
        // words on the first of them, which is the oldest message of the page.
        Json arguments;
        int shown;
        std::string first;
    };
    // A count of 0 is raised to 1 and one of 500 lowered to 50, which leaves orders 11 to 60. With
    // around and before together, around wins and shows orders 50 to 60: ten older and none newer,
    // as 60 is the last. With before and oldest together, before wins and gives the three next to
    // m1, orders 57 to 59, not the first three.
    const std::vector<Case> cases{
        {Json{{"chat", "c1"}, {"count", 0}}, 1, "Order 60"},
        {Json{{"chat", "c1"}, {"count", 500}}, 50, "Order 11"},
        {Json{{"chat", "c1"}}, 30, "Order 31"},
        {Json{{"chat", "c1"}, {"from", "oldest"}, {"count", 5}}, 5, "Order 1"},
        // m1 is "Order 60", the one message of the first case.
        {Json{{"chat", "c1"}, {"around", "m1"}, {"before", "m1"}}, 11, "Order 50"},
        {Json{{"chat", "c1"}, {"before", "m1"}, {"from", "oldest"}, {"count", 3}}, 3, "Order 57"},
    };
    // One conversation serves all the cases, since the later ones refer to the handle m1 from the
    // first. Reordering the cases would change what m1 is.
    const ConversationPtr conversation = start();
    for (const Case& c : cases) {
        const std::string answer = useTool(conversation, "read_chat", c.arguments);
        EXPECT_EQ(linesShown(answer), c.shown) << c.arguments.dump() << "\n" << answer;
        const std::size_t line = answer.find("\nm");
        // Has to stop the test here, because substr throws when it is given npos as the start.
        ASSERT_NE(line, std::string::npos) << answer;
        EXPECT_NE(answer.substr(line, answer.find('\n', line + 1) - line).find(c.first), std::string::npos)
            << c.arguments.dump() << "\n" << answer;
    }
}

// The header names the chat, its kind and its counts; the footer says how to read on, or
// that the chat or its files are all there; an empty page says so.
TEST_F(ResearchToolsTest, ReadChatHeadersAndFooters)
{
    events = {shopMessage(QStringLiteral("!shop"), QStringLiteral("$a"), 60, QStringLiteral("Two boxes of tea")),
              shopMessage(QStringLiteral("!shop"), QStringLiteral("$b"), 120, QStringLiteral("invoice.pdf"),
                          ChatContentType::file),
              shopMessage(QStringLiteral("!shop"), QStringLiteral("$c"), 180, QStringLiteral("Paid"))};
    const ConversationPtr conversation = start();
    // This first read gives the shop's messages m1 to m3, and the calls below rely on those
    // handles.
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"from", "oldest"}}),
              "Shop (c1) · group of 4 · 3 messages, 2 yours\n"
              "── 5 Mar\n"
              "m1 Omar: Two boxes of tea\n"
              "m2 Omar: [file: unnamed] invoice.pdf\n"
              "m3 Omar: Paid\n"
              "(3 messages shown. That is the whole chat.)");
    // A count alone takes the newest message. It keeps the handle m3 from the read before, and
    // with nothing newer the footer offers only the older page.
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 1}}),
              "Shop (c1) · group of 4 · 3 messages, 2 yours\n── 5 Mar\nm3 Omar: Paid\n"
              "(1 messages shown. Older: read_chat(chat: \"c1\", before: \"m3\").)");
    // One message on either side of the page is left out, so the footer points both ways, each
    // time from m2, the only one shown.
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"after", "m1"}, {"count", 1}}),
              "Shop (c1) · group of 4 · 3 messages, 2 yours\n── 5 Mar\nm2 Omar: [file: unnamed] invoice.pdf\n"
              "(1 messages shown. Older: read_chat(chat: \"c1\", before: \"m2\"). Newer: read_chat(chat: \"c1\", after: "
              "\"m2\").)");
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"only", "files"}}),
              "Shop (c1) · group of 4 · 3 messages, 2 yours\n── 5 Mar\nm2 Omar: [file: unnamed] invoice.pdf\n"
              "(1 files shown. Those are all its files.)");
    // The one message before m2 is a text, so the filter leaves nothing, and the answer names
    // files instead of calling the chat empty.
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"before", "m2"}, {"only", "files"}}),
              "No files in Shop.");
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c2"}}), "Nothing there to read in Amira.");
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"before", "m9"}}),
              "There is no message `m9`. Use a handle from a result, such as \"m14\".");
    // The next message to be shown for the first time, so it becomes m4. Handles are counted
    // across chats, which lets the call below catch one used with the wrong chat.
    events.push_back(shopMessage(QStringLiteral("!amira"), QStringLiteral("$x"), 60, QStringLiteral("Hi")));
    useTool(conversation, "read_chat", Json{{"chat", "c2"}, {"count", 5}});
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"before", "m4"}}),
              "`m4` is in chat c2, not this one.");
    // Counts different chats and not reads: the shop was read several times and still counts once.
    EXPECT_EQ(research->chatsReadThisTurn(), 2);
    EXPECT_EQ(progress.front(), QStringLiteral("Read Shop · 3 messages"));
    EXPECT_EQ(research->didThisTurn().size(), progress.size()) << "each read is kept for the card too";
    // The handle c1 is still known, but the chat is looked up again on each read, so its absence
    // shows at once.
    shopGone = true;
    EXPECT_EQ(useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 7}}), "That chat is no longer in the inbox.");
}

// Messages that share one time across a page edge are each shown once as the pages go on
// older: none is skipped for having the edge message's time.
TEST_F(ResearchToolsTest, PagesGoOnPastMessagesOfTheEdgesTime)
{
    // Pages of two put an edge inside the three messages of one time: the newest page holds "album
    // three" and "last", and the other two have to come on the next.
    events = {shopMessage(QStringLiteral("!shop"), QStringLiteral("$a"), 60, QStringLiteral("first")),
              shopMessage(QStringLiteral("!shop"), QStringLiteral("$b"), 120, QStringLiteral("album one")),
              shopMessage(QStringLiteral("!shop"), QStringLiteral("$c"), 120, QStringLiteral("album two")),
              shopMessage(QStringLiteral("!shop"), QStringLiteral("$d"), 120, QStringLiteral("album three")),
              shopMessage(QStringLiteral("!shop"), QStringLiteral("$e"), 180, QStringLiteral("last"))};
    const ConversationPtr conversation = start();
    std::string shown;
    std::string answer = useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 2}});
    shown += answer;
    EXPECT_NE(answer.find("Older: read_chat(chat: \"c1\", before: \"m1\")."), std::string::npos) << answer;
    answer = useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 2}, {"before", "m1"}});
    shown += answer;
    EXPECT_NE(answer.find("m3 Omar: album one\nm4 Omar: album two\n"), std::string::npos) << answer;
    // A single older message is left, so the page is shorter than asked and its footer starts with
    // the way to newer ones.
    answer = useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 2}, {"before", "m3"}});
    shown += answer;
    EXPECT_NE(answer.find("m5 Omar: first\n(1 messages shown. Newer:"), std::string::npos) << answer;
    for (const char* words : {"first", "album one", "album two", "album three", "last"}) {
        // The colon before and the break after make this match a whole message text, so the words
        // in a footer or header cannot count as a showing.
        const std::size_t at = shown.find(std::string(": ") + words + "\n");
        EXPECT_NE(at, std::string::npos) << words << " is shown";
        EXPECT_EQ(shown.find(std::string(": ") + words + "\n", at + 1), std::string::npos) << words << " is shown once";
    }
    // And forwards again from the oldest: the three of one time follow in their order.
    answer = useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 2}, {"after", "m5"}});
    // The oldest message is m5 because handles follow the order of first showing and not time.
    // Read again on the way forward, the messages keep the handles they had.
    EXPECT_NE(answer.find("m3 Omar: album one\nm4 Omar: album two\n"), std::string::npos) << answer;
    answer = useTool(conversation, "read_chat", Json{{"chat", "c1"}, {"count", 2}, {"after", "m4"}});
    EXPECT_NE(answer.find("m1 Omar: album three\nm2 Omar: last\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("(2 messages shown. Older: read_chat(chat: \"c1\", before: \"m1\").)"), std::string::npos)
        << "the newest page has nothing newer: " << answer;
}

// search_messages keeps five hits a chat and twenty in all, shows them dated by chat in the
// order of their first hit, and searches only the chat named or the request's chats.
TEST_F(ResearchToolsTest, SearchKeepsAFewHitsAChatAndShowsThemDated)
{
    // Six hits in one chat, one more than is kept, so "order 5" must be missing from the answer.
    for (int i = 0; i < 6; ++i) {
        events.push_back(shopMessage(QStringLiteral("!shop"), QStringLiteral("$s%1").arg(i), 60 * i,
                                     QStringLiteral("order %1").arg(i)));
        hits.push_back({QStringLiteral("order"), QStringLiteral("$s%1").arg(i), QStringLiteral("!shop"), {}, 1.0});
    }
    events.push_back(shopMessage(QStringLiteral("!amira"), QStringLiteral("$a1"), 30, QStringLiteral("my order\nplease")));
    hits.push_back({QStringLiteral("order"), QStringLiteral("$a1"), QStringLiteral("!amira"), {}, 0.5});
    // No event has this id, so the hit has no line in the answer although it is kept among Amira's
    // hits.
    hits.push_back({QStringLiteral("order"), QStringLiteral("$gone"), QStringLiteral("!amira"), {}, 0.4});
    const ConversationPtr conversation = start();
    // The words are tidied first: " order " is trimmed, and the empty string and the number 4 are
    // dropped.
    EXPECT_EQ(useTool(conversation, "search_messages", Json{{"words", {" order ", "", 4}}}),
              "Messages mentioning order, best first:\n\n"
              "Shop (c1)\n"
              "m1 Omar · 5 Mar: order 0\nm2 Omar · 5 Mar: order 1\nm3 Omar · 5 Mar: order 2\n"
              "m4 Omar · 5 Mar: order 3\nm5 Omar · 5 Mar: order 4\n\n"
              "Amira (c2)\n"
              "m6 them · 5 Mar: my order / please\n\n"
              "(For what was said around one: read_chat(chat: \"c…\", around: \"m…\").)");
    EXPECT_EQ(searchedLimit, 100);
    EXPECT_FALSE(searchedRooms) << "the whole inbox";
    // Five of the shop and two of Amira make seven. The count is of hits kept, before the messages
    // are looked up, so it includes "$gone" although only six lines are shown.
    EXPECT_EQ(progress.back(), QStringLiteral("Searched order · 7 messages found"));

    // Hits in 30 chats: the 20 best.
    hits.clear();
    // One hit a chat, so the limit for each chat never applies and only the limit in all cuts the
    // 30 to 20.
    for (int i = 0; i < 30; ++i)
        hits.push_back({QStringLiteral("tea"), QStringLiteral("$t%1").arg(i), QStringLiteral("!r%1").arg(i), {}, 1.0});
    useTool(conversation, "search_messages", Json{{"words", {"tea"}}});
    EXPECT_EQ(progress.back(), QStringLiteral("Searched tea · 20 messages found"));

    // The tea hits of the other chats are still what the port returns, so the answer keeps its
    // heading and footer with nothing between them.
    EXPECT_EQ(useTool(conversation, "search_messages", Json{{"words", {"invoice"}}, {"chat", "c2"}}),
              "Messages mentioning invoice, best first:\n\n(For what was said around one: read_chat(chat: \"c…\", around: "
              "\"m…\").)")
        << "hits of other chats or gone are not shown";
    EXPECT_EQ(searchedRooms, std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("!amira")}));
    hits.clear();
    // Without any hit the answer is a sentence of its own, with the words joined by commas.
    EXPECT_EQ(useTool(conversation, "search_messages", Json{{"words", {"linen", "silk"}}}),
              "No message mentions any of: linen, silk.");
    // Once the blanks are dropped no word is left, so the call is answered with an error and not
    // with an empty result.
    EXPECT_EQ(useTool(conversation, "search_messages", Json{{"words", {" ", ""}}}), "`words` is empty.");
}

// The limit of a request holds in two ways: a chat outside it is refused when named, and a search
// that names none is narrowed to the allowed chats.
TEST_F(ResearchToolsTest, SearchWithinARequestsChatsOnly)
{
    // start() still gives both chats a handle, so c1 is a known chat here and is refused for being
    // outside the request, not for being unknown.
    const ConversationPtr conversation = start({QStringLiteral("!amira")});
    EXPECT_EQ(useTool(conversation, "search_messages", Json{{"words", {"order"}}, {"chat", "c1"}}),
              "This request is about these chats only: c2. Read nothing else.");
    useTool(conversation, "search_messages", Json{{"words", {"order"}}});
    EXPECT_EQ(searchedRooms, std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("!amira")}))
        << "the request's chats are put into the search";
}

} // namespace
} // namespace pellum::dorvik::varnel::test
