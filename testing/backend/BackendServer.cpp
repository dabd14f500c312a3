#include "testing/backend/BackendServer.h"
#include "testing/backend/CollectionSeed.h"
#include "testing/backend/ContactProcedures.h"

#include "testing/backend/BackendSchema.h"
#include "testing/backend/CollectionProcedures.h"
#include "testing/backend/ExtractionProcedures.h"
#include "testing/backend/ModelProxy.h"
#include "testing/backend/ModelRouting.h"
#include "testing/backend/PlaceProcedures.h"
#include "testing/backend/Procedures.h"
#include "testing/backend/ReferenceCatalogue.h"
#include "testing/backend/RestEngine.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/StorageEngine.h"
#include "testing/backend/TimeText.h"
#include "testing/common/RequestBody.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <httplib.h>

#include <cctype>
#include <iostream>
#include <sstream>

namespace pellum::backend {

using nlohmann::json;

// Members are built in the order they are declared and destroyed in reverse. The database must
// stay first: auth, rest and storage are constructed on it, and AuthEngine keeps a reference to it
// for its whole life.
struct BackendServer::Engines
{
    // Two comma expressions put work inside the initialiser list. The data folder is created
    // before SQLite opens the file in it, since SQLite creates a missing file but not a missing
    // folder. The tables are created before AuthEngine is constructed, so the engines never see a
    // database without them.
    explicit Engines(const BackendOptions& o)
        : db(o.inMemory ? std::string(":memory:") : (std::filesystem::create_directories(o.dataDir), (o.dataDir / "backend.sqlite").string()),
             // Every use of the connection holds the server's lock, so SQLite's own lock
             // around each of its calls (binds, steps, column reads) is not needed.
             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX),
          auth((BackendSchema::create(db), db), o.auth), rest(db), storage(db, o.dataDir / "storage")
    {
        // Both settings belong to the connection and not to the file, so they are needed at every
        // start. Without the first, LIKE would ignore the case of ASCII letters; without the
        // second, deleting a contact would leave its channels behind, because the cascade would
        // not run.
        db.exec("PRAGMA case_sensitive_like = ON; PRAGMA foreign_keys = ON;");
        // Each request commits before it answers; in WAL a commit survives the process
        // being killed, and the next start replays the log.
        if (!o.inMemory)
            db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        // The collection and extraction procedures are given the same numbering object, so that
        // both draw on one set of numbering options. Procedures that need the model routing are
        // added later, by the server's constructor, because the routing is not part of the
        // engines.
        addAccountProcedures(procedures);
        addCollectionProcedures(procedures, numbering);
        addExtractionProcedures(procedures, extraction, numbering);
        addPlaceProcedures(procedures);
        addContactProcedures(procedures);
        seedAppUpdate(o);
    }
    // Writes one row whose JSON value holds the same latest and minimum version for each of the
    // four platforms. INSERT OR REPLACE makes the options of this start win over a row kept in the
    // data folder, so a change made to it by hand lasts only until the next start.
    void seedAppUpdate(const BackendOptions& o)
    {
        const json policy = {{"latest", o.appUpdateLatest}, {"min", o.appUpdateMin}};
        json data = json::object();
        for (const char* platform : {"macos", "windows", "ios", "android"})
            data[platform] = policy;
        SQLite::Statement q(db, R"(INSERT OR REPLACE INTO "config" ("key", "data_b") VALUES ('app_update', ?))");
        q.bind(1, data.dump());
        q.exec();
    }
    CachedDatabase db;
    AuthEngine auth;
    RestEngine rest;
    StorageEngine storage;
    RecordNumbering numbering;
    ExtractionSwitches extraction;
    ScriptedAnswers answers;
    ProcedureRegistry procedures;
};

namespace {

// Each area's clients read a different error shape. For a 400, auth gets the number 400 as "code"
// and the name as "error_code", while storage gets the text "400" as "statusCode" and the name as
// "error". All other areas get the REST shape, which does not repeat the status and always has
// "details" and "hint", as null when they are empty.
json errorBody(int status, const std::string& code, const std::string& message, const std::string& details,
               const std::string& hint, int area)
{
    switch (area) {
    case 0: return {{"code", status}, {"error_code", code}, {"msg", message}};
    case 2: return {{"statusCode", std::to_string(status)}, {"error", code}, {"message", message}};
    default:
        return {{"code", code},
                {"message", message},
                {"details", details.empty() ? json() : json(details)},
                {"hint", hint.empty() ? json() : json(hint)}};
    }
}

//! The gate a procedure's answer waits on, set by the handler and waited on by its
//! request thread once the server's lock is released.
thread_local std::shared_ptr<ScriptedAnswers::Gate> t_answerGate;

// Spoils an answer while keeping it valid JSON. With both switches on, {"seq_no": 7, "name": "x"}
// first becomes {"seq_no": "7", "name": 42} and is then wrapped as a one-element array. An array
// is instead put into an object under "rows". Booleans and nulls keep their type. The recursion
// passes false for the shape, so only the outermost value is wrapped while field types change at
// every depth.
void reshape(json& value, bool shape, bool fields)
{
    if (fields) {
        if (value.is_number())
            value = value.dump();
        else if (value.is_string())
            value = 42;
        else if (value.is_structured())
            for (auto& child : value)
                reshape(child, false, true);
    }
    if (shape) {
        if (value.is_array())
            value = json{{"rows", value}};
        else if (value.is_object())
            value = json::array({value});
    }
}

//! A JSON body read within the stand-ins' bounds; a refusal carries \a code (the area's
//! own code for a bad body) and a not-JSON body is refused only when \a mustBeJson.
json boundedBody(const std::string& body, const char* code, bool mustBeJson = true)
{
    // A missing body counts as an empty object, so a call without parameters needs no special case
    // in the handlers.
    if (body.empty())
        return json::object();
    auto read = standin::readRequestJson(body);
    switch (read.fault) {
    case pellum::json::JsonFault::None: break;
    case pellum::json::JsonFault::TooLarge:
        throw HttpError(413, code, "Request body is larger than " + std::to_string(standin::kRequestBodyLimit) + " bytes");
    case pellum::json::JsonFault::TooDeep:
        throw HttpError(400, code, "Request body nests deeper than " + std::to_string(standin::kRequestNestingLimit) + " levels");
    case pellum::json::JsonFault::NotJson:
        if (mustBeJson)
            throw HttpError(400, code, "Request body is not JSON");
        // Reached only when the caller said that a body need not be JSON. The bounds still hold in
        // that case, since a body that is too large or too deep has thrown above.
        break;
    }
    return std::move(read.value);
}

json parseBody(const httplib::Request& req)
{
    return boundedBody(req.body, "validation_failed");
}

//! The object key of a storage address. Keys are text: bytes that are no UTF-8 are
//! refused before they name a file or reach an answer.
std::string objectKey(const httplib::Request& req)
{
    // The bucket is the first group of the route's pattern and the key the second, so this works
    // only for addresses whose pattern has both. The address for deleting from a bucket has one
    // group and must not use it.
    std::string key = req.matches[2];
    try {
        (void)json(key).dump();
    } catch (const json::type_error&) {
        throw HttpError(400, "InvalidKey", "Invalid key: not UTF-8");
    }
    return key;
}

//! Fails unless every parameter's logic tree or embedding nests within the limit.
void requireShallowParams(const std::vector<std::pair<std::string, std::string>>& params)
{
    for (const auto& [name, value] : params)
        if (!standin::queryNestingWithin(value))
            throw HttpError(400, "PGRST100", "failed to parse " + name + ": nested deeper than "
                                                 + std::to_string(standin::kRequestNestingLimit) + " levels");
}

// Decodes one name or value: "a%20b+c" becomes "a b c". A percent sign without two hexadecimal
// digits after it stays as it is, so "100%" comes through unchanged instead of failing. The
// decoded bytes may be invalid UTF-8, which jsonText allows for when an error message repeats
// them.
std::string percentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The index test comes first, so the two digits are never read past the end. The casts are
        // needed because isxdigit is undefined for negative values, and a plain char above 127 can
        // be negative.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

//! The parameters of the address only: a form body must not add filters.
std::vector<std::pair<std::string, std::string>> queryParams(const httplib::Request& req)
{
    std::vector<std::pair<std::string, std::string>> params;
    const auto q = req.target.find('?');
    if (q == std::string::npos)
        return params;
    // The text is split before anything is decoded, so an encoded %26 or %3D stays part of its
    // value and cannot start a new parameter. Order and repeats are kept, because two conditions
    // on one column arrive as two parameters of the same name, as in id=gt.1&id=lt.9.
    std::stringstream in(req.target.substr(q + 1));
    for (std::string pair; std::getline(in, pair, '&');) {
        if (pair.empty())
            continue;
        // Only the first equals sign separates, so "a=b=c" gives the name "a" and the value "b=c".
        // A part without one becomes a name with an empty value.
        const auto eq = pair.find('=');
        params.emplace_back(percentDecode(pair.substr(0, eq)),
                            eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1)));
    }
    return params;
}

