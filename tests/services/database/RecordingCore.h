#pragma once

#include "core/errors/Errors.h"
#include "services/database/service/NativeCoreLink.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! A native core that grants every turn at once and writes down each call in order.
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
        return Future<int64_t>::ready(m_next++);
    }
    void dbWriteQueueRelease(int64_t ticket) override
    {
        events.push_back("release " + std::to_string(ticket));
        if (failRelease)
            throw StateError("unknown ticket");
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

private:
    int64_t m_next = 100;
};

} // namespace pellum::test
