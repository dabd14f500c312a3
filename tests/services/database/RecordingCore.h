#pragma once

#include "core/errors/Errors.h"
#include "services/database/service/NativeCoreLink.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! A native core that grants every turn at once and writes down each call in order.
//! With `oneTurnAtATime` it grants turns one after another, as the real core does, so
//! writes another task starts inside a turn wait for it instead of interleaving.
class RecordingCore : public database::NativeCoreLink
{
public:
    void init(const std::string& appDbPath, const std::string& matrixDbPath) override
    {
        events.push_back("init " + appDbPath + " " + matrixDbPath);
        if (onInit)
            onInit();
    }
    Future<void> shutdown() override
    {
        events.push_back("shutdown");
        if (shutdownResult)
            return *shutdownResult;
        return Future<void>::ready();
    }
    Future<int64_t> dbWriteQueueAcquire() override
    {
        events.push_back("acquire");
        if (failAcquire)
            return Future<int64_t>::failed(std::make_exception_ptr(StateError("core not loaded")));
        if (oneTurnAtATime && m_held) {
            m_waiting.emplace_back();
            return m_waiting.back().future();
        }
        m_held = true;
        return Future<int64_t>::ready(m_next++);
    }
    void dbWriteQueueRelease(int64_t ticket) override
    {
        events.push_back("release " + std::to_string(ticket));
        if (failRelease)
            throw StateError("unknown ticket");
        if (m_waiting.empty()) {
            m_held = false;
            return;
        }
        Completer<int64_t> next = m_waiting.front();
        m_waiting.pop_front();
        next.complete(m_next++);
    }

    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> events;
    std::function<void()> onInit;
    std::optional<Future<void>> shutdownResult;
    bool failAcquire = false;
    bool failRelease = false;
    bool oneTurnAtATime = false;

private:
    int64_t m_next = 100;
    bool m_held = false;
    std::deque<Completer<int64_t>> m_waiting;
};

} // namespace pellum::test
