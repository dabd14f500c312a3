#pragma once

#include <functional>
#include <map>
#include <memory>

namespace pellum::extraction {
class ExtractionFill;
} // namespace pellum::extraction

namespace pellum::assistant {

//! \brief Tells the views of one fill to rebuild: whenever the fill changes and once a
//! second while it runs, so that its time left and estimated progress move between its own
//! changes. The second ticks run on `async::Clock`; the tick at which the fill has ended is
//! the last. A tick due after the ticker is gone does nothing.
//!
//! UI thread only.
class VarnelFillTicker
{
public:
    explicit VarnelFillTicker(std::shared_ptr<extraction::ExtractionFill> fill);
    ~VarnelFillTicker();
    VarnelFillTicker(const VarnelFillTicker&) = delete;
    VarnelFillTicker& operator=(const VarnelFillTicker&) = delete;

    const std::shared_ptr<extraction::ExtractionFill>& fill() const { return m_fill; }
    //! Whether a second tick is still to come.
    bool ticking() const { return m_ticking; }

    //! The id to unlisten with.
    int listen(std::function<void()> callback);
    void unlisten(int id);

private:
    void schedule();
    void tell();

    std::shared_ptr<extraction::ExtractionFill> m_fill;
    int m_fillListener = 0;
    bool m_ticking = false;
    std::map<int, std::function<void()>> m_listeners;
    int m_lastListener = 0;
    //! Held weakly by the scheduled tick.
    std::shared_ptr<VarnelFillTicker*> m_self;
};

//! \brief One ticker per fill, shared by every view of it while any holds it.
class VarnelFillTickers
{
public:
    std::shared_ptr<VarnelFillTicker> of(const std::shared_ptr<extraction::ExtractionFill>& fill);

private:
    std::map<const extraction::ExtractionFill*, std::weak_ptr<VarnelFillTicker>> m_tickers;
};

} // namespace pellum::assistant
