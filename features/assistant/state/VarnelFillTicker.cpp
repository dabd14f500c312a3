#include "features/assistant/state/VarnelFillTicker.h"

#include "core/async/Clock.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <chrono>
#include <vector>

namespace pellum::assistant {

VarnelFillTicker::VarnelFillTicker(std::shared_ptr<extraction::ExtractionFill> fill)
    : m_fill(std::move(fill)), m_self(std::make_shared<VarnelFillTicker*>(this))
{
    if (!m_fill)
        return;
    m_fillListener = m_fill->listen([this] { tell(); });
    if (!m_fill->finished())
        schedule();
}

VarnelFillTicker::~VarnelFillTicker()
{
    if (m_fill)
        m_fill->unlisten(m_fillListener);
}

int VarnelFillTicker::listen(std::function<void()> callback)
{
    const int id = ++m_lastListener;
    m_listeners[id] = std::move(callback);
    return id;
}

void VarnelFillTicker::unlisten(int id)
{
    m_listeners.erase(id);
}

void VarnelFillTicker::schedule()
{
    m_ticking = true;
    async::Clock::schedule(std::chrono::seconds(1), [weak = std::weak_ptr<VarnelFillTicker*>(m_self)] {
        // No strong hold past this line: a view dropping the ticker while told ends it.
        VarnelFillTicker* ticker = nullptr;
        if (const std::shared_ptr<VarnelFillTicker*> self = weak.lock())
            ticker = *self;
        if (!ticker)
            return;
        ticker->m_ticking = false;
        // The views rebuild first; a fill that has ended by now has had its last tick.
        ticker->tell();
        if (!weak.expired() && !ticker->m_fill->finished())
            ticker->schedule();
    });
}

void VarnelFillTicker::tell()
{
    // A listener may unlisten (or drop the last holder) while it is told.
    std::vector<std::function<void()>> listeners;
    for (const auto& [id, callback] : m_listeners)
        listeners.push_back(callback);
    const std::weak_ptr<VarnelFillTicker*> weak = m_self;
    for (const std::function<void()>& callback : listeners) {
        if (weak.expired())
            return;
        callback();
    }
}

std::shared_ptr<VarnelFillTicker> VarnelFillTickers::of(const std::shared_ptr<extraction::ExtractionFill>& fill)
{
    for (auto it = m_tickers.begin(); it != m_tickers.end();)
        it = it->second.expired() ? m_tickers.erase(it) : std::next(it);
    if (const auto found = m_tickers.find(fill.get()); found != m_tickers.end())
        return found->second.lock();
    auto ticker = std::make_shared<VarnelFillTicker>(fill);
    m_tickers[fill.get()] = ticker;
    return ticker;
}

} // namespace pellum::assistant
