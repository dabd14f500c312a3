/*
 * Serves a small HTTP endpoint that checks, records and answers analytics batches as a test has
 * scripted. Requests enter through handle(), which passes them to batch() or, when enabled, to
 * testRoute(). A batch takes the oldest queued answer, is recorded before it is answered, and may
 * wait in hold() until releaseHeld() moves the m_releases counter. m_mutex guards the answers, the
 * record and that counter, which server threads and test code share, and it is not held while a
 * reply is sent.
 */
#include "testing/analytics/AnalyticsServer.h"

#include "testing/common/RawHttp.h"
#include "testing/common/RequestBody.h"

#include <zlib.h>

#include <chrono>
#include <stdexcept>

namespace pellum::analytics_standin {

using Json = nlohmann::ordered_json;
using standin::HttpExchange;

namespace analytics_server_local {

//! The largest body read: a batch of 50 events with large properties fits many times over.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

void sendJson(HttpExchange& exchange, int status, const Json& body)
{
    exchange.sendWhole(status, {{"Content-Type", "application/json"}}, body.dump());
}

//! Inflates a gzip body; throws std::runtime_error when it is not one or grows past kMaxBody.
std::string gunzip(const std::string& compressed)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept gzip framing only, so plain zlib or raw
    // deflate data ends in an error.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("cannot start inflating");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        // Empty or cut-off input lets inflate make no progress; it then returns Z_BUF_ERROR, which
        // leaves the loop short of Z_STREAM_END and so throws.
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, sizeof chunk - stream.avail_out);
        // Checked after each 16384-byte chunk, so a small body that inflates hugely stops at most
        // one chunk past the 8 MiB limit. Z_MEM_ERROR serves only as a failure value here: it ends
        // the loop and, even after the last chunk, leads to the throw.
        if (out.size() > kMaxBody)
            status = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("the body is not gzip data");
    return out;
}

Json recordJson(const RecordedBatch& b)
{
    return {{"path", b.path},
            {"content_encoding", b.contentEncoding},
            {"content_type", b.contentType},
            {"body", b.body},
            {"answered", b.answered}};
}

} // namespace analytics_server_local

// m_options is declared before m_port, so it is filled by the time its port is read. Until start()
// runs, url() gives this configured port.
AnalyticsServer::AnalyticsServer(AnalyticsOptions options) : m_options(std::move(options)), m_port(m_options.port) {}

AnalyticsServer::~AnalyticsServer()
{
    stop();
}

int AnalyticsServer::start()
{
    using namespace analytics_server_local;
    if (m_server)
        return m_port;
    auto server = std::make_unique<standin::RawHttpServer>([this](HttpExchange& e) { handle(e); }, kMaxBody);
    m_port = server->start(m_options.host, m_options.port);
    // Stored only after its start returned: a throw there leaves m_server null, so start() can be
    // called again.
    m_server = std::move(server);
    return m_port;
}

void AnalyticsServer::stop()
{
    if (!m_server)
        return;
    // Held handlers have to wake first, or stopping the server could wait on a thread still
    // sitting in hold().
    releaseHeld();
    m_server->stop();
    m_server.reset();
}

std::string AnalyticsServer::url() const
{
    return "http://" + m_options.host + ":" + std::to_string(m_port);
}

void AnalyticsServer::enqueue(ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

void AnalyticsServer::releaseHeld()
{
    std::lock_guard lock(m_mutex);
    // The counter carries the release, not the notification alone: a waiter that is between two
    // waits still sees the changed number.
    ++m_releases;
    m_released.notify_all();
}

std::vector<RecordedBatch> AnalyticsServer::batches() const
{
    std::lock_guard lock(m_mutex);
    return m_batches;
}

void AnalyticsServer::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_answers.clear();
        m_batches.clear();
    }
    // Outside the block because releaseHeld() locks m_mutex itself, and one thread cannot lock a
    // std::mutex twice.
    releaseHeld();
}

void AnalyticsServer::handle(HttpExchange& exchange)
{
    using namespace analytics_server_local;
    const auto& request = exchange.request();
    if (request.path.rfind("/_test/", 0) == 0) {
        if (m_options.testEndpoints)
            return testRoute(exchange);
        return sendJson(exchange, 404, {{"error", "Test endpoints are off"}});
    }
    if (request.path == "/batch/" || request.path == "/batch") {
        if (request.method != "POST")
            return sendJson(exchange, 405, {{"error", "POST only"}});
        return batch(exchange);
    }
    sendJson(exchange, 404, {{"error", "Not found"}});
}

