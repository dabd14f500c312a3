/*
 * Takes in autopilot events in two ways: `AutopilotAnalytics` ignores them, and
 * `RecordingAutopilotAnalytics` appends them to member lists. Each kind of event has its own list,
 * so order is kept within a kind but not between kinds. Except for `runRequested`, the recording
 * methods also write a debug line. The lists are changed without a lock here, so calls from
 * several threads need outside ordering.
 */
#include "services/extraction/scheduler/AutopilotAnalytics.h"

#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>
#include <QtCore/QStringList>

namespace pellum::extraction {

// The bodies are empty on purpose of the interface: a caller can report an event without checking
// whether it is kept.
void AutopilotAnalytics::runRequested(const QString&) {}

void AutopilotAnalytics::runSkipped(const AutopilotRunSkipped&) {}

void AutopilotAnalytics::runCompleted(const AutopilotRunCompleted&) {}

void AutopilotAnalytics::tabViewed(const QString&, const QString&) {}

void AutopilotAnalytics::detailsOpened(const QString&, const QString&) {}

void AutopilotAnalytics::updated(const AutopilotSettingUpdate&) {}

void AutopilotAnalytics::disabled(const QString&, const std::optional<utils::Instant>&) {}

void AutopilotAnalytics::enabled(const QString&, const QString&) {}

void RecordingAutopilotAnalytics::enabled(const QString& collection, const QString& entryPoint)
{
    // Recorded outside the log macro, so the list fills even when the debug category is off.
    m_enablings.emplace_back(collection, entryPoint);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: enabled:" << collection << "from" << entryPoint;
}

void RecordingAutopilotAnalytics::updated(const AutopilotSettingUpdate& update)
{
    m_updates.push_back(update);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: updated:" << update.collection << update.setting
                                    << update.from.toString() << "->" << update.to.toString();
}

void RecordingAutopilotAnalytics::disabled(const QString& collection, const std::optional<utils::Instant>& addedAt)
{
    // `addedAt` is kept in the list, including when it is none, but is not logged.
    m_disablings.emplace_back(collection, addedAt);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: disabled:" << collection;
}

void RecordingAutopilotAnalytics::runRequested(const QString& from)
{
    m_requested.push_back(from);
}

void RecordingAutopilotAnalytics::runSkipped(const AutopilotRunSkipped& skipped)
{
    // The whole event is stored, while the log line carries only its reason.
    m_skipped.push_back(skipped);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: run skipped:" << skipped.reason;
}

void RecordingAutopilotAnalytics::runCompleted(const AutopilotRunCompleted& completed)
{
    m_completed.push_back(completed);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: run completed:" << completed.outcome;
}

void RecordingAutopilotAnalytics::tabViewed(const QString& entryPoint, const QString& tab)
{
    m_tabViews.emplace_back(entryPoint, tab);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: tab viewed:" << tab << "from" << entryPoint;
}

void RecordingAutopilotAnalytics::detailsOpened(const QString& surface, const QString& state)
{
    m_detailsOpenings.emplace_back(surface, state);
    qCDebug(lcExtraction).noquote() << "Autopilot analytics: details opened:" << surface << state;
}


} // namespace pellum::extraction
