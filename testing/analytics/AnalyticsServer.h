#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellum::standin {
class HttpExchange;
class RawHttpServer;
} // namespace pellum::standin

namespace pellum::analytics_standin {

struct AnalyticsOptions
{
    //! Loopback only: nothing sent to the stand-in leaves this machine.
    std::string host = "127.0.0.1";
    //! 0 picks a free port.
    int port = 54340;
    //! Enables /_test/ (scripted answers, the record, releasing held answers).
    bool testEndpoints = false;
};

//! One answer a test queued for the next batch: a status, or a hang held until released.
struct ScriptedAnswer
{
    int status = 200;
    bool hang = false;
};

//! One batch post as it arrived.
struct RecordedBatch
{
    std::string path;
    //! "gzip" when the body came compressed, else "".
    std::string contentEncoding;
    std::string contentType;
    //! The body as read (inflated when it came compressed); null when it was no JSON.
    nlohmann::ordered_json body;
    //! The status it was answered with; 0 while it is held.
    int answered = 0;
};

//! \brief The product-analytics stand-in: `POST /batch/` takes `{"api_key", "batch"}`,
//! plain or gzip-compressed, answers as scripted (200 by default) and records each body.
class AnalyticsServer
{
public:
    explicit AnalyticsServer(AnalyticsOptions options);
    ~AnalyticsServer();
    AnalyticsServer(const AnalyticsServer&) = delete;
    AnalyticsServer& operator=(const AnalyticsServer&) = delete;

    //! Starts serving on background threads; returns the port.
    int start();
    void stop();
    std::string url() const;

    void enqueue(ScriptedAnswer answer);
    //! Answers every held post with 200.
    void releaseHeld();
    std::vector<RecordedBatch> batches() const;
    //! Forgets the record and the queued answers, and releases held posts.
    void reset();

private:
    void handle(standin::HttpExchange& exchange);
    void batch(standin::HttpExchange& exchange);
    void testRoute(standin::HttpExchange& exchange);
    //! Waits until released, the client goes or the server stops; true when released.
    bool hold(standin::HttpExchange& exchange);

    AnalyticsOptions m_options;
    std::unique_ptr<standin::RawHttpServer> m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    //! Bumped by every release; a held post waits for it to move.
    unsigned m_releases = 0;
    std::deque<ScriptedAnswer> m_answers;
    std::vector<RecordedBatch> m_batches;
};

} // namespace pellum::analytics_standin