//! \a value as JSON text. Bytes that are no UTF-8 (a filter's value or a header that
//! an error message repeats) become U+FFFD instead of failing the whole answer.
std::string jsonText(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

//! The type of every JSON answer, as the hosted REST and auth servers send it. Named with
//! its charset, the answer also goes out uncompressed: the HTTP library compresses only a
//! bare "application/json", and its brotli encoder, at the slowest quality, spent seconds
//! on each page of a large table, more than the queries themselves.
constexpr const char* kJsonType = "application/json; charset=utf-8";

//! What set_content does, with \a text moved into the answer instead of copied.
void setJsonText(httplib::Response& res, std::string text)
{
    res.body = std::move(text);
    // set_header adds an entry and replaces nothing, so an earlier Content-Type has to go first or
    // the answer would carry two.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", kJsonType);
}

void sendJson(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    setJsonText(res, jsonText(body));
}

} // namespace

// The engines come first because the routing procedures are added to their registry. The proxy is
// handed the routing it works with, so the routing has to exist before it. No port is opened until
// start() is called. The clock offset is kept outside the object, so it is set to zero here and
// again in the destructor; otherwise a shifted clock would carry over from one server to the next
// in the same process.
BackendServer::BackendServer(BackendOptions options)
    : m_options(std::move(options)), m_engines(std::make_unique<Engines>(m_options)),
      m_routing(std::make_unique<ModelRouting>(m_options.aiPlatform)),
      m_proxy(std::make_unique<ModelProxy>(m_options.modelUrl, *m_routing)), m_port(m_options.port)
{
    addRoutingProcedures(m_engines->procedures, *m_routing);
    timetext::setOffsetMicros(0);
}

BackendServer::~BackendServer()
{
    stop();
    timetext::setOffsetMicros(0);
}

void BackendServer::setStopEndsRenewal(bool ends)
{
    std::lock_guard lock(m_mutex);
    m_engines->extraction.stopEndsRenewal = ends;
}

// Takes no lock, so the clock address can call it from a handler that already holds m_mutex. The
// offset replaces the previous one and does not add to it: 60 seconds and then 0 brings back real
// time.
void BackendServer::setClockOffset(std::chrono::seconds offset)
{
    timetext::setOffsetMicros(std::chrono::duration_cast<std::chrono::microseconds>(offset).count());
}

std::string BackendServer::url() const
{
    return "http://" + m_options.host + ":" + std::to_string(m_port);
}

