/*
 * Keeps tasks in one process-wide queue and empties it from the event loop. A burst of posts
 * shares one queued call: the first post sets drainPosted and schedules the drain, later ones only
 * append. The mutex guards both the deque and that flag.
 */
#include "core/async/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <deque>
#include <mutex>

namespace pellum::async {

namespace {

struct Queue
{
    std::mutex mutex;
    std::deque<Scheduler::Task> tasks;
    bool drainPosted = false;
};

Queue& queue()
{
    static Queue q;
    return q;
}

} // namespace

void Scheduler::post(Task task)
{
    auto& q = queue();
    bool needPost = false;
    {
        std::lock_guard lock(q.mutex);
        q.tasks.push_back(std::move(task));
        if (!q.drainPosted) {
            q.drainPosted = true;
            needPost = true;
        }
    }
    if (!needPost)
        return;
    auto* app = QCoreApplication::instance();
    if (!app) {
        // Without an application object nobody drains later: tools and tests that run
        // without one settle resumptions through drain() themselves.
        std::lock_guard lock(q.mutex);
        // The task stays queued; clearing the flag lets a later post, made once an application
        // exists, schedule the drain.
        q.drainPosted = false;
        return;
    }
    QMetaObject::invokeMethod(app, [] { drain(); }, Qt::QueuedConnection);
}

void Scheduler::drain()
{
    auto& q = queue();
    for (;;) {
        Task task;
        {
            std::lock_guard lock(q.mutex);
            if (q.tasks.empty()) {
                // Cleared under the lock that saw the queue empty; otherwise a task pushed in
                // between would find the flag set and get no drain.
                q.drainPosted = false;
                return;
            }
            task = std::move(q.tasks.front());
            q.tasks.pop_front();
        }
        // Runs unlocked because a task may call post, which takes this non-recursive mutex.
        task();
    }
}

std::size_t Scheduler::pending()
{
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    return q.tasks.size();
}

} // namespace pellum::async
