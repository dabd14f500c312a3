#include "native/varnel_core/MatrixHttp.h"

#include "core/json/BoundedJson.h"
#include "native/varnel_core/JsonSpans.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <limits>
#include <functional>
#include <mutex>
#include <thread>

namespace varnel {

namespace {

//! The largest announced body read into a buffer reserved for it at once.
constexpr unsigned long long kMaxReserved = 1ull << 30;

const char* const kAuthErrors[] = {"M_UNKNOWN_TOKEN", "M_MISSING_TOKEN", "M_UNAUTHORIZED", "M_FORBIDDEN",
                                   "M_USER_DEACTIVATED", "M_USER_LOCKED", "M_USER_SUSPENDED"};

std::string encode(const std::string& raw, bool keepSlash)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        const bool unreserved = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

//! What an answer may be: a large first sync stays far below the size, and no answer of
//! the client-server API nests anywhere near the depth.
const pellum::json::JsonLimits kAnswerLimits{64u * 1024 * 1024, pellum::json::kAnswerNestingLimit};

MatrixError errorFrom(const httplib::Result& result)
{
    if (!result)
        return MatrixError(0, "M_CONNECTION", "no answer from the homeserver: " + httplib::to_string(result.error()));
    const auto& res = *result;
    auto body = pellum::json::parseOrDiscard(res.body, kAnswerLimits);
    if (!body.is_object())
        return MatrixError(res.status, "M_UNKNOWN", "HTTP " + std::to_string(res.status));
    std::optional<int64_t> retry;
    if (auto it = body.find("retry_after_ms"); it != body.end() && it->is_number_integer())
        retry = it->get<int64_t>();
    const auto errcode = body.value("errcode", std::string("M_UNKNOWN"));
    const auto error = body.value("error", std::string("HTTP ") + std::to_string(res.status));
    return MatrixError(res.status, errcode, error, retry);
}

} // namespace

MatrixError::MatrixError(int status, std::string errcode, const std::string& error, std::optional<int64_t> retryAfterMs)
    : std::runtime_error(errcode + ": " + error), m_status(status), m_errcode(std::move(errcode)),
      m_retryAfterMs(retryAfterMs)
{
}

bool MatrixError::isAuthentication() const
{
    if (m_status == 401)
        return true;
    // A 403 M_FORBIDDEN is a refusal of this one request (a power level), not of the token.
    for (const char* code : kAuthErrors)
        if (m_errcode == code && m_errcode != "M_FORBIDDEN")
            return true;
    return false;
}

bool MatrixError::isTransient() const
{
    return m_status == 0 || m_status == 429 || m_errcode == "M_LIMIT_EXCEEDED" || m_status >= 500;
}

struct MatrixHttp::Private
{
    std::string prefix;
    std::string token;
    std::unique_ptr<httplib::Client> client;
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    //! Requests between their cancellation check and their answer.
    std::atomic<int> sending{0};

    //! The answer of \a send once it is a 2xx one; anything else throws MatrixError.
    //! \a received: where the body went, when not into the answer.
    httplib::Result answer(const std::function<httplib::Result()>& send, std::string* received = nullptr)
    {
        // Counted before the check: a cancel that finds no request running has set its flag
        // first, so a request counted after it still sees the flag here.
        ++sending;
        httplib::Result result = [&] {
            struct Sent
            {
                std::atomic<int>& count;
                ~Sent() { --count; }
            } sent{sending};
            if (cancelled)
                throw MatrixError(0, "M_CANCELLED", "the request was cancelled");
            return send();
        }();
        if (cancelled)
            throw MatrixError(0, "M_CANCELLED", "the request was cancelled");
        if (!result || result->status < 200 || result->status >= 300) {
            if (result && received)
                result->body = std::move(*received);
            throw errorFrom(result);
        }
        return result;
    }

    nlohmann::json run(const std::function<httplib::Result()>& send)
    {
        const auto result = answer(send);
        if (result->body.empty())
            return nlohmann::json::object();
        auto read = pellum::json::parseBounded(result->body, kAnswerLimits);
        if (!read.ok())
            throw MatrixError(result->status, "M_NOT_JSON",
                              std::string("the homeserver's answer is ") + pellum::json::faultText(read.fault));
        return std::move(read.value);
    }

    static MatrixError notJson(int status)
    {
        return MatrixError(status, "M_NOT_JSON", "the homeserver's answer is not JSON");
    }

