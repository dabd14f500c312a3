/*
 * Keeps the last answer's trace and rating as the ports last told them, and emits changed only
 * when one of them differs. A new rating goes out through a port and is then read back, so the
 * value shown is the port's and not the argument's.
 */
#include "features/assistant/state/AssistantAnswerRatingState.h"

#include "core/errors/RequiredPorts.h"

namespace pellum::assistant {

AssistantAnswerRatingState::AssistantAnswerRatingState(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("AssistantAnswerRatingState", {{"lastAnswerTraceId", bool(m_ports.lastAnswerTraceId)},
                                                {"ratingOf", bool(m_ports.ratingOf)},
                                                {"rateAnswer", bool(m_ports.rateAnswer)}});
}

void AssistantAnswerRatingState::rate(const QString& traceId, bool up, const QString& reason, const QString& text)
{
    if (traceId.isEmpty())
        return;
    const auto given = [](const QString& value) { return value.isEmpty() ? std::nullopt : std::optional<QString>(value); };
    // An empty reason or text is sent as no value, and a thumb up drops both even when they are
    // given.
    m_ports.rateAnswer(traceId.toStdString(), up, up ? std::nullopt : given(reason), up ? std::nullopt : given(text));
    refresh();
}

void AssistantAnswerRatingState::refresh()
{
    const std::optional<std::string> trace = m_ports.lastAnswerTraceId();
    const QString traceId = trace ? QString::fromStdString(*trace) : QString();
    const QString rating = trace ? m_ports.ratingOf(*trace).value_or(QString()) : QString();
    if (traceId == m_traceId && rating == m_rating)
        return;
    m_traceId = traceId;
    m_rating = rating;
    emit changed();
}

} // namespace pellum::assistant
