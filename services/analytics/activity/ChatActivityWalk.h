#pragma once

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::analytics {

class ChatActivityQuery;

//! What the walk over the past days needs of the usage counters that drive it.
struct ChatActivityWalkPorts
{
    //! Milliseconds since the epoch.
    std::function<std::int64_t()> nowMillis;
    //! True once the usage counters were wiped (a sign-out) while the walk ran.
    std::function<bool()> wiped;
    //! The day key of the last day whose summaries all went out; none before the first.
    std::function<std::optional<QString>()> reportedDay;
    std::function<void(QString)> setReportedDay;
    //! Sends one network's summary of a day; false when it could not be sent.
    std::function<Future<bool>(AnalyticsProperties)> track;
};

//! \brief Sends the activity summary of every past day not yet reported, one event per
//! network and day, oldest day first.
//!
//! The walk starts at the latest of the day the first chat network was connected, the day a
//! week ago and the day after the last one reported, and ends before today. A day whose
//! history is still being filled waits an hour (the day exactly a week ago, the oldest one
//! kept, goes out as it is); a day is marked reported only once all its networks went out.
class ChatActivityWalk
{
public:
    explicit ChatActivityWalk(ChatActivityWalkPorts ports) : m_ports(std::move(ports)) {}

    Future<void> summarizeAccount(std::shared_ptr<ChatActivityQuery> query);

    //! While set and in the future, the walk does nothing: the time an incomplete day is
    //! looked at again. Kept in memory only.
    std::optional<std::int64_t> retryAt() const { return m_retryAt; }

private:
    ChatActivityWalkPorts m_ports;
    std::optional<std::int64_t> m_retryAt;
};

} // namespace pellum::analytics
