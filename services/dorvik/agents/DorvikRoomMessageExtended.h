#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/models/DorvikRoomMessage.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {

class DorvikLlmConversation;
class DorvikRoomMessageExtended;

using RoomMessagePtr = std::shared_ptr<const DorvikRoomMessageExtended>;

//! \brief The chat messages a model conversation was shown inside tool results, by event id,
//! so that the model can name them later although they never became conversation
//! messages. One per conversation; a later entry for an event replaces the earlier one.
struct DorvikMessageRegistry
{
    std::map<QString, RoomMessagePtr> messages;
    //! The oldest event of each page of a room that was shown, under (room id, its time in
    //! milliseconds since the epoch): a read that continues from that time continues from
    //! that event, so messages sharing its time are neither skipped nor shown twice.
    std::map<std::pair<QString, qint64>, QString> pageEdges;

    void clear()
    {
        messages.clear();
        pageEdges.clear();
    }
};

//! \brief A user message of a model conversation that stands for one chat message: its
//! text is the chat message in the prompt text form, and it keeps the chat event it was
//! rendered from, which the drafting pipeline and the media tools read (sender, room,
//! files, time). The model names it by the event's id.
class DorvikRoomMessageExtended final : public DorvikLlmMessage
{
public:
    //! A user message with a new id and one text part, \a rendered: \a event written in
    //! the `chat_message` text form by the chat renderer.
    DorvikRoomMessageExtended(chat::ChatEventPtr event, std::string rendered);

    const chat::ChatEventPtr& event() const { return m_event; }

    //! The messages of \a events (in any order) for the signed-in chat user \a userId,
    //! oldest first, rendered with \a sources and \a options; events the renderer skips
    //! (reactions, notices, stickers) give none. Each message gets a new id.
    static std::vector<std::shared_ptr<DorvikRoomMessageExtended>> fromChatEvents(
        std::vector<chat::ChatEventPtr> events, const QString& userId,
                                                      const DorvikRoomMessage::Sources& sources,
                                                      const DorvikRoomMessage::Options& options = {});

    //! The messages the model can name in \a conversation: its own chat messages and those
    //! of \a registry, one per event id (a conversation message wins, a later one over an
    //! earlier), oldest first.
    static std::vector<RoomMessagePtr> addressable(const DorvikLlmConversation& conversation,
                                                   const DorvikMessageRegistry& registry);
    //! The event ids of addressable(), in its order.
    static std::vector<QString> availableIds(const DorvikLlmConversation& conversation,
                                             const DorvikMessageRegistry& registry);
    //! The event of id \a id (compared exactly): the first conversation message's, else the
    //! registry's; none when neither holds it.
    static chat::ChatEventPtr findEvent(const DorvikLlmConversation& conversation, const QString& id,
                                        const DorvikMessageRegistry& registry);

private:
    chat::ChatEventPtr m_event;
};

} // namespace pellum::dorvik