// Calling it on a running server changes nothing and returns the port in use. The port that the
// host reports is stored and asked for again at the next start, so the address from url() is meant
// to survive a stop and restart, as when setOffline goes on and off.
int BackendServer::start()
{
    if (m_host.running())
        return m_port;
    // Undoes what stop() set, and does so before the first request can arrive.
    m_proxy->setStopping(false);
    m_port = m_host.start(m_options.host, m_port, [this](httplib::Server& server) { routes(server); });
    return m_port;
}

// The proxy is told and the held answers are released before the host is stopped, because stopping
// waits for requests that are still running. In the opposite order a request waiting at a gate
// would block the stop that was meant to free it.
void BackendServer::stop()
{
    m_proxy->setStopping(true);
    // A held answer would keep its request, and with it the stop, waiting for ever.
    m_engines->answers.release({});
    m_host.stop();
}

void BackendServer::setOffline(bool offline)
{
    if (offline)
        stop();
    else
        start();
}

void BackendServer::addFault(Fault fault)
{
    std::lock_guard lock(m_faultsMutex);
    m_faults.push_back(std::move(fault));
}

void BackendServer::clearFaults()
{
    std::lock_guard lock(m_faultsMutex);
    m_faults.clear();
}

std::optional<std::string> BackendServer::codeFor(const std::string& email)
{
    std::lock_guard lock(m_mutex);
    return m_engines->auth.codeFor(email);
}

// Runs the text as it stands, several statements if there are several. A mistake in it throws to
// the caller. As the engines exist from construction on, this also works before start() and while
// the server is offline.
void BackendServer::seed(const std::string& sql)
{
    std::lock_guard lock(m_mutex);
    m_engines->db.exec(sql);
}

// Reads the first column of the first row as text, whatever its type, so a count of 3 comes back
// as "3". No row and a NULL value give the same empty result. Because it steps the statement, it
// can also run one that changes data.
std::optional<std::string> BackendServer::scalar(const std::string& sql)
{
    std::lock_guard lock(m_mutex);
    SQLite::Statement q(m_engines->db, sql);
    if (!q.executeStep() || q.getColumn(0).isNull())
        return std::nullopt;
    return q.getColumn(0).getString();
}

// The first fault in the order of adding that fits the path and the method wins, and one request
// takes at most one. An empty prefix fits every path and an empty method every method. Looking is
// also using: a match counts the fault down at once, whether or not the request gets as far as its
// handler.
std::optional<Fault> BackendServer::takeFault(const httplib::Request& req)
{
    std::lock_guard lock(m_faultsMutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (req.path.compare(0, it->pathPrefix.size(), it->pathPrefix) != 0
            || (!it->method.empty() && it->method != req.method))
            continue;
        // The copy is taken before the entry may be erased. With a count of 2, the first hit
        // leaves 1, and the second reaches 0 and removes the fault. A count of 0 or below is never
        // counted down, so that fault stays until clearFaults().
        Fault hit = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return hit;
    }
    return std::nullopt;
}

