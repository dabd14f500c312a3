/*
 * Counts chat and collection usage per local day, stores the counts through the settings and sends
 * each day as summary events once it is over. Counting calls meet in countKey, which starts
 * loading when needed, adds to the current day in m_days and arms a delayed save. Resuming the app
 * and the timer after midnight start a flush, which sends and erases the past days, then runs the
 * account walk and the collections snapshot. Timer callbacks hold a weak token and a generation
 * number, so those outdated by a newer timer, a save or the end of the object do nothing. A wipe
 * sends what is left, clears the store and retires the instance.
 */
#include "services/analytics/service/ChatUsageService.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/activity/ChatActivityWalk.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <vector>

namespace pellum::analytics {

namespace chat_usage_local {

constexpr std::int64_t kHourMs = 3'600'000;
const QString kMaxAge = QStringLiteral("auto_resent_max_age_min");

} // namespace chat_usage_local

// The value in m_token means nothing. Callbacks keep weak pointers to it, which expire with this
// object, and so learn that `this` may no longer be used.
ChatUsageService::ChatUsageService(ChatUsagePorts ports)
    : lifecycle::Wipe("ChatUsageService"), m_ports(std::move(ports)), m_token(std::make_shared<int>(0))
{
    ChatActivityWalkPorts walk;
    walk.nowMillis = [this] { return now(); };
    // Read at each call, not copied, so a walk already under way sees a wipe that comes later.
    walk.wiped = [this] { return m_wiped; };
    walk.reportedDay = [this] { return m_ports.settings->chatActivityReportedDay(); };
    walk.setReportedDay = [this](QString day) { m_ports.settings->setChatActivityReportedDay(std::move(day)); };
    walk.track = [this](AnalyticsProperties properties) {
        return m_ports.track(AnalyticsEvent::chatNetworkActivitySummarized, std::move(properties));
    };
    m_walk = std::make_unique<ChatActivityWalk>(std::move(walk));
}

ChatUsageService::~ChatUsageService() = default;

std::int64_t ChatUsageService::now() const
{
    return m_ports.nowMillis ? m_ports.nowMillis() : QDateTime::currentMSecsSinceEpoch();
}

// The zero-padded ISO form makes string order equal to date order: month 09 sorts before month 10.
// hasWork and runFlush rely on this when they compare keys with `<`.
QString ChatUsageService::dayKey(std::int64_t millis) const
{
    return QDateTime::fromMSecsSinceEpoch(millis, m_ports.zone).date().toString(Qt::ISODate);
}

QString ChatUsageService::platform()
{
    return QStringLiteral("linux");
}

QString ChatUsageService::chatType(const UsageRoom& room)
{
    return room.direct ? QStringLiteral("dm") : QStringLiteral("group");
}

UsageDay& ChatUsageService::today()
{
    return todayAt(now());
}

// Keeps the last day found with its bounds, so that most counts need no zone conversion. The range
// is half open: the first millisecond of the next day already belongs to that day.
UsageDay& ChatUsageService::todayAt(std::int64_t t)
{
    if (!m_todayRecord || t < m_todayStart || t >= m_todayEnd) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(t, m_ports.zone).date();
        m_todayKey = date.toString(Qt::ISODate);
        m_todayStart = date.startOfDay(m_ports.zone).toMSecsSinceEpoch();
        // Taken from the calendar rather than by adding 24 hours, because a day on which the
        // clocks change is shorter or longer.
        m_todayEnd = date.addDays(1).startOfDay(m_ports.zone).toMSecsSinceEpoch();
        // Nodes of the map stay where they are until they are erased, which forgets this.
        m_todayRecord = &m_days[m_todayKey];
    }
    return *m_todayRecord;
}

