#pragma once

#include <map>
#include <optional>
#include <string>

namespace pellum::dorvik::varnel {

//! \brief The media readings made for the assistant's current conversation, by media key
//! (the file's address), so that a file the model already looked at is not read again.
//! A new conversation forgets them. UI thread only.
class VarnelMediaCache
{
public:
    std::optional<std::string> reading(const std::string& key) const
    {
        const auto it = m_readings.find(key);
        return it == m_readings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void remember(const std::string& key, std::string text) { m_readings[key] = std::move(text); }
    std::size_t size() const { return m_readings.size(); }
    //! Forgets the readings of the conversation that ends.
    void clearConversation() { m_readings.clear(); }

private:
    std::map<std::string, std::string> m_readings;
};

} // namespace pellum::dorvik::varnel