// Wraps a handler in the steps that are the same for all areas, in a fixed order: fault, key, log,
// pause, early error, handler, gate, late error and at last the spoiling of the answer. Test
// addresses skip faults, key and log, so a fault with an empty prefix cannot lock a test out of
// removing it. A handler reports failure by throwing HttpError, and it must not lock m_mutex
// itself unless that mutex allows it.
BackendServer::Handler BackendServer::guarded(Area area, Handler handler)
{
    return [this, area, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        const int areaCode = area == Area::auth ? 0 : area == Area::storage ? 2 : 1;
        // The fault is taken before the key is looked at, so a request without a key also uses up
        // one count of it.
        const std::optional<Fault> fault = area == Area::test ? std::nullopt : takeFault(req);
        const bool keyed = area == Area::test || hasAnonKey(req);
        // A request without the key is refused unread: its body is not kept.
        const std::uint64_t logged = area == Area::test ? 0 : record(req, keyed);
        // The pause comes before the lock is taken, so a delayed request does not hold up the
        // others.
        if (fault && fault->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        try {
            const auto injected = [&fault] {
                return HttpError(fault->status, fault->code.empty() ? "injected_fault" : fault->code,
                                 fault->message.empty() ? "Injected fault" : fault->message, fault->details, fault->hint);
            };
            // A fault before the work leaves the data untouched. The same fault with afterWork is
            // thrown further down, once the handler has made its changes, which gives the client
            // an error for a write that did happen. A status of 0 means no injected error at all,
            // only the fault's other effects.
            if (fault && fault->status > 0 && !fault->afterWork)
                throw injected();
            if (fault && fault->refreshTokenNotFound && req.path == "/auth/v1/token")
                throw HttpError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
            if (!keyed)
                throw HttpError(401, "invalid_api_key", "Invalid API key");
            {
                // The tables' lock covers a handler's work on them and nothing around it:
                // the gate below, a fault's pause and the answer's sending run without it.
                std::lock_guard lock(m_mutex);
                handler(req, res);
            }
            // Pool threads serve one request after another, so the gate is taken out of the
            // thread's variable and not just read; a gate left there would stop the next request
            // on this thread. Waiting without the tables' lock is what allows the request that
            // releases the gate to run.
            if (auto gate = std::exchange(t_answerGate, nullptr))
                gate->wait();
            if (fault && fault->status > 0 && fault->afterWork)
                throw injected();
        } catch (const HttpError& e) {
            // A body that was refused as too large is taken out of the log again, which keeps the
            // entry but frees its memory.
            if (e.status() == 413)
                forgetBody(logged);
            sendJson(res, e.status(), errorBody(e.status(), e.code(), e.what(), e.details(), e.hint(), areaCode));
        } catch (const std::exception& e) {
            // The text of an unexpected exception goes to the error output only, and the client
            // sees a fixed message with status 500. A test body with a field of the wrong type
            // ends here too, as the JSON library throws its own exception for it.
            std::cerr << "pellum-backend: " << req.method << " " << req.path << " failed: " << e.what() << std::endl;
            sendJson(res, 500, errorBody(500, "unexpected_failure", "Internal error", {}, {}, areaCode));
        }
        // A handler that sets no status leaves the library's unset value, which is below 300 as
        // well, so file downloads are covered by this test and the next one.
        if (fault && res.status < 300 && (fault->cutAfterBytes >= 0 || fault->pieceBytes > 0))
            streamBody(res, *fault);
        // Answers that are not JSON, such as a downloaded file, fail to parse and go out
        // unchanged. The same happens after streamBody, which has emptied the body: a fault that
        // asks for both a cut and a wrong shape only gets the cut.
        if (fault && (fault->wrongShape || fault->wrongFieldTypes) && res.status < 300) {
            json body = json::parse(res.body, nullptr, false);
            if (!body.is_discarded()) {
                reshape(body, fault->wrongShape, fault->wrongFieldTypes);
                res.set_content(body.dump(), kJsonType);
            }
        }
    };
}

// Reads the body first and then runs the guarded handler, so a slow upload never holds m_mutex.
// The key is looked at here as well as in guarded(), since by then the decision whether to keep
// the body has already been made.
BackendServer::BodyHandler BackendServer::withBody(Area area, Handler handler, std::size_t maxBody)
{
    return [this, area, maxBody, handler = guarded(area, std::move(handler))](
               const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
        takeBody(req, content, area == Area::test || hasAnonKey(req), maxBody);
        handler(req, res);
    };
}

void BackendServer::takeBody(const httplib::Request& req, const httplib::ContentReader& content, bool keep,
                             std::size_t maxBody)
{
    // A body that is not kept is read off the connection and dropped, so that no caller
    // can make the stand-in hold one. Past maxBody a kept body is cut: one byte over is
    // enough for its reader to refuse it as too large.
    standin::acknowledgeReceived();
    std::string body;
    // Returning true each time makes the library read the body to its end even when nothing is
    // kept. With a limit of 10 bytes and pieces of 6 and 8, the first is added whole and the
    // second is cut to 4. The size test before the subtraction keeps the difference from wrapping
    // below zero.
    content([&](const char* data, std::size_t length) {
        if (keep && body.size() < maxBody)
            body.append(data, std::min(length, maxBody - body.size()));
        return true;
    });
    // The server library hands the handler its own, non-const request.
    const_cast<httplib::Request&>(req).body = std::move(body);
}

// record() stores header names in lower case, so only the name asked for has to be lowered here.
// Of several headers with the same name the first counts. An absent header and an empty one both
// give an empty text.
std::string RecordedRequest::header(const std::string& name) const
{
    std::string lower = name;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [key, value] : headers)
        if (key == lower)
            return value;
    return {};
}

// Setting no key in the options switches the check off, and then every request counts as keyed.
// Otherwise the "apikey" header has to match exactly.
bool BackendServer::hasAnonKey(const httplib::Request& req) const
{
    return m_options.anonKey.empty() || req.get_header_value("apikey") == m_options.anonKey;
}

// Returns the number of the log entry for forgetBody(), or 0 when nothing was logged. The entry is
// put together before the lock is taken, so the copying of a large body does not block other
// requests.
std::uint64_t BackendServer::record(const httplib::Request& req, bool withBody)
{
    // Only the test endpoints read the log.
    if (!m_options.testEndpoints)
        return 0;
    RecordedRequest r{req.method, req.path, req.target, withBody ? req.body : std::string(), {}};
    for (const auto& [key, value] : req.headers) {
        std::string lower = key;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers.emplace_back(lower, value);
    }
    std::lock_guard lock(m_logMutex);
    m_loggedBodyBytes += r.body.size();
    m_requests.push_back({++m_lastLogId, std::move(r)});
    // The oldest entries go first, by number of requests or by the sum of their bodies. The newest
    // entry always stays, even when its own body is above the byte limit, because that limit only
    // applies while more than one entry is left.
    while (m_requests.size() > kLoggedRequests || (m_loggedBodyBytes > kLoggedBodyBytes && m_requests.size() > 1)) {
        m_loggedBodyBytes -= m_requests.front().request.body.size();
        m_requests.pop_front();
    }
    return m_lastLogId;
}

// Searches from the newest entry back, since the one wanted was added moments ago. Numbers rise
// along the log, so a smaller number means that the entry was already dropped and the search can
// end. For 0 no entry matches and nothing happens.
void BackendServer::forgetBody(std::uint64_t logged)
{
    std::lock_guard lock(m_logMutex);
    for (auto it = m_requests.rbegin(); it != m_requests.rend() && it->id >= logged; ++it)
        if (it->id == logged) {
            m_loggedBodyBytes -= it->request.body.size();
            // Swapping with an empty string gives the memory back, while clear() would usually
            // keep the capacity.
            std::string().swap(it->request.body);
            return;
        }
}

// Returns copies, so the caller can go through them while new requests push old ones out of the
// log. An empty prefix gives the whole log, oldest first.
std::vector<RecordedRequest> BackendServer::requests(const std::string& pathPrefix)
{
    std::lock_guard lock(m_logMutex);
    std::vector<RecordedRequest> out;
    for (const auto& [id, r] : m_requests)
        if (r.path.compare(0, pathPrefix.size(), pathPrefix) == 0)
            out.push_back(r);
    return out;
}

void BackendServer::putObject(const std::string& bucket, const std::string& path, const std::string& data)
{
    std::lock_guard lock(m_mutex);
    m_engines->storage.put(bucket, path, data);
}

