#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsValue.h"
#include "services/analytics/models/UsageCounts.h"
#include "services/analytics/service/UsageDay.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::analytics {

class ChatActivityQuery;
class ChatActivityWalk;
class ChatUsageService;

//! \brief The app settings the usage counters keep their days, first-time flags and
//! reported days in.
class UsageSettings
{
public:
    virtual ~UsageSettings() = default;
    virtual bool isInitialized() = 0;
    virtual Future<void> initialize() = 0;
    //! The stored days ("chat_usage"); none stores nothing.
    virtual std::optional<QString> chatUsage() = 0;
    virtual void setChatUsage(std::optional<QString> json) = 0;
    virtual bool chatFirstOpenedReported() = 0;
    virtual void markChatFirstOpenedReported() = 0;
    virtual bool chatFirstMessageSentReported() = 0;
    virtual void markChatFirstMessageSentReported() = 0;
    //! The day key of the last collections snapshot sent.
    virtual std::optional<QString> collectionsReportedDay() = 0;
    virtual void setCollectionsReportedDay(QString day) = 0;
    //! The day key of the last day whose chat activity went out.
    virtual std::optional<QString> chatActivityReportedDay() = 0;
    virtual void setChatActivityReportedDay(QString day) = 0;
};

//! A chat room as the counters see it.
struct UsageRoom
{
    QString id;
    //! A room of type "direct" (else a group).
    bool direct = false;
    bool hasUnread = false;
};

struct ChatUsagePorts
{
    //! Wall-clock time in milliseconds since the epoch; unset, the system's.
    std::function<std::int64_t()> nowMillis;
    //! The zone whose calendar days and hours are counted.
    QTimeZone zone = QTimeZone::systemTimeZone();
    //! Required.
    std::shared_ptr<UsageSettings> settings;
    //! Sends an event; false when it could not be sent. Required.
    std::function<Future<bool>(AnalyticsEvent, AnalyticsProperties)> track;
    //! Whether the application is in front; none while its state is not known yet.
    std::function<std::optional<bool>()> resumed;
    //! Whether the chat store is open: flushes wait for it.
    std::function<bool()> chatRepositoryInitialized;
    //! The signed-in chat user; none while the chat service does not know one.
    std::function<std::optional<QString>()> chatUserId;
    //! The chat activity reads for \a userId; unset, no activity summaries are sent.
    std::function<std::shared_ptr<ChatActivityQuery>(QString userId)> activityQuery;
    //! The properties of today's collections snapshot, or none when there is nothing to
    //! send (\a wiped tells whether a sign-out came meanwhile); unset, none is sent.
    std::function<Future<std::optional<AnalyticsProperties>>(QString today, std::function<bool()> wiped)>
        collectionsSnapshot;
    //! Called by `reset`, so that the holder hands out a fresh instance next.
    std::function<void(const ChatUsageService*)> retire;
};

//! \brief Counts what the user does in chats and collections per local calendar day, keeps
//! the days in the app settings, and sends one summary per past day: the chat summary, the
//! collection summary, the chat activity of each network and the collections snapshot.
//!
//! Every operation but `flush` only changes memory and arms the save timer (60 s); none
//! throws. Counts made before the stored days are loaded are merged with them. The
//! foreground clock runs while the application is in front (split at local midnight), the
//! chat-open clock while a chat is open in front. Summaries go out on resume, one minute
//! past midnight and whenever the chat sync is ready (the chat service calls `flush`). A
//! sign-out sends what today holds as partial summaries and stores no days, so that no
//! later start reports them again.
class ChatUsageService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    static constexpr std::chrono::milliseconds kSaveDelay{60'000};
    //! How long an announced opening source stays valid.
    static constexpr std::int64_t kSourceValidMs = 10'000;
    //! Searches closer than this refine the previous one; filters removed within it are quick.
    static constexpr std::int64_t kRefineWindowMs = 30'000;
    //! A pulled search closed without typing within this is a quick close.
    static constexpr std::int64_t kQuickCloseMs = 3'000;
    //! A pull within this of an abandoned one is a repeat.
    static constexpr std::int64_t kRepeatPullMs = 10'000;
    //! A message deleted within this of its sending is a quick delete.
    static constexpr std::int64_t kQuickDeleteMs = 120'000;

    explicit ChatUsageService(ChatUsagePorts ports);
    ~ChatUsageService() override;

    void count(ChatUsageCount member, std::int64_t by = 1, const std::optional<QString>& distinct = std::nullopt);
    void countCollection(CollectionUsageCount member, std::int64_t by = 1,
                         const std::optional<QString>& distinct = std::nullopt);
    void sendTimed(ChatUsageTiming timing, std::chrono::milliseconds duration);
    //! \a stage "upload", "server" or "bridge".
    void sendFailed(const QString& errorType, bool isAutoRetry, bool isRetry, const QString& messageType,
                    const QString& stage);
    void autoResent(int messages, std::chrono::milliseconds oldestAge);

