#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellum::standin {
class HttpHost;
}

namespace pellum::maplinks_standin {

struct MapLinkOptions
{
    //! Loopback only: nothing sent to the stand-in leaves this machine.
    std::string host = "127.0.0.1";
    //! 0 picks a free port.
    int port = 0;
    //! The host names the server's certificate is made for; the program sends these names
    //! to the server through its host aliases.
    std::vector<std::string> names = {"maps.app.goo.gl", "goo.gl", "www.google.com", "maps.google.com", "google.com",
                                      "consent.google.com"};
    //! How long "/slow" waits before it answers.
    std::chrono::milliseconds slowAnswer{2000};
};

//! \brief The map-link stand-in: loopback HTTPS under a test certificate authority made at
//! start, answering scripted redirect chains of short map links and counting requests.
//!
//! Chains (paths, whichever host is asked):
//! - "/r301", "/r302", "/r303", "/r307", "/r308": that redirect to a place page;
//! - "/consent": to the consent page, whose "continue" names a place page;
//! - "/missing": 404;
//! - "/plain": to a short link over plain http;
//! - "/hops3" and "/hops4": through "/hops2" and "/hops1" to a place page, three and four
//!   requests in all;
//! - "/via-page": to a map page without a place, which redirects to a place page;
//! - "/away": to a page of another site; "/lookalike": to a look-alike of the maps domain;
//! - "/slow": the redirect of "/r302" after MapLinkOptions::slowAnswer.
//! Every place page of a chain shows kPlace. "GET /_test/requests" answers the counts per
//! path as JSON, "POST /_test/reset" clears them.
class MapLinkServer
{
public:
    //! The place every chain leads to.
    static constexpr double kPlaceLat = 48.85837;
    static constexpr double kPlaceLng = 2.294481;

    explicit MapLinkServer(MapLinkOptions options);
    ~MapLinkServer();
    MapLinkServer(const MapLinkServer&) = delete;
    MapLinkServer& operator=(const MapLinkServer&) = delete;

    //! Makes the authority and the server's certificate and serves on background threads;
    //! returns the port.
    int start();
    void stop();

    int port() const { return m_port; }
    //! "127.0.0.1:<port>", where the aliases point.
    std::string address() const;
    //! The test authority's certificate in PEM, which a client trusts to reach the server.
    const std::string& caPem() const { return m_caPem; }
    //! The requests answered for \a path so far.
    int requests(const std::string& path) const;
    int totalRequests() const;
    void resetCounts();

private:
    void count(const std::string& path);

    MapLinkOptions m_options;
    std::unique_ptr<standin::HttpHost> m_http;
    int m_port = 0;
    std::string m_caPem;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::map<std::string, int> m_counts;
};

} // namespace pellum::maplinks_standin
