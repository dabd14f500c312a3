/*
 * Runs the chat tools (list, fetch and search) against an in-memory chat store and checks the
 * exact text, payload and previews they give back. FakeChats turns its plain vectors into the
 * callbacks the tools read through, and the fixture builds a tool per call from those callbacks,
 * the attached chats and the open chat. Fetch and search also get a shared message registry, which
 * is how a message shown in one answer can be found by id afterwards. Tests set the fake's fields
 * first, run a tool handler to completion, then compare. Free-standing tests cover the message
 * type, the helper functions, and the controller that offers the tools and empties the registry.
 */
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/tools/VarnelChatTools.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <algorithm>
#include <stdexcept>

namespace pellum::dorvik::varnel::test {
namespace {

using ::pellum::test::await;
using chat::ChatContentType;
using chat::ChatEvent;

// Times are milliseconds since the epoch in UTC, so the expected texts do not depend on the
// machine's time zone: 1767603600123 reads as 2026-01-05T09:00:00.123Z.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The sender is fixed and differs from the user id the fake reports (@me:x.org), so these events
// count as written by somebody else.
ChatEvent event(const QString& id, const QString& room, qint64 ms, ChatContentType type = ChatContentType::text,
                const QString& body = QStringLiteral("hello"))
{
    ChatEvent::Fields fields;
    fields.id = id;
    fields.roomId = room;
    fields.senderId = QStringLiteral("@ann:x.org");
    fields.senderName = QStringLiteral("Ann");
    fields.content = body;
    fields.contentType = type;
    fields.serverTs = at(ms);
    fields.sendStatus = chat::ChatSendStatus::sent;
    return ChatEvent(std::move(fields));
}

chat::ChatRoom room(const QString& id, const QString& name, const char* type = "group", qint64 members = 3)
{
    chat::ChatRoom::Fields fields;
    fields.name = name;
    fields.type = QString::fromLatin1(type);
    fields.memberCount = members;
    fields.membership = QStringLiteral("join");
    // The fixed activity time is what the room lines show as "5 Jan 2026".
    fields.lastActivity = at(1767603600000);
    return chat::ChatRoom(id, std::move(fields));
}

//! The chat store as the tools read it, in memory, with the same ordering rules: rooms in
//! the given order, timelines newest first in (time, id) order, pages strictly older than
//! their anchor.
struct FakeChats
{
    // The position in this vector stands for recency: visibleRoomIds returns the ids in this order
    // and nothing here sorts by lastActivity.
    std::vector<chat::ChatRoom> rooms;
    std::vector<ChatEvent> events;
    // A non-empty set is what makes list_chats add its importing note.
    std::set<QString> importing;
    //! Search hits per query, best first; the scope filters them.
    std::map<QString, std::vector<chat::MessageSearchHit>> hits;
    // Makes visibleRoomIds fail; the other room callbacks keep working.
    bool roomsFail = false;
    bool searchFails = false;
    // One entry per searchMessages call, with nullopt for a search over all chats. Tests use the
    // size to count searches and the entry to check the scope.
    std::vector<std::optional<QSet<QString>>> searchScopes;
    std::vector<chat::TimelineOptions> timelineReads;

