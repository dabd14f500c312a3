#pragma once

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsValue.h"
#include "services/database/Row.h"
#include "services/database/Value.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::analytics {

//! \brief A local calendar day as a window of milliseconds since the epoch: from its local
//! midnight (inclusive) to the next local midnight (exclusive), so that a day that gains or
//! loses an hour to daylight saving still holds every event exactly once.
struct ActivityDay
{
    QDate date;
    std::int64_t start = 0;
    std::int64_t end = 0;

    static ActivityDay of(QDate date, const QTimeZone& zone);
    //! The day key the settings and the events carry ("2026-12-29").
    QString key() const { return date.toString(Qt::ISODate); }
};

//! \brief How the user's bridged chats were used on a past day, read from the local chat
//! store: per network the sends from this application and from the phone, what came in,
//! the active chats, the replies in direct chats and how complete the history is.
//!
//! One object lives for one flush of the usage counters: the all-time count of media the
//! bridge could not bring over is read once and reused for every day it summarises. Every
//! read goes through \c select with bound parameters.
class ChatActivityQuery
{
public:
    using Select = std::function<Future<database::Rows>(std::string sql, std::vector<database::Value> args)>;
    using Period = std::pair<std::int64_t, std::int64_t>;

    //! The user's own chat user id \a userId tells their events from the others'.
    ChatActivityQuery(QString userId, Select select, QTimeZone zone = QTimeZone::systemTimeZone());

    //! One property map per network that has a bridge, in the order of the networks read;
    //! empty when no bridge has a network.
    Future<std::vector<AnalyticsProperties>> summarize(QDate day);
    //! True when no bridged chat has an open backward gap reaching past the day's start.
    Future<bool> isComplete(QDate day);
    //! The earliest creation time of a bridge with a network, in ms; none without one.
    Future<std::optional<std::int64_t>> connectedSince();
    //! How many of the day's own messages sent from the phone fall inside at least one of
    //! \a periods (start inclusive, end exclusive).
    Future<std::int64_t> whatsAppSentDuring(QDate day, std::vector<Period> periods);

    //! The nearest-rank \a p-th percentile of \a values; none for no values.
    static std::optional<std::int64_t> percentile(std::vector<std::int64_t> values, double p);

    ActivityDay day(QDate date) const { return ActivityDay::of(date, m_zone); }
    const QTimeZone& zone() const { return m_zone; }

private:
    //! What the walk over one network's direct chats found.
    struct Replies
    {
        std::vector<std::int64_t> appTimes;
        std::vector<std::int64_t> phoneTimes;
        std::int64_t appRooms = 0;
        std::int64_t phoneRooms = 0;
        std::int64_t unanswered = 0;
    };

    Future<std::vector<QString>> networks();
    Future<database::Rows> dayCounts(ActivityDay day);
    Future<database::Rows> chatFigures();
    Future<database::Rows> oldMedia();
    Future<database::Rows> openGaps(std::int64_t start);
    Future<std::vector<std::pair<QString, Replies>>> replies(ActivityDay day);

    QString m_userId;
    Select m_select;
    QTimeZone m_zone;
    std::optional<database::Rows> m_oldMedia;
};

} // namespace pellum::analytics
