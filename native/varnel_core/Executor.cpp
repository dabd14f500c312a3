#include "native/varnel_core/Executor.h"

namespace varnel {

void Executor::post(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread([this] { loop(); });
    }
    m_tasks.emplace(std::make_pair(std::chrono::steady_clock::now() + delay, m_sequence++), std::move(task));
    m_changed.notify_all();
}

void Executor::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
        m_changed.notify_all();
        thread = std::move(m_thread);
    }
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}

void Executor::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_tasks.empty()) {
            m_changed.wait(lock);
            continue;
        }
        auto first = m_tasks.begin();
        // A copy: the wait reads its deadline again after waking, when stop() or a run of
        // the task may have removed the entry it came from.
        const auto due = first->first.first;
        if (due > std::chrono::steady_clock::now()) {
            m_changed.wait_until(lock, due);
            continue;
        }
        auto task = std::move(first->second);
        m_tasks.erase(first);
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace varnel
