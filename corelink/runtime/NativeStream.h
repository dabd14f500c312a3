#pragma once

#include "core/async/Scheduler.h"
#include "core/errors/Errors.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace pellum::corelink {

namespace detail {
void logListenerFailure(const std::exception_ptr& error);
} // namespace detail

//! \brief A single-listener stream of values that the native core reports.
//!
//! Items, at most one error and the end arrive in order on the UI thread. Whatever
//! arrives before anybody listens is kept and handed to the first listener. A listener's
//! own exception is logged and does not stop the stream. Cancelling the subscription
//! drops what is still queued and tells the producer (the core link closes the port).
template<typename T>
class NativeStream
{
    struct Done
    {
    };
    using Event = std::variant<T, std::exception_ptr, Done>;

    struct State
    {
        std::deque<Event> queue;
        std::function<void(const T&)> onItem;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        std::function<void()> onCancel;
        bool listened = false;
        bool finished = false; // Done queued (producer side)
        bool over = false;     // Done delivered, or cancelled
        bool flushPosted = false;
    };

public:
    //! \brief The producer's side: feeds the stream.
    class Controller
    {
    public:
        void add(T item) { push(Event(std::in_place_index<0>, std::move(item))); }
        //! Delivers \a error; the stream ends right after it.
        void addError(std::exception_ptr error)
        {
            push(Event(std::in_place_index<1>, std::move(error)));
            close();
        }
        void close() { push(Event(std::in_place_index<2>)); }
        bool isClosed() const { return m_state->finished || m_state->over; }

    private:
        friend class NativeStream;
        explicit Controller(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void push(Event event)
        {
            if (isClosed())
                return;
            if (event.index() == 2)
                m_state->finished = true;
            m_state->queue.push_back(std::move(event));
            schedule(m_state);
        }
        std::shared_ptr<State> m_state;
    };

    //! \brief The listener's handle.
    class Subscription
    {
    public:
        Subscription() = default;
        void cancel()
        {
            if (!m_state || m_state->over)
                return;
            m_state->over = true;
            m_state->queue.clear();
            releaseListener(*m_state);
            if (auto onCancel = std::move(m_state->onCancel))
                onCancel();
        }
        bool isActive() const { return m_state && !m_state->over; }

    private:
        friend class NativeStream;
        explicit Subscription(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    //! A stream and its controller; \a onCancel runs once when the listener cancels.
    static std::pair<NativeStream, Controller> create(std::function<void()> onCancel = {})
    {
        auto state = std::make_shared<State>();
        state->onCancel = std::move(onCancel);
        return {NativeStream(state), Controller(state)};
    }

    //! Starts listening. A second listener is a StateError.
    Subscription listen(std::function<void(const T&)> onItem, std::function<void(std::exception_ptr)> onError = {},
                        std::function<void()> onDone = {})
    {
        if (m_state->listened)
            throw StateError("Stream has already been listened to.");
        m_state->listened = true;
        m_state->onItem = std::move(onItem);
        m_state->onError = std::move(onError);
        m_state->onDone = std::move(onDone);
        schedule(m_state);
        return Subscription(m_state);
    }

    bool isListened() const { return m_state->listened; }
    //! Items, errors and ends waiting for delivery.
    std::size_t buffered() const { return m_state->queue.size(); }

private:
    explicit NativeStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    static void releaseListener(State& s)
    {
        s.onItem = nullptr;
        s.onError = nullptr;
        s.onDone = nullptr;
    }

    static void schedule(const std::shared_ptr<State>& state)
    {
        if (!state->listened || state->flushPosted || state->queue.empty())
            return;
        state->flushPosted = true;
        async::Scheduler::post([state] { flush(state); });
    }

    static void flush(const std::shared_ptr<State>& state)
    {
        state->flushPosted = false;
        while (!state->over && !state->queue.empty()) {
            auto event = std::move(state->queue.front());
            state->queue.pop_front();
            deliver(*state, event);
        }
    }

    static void deliver(State& s, Event& event)
    {
        try {
            if (auto* item = std::get_if<0>(&event)) {
                if (s.onItem)
                    s.onItem(*item);
            } else if (auto* error = std::get_if<1>(&event)) {
                if (s.onError)
                    s.onError(*error);
            } else {
                s.over = true;
                auto onDone = std::move(s.onDone);
                releaseListener(s);
                s.onCancel = nullptr;
                if (onDone)
                    onDone();
            }
        } catch (...) {
            detail::logListenerFailure(std::current_exception());
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace pellum::corelink