    std::string target(const std::string& path, const Query& query) const
    {
        std::string out = prefix + path;
        char sep = '?';
        for (const auto& [key, value] : query) {
            out += sep + encode(key, false) + '=' + encode(value, false);
            sep = '&';
        }
        return out;
    }

    httplib::Headers headers() const { return {{"Authorization", "Bearer " + token}}; }
};

namespace {

//! A server that answers before it has read the whole request, or closes the connection,
//! makes the next write fail with EPIPE; the HTTP library writes with plain send(), so
//! without this the default SIGPIPE action would end the whole program instead.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}

} // namespace

MatrixHttp::MatrixHttp(const std::string& baseUrl, std::string accessToken) : d(std::make_unique<Private>())
{
    ignoreBrokenPipes();
    const auto scheme = baseUrl.find("://");
    if (scheme == std::string::npos || (baseUrl.compare(0, scheme, "http") != 0 && baseUrl.compare(0, scheme, "https") != 0))
        throw MatrixError(0, "M_BAD_ADDRESS", "not a homeserver address: " + baseUrl);
    auto slash = baseUrl.find('/', scheme + 3);
    std::string origin = baseUrl.substr(0, slash);
    if (slash != std::string::npos) {
        d->prefix = baseUrl.substr(slash);
        while (!d->prefix.empty() && d->prefix.back() == '/')
            d->prefix.pop_back();
    }
    d->token = std::move(accessToken);
    d->client = std::make_unique<httplib::Client>(origin);
    d->client->set_connection_timeout(std::chrono::seconds(10));
    d->client->set_keep_alive(true);
}

MatrixHttp::~MatrixHttp() = default;

nlohmann::json MatrixHttp::get(const std::string& path, const Query& query, std::chrono::milliseconds readTimeout)
{
    const auto target = d->target(path, query);
    return d->run([&] {
        d->client->set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(readTimeout));
        return d->client->Get(target, d->headers());
    });
}

std::string MatrixHttp::getText(const std::string& path, const Query& query, std::chrono::milliseconds readTimeout)
{
    const auto target = d->target(path, query);
    // Read into one buffer of the announced size, not one that doubles as it fills.
    std::string body;
    auto result = d->answer(
        [&] {
            d->client->set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(readTimeout));
            return d->client->Get(
                target, d->headers(),
                [&](const httplib::Response& res) {
                    const auto length = std::strtoull(res.get_header_value("Content-Length").c_str(), nullptr, 10);
                    if (length <= kMaxReserved)
                        body.reserve(static_cast<std::size_t>(length));
                    return true;
                },
                [&](const char* data, std::size_t size) {
                    body.append(data, size);
                    return true;
                });
        },
        &body);
    if (body.empty())
        return "{}";
    // A first sync of a busy account can pass any fixed size; only its depth is bounded.
    if (const auto fault = pellum::json::checkBounds(body, {std::numeric_limits<std::size_t>::max(), kAnswerLimits.maxDepth}); fault != pellum::json::JsonFault::None)
        throw MatrixError(result->status, "M_NOT_JSON",
                          std::string("the homeserver's answer is ") + pellum::json::faultText(fault));
    if (!isJson(body))
        throw Private::notJson(result->status);
    return body;
}

nlohmann::json MatrixHttp::put(const std::string& path, const nlohmann::json& body)
{
    return d->run([&] {
        d->client->set_read_timeout(std::chrono::seconds(30));
        return d->client->Put(d->prefix + path, d->headers(), body.dump(), "application/json");
    });
}

nlohmann::json MatrixHttp::post(const std::string& path, const nlohmann::json& body)
{
    return d->run([&] {
        d->client->set_read_timeout(std::chrono::seconds(30));
        return d->client->Post(d->prefix + path, d->headers(), body.dump(), "application/json");
    });
}

void MatrixHttp::cancel()
{
    d->cancelled = true;
    // The client's stop reaches only a request already on its connection: one that passed
    // its cancellation check but has not reached the connection yet would then wait out its
    // whole read timeout (a long poll's two minutes). Stop again until no request runs.
    for (int attempt = 0; attempt < 400; ++attempt) {
        d->client->stop();
        if (d->sending == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string MatrixHttp::segment(const std::string& raw)
{
    return encode(raw, false);
}

} // namespace varnel
