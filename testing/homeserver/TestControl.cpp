/*
 * Keeps the replies that tests script and a bounded log of requests, both behind one mutex. take
 * finds the first matching script and hands out a copy, and waitOut then sleeps or holds as that
 * copy says.
 */
#include "testing/homeserver/TestControl.h"

#include <chrono>
#include <thread>

namespace pellum::homeserver {

namespace {

// The log is for assertions on recent traffic; a long run must not grow without bound.
const std::size_t kMaxLoggedRequests = 5000;
// A hold no test clears ends by itself, so that a server thread is never lost to it.
const int kLongestHoldMs = 600000;

} // namespace

void TestControl::script(ScriptedReply reply)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(reply));
}

void TestControl::clearScripts()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
    ++m_clearings;
    m_cleared.notify_all();
}

void TestControl::waitOut(const ScriptedReply& reply)
{
    if (!reply.hold) {
        // Sleeps without taking the mutex, so other requests can go on using the scripts and the
        // log.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        return;
    }
    std::unique_lock lock(m_mutex);
    const uint64_t taken = m_clearings;
    // Ends when a clearing raises the counter above the value taken, or when the time runs out; a
    // spurious wake-up leaves it waiting.
    m_cleared.wait_for(lock, std::chrono::milliseconds(reply.delayMs > 0 ? reply.delayMs : kLongestHoldMs),
                       [&] { return m_clearings != taken; });
}

std::optional<ScriptedReply> TestControl::take(const std::string& method, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        const bool pathMatches = it->prefix ? path.compare(0, it->path.size(), it->path) == 0 : path == it->path;
        if (!pathMatches || (!it->method.empty() && it->method != method))
            continue;
        // Copied first, because the last use erases the entry. A count of 2 answers twice and is
        // then gone; a count of -1 is never lowered and lasts until the scripts are cleared.
        ScriptedReply hit = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            m_scripts.erase(it);
        return hit;
    }
    return std::nullopt;
}

void TestControl::record(nlohmann::ordered_json entry)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(entry));
    if (m_requests.size() > kMaxLoggedRequests)
        m_requests.pop_front();
}

nlohmann::ordered_json TestControl::requests() const
{
    std::lock_guard lock(m_mutex);
    return nlohmann::ordered_json(m_requests);
}

void TestControl::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace pellum::homeserver
