/*
 * Ties model messages to the chat events they were rendered from and resolves event ids back to
 * them. Events are sorted, rendered and paired with their text by id; later look-ups draw on two
 * sources, the conversation's own messages and the registry filled from tool results. The id list
 * is built from the merged view, while a single look-up searches the two sources directly.
 */
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"

#include "core/utils/LocalTimes.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <algorithm>

namespace pellum::dorvik {

namespace {

bool olderFirst(const chat::ChatEventPtr& a, const chat::ChatEventPtr& b)
{
    return a->serverTs() < b->serverTs();
}

} // namespace

DorvikRoomMessageExtended::DorvikRoomMessageExtended(chat::ChatEventPtr event, std::string rendered)
    : DorvikLlmMessage(DorvikLlmMessageRole::user, newUuidV4(), {TextPart::make(std::move(rendered))}),
      m_event(std::move(event))
{
}

std::vector<std::shared_ptr<DorvikRoomMessageExtended>> DorvikRoomMessageExtended::fromChatEvents(
    std::vector<chat::ChatEventPtr> events,
                                                                      const QString& userId,
                                                                      const DorvikRoomMessage::Sources& sources,
                                                                      const DorvikRoomMessage::Options& options)
{
    // Nulls must go first, because the sort and the id map below dereference every event.
    std::erase(events, nullptr);
    // The stable sort leaves events with the same server time in the order the caller gave them.
    std::stable_sort(events.begin(), events.end(), olderFirst);
    // Leads from a rendered message's id back to its event; if an id occurs twice, the event later
    // in the sorted order is kept.
    std::map<QString, chat::ChatEventPtr> byId;
    for (const chat::ChatEventPtr& event : events)
        byId.insert_or_assign(event->id(), event);

    std::vector<std::shared_ptr<DorvikRoomMessageExtended>> out;
    const utils::LocalTimes localTimes;
    for (const DorvikRoomMessage& rendered : DorvikRoomMessage::fromChatEvents(events, userId, sources, options)) {
        const auto found = byId.find(rendered.id());
        // A rendered message whose id belongs to none of the given events is dropped, so each
        // result has an event.
        if (found == byId.end())
            continue;
        out.push_back(
            std::make_shared<DorvikRoomMessageExtended>(found->second, rendered.toString(localTimes).toStdString()));
    }
    return out;
}

std::vector<RoomMessagePtr> DorvikRoomMessageExtended::addressable(const DorvikLlmConversation& conversation,
                                                                   const DorvikMessageRegistry& registry)
{
    // Starts from a copy of the registry and writes conversation messages over it, which is what
    // gives them precedence.
    std::map<QString, RoomMessagePtr> byId = registry.messages;
    for (const MessagePtr& message : conversation.messages) {
        // Reading the id beside std::move(chat) is fine in either order of evaluation: the move is
        // only a cast, and the pointer is taken inside insert_or_assign.
        if (auto chat = std::dynamic_pointer_cast<const DorvikRoomMessageExtended>(message); chat && chat->event())
            byId.insert_or_assign(chat->event()->id(), std::move(chat));
    }
    std::vector<RoomMessagePtr> out;
    out.reserve(byId.size());
    for (auto& [id, message] : byId) {
        if (message && message->event())
            out.push_back(message);
    }
    // The map yields messages by id, so the order in time has to be made here; messages with equal
    // times stay in id order.
    std::stable_sort(out.begin(), out.end(), [](const RoomMessagePtr& a, const RoomMessagePtr& b) {
        return a->event()->serverTs() < b->event()->serverTs();
    });
    return out;
}

std::vector<QString> DorvikRoomMessageExtended::availableIds(const DorvikLlmConversation& conversation,
                                                             const DorvikMessageRegistry& registry)
{
    std::vector<QString> ids;
    for (const RoomMessagePtr& message : addressable(conversation, registry))
        ids.push_back(message->event()->id());
    return ids;
}

chat::ChatEventPtr DorvikRoomMessageExtended::findEvent(const DorvikLlmConversation& conversation, const QString& id,
                                                        const DorvikMessageRegistry& registry)
{
    for (const MessagePtr& message : conversation.messages) {
        // The cast gives null for other kinds of message, which are passed over.
        const auto* chat = dynamic_cast<const DorvikRoomMessageExtended*>(message.get());
        if (chat && chat->event() && chat->event()->id() == id)
            return chat->event();
    }
    // A registry entry holding a null pointer counts as not found.
    if (const auto found = registry.messages.find(id); found != registry.messages.end() && found->second)
        return found->second->event();
    return nullptr;
}

} // namespace pellum::dorvik
