#pragma once

#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <string>

namespace pellum::chat {

//! \brief Where the chat area's product analytics go: an event and its properties.
class ChatAnalytics
{
public:
    using Properties = std::map<std::string, std::string>;

    virtual ~ChatAnalytics() = default;
    virtual void track(const std::string& event, const Properties& properties) = 0;

    //! The installed sink; a recorder until the analytics service is installed.
    static ChatAnalytics& current();
    //! Installs \a analytics; null puts a fresh recorder back.
    static void install(std::shared_ptr<ChatAnalytics> analytics);
};

//! \brief Keeps every event as a line ("chat_network_state_changed network=whatsapp
//! state=removed"), properties in key order, and writes it to the chat log. It stands for
//! the analytics service until that exists, and lets walkthroughs read what was sent.
class RecordingChatAnalytics : public ChatAnalytics
{
public:
    void track(const std::string& event, const Properties& properties) override;

    const QStringList& lines() const { return m_lines; }
    //! The lines of \a event.
    QStringList linesOf(const std::string& event) const;
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace pellum::chat
