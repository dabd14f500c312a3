/*
 * Wraps route handlers before they reach httplib and supplies the readers and writers those
 * handlers share. A request passes through guarded first, which may log it and answer it from a
 * script, and then, on session routes, through withSession, so a scripted reply goes out before
 * any token is looked at. Handlers and parameter readers report failure by throwing, and guarded
 * turns the exception into an errcode answer. The registered lambdas capture this and the context
 * holds only references, so the context and what it refers to must outlive the server's use of the
 * routes.
 */
#include "testing/common/RequestBody.h"
#include "testing/homeserver/routes/RouteContext.h"

#include "testing/homeserver/HomeserverServer.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"
#include "testing/homeserver/TestControl.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace pellum::homeserver {

namespace {

//! The access token of a request: the bearer header, or the older query parameter.
std::string accessToken(const httplib::Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The match is case-sensitive, and an absent or short header simply compares unequal. A header
    // of just the prefix gives an empty token and does not fall back to the query parameter.
    if (header.compare(0, prefix.size(), prefix) == 0)
        return header.substr(prefix.size());
    return req.get_param_value("access_token");
}

Json requestEntry(const httplib::Request& req)
{
    // Headers and query parameters may repeat, but a JSON object keeps one value per name: the
    // last one iterated wins.
    Json headers = Json::object();
    for (const auto& [name, value] : req.headers)
        headers[name] = value;
    Json query = Json::object();
    for (const auto& [name, value] : req.params)
        query[name] = value;
    // Bodies may be binary (media): the log keeps them as text with bad bytes replaced.
    const Json body = Json::parse(Json(req.body).dump(-1, ' ', false, Json::error_handler_t::replace));
    // "target" is the request line's path and query as sent, before any decoding.
    return {{"method", req.method}, {"path", req.path}, {"query", query}, {"headers", headers}, {"body", body},
            {"body_size", req.body.size()}, {"target", req.target}};
}

// Fills the answer from the script alone; the real handler does not run. A status of 0 can arrive
// here only together with drop, and becomes 200.
void sendScripted(httplib::Response& res, const ScriptedReply& reply)
{
    res.status = reply.status > 0 ? reply.status : 200;
    if (reply.drop) {
        // The head goes out promising a body that never comes: the client sees the
        // connection close mid-reply.
        res.set_content_provider(
            1 << 20, reply.contentType, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.set_content(reply.body, reply.contentType);
}

//! Re-sends the body \a res holds as \a reply asks: in chunks without a length, or cut
//! short after its promised length went out.
void reshape(httplib::Response& res, const ScriptedReply& reply)
{
    // The providers run after this function has returned, and std::function needs copyable
    // captures, so the body lives in a shared_ptr that both the lambda and its copies keep alive.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    // Setting a provider adds its own Content-Type to a header multimap, so the old entry has to
    // go or the header would be sent twice.
    res.headers.erase("Content-Type");
    if (reply.chunked) {
        res.set_chunked_content_provider(type, [body](std::size_t offset, httplib::DataSink& sink) {
            // With a body of 5000 bytes the first call writes 4096 and the second 904, which
            // reaches the end and calls done. An empty body writes nothing and is done at once.
            const std::size_t n = std::min<std::size_t>(4096, body->size() - offset);
            if (n > 0)
                sink.write(body->data() + offset, n);
            if (offset + n >= body->size())
                sink.done();
            return true;
        });
        return;
    }
    // The caller lets a negative cutAfter through only with chunked, which returned above, so the
    // cast cannot wrap here. With cutAfter 10 and a body of 100 bytes, the length says 100, the
    // first call writes 10, and the next, at offset 10, returns false and breaks the connection. A
    // cutAfter at or above the body size sends it whole.
    const std::size_t keep = std::min<std::size_t>(std::size_t(reply.cutAfter), body->size());
    res.set_content_provider(body->size(), type, [body, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset >= keep)
            return false;
        sink.write(body->data() + offset, keep - offset);
        return true;
    });
}

} // namespace

RouteContext::RouteContext(httplib::Server& server, Homeserver& homeserver, const HomeserverOptions& options,
                           TestControl& control)
    : m_server(server), m_homeserver(homeserver), m_options(options), m_control(control)
{
}

// Puts logging, scripting and error mapping around a handler. With test endpoints on, a script can
// replace the answer, only delay it, or let the handler run and then change how its body is
// transferred.
Handler RouteContext::guarded(Handler handler)
{
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // The control routes are exempt, so reading the log does not add to it and a script cannot
        // block the route that would clear it.
        const bool controlled = m_options.testEndpoints && req.path.rfind("/_test/", 0) != 0;
        std::optional<ScriptedReply> reshaped;
        if (controlled) {
            // Recorded before a script is taken, so requests answered by a script are in the log
            // as well.
            m_control.record(requestEntry(req));
            if (const auto reply = m_control.take(req.method, req.path)) {
                // Waiting comes first for every kind of script. One with status 0 and no drop then
                // falls through to the real handler, which makes it a pure delay.
                m_control.waitOut(*reply);
                if (reply->status > 0 || reply->drop) {
                    sendScripted(res, *reply);
                    return;
                }
                if (reply->chunked || reply->cutAfter >= 0)
                    reshaped = reply;
            }
        }
        try {
            handler(req, res);
            // Only a 200 is reshaped. An exception skips this line, so error answers keep their
            // ordinary form.
            if (reshaped && res.status == 200)
                reshape(res, *reshaped);
        } catch (const MatrixError& e) {
            Json body = {{"errcode", e.code()}, {"error", e.what()}};
            if (e.retryAfterMs())
                body["retry_after_ms"] = *e.retryAfterMs();
            sendJson(res, body, e.status());
        } catch (const standin::HttpError& e) {
            // Json::exception derives from std::exception, so its handler must stay ahead of the
            // general one, or malformed content would be answered with 500 instead of 400.
            sendJson(res, {{"errcode", e.code()}, {"error", e.what()}}, e.status());
        } catch (const Json::exception& e) {
            sendJson(res, {{"errcode", "M_BAD_JSON"}, {"error", std::string("Malformed content: ") + e.what()}}, 400);
        } catch (const std::exception& e) {
            // The details go to stderr only; the client gets a fixed text.
            std::cerr << "pellum-homeserver: " << req.method << " " << req.path << " failed: " << e.what() << std::endl;
            sendJson(res, {{"errcode", "M_UNKNOWN"}, {"error", "Internal server error"}}, 500);
        }
    };
}

