#include "core/async/CancelSignal.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <map>
#include <utility>

namespace pellum::async {

namespace detail {

struct CancelState
{
    bool cancelled = false;
    std::uint64_t nextId = 1;
    // Ordered by id, which is the registration order.
    std::map<std::uint64_t, std::function<void()>> callbacks;
    Completer<void> completer;
};

} // namespace detail

namespace cancel_signal_local {

void runCancelCallback(const std::function<void()>& callback)
{
    try {
        callback();
    } catch (...) {
        qCWarning(lcAsync).noquote() << "cancel callback failed:"
                                     << QString::fromStdString(errorText(std::current_exception()));
    }
}

} // namespace cancel_signal_local

CancelSignal::Subscription::Subscription(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
    : m_state(std::move(state)), m_id(id)
{
}

CancelSignal::Subscription::~Subscription()
{
    reset();
}

CancelSignal::Subscription::Subscription(Subscription&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0))
{
}

CancelSignal::Subscription& CancelSignal::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancelSignal::Subscription::reset()
{
    if (m_id == 0)
        return;
    if (auto state = m_state.lock())
        state->callbacks.erase(m_id);
    m_state.reset();
    m_id = 0;
}

CancelSignal::CancelSignal() : m_state(std::make_shared<detail::CancelState>()) {}

CancelSignal::~CancelSignal() = default;

bool CancelSignal::isCancelled() const
{
    return m_state->cancelled;
}

void CancelSignal::cancel()
{
    if (m_state->cancelled)
        return;
    // Kept alive for the callbacks, one of which may drop the last owner of the signal.
    auto state = m_state;
    state->cancelled = true;
    state->completer.complete();
    // A callback may remove a later one (destroying its subscription): run by id and
    // look each one up again. Callbacks added meanwhile run at once in onCancel.
    std::uint64_t last = 0;
    while (true) {
        auto it = state->callbacks.upper_bound(last);
        if (it == state->callbacks.end())
            break;
        last = it->first;
        auto callback = std::move(it->second);
        state->callbacks.erase(it);
        cancel_signal_local::runCancelCallback(callback);
    }
}

Future<void> CancelSignal::whenCancelled() const
{
    return m_state->completer.future();
}

CancelSignal::Subscription CancelSignal::onCancel(std::function<void()> callback)
{
    if (m_state->cancelled) {
        cancel_signal_local::runCancelCallback(callback);
        return {};
    }
    std::uint64_t id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return Subscription(m_state, id);
}

} // namespace pellum::async
