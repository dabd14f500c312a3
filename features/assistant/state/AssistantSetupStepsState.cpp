#include "features/assistant/state/AssistantSetupStepsState.h"

#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/AssistantSetupSummaries.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QVariantMap>

namespace pellum::assistant {

using dorvik::varnel::VarnelSetupPart;
using dorvik::varnel::VarnelSetupStep;

AssistantSetupStepsState::AssistantSetupStepsState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("AssistantSetupStepsState",
                 {{"isExpanded", bool(m_ports.isExpanded)}, {"rebuild", bool(m_ports.rebuild)}});
}

QString AssistantSetupStepsState::keyOf(const std::shared_ptr<VarnelSetupStep>& step)
{
    // Steps gone since are dropped, so the map holds only steps that may still show.
    std::erase_if(m_serials, [](const auto& entry) { return entry.first.expired(); });
    const auto [at, added] = m_serials.try_emplace(step, m_next);
    if (added) {
        ++m_next;
        watch(step);
    }
    return QStringLiteral("setup:") + QString::number(at->second);
}

void AssistantSetupStepsState::watch(const std::shared_ptr<VarnelSetupStep>& step)
{
    connect(step.get(), &VarnelSetupStep::changed, this, &AssistantSetupStepsState::changedLater);
    if (step->setup)
        connect(step->setup.get(), &dorvik::varnel::VarnelSetup::changed, this, &AssistantSetupStepsState::changedLater,
                Qt::UniqueConnection);
}

void AssistantSetupStepsState::changedLater()
{
    if (m_rebuildAsked)
        return;
    m_rebuildAsked = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildAsked = false;
            m_ports.rebuild();
        },
        Qt::QueuedConnection);
}

std::optional<AssistantRow> AssistantSetupStepsState::rowOf(const std::shared_ptr<VarnelSetupStep>& step)
{
    if (!step || !step->setup)
        return std::nullopt;
    const QString key = keyOf(step);
    if (step->isFolded())
        return std::nullopt;
    const AssistantTexts& texts = m_ports.texts;
    const auto line = [](const QString& kind, const QString& text) {
        return QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}};
    };
    AssistantRow row(QStringLiteral("setup"), QString(), key);
    if (step->open) {
        row.state = step->locked ? QStringLiteral("locked") : QStringLiteral("open");
        row.text = texts.t(step->isChange ? QStringLiteral("varnel.setup.change_heading") : QStringLiteral("varnel.setup.heading"));
        if (step->isChange)
            row.answer = texts.t(QStringLiteral("varnel.setup.change_body"));
        for (const QString& choices : varnelSetupDetails(*step, texts))
            row.details << line(QStringLiteral("line"), choices);
        if (step->isChange && step->shows(VarnelSetupPart::keeping) && step->setup->keepsAny())
            row.details << line(QStringLiteral("note"), texts.t(QStringLiteral("varnel.setup.keep_caution")));
        return row;
    }
    row.state = QStringLiteral("folded");
    row.text = varnelSetupSummary(*step, texts);
    if (step->parked)
        row.text += QStringLiteral(" · ") + texts.t(QStringLiteral("varnel.setup.not_saved"));
    for (const QString& choices : varnelSetupDetails(*step, texts))
        row.details << line(QStringLiteral("line"), choices);
    for (const VarnelSetupStep::Round& round : step->rounds()) {
        row.details << line(QStringLiteral("line"), texts.t(QStringLiteral("varnel.setup.you_wrote"), {round.words.value_or(QString())}));
        if (round.reply)
            row.details << line(QStringLiteral("line"), *round.reply);
    }
    row.expanded = m_ports.isExpanded(key);
    return row;
}

} // namespace pellum::assistant
