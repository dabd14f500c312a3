/*
 * Tracks one tool call from pending to its outcome, along with its progress lines. Progress goes
 * through setPreview, which either updates the call or hands the line to an installed sink, and a
 * failure text takes the same path. Arguments stay as text and are parsed anew on each read.
 */
#include "services/dorvik/models/DorvikLlmToolCall.h"

#include <ostream>
#include <typeinfo>

namespace pellum::dorvik {

std::string toolCallStatusText(DorvikLlmToolCallStatus status)
{
    switch (status) {
    case DorvikLlmToolCallStatus::pending:
        return "pending";
    case DorvikLlmToolCallStatus::success:
        return "success";
    case DorvikLlmToolCallStatus::fail:
        return "fail";
    case DorvikLlmToolCallStatus::cancelled:
        return "cancelled";
    }
    return "pending";
}

std::string humanizeToolName(const std::string& name)
{
    if (name.empty())
        return name;
    std::string text = name;
    for (char& c : text) {
        if (c == '_')
            c = ' ';
    }
    // Tool names are ASCII identifiers; only an ASCII first letter changes.
    if (text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The first preview is made from the member name because name_ has been moved from, so name must
// stay declared before preview.
DorvikLlmToolCall::DorvikLlmToolCall(std::string id_, std::string name_, std::string argumentsText_,
                                     std::optional<Json> extraContent_)
    : id(std::move(id_)), name(std::move(name_)), argumentsText(std::move(argumentsText_)),
      extraContent(std::move(extraContent_)), preview(humanizeToolName(name))
{
}

std::optional<Json> DorvikLlmToolCall::arguments() const
{
    // Text such as "{ }" with a space passes this test and yields an empty object instead of
    // nullopt.
    if (argumentsText.empty() || argumentsText == "{}")
        return std::nullopt;
    Json parsed = Json::parse(argumentsText, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

void DorvikLlmToolCall::setPreview(const std::string& text, const std::optional<std::string>& key)
{
    if (previewSink) {
        previewSink(text, key);
        return;
    }
    // The initial tool name never enters the history, as hasPreview is still false. For "10%" with
    // key k, "20%" with key k, then "Done" without a key, the history stays empty until "Done"
    // pushes "20%".
    if (hasPreview && (!key || key != previewKey))
        previewHistory.push_back(preview);
    preview = text;
    previewKey = key;
    hasPreview = true;
}

void DorvikLlmToolCall::setSuccess(std::any payload)
{
    result = std::move(payload);
    status = DorvikLlmToolCallStatus::success;
    finishedAt = QDateTime::currentDateTime();
}

void DorvikLlmToolCall::setFail(const std::string& text)
{
    setPreview(text);
    status = DorvikLlmToolCallStatus::fail;
    finishedAt = QDateTime::currentDateTime();
}

bool DorvikLlmToolCall::operator==(const DorvikLlmToolCall& other) const
{
    // The typeid test keeps a derived call from equalling a plain one with the same id and name.
    return typeid(*this) == typeid(other) && id == other.id && name == other.name;
}

std::string DorvikLlmToolCall::toString() const
{
    return "DorvikLlmToolCall(id: " + id + ", function: " + name + ", input: " + argumentsText + ")";
}

std::ostream& operator<<(std::ostream& out, const DorvikLlmToolCall& call)
{
    return out << call.toString();
}

} // namespace pellum::dorvik
