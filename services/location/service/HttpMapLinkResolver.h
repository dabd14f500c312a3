#pragma once

#include "services/location/service/MapLinkClient.h"
#include "services/location/service/MapLinkResolver.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace pellum::location {

//! \brief Resolves short map links by following their redirects, at most three requests
//! and a time limit for the whole of one link, and keeps every answer, failures too.
//!
//! A chain is followed while it stays on https and on the map services' hosts (MapHosts);
//! a consent page of the maps domain is passed through to its "continue" target; the first
//! address that names coordinates (GeoFinder::parseMapUrl) answers them. The cache keeps
//! the last `cacheSize` link texts. Resolutions of one link at once share one chain; links
//! are resolved at most `concurrency` at a time, and resolveIn takes at most `perMessage`
//! short links of a message and `perBatch` of a call, since the links come from other
//! people's messages.
class HttpMapLinkResolver final : public MapLinkResolver
{
public:
    struct Options
    {
        //! Makes the client of one resolution.
        std::function<std::shared_ptr<MapLinkClient>()> client;
        std::chrono::milliseconds timeLimit{3000};
        std::size_t cacheSize = 1000;
        std::size_t perMessage = 5;
        std::size_t perBatch = 50;
        std::size_t concurrency = 4;
    };

    explicit HttpMapLinkResolver(Options options);
    ~HttpMapLinkResolver() override;
    HttpMapLinkResolver(const HttpMapLinkResolver&) = delete;
    HttpMapLinkResolver& operator=(const HttpMapLinkResolver&) = delete;

    std::optional<Coordinates> cached(const QUrl& shortLink) const override;
    async::Future<std::optional<Coordinates>> resolve(const QUrl& link) override;
    using MapLinkResolver::resolveIn;
    async::Future<void> resolveIn(const std::vector<chat::ChatEvent>& events) override;

    //! Whether \a link has an answer in the cache (none counts).
    bool isCached(const QUrl& link) const;
    std::size_t cacheCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pellum::location
