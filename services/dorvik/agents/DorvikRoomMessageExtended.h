#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/models/DorvikLlmMessage.h"

#include <memory>
#include <string>

namespace pellum::dorvik {

//! \brief A user message of a model conversation that stands for one chat message: its
//! text is the chat message in the prompt text form, and it keeps the chat event it was
//! rendered from, which the drafting pipeline reads (sender, room, files, time).
class DorvikRoomMessageExtended final : public DorvikLlmMessage
{
public:
    //! A user message with a new id and one text part, \a rendered: \a event written in
    //! the `chat_message` text form by the chat renderer.
    DorvikRoomMessageExtended(chat::ChatEventPtr event, std::string rendered);

    const chat::ChatEventPtr& event() const { return m_event; }

private:
    chat::ChatEventPtr m_event;
};

using RoomMessagePtr = std::shared_ptr<const DorvikRoomMessageExtended>;

} // namespace pellum::dorvik