// Runs the token check inside guarded, so that its two 401 errors are turned into JSON like those
// of the handler. The session is a local of the lambda: a handler that needs it after returning
// must copy it.
Handler RouteContext::withSession(SessionHandler handler)
{
    return guarded([this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        const std::string token = accessToken(req);
        if (token.empty())
            throw MatrixError(401, "M_MISSING_TOKEN", "Missing access token");
        const auto session = m_homeserver.authenticate(token);
        if (!session)
            throw MatrixError(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.");
        handler(req, res, *session);
    });
}

void RouteContext::get(const std::string& pattern, SessionHandler handler)
{
    m_server.Get(pattern, withSession(std::move(handler)));
}

void RouteContext::post(const std::string& pattern, SessionHandler handler)
{
    m_server.Post(pattern, withSession(std::move(handler)));
}

void RouteContext::put(const std::string& pattern, SessionHandler handler)
{
    m_server.Put(pattern, withSession(std::move(handler)));
}

void RouteContext::del(const std::string& pattern, SessionHandler handler)
{
    m_server.Delete(pattern, withSession(std::move(handler)));
}

void RouteContext::openGet(const std::string& pattern, Handler handler)
{
    m_server.Get(pattern, guarded(std::move(handler)));
}

void RouteContext::openPost(const std::string& pattern, Handler handler)
{
    m_server.Post(pattern, guarded(std::move(handler)));
}

void RouteContext::openDel(const std::string& pattern, Handler handler)
{
    m_server.Delete(pattern, guarded(std::move(handler)));
}

// Parses under the request bounds and maps each fault to its own error code. The result is an
// object whenever this returns, so callers can use value() and contains() without checking the
// type.
Json jsonText(const std::string& text, const std::string& what)
{
    auto read = standin::readRequestJson(text);
    switch (read.fault) {
    case json::JsonFault::None: break;
    case json::JsonFault::TooLarge: throw MatrixError(413, "M_TOO_LARGE", what + " is too large");
    case json::JsonFault::TooDeep:
        // No break follows, as badJson is relied on to throw.
        badJson(what + " nests deeper than " + std::to_string(standin::kRequestNestingLimit) + " levels");
    case json::JsonFault::NotJson: throw MatrixError(400, "M_NOT_JSON", what + " is not JSON.");
    }
    if (!read.value.is_object())
        badJson(what + " must be a JSON object");
    // The value is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(read.value);
}

Json jsonBody(const httplib::Request& req)
{
    if (req.body.empty())
        return Json::object();
    return jsonText(req.body, "Content");
}

// Bytes that are not valid UTF-8 are replaced, because dump would otherwise throw. That matters
// most in guarded's catch blocks, where error texts may quote client input and a new exception
// would not be caught by the neighbouring handlers.
void sendJson(httplib::Response& res, const Json& body, int status)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

namespace {

// Index 0 is the whole matched path, and captures start at 1; kClient's version group does not
// capture, so it takes no index. An index beyond the pattern's captures is a mistake in the route
// and ends as a 500, not as a client error.
std::string param(const httplib::Request& req, std::size_t index)
{
    if (index >= req.matches.size())
        throw std::logic_error("No such path parameter");
    return req.matches[static_cast<int>(index)].str();
}

} // namespace

std::string roomIdParam(const httplib::Request& req, std::size_t index)
{
    std::string id = param(req, index);
    if (!ids::isRoomId(id))
        invalidParam("Bad room id");
    return id;
}

std::string userIdParam(const httplib::Request& req, std::size_t index)
{
    std::string id = param(req, index);
    if (!ids::isUserId(id))
        invalidParam("Bad user id");
    return id;
}

std::string eventIdParam(const httplib::Request& req, std::size_t index)
{
    std::string id = param(req, index);
    if (!ids::isEventId(id))
        invalidParam("Bad event id");
    return id;
}

std::string opaqueParam(const httplib::Request& req, std::size_t index)
{
    std::string text = param(req, index);
    if (!ids::isOpaque(text))
        invalidParam("Bad path parameter");
    return text;
}

// Malformed text is refused, but a number out of range is clamped: with min 0 and max 300000,
// 400000 gives 300000. The fallback is returned as it is, without clamping.
std::int64_t intQuery(const httplib::Request& req, const char* name, std::int64_t fallback, std::int64_t min,
                      std::int64_t max)
{
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    std::size_t used = 0;
    std::int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // For 12abc stoll uses 2 of 5 characters, so the text is refused. The test for 0 catches empty
    // text, where used and size are both 0, and numbers too large for stoll.
    if (used == 0 || used != text.size())
        invalidParam(std::string("'") + name + "' must be an integer");
    return std::clamp(value, min, max);
}

void requireSelf(const Session& session, const std::string& userId)
{
    if (session.userId != userId)
        forbidden("You cannot act for another user");
}

} // namespace pellum::homeserver