// Only an HttpError becomes an empty result. Other exceptions reach the caller.
std::optional<std::string> BackendServer::object(const std::string& bucket, const std::string& path)
{
    std::lock_guard lock(m_mutex);
    try {
        return m_engines->storage.read(bucket, path);
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

// Replaces a finished answer with a provider that the library calls after the handler has
// returned, which is why the body moves into shared memory and the needed numbers are copied out
// of the fault.
void BackendServer::streamBody(httplib::Response& res, const Fault& fault)
{
    // The whole length is announced, so a cut is a broken answer, not a short one.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    // A body of 1000 bytes with a cut at 300 and pieces of 100 goes out as three pieces, and the
    // fourth call, at offset 300, ends the connection. A cut beyond the end is lowered to the
    // body's size, so the answer is complete. Without a piece size, all that is allowed goes out
    // at once.
    const std::size_t limit = fault.cutAfterBytes >= 0 ? std::min<std::size_t>(body->size(), static_cast<std::size_t>(fault.cutAfterBytes))
                                                        : body->size();
    const std::size_t piece = fault.pieceBytes > 0 ? fault.pieceBytes : body->size();
    const int pause = fault.pieceDelayMs;
    res.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type,
                             [body, limit, piece, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= limit)
                                     return false;
                                 // The pause comes before every piece, the first one included, and
                                 // not only between them.
                                 if (pause > 0)
                                     std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                 const std::size_t n = std::min(piece, limit - offset);
                                 sink.write(body->data() + offset, n);
                                 return true;
                             });
}

// Throws for a bad or expired token, so a handler that calls it first refuses such a request
// before doing any work. A request with no token, or with only the client key, gives a caller who
// is nobody, and refusing that one is left to the engines and procedures.
Caller BackendServer::caller(const httplib::Request& req)
{
    return m_engines->auth.authenticate(req.get_header_value("Authorization"), m_options.anonKey);
}

void BackendServer::routes(httplib::Server& server)
{
    // A streamed answer goes out a chunk at a time, and a long one ends in a short segment;
    // without this each would wait for the client's delayed acknowledgement of what went
    // before, some 40 ms.
    server.set_tcp_nodelay(true);
    // A client keeps its connection for as many requests as it likes, as the hosted
    // servers let it; the library's default closes it after five, and every sixth request
    // then waited on a new connection.
    server.set_keep_alive_max_count(1000000);
    // A kept connection holds a thread of the pool until it idles: room for every client
    // of a busy test (two devices, each with a handful of connections, and the scripts).
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The library takes the first route that fits, in the order of registration. functionRoutes
    // ends with a pattern for any function name, so a new address under /functions/v1/ has to be
    // registered before that pattern to be reached.
    authRoutes(server);
    restRoutes(server);
    storageRoutes(server);
    modelRoutes(server);
    functionRoutes(server);
    if (m_options.testEndpoints)
        testRoutes(server);
}

void BackendServer::authRoutes(httplib::Server& server)
{
    // A reference to the engine inside m_engines, not to a local object, so the handlers may
    // capture it by reference and use it after this method has returned. AuthEngine has no lock of
    // its own and relies on guarded() holding m_mutex.
    auto& auth = m_engines->auth;
    server.Post("/auth/v1/otp", withBody(Area::auth, [&auth](const auto& req, auto& res) {
                    // Counting comes before the body is read as JSON, so malformed requests use up
                    // the client's limit too. The three POST addresses that take codes and tokens
                    // all count against the same client address.
                    auth.countRequest(req.remote_addr);
                    sendJson(res, 200, auth.sendCode(parseBody(req)));
                }));
    server.Post("/auth/v1/verify", withBody(Area::auth, [&auth](const auto& req, auto& res) {
                    auth.countRequest(req.remote_addr);
                    sendJson(res, 200, auth.verify(parseBody(req)));
                }));
    server.Post("/auth/v1/token", withBody(Area::auth, [&auth](const auto& req, auto& res) {
                    auth.countRequest(req.remote_addr);
                    if (req.get_param_value("grant_type") != "refresh_token")
                        throw HttpError(400, "unsupported_grant_type", "Unsupported grant type");
                    sendJson(res, 200, auth.refresh(parseBody(req)));
                }));
    server.Get("/auth/v1/user", guarded(Area::auth, [this, &auth](const auto& req, auto& res) {
                   sendJson(res, 200, auth.user(caller(req)));
               }));
    server.Post("/auth/v1/logout", withBody(Area::auth, [&auth](const auto& req, auto& res) {
                    auth.logout(req.get_header_value("Authorization"));
                    res.status = 204;
                }));
}

