#pragma once

#include "services/dorvik/models/DorvikLlmConversation.h"

#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! \brief The finished sub-agent conversations of one conversation, by tool call id, kept
//! so that the assistant can show them. Holds a few: once it holds 5, the two oldest go.
class VarnelSubAgentCache
{
public:
    //! Stores \a conversation as the newest entry, replacing an entry of the same key.
    void add(const std::string& key, ConversationPtr conversation);
    //! The conversation kept under \a key, or null.
    ConversationPtr find(const std::string& key) const;
    //! The keys, oldest first.
    std::vector<std::string> keys() const;

private:
    std::vector<std::pair<std::string, ConversationPtr>> m_entries;
};

} // namespace pellum::dorvik