    // The callbacks capture this fake by pointer, so it must outlive whatever holds them, and
    // changes to its fields show up in callbacks made earlier. Several are coroutines that reach
    // the capture through the lambda object, so the returned struct has to stay alive until their
    // futures finish.
    VarnelChatReads reads()
    {
        VarnelChatReads r;
        r.visibleRoomIds = [this]() -> Future<std::vector<QString>> {
            // The lambda is a coroutine because of its co_return, so this exception goes to the
            // coroutine's promise and surfaces through the future, not at the call itself.
            if (roomsFail)
                throw std::runtime_error("store closed");
            std::vector<QString> ids;
            for (const chat::ChatRoom& room : rooms)
                ids.push_back(room.id());
            co_return ids;
        };
        r.searchRoomIds = [this](QString query) -> Future<std::vector<QString>> {
            std::vector<QString> ids;
            for (const chat::ChatRoom& room : rooms) {
                // Matches any part of the name without regard to case, so "ann" finds "Anna".
                if (room.displayName().contains(query, Qt::CaseInsensitive))
                    ids.push_back(room.id());
            }
            co_return ids;
        };
        r.roomsByIds = [this](QSet<QString> ids) -> Future<std::map<QString, chat::ChatRoom>> {
            std::map<QString, chat::ChatRoom> out;
            for (const chat::ChatRoom& room : rooms) {
                // An id without a room is left out of the map and raises no error; this is how the
                // tools meet an unknown room such as !gone.
                if (ids.contains(room.id()))
                    out.emplace(room.id(), room);
            }
            co_return out;
        };
        r.timeline = [this](QString roomId, int limit, chat::TimelineOptions options) -> Future<chat::TimelinePage> {
            // Recorded before filtering, so a test can check the options a tool passed even when
            // the page comes back empty.
            timelineReads.push_back(options);
            std::vector<ChatEvent> in;
            for (const ChatEvent& e : events) {
                if (e.roomId() != roomId)
                    continue;
                // An unset list and an empty list both mean all kinds of content.
                if (options.contentTypes && !options.contentTypes->isEmpty() && !options.contentTypes->contains(e.contentType()))
                    continue;
                if (options.from) {
                    // Without fromEventId, events at exactly the anchor time are left out. With
                    // it, those with a smaller id are let in: an anchor of 5000 and $x2 admits $x1
                    // at 5000 but neither $x2 nor $x3.
                    const bool older = e.serverTs() < *options.from
                                       || (options.fromEventId && e.serverTs() == *options.from && e.id() < *options.fromEventId);
                    if (!older)
                        continue;
                }
                in.push_back(e);
            }
            // Equal times are ordered by id, larger first. This has to agree with the anchor
            // comparison above, otherwise a page boundary inside one millisecond would skip or
            // repeat events.
            std::sort(in.begin(), in.end(), [](const ChatEvent& a, const ChatEvent& b) {
                return a.serverTs() != b.serverTs() ? a.serverTs() > b.serverTs() : a.id() > b.id();
            });
            chat::TimelinePage page;
            // Taken from the full match count, so it must come before the list is cut to the
            // limit. Exactly limit matches means there is nothing more.
            page.hasMore = static_cast<int>(in.size()) > limit;
            if (static_cast<int>(in.size()) > limit)
                in.erase(in.begin() + limit, in.end());
            page.events = in;
            co_return page;
        };
        r.searchMessages = [this](QString query, int limit,
                                  std::optional<QSet<QString>> scope) -> Future<std::vector<chat::MessageSearchHit>> {
            // Recorded before the failure check, so a failing search is counted too.
            searchScopes.push_back(scope);
            if (searchFails)
                throw std::runtime_error("fts broken");
            std::vector<chat::MessageSearchHit> out;
            // The query must equal the map key exactly, so a tool has to trim it first. An unknown
            // query makes an empty entry and gives no hits.
            for (const chat::MessageSearchHit& hit : hits[query]) {
                // The limit counts hits inside the scope. With a limit of 1, an out-of-scope hit
                // ahead of a matching one does not use up the place.
                if ((!scope || scope->contains(hit.roomId)) && static_cast<int>(out.size()) < limit)
                    out.push_back(hit);
            }
            co_return out;
        };
        r.eventById = [this](QString roomId, QString id) -> Future<std::optional<ChatEvent>> {
            for (const ChatEvent& e : events) {
                // Both the room and the id must match. A hit whose event is not in the list
                // resolves to nullopt, as $gone does in the grouping test.
                if (e.roomId() == roomId && e.id() == id)
                    co_return e;
            }
            co_return std::nullopt;
        };
        r.importingAccounts = [this] { return importing; };
        r.chatFacts = [](std::vector<QString>) {
            return Future<std::vector<extraction::ChunkChats::Chat>>::ready({});
        };
        r.userId = [] { return QStringLiteral("@me:x.org"); };
        // Returns the key with both placeholders appended, so an expected preview shows which text
        // was picked and which placeholder was filled. One that the tool does not fill stays
        // visible as {room} or {query}.
        r.text = [](const QString& key) { return key + QStringLiteral(" {room} {query}"); };
        return r;
    }
};

chat::MessageSearchHit hit(const QString& eventId, const QString& roomId)
{
    // The body is not the event's text and the last value is the same for all hits, so a test's
    // expected order comes from list position or word counts, not from these fields.
    return chat::MessageSearchHit{QStringLiteral("body"), eventId, roomId, QStringLiteral("@ann:x.org"), 1.0};
}

// Tools are built anew by list(), fetch() and search(), but they share the chats, conversation and
// registry below. State that should carry from one call to the next must therefore live in those
// members and not in the tool.
class VarnelChatToolsTest : public ::testing::Test
{
protected:
    ToolAnswer call(const DorvikLlmTool& tool, const std::string& arguments)
    {
        // Waits for the handler to finish before returning, so a temporary tool such as the one
        // from fetch() stays alive for the whole call. The arguments must be valid JSON, since a
        // parse error is not caught here.
        return await(tool.handler()("call_1", Json::parse(arguments), preview, conversation));
    }
    std::string text(const DorvikLlmTool& tool, const std::string& arguments) { return call(tool, arguments).text; }
    //! The validation failure of the call, "" when it did not fail validation.
    std::string refusal(const DorvikLlmTool& tool, const std::string& arguments)
    {
        // Validation failures alone are caught; any other exception passes through and fails the
        // test.
        try {
            call(tool, arguments);
        } catch (const ToolValidationException& e) {
            // An exception without messages still gives a non-empty string, which keeps it apart
            // from the "" that means no refusal.
            return e.errors().empty() ? std::string("(no message)") : e.errors().front();
        }
        return {};
    }

