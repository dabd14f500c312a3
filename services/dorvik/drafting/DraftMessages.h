#pragma once

#include "services/dorvik/agents/DorvikRoomMessageExtended.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! \brief The chat messages of one drafting call by event id, in the order they were
//! added: what the model was shown, each with its chat event.
class DraftMessages
{
public:
    using Entry = std::pair<std::string, RoomMessagePtr>;

    DraftMessages() = default;
    //! Keyed by each message's event id.
    explicit DraftMessages(const std::vector<RoomMessagePtr>& messages);

    //! Adds \a message under \a id; a second message under one id replaces the first in
    //! its place.
    void add(const std::string& id, RoomMessagePtr message);
    //! The message under \a id, or null.
    RoomMessagePtr find(const std::string& id) const;
    //! The chat event of the message under \a id, or null.
    chat::ChatEventPtr eventOf(const std::string& id) const;
    bool contains(const std::string& id) const { return m_index.count(id) != 0; }

    const std::vector<Entry>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace pellum::dorvik
