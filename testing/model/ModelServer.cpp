/*
 * Serves scripted or demo model answers over HTTP in the OpenAI, Anthropic and Gemini formats and
 * keeps a log of what clients sent. handle() routes a request, checks it, logs it and then picks
 * an answer: a queued one, else the handler's, else the demo's or an error; play() then sends that
 * Script piece by piece. Tests fill the queues and read the log through the methods here or, when
 * enabled, over HTTP under "/_test/", where testRoute() calls the same methods. The queues,
 * handler, log and counters are shared between exchanges and are touched here under m_mutex, which
 * is released before an answer is computed or sent.
 */
#include "testing/model/ModelServer.h"

#include "testing/model/DemoModel.h"
#include "testing/common/RawHttp.h"
#include "testing/model/RequestChecks.h"
#include "testing/common/RequestBody.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <stdexcept>

namespace pellum::model {

using Json = nlohmann::ordered_json;
using standin::HttpRequest;

namespace model_server_local {

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowerText(std::string text)
{
    // The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
    // plain char above 127 can have.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// handle() answers both none and notFound with 404. They differ in what routeOf has set by then:
// for notFound the format is already Gemini, so the error has Gemini's shape, while for none the
// caller's default format stays.
enum class Route { none, notFound, model };

//! Which endpoint a path names, under any prefix. The Gemini path has one "/models/"
//! segment: the doubled "/models/…/models/" layout is not one the public API serves.
Route routeOf(const std::string& path, Format& format, std::string& model)
{
    if (endsWith(path, "/chat/completions")) {
        format = Format::openAi;
        return Route::model;
    }
    if (endsWith(path, "/messages")) {
        format = Format::anthropic;
        return Route::model;
    }
    const std::string verb = ":streamGenerateContent";
    if (endsWith(path, verb)) {
        format = Format::gemini;
        // Requiring the first and the last "/models/" to be the same one rejects a doubled
        // segment.
        const auto last = path.rfind("/models/");
        if (last == std::string::npos || path.find("/models/") != last)
            return Route::notFound;
        // The 8 is the length of "/models/". For "/v1beta/models/abc:streamGenerateContent" last
        // is 7, so the name starts at 15 and has 40 - 22 - 7 - 8 = 3 characters, "abc". The length
        // cannot wrap below zero, because the verb holds no slash and so cannot overlap the
        // segment.
        model = path.substr(last + 8, path.size() - verb.size() - last - 8);
        // An empty name or one with a further slash is refused, but model has been written by
        // then, so a caller may use it only when the result is Route::model.
        return model.empty() || model.find('/') != std::string::npos ? Route::notFound : Route::model;
    }
    return Route::none;
}

// Builds the error body a client of the given format expects, choosing the error's type from the
// HTTP status. With status 429, for instance, OpenAI's type is "rate_limit_exceeded", Anthropic's
// is "rate_limit_error" and Gemini's status is "RESOURCE_EXHAUSTED". Statuses without an entry of
// their own fall to the last choice of each chain.
Json errorJson(Format format, int status, const std::string& message)
{
    switch (format) {
    case Format::openAi: {
        const char* type = status == 401 ? "invalid_request_error" : status == 429 ? "rate_limit_exceeded" : status >= 500 ? "server_error" : "invalid_request_error";
        const Json code = status == 401 ? Json("invalid_api_key") : status == 404 ? Json("model_not_found") : Json(nullptr);
        return {{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", code}}}};
    }
    case Format::anthropic: {
        const char* type = status == 400   ? "invalid_request_error"
                           : status == 401 ? "authentication_error"
                           : status == 413 ? "request_too_large"
                           : status == 403 ? "permission_error"
                           : status == 404 ? "not_found_error"
                           : status == 429 ? "rate_limit_error"
                           : status == 529 ? "overloaded_error"
                                           : "api_error";
        return {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}};
    }
    case Format::gemini: {
        const char* name = status == 400   ? "INVALID_ARGUMENT"
                           : status == 401 ? "UNAUTHENTICATED"
                           : status == 403 ? "PERMISSION_DENIED"
                           : status == 404 ? "NOT_FOUND"
                           : status == 429 ? "RESOURCE_EXHAUSTED"
                           : status == 503 ? "UNAVAILABLE"
                                           : "INTERNAL";
        return {{"error", {{"code", status}, {"message", message}, {"status", name}}}};
    }
    }
    return Json::object();
}

// Accepts the key from whichever place a client puts it: a bearer token, either of two API key
// headers, or the "key" query parameter. One match is enough, so a wrong bearer token does not
// spoil a right "x-api-key". An empty configured key turns the check off.
bool keyMatches(const HttpRequest& request, const std::string& key)
{
    if (key.empty())
        return true;
    const std::string auth = request.header("authorization");
    // The first 7 characters are the scheme with its space, compared without regard to case; the
    // key after them must match exactly.
    if (auth.size() > 7 && lowerText(auth.substr(0, 7)) == "bearer " && auth.substr(7) == key)
        return true;
    return request.header("x-api-key") == key || request.header("x-goog-api-key") == key || request.queryValue("key") == key;
}

Json headersJson(const std::vector<std::pair<std::string, std::string>>& headers)
{
    Json out = Json::object();
    // A JSON object holds one value per name, so for a repeated header the first value is kept,
    // the same one CapturedRequest::header returns.
    for (const auto& [k, v] : headers)
        if (!out.contains(k))
            out[k] = v;
    return out;
}

void sendTestJson(HttpExchange& exchange, int status, const Json& body)
{
    exchange.sendWhole(status, {{"Content-Type", "application/json"}}, body.dump());
}

} // namespace model_server_local

std::string CapturedRequest::header(const std::string& name) const
{
    using namespace model_server_local;
    // Only the wanted name is lowered. The stored names are compared as they stand, so the lookup
    // relies on their being in lower case already.
    const std::string wanted = lowerText(name);
    for (const auto& [k, v] : headers)
        if (k == wanted)
            return v;
    return {};
}

bool CapturedRequest::wantsSse() const
{
    // Only Gemini lets the query choose between an event stream and a JSON array; the other
    // formats count as event streams whatever the query says.
    return format != Format::gemini || query.find("alt=sse") != std::string::npos;
}

// The pace and port are read from m_options, not from the parameter, which has been moved from by
// then. This needs m_options to be declared before them in the class, since members are
// initialised in declaration order.
ModelServer::ModelServer(ModelOptions options)
    : m_options(std::move(options)), m_demoPaceMs(m_options.demoPaceMs), m_port(m_options.port)
{
}

ModelServer::~ModelServer()
{
    stop();
}

std::string ModelServer::url() const
{
    return "http://" + m_options.host + ":" + std::to_string(m_port);
}

// Calling it while the server runs changes nothing and returns the current port. The port that the
// HTTP server reports replaces the configured one, so url() names the port in use, and a start
// after a stop asks for that same port again.
int ModelServer::start()
{
    if (m_server)
        return m_port;
    auto server = std::make_unique<RawHttpServer>([this](HttpExchange& exchange) { handle(exchange); }, kMaxRequestBody);
    m_port = server->start(m_options.host, m_port);
    // Stored only once the start has succeeded: if it throws, m_server stays null and a later call
    // can try again.
    m_server = std::move(server);
    return m_port;
}

void ModelServer::stop()
{
    // Does nothing when the server is not running, so the destructor can follow an explicit
    // stop().
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
}

void ModelServer::enqueue(Format format, Script script)
{
    enqueueAnswer(format, [script = std::move(script)](const CapturedRequest&) { return script; });
}

void ModelServer::enqueueFor(Format format, const std::string& key, Script script)
{
    enqueueAnswer(format, [script = std::move(script)](const CapturedRequest&) { return script; }, key);
}

void ModelServer::enqueueReply(Format format, ScriptedReply reply, StreamShape shape, const std::string& key)
{
    // The script is built when the request arrives, not here, because only the request tells
    // whether a Gemini client wants events or a JSON array. For Gemini this overrides the
    // jsonArray of the given shape.
    enqueueAnswer(
        format,
        [format, reply = std::move(reply), shape](const CapturedRequest& request) {
            StreamShape s = shape;
            if (format == Format::gemini)
                s.jsonArray = !request.wantsSse();
            return replyScript(format, reply, s);
        },
        key);
}

void ModelServer::enqueueAnswer(Format format, Answer answer, const std::string& key, std::string bodyContains)
{
    std::lock_guard lock(m_mutex);
    // Answers wait in order of arrival in one queue per pair of format and key; takeAnswer()
    // searches a queue from its front.
    m_queues[{format, key}].push_back(Queued{std::move(answer), std::move(bodyContains)});
}

void ModelServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    // The handler is asked only when no queued answer fits. Unlike a queued answer it is not used
    // up: it stays until it is replaced or reset() clears it.
    m_handler = std::move(handler);
}

// Returns copies of the logged requests from position from on, so the caller can read them without
// the lock. With five requests logged, 3 gives the last two, and 5 or more gives none.
std::vector<CapturedRequest> ModelServer::requests(std::size_t from) const
{
    std::lock_guard lock(m_mutex);
    if (from >= m_requests.size())
        return {};
    return {m_requests.begin() + static_cast<std::ptrdiff_t>(from), m_requests.end()};
}

ModelServer::Tally ModelServer::tally() const
{
    std::lock_guard lock(m_mutex);
    // The byte total is counted as requests arrive, so it includes bodies that the log did not
    // keep.
    return Tally{m_requests.size(), m_bodyBytes};
}

std::map<std::string, int> ModelServer::pathCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_pathCounts;
}

std::map<std::string, int> ModelServer::modelCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_modelCounts;
}

