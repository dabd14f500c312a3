/*
 * Plays a queue of prepared steps into a SyncSink in place of a real sync. One thread fills the
 * SyncScript while the back-end's thread blocks in next until a step arrives or the sink is
 * stopping; an error, panic or end step finishes the run.
 */
#include "native/varnel_core/ScriptedSyncBackend.h"

namespace varnel {

void SyncScript::push(Step step)
{
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    m_changed.notify_all();
}

std::optional<SyncScript::Step> SyncScript::next(const std::function<bool()>& stopping)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_steps.empty() || stopping(); });
    // Checked before the queue is touched, so a stop wins over steps still waiting and leaves them
    // queued.
    if (stopping())
        return std::nullopt;
    auto step = std::move(m_steps.front());
    m_steps.pop_front();
    return step;
}

void SyncScript::wake()
{
    // The waiter holds this mutex from testing its condition until it sleeps, so taking it here
    // keeps the notification from falling into that gap and being lost.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

void SyncScript::clear()
{
    std::lock_guard lock(m_mutex);
    m_steps.clear();
    m_initializedDelay = 0;
}

void SyncScript::setInitializedDelay(int ms)
{
    std::lock_guard lock(m_mutex);
    m_initializedDelay = ms;
}

int SyncScript::initializedDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_initializedDelay;
}

void ScriptedSyncBackend::run(const SyncParams&, SyncSink& sink)
{
    const int delay = m_script.initializedDelay();
    if (delay >= 0) {
        if (delay > 0 && !sink.sleepFor(std::chrono::milliseconds(delay)))
            return;
        sink.initialized();
    }
    while (auto step = m_script.next([&] { return sink.stopping(); })) {
        switch (step->kind) {
        case SyncScript::Step::Kind::Item:
            // The step's text becomes the SQL for app.sqlite and its item the only update; with no
            // sync state, nothing is stored in matrix.sqlite.
            sink.change({{step->item}, step->text, {}, {}, {}});
            break;
        case SyncScript::Step::Kind::Error:
            sink.fail(step->errorKind, step->text);
            return;
        case SyncScript::Step::Kind::Panic:
            sink.panic(step->text);
            return;
        case SyncScript::Step::Kind::End:
            return;
        }
    }
}

} // namespace varnel
