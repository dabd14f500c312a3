/*
 * Keeps a snapshot of the suggested steps, their question and the busy flag for the buttons.
 * refresh() pulls all three through the ports and emits one shared signal on a difference; tap()
 * acts on the snapshot, not on a new read.
 */
#include "features/assistant/state/AssistantSuggestionsState.h"

#include "core/errors/RequiredPorts.h"
#include "services/dorvik/varnel/VarnelController.h"

namespace pellum::assistant {

AssistantSuggestionsState::AssistantSuggestionsState(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    // Checks m_ports, since the parameter has been moved from. No port is called here, so nothing
    // is shown before the first refresh().
    requirePorts("AssistantSuggestionsState", {{"steps", bool(m_ports.steps)},
                                               {"ask", bool(m_ports.ask)},
                                               {"busy", bool(m_ports.busy)},
                                               {"send", bool(m_ports.send)},
                                               {"open", bool(m_ports.open)}});
}

// Defined here, where the step type held in the vector is complete; the header only declares it.
AssistantSuggestionsState::~AssistantSuggestionsState() = default;

QList<AssistantSuggestedStep> AssistantSuggestionsState::steps() const
{
    QList<AssistantSuggestedStep> out;
    for (const dorvik::varnel::VarnelSuggestedStep& step : m_steps)
        out.append({step.label, step.says.value_or(QString()), step.open.has_value()});
    return out;
}

void AssistantSuggestionsState::tap(int index, bool inSheet)
{
    // Ignores a tap that arrives once the buttons are hidden or the list has become shorter.
    if (!shown() || index < 0 || index >= static_cast<int>(m_steps.size()))
        return;
    // Copied first: sending starts a run, which clears the steps this reads.
    const dorvik::varnel::VarnelSuggestedStep step = m_steps[static_cast<std::size_t>(index)];
    // Words to say win over a place to open; a step with neither does nothing.
    if (step.says)
        m_ports.send(*step.says);
    else if (step.open)
        m_ports.open(*step.open, inSheet);
}

void AssistantSuggestionsState::refresh()
{
    std::vector<dorvik::varnel::VarnelSuggestedStep> steps = m_ports.steps();
    const QString ask = m_ports.ask().value_or(QString());
    const bool busy = m_ports.busy();
    if (steps == m_steps && ask == m_ask && busy == m_busy)
        return;
    // All three are stored before the signal, so its handlers read matching values.
    m_steps = std::move(steps);
    m_ask = ask;
    m_busy = busy;
    emit changed();
}

} // namespace pellum::assistant
