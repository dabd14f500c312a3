#pragma once

#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik {
class DorvikLlmToolCall;
} // namespace pellum::dorvik

namespace pellum::dorvik::varnel {
struct VarnelStepSegment;
} // namespace pellum::dorvik::varnel

namespace pellum::extraction {
class ExtractionRun;
} // namespace pellum::extraction

namespace pellum::assistant {

//! \brief What the step labels read besides the calls: the text table and the extraction
//! runs the program still knows.
struct VarnelLabelContext
{
    AssistantTexts texts;
    //! The run of \a uid; null when it is not known (here any more). Unset: none is known.
    std::function<std::shared_ptr<const extraction::ExtractionRun>(const QString& uid)> run;
};

//! One line a step expands to; \a reasoning marks the model's own reasoning.
struct VarnelStepDetail
{
    bool reasoning = false;
    QString text;

    bool operator==(const VarnelStepDetail& other) const = default;
};

//! \a text without a trailing "..." or "…" and the white space before it.
QString varnelTrimEllipsis(const QString& text);

//! What the result a call left says it did; none for a result without a label of its own.
std::optional<QString> varnelResultLabel(const std::any& result, const VarnelLabelContext& context);

//! How much an extraction run read and drafted: "Went through 12 messages · Drafted 2
//! records", or "… — Nothing worth a record …" when it drafted none, also for a run that
//! is not known.
QString varnelExtractionLabel(const QString& runUid, const VarnelLabelContext& context);

//! The label of a finished or waiting call: stopped, failed, what its result did, the
//! tool's done text, else its preview.
QString varnelCallLabel(const dorvik::DorvikLlmToolCall& call, const VarnelLabelContext& context);

//! The label of a call that runs now: the handler's own preview, else the tool's running
//! text (its name in words for a tool the assistant does not know).
QString varnelRunningLabel(const dorvik::DorvikLlmToolCall& call, const AssistantTexts& texts);

//! The label of a step: that of its last successful call, else that of its last call.
QString varnelStepLabel(const std::vector<std::shared_ptr<dorvik::DorvikLlmToolCall>>& calls,
                           const VarnelLabelContext& context);

//! What a step expands to, in order: the model's reasoning, and for a step of one call its
//! earlier previews that differ from the label, or for a step of several the labels of its
//! calls.
std::vector<VarnelStepDetail> varnelStepDetails(const dorvik::varnel::VarnelStepSegment& step,
                                                      const VarnelLabelContext& context);

} // namespace pellum::assistant
