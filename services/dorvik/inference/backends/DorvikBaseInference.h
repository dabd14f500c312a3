#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "core/utils/JsonSchema.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string_view>

namespace pellum::dorvik {

//! \brief A structured answer asked of the model: its JSON schema, the schema's name and
//! whether the model must follow it strictly. Handed to the agent loop unchanged.
struct DorvikResponseFormat
{
    std::optional<utils::JsonSchema> schema;
    std::optional<QString> name;
    std::optional<bool> strict;
};

//! \brief How every model call of the program reaches a language model: one run of the
//! agent loop against a provider, and which media kinds can be read.
//!
//! A backend is made once per process and initialised once (concurrent callers wait for
//! the same start; after a failure the next `initialize` starts it again). It must outlive
//! the runs it starts.
class DorvikBaseInference : public lifecycle::Initializer
{
public:
    //! Called after every streamed change of the conversation.
    using UpdateCallback = std::function<void()>;

    //! One run of \a conversation; \a format goes to the loop unchanged.
    virtual Future<AgentRunResult> completeConversation(ConversationPtr conversation, UpdateCallback onUpdate,
                                                        DorvikResponseFormat format) = 0;
    //! A conversation that reads media. By default the same as completeConversation().
    virtual Future<AgentRunResult> completeMediaConversation(ConversationPtr conversation, UpdateCallback onUpdate);
    //! The media kinds this backend can read, in the order image, audio, document.
    virtual Future<MediaModalities> resolveMediaSupport() = 0;

protected:
    explicit DorvikBaseInference(std::string_view className) : Initializer(className) {}
};

} // namespace pellum::dorvik