int ChatUsageService::hourAt(std::int64_t t)
{
    if (t < m_hourStart || t >= m_hourEnd) {
        const QTime time = QDateTime::fromMSecsSinceEpoch(t, m_ports.zone).time();
        m_hour = time.hour();
        // Steps back to the full hour: at 14:25:30.500 it takes off 1,500,000 + 30,000 + 500 =
        // 1,530,500 ms and lands on 14:00. Times up to 15:00 then reuse the hour.
        m_hourStart = t - (std::int64_t(time.minute()) * 60'000 + time.second() * 1'000 + time.msec());
        m_hourEnd = m_hourStart + chat_usage_local::kHourMs;
    }
    return m_hour;
}

// Adds to the day of `t` and returns that day, so that count can add the hour to it. With
// `distinct` set, `by` is ignored.
UsageDay& ChatUsageService::countKey(const QString& key, std::int64_t by, const std::optional<QString>& distinct,
                                     std::int64_t t)
{
    // The count does not wait for loading. It goes into m_days at once, and onInitialize merges
    // the stored days into what is already there.
    if (!m_loading && !isInitialized())
        load();
    UsageDay& day = todayAt(t);
    if (distinct)
        day.countDistinct(key, *distinct);
    else
        day.count(key, by);
    armSave();
    return day;
}

void ChatUsageService::count(ChatUsageCount member, std::int64_t by, const std::optional<QString>& distinct)
{
    // One reading serves both the day and the hour. With two, a count at 23:59:59.999 could land
    // on the old day but under hour 0.
    const std::int64_t t = now();
    countKey(analytics::key(member), by, distinct, t).addHour(hourAt(t));
}

void ChatUsageService::countCollection(CollectionUsageCount member, std::int64_t by,
                                       const std::optional<QString>& distinct)
{
    countKey(analytics::key(member), by, distinct, now());
}

void ChatUsageService::load()
{
    // Set before initialize is called, so that counts made meanwhile do not start a second load.
    // The callback clears it after a failure too, which lets a later count try again.
    m_loading = true;
    std::weak_ptr<int> alive = m_token;
    Future<void> loading = initialize();
    loading.onComplete([this, alive, loading] {
        if (alive.expired())
            return;
        m_loading = false;
        if (loading.hasError())
            qCWarning(lcAnalytics).noquote()
                << logging::text("CHAT USAGE: initialize failed", loading.error());
    });
}

void ChatUsageService::armSave()
{
    // The first change sets the time of the write and later ones join it. Steady counting
    // therefore cannot push the save further and further back.
    if (m_saveArmed)
        return;
    m_saveArmed = true;
    async::Clock::schedule(kSaveDelay, [this, alive = std::weak_ptr<int>(m_token), generation = m_saveGeneration] {
        if (!alive.expired() && generation == m_saveGeneration)
            save();
    });
}

void ChatUsageService::save()
{
    m_saveArmed = false;
    // Makes a timer still pending from armSave do nothing when the save was called directly, as
    // appPaused does.
    ++m_saveGeneration;
    // Before initialization m_days lacks the stored days, and writing it would overwrite them.
    // onInitialize arms a save for whatever was counted early.
    if (!isInitialized() || m_wiped)
        return;
    std::optional<QString> text = encodeUsageDays(m_days);
    if (text == m_lastStored)
        return;
    m_ports.settings->setChatUsage(text);
    m_lastStored = std::move(text);
}

void ChatUsageService::sendTimed(ChatUsageTiming timing, std::chrono::milliseconds duration)
{
    today().addSample(analytics::key(timing), duration.count());
    if (timing == ChatUsageTiming::delivered)
        count(ChatUsageCount::delivered);
    armSave();
}