// Forgets the queued answers, the handler, the log and the counters, while the options, the demo
// pace and the running server stay as they are. Log positions begin at 0 again, so a poller that
// passes a starting position must also begin again.
void ModelServer::reset()
{
    std::lock_guard lock(m_mutex);
    m_queues.clear();
    m_handler = nullptr;
    m_requests.clear();
    m_bodyBytes = 0;
    m_pathCounts.clear();
    m_modelCounts.clear();
}

Script ModelServer::errorScript(Format format, int status, const std::string& message)
{
    using namespace model_server_local;
    return Script::json(status, errorJson(format, status, message));
}

// Looks for a queued answer under the request's span name, then its model, then the empty key that
// serves any request of the format. A request with span "a" and model "m" thus takes an answer
// queued for "a" even if one for "m" was queued earlier. The handler comes last, and an empty
// result lets handle() fall back to the demo or an error.
std::optional<Script> ModelServer::takeAnswer(const CapturedRequest& request)
{
    Answer answer;
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> keys;
        for (const std::string& key : {request.spanName, request.model})
            if (!key.empty())
                keys.push_back(key);
        keys.emplace_back();
        for (const std::string& key : keys) {
            auto it = m_queues.find({request.format, key});
            if (it == m_queues.end())
                continue;
            std::deque<Queued>& queue = it->second;
            // The first entry whose text condition holds is taken, so an entry waiting for another
            // body does not block those queued behind it.
            const auto taken = std::find_if(queue.begin(), queue.end(), [&request](const Queued& queued) {
                return queued.bodyContains.empty() || request.rawBody.find(queued.bodyContains) != std::string::npos;
            });
            if (taken != queue.end()) {
                // The answer is moved out before its entry is erased, and both happen under the
                // lock, so two simultaneous requests cannot take the same answer.
                answer = std::move(taken->answer);
                queue.erase(taken);
                break;
            }
        }
        // Copied so that it can run after the lock is released, even if setHandler() or reset()
        // replaces the member meanwhile.
        handler = m_handler;
    }
    // Called without the lock: an answer or handler may be slow, or may itself call methods of
    // this server that lock m_mutex.
    if (answer)
        return answer(request);
    if (handler)
        if (auto script = handler(request))
            return script;
    return std::nullopt;
}

