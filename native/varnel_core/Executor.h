#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace varnel {

//! The core's call thread: runs tasks at their due time, in order of (due time, arrival).
class Executor
{
public:
    Executor() = default;
    ~Executor() { stop(); }
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void post(std::chrono::milliseconds delay, std::function<void()> task);
    //! Drops waiting tasks and joins the thread; a later post starts it again.
    void stop();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<std::pair<std::chrono::steady_clock::time_point, uint64_t>, std::function<void()>> m_tasks;
    uint64_t m_sequence = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace varnel
