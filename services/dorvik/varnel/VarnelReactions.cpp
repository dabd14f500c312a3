// What the screens around the assistant call: ratings of answers, chats attached as
// context, chat messages attached to the next message, and sending a record found by the
// assistant into a chat.
#include "services/dorvik/varnel/VarnelReactions.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/utils/TextFormat.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/dorvik/varnel/VarnelTurn.h"
#include "services/files/models/RemoteFile.h"

#include <algorithm>
#include <set>

namespace pellum::dorvik::varnel {

// Sums up the assistant messages that carry traceId; a message without a trace id compares unequal
// and is skipped. Tool names go in once, in order of first use, so calls of a, b and a give {a,
// b}. One message with non-empty content is enough for hasText.
std::pair<std::string, std::vector<std::string>> VarnelTurn::answerOf(const std::vector<MessagePtr>& messages,
                                                                      const std::string& traceId)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    bool hasText = false;
    for (const MessagePtr& message : messages) {
        if (!message || message->role() != DorvikLlmMessageRole::assistant || message->traceId != traceId)
            continue;
        const std::optional<std::string_view> content = message->contentView();
        if (content && !content->empty())
            hasText = true;
        for (const ToolCallPtr& call : message->toolCalls()) {
            if (call && seen.insert(call->name).second)
                names.push_back(call->name);
        }
    }
    return {answerKind(names, hasText), names};
}

namespace varnel_reactions_local {

// Takes its arguments by value: the coroutine frame then holds the shared file, which outlives the
// suspended download even when the closure that started it is gone.
Future<std::optional<QString>> downloadedCopy(std::shared_ptr<files::RemoteFile> file, files::FileStorage storage)
{
    Future<bool> fetching = file->download(std::move(storage));
    const bool fetched = co_await fetching;
    if (!fetched || !file->localFile)
        co_return std::nullopt;
    co_return file->localFile;
}

} // namespace varnel_reactions_local

// Nothing is fetched here; the download starts when the returned closure is called. The shared_ptr
// keeps that closure copyable, as std::function needs, and lets its copies work on the same
// RemoteFile.
VarnelShareFile varnelShareFileOf(files::RemoteFile file, files::FileStorage storage)
{
    auto held = std::make_shared<files::RemoteFile>(std::move(file));
    return {held->path, [held, storage] { return varnel_reactions_local::downloadedCopy(held, storage); }};
}

VarnelReactions::VarnelReactions(VarnelReactionsPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // Checks m_ports, since ports has been moved from by now. analytics, analyticsConsent and
    // share may stay unset and are tested where they are used.
    requirePorts("VarnelReactions", {{"conversation", bool(m_ports.conversation)},
                                     {"turnCount", bool(m_ports.turnCount)},
                                     {"notify", bool(m_ports.notify)}});
}

VarnelReactions::~VarnelReactions() = default;

// Does not call notify, so a caller that wants the screens updated has to tell them itself.
void VarnelReactions::resetConversation()
{
    m_ratings.clear();
    m_contextRooms.clear();
    m_attachedEvents.clear();
}

// Without a conversation nothing is stored and notify is not called. Otherwise the rating is
// stored before notify, so a screen that then asks ratingOf gets the new value.
void VarnelReactions::rateAnswer(const std::string& traceId, const std::optional<QString>& feedback,
                                 const std::optional<QString>& reason, bool up)
{
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation)
        return;
    // Has to be read before the next line writes the entry, or is_change would be true for a first
    // rating too. It tells that a rating existed, not that it differed: up followed by up also
    // gives true.
    const bool wasRated = m_ratings.count(traceId) > 0;
    m_ratings[traceId] = up ? QStringLiteral("up") : QStringLiteral("down");
    if (m_ports.analytics) {
        const auto [kind, tools] = VarnelTurn::answerOf(conversation->messages, traceId);
        Json properties = Json::object();
        properties["rating"] = up ? "up" : "down";
        properties["rated_kind"] = kind;
        properties["tool_names"] = tools;
        properties["is_change"] = wasRated;
        properties["turn_count"] = m_ports.turnCount();
        if (!up)
            properties["reason"] = reason ? reason->toStdString() : std::string("none");
        // Consent is asked again for each rating that has feedback. The cut is made on the QString
        // before it becomes UTF-8, so the text sent can be longer than 500 bytes.
        if (feedback && m_ports.analyticsConsent && m_ports.analyticsConsent())
            properties["feedback_text"] = utils::TextFormat::leftUnits(*feedback, 500).toStdString();
        properties["$ai_session_id"] = conversation->id;
        properties["$ai_trace_id"] = traceId;
        m_ports.analytics->track("ai_response_rated", properties);
    }
    m_ports.notify();
}

std::optional<QString> VarnelReactions::ratingOf(const std::string& traceId) const
{
    const auto found = m_ratings.find(traceId);
    return found == m_ratings.end() ? std::nullopt : std::optional<QString>(found->second);
}

std::optional<std::string> VarnelReactions::lastAnswerTraceId() const
{
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation)
        return std::nullopt;
    const auto& messages = conversation->messages;
    // Goes from the newest message back and passes over assistant messages without a trace id, so
    // an older answer can be the one returned.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (*it && (*it)->role() == DorvikLlmMessageRole::assistant && (*it)->traceId)
            return (*it)->traceId;
    }
    return std::nullopt;
}

