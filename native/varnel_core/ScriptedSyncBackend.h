#pragma once

#include "native/varnel_core/SyncBackend.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace varnel {

//! What the scripted back-end will report, in order; filled by the test control surface.
class SyncScript
{
public:
    struct Step
    {
        enum class Kind { Item, Error, Panic, End } kind;
        std::vector<uint8_t> item;
        //! Error and panic: the message. Item: the SQL that writes its rows.
        std::string text;
        //! Error: its kind (VC_ERROR_KIND_*).
        int32_t errorKind;
    };

    void push(Step step);
    //! The next step, waiting for one; nothing once \a stopping says so.
    std::optional<Step> next(const std::function<bool()>& stopping);
    void wake();
    void clear();
    //! -1: never report initialised.
    void setInitializedDelay(int ms);
    int initializedDelay() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Step> m_steps;
    int m_initializedDelay = 0;
};

//! The back-end used until a real client-server sync is plugged in: reports initialised
//! after a delay, then plays the script.
class ScriptedSyncBackend : public SyncBackend
{
public:
    explicit ScriptedSyncBackend(SyncScript& script) : m_script(script) {}
    void run(const SyncParams& params, SyncSink& sink) override;
    void wake() override { m_script.wake(); }

private:
    SyncScript& m_script;
};

} // namespace varnel
