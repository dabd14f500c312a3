/*
 * Builds the texts of a running turn's footer by reading the ports anew on each refresh. A refresh
 * clears the old texts, starts or stops the ticker, fills the texts while the turn runs and emits
 * changed either way. The ticker is a chain of single callbacks: each refreshes, then schedules
 * the next while its generation still holds.
 */
#include "features/assistant/state/AssistantActivityState.h"

#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/VarnelDuration.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelViewModel.h"

#include <QtCore/QPointer>

#include <chrono>

namespace pellum::assistant {
namespace assistant_activity_local {

//! The newest thought of the footer: the last non-blank line of the reasoning, without
//! Markdown marks.
QString newestThought(const std::vector<dorvik::MessagePtr>& messages)
{
    // Only a last message of the assistant counts; after a message of another role there is no
    // thought.
    if (messages.empty() || !messages.back() || messages.back()->role() != dorvik::DorvikLlmMessageRole::assistant)
        return {};
    const std::optional<std::string> reasoning = messages.back()->reasoning();
    if (!reasoning)
        return {};
    const QStringList lines = QString::fromStdString(*reasoning).split(QLatin1Char('\n'));
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        QString line = *it;
        // Marks go before the blank test, so a line of only "***" is skipped. For
        // "**Plan**\n***\n" the result is "Plan".
        line.remove(QLatin1Char('*')).remove(QLatin1Char('#')).remove(QLatin1Char('_')).remove(QLatin1Char('`'));
        line = line.trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

} // namespace assistant_activity_local

AssistantActivityState::AssistantActivityState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("AssistantActivityState",
                 {{"running", bool(m_ports.running)}, {"messages", bool(m_ports.messages)},
                  {"activity", bool(m_ports.activity)}, {"progressText", bool(m_ports.progressText)},
                  {"workedFor", bool(m_ports.workedFor)}, {"workInProgress", bool(m_ports.workInProgress)},
                  {"toggleExpanded", bool(m_ports.toggleExpanded)}});
}

void AssistantActivityState::toggleFooter()
{
    m_footerExpanded = !m_footerExpanded;
    emit changed();
    m_ports.toggleExpanded(QStringLiteral("footer"));
}

void AssistantActivityState::refresh()
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    const AssistantTexts& texts = m_ports.texts;
    const VarnelLabelContext labels{texts, m_ports.run};
    // Cleared first, so an ended turn leaves no text behind; the mood keeps its last value.
    m_activityText.clear();
    m_workedText.clear();
    m_footerLines.clear();
    const bool running = m_ports.running();
    syncTicker(running);
    if (running) {
        const VarnelActivity activity = m_ports.activity();
        const std::optional<QString> progress = m_ports.progressText();
        // The progress told replaces the label of a pending call. Without either, the newest
        // thought is shown, then the text of the activity's key.
        if (activity.call && activity.call->status == DorvikLlmToolCallStatus::pending)
            m_activityText = progress ? *progress : varnelRunningLabel(*activity.call, texts);
        else if (progress)
            m_activityText = *progress;
        else if (const QString thought = assistant_activity_local::newestThought(m_ports.messages()); !thought.isEmpty())
            m_activityText = thought;
        else
            m_activityText = texts.t(activity.key);
        // A call that is no longer pending is added behind whatever was chosen above.
        if (activity.call && activity.call->status != DorvikLlmToolCallStatus::pending)
            m_activityText += QStringLiteral(" · ") + varnelCallLabel(*activity.call, labels);
        m_workedText = varnelDuration(texts, m_ports.workedFor());
        m_mood = m_ports.designRunning && m_ports.designRunning() ? QStringLiteral("autopilot") : QStringLiteral("thinking");
        if (const std::optional<VarnelStepSegment> work = m_ports.workInProgress()) {
            for (const VarnelStepItem& item : work->items)
                m_footerLines << (item.call ? (item.call->status == DorvikLlmToolCallStatus::pending
                                                   ? varnelRunningLabel(*item.call, texts)
                                                   : varnelCallLabel(*item.call, labels))
                                            : assistantFirstLine(item.reasoning.value_or(QString())));
        }
    }
    emit changed();
}

void AssistantActivityState::syncTicker(bool running)
{
    // Each refresh comes through here. Without this return it would drop the waiting tick and
    // begin a new wait, so frequent refreshes could hold off the tick.
    if (running == m_ticking)
        return;
    m_ticking = running;
    // Raised on start too. With a start at 1, a stop at 2 and a new start at 3, the tick still
    // holding 1 returns without a refresh.
    ++m_tickGeneration;
    if (running)
        scheduleTick();
}

void AssistantActivityState::scheduleTick()
{
    async::Clock::schedule(kTick, [self = QPointer<AssistantActivityState>(this), generation = m_tickGeneration] {
        if (!self || generation != self->m_tickGeneration)
            return;
        self->refresh();
        // Asked again because refresh emits changed, and a slot may have ended the ticks,
        // restarted them or destroyed this object.
        if (self && self->m_ticking && generation == self->m_tickGeneration)
            self->scheduleTick();
    });
}

} // namespace pellum::assistant