std::optional<std::string> VarnelReactions::traceOfResult(const RecordSearch& search) const
{
    const ConversationPtr conversation = m_ports.conversation();
    if (!conversation)
        return std::nullopt;
    for (const MessagePtr& message : conversation->messages) {
        if (!message || message->role() != DorvikLlmMessageRole::assistant)
            continue;
        for (const auto& call : message->toolCalls()) {
            // The pointer form of any_cast gives null for a result of another type instead of
            // throwing, so such calls are simply passed over.
            const auto* result = call ? std::any_cast<RecordSearch>(&call->result) : nullptr;
            if (result && result->id() == search.id())
                return message->traceId;
        }
    }
    return std::nullopt;
}

void VarnelReactions::setContextRooms(const std::vector<chat::ChatRoom>& rooms)
{
    m_contextRooms.clear();
    std::set<QString> ids;
    for (const chat::ChatRoom& room : rooms) {
        // Of rooms with the same id the first is kept, at its place in the given order.
        if (ids.insert(room.id()).second)
            m_contextRooms.push_back(room);
    }
    m_ports.notify();
}

void VarnelReactions::removeContextRoom(const QString& roomId)
{
    const auto removed = std::erase_if(m_contextRooms, [&](const chat::ChatRoom& room) { return room.id() == roomId; });
    if (removed)
        m_ports.notify();
}

void VarnelReactions::clearContextRooms()
{
    if (m_contextRooms.empty())
        return;
    m_contextRooms.clear();
    m_ports.notify();
}

// With {a, b} attached, attaching a newer a and c gives {a, b, c} with the newer a in front. A
// known event gets a new object, so a pointer handed out earlier keeps the value it had.
void VarnelReactions::attachEvents(const std::vector<chat::ChatEvent>& events)
{
    for (const chat::ChatEvent& event : events) {
        auto known = std::find_if(m_attachedEvents.begin(), m_attachedEvents.end(),
                                  [&](const chat::ChatEventPtr& e) { return e->id() == event.id(); });
        if (known != m_attachedEvents.end())
            *known = std::make_shared<chat::ChatEvent>(event);
        else
            m_attachedEvents.push_back(std::make_shared<chat::ChatEvent>(event));
    }
    m_ports.notify();
}

void VarnelReactions::removeEvents(const std::vector<chat::ChatEvent>& events)
{
    for (const chat::ChatEvent& event : events) {
        std::erase_if(m_attachedEvents, [&](const chat::ChatEventPtr& e) { return e->id() == event.id(); });
    }
    m_ports.notify();
}

void VarnelReactions::clearAllEvents()
{
    m_attachedEvents.clear();
    m_ports.notify();
}

// Downloads the files before it sends the first one, so a failed or late download leaves the chat
// untouched. The arguments are taken by value because references could dangle while the coroutine
// is suspended.
Future<void> VarnelReactions::shareRecordToRoom(VarnelShareRecord record, QString roomId)
{
    if (!record.reviewed)
        throw StateError("Record " + record.uid.toStdString() + " is not reviewed yet");
    const VarnelSharePorts& share = m_ports.share;
    if (!share.sendAttachment || !share.sendText)
        throw StateError("Records cannot be sent to chats here");
    const QString text = record.shareText.trimmed();
    std::vector<QString> localPaths;
    for (const VarnelShareFile& file : record.files) {
        std::optional<QString> local;
        try {
            if (!file.download)
                throw StateError("no download");
            // The limit holds for one file, not for their sum: three files may take up to three
            // times as long.
            Future<std::optional<QString>> downloading = async::withTimeout(
                file.download(), std::chrono::duration_cast<std::chrono::milliseconds>(m_ports.shareDownloadLimit),
                "download timed out");
            local = co_await guarded(this, downloading);
        } catch (const async::OwnerGoneError&) {
            // Passed on unchanged, ahead of the catch-all, which would otherwise report the
            // owner's end as a failed download.
            throw;
        } catch (...) {
            local.reset();
        }
        if (!local || local->isEmpty())
            throw StateError("Could not download " + file.storagePath.toStdString());
        localPaths.push_back(*local);
    }
    if (text.isEmpty() && localPaths.empty())
        throw StateError("Record " + record.uid.toStdString() + " has nothing to share");
    // One file with text asks supportsCaption, if set. Two files with text do not ask, and the
    // text follows as its own message. One file without text gets true unasked, which changes
    // nothing, as the text passed on is empty.
    bool caption = localPaths.size() == 1 && text.isEmpty();
    if (localPaths.size() == 1 && !text.isEmpty() && share.supportsCaption) {
        Future<bool> asking = share.supportsCaption(roomId, localPaths.front());
        caption = co_await guarded(this, asking);
    }
    std::vector<Future<void>> sends;
    for (const QString& path : localPaths)
        sends.push_back(share.sendAttachment(roomId, path, caption ? text : QString()));
    if (!sends.empty()) {
        Future<void> all = async::whenAll(std::move(sends));
        co_await guarded(this, all);
    }
    // Starts after the attachments have been awaited, so the text follows the files; with no files
    // it is the only message.
    if (!text.isEmpty() && !caption) {
        Future<void> sending = share.sendText(roomId, text);
        co_await guarded(this, sending);
    }
}

} // namespace pellum::dorvik::varnel
