#pragma once

#include "services/dorvik/models/DorvikLlmConversation.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! \brief The finished sub-agent conversations of one conversation, by tool call id, kept
//! so that the assistant can show them. Holds a few: once it holds \a limit (5 by default),
//! the oldest quarter of them, rounded up, go (at 5 the two oldest).
class VarnelSubAgentCache
{
public:
    explicit VarnelSubAgentCache(std::size_t limit = 5) : m_limit(limit) {}

    //! Stores \a conversation as the newest entry, replacing an entry of the same key.
    void add(const std::string& key, ConversationPtr conversation);
    //! The conversation kept under \a key, or null.
    ConversationPtr find(const std::string& key) const;
    //! The keys, oldest first.
    std::vector<std::string> keys() const;
    //! Forgets every entry, as when the assistant is reset.
    void clear() { m_entries.clear(); }

private:
    std::size_t m_limit;
    std::vector<std::pair<std::string, ConversationPtr>> m_entries;
};

} // namespace pellum::dorvik
