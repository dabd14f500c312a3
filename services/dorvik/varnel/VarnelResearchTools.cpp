// The design research's four reading tools, each run through the reading budget: the chat
// list, a chat a page at a time, the message search and looks inside files.
#include "services/dorvik/varnel/VarnelResearch.h"

#include "core/async/Async.h"
#include "services/dorvik/varnel/VarnelDesignTexts.h"
#include "services/dorvik/varnel/VarnelDesign_p.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"

#include <algorithm>

namespace pellum::dorvik::varnel {

namespace research_tools_local {

using utils::JsonParameterType;
using utils::JsonSchema;

//! The largest read_chat page, the page without a count, and how many are shown either
//! side of a message read around.
constexpr int kMostMessages = 50;
constexpr int kDefaultMessages = 30;
// Around a message a page holds at most 10 + 1 + 10 = 21 messages; `count` plays no part in it.
constexpr int kAround = 10;
//! The message search: hits asked for, kept a chat and kept in all.
constexpr int kSearchHits = 100;
// With 5 hits a chat and 20 in all, it takes hits from at least four chats to fill the results.
constexpr int kHitsAChat = 5;
constexpr int kHitsShown = 20;
//! Files one look_at call reads, and the longest reading it shows.
constexpr int kFilesACall = 20;
// Applies to stored readings and new ones alike, so both are cut at the same length.
constexpr int kLookReadingLimit = 1500;

// A text parameter is optional unless the caller says otherwise; of the tools here, just the
// `chat` of read_chat asks for it to be required.
JsonSchema textParam(std::string description, bool required = false)
{
    return JsonSchema(JsonParameterType::String,
                      JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
}

//! \a value as text, trimmed; none when it is not a text or is blank.
std::optional<QString> givenText(const Json& args, const char* key)
{
    // The key is looked for before it is indexed, because a const object cannot add a missing
    // entry. A number or a list under the key counts as not given.
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(args[key].get<std::string>()).trimmed();
    // A blank text reads as absent, so callers fall back to their defaults: a `kind` of two spaces
    // lists "all" chats.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The content types a files-only read passes to the timeline. They have to stay in step with what
// the `only` parameter of read_chat promises the model: photos, voice notes, documents and videos.
QList<chat::ChatContentType> fileKinds()
{
    return {chat::ChatContentType::image, chat::ChatContentType::audio, chat::ChatContentType::file,
            chat::ChatContentType::video};
}

} // namespace research_tools_local

using namespace research_tools_local;

// Keeps the step in m_did and then shows it as progress. The step is kept even when no progress
// port is set.
void VarnelResearch::did(const QString& text)
{
    m_did << text;
    if (m_ports.progress)
        m_ports.progress(text);
}

// The plural port picks the form when there is one. Otherwise the ".other" text is used and its
// "{}" becomes the number, so "{} found" with 3 gives "3 found". With no text port either, the
// bare key comes back. Placeholders such as {room} and {words} are left for the caller to fill.
QString VarnelResearch::countedText(const QString& key, qint64 count) const
{
    if (m_ports.plural)
        return m_ports.plural(key, count);
    const QString other = m_ports.text ? m_ports.text(key + QStringLiteral(".other")) : key;
    return QString(other).replace(QStringLiteral("{}"), QString::number(count));
}

// Loads a single chat through chatsOf with a set of one, and gives none when the id is not in the
// result. The id is taken by value because the coroutine is suspended while loading and a
// reference could outlive its string.
Future<std::optional<VarnelListedChat>> VarnelResearch::chatOf(QString roomId) const
{
    Future<std::map<QString, VarnelListedChat>> loading = chatsOf(QSet<QString>{roomId});
    const std::map<QString, VarnelListedChat> loaded = co_await loading;
    const auto found = loaded.find(roomId);
    if (found == loaded.end())
        co_return std::nullopt;
    VarnelListedChat chat = found->second;
    // The name goes into headers, labels and progress lines, so it is brought onto one line here.
    // searchCall uses chatsOf directly and has to do the same for itself.
    chat.name = nameOnOneLine(chat.name);
    co_return chat;
}

// Turns the loose arguments into a chatList call. A missing or blank `kind` means "all", and a
// `page` that is not a whole number, such as "2" in quotes, means page 1.
Future<ToolAnswer> VarnelResearch::listChatsCall(Json args)
{
    const std::optional<QString> kind = givenText(args, "kind");
    const std::optional<QString> query = givenText(args, "query");
    const int page = args.contains("page") && args["page"].is_number_integer() ? args["page"].get<int>() : 1;
    Future<QString> listing = chatList(kind.value_or(QStringLiteral("all")), page, query);
    const QString text = co_await listing;
    // Recorded after the listing has arrived, so a listing that throws leaves no step behind.
    // Without a text port the key itself stands in.
    did(m_ports.text ? m_ports.text(QStringLiteral("varnel.research.listed")) : QStringLiteral("varnel.research.listed"));
    co_return ToolAnswer{dstd(text), {}};
}

// Resolves the chat and the anchor message first, reads one page, and then prepares, looks up
// readings, renders and counts. The footer is built last, from the handles of the rendered
// messages, so that the model can go on from either edge of the page.
Future<ToolAnswer> VarnelResearch::readChatCall(Json args)
{
    const QString roomId = roomOfHandle(varnelTextAt(args, "chat"));
    // Read as a double so that whole numbers and fractions are both accepted, then brought into 1
    // to 50: 12.7 gives 12, 0 gives 1 and 200 gives 50. Anything that is not a number gives 30.
    const int count = args.contains("count") && args["count"].is_number()
                          ? std::clamp(static_cast<int>(args["count"].get<double>()), 1, kMostMessages)
                          : kDefaultMessages;
    Future<std::optional<VarnelListedChat>> loading = chatOf(roomId);
    const std::optional<VarnelListedChat> chat = co_await loading;
    if (!chat)
        co_return ToolAnswer{"That chat is no longer in the inbox.", {}};
    // An absent `only` compares unequal to the text, so every value but "files" reads all kinds of
    // messages.
    const bool files = givenText(args, "only") == QStringLiteral("files");
    const std::optional<QString> around = givenText(args, "around");
    const std::optional<QString> before = givenText(args, "before");
    const std::optional<QString> after = givenText(args, "after");
    // A handle of another chat is refused before anything is read.
    std::optional<chat::ChatEvent> anchor;
    // When several anchors are given, `around` wins over `before`, and `before` over `after`; the
    // losing handles are not looked up. The branches that read the page below test in the same
    // order, so each finds the anchor that belongs to it. Change both together.
    if (around)
        anchor = messageInChat(*around, roomId);
    else if (before)
        anchor = messageInChat(*before, roomId);
    else if (after)
        anchor = messageInChat(*after, roomId);

    // Pages go on from their edge message in (time, id) order, so messages sharing its time
    // are neither skipped nor shown twice.
    const auto read = [this, roomId](int limit, bool older, const std::optional<chat::ChatEvent>& from,
                                     bool onlyFiles) -> Future<chat::TimelinePage> {
        // Without a timeline port the page is empty, and the call ends in the "Nothing there to
        // read" answer rather than in an error.
        if (!m_ports.timeline)
            return Future<chat::TimelinePage>::ready({});
        chat::TimelineOptions options;
        options.older = older;
        // Time and id go together: the time alone could not tell apart two messages sent at the
        // same moment. Without an anchor, the read starts from the end of the chat that `older`
        // implies.
        if (from) {
            options.from = from->serverTs();
            options.fromEventId = from->id();
        }
        if (onlyFiles)
            options.contentTypes = fileKinds();
        return m_ports.timeline(roomId, limit, std::move(options));
    };
    std::vector<chat::ChatEvent> events;
    bool older = false;
    bool newer = false;
    if (around) {
        // Passes false for files whatever `only` says, since the point of this read is what was
        // said around the message.
        Future<chat::TimelinePage> backwards = read(kAround, true, anchor, false);
        const chat::TimelinePage earlier = co_await backwards;
        Future<chat::TimelinePage> forwards = read(kAround, false, anchor, false);
        const chat::TimelinePage later = co_await forwards;
        events = earlier.events;
        // The anchor is put in by hand between the two pages, as the reads on either side start
        // beyond it. The order earlier, anchor, later keeps the conversation in sequence.
        events.push_back(*anchor);
        events.insert(events.end(), later.events.begin(), later.events.end());
        older = earlier.hasMore;
        newer = later.hasMore;
    } else if (before) {
        Future<chat::TimelinePage> reading = read(count, true, anchor, files);
        const chat::TimelinePage page = co_await reading;
        events = page.events;
        older = page.hasMore;
        // The anchor itself is newer than this page, so there is something newer without asking
        // the timeline. Only the older side depends on hasMore.
        newer = true;
    } else if (after) {
        Future<chat::TimelinePage> reading = read(count, false, anchor, files);
        const chat::TimelinePage page = co_await reading;
        events = page.events;
        // The mirror of the case above: the anchor lies before this page, so the older side is
        // known to hold something.
        older = true;
        newer = page.hasMore;
    } else if (givenText(args, "from") == QStringLiteral("oldest")) {
        // No anchor and reading forwards starts at the first message, so `older` stays false and
        // the footer offers only newer ones.
        Future<chat::TimelinePage> reading = read(count, false, std::nullopt, files);
        const chat::TimelinePage page = co_await reading;
        events = page.events;
        newer = page.hasMore;
    } else {
        // The default page is the latest messages, read backwards from the end; `newer` stays
        // false because nothing follows them.
        Future<chat::TimelinePage> reading = read(count, true, std::nullopt, files);
        const chat::TimelinePage page = co_await reading;
        events = page.events;
        older = page.hasMore;
    }

    // Awaited before the readings are looked up, so whatever the port does for these events is
    // finished by the time readingsOf runs.
    if (m_ports.prepare) {
        Future<void> preparing = m_ports.prepare(events);
        co_await preparing;
    }
    // Has to come before the rendering, which takes the events by move. After that, only
    // `rendered` describes the page.
    Future<std::map<QString, QString>> looking = readingsOf(events);
    const std::map<QString, QString> readings = co_await looking;
    const VarnelResearchRoom room{roomId, chat->name, chat->group};
    const VarnelRendered rendered = render(std::move(events), room, readings);

    const QSet<QString> one{roomId};
    std::map<QString, qint64> messages;
    std::map<QString, qint64> own;
    // These counts are for the whole chat, not for the page. A port that is not set leaves its map
    // empty, and the header then shows 0.
    if (m_ports.messageCounts) {
        Future<std::map<QString, qint64>> counting = m_ports.messageCounts(one);
        messages = co_await counting;
    }
    if (m_ports.ownMessageCounts) {
        Future<std::map<QString, qint64>> counting = m_ports.ownMessageCounts(one);
        own = co_await counting;
    }
    // Both sets are marked once the page has been read and rendered. A call that throws before
    // this leaves them as they were, while a page with nothing in it still counts as a read.
    m_readThisTurn.insert(roomId);
    m_read.insert(roomId);
    // The name goes in after the count, so in the fallback of countedText a "{}" inside a chat's
    // name is not mistaken for the place of the number.
    did(countedText(QStringLiteral("varnel.research.read"), rendered.count).replace(QStringLiteral("{room}"), chat->name));

    // Has to return before the footer, which dereferences the first and last handles of the
    // rendered page.
    if (rendered.count == 0)
        co_return ToolAnswer{dstd((files ? QStringLiteral("No files in ") : QStringLiteral("Nothing there to read in "))
                                  + chat->name + QLatin1Char('.')),
                             {}};
    const QString chatHandle = handleOf(roomId);
    // Repeats the filter in the suggested call. Without it, going on from a page of files would
    // switch to a page of all messages.
    const QString onlyPart = files ? QStringLiteral(", only: \"files\"") : QString();
    QStringList footer;
    // Older pages go on from the first message shown and newer ones from the last. For a page
    // running from m3 to m9, the footer offers before: "m3" and after: "m9".
    if (older)
        footer << QStringLiteral("Older: read_chat(chat: \"") + chatHandle + QStringLiteral("\", before: \"")
                      + *rendered.first + QLatin1Char('"') + onlyPart + QStringLiteral(").");
    if (newer)
        footer << QStringLiteral("Newer: read_chat(chat: \"") + chatHandle + QStringLiteral("\", after: \"")
                      + *rendered.last + QLatin1Char('"') + onlyPart + QStringLiteral(").");
    // Reached when neither side has more, which means that this one page held everything that was
    // asked for.
    if (footer.isEmpty())
        footer << (files ? QStringLiteral("Those are all its files.") : QStringLiteral("That is the whole chat."));
    // A chat missing from the counts is shown as having 0 messages.
    const auto countIn = [&roomId](const std::map<QString, qint64>& counts) {
        const auto found = counts.find(roomId);
        return found == counts.end() ? qint64(0) : found->second;
    };
    // Puts the header, the rendered messages and the footer together. A header reads like "Garden
    // (c2) · group of 5 · 120 messages, 14 yours".
    const QString text = chat->name + QStringLiteral(" (") + chatHandle + QStringLiteral(") · ")
                         + (chat->group ? QStringLiteral("group of ") + QString::number(chat->members)
                                        : QStringLiteral("one-to-one"))
                         + QStringLiteral(" · ") + QString::number(countIn(messages)) + QStringLiteral(" messages, ")
                         + QString::number(countIn(own)) + QStringLiteral(" yours\n") + rendered.text
                         + QStringLiteral("\n(") + QString::number(rendered.count)
                         + (files ? QStringLiteral(" files") : QStringLiteral(" messages")) + QStringLiteral(" shown. ")
                         + footer.join(QLatin1Char(' ')) + QLatin1Char(')');
    co_return ToolAnswer{dstd(text), {}};
}

// Searches once, thins the hits so that no chat crowds out the others, loads the messages behind
// the hits that remain, and renders them grouped by chat.
Future<ToolAnswer> VarnelResearch::searchCall(Json args)
{
    std::vector<QString> words;
    if (args.is_object() && args.contains("words") && args["words"].is_array()) {
        // Entries that are not texts and blank ones are dropped without failing the call: ["", 5,
        // " invoice "] searches for "invoice" alone.
        for (const Json& word : args["words"]) {
            if (!word.is_string())
                continue;
            const QString trimmed = QString::fromStdString(word.get<std::string>()).trimmed();
            if (!trimmed.isEmpty())
                words.push_back(trimmed);
        }
    }
    // Tested after the trimming, so a missing list, an empty one and one made up of blanks all end
    // here, before any search runs.
    if (words.empty())
        throw ToolValidationException({"`words` is empty."});
    // A chat named in the call takes precedence over m_allowed. With neither, the scope stays
    // empty as an optional, which is different from an empty set of chats.
    std::optional<QSet<QString>> scope;
    if (const std::optional<QString> chat = givenText(args, "chat"))
        scope = QSet<QString>{roomOfHandle(varnelTextAt(args, "chat"))};
    else if (!m_allowed.empty())
        scope = QSet<QString>(m_allowed.begin(), m_allowed.end());
    std::vector<chat::MessageSearchHit> hits;
    if (m_ports.searchHits) {
        Future<std::vector<chat::MessageSearchHit>> searching = m_ports.searchHits(words, kSearchHits, scope);
        hits = co_await searching;
    }
    // A few hits a chat, so the results show where else something turns up.
    std::map<QString, int> perChat;
    std::vector<chat::MessageSearchHit> kept;
    // Goes through the hits in the order the search gave them. The old count is compared before it
    // grows, so the first five of a chat (0 to 4) pass and the sixth is skipped, while later chats
    // still get their turn. With 12 hits in one chat and 3 in the next, 8 are kept.
    for (const chat::MessageSearchHit& hit : hits) {
        if (static_cast<int>(kept.size()) >= kHitsShown)
            break;
        if (perChat[hit.roomId]++ < kHitsAChat)
            kept.push_back(hit);
    }
    const QString joined = QStringList(words.begin(), words.end()).join(QStringLiteral(", "));
    // Reports the hits kept, not the number the search returned.
    did(countedText(QStringLiteral("varnel.research.searched"), static_cast<qint64>(kept.size()))
            .replace(QStringLiteral("{words}"), joined));
    if (kept.empty())
        co_return ToolAnswer{dstd(QStringLiteral("No message mentions any of: ") + joined + QLatin1Char('.')), {}};

    // Remembers the chats in the order their first message turns up. The map sorts by id, so going
    // through it instead would lose the best-first order.
    QStringList order;
    std::map<QString, std::vector<chat::ChatEvent>> groups;
    for (const chat::MessageSearchHit& hit : kept) {
        if (!m_ports.eventById)
            break;
        Future<std::optional<chat::ChatEvent>> loading = m_ports.eventById(hit.roomId, hit.eventId);
        const std::optional<chat::ChatEvent> event = co_await loading;
        // A hit whose message cannot be loaded is left out. Its chat enters the order only if
        // another of its messages loads, so no chat is listed without a message.
        if (!event)
            continue;
        // Tested before the line that adds the message, because indexing the map creates the entry
        // and the chat would then look already known.
        if (!groups.count(hit.roomId))
            order << hit.roomId;
        groups[hit.roomId].push_back(*event);
    }
    // Loads the details of all the chats in one go rather than one chat at a time inside the loop.
    Future<std::map<QString, VarnelListedChat>> loadingChats = chatsOf(QSet<QString>(order.begin(), order.end()));
    const std::map<QString, VarnelListedChat> chats = co_await loadingChats;
    QString text = QStringLiteral("Messages mentioning ") + joined + QStringLiteral(", best first:");
    for (const QString& roomId : order) {
        const auto chat = chats.find(roomId);
        // A chat that can no longer be loaded is dropped together with its messages.
        if (chat == chats.end())
            continue;
        Future<std::map<QString, QString>> looking = readingsOf(groups[roomId]);
        const std::map<QString, QString> readings = co_await looking;
        const QString name = nameOnOneLine(chat->second.name);
        const VarnelRendered rendered = render(groups[roomId], {roomId, name, chat->second.group}, readings, true);
        text += QStringLiteral("\n\n") + name + QStringLiteral(" (") + handleOf(roomId) + QStringLiteral(")\n")
                + rendered.text;
    }
    // The handles here are patterns, not real ones; the model fills in those shown in the results
    // above.
    text += QStringLiteral("\n\n(For what was said around one: read_chat(chat: \"c…\", around: \"m…\").)");
    co_return ToolAnswer{dstd(text), {}};
}

// Gives the answer for one message. The order of the checks decides what is charged: a stored
// reading comes first, then a message without a file, then the cap, and only a look that passes
// all three takes one of the request's openings. The handle is a copy, since lookAtCall starts
// several of these from a variable that ends with its loop step.
Future<QString> VarnelResearch::lookAtOne(QString handle)
{
    const chat::ChatEvent event = messageOfHandle(handle);
    const QString roomId = event.roomId();
    VarnelMessageFile file;
    // Without this port `file` keeps its defaults. The check for a missing file below is then
    // skipped too, and the message goes on to be opened.
    if (m_ports.fileOf) {
        Future<VarnelMessageFile> finding = m_ports.fileOf(event);
        file = co_await finding;
    }
    std::optional<VarnelListedChat> chat;
    {
        Future<std::optional<VarnelListedChat>> loading = chatOf(roomId);
        chat = co_await loading;
    }
    // The kind is noted before the file is read, so a look that the cap turns down, or one
    // answered from a stored reading, is noted as well.
    QSet<QString>& kinds = m_lookedAt[roomId];
    if (file.kind)
        kinds.insert(*file.kind);
    // Falls back to the chat's handle when the chat cannot be loaded, so the label still says
    // where the message is.
    const QString place = chat ? chat->name : handleOf(roomId);
    const QString label = handle.trimmed() + QStringLiteral(" (") + day(event.serverTs()) + QStringLiteral(", in ") + place
                          + QLatin1Char(')');
    // A file read before costs nothing.
    if (file.reading)
        co_return label + QStringLiteral(": ")
                  + cut(file.reading->empty() ? QStringLiteral("Nothing could be read from this file.")
                                              : QString::fromStdString(*file.reading),
                        kLookReadingLimit);
    // Returns before the counter, so pointing at a plain text message does not use up an opening.
    if (m_ports.fileOf && !file.kind)
        co_return label + QStringLiteral(" has no file to look inside; its words are what you read.");
    // Tested and counted in one step, before the reading starts: looks running together
    // never open more than the cap.
    if (m_filesOpened >= kVarnelDesignFileCap)
        co_return label + QStringLiteral(": not opened, since this request has opened as many files as it can. Work from "
                                         "what you have.");
    // No co_await may come between the test and this line. With one opening left and two looks
    // running, the first takes it here and the second then meets the cap. The opening is not given
    // back if the reading turns out empty or throws.
    ++m_filesOpened;
    const QString looking = m_ports.text ? m_ports.text(QStringLiteral("varnel.research.looking")) : QString();
    // Goes straight to the progress port and not through did(), so m_did keeps the finished look
    // and not its start.
    if (m_ports.progress && !looking.isEmpty())
        m_ports.progress(QString(looking).replace(QStringLiteral("{room}"), place));
    std::string text;
    // Without this port the text stays empty and gives the same "Nothing could be read" answer as
    // a file that yields nothing.
    if (m_ports.lookAt) {
        Future<std::string> reading = m_ports.lookAt(event);
        text = co_await reading;
    }
    if (m_ports.text)
        did(m_ports.text(QStringLiteral("varnel.research.looked")).replace(QStringLiteral("{room}"), place));
    co_return label + QStringLiteral(": ")
              + cut(text.empty() ? QStringLiteral("Nothing could be read from this file.") : QString::fromStdString(text),
                    kLookReadingLimit);
}

// Starts a look for each handle, waits for them together and ends with how many files can still be
// opened.
Future<ToolAnswer> VarnelResearch::lookAtCall(Json args)
{
    std::vector<Future<QString>> looks;
    if (args.is_object() && args.contains("messages") && args["messages"].is_array()) {
        for (const Json& entry : args["messages"]) {
            // Entries past the twentieth are left out without an error: of 23 handles, the first
            // 20 are looked at.
            if (static_cast<int>(looks.size()) >= kFilesACall)
                break;
            // An entry that is not a text is turned into its JSON form, so a number 7 becomes the
            // handle "7" and is resolved or refused like the others.
            const QString handle = entry.is_string() ? QString::fromStdString(entry.get<std::string>())
                                                     : QString::fromStdString(entry.dump());
            // Each look starts at once; a handle that names nothing fails the call once
            // the others are done.
            looks.push_back(lookAtOne(handle));
        }
    }
    if (looks.empty())
        throw ToolValidationException({"`messages` is empty."});
    Future<std::vector<QString>> all = async::whenAll(std::move(looks));
    const std::vector<QString> readings = co_await all;
    // Counted after all the looks have finished, so it includes the files this call opened. Each
    // reading begins with its own label, which tells the model which message it belongs to.
    const QString text = QStringList(readings.begin(), readings.end()).join(QStringLiteral("\n\n")) + QStringLiteral("\n(")
                         + QString::number(std::max(0, kVarnelDesignFileCap - m_filesOpened))
                         + QStringLiteral(" more files can be opened for this request.)");
    co_return ToolAnswer{dstd(text), {}};
}

// Builds the reading tools. Their handlers keep a plain pointer to this object, so it has to
// outlive the tools it hands out.
std::vector<DorvikLlmTool> VarnelResearch::tools()
{
    std::vector<DorvikLlmTool> out;
    // Gives the tools one shape: a name, a description, parameters and the member that does the
    // work. `out` is captured by reference, which holds because the helper is used only while this
    // function runs.
    const auto budgetedTool = [this, &out](const char* name, std::string description, DorvikLlmTool::Properties parameters,
                                           Future<ToolAnswer> (VarnelResearch::*call)(Json)) {
        DorvikLlmTool::Options options;
        options.parameters = std::move(parameters);
        out.emplace_back(
            name, std::move(description),
            [this, name = std::string(name), call](const std::string&, const std::optional<Json>& arguments,
                                                   const ToolPreviewCallback&,
                                                   const ConversationPtr& conversation) -> Future<ToolAnswer> {
                // A call without arguments becomes an empty object, so the members can look keys
                // up without testing for it.
                const Json args = arguments.value_or(Json::object());
                // The work is handed to budgeted() unstarted, as a closure with its own copy of
                // the arguments. A new reading tool added through this helper comes under the same
                // budget.
                return budgeted(name, args, conversation, [this, args, call] { return (this->*call)(args); });
            },
            std::move(options));
    };
    budgetedTool("list_chats",
                 "List the user's chats, most recently active first, a page at a time: each with its handle, size, how "
                 "much the user writes in it, and what extraction has already read in it. The brief already holds the "
                 "first page.",
                 DorvikLlmTool::Properties{
                     {"kind", JsonSchema(JsonParameterType::String,
                                         JsonSchema::Fields()
                                             .withDescription("Optional. Which chats: all of them (the default), "
                                                              "one-to-one chats or groups.")
                                             .withEnum({"all", "one_to_one", "groups"}))},
                     {"query", textParam("Optional. A name or number to find chats by, including chats the list hides.")},
                     {"page", JsonSchema(JsonParameterType::Integer,
                                         JsonSchema::Fields().withDescription("Optional. The page to list, from 1."))},
                 },
                 &VarnelResearch::listChatsCall);
    // The 50, 30 and 10 in these texts are written out by hand. They have to follow kMostMessages,
    // kDefaultMessages and kAround when those change.
    budgetedTool(
        "read_chat",
        "Read one chat a page at a time, oldest first within the page: its latest messages, its oldest, the ones before "
        "or after a message you have seen, or the ones around one. With `only` set to files, just its photos, voice "
        "notes, documents and videos, which reaches months back in one page. The footer says how to read on.",
        DorvikLlmTool::Properties{
            {"chat", textParam("The chat's handle, such as \"c2\".", true)},
            {"from", JsonSchema(JsonParameterType::String,
                                JsonSchema::Fields()
                                    .withDescription("Optional. Start from the latest messages (the default) or the "
                                                     "oldest. Ignored with `before`, `after` or `around`.")
                                    .withEnum({"latest", "oldest"}))},
            {"count", JsonSchema(JsonParameterType::Integer,
                                 JsonSchema::Fields().withDescription(
                                     "Optional. How many messages, at most 50. Defaults to 30."))},
            {"before", textParam("Optional. A message handle: read the messages before it.")},
            {"after", textParam("Optional. A message handle: read the messages after it.")},
            {"around", textParam("Optional. A message handle: read the 10 messages either side of it.")},
            {"only", JsonSchema(JsonParameterType::String,
                                JsonSchema::Fields()
                                    .withDescription("Optional. Read only the messages that carry a file. Ignored with "
                                                     "`around`.")
                                    .withEnum({"files"}))},
        },
        &VarnelResearch::readChatCall);
    // The schema asks for at least one word, but an entry may still be blank, so searchCall checks
    // again after trimming.
    budgetedTool(
        "search_messages",
        "Find messages that mention any of a few words, across every chat or in one, grouped by chat with the best "
        "matches first. It searches what people wrote, not what is inside photos or files, and matches parts of words "
        "written the same way: deliver finds delivered, but another spelling or script does not. A few hits per chat at "
        "most, so the results show where else something turns up.",
        DorvikLlmTool::Properties{
            {"words", JsonSchema::array(JsonSchema(JsonParameterType::String),
                                       JsonSchema::ArrayFields()
                                           .withDescription("Words or short phrases the messages would contain, such "
                                                            "as amounts, the trade's words for orders, payments and "
                                                            "stages, or product and place names.")
                                           .withMinItems(1)
                                           .withRequired())},
            {"chat", textParam("Optional. A chat handle to search only that chat.")},
        },
        &VarnelResearch::searchCall);
    // The schema takes its upper limit from kFilesACall, while the 20 in the two descriptions is
    // plain text and has to be changed along with it.
    budgetedTool(
        "look_at",
        "Look inside photos, documents and voice notes you saw in a chat: what a photo shows and says, what a document "
        "says, what a voice note says. Up to 20 files a call, read at once, and several calls can go in one step. A file "
        "the app has already read costs nothing and its reading shows beside its message when you read the chat. The "
        "result says how many files this request can still open for the first time.",
        DorvikLlmTool::Properties{
            {"messages", JsonSchema::array(JsonSchema(JsonParameterType::String),
                                          JsonSchema::ArrayFields()
                                              .withDescription("Handles of the messages with the files, at most 20.")
                                              .withMinItems(1)
                                              .withMaxItems(kFilesACall)
                                              .withRequired())},
        },
        &VarnelResearch::lookAtCall);
    return out;
}

// Stands apart from tools() and does not go through the budget, so keeping or rereading notes is
// not counted as reading.
DorvikLlmTool VarnelResearch::notesTool()
{
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"notes", textParam("Optional. All your notes, replacing the ones before.")},
    };
    return DorvikLlmTool(
        "notes",
        "Keep your own notes on this request: what you have seen and where, what you looked for and did not find, what "
        "the user answered, what you still doubt. They are kept across turns and when your conversation starts over. "
        "Each call replaces them; without `notes` it returns them.",
        [this](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
               const ConversationPtr&) -> Future<ToolAnswer> {
            // Missing arguments, a missing `notes` and a blank one are treated alike: they read
            // the notes back and leave them unchanged.
            const QString text = arguments ? varnelTextAt(*arguments, "notes").trimmed() : QString();
            // Without notes to keep, the call reads the ones kept.
            if (text.isEmpty())
                return Future<ToolAnswer>::ready(ToolAnswer{m_notes ? dstd(*m_notes) : "No notes yet.", {}});
            // Replaces the whole text and adds nothing to it, so the model has to send again
            // whatever it wants to keep.
            m_notes = text;
            return Future<ToolAnswer>::ready(ToolAnswer{"Noted.", {}});
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
