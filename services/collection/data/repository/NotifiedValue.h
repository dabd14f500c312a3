#pragma once

#include <functional>
#include <map>
#include <utility>

namespace pellum::collection {

//! \brief A value that tells its listeners each time it is replaced.
//!
//! Listeners run synchronously, in the order they were added, after the new value is
//! in place; one that unlistens while a pass runs is still called in that pass.
template<typename T>
class NotifiedValue
{
public:
    using Callback = std::function<void(const T&)>;

    NotifiedValue() = default;
    explicit NotifiedValue(T value) : m_value(std::move(value)) {}

    const T& value() const { return m_value; }

    //! Replaces the value and calls every listener, even when it equals the old one.
    void publish(T value)
    {
        m_value = std::move(value);
        const auto listeners = m_listeners;
        for (const auto& [id, callback] : listeners)
            callback(m_value);
    }
    //! Publishes \a value only when it differs from the current one; true when it did.
    bool replaceIfChanged(T value)
    {
        if (value == m_value)
            return false;
        publish(std::move(value));
        return true;
    }

    //! The id to unlisten with.
    int listen(Callback callback)
    {
        m_listeners.emplace(++m_lastId, std::move(callback));
        return m_lastId;
    }
    void unlisten(int id) { m_listeners.erase(id); }

private:
    T m_value{};
    std::map<int, Callback> m_listeners;
    int m_lastId = 0;
};

} // namespace pellum::collection