    DorvikLlmTool list() { return VarnelChatTools::listChats(chats.reads(), attachedOf(), "list_chats", openOf()); }
    DorvikLlmTool fetch()
    {
        return VarnelChatTools::fetchChatMessages(chats.reads(), attachedOf(), "fetch_chat_messages", openOf(), registry);
    }
    DorvikLlmTool search()
    {
        return VarnelChatTools::searchChatMessages(chats.reads(), attachedOf(), "search_chat_messages", openOf(), registry);
    }
    VarnelAttachedChats attachedOf()
    {
        // Reads the member when the tool asks, not when it is built, so a test can change attached
        // between calls. The same holds for openOf().
        return [this] { return attached; };
    }
    VarnelOpenChat openOf()
    {
        return [this] { return open; };
    }

    FakeChats chats;
    std::set<QString> attached;
    std::optional<QString> open;
    // Handed to fetch and search but not to list, which shows chats and no messages.
    VarnelRegistryPtr registry = std::make_shared<DorvikMessageRegistry>();
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("system");
    std::vector<std::string> previews;
    // Keeps the preview text and ignores the second argument. The vector grows over a test, so
    // tests look at back().
    ToolPreviewCallback preview = [this](const std::string& text, const std::optional<std::string>&) {
        previews.push_back(text);
    };
};

bool endsWith(const std::string& text, const std::string& end)
{
    // The size check must come first: the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Addressable messages.

TEST(DorvikRoomMessageExtendedTest, RendersOnlyMessagesOldestFirstWithNewIdsAndTheirEvents)
{
    // Given newest first, the order in which a timeline page arrives, so the oldest-first result
    // shows that the conversion reverses it.
    const std::vector<chat::ChatEventPtr> events{
        std::make_shared<const ChatEvent>(event("$r", "!a", 3000, ChatContentType::reaction)),
        std::make_shared<const ChatEvent>(event("$t2", "!a", 2000)),
        std::make_shared<const ChatEvent>(event("$t1", "!a", 1000)),
    };
    const auto first = DorvikRoomMessageExtended::fromChatEvents(events, "@me:x.org", {});
    ASSERT_EQ(first.size(), 2u) << "a reaction gives no message";
    EXPECT_EQ(first[0]->event()->id(), "$t1");
    EXPECT_EQ(first[1]->event()->id(), "$t2");
    EXPECT_EQ(first[0]->role(), DorvikLlmMessageRole::user);
    EXPECT_TRUE(holds(first[0]->content().value_or(""), "<chat_message"));

    // The message id and the event id are separate. Converting the same events again changes the
    // first and keeps the second, so it is the event id that can be used to refer to a message
    // later.
    const auto second = DorvikRoomMessageExtended::fromChatEvents(events, "@me:x.org", {});
    EXPECT_NE(first[0]->id(), second[0]->id()) << "each message gets a new id";
    EXPECT_EQ(first[0]->event()->id(), second[0]->event()->id());
}

TEST(DorvikRoomMessageExtendedTest, TheConversationWinsOverTheRegistryAndEachIdIsListedOnce)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("system");
    DorvikMessageRegistry registry;
    EXPECT_TRUE(DorvikRoomMessageExtended::availableIds(*conversation, registry).empty());
    EXPECT_EQ(DorvikRoomMessageExtended::findEvent(*conversation, "$a", registry), nullptr);

    // This event and the pulled one below share the id $a but are distinct objects. The pointer
    // comparison at the end then tells which of the two sources answered.
    const auto attachedEvent = std::make_shared<const ChatEvent>(event("$a", "!a", 2000, ChatContentType::text, "attached"));
    conversation->addMessage(std::make_shared<DorvikRoomMessageExtended>(attachedEvent, "<chat_message/>"));
    const auto pulled = std::make_shared<const ChatEvent>(event("$a", "!a", 2000, ChatContentType::text, "pulled"));
    registry.messages["$a"] = std::make_shared<const DorvikRoomMessageExtended>(pulled, "<chat_message/>");
    const auto older = std::make_shared<const ChatEvent>(event("$o", "!b", 1000));
    registry.messages["$o"] = std::make_shared<const DorvikRoomMessageExtended>(older, "<chat_message/>");

    // $o (time 1000) comes before $a (time 2000), which is neither alphabetical nor conversation
    // first. $a is held in both places and still appears once.
    EXPECT_EQ(DorvikRoomMessageExtended::availableIds(*conversation, registry), (std::vector<QString>{"$o", "$a"}));
    EXPECT_EQ(DorvikRoomMessageExtended::findEvent(*conversation, "$a", registry), attachedEvent);
    EXPECT_EQ(DorvikRoomMessageExtended::findEvent(*conversation, "$o", registry), older);
    EXPECT_EQ(DorvikRoomMessageExtended::findEvent(*conversation, " $o", registry), nullptr) << "ids compare exactly";
}

// Small operations.

TEST(VarnelChatToolsHelpers, ClampGivesAPositiveLimitWithinTheMaximum)
{
    struct Case
    {
        const char* value;
        int expected;
    };
    // Zero, negative and non-numeric values take the default of 30 and are not raised to 1. A
    // fraction is cut, 12.9 to 12, and anything above the maximum becomes the maximum, 500 to 50.
    const Case cases[] = {{"0", 30}, {"-5", 30}, {"\"x\"", 30}, {"null", 30}, {"12.9", 12}, {"500", 50}, {"50", 50}, {"1", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(VarnelChatTools::_clamp(Json::parse(c.value), 30, 50), c.expected) << c.value;
    // An absent argument gives the default as well.
    EXPECT_EQ(VarnelChatTools::_clamp(std::nullopt, 20, 40), 20);
    EXPECT_EQ(VarnelChatTools::_clamp(Json(500), 20, 40), 40);
}

TEST(VarnelChatToolsHelpers, SearchWordsKeepLongPiecesAndLoneCurrencySigns)
{
    struct Case
    {
        QString query;
        std::vector<QString> words;
    };
    // Pieces shorter than three characters are dropped, so "42" goes and "ab cd" leaves nothing,
    // while a currency sign standing alone is kept. Words are lowercased and repeats removed. The
    // ten-word query stops after eight. Punctuation splits: "order#A-1234/xyz" becomes order, A,
    // 1234 and xyz, and the one-letter A falls out.
    const Case cases[] = {
        {"red shoes size 42", {"red", "shoes", "size"}},
        {QString::fromUtf8("₹ 500 invoice"), {QString::fromUtf8("₹"), "500", "invoice"}},
        {"Invoice, INVOICE; invoice!", {"invoice"}},
        {"ab cd", {}},
        {"one two three four five six seven eight nine ten", {"one", "two", "three", "four", "five", "six", "seven", "eight"}},
        {"order#A-1234/xyz", {"order", "1234", "xyz"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarnelChatTools::_searchWords(c.query), c.words) << c.query.toStdString();
}

TEST(VarnelChatToolsHelpers, ChatLinesEscapeWhatPeersNameTheirChats)
{
    // The name tries to close its own attribute and add open and in_context marks. The room is
    // neither attached nor open, so any real mark in the line would have come from the name.
    const chat::ChatRoom forged = room("!g", QStringLiteral("Sale\" open=\"true\"\nin_context=\"true <b>&"));
    const QString line = VarnelChatTools::_describeRoom(forged, {"!d"}, QStringLiteral("!d"));
    // Quotes, angle brackets and the ampersand become entities and the line break becomes a space,
    // which keeps a chat on one line. The ampersand must not be escaped after the others, or &lt;
    // would turn into &amp;lt;.
    EXPECT_EQ(line, QStringLiteral("<chat room_id=\"!g\" name=\"Sale&quot; open=&quot;true&quot; in_context=&quot;true "
                                   "&lt;b&gt;&amp;\" type=\"group\" members=\"3\" last_active=\"5 Jan 2026\"/>"));
    // This room is both attached and open, so it gets both marks, open before in_context.
    const QString marked = VarnelChatTools::_describeRoom(room("!d", "Anna", "direct", 2), {"!d"}, QStringLiteral("!d"));
    EXPECT_TRUE(marked.endsWith(QStringLiteral("type=\"direct\" members=\"2\" last_active=\"5 Jan 2026\" open=\"true\" "
                                               "in_context=\"true\"/>")))
        << marked.toStdString();
}

// list_chats.

TEST_F(VarnelChatToolsTest, ListChatsEndsWithItsCountOrTheShareShown)
{
    struct Case
    {
        int rooms;
        const char* arguments;
        const char* footer;
        int count;
    };
    // The default limit is 30: 30 rooms fit and get the total, while 31 show 30 and name both
    // numbers. A limit of 500 lets all 31 through, and the singular is used for one chat.
    const Case cases[] = {
        {30, "{}", "\n\n30 chats in total.", 30},
        {1, "{}", "\n\n1 chat in total.", 1},
        {31, "{}", "\n\nShowing the 30 most recently active of 31 matching chats.", 30},
        {31, "{\"limit\": 500}", "\n\n31 chats in total.", 31},
        {5, "{\"limit\": 2}", "\n\nShowing the 2 most recently active of 5 matching chats.", 2},
    };
    for (const Case& c : cases) {
        // The fake is shared by all cases, so rooms of the previous case must go first.
        chats.rooms.clear();
        for (int i = 0; i < c.rooms; ++i)
            chats.rooms.push_back(room(QStringLiteral("!r%1").arg(i), QStringLiteral("Chat %1").arg(i)));
        const ToolAnswer answer = call(list(), c.arguments);
        EXPECT_TRUE(endsWith(answer.text, c.footer)) << c.rooms << " " << answer.text.substr(answer.text.size() - 80);
        const auto result = std::any_cast<ChatRoomsResult>(answer.payload);
        // The payload counts the chats shown, not those that matched: 31 rooms under the default
        // limit give 30. The first field is empty because no query was given.
        EXPECT_EQ(result, (ChatRoomsResult{std::nullopt, c.count}));
        // Each chat takes one line. N lines are joined by N - 1 breaks and the footer adds two, so
        // 30 chats give 29 + 2 = 31 breaks.
        EXPECT_EQ(std::count(answer.text.begin(), answer.text.end(), '\n'), c.count + 1);
    }
}

TEST_F(VarnelChatToolsTest, ListChatsNamesTheSearchAndTheImportOnEveryOutcome)
{
    // Stays set for the whole test, so the note is expected after the empty, the unmatched and the
    // successful answer alike.
    chats.importing = {"acct"};
    const std::string note = VarnelChatTools::kImportingNote;
    EXPECT_EQ(text(list(), "{}"), "There are no chats in the inbox yet. " + note);
    chats.rooms = {room("!a", "Anna", "direct", 2), room("!b", "Bakery")};
    // The blanks around Zed are trimmed before it is searched, quoted in the answer and put into
    // the payload.
    const ToolAnswer missing = call(list(), R"({"query": "  Zed "})");
    EXPECT_EQ(missing.text, "No chat matches \"Zed\". Try a different spelling, or list every chat by calling this again "
                            "without a query. "
                                + note);
    EXPECT_EQ(std::any_cast<ChatRoomsResult>(missing.payload), (ChatRoomsResult{QStringLiteral("Zed"), 0}));
    const ToolAnswer found = call(list(), R"({"query": "ann"})");
    EXPECT_TRUE(holds(found.text, "room_id=\"!a\"") && !holds(found.text, "!b")) << found.text;
    EXPECT_TRUE(endsWith(found.text, "1 chat in total. " + note));
    EXPECT_EQ(previews.back(), "varnel.progress.searching_chats {room} ann");

    // A failing store becomes an answer the model can act on instead of an exception. The
    // importing note is not added here although the set is still filled.
    chats.roomsFail = true;
    EXPECT_EQ(text(list(), "{}"), "The chat inbox could not be read right now. Tell the user their chats are unavailable "
                                  "and work from what they tell you.");
}

// fetch_chat_messages.

TEST_F(VarnelChatToolsTest, FetchWithoutAChatNamesTheAttachedOnesInstead)
{
    EXPECT_EQ(text(fetch(), "{}"), "No room_id was given and the user does not have a chat open, so there is nothing to "
                                   "read. Find the chat they mean with the chat listing tool and call this again with its "
                                   "room_id.");
    // With chats attached but none open, the tool does not pick one by itself; it names the ids
    // and asks for another call.
    attached = {"!a", "!b"};
    const ToolAnswer answer = call(fetch(), "{}");
    EXPECT_EQ(answer.text, "No room_id was given and the user does not have a chat open. Their latest message attached 2 "
                           "chats as context — call this again with one of those room_ids: !a, !b.");
    // Nothing was read, so there is no payload, as opposed to one with a count of zero.
    EXPECT_FALSE(answer.payload.has_value());
    attached = {"!a"};
    EXPECT_TRUE(holds(text(fetch(), "{}"), "attached a chat as context"));
}

TEST_F(VarnelChatToolsTest, FetchReadsTheOpenChatAndMakesItsMessagesAddressable)
{
    chats.rooms = {room("!a", "Anna", "direct", 2)};
    chats.events = {event("$1", "!a", 1767603600123), event("$2", "!a", 1767603660000, ChatContentType::text, "second")};
    // Stands in for room_id, which the call leaves out.
    open = QStringLiteral("!a");
    const ToolAnswer answer = call(fetch(), "{}");
    EXPECT_TRUE(answer.text.starts_with("The most recent messages in Anna (room_id `!a`), oldest first:\n<chat_message"))
        << answer.text;
    // Both events fit on the page, so the footer reports the start of the conversation. The
    // milliseconds are kept because this value can be passed back as before, where a rounded time
    // would move the page boundary.
    EXPECT_TRUE(endsWith(answer.text, "\n\noldest=\"2026-01-05T09:00:00.123Z\" — this reaches the start of the "
                                      "conversation."))
        << answer.text;
    EXPECT_LT(answer.text.find("$1"), answer.text.find("$2")) << "oldest first";
    EXPECT_EQ(std::any_cast<ChatMessagesResult>(answer.payload), (ChatMessagesResult{QStringLiteral("Anna"), 2, false}));
    EXPECT_EQ(previews.back(), "varnel.progress.reading_chat Anna {query}");
    // The test adds no message to the conversation itself, so the event can only be found because
    // the fetch registered it.
    ASSERT_NE(DorvikRoomMessageExtended::findEvent(*conversation, "$2", *registry), nullptr)
        << "a message shown only in a tool result can be named later";
    EXPECT_EQ(DorvikRoomMessageExtended::availableIds(*conversation, *registry), (std::vector<QString>{"$1", "$2"}));
}

TEST_F(VarnelChatToolsTest, FetchRefusesWhatItCannotRead)
{
    chats.rooms = {room("!a", "Anna")};
    struct Case
    {
        const char* arguments;
        const char* refusal;
    };
    // Malformed arguments are thrown as validation errors and therefore read through refusal().
    // The unknown room and the empty pages further down are ordinary answers and are read through
    // text(). In the second case image is accepted and the message names just the offending value.
    const Case cases[] = {
        {R"({"room_id": "!a", "before": "yesterday"})",
         "`before` must be an ISO-8601 timestamp such as 2026-03-14T09:30:00Z, not \"yesterday\"."},
        {R"({"room_id": "!a", "content_types": ["image", "sticker"]})",
         "`content_types` may only contain text, image, audio, file, video, location — got \"sticker\"."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(fetch(), c.arguments), c.refusal) << c.arguments;
    EXPECT_EQ(text(fetch(), R"({"room_id": "!gone"})"),
              "There is no chat with id `!gone` in the inbox. List the chats again and use a room_id from that list.");
    EXPECT_EQ(text(fetch(), R"({"room_id": "!a", "before": "  "})"), "There are no messages in Anna.")
        << "an empty before reads from the newest";
    // A bare date is accepted as before and repeated as written. The wording also changes to "more
    // matching messages", since both a start point and a filter were given.
    EXPECT_EQ(text(fetch(), R"({"room_id": "!a", "before": "2026-01-01", "content_types": ["file"]})"),
              "There are no more matching messages in Anna before 2026-01-01.");
}

TEST_F(VarnelChatToolsTest, FetchFiltersByKindAndSaysWhenNothingOnThePageReads)
{
    chats.rooms = {room("!a", "Anna")};
    chats.importing = {"acct"};
    chats.events = {event("$s", "!a", 1000, ChatContentType::sticker), event("$r", "!a", 2000, ChatContentType::reaction),
                    event("$i", "!a", 3000, ChatContentType::image, "photo.jpg"), event("$t", "!a", 4000)};
    // Image is asked for twice but must reach the timeline once, which the check on timelineReads
    // below confirms.
    const ToolAnswer images = call(fetch(), R"({"room_id": "!a", "content_types": ["image", "image"]})");
    EXPECT_TRUE(holds(images.text, "$i") && !holds(images.text, "\"$t\"")) << images.text;
    EXPECT_TRUE(endsWith(images.text, " Only image messages were included, so a short page does not mean the "
                                      "conversation ended there."));
    EXPECT_EQ(chats.timelineReads.back().contentTypes, (QList<ChatContentType>{ChatContentType::image}));

    // The start of 2500 ms admits the sticker at 1000 and the reaction at 2000 and leaves out the
    // two later events. Neither has anything to show, yet the answer still gives the oldest time
    // read, 1000, so paging can go on past such a page.
    const ToolAnswer stickers = call(fetch(), R"({"room_id": "!a", "before": "1970-01-01T00:00:02.500Z"})");
    EXPECT_TRUE(holds(stickers.text, "\nNone of them are messages you can read — they are types with nothing to show, "
                                     "such as stickers or reactions.\n\noldest=\"1970-01-01T00:00:01.000Z\""))
        << stickers.text;
    // Counts the messages rendered, not the two events read.
    EXPECT_EQ(std::any_cast<ChatMessagesResult>(stickers.payload).count, 0);
}

TEST_F(VarnelChatToolsTest, PagingOnShowsMessagesOfTheSameSecondOnceEach)
{
    chats.rooms = {room("!a", "Anna")};
    // Three messages of one second across the edge of a page of two, and one older.
    chats.events = {event("$x1", "!a", 5000), event("$x2", "!a", 5000), event("$x3", "!a", 5000), event("$x0", "!a", 4000)};
    // The order within one time is by id, larger first, so this page holds $x3 and $x2, and $x1 is
    // left for the next one.
    const std::string first = text(fetch(), R"({"room_id": "!a", "limit": 2})");
    EXPECT_TRUE(holds(first, "oldest=\"1970-01-01T00:00:05.000Z\" — there is more history before this")) << first;
    // The time passed back is shared by all three messages. Reading strictly before it would give
    // $x0 alone and lose $x1, while including the whole millisecond would repeat $x2 and $x3.
    const std::string second = text(fetch(), R"({"room_id": "!a", "before": "1970-01-01T00:00:05.000Z"})");
    for (const char* id : {"$x0", "$x1", "$x2", "$x3"}) {
        const std::string attribute = std::string("id=\"") + id + "\"";
        // The sum is 0 for a lost message and 2 for a repeated one, so 1 rules out both.
        EXPECT_EQ(int(holds(first, attribute)) + int(holds(second, attribute)), 1) << id << " is shown once";
    }
}

// search_chat_messages.

TEST_F(VarnelChatToolsTest, SearchGroupsHitsByChatAndRegistersThem)
{
    chats.rooms = {room("!a", "Anna"), room("!b", "Bakery")};
    chats.events = {event("$1", "!a", 1000, ChatContentType::text, "invoice one"),
                    event("$2", "!b", 2000, ChatContentType::text, "invoice two"),
                    event("$3", "!a", 3000, ChatContentType::text, "invoice three")};
    // Best first. Chats are grouped in the order of their best hit, so $3 puts Anna ahead of
    // Bakery and $1 joins Anna's group. $gone has no event behind it.
    chats.hits["invoice"] = {hit("$3", "!a"), hit("$2", "!b"), hit("$1", "!a"), hit("$gone", "!b")};
    const ToolAnswer answer = call(search(), R"({"query": " invoice ", "limit": 4})");
    EXPECT_TRUE(answer.text.starts_with("Messages matching \"invoice\":\n\nIn Anna (room_id `!a`):\n")) << answer.text;
    EXPECT_LT(answer.text.find("In Anna"), answer.text.find("In Bakery (room_id `!b`):"));
    EXPECT_TRUE(endsWith(answer.text, "\n\nThere may be more matches — this is the 4 best.")) << answer.text;
    // The four hits reach the limit, which gives the footer and the true flag, but $gone cannot be
    // resolved, so three messages are counted.
    EXPECT_EQ(std::any_cast<ChatMessagesResult>(answer.payload), (ChatMessagesResult{QStringLiteral("invoice"), 3, true}));
    EXPECT_NE(DorvikRoomMessageExtended::findEvent(*conversation, "$2", *registry), nullptr);

    EXPECT_EQ(refusal(search(), R"({"query": "   "})"), "`query` cannot be empty — searching for nothing matches nothing.");
}

TEST_F(VarnelChatToolsTest, SearchScopesGoIntoTheSearchAndFallBackToEveryChat)
{
    chats.rooms = {room("!a", "Anna"), room("!quiet", "Quiet shop")};
    chats.events = {event("$q", "!quiet", 1000, ChatContentType::text, "the invoice")};
    chats.hits["invoice"] = {hit("$q", "!quiet")};
    struct Case
    {
        const char* arguments;
        std::optional<QString> open;
        std::set<QString> attached;
        std::optional<QSet<QString>> scope;
        const char* start;
    };
    // A room_id may be an id or one of the words "open" and "context". When nothing is open or
    // attached, the search runs without a scope and the answer says so in its first line. All five
    // scopes include !quiet, so the hit is found in each case.
    const Case cases[] = {
        {R"({"query": "invoice", "room_id": "!quiet"})", std::nullopt, {}, QSet<QString>{"!quiet"},
         "Messages in Quiet shop matching \"invoice\":"},
        {R"({"query": "invoice", "room_id": "open"})", QStringLiteral("!quiet"), {}, QSet<QString>{"!quiet"},
         "Messages in Quiet shop matching"},
        {R"({"query": "invoice", "room_id": "open"})", std::nullopt, {}, std::nullopt,
         "The user does not have a chat open, so this searched every chat instead of just one.\nMessages matching"},
        {R"({"query": "invoice", "room_id": "context"})", std::nullopt, {"!quiet", "!a"}, QSet<QString>{"!quiet", "!a"},
         "Messages in the chats the user attached matching"},
        {R"({"query": "invoice", "room_id": "context"})", std::nullopt, {}, std::nullopt,
         "The user has not attached any chats as context, so this searched every chat instead.\n"},
    };
    for (const Case& c : cases) {
        open = c.open;
        attached = c.attached;
        // Cleared per case, so the size check below means exactly one search was made. As that
        // search has a hit, no word-by-word search follows.
        chats.searchScopes.clear();
        const std::string answer = text(search(), c.arguments);
        EXPECT_TRUE(answer.starts_with(c.start)) << c.arguments << "\n" << answer;
        ASSERT_EQ(chats.searchScopes.size(), 1u);
        EXPECT_EQ(chats.searchScopes.front(), c.scope) << c.arguments << ": the limit counts within the scope";
    }
    // An unknown id is reported and does not widen the search to all chats, unlike an unmet "open"
    // or "context".
    EXPECT_EQ(text(search(), R"({"query": "invoice", "room_id": "!gone"})"),
              "There is no chat with id `!gone` in the inbox. List the chats again and use a room_id from that list.");
}

TEST_F(VarnelChatToolsTest, WithoutAnExactHitSearchRanksMessagesByTheWordsTheyHold)
{
    chats.rooms = {room("!a", "Anna")};
    chats.events = {event("$two", "!a", 1000, ChatContentType::text, "red shoes"),
                    event("$three", "!a", 2000, ChatContentType::text, "red shoes size")};
    // $two is found first, $three holds more of the words.
    chats.hits["red"] = {hit("$two", "!a"), hit("$three", "!a")};
    chats.hits["shoes"] = {hit("$two", "!a"), hit("$three", "!a")};
    chats.hits["size"] = {hit("$three", "!a")};
    const std::vector<chat::MessageSearchHit> ranked =
        await(VarnelChatTools::anyWordHits(chats.reads(), {"red", "shoes", "size"}, 10, std::nullopt));
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].eventId, "$three");
    EXPECT_EQ(ranked[1].eventId, "$two");

    // The fake has no entry for the whole phrase, so the tool falls back to the single words. 42
    // is too short to be one of them, which leaves the three words set up above.
    const std::string answer = text(search(), R"({"query": "red shoes size 42"})");
    EXPECT_TRUE(answer.starts_with("No message has every word of \"red shoes size 42\". These mention the most of them, "
                                   "best first:\n"))
        << answer;
    EXPECT_TRUE(holds(answer, "id=\"$three\"") && holds(answer, "id=\"$two\"")) << "a chat's hits read in time order";

    chats.searchScopes.clear();
    EXPECT_EQ(text(search(), R"({"query": "nothing"})"),
              "No message mentions \"nothing\". Remember this searches what people wrote, not the contents of photos or "
              "documents — if you are after an attachment, read the chat itself and filter by content type.");
    EXPECT_EQ(chats.searchScopes.size(), 1u) << "one word never falls back to the any-word search";

    // An exception from the search becomes an answer, as with an unreadable inbox in list_chats.
    chats.searchFails = true;
    EXPECT_EQ(text(search(), R"({"query": "red"})"),
              "The chat inbox could not be searched right now. Tell the user their chats are unavailable.");
}

TEST(VarnelChatToolsInController, TheToolsAreOfferedWithTheChatStoreAndANewConversationEmptiesTheirRegistry)
{
    // Declared ahead of the harness and the controller so that it is destroyed after them; the
    // controller's callbacks point into it.
    FakeChats chats;
    chats.rooms = {room("!a", "Anna")};
    chats.events = {event("$1", "!a", 1000)};
    VarnelHarness h;
    EXPECT_FALSE(h.started()->offeredTools().count("list_chats")) << "not offered without the chat store";

    VarnelControllerPorts ports = h.ports();
    ports.chatReads = chats.reads();
    VarnelController controller(std::move(ports));
    await(controller.initialize());
    for (const char* name : {"list_chats", "fetch_chat_messages", "search_chat_messages"})
        EXPECT_TRUE(controller.offeredTools().count(name)) << name;

    // Kept in a local so that the begin and end passed to find_if, and the iterator it returns,
    // belong to the same container.
    const auto tools = controller.conversation()->tools();
    const auto fetch = std::find_if(tools.begin(), tools.end(), [](const auto& tool) { return tool.name() == "fetch_chat_messages"; });
    ASSERT_NE(fetch, tools.end());
    // The handler comes from the controller's own conversation, so the message lands in the
    // controller's registry and not in one made by the test. The preview callback is left empty.
    await(fetch->handler()("call_1", Json::parse(R"({"room_id": "!a"})"), {}, controller.conversation()));
    EXPECT_EQ(controller.messageRegistry()->messages.count("$1"), 1u);

    controller.newConversation();
    // Asked from the controller again, so the check holds whether the registry is cleared or
    // replaced. After this, $1 can no longer be looked up there.
    EXPECT_TRUE(controller.messageRegistry()->messages.empty());
}

} // namespace
} // namespace pellum::dorvik::varnel::test
