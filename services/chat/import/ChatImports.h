#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::chat {

class Bridges;
class ChatBridge;

//! Why a history import ended.
enum class ChatImportEnd {
    limit,
    quiet,
    nothingCame,
    cap,
    unlinked,
};

//! "limit", "quiet_period", "no_rooms", "time_cap", "unlinked".
QString chatImportEndText(ChatImportEnd end);

//! \brief One running history import of a newly linked account; an immutable value.
struct ChatImport
{
    //! The account's id.
    QString key;
    QDateTime linkedAt;
    std::int64_t chatsAtLink = 0;
    std::int64_t highestChats = 0;
    //! Start of the current quiet window.
    QDateTime quietFrom;
    bool sawNewChat = false;

    static constexpr std::int64_t kTimeCapSeconds = 1800;
    static constexpr std::int64_t kChatLimit = 100;

    static ChatImport linked(QString key, std::int64_t chats, QDateTime now);
    //! None when \a value is not a well-formed entry.
    static std::optional<ChatImport> fromJson(const QString& key, const QJsonValue& value);
    //! Times in UTC, ISO 8601.
    QJsonObject toJson() const;

    //! 300 s once a chat came or when the account had chats, else 900 s.
    std::int64_t quietWindowSeconds() const;
    std::optional<ChatImportEnd> endAt(const QDateTime& now) const;
    QDateTime nextCheck(bool quietCounts) const;

    bool operator==(const ChatImport&) const = default;
};

//! \brief Follows the history import of each newly linked account: counts its chats as
//! rooms change, ends it after a quiet period, at a time cap, at a chat limit or when the
//! account is unlinked, reports the first chat and the end, and keeps its state under the
//! app setting "chat_imports". While offline only the cap and the limit end an import,
//! and the quiet window moves on by the time spent offline.
class ChatImports : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        //! The rows of chat_rooms whose bridge account is the given id.
        std::function<Future<std::int64_t>(QString accountId)> countChats;
        std::function<std::optional<QString>()> readStored;
        std::function<void(std::optional<QString>)> writeStored;
        analytics::AnalyticsTrack track;
        //! The chat service's rooms-updated registry.
        std::function<void(const std::string& key, std::function<void(const QStringList&)> callback)> setRoomsCallback;
        std::function<void(const std::string& key)> disposeRoomsCallback;
        std::function<Bridges*()> bridges;
        network::NetworkUtils* network = nullptr;
        //! Local wall time; the current time when unset.
        std::function<QDateTime()> now;
    };

    explicit ChatImports(Dependencies dependencies);
    ~ChatImports() override;

    const std::vector<ChatImport>& imports() const { return m_imports; }
    bool isImporting(const QString& accountId) const;
    //! The linked accounts of \a bridges with a running import, in their order.
    std::vector<ChatBridge> importing(const Bridges& bridges) const;

    void start();
    void stop();
    //! A new import for \a account, in place of any it had (which gets no end event).
    Future<void> begin(ChatBridge account);

signals:
    void importsChanged();

private:
    QDateTime now() const;
    void apply(std::vector<ChatImport> list);
    void schedule();
    void end(const ChatImport& import, ChatImportEnd reason);
    void track(analytics::AnalyticsEvent event, const ChatImport& import, const analytics::AnalyticsProperties& properties);
    Future<void> onRoomsChanged();
    void onBridgesChanged();
    void onNetwork(bool online);
    std::vector<ChatImport> readStored();

    Dependencies m_deps;
    std::vector<ChatImport> m_imports;
    std::optional<std::uint64_t> m_timer;
    std::uint64_t m_nextTimer = 0;
    std::optional<QDateTime> m_offlineSince;
    std::optional<QMetaObject::Connection> m_networkSubscription;
    std::optional<std::uint64_t> m_bridgesListener;
    bool m_started = false;
};

} // namespace pellum::chat
