#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace pellum::lifecycle {

//! \brief The holder of a process-wide repository. A reset retires the instance rather
//! than destroying it: operations queued on its lock may still be running, so it stays
//! alive until the process ends while the next use builds a fresh one.
template<typename T>
class RetiringSingleton
{
public:
    static T& get(const std::function<T*()>& make)
    {
        auto& c = current();
        if (!c)
            c.reset(make());
        return *c;
    }
    static bool exists() { return current() != nullptr; }
    //! Retires \a self when it is the current instance.
    static void retire(const T* self)
    {
        auto& c = current();
        if (c && c.get() == self)
            retired().push_back(std::move(c));
    }
    //! Retires the current instance, if any.
    static void retireCurrent()
    {
        auto& c = current();
        if (c)
            retired().push_back(std::move(c));
    }

private:
    static std::unique_ptr<T>& current()
    {
        static std::unique_ptr<T> s_current;
        return s_current;
    }
    static std::vector<std::unique_ptr<T>>& retired()
    {
        static std::vector<std::unique_ptr<T>> s_retired;
        return s_retired;
    }
};

} // namespace pellum::lifecycle
