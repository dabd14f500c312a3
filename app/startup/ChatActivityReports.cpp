/*
 * Sends the chat activity summaries of the signed-in chat user as a detached walk. run() checks
 * that a walk can start, notes the user and sets the running flag; walk() then reads the rooms'
 * activity through the app database and clears the flag when done. The ports made in the
 * constructor compare the noted user with the current one, which is how a running walk learns of a
 * wipe.
 */
#include "app/startup/ChatActivityReports.h"

#include "app/startup/ChatWiring.h"
#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/service/AppAnalyticsService.h"
#include "services/chat/service/ChatService.h"
#include "services/database/Connection.h"
#include "services/settings/LocalAppRepository.h"

#include <QtCore/QDateTime>

namespace pellum::app {

ChatActivityReports::ChatActivityReports(ChatWiring& chats, std::function<settings::LocalAppRepository&()> settings,
                                         std::function<analytics::AppAnalyticsService&()> analytics)
    : m_chats(chats), m_settings(std::move(settings)), m_analytics(std::move(analytics))
{
    analytics::ChatActivityWalkPorts p;
    p.nowMillis = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The walk's user signed out, or another signed in, while it ran.
    p.wiped = [this] {
        // Asked first because service() would build a chat service where none exists. A missing
        // service counts as a wipe, as does a walk begun for user A that now finds user B.
        if (!m_chats.hasService())
            return true;
        const std::optional<QString> user = m_chats.service().userId();
        return !user || *user != m_walkingFor;
    };
    p.reportedDay = [this] { return m_settings().chatActivityReportedDay(); };
    p.setReportedDay = [this](QString day) { m_settings().setChatActivityReportedDay(std::move(day)); };
    p.track = [this](analytics::AnalyticsProperties properties) {
        return m_analytics().track(analytics::AnalyticsEvent::chatNetworkActivitySummarized, std::move(properties));
    };
    m_walk = std::make_unique<analytics::ChatActivityWalk>(std::move(p));
}

void ChatActivityReports::run()
{
    // The settings must be initialised because the walk reads and writes the reported day there. A
    // call turned away here is not queued; a later call has to start the walk.
    if (m_running || !m_chats.hasService() || !m_settings().isInitialized())
        return;
    const std::optional<QString> user = m_chats.service().userId();
    if (!user || user->isEmpty())
        return;
    // The wipe check compares against this, so it may change only while no walk runs; the test of
    // m_running above ensures that.
    m_walkingFor = *user;
    m_running = true;
    async::detach(walk(), "chat activity summaries");
}

Future<void> ChatActivityReports::walk()
{
    auto connection = m_chats.appConnection();
    auto query = std::make_shared<analytics::ChatActivityQuery>(
        m_walkingFor, [connection](std::string sql, std::vector<database::Value> args) {
            return connection()->select(std::move(sql), std::move(args));
        });
    try {
        Future<void> walking = m_walk->summarizeAccount(std::move(query));
        co_await walking;
    } catch (...) {
        // The error stops here so that the flag below is still cleared; left set, it would make
        // later calls of run() return at once.
        qCWarning(lcAnalytics).noquote() << logging::text("CHAT USAGE: flush failed", std::current_exception());
    }
    m_running = false;
}

} // namespace pellum::app
