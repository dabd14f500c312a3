#pragma once

#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QDateTime>

#include <any>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

enum class DorvikLlmToolCallStatus { pending, success, fail, cancelled };

//! "pending", "success", "fail" or "cancelled".
std::string toolCallStatusText(DorvikLlmToolCallStatus status);

//! Receives one progress line of a tool call: the text and its optional key.
using ToolPreviewCallback = std::function<void(const std::string& text, const std::optional<std::string>& key)>;

//! "draft_records" gives "Draft records": "_" becomes a space, the first character is
//! upper-cased; an empty name stays empty.
std::string humanizeToolName(const std::string& name);

//! \brief One call of a tool by the model, with its status and progress previews.
//!
//! Shared through `std::shared_ptr` by the assistant message that holds it, the loop and
//! the screens. It goes from `pending` to exactly one of `success`, `fail` or `cancelled`;
//! `finishedAt` is set on that transition.
class DorvikLlmToolCall
{
public:
    DorvikLlmToolCall(std::string id, std::string name, std::string argumentsText,
                      std::optional<Json> extraContent = std::nullopt);
    virtual ~DorvikLlmToolCall() = default;

    //! The provider's call id, or one made here ("call_" and a UUID).
    std::string id;
    //! The loop may replace it by the resolved tool's name.
    std::string name;
    //! The arguments as the model sent them.
    std::string argumentsText;
    //! Provider values that travel back with the call (the OpenAI-compatible "extra_content").
    std::optional<Json> extraContent;
    //! The payload of a successful handler.
    std::any result;
    DorvikLlmToolCallStatus status = DorvikLlmToolCallStatus::pending;
    //! The latest progress line; the humanised tool name until one is set.
    std::string preview;
    std::optional<std::string> previewKey;
    //! Earlier previews, oldest first.
    std::vector<std::string> previewHistory;
    bool hasPreview = false;
    //! Installed by the loop when the conversation forwards previews to a parent's call.
    ToolPreviewCallback previewSink;
    //! Local time of the end of the call.
    std::optional<QDateTime> finishedAt;
    //! When its handler started, in async::Clock time; none before it runs.
    std::optional<std::chrono::milliseconds> startedAt;

    //! The parsed arguments: absent for "", "{}", text that is not JSON and JSON that is not
    //! an object. Never throws.
    std::optional<Json> arguments() const;

    //! A new preview: forwarded to `previewSink` when one is installed (the call is left
    //! alone); otherwise the current preview moves to the history unless the new one has
    //! the same key, and the new one becomes current.
    void setPreview(const std::string& text, const std::optional<std::string>& key = std::nullopt);

    void setSuccess(std::any payload);
    void setFail(const std::string& text);

    //! Same kind of call, same id and name; arguments and status are not compared.
    bool operator==(const DorvikLlmToolCall& other) const;

    //! "DorvikLlmToolCall(id: <id>, function: <name>, input: <arguments text>)".
    std::string toString() const;
};

using ToolCallPtr = std::shared_ptr<DorvikLlmToolCall>;
using ToolCallList = std::vector<ToolCallPtr>;

std::ostream& operator<<(std::ostream& out, const DorvikLlmToolCall& call);

} // namespace pellum::dorvik
