/*
 * Stands in for the host in tests by answering calls from two tables, one of fixed replies and one
 * of queues of waiting calls. The scripting methods edit these tables, and send records the
 * request before it consults them, fixed replies first. A channel found in neither gets an absent
 * reply at once.
 */
#include "corelink/host/testing/FakeHost.h"

#include "corelink/host/HostChannelCodec.h"

namespace pellum::corelink::host::testing {

std::optional<HostValue> FakeHost::Request::decoded() const
{
    // An absent message stays distinct from a message that was sent and is then decoded.
    if (!message)
        return std::nullopt;
    return HostChannelCodec::decode(*message);
}

void FakeHost::replyRaw(const QString& channel, QByteArray reply)
{
    // Calls still waiting on the channel are dropped with their queue, not answered with the new
    // reply.
    m_held.remove(channel);
    m_replies.insert(channel, std::move(reply));
}

void FakeHost::replyWith(const QString& channel, const HostValue& reply)
{
    replyRaw(channel, HostChannelCodec::encode(reply));
}

void FakeHost::succeed(const QString& channel, const HostValue& result)
{
    replyWith(channel, HostList{result});
}

void FakeHost::fail(const QString& channel, const QString& code, const HostValue& message,
                    std::optional<HostValue> details)
{
    HostList reply{code, message};
    if (details)
        reply.push_back(*details);
    replyWith(channel, reply);
}

void FakeHost::hold(const QString& channel)
{
    m_replies.remove(channel);
    // The lookup itself creates the empty queue that makes send wait; an existing queue keeps its
    // calls.
    m_held[channel];
}

void FakeHost::completeNext(const QString& channel, const HostValue& reply)
{
    auto& queue = m_held[channel];
    if (queue.empty())
        throw StateError("no held call on " + channel.toStdString());
    Completer<std::optional<QByteArray>> next = queue.front();
    // Popped before completing, so code that calls again on completion meets a queue without this
    // entry.
    queue.pop_front();
    next.complete(HostChannelCodec::encode(reply));
}

qsizetype FakeHost::pendingCount(const QString& channel) const
{
    // Looking up without inserting matters, as a new empty queue would turn the channel into a
    // held one.
    const auto it = m_held.constFind(channel);
    return it == m_held.constEnd() ? 0 : qsizetype(it->size());
}

void FakeHost::forget(const QString& channel)
{
    m_replies.remove(channel);
    m_held.remove(channel);
}

Future<std::optional<QByteArray>> FakeHost::send(const QString& channel, const std::optional<QByteArray>& message)
{
    m_requests.push_back({channel, message});
    if (const auto it = m_replies.constFind(channel); it != m_replies.constEnd())
        return Future<std::optional<QByteArray>>::ready(*it);
    if (const auto it = m_held.find(channel); it != m_held.end()) {
        Completer<std::optional<QByteArray>> completer;
        it->push_back(completer);
        return completer.future();
    }
    return Future<std::optional<QByteArray>>::ready(std::nullopt);
}

} // namespace pellum::corelink::host::testing
