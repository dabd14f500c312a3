#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::chat {

//! The per-day chat usage counters that the chat screens add to.
enum class ChatUsageCount {
    chatLongPress,
    chatHeaderTap,
    searchPull,
    searchPullOpened,
    searchButtonOpened,
    searchPullQuickClose,
    searchPullRepeat,
    searchPullReleasedEarly,
    unavailableMessageShown, //!< counted once per event and day
    seenByOpened,
    mediaLoadFailed,         //!< counted once per event and day
    locationUnavailable,     //!< counted once per event and day
    fileOpened,
    voiceNotePlayed, //!< counted once per event and day
};

//! "chatLongPress", ...
QString toString(ChatUsageCount count);

//! \brief What the chat screens report to the chat usage counters.
class ChatUsage
{
public:
    virtual ~ChatUsage() = default;
    virtual void count(ChatUsageCount member, int by = 1) = 0;
    //! Where the next chat opening comes from ("list", "search", "new_chat", "record").
    virtual void openingChat(const QString& source) = 0;
    virtual void searchOpened(bool fromPull) = 0;
    virtual void searchClosed() = 0;
    virtual void searchPulled(bool opened) = 0;

    //! The installed counters; a recorder until the usage service is installed.
    static ChatUsage& current();
    //! Installs \a usage; null puts a fresh recorder back.
    static void install(std::shared_ptr<ChatUsage> usage);
};

//! \brief Keeps every report as a line ("count chatLongPress 1", "openingChat list",
//! "searchPulled true"), in order, and writes it to the chat log. It stands for the usage
//! service until that exists, and lets tests read what was reported.
class RecordingChatUsage : public ChatUsage
{
public:
    void count(ChatUsageCount member, int by = 1) override;
    void openingChat(const QString& source) override;
    void searchOpened(bool fromPull) override;
    void searchClosed() override;
    void searchPulled(bool opened) override;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    void record(const QString& line);
    QStringList m_lines;
};

} // namespace pellum::chat
