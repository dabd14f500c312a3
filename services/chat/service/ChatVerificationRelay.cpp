/*
 * Listens to one event stream at a time and passes each event on: it is logged, handed to the
 * subscriber's callback, then emitted with its user and flow ids. `subscribe` and `cancel` both
 * raise a generation counter, by which the end-of-stream handler knows whether the stored
 * subscription is still its own.
 */
#include "services/chat/service/ChatVerificationRelay.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <type_traits>

namespace pellum::chat {

ChatVerificationRelay::~ChatVerificationRelay()
{
    cancel();
}

void ChatVerificationRelay::subscribe(Stream stream, std::function<void(const Event&)> onEvent)
{
    const auto generation = ++m_generation;
    m_subscription = stream.listen(
        [this, onEvent = std::move(onEvent)](const Event& event) {
            qCDebug(lcChatService).noquote()
                << logging::text("CHAT: E2EE VERIFICATION: Received event: " + corelink::crypto::toString(event));
            if (onEvent)
                onEvent(event);
            emit received(event, userIdOf(event), flowIdOf(event));
        },
        [](std::exception_ptr error) {
            qCCritical(lcChatService).noquote() << logging::text("E2EE VERIFICATION: Stream error", error);
        },
        [this, generation] {
            // An end reported late by stream 1, when the counter already stands at 2, must not
            // drop the subscription that replaced it.
            if (generation == m_generation)
                m_subscription.reset();
        });
}

void ChatVerificationRelay::cancel()
{
    ++m_generation;
    if (!m_subscription)
        return;
    // The member is emptied before the stream is cancelled, so a handler run by the cancel already
    // finds `isSubscribed` false.
    auto subscription = std::move(*m_subscription);
    m_subscription.reset();
    subscription.cancel();
}

QString ChatVerificationRelay::userIdOf(const Event& event)
{
    return std::visit([](const auto& e) { return QString::fromStdString(e.userId); }, event);
}

QString ChatVerificationRelay::flowIdOf(const Event& event)
{
    return std::visit(
        [](const auto& e) {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, corelink::crypto::VerificationEvent_CrossSigningBootstrapped>)
                return QString();
            else
                return QString::fromStdString(e.flowId);
        },
        event);
}

} // namespace pellum::chat