// A stage other than "upload" and "server" is counted as a bridge failure, while the event carries
// the stage as it was given.
void ChatUsageService::sendFailed(const QString& errorType, bool isAutoRetry, bool isRetry, const QString& messageType,
                                  const QString& stage)
{
    if (stage == QLatin1String("upload"))
        count(ChatUsageCount::sendFailedUpload);
    else if (stage == QLatin1String("server"))
        count(ChatUsageCount::sendFailedServer);
    else
        count(ChatUsageCount::sendFailedBridge);
    UsageDay& day = today();
    // The cap limits the single events of a day, not the counts: failures beyond it still reach
    // the daily summary through the counters above.
    if (day.failureEvents >= UsageDay::kFailureEventCap)
        return;
    ++day.failureEvents;
    trackDetached(AnalyticsEvent::chatMessageSendFailed, {{QStringLiteral("stage"), stage},
                                                          {QStringLiteral("message_type"), messageType},
                                                          {QStringLiteral("error_type"), errorType},
                                                          {QStringLiteral("is_retry"), isRetry},
                                                          {QStringLiteral("is_auto_retry"), isAutoRetry}});
}

void ChatUsageService::autoResent(int messages, std::chrono::milliseconds oldestAge)
{
    if (messages <= 0)
        return;
    count(ChatUsageCount::autoResent, messages);
    // The cast drops the part minute, so 119 seconds are recorded as 1. The count before this line
    // has already armed the save.
    today().raiseMaximum(chat_usage_local::kMaxAge,
                         std::chrono::duration_cast<std::chrono::minutes>(oldestAge).count());
}

// Uses up the announced source even when it is too old, so one announcement explains at most one
// opening. None, or one that has expired, gives "other".
QString ChatUsageService::takeSource(std::optional<Pending>& pending)
{
    const std::optional<Pending> taken = std::exchange(pending, std::nullopt);
    if (taken && now() - taken->at < kSourceValidMs)
        return taken->source;
    return QStringLiteral("other");
}

void ChatUsageService::openingChat(const QString& source)
{
    m_pendingChat = Pending{source, now()};
}

void ChatUsageService::chatOpened(const UsageRoom& room)
{
    const QString source = takeSource(m_pendingChat);
    count(ChatUsageCount::chatOpen);
    count(ChatUsageCount::chatOpenedDistinct, 1, room.id);
    count(room.direct ? ChatUsageCount::dmOpenedDistinct : ChatUsageCount::groupOpenedDistinct, 1, room.id);
    if (room.hasUnread)
        count(ChatUsageCount::unreadChatOpened);
    if (source == QLatin1String("list"))
        count(ChatUsageCount::openedFromList);
    else if (source == QLatin1String("search"))
        count(ChatUsageCount::openedFromSearch);
    else if (source == QLatin1String("new_chat"))
        count(ChatUsageCount::openedFromNewChat);
    else if (source == QLatin1String("record"))
        count(ChatUsageCount::openedFromRecord);
    else
        count(ChatUsageCount::openedFromOther);
    // A room can be opened while another is still open. Closing the clock first credits the
    // earlier room's time, which the new start would otherwise overwrite.
    closeRoomClock();
    m_openChat = room.id;
    // The room clock runs only while the app is in the foreground. For a room opened in the
    // background, appResumed starts it.
    if (m_foregroundStart)
        m_roomClockStart = now();
    UsageSettings& settings = *m_ports.settings;
    if (settings.isInitialized() && !settings.chatFirstOpenedReported()) {
        // Marked before sending, so that another opening during the send cannot report a second
        // first time. A failed send is therefore not repeated.
        settings.markChatFirstOpenedReported();
        trackDetached(AnalyticsEvent::chatFirstOpened, {{QStringLiteral("entry_point"), source},
                                                        {QStringLiteral("chat_type"), chatType(room)},
                                                        {QStringLiteral("is_unread"), room.hasUnread}});
    }
}

void ChatUsageService::chatClosed(const QString& roomId)
{
    // The close of a room may arrive after the next one has opened: open A, open B, close A. It
    // must not stop B's clock.
    if (m_openChat != roomId)
        return;
    closeRoomClock();
    m_openChat.reset();
}

void ChatUsageService::openingCollection(const QString& source)
{
    m_pendingCollection = Pending{source, now()};
}

