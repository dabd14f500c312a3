#include "features/assistant/state/AssistantTexts.h"

#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/dorvik/varnel/VarnelTool.h"

namespace pellum::assistant {

QString assistantFirstLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return end < 0 ? trimmed : trimmed.left(end).trimmed();
}

QString assistantCallLabel(const dorvik::DorvikLlmToolCall& call, int count, const AssistantTexts& texts)
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    const std::optional<VarnelTool> tool = fromValue(call.name);
    if (call.status == DorvikLlmToolCallStatus::fail)
        return texts.t(QStringLiteral("varnel.tool_failed"));
    if (call.status == DorvikLlmToolCallStatus::cancelled)
        return texts.t(QStringLiteral("varnel.tool_stopped"));
    if (!tool)
        return QString::fromStdString(humanizeToolName(call.name));
    const QString key = QString::fromStdString(call.status == DorvikLlmToolCallStatus::pending ? runningLabelKey(*tool)
                                                                                              : doneLabelKey(*tool));
    const QString label = call.status == DorvikLlmToolCallStatus::pending ? texts.t(key) : texts.p(key, count);
    return label == key ? QString::fromStdString(humanizeToolName(call.name)) : label;
}

} // namespace pellum::assistant