    //! \a source: "list", "search", "new_chat", "record", "notification".
    void openingChat(const QString& source);
    void chatOpened(const UsageRoom& room);
    void chatClosed(const QString& roomId);
    static QString chatType(const UsageRoom& room);

    //! \a source: "sidebar", "list", "search", "ask_ai", "notification", "settings".
    void openingCollection(const QString& source);
    void collectionOpened(const QString& collectionUid);
    void collectionSearched(int results);
    void filterChanged(const QString& filterKey, bool added);

    void searchOpened(bool byPull);
    void searchPulled(bool completed);
    void searchTyped();
    void searchResultOpened();
    void searchClosed();

    struct Sent
    {
        int count = 1;
        bool hasLinkPreview = false;
        bool hasMention = false;
        bool isForward = false;
        bool isReply = false;
    };
    //! \a kind "photo_video", "file", "voice_note"; anything else counts as text.
    void messagesSent(const UsageRoom& room, const QString& kind, Sent sent);
    void messagesSent(const UsageRoom& room, const QString& kind) { messagesSent(room, kind, Sent{}); }
    //! \a contentType the forwarded message's kind: "image", "video", "audio", "file", ...
    void messageForwarded(const UsageRoom& room, const QString& contentType);
    //! \a sentAtMillis when the message was sent (ms since the epoch).
    void messageDeleted(bool ownMessage, std::int64_t sentAtMillis);
    void voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok,
                   const std::optional<QString>& errorType = std::nullopt);

    void appResumed();
    void appPaused();

    //! Sends the summaries of the past days, the chat activity and the collections snapshot;
    //! never fails.
    Future<void> flush();

    //! The day key of \a millis: its local date as "yyyy-MM-dd".
    QString dayKey(std::int64_t millis) const;
    //! "linux": where voice notes are sent from.
    static QString platform();

    void reset() override;

    //! For tests.
    const UsageDays& days() const { return m_days; }
    bool isFlushing() const { return m_flushing; }
    bool foregroundClockRuns() const { return m_foregroundStart.has_value(); }
    std::optional<QString> openChat() const { return m_openChat; }

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    struct SearchSession
    {
        bool byPull = false;
        std::int64_t start = 0;
        bool typed = false;
        bool resultOpened = false;
    };
    struct Pending
    {
        QString source;
        std::int64_t at = 0;
    };

    std::int64_t now() const;
    UsageDay& today();
    UsageDay& todayAt(std::int64_t t);
    UsageDay& countKey(const QString& key, std::int64_t by, const std::optional<QString>& distinct, std::int64_t t);
    int hourAt(std::int64_t t);
    void armSave();
    void save();
    void load();
    void closeForeground();
    void closeRoomClock();
    void scheduleMidnight();
    void dayChanged();
    bool hasWork();
    void startFlush();
    Future<void> runFlush();
    Future<void> summarizeCollections(QString today);
    //! The pending source when set less than kSourceValidMs ago, else "other".
    QString takeSource(std::optional<Pending>& pending);
    void trackDetached(AnalyticsEvent event, AnalyticsProperties properties);
    AnalyticsProperties daySummary(const QString& day, bool partial, const AnalyticsProperties& values) const;

    ChatUsagePorts m_ports;
    std::unique_ptr<ChatActivityWalk> m_walk;
    UsageDays m_days;
    bool m_loading = false;
    bool m_saveArmed = false;
    std::uint64_t m_saveGeneration = 0;
    std::uint64_t m_midnightGeneration = 0;
    std::optional<QString> m_lastStored;
    bool m_flushing = false;
    bool m_wiped = false;
    std::optional<std::int64_t> m_foregroundStart;
    std::optional<QString> m_openChat;
    std::optional<std::int64_t> m_roomClockStart;
    std::optional<Pending> m_pendingChat;
    std::optional<Pending> m_pendingCollection;
    std::optional<SearchSession> m_search;
    std::optional<std::int64_t> m_lastAbandonedPull;
    std::optional<std::int64_t> m_lastCollectionSearch;
    QHash<QString, std::int64_t> m_filtersAdded;
    //! Today's key and the window of local time it covers, and the current local hour's
    //! window, so that counting does not convert the time each call.
    QString m_todayKey;
    UsageDay* m_todayRecord = nullptr;
    std::int64_t m_todayStart = 0, m_todayEnd = 0;
    std::int64_t m_hourStart = 0, m_hourEnd = 0;
    int m_hour = 0;
    //! Held by this instance only: timers and loads that outlive it see it expired.
    std::shared_ptr<int> m_token;
};

} // namespace pellum::analytics