void ChatUsageService::collectionOpened(const QString& collectionUid)
{
    const QString source = takeSource(m_pendingCollection);
    countCollection(CollectionUsageCount::collectionOpen);
    countCollection(CollectionUsageCount::collectionOpenedDistinct, 1, collectionUid);
    static const std::pair<const char*, CollectionUsageCount> sources[] = {
        {"sidebar", CollectionUsageCount::openedFromSidebar},
        {"list", CollectionUsageCount::openedFromList},
        {"search", CollectionUsageCount::openedFromSearch},
        {"ask_ai", CollectionUsageCount::openedFromAskAi},
        {"notification", CollectionUsageCount::openedFromNotification},
        {"settings", CollectionUsageCount::openedFromSettings},
    };
    for (const auto& [name, member] : sources) {
        if (source == QLatin1String(name)) {
            countCollection(member);
            return;
        }
    }
    // Reached for "other" and for names that are not in the table, so each opening gets exactly
    // one source count.
    countCollection(CollectionUsageCount::openedFromOther);
}

void ChatUsageService::collectionSearched(int results)
{
    const std::int64_t t = now();
    // Each search becomes the new reference, so the window slides. Three searches, each half a
    // window after the one before, count as one search and two refinements, although the third is
    // a full window after the first.
    const std::optional<std::int64_t> previous = std::exchange(m_lastCollectionSearch, t);
    if (!previous || t - *previous >= kRefineWindowMs)
        countCollection(CollectionUsageCount::search);
    else
        countCollection(CollectionUsageCount::searchRefined);
    if (results == 0)
        countCollection(CollectionUsageCount::searchNoResults);
}

void ChatUsageService::filterChanged(const QString& filterKey, bool added)
{
    const std::int64_t t = now();
    if (added) {
        m_filtersAdded.insert(filterKey, t);
        countCollection(CollectionUsageCount::filterAdded);
        return;
    }
    countCollection(CollectionUsageCount::filterRemoved);
    const auto it = m_filtersAdded.find(filterKey);
    if (it == m_filtersAdded.end())
        return;
    const std::int64_t addedAt = *it;
    // Forgetting the time means that removing the same filter again, without adding it in between,
    // cannot count as quick.
    m_filtersAdded.erase(it);
    if (t - addedAt < kRefineWindowMs)
        countCollection(CollectionUsageCount::filterRemovedQuick);
}

void ChatUsageService::searchOpened(bool byPull)
{
    count(byPull ? ChatUsageCount::searchPullOpened : ChatUsageCount::searchButtonOpened);
    m_search = SearchSession{byPull, now(), false, false};
}

void ChatUsageService::searchPulled(bool completed)
{
    const std::int64_t t = now();
    count(ChatUsageCount::searchPull);
    // Compared before m_lastAbandonedPull is updated below; the other way round, each early
    // release would count as a repeat of itself.
    if (m_lastAbandonedPull && t - *m_lastAbandonedPull < kRepeatPullMs)
        count(ChatUsageCount::searchPullRepeat);
    if (!completed) {
        count(ChatUsageCount::searchPullReleasedEarly);
        m_lastAbandonedPull = t;
    }
}

// Counts once per search session, on the first typing. Without an open session it does nothing.
void ChatUsageService::searchTyped()
{
    if (!m_search || m_search->typed)
        return;
    m_search->typed = true;
    count(ChatUsageCount::searchTyped);
    if (m_search->byPull)
        count(ChatUsageCount::searchPullTyped);
}

void ChatUsageService::searchResultOpened()
{
    if (!m_search || m_search->resultOpened)
        return;
    m_search->resultOpened = true;
    count(ChatUsageCount::searchResultOpened);
    if (m_search->byPull)
        count(ChatUsageCount::searchPullResultOpened);
}

void ChatUsageService::searchClosed()
{
    const std::optional<SearchSession> session = std::exchange(m_search, std::nullopt);
    // Only a session opened by a pull and closed with nothing typed goes on. It then counts as an
    // abandoned pull, so a new pull soon after is a repeat in searchPulled.
    if (!session || !session->byPull || session->typed)
        return;
    const std::int64_t t = now();
    if (t - session->start < kQuickCloseMs)
        count(ChatUsageCount::searchPullQuickClose);
    m_lastAbandonedPull = t;
}

