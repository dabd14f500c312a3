// What the screens around the assistant call: ratings of answers, a new chat, the closed
// surface, chats attached as context, chat messages attached to the next message, and
// sending a record found by the assistant into a chat.
#include "services/dorvik/varnel/VarnelController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/utils/TextFormat.h"
#include "core/errors/Errors.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelTurn.h"
#include "services/files/models/RemoteFile.h"

#include <set>

namespace pellum::dorvik::varnel {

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

Future<std::optional<QString>> downloadedCopy(std::shared_ptr<files::RemoteFile> file, files::FileStorage storage)
{
    Future<bool> fetching = file->download(std::move(storage));
    const bool fetched = co_await fetching;
    if (!fetched || !file->localFile)
        co_return std::nullopt;
    co_return file->localFile;
}

} // namespace varnel_reactions_local

VarnelShareFile varnelShareFileOf(files::RemoteFile file, files::FileStorage storage)
{
    auto held = std::make_shared<files::RemoteFile>(std::move(file));
    return {held->path, [held, storage] { return varnel_reactions_local::downloadedCopy(held, storage); }};
}

void VarnelController::rateAnswer(const std::string& traceId, const std::optional<QString>& feedback,
                                  const std::optional<QString>& reason, bool up)
{
    if (m_run.status != VarnelStatus::active)
        return;
    const bool wasRated = m_conv.ratings.count(traceId) > 0;
    m_conv.ratings[traceId] = up ? QStringLiteral("up") : QStringLiteral("down");
    if (m_ports.analytics && m_conversation) {
        const auto [kind, tools] = VarnelTurn::answerOf(m_conversation->messages, traceId);
        Json properties = Json::object();
        properties["rating"] = up ? "up" : "down";
        properties["rated_kind"] = kind;
        properties["tool_names"] = tools;
        properties["is_change"] = wasRated;
        properties["turn_count"] = m_conv.turnCount;
        if (!up)
            properties["reason"] = reason ? reason->toStdString() : std::string("none");
        if (feedback)
            properties["feedback_text"] = utils::TextFormat::leftUnits(*feedback, 500).toStdString();
        properties["$ai_session_id"] = m_conversation->id;
        properties["$ai_trace_id"] = traceId;
        m_ports.analytics->track("ai_response_rated", properties);
    }
    notify();
}

std::optional<QString> VarnelController::ratingOf(const std::string& traceId) const
{
    const auto found = m_conv.ratings.find(traceId);
    return found == m_conv.ratings.end() ? std::nullopt : std::optional<QString>(found->second);
}

std::optional<std::string> VarnelController::lastAnswerTraceId() const
{
    if (m_run.status != VarnelStatus::active || !m_conversation)
        return std::nullopt;
    const auto& messages = m_conversation->messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (*it && (*it)->role() == DorvikLlmMessageRole::assistant && (*it)->traceId)
            return (*it)->traceId;
    }
    return std::nullopt;
}

void VarnelController::startNewChat()
{
    if (m_run.status == VarnelStatus::active && hasUserMessages() && m_ports.analytics) {
        const std::optional<std::string> trace = lastAnswerTraceId();
        Json properties = Json::object();
        properties["turn_count"] = m_conv.turnCount;
        properties["was_running"] = m_run.isRunning;
        properties["had_pending_decision"] = m_conv.pendingQuestion.has_value();
        properties["had_unsent_text"] = !m_kept.inputText.trimmed().isEmpty();
        properties["had_error"] = m_kept.sendError.has_value();
        const std::optional<QString> rating = trace ? ratingOf(*trace) : std::nullopt;
        properties["last_rating"] = rating ? Json(rating->toStdString()) : Json();
        properties["$ai_session_id"] = m_conversation->id;
        properties["$ai_trace_id"] = trace ? Json(*trace) : Json();
        m_ports.analytics->track("ai_conversation_reset", properties);
    }
    newConversation();
}

void VarnelController::setContextRooms(const std::vector<chat::ChatRoom>& rooms)
{
    m_conv.contextRooms.clear();
    std::set<QString> ids;
    for (const chat::ChatRoom& room : rooms) {
        if (ids.insert(room.id()).second)
            m_conv.contextRooms.push_back(room);
    }
    notify();
}

void VarnelController::removeContextRoom(const QString& roomId)
{
    const auto removed =
        std::erase_if(m_conv.contextRooms, [&](const chat::ChatRoom& room) { return room.id() == roomId; });
    if (removed)
        notify();
}

void VarnelController::clearContextRooms()
{
    if (m_conv.contextRooms.empty())
        return;
    m_conv.contextRooms.clear();
    notify();
}

Future<void> VarnelController::shareRecordToRoom(VarnelShareRecord record, QString roomId)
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
            Future<std::optional<QString>> downloading = async::withTimeout(
                file.download(), std::chrono::duration_cast<std::chrono::milliseconds>(m_ports.shareDownloadLimit),
                "download timed out");
            local = co_await guarded(this, downloading);
        } catch (const async::OwnerGoneError&) {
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
    if (!text.isEmpty() && !caption) {
        Future<void> sending = share.sendText(roomId, text);
        co_await guarded(this, sending);
    }
}

} // namespace pellum::dorvik::varnel