void BackendServer::restRoutes(httplib::Server& server)
{
    // One handler for all four methods: it translates the address, headers and body into a
    // RestRequest and leaves the meaning to the engine. The limits on nesting and size are checked
    // before the token, so a request that breaks both gets the error for its limits.
    auto table = [this](const httplib::Request& req, httplib::Response& res) {
        RestRequest r;
        r.method = req.method;
        r.table = req.matches[1];
        // Reads name their schema in one header and writes in another. Without the header the
        // schema that RestRequest starts with stays in place.
        const std::string profile =
            req.get_header_value(req.method == "GET" ? "Accept-Profile" : "Content-Profile");
        if (!profile.empty())
            r.schema = profile;
        r.params = queryParams(req);
        requireShallowParams(r.params);
        // Read here only for its bounds; the engine reads the body and answers its faults.
        boundedBody(req.body, "PGRST102", false);
        r.body = req.body;
        r.singleObject = req.get_header_value("Accept") == "application/vnd.pgrst.object+json";
        const std::string prefer = req.get_header_value("Prefer");
        // One Prefer header can carry several wishes, so each is searched for in the text:
        // "return=representation,resolution=merge-duplicates" sets both switches. The Accept
        // header above is compared whole instead.
        r.returnRows = prefer.find("return=representation") != std::string::npos;
        r.mergeDuplicates = prefer.find("resolution=merge-duplicates") != std::string::npos;
        RestResult result = m_engines->rest.handle(r, caller(req));
        if (result.body && r.table == "collection_records" && m_engines->numbering.asText)
            recordNumbersAsText(*result.body);
        // A result without a body sends its status alone.
        res.status = result.status;
        if (result.body)
            setJsonText(res, jsonText(*result.body));
    };
    server.Post(R"(/rest/v1/rpc/([A-Za-z0-9_]+))", withBody(Area::rest, [this](const auto& req, auto& res) {
                    // The token is checked before the schema, the body and the name, so a bad
                    // token is reported first whatever else is wrong.
                    const Caller who = caller(req);
                    std::string schema = req.get_header_value("Content-Profile");
                    if (schema.empty())
                        schema = "public";
                    if (!BackendSchema::instance().knowsSchema(schema))
                        throw HttpError(406, "PGRST106", "The schema must be one of the following: public, config, ai");
                    json params = boundedBody(req.body, "PGRST102");
                    ProcedureContext context{m_engines->db, m_engines->rest, who};
                    const std::string name = req.matches[1];
                    // Comes before the procedure is called, so a refusal thrown here leaves the
                    // data as it was.
                    m_engines->answers.refuse(name, params);
                    const bool single = req.get_header_value("Accept") == "application/vnd.pgrst.object+json";
                    // The text can go out directly only if nothing has to look inside it. A
                    // single-object answer and a scripted change both need the JSON tree, so they
                    // take the slower branch. The script is applied before the single object is
                    // picked, and so it sees the answer as the procedure gave it.
                    if (!single && !m_engines->answers.changes(name)) {
                        // Sent as the procedure wrote it: a page of records is never a JSON tree.
                        res.status = 200;
                        setJsonText(res, m_engines->procedures.callText(schema, name, context, params));
                    } else {
                        json answer = m_engines->procedures.call(schema, name, context, params);
                        m_engines->answers.apply(name, params, answer);
                        if (single && answer.is_array())
                            answer = singleObject(answer);
                        sendJson(res, 200, answer);
                    }
                    // Last, so that a failed call never leaves its request thread a gate.
                    t_answerGate = m_engines->answers.gateFor(name, params);
                }));
    const char* path = R"(/rest/v1/([A-Za-z0-9_]+))";
    // A GET carries no body worth reading, so it is only guarded. The other three methods go
    // through withBody, without which the handler would not get the body within the server's
    // limit.
    server.Get(path, guarded(Area::rest, table));
    server.Post(path, withBody(Area::rest, table));
    server.Patch(path, withBody(Area::rest, table));
    server.Delete(path, withBody(Area::rest, table));
}

void BackendServer::storageRoutes(httplib::Server& server)
{
    auto& storage = m_engines->storage;
    server.Post("/storage/v1/object/move", withBody(Area::storage, [this, &storage](const auto& req, auto& res) {
                    storage.move(parseBody(req), caller(req));
                    sendJson(res, 200, {{"message", "Successfully moved"}});
                }));
    // Public addresses, as the program builds them for a file's url; registered first so
    // that "public" is never taken for a bucket name.
    server.Get(R"(/storage/v1/object/public/([^/]+)/(.+))", guarded(Area::storage, [&storage](const auto& req, auto& res) {
                   res.set_content(storage.read(req.matches[1], objectKey(req)), "application/octet-stream");
               }));
    const char* object = R"(/storage/v1/object/([^/]+)/(.+))";
    auto upload = [this, &storage](const httplib::Request& req, httplib::Response& res) {
        // PUT always overwrites, while POST overwrites only when the header asks for it with
        // exactly "true". The engine decides what happens to an existing object otherwise.
        const bool upsert = req.method == "PUT" || req.get_header_value("x-upsert") == "true";
        sendJson(res, 200, storage.upload(req.matches[1], objectKey(req), req.body, upsert, caller(req)));
    };
    // Uploads have no size limit here, unlike the JSON addresses, where a body past the limit is
    // cut and then refused. The object is held in memory as a whole before it is stored.
    server.Post(object, withBody(Area::storage, upload, kAnySize));
    server.Put(object, withBody(Area::storage, upload, kAnySize));
    server.Get(object, guarded(Area::storage, [this, &storage](const auto& req, auto& res) {
                   res.set_content(storage.download(req.matches[1], objectKey(req), caller(req)),
                                   "application/octet-stream");
               }));
    server.Delete(R"(/storage/v1/object/([^/]+))", withBody(Area::storage, [this, &storage](const auto& req, auto& res) {
                      sendJson(res, 200, storage.remove(req.matches[1], parseBody(req), caller(req)));
                  }));
}

