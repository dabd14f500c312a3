#pragma once

#include "core/async/Future.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pellum::async {

namespace detail {
struct CancelState;
}

//! \brief A one-shot "stop now" shared by everyone taking part in one piece of work.
//!
//! Held through `std::shared_ptr<CancelSignal>`. `cancel` completes it once; from then on
//! `isCancelled` is true, the callbacks registered with `onCancel` have run (synchronously,
//! inside that first `cancel`, in registration order) and `whenCancelled` is complete. So an
//! awaiting task (through `whenCancelled`), a timer wait and a running network request
//! (through a callback) all see it at once. Later `cancel` calls do nothing.
//!
//! A callback that throws is logged and does not keep the later ones from running. UI
//! thread only, like the rest of core/async.
class CancelSignal
{
public:
    //! \brief Keeps one `onCancel` callback registered while it lives.
    //!
    //! Destroying it (or calling `reset`) removes the callback; it may outlive the signal.
    class [[nodiscard]] Subscription
    {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        //! Removes the callback now; a subscription that holds none does nothing.
        void reset();

    private:
        friend class CancelSignal;
        Subscription(std::weak_ptr<detail::CancelState> state, std::uint64_t id);

        std::weak_ptr<detail::CancelState> m_state;
        std::uint64_t m_id = 0;
    };

    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    bool isCancelled() const;

    //! The first call completes the signal and runs the callbacks; later calls do nothing.
    void cancel();

    //! Completes when the signal is cancelled; already complete afterwards.
    Future<void> whenCancelled() const;

    //! Registers \a callback for the cancellation. When the signal is already cancelled it
    //! runs at once, inside this call, and the returned subscription holds nothing.
    [[nodiscard]] Subscription onCancel(std::function<void()> callback);

private:
    std::shared_ptr<detail::CancelState> m_state;
};

} // namespace pellum::async
