#include "services/dorvik/agents/DorvikRoomMessageExtended.h"

#include "services/dorvik/models/DorvikUuid.h"

namespace pellum::dorvik {

DorvikRoomMessageExtended::DorvikRoomMessageExtended(chat::ChatEventPtr event, std::string rendered)
    : DorvikLlmMessage(DorvikLlmMessageRole::user, newUuidV4(), {TextPart::make(std::move(rendered))}),
      m_event(std::move(event))
{
}

} // namespace pellum::dorvik
