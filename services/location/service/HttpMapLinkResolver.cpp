/*
 * Resolves short map links by reading their redirects one by one until an address names
 * coordinates. resolve() answers from the cache, else joins the chain already running for the same
 * text, else starts resolved(), which waits for a pool slot, runs resolution() and stores the
 * answer; resolution() puts follow() under the time limit. The running coroutines hold the shared
 * State themselves, so they can finish after the resolver is gone. Failures along the way turn
 * into "no coordinates" and are cached just as places are.
 */
#include "services/location/service/HttpMapLinkResolver.h"

#include "core/async/Async.h"
#include "core/async/Pool.h"
#include "services/location/utils/GeoFinder.h"
#include "services/location/utils/MapHosts.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QUrlQuery>

#include <deque>

namespace pellum::location {

using async::Completer;
using async::Future;

struct HttpMapLinkResolver::State
{
    explicit State(Options o) : options(std::move(o)), pool(options.concurrency) {}

    // Must stay declared before pool, because the constructor reads the pool's size from it.
    Options options;
    async::Pool pool;
    //! Link text -> coordinates or none, and the texts in the order stored.
    QHash<QString, std::optional<Coordinates>> cache;
    std::deque<QString> stored;
    QHash<QString, Future<std::optional<Coordinates>>> inFlight;

    // Evicts in the order of first storing: with a cacheSize of 2, storing a, b and c drops a.
    // Storing a known key again replaces its answer but keeps its place, so `stored` names each
    // cached key once.
    void store(const QString& key, std::optional<Coordinates> answer)
    {
        if (!cache.contains(key))
            stored.push_back(key);
        cache.insert(key, answer);
        while (cache.size() > static_cast<qsizetype>(options.cacheSize) && !stored.empty()) {
            cache.remove(stored.front());
            stored.pop_front();
        }
    }
};

namespace map_link_resolver {

constexpr int kMaxRequests = 3;

// The whole link text is the key, so the http and https forms of one link are cached and resolved
// separately.
QString keyOf(const QUrl& link)
{
    return link.toString(QUrl::FullyEncoded);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

//! The "continue" target of a consent page of the maps domain, else \a url itself.
QUrl pastConsent(const QUrl& url)
{
    if (MapHosts::labelOnMapsDomain(url.host().toLower()) != MapHosts::consentLabel())
        return url;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("continue")))
        return url;
    // A target that is malformed or has no scheme is not used; the consent address itself then
    // goes through the checks in follow().
    const QUrl target(query.queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded), QUrl::StrictMode);
    return target.isValid() && !target.scheme().isEmpty() ? target : url;
}

//! A chain goes on only to a short link or the maps domain's own pages.
bool mayFollow(const QUrl& url)
{
    if (GeoFinder::isShortLink(url))
        return true;
    const std::optional<QString> label = MapHosts::labelOnMapsDomain(url.host().toLower());
    return label && (label->isEmpty() || *label == QLatin1String("www") || *label == QLatin1String("maps"));
}