void ChatUsageService::messagesSent(const UsageRoom& room, const QString& kind, Sent sent)
{
    if (sent.count <= 0)
        return;
    count(ChatUsageCount::messageSent, sent.count);
    QString messageType = kind;
    if (kind == QLatin1String("photo_video")) {
        count(ChatUsageCount::photoVideoSent, sent.count);
    } else if (kind == QLatin1String("file")) {
        count(ChatUsageCount::fileSent, sent.count);
    } else if (kind == QLatin1String("voice_note")) {
        count(ChatUsageCount::voiceNoteSent, sent.count);
    } else {
        count(ChatUsageCount::textSent, sent.count);
        // Kinds not listed are counted as text, and the event names them so too, which keeps the
        // two in agreement.
        messageType = QStringLiteral("text");
    }
    // Reply, mention and link preview count once per call, forwards once per message. Three photos
    // sent as a reply give 3 messages, 3 photo_video and 1 reply.
    if (sent.isReply)
        count(ChatUsageCount::replySent);
    if (sent.hasMention)
        count(ChatUsageCount::mentionSent);
    if (sent.hasLinkPreview)
        count(ChatUsageCount::linkPreviewSent);
    if (sent.isForward)
        count(ChatUsageCount::forward, sent.count);
    count(ChatUsageCount::chatMessagedDistinct, 1, room.id);
    count(room.direct ? ChatUsageCount::dmMessagedDistinct : ChatUsageCount::groupMessagedDistinct, 1, room.id);
    UsageSettings& settings = *m_ports.settings;
    // The flag cannot be relied on before the settings are loaded, so the event is left to a later
    // message.
    if (!settings.isInitialized() || settings.chatFirstMessageSentReported())
        return;
    settings.markChatFirstMessageSentReported();
    const QString at = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC).toString(Qt::ISODateWithMs);
    trackDetached(AnalyticsEvent::chatMessageFirstSent,
                  {{QStringLiteral("message_type"), messageType},
                   {QStringLiteral("chat_type"), chatType(room)},
                   {QStringLiteral("is_reply"), sent.isReply},
                   {QStringLiteral("is_forward"), sent.isForward},
                   {QStringLiteral("$set_once"), AnalyticsProperties{{QStringLiteral("first_chat_message_sent_at"), at}}}});
}

void ChatUsageService::messageForwarded(const UsageRoom& room, const QString& contentType)
{
    QString kind = QStringLiteral("text");
    if (contentType == QLatin1String("image") || contentType == QLatin1String("video"))
        kind = QStringLiteral("photo_video");
    else if (contentType == QLatin1String("audio"))
        kind = QStringLiteral("voice_note");
    else if (contentType == QLatin1String("file"))
        kind = QStringLiteral("file");
    Sent sent;
    sent.isForward = true;
    messagesSent(room, kind, sent);
}

void ChatUsageService::messageDeleted(bool ownMessage, std::int64_t sentAtMillis)
{
    count(ChatUsageCount::deleteMessage);
    if (ownMessage && now() - sentAtMillis < kQuickDeleteMs)
        count(ChatUsageCount::quickDelete);
}

void ChatUsageService::voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok,
                                 const std::optional<QString>& errorType)
{
    trackDetached(AnalyticsEvent::voiceSend,
                  {{QStringLiteral("ok"), ok},
                   {QStringLiteral("mime"), mimeType},
                   {QStringLiteral("platform"), platform()},
                   {QStringLiteral("duration_s"), qint64(std::chrono::duration_cast<std::chrono::seconds>(duration).count())},
                   {QStringLiteral("error_type"), errorType}});
}

