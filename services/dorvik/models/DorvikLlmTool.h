#pragma once

#include "core/async/Future.h"
#include "core/utils/JsonSchema.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"

#include <any>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellum::dorvik {

class DorvikLlmConversation;

//! What a tool handler yields: the result text for the model and the tool's payload
//! (type-erased; the caller that made the tool knows its type).
struct ToolAnswer
{
    std::string text;
    std::any payload;
};

//! \brief A tool offered to the model.
//!
//! Immutable once made; copies share nothing that changes. The handler gets the call id,
//! the parsed arguments (absent when the model sent none), a preview callback and the
//! conversation, and yields a ToolAnswer. Handlers report problems in their answer text or
//! by throwing ToolValidationException / ToolErrorException; the loop turns every failure
//! into a result text for the model.
class DorvikLlmTool
{
public:
    using Handler = std::function<Future<ToolAnswer>(
        const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
        const std::shared_ptr<DorvikLlmConversation>& conversation)>;
    //! Notes one fix made to the arguments.
    using NoteFix = std::function<void(const std::string& fix)>;
    using RepairArguments = std::function<std::optional<Json>(const std::optional<Json>& arguments, const NoteFix& noteFix)>;
    //! Whether the model must read this payload's result before a held tool may run.
    using NeedsReading = std::function<bool(const std::any& payload)>;
    using Properties = std::vector<utils::JsonSchemaProperty>;

    //! The optional members, with their defaults.
    struct Options
    {
        //! The properties the model is shown; absent for a tool without arguments.
        std::optional<Properties> parameters;
        //! When present, arguments are checked against these instead.
        std::optional<Properties> checkedParameters;
        bool strict = true;
        //! A successful call ends the run.
        bool stopAfterCall = false;
        //! Arguments not named in `parameters` are dropped before validation.
        bool ignoreUnknownArguments = false;
        RepairArguments repairArguments;
        NeedsReading needsReading;
        //! For a stopAfterCall tool: the text returned instead of running the call while a
        //! result still needs reading.
        std::optional<std::string> holdUntilRead;
    };

    DorvikLlmTool(std::string name, std::string description, Handler handler);
    DorvikLlmTool(std::string name, std::string description, Handler handler, Options options);

    const std::string& name() const { return m_name; }
    const std::string& description() const { return m_description; }
    const Handler& handler() const { return m_handler; }
    //! An object schema of the properties, not required, additional properties not allowed.
    const std::optional<utils::JsonSchema>& parameters() const { return m_parameters; }
    const std::optional<utils::JsonSchema>& checkedParameters() const { return m_checkedParameters; }
    bool strict() const { return m_options.strict; }
    bool stopAfterCall() const { return m_options.stopAfterCall; }
    bool ignoreUnknownArguments() const { return m_options.ignoreUnknownArguments; }
    const RepairArguments& repairArguments() const { return m_options.repairArguments; }
    const NeedsReading& needsReading() const { return m_options.needsReading; }
    const std::optional<std::string>& holdUntilRead() const { return m_options.holdUntilRead; }

    //! This tool with \a handler in place of its own; every other member is kept. The new
    //! handler must yield payloads of the same type (wrapping the old one, typically).
    DorvikLlmTool copyWith(Handler handler) const;
    //! The same with another handler and another test of its payloads (unset: none needs
    //! reading).
    DorvikLlmTool copyWith(Handler handler, NeedsReading needsReading) const;

    //! "DorvikLlmTool(name: <name>, parameters: {<names joined by ", ">})".
    std::string toString() const;

private:
    std::string m_name;
    std::string m_description;
    Handler m_handler;
    Options m_options;
    std::optional<utils::JsonSchema> m_parameters;
    std::optional<utils::JsonSchema> m_checkedParameters;
};

std::ostream& operator<<(std::ostream& out, const DorvikLlmTool& tool);

//! \brief Thrown by a handler with the errors to show the model.
class ToolValidationException : public std::runtime_error
{
public:
    explicit ToolValidationException(std::vector<std::string> errors);
    const std::vector<std::string>& errors() const { return m_errors; }
    //! "ToolValidationException: " and the errors joined with "; ".
    std::string toString() const { return what(); }

private:
    std::vector<std::string> m_errors;
};

//! \brief Thrown by a handler with one sentence for the model.
class ToolErrorException : public std::runtime_error
{
public:
    explicit ToolErrorException(std::string message);
    const std::string& message() const { return m_message; }
    //! "ToolErrorException: " and the message.
    std::string toString() const { return what(); }

private:
    std::string m_message;
};

} // namespace pellum::dorvik
