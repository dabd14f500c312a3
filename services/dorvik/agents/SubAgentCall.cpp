/*
 * Ties a tool call to the conversation that made it, so that a stop of that conversation also
 * stops the child run inside the call and waits until the call has wound down. The constructor
 * puts an awaited listener on the caller, runChild adds a second one while the child runs, and the
 * destructor removes both and completes the future the first one waits on. The free functions at
 * the end read tool arguments and build the progress lines shown meanwhile.
 */
#include "services/dorvik/agents/SubAgentCall.h"

#include "services/collection/models/CollectionEnvironment.h"

namespace pellum::dorvik {

SubAgentCall::SubAgentCall(const ConversationPtr& caller, std::string callId)
    : m_caller(caller), m_callId(std::move(callId))
{
    // The listener captures the future and not this object, so a stop that is already waiting on
    // it does not depend on the hold still existing.
    const Future<void> done = m_done.future();
    caller->setListener(processListener(), [done] { return done; }, true);
}

// Completing comes last and outside the check, so a waiting stop is released even when the caller
// itself is gone. Removing the child listener here covers a run that ended before runChild reached
// its own removal.
SubAgentCall::~SubAgentCall()
{
    if (const ConversationPtr caller = m_caller.lock()) {
        caller->removeListener(childListener());
        caller->removeListener(processListener());
    }
    m_done.complete();
}

namespace sub_agent_call_local {

//! The text of \a child's last message when it is an assistant message with text.
std::optional<std::string> spokenText(const DorvikLlmConversation& child)
{
    if (child.messages.empty())
        return std::nullopt;
    const MessagePtr& last = child.messages.back();
    if (last->role() != DorvikLlmMessageRole::assistant)
        return std::nullopt;
    std::optional<std::string> text = last->content();
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

} // namespace sub_agent_call_local

Future<void> SubAgentCall::runChild(ConversationPtr child, CompleteConversation complete, ToolPreviewCallback preview)
{
    if (const ConversationPtr caller = m_caller.lock()) {
        // The listener lives on the caller, so a strong reference would keep the child alive for
        // as long as it is registered. Once the child is gone there is nothing to stop, and the
        // ready future keeps the caller's stop from waiting.
        const std::weak_ptr<DorvikLlmConversation> weakChild = child;
        caller->setListener(childListener(), [weakChild]() -> Future<void> {
            if (const ConversationPtr stopped = weakChild.lock())
                return stopped->stopGeneration();
            return Future<void>::ready();
        });
        // A stop that came while the tool was still preparing the child found no listener
        // to stop it: the child then starts stopped, and its run ends at once.
        if (caller->isCancelled() && !child->isCancelled()) {
            Future<void> stopped = child->stopGeneration();
            co_await stopped;
        }
    }
    // Held weakly for the same reason: whoever keeps the update callback, even the child itself,
    // does not extend the child's life through it.
    const std::weak_ptr<DorvikLlmConversation> watched = child;
    const std::function<void()> onUpdate = [watched, preview] {
        const ConversationPtr shown = watched.lock();
        if (!shown || !preview)
            return;
        if (const std::optional<std::string> text = sub_agent_call_local::spokenText(*shown))
            preview(*text, shown->id);
    };
    // The failure is set aside so that the listener is removed on both paths, and is rethrown only
    // after that. The run's result is dropped; callers read the outcome from the child.
    std::exception_ptr failure;
    try {
        co_await complete(child, onUpdate);
    } catch (...) {
        failure = std::current_exception();
    }
    // Locked again and not kept from above, because the caller may have been destroyed while the
    // child ran.
    if (const ConversationPtr caller = m_caller.lock())
        caller->removeListener(childListener());
    if (failure)
        std::rethrow_exception(failure);
}

namespace sub_agent_call_local {

// The search goes on behind the inserted text, so a value that contains the placeholder is not
// expanded again and the loop ends. \a from must not be empty, as an empty text is found at every
// position.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace sub_agent_call_local

std::string textArgument(const std::optional<Json>& arguments, const char* key)
{
    if (!arguments || !arguments->is_object())
        return {};
    // A number, a null or a missing key all give the empty string, so a caller cannot tell them
    // from an argument that was sent empty.
    const auto it = arguments->find(key);
    return it != arguments->end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string progressText(const collection::CollectionEnvironment& environment, const std::string& key,
                         const std::map<std::string, std::string>& named, std::optional<int> count)
{
    // A count of 1 looks up the key with ".one", while 0 and 2 take ".other"; without a count the
    // key is looked up as it is.
    std::string lookup = key;
    if (count)
        lookup += *count == 1 ? ".one" : ".other";
    std::string text = environment.text(QString::fromStdString(lookup)).toStdString();
    for (const auto& [name, value] : named)
        text = sub_agent_call_local::replaced(std::move(text), "{" + name + "}", value);
    if (count)
        text = sub_agent_call_local::replaced(std::move(text), "{}", std::to_string(*count));
    return text;
}

void showProgress(const ToolPreviewCallback& preview, const collection::CollectionEnvironment& environment,
                  const std::string& key, const std::map<std::string, std::string>& named, std::optional<int> count)
{
    // Without a callback the text is not even looked up. The key takes the place that runChild
    // fills with the child's id.
    if (preview)
        preview(progressText(environment, key, named, count), key);
}

} // namespace pellum::dorvik