void ModelServer::handle(HttpExchange& exchange)
{
    using namespace model_server_local;
    const HttpRequest& http = exchange.request();
    try {
        // Test endpoints are handled before routing, so they need no model key and do not appear
        // in the request log. With the option off, such a path is routed like any other.
        if (http.path.rfind("/_test/", 0) == 0 && m_options.testEndpoints)
            return testRoute(exchange);
        Format format = Format::openAi;
        std::string model;
        const Route route = routeOf(http.path, format, model);
        // Requests refused here or for their method are answered before the capture below, so they
        // are neither logged nor counted.
        if (route == Route::none || route == Route::notFound) {
            const Script s = errorScript(format, 404, "Not found: " + http.path);
            exchange.sendWhole(s.status, s.headers, s.body);
            return;
        }
        if (http.method != "POST") {
            const Script s = errorScript(format, 405, "Only POST is served here");
            exchange.sendWhole(s.status, s.headers, s.body);
            return;
        }
        CapturedRequest request;
        request.format = format;
        request.path = http.path;
        request.query = http.query;
        request.headers = http.headers;
        request.rawBody = http.body;
        request.arrived = std::chrono::system_clock::now();
        request.spanName = http.header("x-span-name");
        // Within the stand-ins' nesting limit before it is parsed: the readers of the
        // body recurse, and a body nested tens of thousands deep would end the process.
        const json::JsonFault bounds = standin::requestBounds(http.body, kMaxRequestBody);
        // Parsing without exceptions yields a discarded value for invalid JSON. A body out of
        // bounds gets the same value without being parsed, which is why the checks below look at
        // bounds before they look at is_discarded().
        request.body = bounds == json::JsonFault::None ? Json::parse(http.body, nullptr, false) : Json(Json::value_t::discarded);
        // Gemini's model came from the path; the other formats name it in the body. A discarded
        // body is not an object, so this test is also valid for a failed parse.
        if (format != Format::gemini && request.body.is_object() && request.body.contains("model") && request.body["model"].is_string())
            model = request.body["model"].get<std::string>();
        request.model = model;

        std::optional<Script> script;
        // The first failed check decides the error: a wrong key gives 401 even if the body is also
        // malformed. A script set here keeps the request from using up a queued answer, though the
        // request is still logged and counted.
        if (!keyMatches(http, m_options.apiKey)) {
            request.answeredBy = "error";
            script = errorScript(format, 401,
                                 format == Format::gemini ? "API key not valid. Please pass a valid API key."
                                                          : "Invalid API key");
        } else if (bounds == json::JsonFault::TooDeep) {
            request.answeredBy = "error";
            script = errorScript(format, 400, "The request body nests deeper than " + std::to_string(standin::kRequestNestingLimit) + " levels");
        } else if (bounds == json::JsonFault::TooLarge) {
            request.answeredBy = "error";
            script = errorScript(format, 413, "The request body is larger than " + std::to_string(kMaxRequestBody) + " bytes");
        } else if (request.body.is_discarded()) {
            request.answeredBy = "error";
            script = errorScript(format, 400, "The request body is not valid JSON");
        } else if (auto problem = m_options.checkRequests ? requestProblem(format, request.body) : std::nullopt) {
            request.answeredBy = "error";
            script = errorScript(format, 400, *problem);
        }
        std::size_t index = 0;
        {
            std::lock_guard lock(m_mutex);
            // The position in the log is remembered so that answeredBy and clientClosedEarly can
            // be filled in later, once they are known.
            index = m_requests.size();
            // Counted before the body may be moved out of the request below.
            m_bodyBytes += request.rawBody.size();
            if (m_options.keepBodies) {
                m_requests.push_back(request);
            } else {
                // The head alone: the bodies stay with this exchange and go with it.
                std::string rawBody = std::move(request.rawBody);
                Json body = std::move(request.body);
                m_requests.push_back(request);
                // Put back after the copy, because takeAnswer() searches rawBody and the answer
                // functions and the demo receive the whole request.
                request.rawBody = std::move(rawBody);
                request.body = std::move(body);
            }
            ++m_pathCounts[request.path];
            if (!request.model.empty())
                ++m_modelCounts[request.model];
        }
        std::string answeredBy = request.answeredBy;
        if (!script) {
            script = takeAnswer(request);
            answeredBy = script ? "script" : "demo";
        }
        if (!script) {
            // The pace is read for each request, so a change applies to demo answers made after
            // it.
            script = m_options.demo ? demoAnswer(request, demoPace())
                                    : errorScript(format, 500, "No scripted answer waits for this request");
            answeredBy = m_options.demo ? "demo" : "error";
        }
        {
            std::lock_guard lock(m_mutex);
            // The lock was released while the answer was made, and a reset() may have emptied the
            // log since, so the position is checked again. The entry is updated before sending
            // starts, so a poller can see who answered while a slow stream is still running.
            if (index < m_requests.size())
                m_requests[index].answeredBy = answeredBy;
        }
        play(exchange, *script, index);
    } catch (const std::exception& e) {
        std::cerr << "pellum-model: " << http.method << " " << http.path << " failed: " << e.what() << std::endl;
        exchange.sendWhole(500, {{"Content-Type", "application/json"}}, Json{{"error", {{"message", "Internal error"}}}}.dump());
    }
}

