/*
 * Derives the distances that shape one smoothed corner in a rectangle of a given size and keeps
 * results in a process-wide cache. A request first looks up its raw inputs; on a miss it works out
 * the angles, then the lengths, and stores the outcome. The cache pairs a list in order of use
 * with a hash index into that list, and one mutex guards both.
 */
#include "core/painting/ProcessedSmoothRadius.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace pellum::painting {

namespace {

// Holds the inputs as requested, before clamping, so two radii that clamp to the same value still
// take separate entries.
struct Key
{
    double radius, smoothing, width, height;
    bool operator==(const Key&) const = default;
};

struct KeyHash
{
    std::size_t operator()(const Key& k) const noexcept
    {
        std::size_t seed = 0;
        for (double v : {k.radius, k.smoothing, k.width, k.height})
            seed ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

//! Least-recently-used bound, so resizing a window through many sizes cannot grow memory
//! without limit. Render threads of several windows may ask at once, hence the lock.
class Cache
{
public:
    bool find(const Key& key, ProcessedSmoothRadius& out)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        // Splicing relinks the list node without moving it, so the iterators held by the index
        // stay valid.
        m_order.splice(m_order.begin(), m_order, it->second);
        out = it->second->second;
        ++m_hits;
        return true;
    }

    void store(const Key& key, const ProcessedSmoothRadius& value)
    {
        std::lock_guard lock(m_mutex);
        // Two threads can miss on the same key and both compute it; the later store finds the
        // entry and leaves it alone.
        if (m_index.count(key))
            return;
        m_order.emplace_front(key, value);
        m_index[key] = m_order.begin();
        if (m_order.size() > ProcessedSmoothRadius::kCacheCapacity) {
            // The index entry goes first because its key is read from the list node that is
            // removed next.
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

    std::size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }
    std::size_t hits()
    {
        std::lock_guard lock(m_mutex);
        return m_hits;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_order.clear();
        m_index.clear();
        m_hits = 0;
    }

private:
    std::mutex m_mutex;
    std::list<std::pair<Key, ProcessedSmoothRadius>> m_order;
    std::unordered_map<Key, std::list<std::pair<Key, ProcessedSmoothRadius>>::iterator, KeyHash> m_index;
    std::size_t m_hits = 0;
};

Cache& cache()
{
    static Cache s_cache;
    return s_cache;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

ProcessedSmoothRadius ProcessedSmoothRadius::process(const SmoothRadius& radius, double width, double height, bool useCache)
{
    const Key key{radius.cornerRadius, radius.cornerSmoothing, width, height};
    ProcessedSmoothRadius out;
    if (useCache && cache().find(key, out))
        return out;
    const double s = radius.cornerSmoothing;
    const double maxRadius = std::min(width, height) / 2;
    const double r = std::min(radius.cornerRadius, maxRadius);
    const double p = std::min((1 + s) * r, maxRadius);
    double alpha, beta;
    // Up to half the limit the smoothing acts in full: radius 20 with smoothing 0.6 in 100 x 100
    // has limit 50, so p = 32, beta = 36 and alpha = 27.
    if (r <= maxRadius / 2) {
        beta = 90 * (1 - s);
        alpha = 45 * s;
    } else {
        // The smoothing fades out linearly as the radius grows from half the limit to the limit.
        const double k = 1 - (r - maxRadius / 2) / (maxRadius / 2);
        // With limit 50, radius 37.5 and smoothing 0.6, k is 0.5, so beta = 63 and alpha = 13.5.
        // At radius 50, k is 0 and the corner becomes a plain quarter circle.
        beta = 90 * (1 - s * k);
        alpha = 45 * s * k;
    }
    const double theta = (90 - beta) / 2;
    const double h = r * std::tan(radians(theta / 2));
    // The smoothing is kept as requested here; the fade above affects the angles alone.
    out.radius = {r, s};
    out.circularSectionLength = std::sin(radians(beta / 2)) * r * std::sqrt(2.0);
    out.c = h * std::cos(radians(alpha));
    out.d = out.c * std::tan(radians(alpha));
    // The length left over is split 1:2 between b and a, so a + b + c + d + circularSectionLength
    // equals p. The path code relies on that sum for its curves to meet the arc.
    out.b = (p - out.circularSectionLength - out.c - out.d) / 3;
    out.a = 2 * out.b;
    out.p = p;
    out.width = width;
    out.height = height;
    if (useCache)
        cache().store(key, out);
    return out;
}

std::size_t ProcessedSmoothRadius::cacheSize() { return cache().size(); }
std::size_t ProcessedSmoothRadius::cacheHits() { return cache().hits(); }
void ProcessedSmoothRadius::clearCache() { cache().clear(); }

QString ProcessedSmoothRadius::toString() const
{
    return QStringLiteral("ProcessedSmoothRadius(radius: ") + radius.toString() + QStringLiteral(",a: ")
           + formatNumber(a) + QStringLiteral(",b: ") + formatNumber(b) + QStringLiteral(",c: ") + formatNumber(c)
           + QStringLiteral(",d: ") + formatNumber(d) + QStringLiteral(",p: ") + formatNumber(p)
           + QStringLiteral(",width: ") + formatNumber(width) + QStringLiteral(",height: ") + formatNumber(height)
           + QStringLiteral(",)");
}

} // namespace pellum::painting
