#pragma once

#include "core/async/Future.h"

#include <functional>

namespace pellum::app {

//! The application lifecycle states the root view reacts to.
enum class LifecycleState { detached, resumed, inactive, hidden, paused };

//! \brief Pauses the chat engine and closes the databases and the core when the
//! application is detached, and reopens them when it is resumed.
//!
//! The shut-down flag is set before the first wait, so a second detach during a shutdown
//! does nothing. It is cleared only after a reopen succeeded: a failed reopen is reported
//! and the next resume tries again, instead of leaving the program with closed databases.
class AppLifecycle
{
public:
    struct Hooks
    {
        std::function<void(LifecycleState)> extractionLifecycleChanged;
        std::function<Future<void>()> pauseSync;
        std::function<Future<void>()> closeDatabases;
        std::function<Future<void>()> reopenDatabases;
        std::function<Future<void>()> resumeSync;
        std::function<void()> appPaused;
        std::function<void()> appResumed;
        //! Contact access (without prompting) and permission properties.
        std::function<void()> resumedExtras;
        std::function<void(std::exception_ptr)> report;
    };

    explicit AppLifecycle(Hooks hooks) : m_hooks(std::move(hooks)) {}

    void changed(LifecycleState state);

    Future<void> shutdown();
    Future<void> revive();

    bool isShutDown() const { return m_shutDown; }
    //! The state last changed to; resumed before any change.
    LifecycleState state() const { return m_state; }
    //! Whether the application is paused or hidden.
    bool inBackground() const { return m_state == LifecycleState::paused || m_state == LifecycleState::hidden; }
    bool isReviving() const { return m_reviving; }

private:
    Hooks m_hooks;
    LifecycleState m_state = LifecycleState::resumed;
    bool m_shutDown = false;
    bool m_reviving = false;
};

} // namespace pellum::app
