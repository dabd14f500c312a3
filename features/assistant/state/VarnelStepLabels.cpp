/*
 * Turns the tool calls of a Varnel step into the short texts shown for it. varnelStepLabel picks
 * the call that speaks for the step and varnelCallLabel words it by status, asking
 * varnelResultLabel first when the call succeeded with a result. varnelStepDetails builds the
 * lines beneath and needs that same step label to avoid repeating it. varnelRunningLabel stands
 * apart and words a call from its preview or its tool. The functions keep no state between calls;
 * texts and the lookup of runs come from the caller.
 */
#include "features/assistant/state/VarnelStepLabels.h"

#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/varnel/VarnelViewModel.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/tools/VarnelChatTools.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunResult.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::assistant {

namespace {

using dorvik::DorvikLlmToolCall;
using dorvik::DorvikLlmToolCallStatus;

// The plan's number of collections chooses the plural form.
QString planLabel(const dorvik::varnel::CollectionPlan& plan, const AssistantTexts& texts)
{
    return texts.p(QStringLiteral("varnel.collection.plan.proposed"), static_cast<qint64>(plan.collections.size()));
}

//! The messages a run's progress document counts in its `total` object; 0 without one.
int messagesRead(const extraction::ExtractionRun& run)
{
    // The document is read step by step, and a level with another shape ends in 0 rather than an
    // exception. A document {"total": {"messages": 12}} gives 12; a total that is a plain number,
    // or messages given as a string or a fraction, gives 0.
    const auto& progress = run.progress();
    if (!progress.is_object())
        return 0;
    const auto total = progress.find("total");
    if (total == progress.end() || !total->is_object())
        return 0;
    const auto messages = total->find("messages");
    if (messages == total->end() || !messages->is_number_integer())
        return 0;
    return messages->get<int>();
}

} // namespace

QString varnelTrimEllipsis(const QString& text)
{
    // The pattern is anchored at the end and takes the blanks before the ellipsis with it:
    // "Reading ..." and "Reading…" both become "Reading", while dots inside the text stay. Being
    // static, it is compiled once.
    static const QRegularExpression ellipsis(QStringLiteral("\\s*(\\.\\.\\.|\u2026)$"));
    QString out = text;
    const QRegularExpressionMatch match = ellipsis.match(out);
    if (match.hasMatch())
        out.remove(match.capturedStart(), match.capturedLength());
    return out;
}

// The pointer form of any_cast gives null unless the stored type matches exactly, so each test is
// a type check and an unknown type falls through to nullopt. A tool that returns a new result
// type, or the same data behind another pointer type, needs its own branch here.
std::optional<QString> varnelResultLabel(const std::any& result, const VarnelLabelContext& context)
{
    using namespace dorvik::varnel;
    const AssistantTexts& texts = context.texts;
    if (const auto* rooms = std::any_cast<ChatRoomsResult>(&result)) {
        // A search is worded by its query and leaves the count out; only a plain listing gives the
        // number.
        if (rooms->query)
            return texts.t(QStringLiteral("varnel.chat_pull.chats_searched"), {}, {{QStringLiteral("query"), *rooms->query}});
        return texts.t(QStringLiteral("varnel.chat_pull.chats_listed"), {},
                       {{QStringLiteral("count"), QString::number(rooms->count)}});
    }
    if (const auto* messages = std::any_cast<ChatMessagesResult>(&result)) {
        // Zero is handled before the search and read wordings, so both share one text for an empty
        // outcome.
        if (messages->count == 0)
            return texts.t(QStringLiteral("varnel.chat_pull.nothing_found"));
        const QString count = QString::number(messages->count);
        const QString subject = messages->subject.value_or(QString());
        if (messages->isSearch)
            return texts.t(QStringLiteral("varnel.chat_pull.messages_found"), {},
                           {{QStringLiteral("count"), count}, {QStringLiteral("query"), subject}});
        return texts.t(QStringLiteral("varnel.chat_pull.messages_read"), {},
                       {{QStringLiteral("count"), count}, {QStringLiteral("room"), subject}});
    }
    if (const auto* search = std::any_cast<dorvik::RecordSearch>(&result)) {
        const QVariantMap collection{{QStringLiteral("collection"), search->collection().name()}};
        // Asked before the count, so that a search that did not run is not reported as one that
        // found nothing.
        if (!search->searched())
            return texts.t(QStringLiteral("varnel.search.not_searched_in"), {}, collection);
        if (search->count() == 0)
            return texts.t(QStringLiteral("varnel.search.none_in"), {}, collection);
        return texts.p(QStringLiteral("varnel.search.found_in"), search->count(), collection);
    }
    // Only the type matters here; nothing inside the result goes into the label.
    if (std::any_cast<VarnelUnderstanding>(&result))
        return texts.t(QStringLiteral("varnel.design.read_chats"));
    // A null plan does not count as a match. It passes the later checks too and ends in nullopt,
    // which lets varnelCallLabel fall back to the tool's own text.
    if (const auto* plan = std::any_cast<CollectionPlanPtr>(&result); plan && *plan)
        return planLabel(**plan, texts);
    if (const auto* proposal = std::any_cast<VarnelPlanProposal>(&result); proposal && proposal->plan)
        return planLabel(*proposal->plan, texts);
    if (const auto* run = std::any_cast<extraction::ExtractionRunResult>(&result))
        return varnelExtractionLabel(run->run, context);
    if (const auto* edits = std::any_cast<std::vector<CollectionEditPtr>>(&result)) {
        QStringList names;
        for (const CollectionEditPtr& edit : *edits) {
            // Null entries are skipped, since the name is read through the pointer.
            if (edit)
                names << edit->collectionName;
        }
        return texts.t(QStringLiteral("varnel.collection.edit.proposed"), {names.join(QStringLiteral(", "))});
    }
    return std::nullopt;
}