// Sends one script to the client, either as a single response or as a head followed by timed
// pieces and an ending. Each pause or write reports whether the client is still there; the first
// failure marks the logged request as closed early and drops the rest of the script.
void ModelServer::play(HttpExchange& exchange, const Script& script, std::size_t captured)
{
    // Takes m_mutex itself, so it must not be called with the lock held.
    auto closedEarly = [&] {
        std::lock_guard lock(m_mutex);
        if (captured < m_requests.size())
            m_requests[captured].clientClosedEarly = true;
    };
    if (script.headDelayMs > 0 && !exchange.pause(script.headDelayMs))
        return closedEarly();
    // A whole answer uses only the head delay, status, headers and body; its pieces and ending are
    // not consulted.
    if (script.whole) {
        if (!exchange.sendWhole(script.status, script.headers, script.body))
            closedEarly();
        return;
    }
    if (!exchange.sendHead(script.status, script.headers))
        return closedEarly();
    for (const Piece& piece : script.pieces) {
        if (piece.delayMs > 0 && !exchange.pause(piece.delayMs))
            return closedEarly();
        if (!exchange.writePiece(piece.bytes))
            return closedEarly();
    }
    switch (script.ending) {
    case Ending::end:
        if (!exchange.finish())
            closedEarly();
        return;
    // The server breaks the connection here on purpose, so the client is not recorded as having
    // closed early.
    case Ending::abort: exchange.abort(); return;
    case Ending::hang:
        // Holds the exchange open with no further data. When the wait returns, the request is
        // recorded as closed early, without a test of the reason.
        exchange.hangUntilClosed();
        closedEarly();
        return;
    }
}