bool AnalyticsServer::hold(HttpExchange& exchange)
{
    std::unique_lock lock(m_mutex);
    // Only releases after this point count, so an earlier one does not let a later post through.
    const unsigned seen = m_releases;
    while (m_releases == seen) {
        // A client that leaves notifies nobody, so the wait ends after 50 ms to look for that.
        m_released.wait_for(lock, std::chrono::milliseconds(50));
        if (m_releases != seen)
            break;
        // The mutex is free while the connection is checked, so other handlers and releaseHeld()
        // can go on; the loop condition then catches a release made meanwhile.
        lock.unlock();
        const bool gone = exchange.clientGone();
        lock.lock();
        if (gone)
            return false;
    }
    return true;
}

void AnalyticsServer::batch(HttpExchange& exchange)
{
    using namespace analytics_server_local;
    const auto& request = exchange.request();
    RecordedBatch record;
    record.path = request.path;
    record.contentType = request.header("content-type");
    std::string text = request.body;
    int status = 200;
    std::string error;
    try {
        if (request.header("content-encoding") == "gzip") {
            record.contentEncoding = "gzip";
            text = gunzip(text);
        }
        if (standin::requestBounds(text, kMaxBody) != json::JsonFault::None)
            throw std::runtime_error("the body is too large or too deep");
        // Assigned before the field checks, so JSON that is refused below is still recorded.
        record.body = Json::parse(text);
        if (!record.body.is_object() || !record.body.contains("api_key") || !record.body["api_key"].is_string()
            || record.body["api_key"].get<std::string>().empty())
            throw std::runtime_error("\"api_key\" is missing");
        if (!record.body.contains("batch") || !record.body["batch"].is_array())
            throw std::runtime_error("\"batch\" is not a list");
    } catch (const std::exception& e) {
        status = 400;
        error = e.what();
    }
    ScriptedAnswer answer;
    std::size_t index = 0;
    {
        std::lock_guard lock(m_mutex);
        // A refused body uses up a queued answer too, so a script has to count it.
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        index = m_batches.size();
        m_batches.push_back(record);
    }
    // False means the client left; the record then keeps its answered value of 0.
    if (answer.hang && !hold(exchange)) {
        exchange.hangUntilClosed();
        return;
    }
    // A scripted status replaces only a 200: a bad body stays 400 even when 503 was queued. A hang
    // ignores its own status, so a valid post ends as 200 once released.
    if (!answer.hang && status == 200)
        status = answer.status;
    {
        std::lock_guard lock(m_mutex);
        // reset() may have emptied the record during the hold, so the index is checked before use.
        if (index < m_batches.size())
            m_batches[index].answered = status;
    }
    if (status == 200)
        return sendJson(exchange, 200, {{"status", 1}});
    sendJson(exchange, status, {{"type", "validation_error"}, {"detail", error.empty() ? "Scripted answer" : error}});
}

void AnalyticsServer::testRoute(HttpExchange& exchange)
{
    using namespace analytics_server_local;
    const auto& request = exchange.request();
    try {
        if (request.path == "/_test/answers" && request.method == "POST") {
            const Json body = Json::parse(request.body);
            // Answers are queued one by one: if the second entry has a wrong type, the first is
            // already queued when the 400 goes out.
            for (const Json& a : body.at("answers")) {
                ScriptedAnswer answer;
                answer.hang = a.value("hang", false);
                answer.status = a.value("status", 200);
                enqueue(answer);
            }
            return sendJson(exchange, 200, Json::object());
        }
        if (request.path == "/_test/release" && request.method == "POST") {
            releaseHeld();
            return sendJson(exchange, 200, Json::object());
        }
        if (request.path == "/_test/batches" && request.method == "GET") {
            Json out = Json::array();
            for (const auto& b : batches())
                out.push_back(recordJson(b));
            return sendJson(exchange, 200, out);
        }
        if (request.path == "/_test/reset" && request.method == "POST") {
            reset();
            return sendJson(exchange, 200, Json::object());
        }
        sendJson(exchange, 404, {{"error", "Unknown test endpoint"}});
    } catch (const std::exception& e) {
        sendJson(exchange, 400, {{"error", e.what()}});
    }
}

} // namespace pellum::analytics_standin
