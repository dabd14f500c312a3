/*
 * Plays back scripted drafting replies: a call is recorded, takes the front reply off the script
 * and is answered by a coroutine after that reply's delay. The count of open calls is a shared
 * integer that the coroutine holds too, so it stays valid if this object goes first.
 */
#include "features/chat/composer/ScriptedComposerDrafting.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"

namespace pellum::chatui {

ScriptedComposerDrafting::Reply ScriptedComposerDrafting::Reply::answer(QString text, std::chrono::milliseconds delay)
{
    return {std::move(text), nullptr, delay};
}

ScriptedComposerDrafting::Reply ScriptedComposerDrafting::Reply::failure(std::exception_ptr error,
                                                                         std::chrono::milliseconds delay)
{
    return {std::nullopt, std::move(error), delay};
}

Future<QString> ScriptedComposerDrafting::draftMessage(std::vector<chat::ChatEvent> context, QString prompt,
                                                       std::stop_token stop)
{
    m_calls.push_back({std::move(context), std::move(prompt)});
    // Used when the script is empty; a scripted reply serves one call.
    Reply reply = Reply::answer(noResponseReply());
    if (!m_script.empty()) {
        reply = std::move(m_script.front());
        m_script.pop_front();
    }
    ++*m_running;
    return answerAfter(std::move(reply), std::move(stop), m_running);
}

Future<QString> ScriptedComposerDrafting::answerAfter(Reply reply, std::stop_token stop, std::shared_ptr<int> running)
{
    // Static, with its state passed in: the fake may go before a delayed answer.
    if (reply.delay.count() > 0)
        co_await async::delay(reply.delay);
    // Lowered before the exits below, so stopped and failed calls are counted off too.
    --*running;
    // Looked at once, after the delay: a stop does not shorten the wait, but it wins over the
    // scripted reply.
    if (stop.stop_requested())
        throw StateError("Drafting stopped");
    // A reply with neither text nor error still fails, since rethrow_exception must not be given a
    // null pointer.
    if (!reply.text)
        std::rethrow_exception(reply.error ? reply.error : std::make_exception_ptr(RecoverableError("Drafting failed")));
    co_return *reply.text;
}

} // namespace pellum::chatui
