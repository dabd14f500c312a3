#pragma once

#include "testing/model/Script.h"
#include "testing/model/WireEncoding.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::standin {
class HttpExchange;
class RawHttpServer;
} // namespace pellum::standin

namespace pellum::model {

using standin::HttpExchange;
using standin::RawHttpServer;

//! The largest request body read off the wire; a model request carries its images and
//! documents inline, so this is far above the other stand-ins' JSON bodies.
inline constexpr std::size_t kMaxRequestBody = 64 * 1024 * 1024;
//! The longest pause between the demo's pieces that /_test/pace takes.
inline constexpr int kMaxDemoPaceMs = 10000;


struct ModelOptions
{
    //! Loopback only: the stand-in is for development and tests on this machine.
    std::string host = "127.0.0.1";
    //! 0 picks a free port.
    int port = 54330;
    //! When not empty, every model request must carry it (Bearer, x-api-key,
    //! x-goog-api-key or ?key=); a wrong one is a 401.
    std::string apiKey;
    //! The demo model answers when no script waits; without it such a request is a 500.
    bool demo = true;
    //! The pause between the demo's pieces.
    int demoPaceMs = 0;
    //! Enables /_test/ (scripts, captured requests, counters).
    bool testEndpoints = false;
    //! Refuses with 400 the requests the public APIs refuse.
    bool checkRequests = true;
    //! Whether the captured requests keep their bodies, raw and parsed; without them a
    //! request is still counted, its body's size included (tally()).
    bool keepBodies = true;
};

//! One model request as received.
struct CapturedRequest
{
    Format format = Format::openAi;
    std::string path;
    //! The query text after "?".
    std::string query;
    //! From the body ("model"), or from the path for Gemini.
    std::string model;
    std::string spanName;
    //! Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    //! The body bytes exactly as sent (key order included).
    std::string rawBody;
    nlohmann::ordered_json body;
    std::chrono::system_clock::time_point arrived;
    //! The client closed the connection before the answer ended.
    bool clientClosedEarly = false;
    //! "script", "handler", "demo" or "error".
    std::string answeredBy;

    std::string header(const std::string& name) const;
    //! Gemini asked for server-sent events (?alt=sse).
    bool wantsSse() const;
};

//! \brief The model-provider stand-in: the OpenAI-compatible, Anthropic and Gemini
//! streaming endpoints under any path prefix, answered from scripts, a handler or the
//! demo model, with the requests kept for tests.
class ModelServer
{
public:
    //! Builds an answer for a request; the handler may decline with none.
    using Answer = std::function<Script(const CapturedRequest&)>;
    using Handler = std::function<std::optional<Script>(const CapturedRequest&)>;

    explicit ModelServer(ModelOptions options);
    ~ModelServer();
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;

    //! Starts serving on background threads; returns the port.
    int start();
    void stop();
    int port() const { return m_port; }
    std::string url() const;

    //! Queues an answer for the next request of \a format.
    void enqueue(Format format, Script script);
    //! Queues an answer for the next request of \a format whose x-span-name or model is \a key;
    //! such answers go before the format's own queue.
    void enqueueFor(Format format, const std::string& key, Script script);
    //! Queues a reply, built into the wire format the request asks for (Gemini: SSE or array).
    void enqueueReply(Format format, ScriptedReply reply, StreamShape shape = {}, const std::string& key = {});
    //! Queues \a answer under \a key; with \a bodyContains it waits for the first request
    //! whose body bytes hold that text, and the requests without it pass it by.
    void enqueueAnswer(Format format, Answer answer, const std::string& key = {}, std::string bodyContains = {});
    //! Asked when no queued answer waits, before the demo.
    void setHandler(Handler handler);

    //! The captured requests from the \a from-th on (all by default), oldest first.
    std::vector<CapturedRequest> requests(std::size_t from = 0) const;
    //! How many requests were captured and the bytes of their bodies, read without a copy.
    struct Tally
    {
        std::size_t requests = 0;
        std::size_t bodyBytes = 0;
    };
    Tally tally() const;
    //! Requests by path, and by model.
    std::map<std::string, int> pathCounts() const;
    std::map<std::string, int> modelCounts() const;
    //! Forgets scripts, the handler, captured requests and counters.
    void reset();
    //! The pause between the demo's pieces from now on (running answers keep theirs); returns
    //! the pause it replaces.
    int setDemoPace(int paceMs) { return m_demoPaceMs.exchange(paceMs); }
    int demoPace() const { return m_demoPaceMs.load(); }

    //! The error answer of \a format (its JSON error shape) with \a status.
    static Script errorScript(Format format, int status, const std::string& message);

private:
    void handle(HttpExchange& exchange);
    void testRoute(HttpExchange& exchange);
    void play(HttpExchange& exchange, const Script& script, std::size_t captured);
    std::optional<Script> takeAnswer(const CapturedRequest& request);

    ModelOptions m_options;
    std::atomic<int> m_demoPaceMs{0};
    std::unique_ptr<RawHttpServer> m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    //! A queued answer and the text a request's body must hold to take it (any, when empty).
    struct Queued
    {
        Answer answer;
        std::string bodyContains;
    };
    std::map<std::pair<Format, std::string>, std::deque<Queued>> m_queues;
    Handler m_handler;
    std::vector<CapturedRequest> m_requests;
    std::size_t m_bodyBytes = 0;
    std::map<std::string, int> m_pathCounts;
    std::map<std::string, int> m_modelCounts;
};

} // namespace pellum::model
