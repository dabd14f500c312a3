#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"

#include <QtCore/QString>

#include <exception>
#include <stop_token>
#include <string>
#include <vector>

namespace pellum::chatui {

//! \brief What the composer's rewrite row needs of the AI layer: one drafting call.
//!
//! The program gives its drafting through ComposerAiRewrite::Ports; the row knows only this
//! class, so another drafting replaces the program's without a change there.
class ComposerDrafting
{
public:
    virtual ~ComposerDrafting() = default;

    //! The message drafted for \a prompt, with \a context (the chat's newest text messages,
    //! newest first) as the conversation so far. A model that gave nothing usable answers
    //! with noResponseReply() or invalidDraftReply(); a failure of the model or of reading
    //! its answer fails the future. Once \a stop is requested nobody waits for the answer
    //! any more: an implementation may stop its work and fail.
    virtual Future<QString> draftMessage(std::vector<chat::ChatEvent> context, QString prompt,
                                         std::stop_token stop) = 0;

    //! "No response from message drafting AI": the model answered with no content.
    static QString noResponseReply();
    //! "Drafted message is invalid or missing content": the answer said it was not valid.
    static QString invalidDraftReply();
    //! True for one of the two replies above.
    static bool isErrorReply(const QString& text);
    //! A short kind of \a error for analytics: "timeout", "backend", "format" (an answer
    //! that could not be read), "error" for another ordinary failure, "unknown" otherwise.
    static std::string errorType(const std::exception_ptr& error);
};

} // namespace pellum::chatui