// Serves the control endpoints for tests that run in another process. Malformed JSON, a field of
// the wrong type or an invalid value throws, and the catch at the end turns that into a 400
// carrying the message.
void ModelServer::testRoute(HttpExchange& exchange)
{
    using namespace model_server_local;
    const HttpRequest& http = exchange.request();
    const std::string& path = http.path;
    try {
        if (path == "/_test/scripts" && http.method == "POST") {
            const Json body = Json::parse(http.body);
            Format format = Format::openAi;
            if (!formatFromName(body.value("format", std::string()), format))
                throw std::invalid_argument("\"format\" is openai, anthropic or gemini");
            const std::string key = body.value("key", std::string());
            const std::string bodyContains = body.value("when_body_contains", std::string());
            // If a body has several of these members, "reply" wins over "error", and "error" over
            // "script".
            if (body.contains("reply")) {
                StreamShape shape;
                shape.splitEvery = body.value("split_every", std::size_t(0));
                shape.pieceDelayMs = body.value("piece_delay_ms", 0);
                shape.pretty = body.value("pretty", false);
                if (body.contains("sse")) {
                    const Json& o = body["sse"];
                    shape.sse.crlf = o.value("crlf", false);
                    shape.sse.pingComments = o.value("ping_comments", false);
                    shape.sse.noBlankAfterColon = o.value("no_blank_after_colon", false);
                    shape.sse.dropFinalLF = o.value("drop_final_lf", false);
                }
                // Read now and not when the answer is used, so that a reply fromJson() rejects
                // fails this call and not the later model request.
                const ScriptedReply reply = ScriptedReply::fromJson(body["reply"]);
                const int headDelay = body.value("head_delay_ms", 0);
                const std::string end = body.value("end", std::string("end"));
                // Any word other than "abort" or "hang" gives the ordinary ending.
                const Ending ending = end == "abort" ? Ending::abort : end == "hang" ? Ending::hang : Ending::end;
                enqueueAnswer(
                    format,
                    [format, reply, shape, headDelay, ending](const CapturedRequest& request) {
                        // Starts from the default shape for the actual request and then copies
                        // just the fields a test can set. Copying the whole stored shape would
                        // lose what defaultShape() derived from the request, such as whether it
                        // wants events.
                        StreamShape s = defaultShape(format, request.wantsSse());
                        s.splitEvery = shape.splitEvery;
                        s.pieceDelayMs = shape.pieceDelayMs;
                        s.pretty = shape.pretty;
                        s.sse.crlf = shape.sse.crlf;
                        s.sse.pingComments = shape.sse.pingComments;
                        s.sse.noBlankAfterColon = shape.sse.noBlankAfterColon;
                        s.sse.dropFinalLF = shape.sse.dropFinalLF;
                        Script script = replyScript(format, reply, s);
                        script.headDelayMs = headDelay;
                        script.ending = ending;
                        return script;
                    },
                    key, bodyContains);
            } else if (body.contains("error")) {
                const Json& e = body["error"];
                // The status defaults to 500, and the body takes the error shape of the chosen
                // format.
                Script script = errorScript(format, e.value("status", 500), e.value("message", std::string("Scripted error")));
                script.headDelayMs = e.value("head_delay_ms", 0);
                enqueueAnswer(format, [script](const CapturedRequest&) { return script; }, key, bodyContains);
            } else {
                Script script = Script::fromJson(body.value("script", Json::object()));
                enqueueAnswer(format, [script](const CapturedRequest&) { return script; }, key, bodyContains);
            }
            return sendTestJson(exchange, 200, Json::object());
        }
        if (path == "/_test/requests" && http.method == "GET") {
            // "from" skips the requests a poller already has, so a log of large prompts
            // polled while a test waits is not sent again and again in full.
            std::size_t from = 0;
            if (const std::string given = http.queryValue("from"); !given.empty()) {
                // The whole text must be a number: "12x" stops before its end, "-1" does not parse
                // as an unsigned value, and a number too large reports an error, so all three get
                // a 400. An absent or empty parameter leaves from at 0.
                const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), from);
                if (error != std::errc() || end != given.data() + given.size())
                    return sendTestJson(exchange, 400, {{"error", "from is not a count of requests"}});
            }
            Json out = Json::array();
            // The loop runs over the copies requests() returned, so building the JSON does not
            // hold up exchanges that need the lock.
            for (const auto& r : requests(from))
                out.push_back({{"format", formatName(r.format)},
                               {"path", r.path},
                               {"model", r.model},
                               {"span_name", r.spanName},
                               {"headers", headersJson(r.headers)},
                               {"body", r.rawBody},
                               {"client_closed_early", r.clientClosedEarly},
                               {"answered_by", r.answeredBy}});
            return sendTestJson(exchange, 200, out);
        }
        if (path == "/_test/counters" && http.method == "GET") {
            Json paths = Json::object();
            Json models = Json::object();
            for (const auto& [k, v] : pathCounts())
                paths[k] = v;
            for (const auto& [k, v] : modelCounts())
                models[k] = v;
            return sendTestJson(exchange, 200, {{"paths", paths}, {"models", models}});
        }
        if (path == "/_test/pace" && http.method == "POST") {
            // A test that only waits for the demo's answers to end may have them sent at once.
            const Json body = Json::parse(http.body);
            const Json pace = body.value("demo_pace_ms", Json());
            // A missing value is null and fails the integer test. The range is checked as 64 bits
            // before the value is narrowed to int, so a large number is refused and not cut down
            // to one that seems valid.
            if (!pace.is_number_integer() || pace.get<std::int64_t>() < 0 || pace.get<std::int64_t>() > kMaxDemoPaceMs)
                throw std::invalid_argument("\"demo_pace_ms\" is a whole number of milliseconds from 0 to "
                                            + std::to_string(kMaxDemoPaceMs));
            // The response carries the value setDemoPace() returned as "before" next to the new
            // pace.
            const int before = setDemoPace(pace.get<int>());
            return sendTestJson(exchange, 200, {{"demo_pace_ms", pace.get<int>()}, {"before", before}});
        }
        if (path == "/_test/reset" && http.method == "POST") {
            reset();
            return sendTestJson(exchange, 200, Json::object());
        }
        // A known path with the wrong method also ends here, since each branch above tests both.
        sendTestJson(exchange, 404, {{"error", "Unknown test endpoint"}});
    } catch (const std::exception& e) {
        sendTestJson(exchange, 400, {{"error", e.what()}});
    }
}

} // namespace pellum::model