// Takes its arguments by value, since the coroutine still needs them after the caller's
// expressions are gone. Any answer other than a redirect with a location ends the chain without a
// place.
Future<std::optional<Coordinates>> follow(std::shared_ptr<MapLinkClient> client, QUrl current)
{
    for (int request = 1; request <= kMaxRequests; ++request) {
        const MapLinkHop hop = co_await client->get(current);
        if (!isRedirect(hop.status) || hop.location.isEmpty())
            co_return std::nullopt;
        // The location may be relative, so it is resolved against the address just asked.
        current = pastConsent(current.resolved(QUrl::fromEncoded(hop.location, QUrl::TolerantMode)));
        // Coordinates are looked for before the scheme and host are checked, as an address that
        // names them needs no further request. The target of the third redirect is still read
        // here, though it is not requested.
        if (const std::optional<Coordinates> found = GeoFinder::parseMapUrl(current))
            co_return found;
        if (current.scheme() != QLatin1String("https") || !mayFollow(current))
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

//! One link's whole resolution under the time limit; none on any failure.
Future<std::optional<Coordinates>> resolution(std::shared_ptr<HttpMapLinkResolver::State> state, QUrl link)
{
    if (!GeoFinder::isShortLink(link) || !state->options.client)
        co_return std::nullopt;
    // A short link written with "http://" is asked over https all the same: nothing of a
    // chain goes over plain http.
    if (link.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        link.setScheme(QStringLiteral("https"));
    std::shared_ptr<MapLinkClient> client = state->options.client();
    std::optional<Coordinates> answer;
    try {
        Future<std::optional<Coordinates>> following =
            async::withTimeout(follow(client, link), state->options.timeLimit, "map link took too long");
        answer = co_await following;
    } catch (...) {
        answer = std::nullopt;
    }
    // Reached after an answer, a failure and a timeout alike, so that a request still under way
    // when the time ran out is aborted.
    client->close();
    co_return answer;
}

Future<std::optional<Coordinates>> resolved(std::shared_ptr<HttpMapLinkResolver::State> state, QUrl link)
{
    const QString key = keyOf(link);
    std::optional<Coordinates> answer;
    try {
        // The time limit starts inside resolution(), so waiting for a free slot does not use it
        // up.
        Future<std::optional<Coordinates>> running = state->pool.withResource<std::optional<Coordinates>>(
            [state, link] { return resolution(state, link); });
        answer = co_await running;
    } catch (...) {
        answer = std::nullopt;
    }
    // Storing comes before leaving inFlight, so that a later resolve() finds the answer instead of
    // starting a second chain.
    state->store(key, answer);
    state->inFlight.remove(key);
    co_return answer;
}

} // namespace map_link_resolver

HttpMapLinkResolver::HttpMapLinkResolver(Options options) : m_state(std::make_shared<State>(std::move(options))) {}

HttpMapLinkResolver::~HttpMapLinkResolver() = default;

std::optional<Coordinates> HttpMapLinkResolver::cached(const QUrl& shortLink) const
{
    // None means either not resolved yet or leading nowhere; isCached() tells the two apart.
    return m_state->cache.value(map_link_resolver::keyOf(shortLink), std::nullopt);
}

bool HttpMapLinkResolver::isCached(const QUrl& link) const
{
    return m_state->cache.contains(map_link_resolver::keyOf(link));
}

std::size_t HttpMapLinkResolver::cacheCount() const
{
    return static_cast<std::size_t>(m_state->cache.size());
}

Future<std::optional<Coordinates>> HttpMapLinkResolver::resolve(const QUrl& link)
{
    const QString key = map_link_resolver::keyOf(link);
    if (const auto known = m_state->cache.constFind(key); known != m_state->cache.constEnd())
        return Future<std::optional<Coordinates>>::ready(*known);
    if (const auto running = m_state->inFlight.constFind(key); running != m_state->inFlight.constEnd())
        return *running;
    Future<std::optional<Coordinates>> started = map_link_resolver::resolved(m_state, link);
    // A resolution that ended at once (no short link) has already stored its answer.
    if (!started.isReady())
        m_state->inFlight.insert(key, started);
    return started;
}

Future<void> HttpMapLinkResolver::resolveIn(const std::vector<chat::ChatEvent>& events)
{
    const Options& options = m_state->options;
    QSet<QString> seen;
    std::vector<Future<std::optional<Coordinates>>> resolving;
    for (const chat::ChatEvent& event : events) {
        if (event.contentType() == chat::ChatContentType::audio)
            continue;
        std::size_t ofMessage = 0;
        for (const QUrl& link : GeoFinder::shortLinksIn(event.content())) {
            // Only links new to this call count: with perMessage 5, a message with seven new links
            // gives its first five, while a repeated link uses up neither limit. Links already
            // cached do count.
            if (ofMessage >= options.perMessage || seen.size() >= static_cast<qsizetype>(options.perBatch))
                break;
            const QString key = map_link_resolver::keyOf(link);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            ++ofMessage;
            resolving.push_back(resolve(link));
        }
    }
    if (resolving.empty())
        return Future<void>::ready();
    Future<std::vector<std::optional<Coordinates>>> all = async::whenAll(std::move(resolving));
    Completer<void> done;
    // The single answers are dropped here; they are read later through cached().
    all.onComplete([done]() mutable { done.complete(); });
    return done.future();
}

} // namespace pellum::location