// Splits the time in the foreground at each local midnight. From 23:50 to 00:20, the first day
// gets 600,000 ms and the next 1,200,000 ms. If the clock was set back past the start, the loop
// does not run and nothing is added.
void ChatUsageService::closeForeground()
{
    const std::optional<std::int64_t> start = std::exchange(m_foregroundStart, std::nullopt);
    if (!start)
        return;
    const std::int64_t end = now();
    std::int64_t from = *start;
    while (from < end) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(from, m_ports.zone).date();
        const std::int64_t midnight = date.addDays(1).startOfDay(m_ports.zone).toMSecsSinceEpoch();
        const std::int64_t to = std::min(end, midnight);
        UsageDay& day = m_days[date.toString(Qt::ISODate)];
        day.foregroundMs += to - from;
        // runFlush later hands these periods to the activity query, to count what was sent while
        // the app was open.
        day.addPeriod(from, to);
        from = to;
    }
    armSave();
}

void ChatUsageService::closeRoomClock()
{
    const std::optional<std::int64_t> start = std::exchange(m_roomClockStart, std::nullopt);
    if (!start)
        return;
    // The whole span goes to the day it began, without a split at midnight: a room open since
    // 23:50 gives that day 11 minutes when dayChanged runs at 00:01. The lower bound of 0 covers a
    // clock that was set back.
    m_days[dayKey(*start)].chatOpenMs += std::max<std::int64_t>(0, now() - *start);
    armSave();
}

void ChatUsageService::appResumed()
{
    // A repeated resume keeps the running start, so no time already passed is lost.
    if (!m_foregroundStart)
        m_foregroundStart = now();
    if (m_openChat && !m_roomClockStart)
        m_roomClockStart = now();
    if (hasWork())
        startFlush();
    scheduleMidnight();
}

void ChatUsageService::appPaused()
{
    closeForeground();
    closeRoomClock();
    // Saves at once, since the process may end in the background before the delayed save runs. The
    // clocks are closed first so that their time is included.
    save();
}

void ChatUsageService::scheduleMidnight()
{
    // Each call replaces the timer before it: an older callback finds a different generation and
    // does nothing.
    const std::uint64_t generation = ++m_midnightGeneration;
    const std::int64_t t = now();
    const QDate date = QDateTime::fromMSecsSinceEpoch(t, m_ports.zone).date();
    // Aims at 00:01, so a timer that fires slightly early still finds the new day. Set at 22:00,
    // it waits 7,260,000 ms when no clock change lies between.
    const std::int64_t target = QDateTime(date.addDays(1), QTime(0, 1), m_ports.zone).toMSecsSinceEpoch();
    async::Clock::schedule(std::chrono::milliseconds(std::max<std::int64_t>(0, target - t)),
                           [this, alive = std::weak_ptr<int>(m_token), generation] {
                               if (!alive.expired() && generation == m_midnightGeneration)
                                   dayChanged();
                           });
}

void ChatUsageService::dayChanged()
{
    // The running clocks are closed and restarted before the flush, so that the finished day is
    // summarized with its last stretch included.
    if (m_foregroundStart) {
        closeForeground();
        m_foregroundStart = now();
    }
    if (m_roomClockStart) {
        closeRoomClock();
        m_roomClockStart = now();
    }
    startFlush();
    scheduleMidnight();
}

