#pragma once

#include <any>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::async {

namespace detail {

//! An immutable set of task-local values. A task sees the set that was current when it
//! was started; setting a value makes a new set, so a child's changes never reach its
//! parent or its siblings.
struct LocalSet
{
    std::vector<std::pair<const void*, std::any>> values;

    const std::any* find(const void* key) const
    {
        for (const auto& [k, v] : values)
            if (k == key)
                return &v;
        return nullptr;
    }
};

using LocalSetPtr = std::shared_ptr<const LocalSet>;

//! The set of the task running on this thread right now.
LocalSetPtr currentLocals();
void setCurrentLocals(LocalSetPtr locals);

} // namespace detail

//! \brief A value that belongs to the running asynchronous task and that the tasks it
//! starts inherit.
//!
//! Declare one as a static object; its address is its key. `set` returns a scope that
//! keeps the value for the rest of the enclosing block, across awaits inside it.
template<typename T>
class TaskLocal
{
public:
    class [[nodiscard]] Scope
    {
    public:
        Scope(const TaskLocal& key, T value) : m_previous(detail::currentLocals())
        {
            auto next = std::make_shared<detail::LocalSet>();
            if (m_previous)
                next->values = m_previous->values;
            bool replaced = false;
            for (auto& [k, v] : next->values) {
                if (k == &key) {
                    v = std::move(value);
                    replaced = true;
                }
            }
            if (!replaced)
                next->values.emplace_back(&key, std::move(value));
            detail::setCurrentLocals(std::move(next));
        }
        ~Scope() { detail::setCurrentLocals(std::move(m_previous)); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        detail::LocalSetPtr m_previous;
    };

    Scope set(T value) const { return Scope(*this, std::move(value)); }

    std::optional<T> get() const
    {
        auto locals = detail::currentLocals();
        if (!locals)
            return std::nullopt;
        if (const std::any* v = locals->find(this))
            return std::any_cast<T>(*v);
        return std::nullopt;
    }

    T valueOr(T fallback) const { return get().value_or(std::move(fallback)); }
};

} // namespace pellum::async
