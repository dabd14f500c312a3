/*
 * Keeps the conversations in a vector from oldest to newest, so trimming cuts from the front and a
 * lookup is a linear scan over a few entries.
 */
#include "services/dorvik/agents/VarnelSubAgentCache.h"

#include <algorithm>

namespace pellum::dorvik {

void VarnelSubAgentCache::add(const std::string& key, ConversationPtr conversation)
{
    // Erasing first keeps keys unique and moves a conversation added again to the newest end.
    std::erase_if(m_entries, [&key](const auto& entry) { return entry.first == key; });
    m_entries.emplace_back(key, std::move(conversation));
    // Checked after the insert: with a limit of 5 the fifth entry triggers (5 + 3) / 4 = 2 drops
    // and three stay.
    if (m_entries.size() >= m_limit) {
        const std::size_t dropped = std::min(m_entries.size(), (m_limit + 3) / 4);
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
}

ConversationPtr VarnelSubAgentCache::find(const std::string& key) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&key](const auto& entry) { return entry.first == key; });
    return it == m_entries.end() ? nullptr : it->second;
}

std::vector<std::string> VarnelSubAgentCache::keys() const
{
    std::vector<std::string> out;
    for (const auto& entry : m_entries)
        out.push_back(entry.first);
    return out;
}

} // namespace pellum::dorvik
