#pragma once

#include <QtCore/QMetaObject>

#include <cstdint>
#include <functional>
#include <map>

namespace pellum::chat {

//! Where the application stands: in front (resumed), half (inactive), put away (paused,
//! hidden) or ending (detached).
enum class AppLifecycleState {
    resumed,
    inactive,
    paused,
    hidden,
    detached,
};

//! Paused and hidden count as the background.
inline bool isBackground(AppLifecycleState state)
{
    return state == AppLifecycleState::paused || state == AppLifecycleState::hidden;
}

//! \brief The application's lifecycle as screens observe it.
class AppLifecycle
{
public:
    using Watcher = std::function<void(AppLifecycleState)>;

    virtual ~AppLifecycle() = default;
    virtual AppLifecycleState state() const = 0;
    //! \a watcher hears every later change; the handle ends it.
    virtual std::uint64_t watch(Watcher watcher) = 0;
    virtual void unwatch(std::uint64_t handle) = 0;
};

//! \brief The lifecycle of the running Qt application: active is resumed, inactive is
//! inactive, suspended is paused, hidden is hidden, and the quit is detached. The program
//! builds one, once the application exists, and gives it to the screens that watch it.
class QtAppLifecycle : public AppLifecycle
{
public:
    QtAppLifecycle();
    ~QtAppLifecycle() override;
    QtAppLifecycle(const QtAppLifecycle&) = delete;
    QtAppLifecycle& operator=(const QtAppLifecycle&) = delete;

    AppLifecycleState state() const override { return m_state; }
    std::uint64_t watch(Watcher watcher) override;
    void unwatch(std::uint64_t handle) override;

private:
    void set(AppLifecycleState state);

    AppLifecycleState m_state = AppLifecycleState::resumed;
    std::map<std::uint64_t, Watcher> m_watchers;
    std::uint64_t m_next = 0;
    QMetaObject::Connection m_stateChanges;
    QMetaObject::Connection m_quit;
};

} // namespace pellum::chat
