#include "native/varnel_core/WriteTurnQueue.h"

namespace varnel {

std::function<void()> WriteTurnQueue::grantNextLocked()
{
    if (m_holder || m_waiting.empty())
        return {};
    auto next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_holder = next.ticket;
    m_holderOwner = next.owner;
    m_events.push_back({0, next.ticket, next.owner});
    m_changed.notify_all();
    if (!next.granted)
        return {};
    return [granted = std::move(next.granted), ticket = next.ticket] { granted(ticket); };
}

void WriteTurnQueue::acquire(Owner owner, std::function<void(int64_t)> granted)
{
    std::function<void()> run;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back({m_nextTicket++, owner, std::move(granted)});
        run = grantNextLocked();
    }
    if (run)
        run();
}

std::optional<int64_t> WriteTurnQueue::acquireBlocking(Owner owner, const std::atomic<bool>& cancel)
{
    std::unique_lock lock(m_mutex);
    const auto ticket = m_nextTicket++;
    m_waiting.push_back({ticket, owner, {}});
    (void)grantNextLocked();
    m_changed.wait(lock, [&] { return m_holder == ticket || cancel.load(); });
    if (m_holder == ticket)
        return ticket;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->ticket == ticket) {
            m_waiting.erase(it);
            break;
        }
    }
    return std::nullopt;
}

bool WriteTurnQueue::release(int64_t ticket)
{
    std::function<void()> run;
    {
        std::lock_guard lock(m_mutex);
        if (m_holder != ticket)
            return false;
        m_events.push_back({1, ticket, m_holderOwner});
        m_holder.reset();
        run = grantNextLocked();
        m_changed.notify_all();
    }
    if (run)
        run();
    return true;
}

void WriteTurnQueue::wake()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

void WriteTurnQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_holder.reset();
    m_waiting.clear();
    m_events.clear();
    m_changed.notify_all();
}

std::vector<WriteTurnQueue::Event> WriteTurnQueue::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

} // namespace varnel
