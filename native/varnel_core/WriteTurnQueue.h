#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace varnel {

//! One write turn across the program's writers and the core's own, granted first come,
//! first served. Tickets are unique for the life of the process.
class WriteTurnQueue
{
public:
    enum class Owner : int32_t { Program = 0, Core = 1 };
    struct Event
    {
        int32_t kind; // 0 granted, 1 released
        int64_t ticket;
        Owner owner;
    };

    //! \a granted runs (on whichever thread frees the turn) once the turn is the caller's.
    void acquire(Owner owner, std::function<void(int64_t ticket)> granted);
    //! Blocks until the turn is the caller's, or returns nothing once \a cancel is set
    //! (checked whenever the queue is woken).
    std::optional<int64_t> acquireBlocking(Owner owner, const std::atomic<bool>& cancel);
    //! False for a ticket that is not the one holding the turn.
    bool release(int64_t ticket);
    //! Wakes blocked writers so that they can look at their cancel flag.
    void wake();
    //! Forgets the holder and every waiter (test reset).
    void clear();
    std::vector<Event> events() const;

private:
    struct Waiter
    {
        int64_t ticket;
        Owner owner;
        std::function<void(int64_t)> granted;
    };
    //! Grants the next waiter when the turn is free; returns what to run outside the lock.
    std::function<void()> grantNextLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<int64_t> m_holder;
    Owner m_holderOwner = Owner::Program;
    std::deque<Waiter> m_waiting;
    std::vector<Event> m_events;
    int64_t m_nextTicket = 1;
};

} // namespace varnel