void BackendServer::functionRoutes(httplib::Server& server)
{
    // Diagnostic functions: "echo" answers its body, "echo-stream" sends each element
    // of the body's "chunks" as its own piece of a chunked answer.
    server.Post("/functions/v1/echo", withBody(Area::functions, [this](const auto& req, auto& res) {
                    (void)caller(req);
                    res.set_content(req.body, "application/json");
                }, kAnySize));
    server.Post("/functions/v1/echo-stream", withBody(Area::functions, [this](const auto& req, auto& res) {
                    (void)caller(req);
                    const json body = parseBody(req);
                    // The provider below runs after the handler has returned and the lock is free,
                    // so the pieces live in shared memory. Elements that are not strings are sent
                    // as JSON text: ["a", "", 5] gives the piece "a", nothing for the empty one,
                    // and then "5".
                    auto chunks = std::make_shared<std::vector<std::string>>();
                    if (body.contains("chunks") && body["chunks"].is_array())
                        for (const auto& c : body["chunks"])
                            chunks->push_back(c.is_string() ? c.get<std::string>() : c.dump());
                    // Each call sends at most one element, and the counter keeps its place between
                    // calls because the lambda is mutable. The call after the last element ends
                    // the answer. Without that done() the library would go on asking for more.
                    res.set_chunked_content_provider("text/event-stream",
                                                     [chunks, next = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
                                                         if (next < chunks->size()) {
                                                             // An empty piece would be the chunk that ends the answer.
                                                             const std::string& c = (*chunks)[next++];
                                                             if (!c.empty())
                                                                 sink.write(c.data(), c.size());
                                                         } else {
                                                             sink.done();
                                                         }
                                                         return true;
                                                     });
                }));
    // Has to stay the last of the function routes, as its pattern also fits "echo" and
    // "echo-stream".
    server.Post(R"(/functions/v1/([A-Za-z0-9_-]+))", withBody(Area::functions, [](const auto& req, auto&) {
                    throw HttpError(404, "not_found", "Function not found: " + std::string(req.matches[1]));
                }));
}

void BackendServer::testRoutes(httplib::Server& server)
{
    server.Get("/__test/otp", guarded(Area::test, [this](const auto& req, auto& res) {
                   const auto code = m_engines->auth.codeFor(req.get_param_value("email"));
                   if (!code)
                       throw HttpError(404, "not_found", "No code for this address");
                   sendJson(res, 200, {{"code", *code}});
               }));
    server.Post("/__test/faults", withBody(Area::test, [this](const auto& req, auto& res) {
                    const json b = parseBody(req);
                    // Every field is optional. The defaults describe a fault that fits every
                    // request, never runs out and changes nothing: a count of -1 means without
                    // end, and a cut of -1 means none, since 0 is a real cut before the first
                    // byte.
                    Fault f;
                    f.pathPrefix = b.value("path_prefix", std::string());
                    f.method = b.value("method", std::string());
                    f.status = b.value("status", 0);
                    f.afterWork = b.value("after_work", false);
                    f.delayMs = b.value("delay_ms", 0);
                    f.wrongShape = b.value("wrong_shape", false);
                    f.wrongFieldTypes = b.value("wrong_field_types", false);
                    f.refreshTokenNotFound = b.value("refresh_token_not_found", false);
                    f.remaining = b.value("count", -1);
                    f.message = b.value("message", std::string());
                    f.code = b.value("code", std::string());
                    f.details = b.value("details", std::string());
                    f.hint = b.value("hint", std::string());
                    f.cutAfterBytes = b.value("cut_after_bytes", -1LL);
                    f.pieceBytes = b.value("piece_bytes", std::size_t(0));
                    f.pieceDelayMs = b.value("piece_delay_ms", 0);
                    addFault(std::move(f));
                    sendJson(res, 200, json::object());
                }));
    server.Delete("/__test/faults", withBody(Area::test, [this](const auto&, auto& res) {
                      clearFaults();
                      res.status = 204;
                  }));
    answerRoutes(server);
}

