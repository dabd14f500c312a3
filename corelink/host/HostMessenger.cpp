/*
 * Routes each message to the handler registered under its channel name.
 */
#include "corelink/host/HostMessenger.h"

namespace pellum::corelink::host {

// A second handler for the same channel replaces the first.
void HostChannelRegistry::setHandler(const QString& channel, Handler handler)
{
    m_handlers.insert(channel, std::move(handler));
}

void HostChannelRegistry::removeHandler(const QString& channel)
{
    m_handlers.remove(channel);
}

Future<std::optional<QByteArray>> HostChannelRegistry::send(const QString& channel,
                                                            const std::optional<QByteArray>& message)
{
    const auto it = m_handlers.constFind(channel);
    // No handler is not an error: the caller gets an absent reply, distinct from an empty one.
    if (it == m_handlers.constEnd())
        co_return std::nullopt;
    // Named future: GCC 12 destroys temporaries of a co_await full-expression twice.
    Future<QByteArray> reply = it.value()(message);
    const QByteArray bytes = co_await reply;
    co_return bytes;
}

} // namespace pellum::corelink::host
