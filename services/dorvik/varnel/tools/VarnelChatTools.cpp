/*
 * Builds the three tools through which a language model lists chats, reads one chat and searches
 * messages, all over read callbacks handed in from outside. Each tool wraps a coroutine that
 * checks the JSON arguments, announces progress, awaits the reads and puts together one text plus
 * a small result record. Reading and searching share a last step that turns events into messages,
 * records them in the registry and returns their text. The registry is the state that outlives a
 * call: reading also stores where each page ended there, and a later call for older messages looks
 * that up. Malformed arguments are thrown as validation errors, while a failed room listing or
 * message search becomes an answer the model can act on.
 */
#include "services/dorvik/varnel/tools/VarnelChatTools.h"

#include "core/utils/JsonSchema.h"
#include "services/chat/models/ChatContentType.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace pellum::dorvik::varnel {

namespace {

using chat::ChatContentType;

// The two marks promised here, open and in_context, are written by _describeRoom, so the names
// have to change in both places.
constexpr const char* kListDescription =
    "List the user's chats, most recently active first, optionally narrowed by a search term. The search matches a "
    "chat by its own name and by its members' names, phone numbers and contact records: searching \"Maria\" finds "
    "both the direct chat with Maria and the groups Maria is in. Use it to find the room_id you need for reading a "
    "conversation, or to answer questions about which chats exist. The chat the user has open is marked "
    "open=\"true\" — you do not need this tool to read that one. Chats the user attached as context are marked "
    "in_context=\"true\" — you have already been told their room_ids.";

constexpr const char* kFetchDescription =
    "READ a chat, starting from its most recent messages. This is how you go through a conversation — to find the "
    "details a record needs. Use `content_types` to pull only documents, images or voice notes: it is the only way "
    "to find attachments, since searching covers message text alone. Messages come back with `id` attributes you can "
    "then pass to the media tools or to a record tool. Page deliberately with `before` rather than pulling a whole "
    "conversation at once. Leave out `room_id` to read the chat the user has open, which is what \"this chat\" "
    "means.";

// The words open and context are matched literally in runSearch before a value is taken for a room
// id, so this text and those comparisons belong together.
constexpr const char* kSearchDescription =
    "FIND messages by what they say — across every chat, or within one. Use it when you know roughly what was "
    "written but not where: an order number, a product name, an address. It searches message text only: a photo or "
    "a PDF is found only if the words are in the message body, so find attachments by reading the chat with the "
    "message-reading tool and filtering by content type. room_id \"open\" searches only the chat the user has open, "
    "\"context\" only the chats the user most recently attached as context, and no room_id every chat.";

// Returned as an ordinary answer, not thrown, so the model gets an instruction on how to carry on
// with the user.
constexpr const char* kInboxUnreadable = "The chat inbox could not be read right now. Tell the user their chats are "
                                         "unavailable and work from what they tell you.";
constexpr const char* kRoomUnreadable = "The chat inbox could not be read right now. Tell the user their chats are "
                                        "unavailable.";
constexpr const char* kSearchFailed = "The chat inbox could not be searched right now. Tell the user their chats are "
                                      "unavailable.";

//! The kinds of message fetch_chat_messages can be restricted to, in the order its texts
//! name them.
const std::vector<std::pair<QString, ChatContentType>>& filterableTypes()
{
    // One table serves three uses: the enum in the tool's schema, the check in runFetch and the
    // list of allowed names in its error text. A kind added here reaches all three at once.
    static const std::vector<std::pair<QString, ChatContentType>> types{
        {QStringLiteral("text"), ChatContentType::text},   {QStringLiteral("image"), ChatContentType::image},
        {QStringLiteral("audio"), ChatContentType::audio}, {QStringLiteral("file"), ChatContentType::file},
        {QStringLiteral("video"), ChatContentType::video}, {QStringLiteral("location"), ChatContentType::location},
    };
    return types;
}

// Without a text lookup the key itself is returned, so a progress line still appears, only
// untranslated.
QString textOf(const VarnelChatReads& reads, const char* key)
{
    const QString k = QString::fromLatin1(key);
    return reads.text ? reads.text(k) : k;
}

// Looks the text up by key and swaps each {name} placeholder for its value: with the pair query
// and "Maria", every {query} in the text becomes Maria. The key is passed on next to the finished
// text.
void say(const ToolPreviewCallback& preview, const VarnelChatReads& reads, const char* key,
         const std::vector<std::pair<const char*, QString>>& values)
{
    // The preview callback is optional, and calling an empty one would throw, so progress is
    // dropped before any text is looked up.
    if (!preview)
        return;
    QString text = textOf(reads, key);
    for (const auto& [name, value] : values)
        text.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
    preview(text.toStdString(), std::string(key));
}

// An absent callback counts as no account importing, which leaves out every "still coming in"
// remark.
std::set<QString> importingOf(const VarnelChatReads& reads)
{
    return reads.importingAccounts ? reads.importingAccounts() : std::set<QString>{};
}

//! Peer-written text as an attribute value: markup characters escaped, line breaks blanks.
QString attribute(QString value)
{
    // The ampersand has to go first. Escaped after the others, it would hit their output too, and
    // a "<" would end up as "&amp;lt;" instead of "&lt;".
    value.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    value.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    value.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    value.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    // Handled before the single characters so that a Windows line break becomes one blank, not
    // two.
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // U+2028 and U+2029 are Unicode's line and paragraph separators, which also break a line and
    // would split the one-line chat entry.
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
        value.replace(c, QLatin1Char(' '));
    return value;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString ticked(const QString& text)
{
    return QLatin1Char('`') + text + QLatin1Char('`');
}

// UTC with milliseconds, for example 2026-03-14T09:30:00.250Z. The model sends this text back as
// `before`, and the page edge is keyed by the millisecond, so a coarser format would miss the
// stored edge.
QString isoMillis(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Tries the forms from most to least precise. A time without a zone is read as local time, and a
// bare date such as 2026-03-14 means the start of that day in local time. Text that fits no form
// gives nullopt, which runFetch reports as a validation error.
std::optional<QDateTime> parseIso(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            time = day.startOfDay();
    }
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString noRoomText(const QString& roomId)
{
    return QStringLiteral("There is no chat with id ") + ticked(roomId)
           + QStringLiteral(" in the inbox. List the chats again and use a room_id from that list.");
}

std::string joined(const std::vector<QString>& parts, const char* separator)
{
    QStringList list(parts.begin(), parts.end());
    return list.join(QString::fromLatin1(separator)).toStdString();
}

// Cuts whitespace at the end only; a leading line break or indentation in the rendered text stays.
QString trimmedEnd(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Looks up a single room through the bulk reader and gives nullopt when the reader does not return
// that id. Both parameters are references used across a suspension, so the caller must keep them
// alive until the future is done; the callers here await it at once from their own frames. A
// failing read is passed on as an exception.
Future<std::optional<chat::ChatRoom>> visibleRoom(const VarnelChatReads& reads, const QString& roomId)
{
    Future<std::map<QString, chat::ChatRoom>> loading = reads.roomsByIds(QSet<QString>{roomId});
    const std::map<QString, chat::ChatRoom> rooms = co_await loading;
    const auto found = rooms.find(roomId);
    co_return found == rooms.end() ? std::nullopt : std::optional<chat::ChatRoom>(found->second);
}

// The parameters are taken by value on purpose of lifetime: the coroutine's frame then owns them
// across every co_await, even after the caller's references are gone.
Future<ToolAnswer> runListChats(VarnelChatReads reads, VarnelAttachedChats attached, VarnelOpenChat open,
                                std::optional<Json> arguments, ToolPreviewCallback preview)
{
    const Json args = arguments.value_or(Json::object());
    const std::optional<QString> query = VarnelChatTools::_nonEmpty(args.contains("query") ? std::optional<Json>(args["query"]) : std::nullopt);
    // Defaults to 30 chats and stops at 50, the same numbers the tool's parameter text gives to
    // the model.
    const int limit = VarnelChatTools::_clamp(args.contains("limit") ? std::optional<Json>(args["limit"]) : std::nullopt, 30, 50);
    if (query)
        say(preview, reads, "varnel.progress.searching_chats", {{"query", *query}});
    else
        say(preview, reads, "varnel.progress.looking_through_chats", {});

    std::vector<QString> ids;
    // The reader may throw either when called or when awaited, so both steps sit inside the try
    // block.
    try {
        Future<std::vector<QString>> listing = query ? reads.searchRoomIds(*query) : reads.visibleRoomIds();
        ids = co_await listing;
    } catch (const std::exception&) {
        co_return ToolAnswer{kInboxUnreadable, {}};
    }
    // Looks at whether any account at all is importing, not at the listed chats, because a chat
    // that has not arrived yet cannot be in the list.
    const bool importing = !importingOf(reads).empty();
    const QString importNote = importing ? QStringLiteral(" ") + QString::fromLatin1(VarnelChatTools::kImportingNote)
                                         : QString();
    if (ids.empty()) {
        const QString text = query ? QStringLiteral("No chat matches ") + quoted(*query)
                                         + QStringLiteral(". Try a different spelling, or list every chat by calling "
                                                          "this again without a query.")
                                   : QStringLiteral("There are no chats in the inbox yet.");
        // An empty list is a valid outcome and carries a result record with count 0, unlike the
        // failure above, which carries none.
        co_return ToolAnswer{(text + importNote).toStdString(), ChatRoomsResult{query, 0}};
    }

    const int total = static_cast<int>(ids.size());
    // Only the rooms that will be shown are loaded. With 120 ids and a limit of 30, the first 30
    // are read and the other 90 only count towards the total. The ids are not sorted here, so
    // "most recently active" rests on the order the reader gives.
    const int taken = std::min(limit, total);
    const std::vector<QString> shown(ids.begin(), ids.begin() + taken);
    Future<std::map<QString, chat::ChatRoom>> loading = reads.roomsByIds(QSet<QString>(shown.begin(), shown.end()));
    const std::map<QString, chat::ChatRoom> rooms = co_await loading;
    const std::set<QString> context = attached ? attached() : std::set<QString>{};
    const std::optional<QString> openId = open ? open() : std::nullopt;
    QString text;
    // Walks the id list, not the loaded map, because the map is sorted by room id and would lose
    // the order of activity. An id whose room did not load gets no line.
    for (const QString& id : shown) {
        if (const auto room = rooms.find(id); room != rooms.end())
            text += VarnelChatTools::_describeRoom(room->second, context, openId) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    // With 30 of 120 the text names both numbers, which tells the model that the list was cut;
    // otherwise it states the total, with "chat" for exactly one.
    if (taken < total)
        text += QStringLiteral("Showing the %1 most recently active of %2 matching chats.").arg(taken).arg(total);
    else
        text += QStringLiteral("%1 %2 in total.").arg(taken).arg(taken == 1 ? QStringLiteral("chat") : QStringLiteral("chats"));
    text += importNote;
    co_return ToolAnswer{text.toStdString(), ChatRoomsResult{query, taken}};
}

// Settles the room, checks the arguments, confirms that the room is visible, and only then reads a
// page. The page's oldest event is stored in the registry so that a later call can go on from
// precisely there.
Future<ToolAnswer> runFetch(VarnelChatReads reads, VarnelAttachedChats attached, VarnelOpenChat open,
                            VarnelRegistryPtr registry, std::optional<Json> arguments, ToolPreviewCallback preview)
{
    const Json args = arguments.value_or(Json::object());
    const auto arg = [&args](const char* key) { return args.contains(key) ? std::optional<Json>(args[key]) : std::nullopt; };
    // A room_id from the model wins over the open chat; a blank or non-string one counts as not
    // given.
    std::optional<QString> roomId = VarnelChatTools::_nonEmpty(arg("room_id"));
    if (!roomId && open)
        roomId = open();
    if (!roomId) {
        // Attached chats are only offered, never chosen: even a single one is named in the answer,
        // and the model has to call again with its id.
        const std::set<QString> context = attached ? attached() : std::set<QString>{};
        if (context.empty())
            co_return ToolAnswer{"No room_id was given and the user does not have a chat open, so there is nothing to "
                                 "read. Find the chat they mean with the chat listing tool and call this again with its "
                                 "room_id.",
                                 {}};
        const std::vector<QString> ids(context.begin(), context.end());
        const std::string count = ids.size() == 1 ? "a chat" : std::to_string(ids.size()) + " chats";
        co_return ToolAnswer{"No room_id was given and the user does not have a chat open. Their latest message attached "
                                 + count + " as context — call this again with one of those room_ids: " + joined(ids, ", ")
                                 + ".",
                             {}};
    }

    // A `before` that is not a string is ignored, as if it were missing, and the newest messages
    // are read. Only a non-blank string that cannot be parsed is an error.
    const QString before = arg("before") && arg("before")->is_string()
                               ? QString::fromStdString(arg("before")->get<std::string>()).trimmed()
                               : QString();
    const int limit = VarnelChatTools::_clamp(arg("limit"), 30, 50);
    std::optional<QDateTime> beforeTime;
    if (!before.isEmpty()) {
        beforeTime = parseIso(before);
        // Thrown instead of falling back to the newest page, since the model would take that page
        // for older history.
        if (!beforeTime)
            throw ToolValidationException({"`before` must be an ISO-8601 timestamp such as 2026-03-14T09:30:00Z, not "
                                           + quoted(before).toStdString() + "."});
    }

    std::vector<QString> kindNames;
    QList<ChatContentType> kinds;
    // Anything but an array is ignored, but one unknown entry inside an array rejects the whole
    // call. Dropping it silently would widen or change the filter without the model knowing.
    if (const std::optional<Json> types = arg("content_types"); types && types->is_array()) {
        for (const Json& entry : *types) {
            // An entry that is not a string is turned into its JSON text, so a 5 becomes "5",
            // matches no known name and shows up readably in the error.
            const QString name = entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : QString::fromStdString(entry.dump());
            const auto& known = filterableTypes();
            const auto found = std::find_if(known.begin(), known.end(), [&name](const auto& type) { return type.first == name; });
            if (found == known.end()) {
                std::vector<QString> names;
                for (const auto& type : known)
                    names.push_back(type.first);
                throw ToolValidationException({"`content_types` may only contain " + joined(names, ", ") + " — got "
                                               + quoted(name).toStdString() + "."});
            }
            // Duplicates are dropped, so image, file, image gives image and file. The two lists
            // grow together: one filters the timeline, the other names the kinds in the closing
            // sentence.
            if (!kinds.contains(found->second)) {
                kinds.push_back(found->second);
                kindNames.push_back(found->first);
            }
        }
    }

    std::optional<chat::ChatRoom> room;
    // Covers only the room lookup; a room that loads as absent is a different case and gets the
    // "no chat with id" text below.
    try {
        Future<std::optional<chat::ChatRoom>> loading = visibleRoom(reads, *roomId);
        room = co_await loading;
    } catch (const std::exception&) {
        co_return ToolAnswer{kRoomUnreadable, {}};
    }
    if (!room)
        co_return ToolAnswer{noRoomText(*roomId).toStdString(), {}};
    const QString roomName = room->displayName();
    say(preview, reads, "varnel.progress.reading_chat", {{"room", roomName}});

    chat::TimelineOptions options;
    options.from = beforeTime;
    // The lookup succeeds when `before` is the very `oldest` value of an earlier page of the same
    // room, down to the millisecond. The offset it is written in does not matter, because the key
    // counts from the epoch. For any other time no edge is found and the page is bounded by the
    // time alone.
    if (beforeTime) {
        // Continuing from a page this conversation was shown: from its oldest event, so
        // the messages that share its time are each shown once.
        const auto edge = registry->pageEdges.find({*roomId, beforeTime->toMSecsSinceEpoch()});
        if (edge != registry->pageEdges.end())
            options.fromEventId = edge->second;
    }
    // The option is left unset when no kinds were asked for, so "no filter" is not passed on as an
    // empty list of kinds.
    if (!kinds.isEmpty())
        options.contentTypes = kinds;
    Future<chat::TimelinePage> reading = reads.timeline(*roomId, limit, options);
    const chat::TimelinePage page = co_await reading;

    const std::set<QString> importing = importingOf(reads);
    // Asks about this room's own account, unlike the listing and the search, which ask about any
    // account. A room without a bridge account never counts as importing.
    const bool roomImporting = room->fields().bridgeAccountId && importing.count(*room->fields().bridgeAccountId) > 0;
    const QString matching = kinds.isEmpty() ? QString() : QStringLiteral(" matching");
    if (page.events.empty()) {
        // An empty page reads differently with and without `before`: "no messages" speaks of the
        // whole chat, "no more messages" only of what lies before the given time.
        QString text = before.isEmpty()
                           ? QStringLiteral("There are no") + matching + QStringLiteral(" messages in ") + roomName + QStringLiteral(".")
                           : QStringLiteral("There are no more") + matching + QStringLiteral(" messages in ") + roomName
                                 + QStringLiteral(" before ") + before + QStringLiteral(".");
        if (roomImporting)
            text += QStringLiteral(" Its messages are still coming in, so there may be more soon.");
        co_return ToolAnswer{text.toStdString(), ChatMessagesResult{roomName, 0, false}};
    }

    // Picks the earliest time and, among equal times, the smallest id, so the choice does not
    // depend on the page's order. Two events at 09:30:00.000 with ids a and b give a. It runs over
    // the raw events, not the rendered messages, so paging still moves back past a page on which
    // nothing can be shown.
    const auto oldest = std::min_element(page.events.begin(), page.events.end(), [](const chat::ChatEvent& a, const chat::ChatEvent& b) {
        return a.serverTs() != b.serverTs() ? a.serverTs() < b.serverTs() : a.id() < b.id();
    });
    const QDateTime oldestTime = oldest->serverTs();
    // Written before the answer goes out, under the same room and time that the `oldest` value
    // below carries. A later page ending at the same millisecond replaces the entry.
    registry->pageEdges[{*roomId, oldestTime.toMSecsSinceEpoch()}] = oldest->id();

    Future<VarnelChatTools::Rendered> rendering = VarnelChatTools::_registerAndRender(reads, page.events, registry);
    const VarnelChatTools::Rendered rendered = co_await rendering;

    QString text = QStringLiteral("The most recent messages in ") + roomName + QStringLiteral(" (room_id ") + ticked(*roomId)
                   + QStringLiteral("), oldest first:\n");
    // A page with events can still render to zero messages. The text says so, and the `oldest`
    // line still follows, so the model can page on instead of taking the chat for empty.
    text += rendered.count > 0 ? rendered.text + QLatin1Char('\n')
                               : QStringLiteral("None of them are messages you can read — they are types with nothing "
                                                "to show, such as stickers or reactions.\n");
    text += QStringLiteral("\noldest=") + quoted(isoMillis(oldestTime)) + QStringLiteral(" — ");
    // The three endings keep apart more history, history still being imported, and the true start.
    // Without the middle one the model could report an import's present edge as the start of the
    // conversation.
    if (page.hasMore)
        text += QStringLiteral("there is more history before this; pass that as `before` to continue");
    else if (roomImporting)
        text += QStringLiteral("nothing older is here yet, but its messages are still coming in, so this may not be the "
                               "start of the conversation");
    else
        text += QStringLiteral("this reaches the start of the conversation");
    text += QLatin1Char('.');
    if (!kindNames.empty())
        text += QStringLiteral(" Only ") + QString::fromStdString(joined(kindNames, ", "))
                + QStringLiteral(" messages were included, so a short page does not mean the conversation ended there.");
    co_return ToolAnswer{text.toStdString(), ChatMessagesResult{roomName, rendered.count, false}};
}

// Turns the room argument into a search scope, searches for the whole query, falls back to single
// words if that finds nothing, then loads the hits and renders them grouped by chat.
Future<ToolAnswer> runSearch(VarnelChatReads reads, VarnelAttachedChats attached, VarnelOpenChat open,
                             VarnelRegistryPtr registry, std::optional<Json> arguments, ToolPreviewCallback preview)
{
    const Json args = arguments.value_or(Json::object());
    const auto arg = [&args](const char* key) { return args.contains(key) ? std::optional<Json>(args[key]) : std::nullopt; };
    const std::optional<QString> query = VarnelChatTools::_nonEmpty(arg("query"));
    // The schema marks the query as required, but a blank string satisfies that, so it is checked
    // again here.
    if (!query)
        throw ToolValidationException({"`query` cannot be empty — searching for nothing matches nothing."});
    const int limit = VarnelChatTools::_clamp(arg("limit"), 20, 40);

    const std::optional<QString> given = VarnelChatTools::_nonEmpty(arg("room_id"));
    // No scope means every chat. oneRoom and attachedScope record how the scope came about, which
    // later decides the label and the progress text.
    std::optional<QSet<QString>> scope;
    std::optional<QString> oneRoom;
    bool attachedScope = false;
    // An exact comparison after trimming: "Open" with a capital is taken for a room id and then
    // fails the room lookup. A missing argument equals neither word.
    if (given == QStringLiteral("open")) {
        if (const std::optional<QString> openId = open ? open() : std::nullopt)
            oneRoom = openId;
    } else if (given == QStringLiteral("context")) {
        const std::set<QString> context = attached ? attached() : std::set<QString>{};
        if (!context.empty()) {
            scope = QSet<QString>(context.begin(), context.end());
            attachedScope = true;
        }
    } else if (given) {
        oneRoom = given;
    }
    if (oneRoom)
        scope = QSet<QString>{*oneRoom};
    // True when a room argument was given but led to no scope, which happens for "open" without an
    // open chat and for "context" without attached chats. The search then covers every chat, and
    // the answer with hits says so. A missing room_id is no fallback.
    const bool fellBack = given && !scope;

    // The label begins with a blank and may stay empty, so the same sentence reads "No message
    // mentions" or "No message in the chats the user attached mentions".
    QString label;
    if (attachedScope) {
        label = QStringLiteral(" in the chats the user attached");
        say(preview, reads, "varnel.progress.searching_messages_attached", {{"query", *query}});
    } else if (oneRoom) {
        // The room is looked up before the search, so a mistyped id is reported as an unknown chat
        // and not as a search without matches.
        Future<std::optional<chat::ChatRoom>> loading = visibleRoom(reads, *oneRoom);
        const std::optional<chat::ChatRoom> room = co_await loading;
        if (!room)
            co_return ToolAnswer{noRoomText(*oneRoom).toStdString(), {}};
        label = QStringLiteral(" in ") + room->displayName();
        say(preview, reads, "varnel.progress.searching_messages_in", {{"room", room->displayName()}, {"query", *query}});
    } else {
        say(preview, reads, "varnel.progress.searching_messages", {{"query", *query}});
    }

    std::vector<chat::MessageSearchHit> hits;
    bool anyWord = false;
    try {
        // The scope goes into the search itself, so a quiet chat's hits are not crowded
        // out by better ones elsewhere.
        Future<std::vector<chat::MessageSearchHit>> searching = reads.searchMessages(*query, limit, scope);
        hits = co_await searching;
        if (hits.empty()) {
            // The looser search runs only when the whole query found nothing, and only with two or
            // more usable words. For "blue order 4471" a message with just "order 4471" can then
            // still be found.
            const std::vector<QString> words = VarnelChatTools::_searchWords(*query);
            if (words.size() >= 2) {
                Future<std::vector<chat::MessageSearchHit>> broader = VarnelChatTools::anyWordHits(reads, words, limit, scope);
                hits = co_await broader;
                // Set only if the looser search found something; it switches the heading to one
                // that admits no message has every word.
                anyWord = !hits.empty();
            }
        }
    } catch (const std::exception&) {
        co_return ToolAnswer{kSearchFailed, {}};
    }
    const bool importing = !importingOf(reads).empty();
    if (hits.empty()) {
        QString text = QStringLiteral("No message") + label + QStringLiteral(" mentions ") + quoted(*query)
                       + QStringLiteral(". Remember this searches what people wrote, not the contents of photos or "
                                        "documents — if you are after an attachment, read the chat itself and filter by "
                                        "content type.");
        if (importing)
            text += QStringLiteral(" ") + QString::fromLatin1(VarnelChatTools::kImportingNote);
        co_return ToolAnswer{text.toStdString(), ChatMessagesResult{*query, 0, true}};
    }

    // Keeps the chats in the order of their first hit, because the map sorts by room id. Hits in
    // B, A, B give B with two messages, then A with one.
    std::vector<QString> roomOrder;
    std::map<QString, std::vector<chat::ChatEvent>> byRoom;
    for (const chat::MessageSearchHit& hit : hits) {
        Future<std::optional<chat::ChatEvent>> finding = reads.eventById(hit.roomId, hit.eventId);
        const std::optional<chat::ChatEvent> event = co_await finding;
        // A hit whose event can no longer be loaded is skipped. If that happens to every hit, the
        // answer below says the messages are gone, not that nothing matched.
        if (!event)
            continue;
        if (!byRoom.count(hit.roomId))
            roomOrder.push_back(hit.roomId);
        byRoom[hit.roomId].push_back(*event);
    }
    if (roomOrder.empty())
        co_return ToolAnswer{(QStringLiteral("The messages") + label + QStringLiteral(" matching ") + quoted(*query)
                              + QStringLiteral(" are no longer available — they may have been deleted."))
                                 .toStdString(),
                             ChatMessagesResult{*query, 0, true}};

    Future<std::map<QString, chat::ChatRoom>> loading = reads.roomsByIds(QSet<QString>(roomOrder.begin(), roomOrder.end()));
    const std::map<QString, chat::ChatRoom> rooms = co_await loading;
    QString text;
    if (fellBack)
        text += given == QStringLiteral("context")
                    ? QStringLiteral("The user has not attached any chats as context, so this searched every chat instead.\n")
                    : QStringLiteral("The user does not have a chat open, so this searched every chat instead of just one.\n");
    text += anyWord ? QStringLiteral("No message") + label + QStringLiteral(" has every word of ") + quoted(*query)
                          + QStringLiteral(". These mention the most of them, best first:")
                    : QStringLiteral("Messages") + label + QStringLiteral(" matching ") + quoted(*query) + QStringLiteral(":");
    text += QLatin1Char('\n');
    int count = 0;
    // Rendered once per chat so that each block stands under its own name and room_id, which the
    // model needs to read on in that chat.
    for (const QString& roomId : roomOrder) {
        const auto room = rooms.find(roomId);
        // A room can be missing from the loaded map even though its event was found; the messages
        // are still shown, under a neutral name.
        const QString name = room == rooms.end() ? QStringLiteral("an unknown chat") : room->second.displayName();
        Future<VarnelChatTools::Rendered> rendering = VarnelChatTools::_registerAndRender(reads, byRoom[roomId], registry);
        const VarnelChatTools::Rendered rendered = co_await rendering;
        count += rendered.count;
        text += QStringLiteral("\nIn ") + name + QStringLiteral(" (room_id ") + ticked(roomId) + QStringLiteral("):\n")
                + rendered.text + QLatin1Char('\n');
    }
    // Compares the number of hits, not of rendered messages: the limit was applied to the hits,
    // and some of them may have been dropped since. Exactly 20 hits at a limit of 20 cannot be
    // told from a cut list, hence "may".
    if (static_cast<int>(hits.size()) >= limit)
        text += QStringLiteral("\nThere may be more matches — this is the %1 best.").arg(limit);
    if (importing)
        text += QStringLiteral("\n") + QString::fromLatin1(VarnelChatTools::kImportingNote);
    co_return ToolAnswer{trimmedEnd(text).toStdString(), ChatMessagesResult{*query, count, true}};
}

//! What a message tool's handler runs over.
struct MessagePorts
{
    VarnelChatReads reads;
    VarnelAttachedChats attached;
    VarnelOpenChat open;
    // Copies of this struct still point to one registry, so tools built with the same pointer see
    // each other's page edges and messages.
    VarnelRegistryPtr registry;
};

using MessageRun = Future<ToolAnswer> (*)(VarnelChatReads, VarnelAttachedChats, VarnelOpenChat, VarnelRegistryPtr,
                                          std::optional<Json>, ToolPreviewCallback);

// Wraps a run function in a tool. The lambda keeps its own copy of the ports and hands further
// copies to each call, so a running coroutine does not depend on the tool staying alive. A plain
// function pointer is enough because the state travels in the ports.
DorvikLlmTool messageTool(const std::string& name, const char* description, DorvikLlmTool::Options options, MessageRun run,
                          MessagePorts ports)
{
    return DorvikLlmTool(
        name, description,
        [run, ports](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
                     const std::shared_ptr<DorvikLlmConversation>&) {
            return run(ports.reads, ports.attached, ports.open, ports.registry, arguments, preview);
        },
        std::move(options));
}

utils::JsonSchema described(utils::JsonParameterType type, const char* description, bool required = false)
{
    return utils::JsonSchema(type, utils::JsonSchema::Fields().withDescription(description).withRequired(required));
}

} // namespace

// Reads a count from JSON. Fractions are cut off, so 7.8 gives 7, while 0.9, 0 and -5 give the
// fallback, as does anything that is not a number, even the string "10". With a maximum of 50, 500
// gives 50.
int VarnelChatTools::_clamp(const std::optional<Json>& value, int fallback, int maximum)
{
    if (!value || !value->is_number())
        return fallback;
    const double number = std::trunc(value->get<double>());
    // Written as a negated "greater than" so that NaN, which fails every comparison, also takes
    // the fallback.
    if (!(number > 0))
        return fallback;
    // Compared as a double before the cast, because converting a number too large for int is
    // undefined behaviour.
    return number > maximum ? maximum : static_cast<int>(number);
}

// Makes missing, non-string and blank values look alike to the callers, and returns the others
// trimmed.
std::optional<QString> VarnelChatTools::_nonEmpty(const std::optional<Json>& value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Splits the query into lower-case words for anyWordHits. A word needs three characters, or must
// be a single currency sign. "The €50 order, order #12 for Ana" gives the, €50, order, for, ana:
// "12" is too short and the second "order" is a duplicate.
std::vector<QString> VarnelChatTools::_searchWords(const QString& query)
{
    std::vector<QString> words;
    const QString lower = query.toLower();
    const auto counts = [](const QString& piece) {
        // Counts code points, not UTF-16 units, so a character outside the basic plane counts as
        // one and not as two.
        const QList<uint> points = piece.toUcs4();
        return static_cast<int>(points.size());
    };
    const auto keep = [&](const QString& piece) {
        if (piece.isEmpty())
            return;
        const QList<uint> points = piece.toUcs4();
        const bool currency = points.size() == 1 && QChar::category(points.front()) == QChar::Symbol_Currency;
        if ((counts(piece) >= 3 || currency) && std::find(words.begin(), words.end(), piece) == words.end())
            words.push_back(piece);
    };
    QString piece;
    const QList<uint> points = lower.toUcs4();
    for (const uint point : points) {
        const QChar::Category category = QChar::category(point);
        // Currency signs belong to words, which keeps "€50" in one piece; other symbols and
        // punctuation separate.
        const bool wordChar = QChar::isLetter(point) || QChar::isNumber(point) || category == QChar::Symbol_Currency;
        if (wordChar) {
            piece += QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1);
        } else {
            keep(piece);
            piece.clear();
        }
    }
    // The last word has no separator after it, so it has to be added here. If the query ends in a
    // separator, the piece is empty and is ignored.
    keep(piece);
    // Each word costs one search in anyWordHits, so only the first eight, in the order of the
    // query, are kept.
    if (words.size() > 8)
        words.resize(8);
    return words;
}

// Writes one chat as a single self-closing element. Every value goes through attribute(), since
// chat names come from other people and a quote or line break in one would otherwise break the
// element.
QString VarnelChatTools::_describeRoom(const chat::ChatRoom& room, const std::set<QString>& attached,
                                       const std::optional<QString>& openRoomId)
{
    const auto pair = [](const char* name, const QString& value) {
        return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + attribute(value) + QLatin1Char('"');
    };
    QString line = QStringLiteral("<chat");
    line += pair("room_id", room.id());
    line += pair("name", room.displayName());
    // Any room type other than direct is shown to the model as a group.
    line += pair("type", room.type() == QStringLiteral("direct") ? QStringLiteral("direct") : QStringLiteral("group"));
    line += pair("members", QString::number(room.fields().memberCount));
    // Left out for a chat without activity. The day is taken in local time, and the C locale keeps
    // the month names English, as in 14 Mar 2026, whatever the system language.
    if (room.lastActivity())
        line += pair("last_active", QLocale::c().toString(room.lastActivity()->toLocalTime(), QStringLiteral("d MMM yyyy")));
    if (openRoomId && *openRoomId == room.id())
        line += pair("open", QStringLiteral("true"));
    if (attached.count(room.id()))
        line += pair("in_context", QStringLiteral("true"));
    return line + QStringLiteral("/>");
}

// Searches each word by itself and ranks messages by how many of the words found them, then by
// which was met first. If one word finds e1 and e2 and the next finds e2 and e3, the order is e2,
// e1, e3, and a limit of 2 returns e2 and e1.
Future<std::vector<chat::MessageSearchHit>> VarnelChatTools::anyWordHits(VarnelChatReads reads, std::vector<QString> words,
                                                                         int limit, std::optional<QSet<QString>> rooms)
{
    struct Seen
    {
        chat::MessageSearchHit hit;
        int words = 0;
        int order = 0;
    };
    std::map<QString, Seen> seen;
    int next = 0;
    for (const QString& word : words) {
        // Asks for five times the limit because a message ranked low for each word can still match
        // the most words; a tight cut per word would lose it before the counts are added up.
        Future<std::vector<chat::MessageSearchHit>> searching = reads.searchMessages(word, limit * 5, rooms);
        const std::vector<chat::MessageSearchHit> hits = co_await searching;
        for (const chat::MessageSearchHit& hit : hits) {
            // Keeps the result within the scope even if the reader returns a hit from another
            // room.
            if (rooms && !rooms->contains(hit.roomId))
                continue;
            // The first hit for an event is kept together with its position; later words only
            // raise its count. The count starts at 0 because the line below the insert adds one
            // for new and known events alike.
            auto [entry, added] = seen.try_emplace(hit.eventId, Seen{hit, 0, next});
            if (added)
                ++next;
            ++entry->second.words;
        }
    }
    std::vector<Seen> ranked;
    for (auto& [id, entry] : seen)
        ranked.push_back(entry);
    // Positions are unique, so no two entries tie and the unstable std::sort still gives a
    // repeatable order.
    std::sort(ranked.begin(), ranked.end(), [](const Seen& a, const Seen& b) {
        return a.words != b.words ? a.words > b.words : a.order < b.order;
    });
    std::vector<chat::MessageSearchHit> out;
    for (const Seen& entry : ranked) {
        if (static_cast<int>(out.size()) >= limit)
            break;
        out.push_back(entry.hit);
    }
    co_return out;
}

// Turns events into messages, stores each in the registry under its event id and returns their
// text with a count. The count is of messages, so it can be lower than the number of events, even
// zero, and callers must allow for that.
Future<VarnelChatTools::Rendered> VarnelChatTools::_registerAndRender(VarnelChatReads reads,
                                                                      std::vector<chat::ChatEvent> events,
                                                                      VarnelRegistryPtr registry)
{
    std::vector<chat::ChatEventPtr> pointers;
    std::vector<QString> roomIds;
    for (const chat::ChatEvent& event : events) {
        pointers.push_back(std::make_shared<const chat::ChatEvent>(event));
        if (std::find(roomIds.begin(), roomIds.end(), event.roomId()) == roomIds.end())
            roomIds.push_back(event.roomId());
    }
    // Awaited before the conversion below, which works on the same event pointers, so the
    // preparation is finished by the time they are rendered.
    if (reads.prepare) {
        Future<void> preparing = reads.prepare(pointers);
        co_await preparing;
    }
    std::vector<extraction::ChunkChats::Chat> direct;
    if (reads.chatFacts) {
        Future<std::vector<extraction::ChunkChats::Chat>> loading = reads.chatFacts(roomIds);
        // Only one-to-one chats are kept, so both the read times given to the renderer and the
        // closing lines leave groups out.
        for (const extraction::ChunkChats::Chat& chat : co_await loading) {
            if (chat.direct)
                direct.push_back(chat);
        }
    }
    DorvikRoomMessage::Options options;
    for (const auto& [roomId, time] : extraction::ChunkChats::readTimes(direct))
        options.readUntil.insert(roomId, time);
    const auto messages = DorvikRoomMessageExtended::fromChatEvents(
        pointers, reads.userId ? reads.userId() : QString(), reads.sources, options);

    QString text;
    for (const auto& message : messages) {
        // Overwrites an earlier entry, so a message shown again, say by a search after a read, is
        // held in its latest rendering.
        registry->messages.insert_or_assign(message->event()->id(), message);
        text += QString::fromStdString(message->content().value_or(std::string())) + QLatin1Char('\n');
    }
    // Read states follow after all messages, one line for each one-to-one chat that has a last
    // read time.
    for (const extraction::ChunkChats::Chat& chat : direct) {
        if (chat.lastRead)
            text += QStringLiteral("In the one-to-one chat with ") + chat.name + QStringLiteral(": ")
                    + extraction::ChunkChats::readLine(chat.name, chat.lastRead) + QStringLiteral(".\n");
    }
    co_return Rendered{trimmedEnd(text), static_cast<int>(messages.size())};
}

// Takes no registry, unlike the other two tools, because it renders no messages. The lambda copies
// the callbacks, so the tool does not refer back to this call's arguments.
DorvikLlmTool VarnelChatTools::listChats(VarnelChatReads reads, VarnelAttachedChats attached, const std::string& name,
                                         VarnelOpenChat open)
{
    using Type = utils::JsonParameterType;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"query", described(Type::String, "Optional. A name, phone number or business to narrow the list by. Omit to "
                                          "list every chat.")},
        {"limit", described(Type::Integer, "Optional. How many chats to return, at most 50. Defaults to 30.")},
    };
    return DorvikLlmTool(
        name, kListDescription,
        [reads, attached, open](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
                                const std::shared_ptr<DorvikLlmConversation>&) {
            return runListChats(reads, attached, open, arguments, preview);
        },
        std::move(options));
}

DorvikLlmTool VarnelChatTools::fetchChatMessages(VarnelChatReads reads, VarnelAttachedChats attached,
                                                 const std::string& name, VarnelOpenChat open, VarnelRegistryPtr registry)
{
    using Type = utils::JsonParameterType;
    using utils::JsonSchema;
    std::vector<Json> kinds;
    // The allowed values come from the same table runFetch checks against, so the schema cannot
    // offer a kind that the handler rejects.
    for (const auto& type : filterableTypes())
        kinds.emplace_back(type.first.toStdString());
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"room_id", described(Type::String, "Optional. The `room_id` of the chat to read — from the chat listing tool, or "
                                            "from the <system_event> that listed the chats the user attached to their "
                                            "message. Omit it to read the chat the user currently has open.")},
        {"before", described(Type::String, "Optional. An ISO-8601 timestamp; returns only messages older than it. Pass "
                                           "the `oldest` value from a previous call to read further back.")},
        {"content_types",
         JsonSchema::array(JsonSchema(Type::String, JsonSchema::Fields().withEnum(std::move(kinds))),
                           JsonSchema::ArrayFields().withDescription(
                               "Optional. Restrict to these kinds of message: text, image, audio (voice notes), file "
                               "(documents), video. Omit for everything."))},
        {"limit", described(Type::Integer, "Optional. How many messages to return, at most 50. Defaults to 30.")},
    };
    return messageTool(name, kFetchDescription, std::move(options), runFetch, {reads, attached, open, registry});
}

// Only the query is marked as required. The 40 and 20 in the limit's text repeat what runSearch
// passes to _clamp and must be changed together with it.
DorvikLlmTool VarnelChatTools::searchChatMessages(VarnelChatReads reads, VarnelAttachedChats attached,
                                                  const std::string& name, VarnelOpenChat open, VarnelRegistryPtr registry)
{
    using Type = utils::JsonParameterType;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"query", described(Type::String, "The words to look for. Cannot be empty.", true)},
        {"room_id", described(Type::String, "Optional. Restrict the search. Pass \"open\" for the chat the user currently "
                                            "has open, \"context\" for the chats the user most recently attached as "
                                            "context, or a `room_id` from the chat listing tool. Omit it to search every "
                                            "chat.")},
        {"limit", described(Type::Integer, "Optional. How many messages to return, at most 40. Defaults to 20.")},
    };
    return messageTool(name, kSearchDescription, std::move(options), runSearch, {reads, attached, open, registry});
}

} // namespace pellum::dorvik::varnel
