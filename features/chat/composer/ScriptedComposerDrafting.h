#pragma once

#include "features/chat/composer/ComposerDrafting.h"

#include <chrono>
#include <deque>
#include <exception>
#include <optional>

namespace pellum::chatui {

//! \brief Drafting from a script: each call takes the next scripted reply (a text, one of
//! the two error replies, or a failure) after its delay, and is kept for reading.
//!
//! An empty script answers every call with the no-response reply, as a model that gives
//! nothing would. Tests and walkthroughs script their own; the program drafts through the
//! AI service (AiComposerDrafting).
class ScriptedComposerDrafting : public ComposerDrafting
{
public:
    struct Reply
    {
        //! The answer; unset: the call fails with \a error.
        std::optional<QString> text;
        std::exception_ptr error;
        //! On the async clock, so a fake clock controls it.
        std::chrono::milliseconds delay{0};

        static Reply answer(QString text, std::chrono::milliseconds delay = {});
        static Reply failure(std::exception_ptr error, std::chrono::milliseconds delay = {});
    };
    struct Call
    {
        std::vector<chat::ChatEvent> context;
        QString prompt;
    };

    //! Appends \a reply to the script.
    void script(Reply reply) { m_script.push_back(std::move(reply)); }
    const std::vector<Call>& calls() const { return m_calls; }
    //! Calls asked and not answered yet.
    int running() const { return *m_running; }

    //! A stopped call fails with a StateError once its delay is over.
    Future<QString> draftMessage(std::vector<chat::ChatEvent> context, QString prompt, std::stop_token stop) override;

private:
    static Future<QString> answerAfter(Reply reply, std::stop_token stop, std::shared_ptr<int> running);

    std::deque<Reply> m_script;
    std::vector<Call> m_calls;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};

} // namespace pellum::chatui
