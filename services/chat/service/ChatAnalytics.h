#pragma once

#include <QtCore/QStringList>

#include <map>
#include <string>

namespace pellum::chat {

//! \brief Where the chat area's product analytics go: an event and its properties. The
//! program's chat wiring holds one and gives its users a way to send to it.
class ChatAnalytics
{
public:
    using Properties = std::map<std::string, std::string>;

    virtual ~ChatAnalytics() = default;
    virtual void track(const std::string& event, const Properties& properties) = 0;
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
