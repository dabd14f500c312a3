#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pellum::lifecycle {

//! Keeps \a object alive until the process ends.
inline void keepUntilExit(std::shared_ptr<void> object)
{
    static std::vector<std::shared_ptr<void>> s_kept;
    if (object)
        s_kept.push_back(std::move(object));
}

//! \brief The current instance of a long-lived object that a sign-out replaces, held by
//! whoever built it (the composition root).
//!
//! `get` builds the instance on first use. `retire`, which the object's reset calls through
//! the port it was given, drops it from the slot without destroying it: operations queued on
//! its lock may still be running, so it stays alive until the process ends while the next
//! `get` builds a fresh one.
template<typename T>
class RetiringSlot
{
public:
    using Make = std::function<std::unique_ptr<T>()>;

    explicit RetiringSlot(Make make) : m_make(std::move(make)) {}
    RetiringSlot(const RetiringSlot&) = delete;
    RetiringSlot& operator=(const RetiringSlot&) = delete;

    T& get()
    {
        if (!m_current)
            m_current = m_make();
        return *m_current;
    }
    bool exists() const { return m_current != nullptr; }
    //! Retires \a self when it is the current instance.
    void retire(const T* self)
    {
        if (m_current && m_current.get() == self)
            keepUntilExit(std::shared_ptr<T>(std::move(m_current)));
    }
    //! The port an instance's reset calls.
    std::function<void(const T*)> retirement()
    {
        return [this](const T* self) { retire(self); };
    }
    //! Reaches the current instance, building it when needed.
    std::function<T&()> accessor()
    {
        return [this]() -> T& { return get(); };
    }

private:
    Make m_make;
    std::unique_ptr<T> m_current;
};

} // namespace pellum::lifecycle