bool ChatUsageService::hasWork()
{
    const QString todayKey = dayKey(now());
    // Looks only at the first key, which relies on m_days being ordered with the oldest day first.
    if (!m_days.empty() && m_days.begin()->first < todayKey)
        return true;
    UsageSettings& settings = *m_ports.settings;
    // Settings that are not loaded count as work, because the flush is what loads them and can
    // then decide.
    if (!settings.isInitialized() || settings.collectionsReportedDay() != todayKey)
        return true;
    const QString yesterday = QDate::fromString(todayKey, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
    if (settings.chatActivityReportedDay() == yesterday)
        return false;
    // The account walk has not reached yesterday yet. That is work too, unless the walk has set a
    // retry time that is still ahead.
    const std::optional<std::int64_t> retryAt = m_walk->retryAt();
    return !(retryAt && *retryAt > now());
}

void ChatUsageService::startFlush()
{
    async::detach(flush(), "CHAT USAGE: flush");
}

void ChatUsageService::trackDetached(AnalyticsEvent event, AnalyticsProperties properties)
{
    async::detach(m_ports.track(event, std::move(properties)), "CHAT USAGE: event");
}

// `partial` is true only for the current day when a wipe sends it early; flush sends only days
// that are over.
AnalyticsProperties ChatUsageService::daySummary(const QString& day, bool partial,
                                                 const AnalyticsProperties& values) const
{
    AnalyticsProperties out{{QStringLiteral("day"), day}, {QStringLiteral("is_partial"), partial}};
    for (const auto& [name, value] : values)
        out.set(name, value);
    return out;
}

Future<void> ChatUsageService::flush()
{
    // Resume and the midnight timer can both ask for a flush, and two at once would send the same
    // days twice. Without the chat repository nothing is sent and the days stay for a later flush.
    if (m_flushing || m_wiped || !m_ports.chatRepositoryInitialized || !m_ports.chatRepositoryInitialized())
        return Future<void>::ready();
    m_flushing = true;
    return runFlush();
}

Future<void> ChatUsageService::runFlush()
{
    try {
        Future<void> starting = initialize();
        co_await starting;
        // Fixed for the whole flush. If midnight passes during a send, the day that just ended
        // waits for the next flush.
        const QString todayKey = dayKey(now());
        std::shared_ptr<ChatActivityQuery> query;
        if (m_ports.activityQuery && m_ports.chatUserId)
            if (const std::optional<QString> user = m_ports.chatUserId(); user && !user->isEmpty())
                query = m_ports.activityQuery(*user);
        // The keys are copied first, because the loop below erases days and suspends, and m_days
        // can change meanwhile.
        std::vector<QString> past;
        for (const auto& [key, day] : m_days)
            if (key < todayKey)
                past.push_back(key);
        for (const QString& key : past) {
            if (m_wiped || !m_days.count(key)) {
                m_flushing = false;
                co_return;
            }
            // This reference is used only up to the next await, since a wipe during it can erase
            // the day. The periods are copied for the same reason.
            const UsageDay& held = m_days.at(key);
            if ((held.hasChatKeys() || held.hasSamples()) && !held.chatSent) {
                AnalyticsProperties properties = daySummary(key, false, held.toProperties());
                if (query) {
                    const std::vector<ChatActivityQuery::Period> periods = held.periods;
                    Future<std::int64_t> reading =
                        query->whatsAppSentDuring(QDate::fromString(key, Qt::ISODate), periods);
                    properties.set(QStringLiteral("whatsapp_sent_while_open_count"), qint64(co_await reading));
                }
                Future<bool> sending = m_ports.track(AnalyticsEvent::chatUsageSummarized, std::move(properties));
                // A refused send ends the loop, not the flush: this day and the newer ones stay
                // for the next try, while the save, the walk and the snapshot still run.
                if (!co_await sending)
                    break;
                // Remembers that the chat part went out. If the collection part below is refused,
                // the next flush does not send the chat part again.
                if (m_days.count(key))
                    m_days.at(key).chatSent = true;
            }
            if (m_wiped || !m_days.count(key)) {
                m_flushing = false;
                co_return;
            }
            if (m_days.at(key).hasCollectionKeys()) {
                Future<bool> sending = m_ports.track(AnalyticsEvent::collectionUsageSummarized,
                                                     daySummary(key, false, m_days.at(key).toCollectionProperties()));
                if (!co_await sending)
                    break;
            }
            m_days.erase(key);
            // The cached pointer may still name the day just erased, if nothing was counted since
            // midnight.
            m_todayRecord = nullptr;
        }
        // Written without delay, so that a restart does not load and send again the days just
        // erased.
        save();
        if (query) {
            Future<void> walking = m_walk->summarizeAccount(query);
            co_await walking;
        }
        if (!m_wiped) {
            Future<void> snapshot = summarizeCollections(todayKey);
            co_await snapshot;
        }
    } catch (...) {
        qCWarning(lcAnalytics).noquote() << logging::text("CHAT USAGE: flush failed", std::current_exception());
    }
    // Also reached after an exception. If the flag stayed set, flush would return at once from
    // then on.
    m_flushing = false;
}

Future<void> ChatUsageService::summarizeCollections(QString todayKey)
{
    if (!m_ports.collectionsSnapshot || m_ports.settings->collectionsReportedDay() == todayKey)
        co_return;
    Future<std::optional<AnalyticsProperties>> reading =
        m_ports.collectionsSnapshot(todayKey, [this] { return m_wiped; });
    const std::optional<AnalyticsProperties> snapshot = co_await reading;
    // Without a snapshot the day is not marked as reported, so the next flush asks again.
    if (!snapshot || m_wiped)
        co_return;
    AnalyticsProperties properties{{QStringLiteral("day"), todayKey}};
    for (const auto& [name, value] : *snapshot)
        properties.set(name, value);
    Future<bool> sending = m_ports.track(AnalyticsEvent::collectionsSummarized, std::move(properties));
    // The wiped flag is read after the wait, so a wipe during the send keeps the day from being
    // written to the settings.
    if (co_await sending && !m_wiped)
        m_ports.settings->setCollectionsReportedDay(todayKey);
}

Future<void> ChatUsageService::onInitialize()
{
    Future<void> settingUp = m_ports.settings->initialize();
    co_await settingUp;
    const std::optional<QString> stored = m_ports.settings->chatUsage();
    m_lastStored = stored;
    if (stored) {
        if (std::optional<UsageDays> days = decodeUsageDays(*stored)) {
            // Merged rather than assigned, because counts made while the settings were loading are
            // already in m_days.
            for (auto& [key, day] : *days)
                m_days[key].merge(day);
        } else {
            qCWarning(lcAnalytics).noquote() << logging::text("CHAT USAGE: stored counts unreadable, dropped");
        }
    }
    const std::optional<bool> resumed = m_ports.resumed ? m_ports.resumed() : std::nullopt;
    // An unknown app state counts as foreground. A start already set by appResumed is kept, as it
    // is the earlier one.
    if ((!resumed || *resumed) && !m_foregroundStart)
        m_foregroundStart = now();
    scheduleMidnight();
    if (!m_days.empty())
        armSave();
}

Future<void> ChatUsageService::onWipe()
{
    // Set first, so that a flush waiting on a send stops at its next check and save no longer
    // writes.
    m_wiped = true;
    closeForeground();
    closeRoomClock();
    const QString todayKey = dayKey(now());
    for (const auto& [key, day] : m_days) {
        // Sent without waiting for the answer. The current day goes out marked as partial, and a
        // chat part already accepted by a flush is skipped.
        if ((day.hasChatKeys() || day.hasSamples()) && !day.chatSent)
            trackDetached(AnalyticsEvent::chatUsageSummarized, daySummary(key, key == todayKey, day.toProperties()));
        if (day.hasCollectionKeys())
            trackDetached(AnalyticsEvent::collectionUsageSummarized,
                          daySummary(key, key == todayKey, day.toCollectionProperties()));
    }
    m_days.clear();
    m_todayRecord = nullptr;
    // What went out just now must not go out again from the next start (perhaps of another
    // user): the stored days are dropped too.
    if (m_ports.settings->isInitialized()) {
        // Written directly, because save does nothing once m_wiped is set.
        m_ports.settings->setChatUsage(std::nullopt);
        m_lastStored.reset();
    }
    reset();
    co_return;
}

void ChatUsageService::reset()
{
    m_saveArmed = false;
    // Cancels the pending timers by changing both generations, including a save that closing the
    // clocks in onWipe may just have armed.
    ++m_saveGeneration;
    ++m_midnightGeneration;
    // Comes last, so that no member is used after the holder has been told to let go of this
    // instance.
    if (m_ports.retire)
        m_ports.retire(this);
}

} // namespace pellum::analytics
