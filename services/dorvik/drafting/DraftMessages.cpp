#include "services/dorvik/drafting/DraftMessages.h"

namespace pellum::dorvik {

DraftMessages::DraftMessages(const std::vector<RoomMessagePtr>& messages)
{
    for (const RoomMessagePtr& message : messages)
        if (message && message->event())
            add(message->event()->id().toStdString(), message);
}

void DraftMessages::add(const std::string& id, RoomMessagePtr message)
{
    const auto [at, added] = m_index.emplace(id, m_entries.size());
    if (added)
        m_entries.emplace_back(id, std::move(message));
    else
        m_entries[at->second].second = std::move(message);
}

RoomMessagePtr DraftMessages::find(const std::string& id) const
{
    const auto at = m_index.find(id);
    return at == m_index.end() ? nullptr : m_entries[at->second].second;
}

chat::ChatEventPtr DraftMessages::eventOf(const std::string& id) const
{
    const RoomMessagePtr message = find(id);
    return message ? message->event() : nullptr;
}

} // namespace pellum::dorvik