QString varnelExtractionLabel(const QString& runUid, const VarnelLabelContext& context)
{
    // Both a context without a lookup and a lookup that finds no run give null. The two numbers
    // below are then 0, and the label takes the nothing_found ending.
    const std::shared_ptr<const extraction::ExtractionRun> run = context.run ? context.run(runUid) : nullptr;
    const int read = run ? messagesRead(*run) : 0;
    // New and changed drafts count alike: 2 created and 1 updated make 3, shown after the number
    // of messages read. Only when both are 0 does the other ending apply.
    const int drafted = run ? run->draftsCreated() + run->draftsUpdated() : 0;
    const AssistantTexts& texts = context.texts;
    QString label = texts.p(QStringLiteral("varnel.extraction.read"), read);
    if (drafted == 0)
        return label + QStringLiteral(" \u2014 ") + texts.t(QStringLiteral("varnel.extraction.nothing_found"));
    return label + QStringLiteral(" \u00b7 ") + texts.p(QStringLiteral("varnel.extraction.drafted"), drafted);
}

// Only a success goes on past the switch. It then tries three sources from the most to the least
// specific: the result, the finished text of the tool, and the preview without its ellipsis. The
// last one serves a name that matches no known tool.
QString varnelCallLabel(const DorvikLlmToolCall& call, const VarnelLabelContext& context)
{
    const AssistantTexts& texts = context.texts;
    const QString preview = varnelTrimEllipsis(QString::fromStdString(call.preview));
    switch (call.status) {
    case DorvikLlmToolCallStatus::cancelled: return texts.t(QStringLiteral("varnel.tool_stopped"));
    case DorvikLlmToolCallStatus::fail: return texts.t(QStringLiteral("varnel.tool_failed"));
    case DorvikLlmToolCallStatus::pending: return preview;
    case DorvikLlmToolCallStatus::success: break;
    }
    if (call.result.has_value()) {
        if (std::optional<QString> label = varnelResultLabel(call.result, context))
            return *label;
    }
    // The finished text is a plural entry, and the 1 asks for the form of a single call.
    if (const std::optional<dorvik::varnel::VarnelTool> tool = dorvik::varnel::fromValue(call.name))
        return texts.p(QString::fromStdString(dorvik::varnel::doneLabelKey(*tool)), 1);
    return preview;
}

QString varnelRunningLabel(const DorvikLlmToolCall& call, const AssistantTexts& texts)
{
    const std::optional<dorvik::varnel::VarnelTool> tool = dorvik::varnel::fromValue(call.name);
    // A preview the call brings itself wins over the tool's general text, and a name that matches
    // no tool leaves nothing but the preview. The ellipsis is kept here, unlike in
    // varnelCallLabel.
    if (call.hasPreview || !tool)
        return QString::fromStdString(call.preview);
    return texts.t(QString::fromStdString(dorvik::varnel::runningLabelKey(*tool)));
}

QString varnelStepLabel(const std::vector<std::shared_ptr<DorvikLlmToolCall>>& calls, const VarnelLabelContext& context)
{
    // Searched from the back, so the latest success speaks for the step even if later calls
    // failed: with success, success, fail, the label is that of the second call.
    const auto succeeded = std::find_if(calls.rbegin(), calls.rend(), [](const auto& call) {
        return call && call->status == DorvikLlmToolCallStatus::success;
    });
    if (succeeded != calls.rend())
        return varnelCallLabel(**succeeded, context);
    // Without a success, the latest call that is not null gives the label, be it pending, failed
    // or cancelled. A step with no such call has an empty label.
    for (auto last = calls.rbegin(); last != calls.rend(); ++last) {
        if (*last)
            return varnelCallLabel(**last, context);
    }
    return QString();
}

std::vector<VarnelStepDetail> varnelStepDetails(const dorvik::varnel::VarnelStepSegment& step,
                                                const VarnelLabelContext& context)
{
    std::vector<VarnelStepDetail> details;
    // A step of one call already shows that call's label as its heading, so its details list the
    // earlier previews instead. With several calls the heading covers only one, so each gets a
    // line of its own.
    const bool single = step.calls.size() <= 1;
    const QString label = varnelStepLabel(step.calls, context);
    for (const dorvik::varnel::VarnelStepItem& item : step.items) {
        // The reasoning goes before the call of the same item, and an item may hold both. The flag
        // true marks a line as reasoning, false as a call's text.
        if (item.reasoning && !item.reasoning->isEmpty())
            details.push_back({true, *item.reasoning});
        if (!item.call)
            continue;
        if (!single) {
            details.push_back({false, varnelCallLabel(*item.call, context)});
            continue;
        }
        for (const std::string& earlier : item.call->previewHistory) {
            if (earlier.empty())
                continue;
            const QString trimmed = varnelTrimEllipsis(QString::fromStdString(earlier));
            // Both sides have lost their ellipsis where they come from previews, so "Reading…" is
            // recognised as the heading "Reading" and left out. Earlier previews are compared with
            // the heading only, not with one another.
            if (trimmed != label)
                details.push_back({false, trimmed});
        }
    }
    return details;
}

} // namespace pellum::assistant