void BackendServer::answerRoutes(httplib::Server& server)
{
    server.Post("/__test/answers", withBody(Area::test, [this](const auto& req, auto& res) {
                    const json b = parseBody(req);
                    ScriptedAnswer a;
                    a.procedure = b.value("procedure", std::string());
                    // A script has to name its procedure, whereas a fault may leave its path out.
                    // Its count starts at 1 and not at -1, so a script made without one is meant
                    // for a single answer.
                    if (a.procedure.empty())
                        throw HttpError(400, "validation_failed", "procedure is required");
                    a.uid = b.value("uid", std::string());
                    a.status = b.value("status", 0);
                    a.code = b.value("code", std::string());
                    a.message = b.value("message", std::string());
                    a.details = b.value("details", std::string());
                    a.hint = b.value("hint", std::string());
                    a.outcome = b.value("outcome", std::string());
                    a.withoutRecord = b.value("without_record", false);
                    a.deletedRow = b.value("deleted_row", false);
                    a.extraUid = b.value("extra_uid", std::string());
                    // Stored only when the field is present, which keeps a scripted null, kept as
                    // the text "null", apart from having no scripted body.
                    if (b.contains("body"))
                        a.body = b["body"].dump();
                    a.count = b.value("count", 1);
                    m_engines->answers.add(std::move(a));
                    sendJson(res, 200, json::object());
                }));
    server.Delete("/__test/answers", withBody(Area::test, [this](const auto&, auto& res) {
                      m_engines->answers.clear();
                      res.status = 204;
                  }));
    server.Post("/__test/holds", withBody(Area::test, [this](const auto& req, auto& res) {
                    const json b = parseBody(req);
                    // The three holds addresses belong together: this one sets up a hold, GET
                    // tells how many answers are held so that a test can wait for one to arrive,
                    // and DELETE lets them go. DELETE and GET take the procedure from the query.
                    m_engines->answers.hold(b.value("procedure", std::string()), b.value("uid", std::string()));
                    sendJson(res, 200, json::object());
                }));
    server.Get("/__test/holds", guarded(Area::test, [this](const auto& req, auto& res) {
                   sendJson(res, 200, {{"held", m_engines->answers.held(req.get_param_value("procedure"))}});
               }));
    server.Delete("/__test/holds", withBody(Area::test, [this](const auto& req, auto& res) {
                      m_engines->answers.release(req.get_param_value("procedure"));
                      res.status = 204;
                  }));
    server.Get("/__test/requests", guarded(Area::test, [this](const auto& req, auto& res) {
                   // A binary body (an uploaded file) is named by its size: the log is JSON text.
                   const auto bodyOf = [](const std::string& body) -> json {
                       // Writing the text as JSON is the test for UTF-8, since the library throws
                       // for invalid bytes. Five such bytes are listed as "<5 bytes, not UTF-8>"
                       // and the rest of the log stays readable.
                       try {
                           (void)json(body).dump();
                           return body;
                       } catch (const json::type_error&) {
                           return "<" + std::to_string(body.size()) + " bytes, not UTF-8>";
                       }
                   };
                   json log = json::array();
                   // requests() takes only the log's own lock, so calling it under m_mutex is no
                   // problem. Test requests are never logged, so this list does not contain the
                   // calls that read it.
                   for (const auto& r : requests(req.get_param_value("path_prefix")))
                       log.push_back({{"method", r.method}, {"path", r.path}, {"target", r.target}, {"body", bodyOf(r.body)}});
                   sendJson(res, 200, log);
               }));
    server.Post("/__test/stop_switch", withBody(Area::test, [this](const auto& req, auto& res) {
                    // The handler already runs under m_mutex, the lock that setStopEndsRenewal
                    // takes for the same write. An empty body switches the option on.
                    m_engines->extraction.stopEndsRenewal = parseBody(req).value("ends_renewal", true);
                    sendJson(res, 200, json::object());
                }));
    server.Post("/__test/clock", withBody(Area::test, [this](const auto& req, auto& res) {
                    setClockOffset(std::chrono::seconds(parseBody(req).value("offset_seconds", std::int64_t(0))));
                    sendJson(res, 200, json::object());
                }));
    server.Post("/__test/seed_contacts", withBody(Area::test, [this](const auto& req, auto& res) {
                    sendJson(res, 200, backend::seedContacts(m_engines->db, parseBody(req)));
                }));
    server.Post("/__test/seed_members", withBody(Area::test, [this](const auto& req, auto& res) {
                    sendJson(res, 200, backend::seedMembers(m_engines->db, parseBody(req)));
                }));
    server.Post("/__test/seed_inviting_workspace", withBody(Area::test, [this](const auto& req, auto& res) {
                    sendJson(res, 200, backend::seedInvitingWorkspace(m_engines->db, parseBody(req)));
                }));
    server.Post("/__test/seed_collection", withBody(Area::test, [this](const auto& req, auto& res) {
                    sendJson(res, 200, backend::seedCollection(m_engines->db, parseBody(req)));
                }));
    server.Get("/__test/record", guarded(Area::test, [this](const auto& req, auto& res) {
                   const std::string uid = req.get_param_value("uid");
                   if (uid.empty())
                       throw HttpError(400, "bad_request", "uid is required");
                   sendJson(res, 200, backend::storedRecord(m_engines->db, uid));
               }));
    // Stores the request body as the object at "bucket" and "path" (the query), as if uploaded.
    server.Post("/__test/object", withBody(Area::test, [this](const auto& req, auto& res) {
                    const std::string bucket = req.get_param_value("bucket");
                    const std::string path = req.get_param_value("path");
                    if (bucket.empty() || path.empty())
                        throw HttpError(400, "bad_request", "bucket and path are required");
                    m_engines->storage.put(bucket, path, req.body);
                    sendJson(res, 200, json::object());
                }, kAnySize));
    server.Post("/__test/catalogue", withBody(Area::test, [this](const auto& req, auto& res) {
                    sendJson(res, 200, changeCatalogue(parseBody(req)));
                }));
    server.Post("/__test/record_numbers", withBody(Area::test, [this](const auto& req, auto& res) {
                    const json b = parseBody(req);
                    // Both values are set on every call, so an empty body puts the numbering back
                    // to a floor of 0 and numbers that are not text.
                    m_engines->numbering.floor = b.value("floor", std::int64_t(0));
                    m_engines->numbering.asText = b.value("as_text", false);
                    sendJson(res, 200, json::object());
                }));
}

// For tests in the same process, with the same effect as the address of that name. The namespace
// has to be written out in the call, because the plain name would find this method and not the
// function.
nlohmann::json BackendServer::seedCollection(const nlohmann::json& request)
{
    std::lock_guard lock(m_mutex);
    return backend::seedCollection(m_engines->db, request);
}

nlohmann::json BackendServer::changeCatalogue(const nlohmann::json& request)
{
    std::lock_guard lock(m_mutex);
    return catalogue::change(m_engines->db, request);
}

nlohmann::json BackendServer::storedRecord(const std::string& uid)
{
    std::lock_guard lock(m_mutex);
    return backend::storedRecord(m_engines->db, uid);
}

// This and the methods for clearing, holding, releasing and counting reach the scripted answers
// without m_mutex, while request handlers reach them with it. m_mutex therefore does not protect
// their state, and ScriptedAnswers cannot count on it.
void BackendServer::scriptAnswer(ScriptedAnswer answer)
{
    m_engines->answers.add(std::move(answer));
}

void BackendServer::clearScriptedAnswers()
{
    m_engines->answers.clear();
}

void BackendServer::holdAnswers(const std::string& procedure, const std::string& uid)
{
    m_engines->answers.hold(procedure, uid);
}

void BackendServer::releaseAnswers(const std::string& procedure)
{
    m_engines->answers.release(procedure);
}

int BackendServer::heldAnswers(const std::string& procedure)
{
    return m_engines->answers.held(procedure);
}

// Copies the values into the engines' own object, the one handed to the collection and extraction
// procedures at construction, instead of putting another object in its place. The lock keeps a
// running request from seeing one value changed and the other not.
void BackendServer::setRecordNumbering(const RecordNumbering& numbering)
{
    std::lock_guard lock(m_mutex);
    m_engines->numbering = numbering;
}

} // namespace pellum::backend
