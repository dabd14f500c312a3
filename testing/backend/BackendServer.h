#pragma once

#include "testing/backend/AuthEngine.h"
#include "testing/backend/CollectionProcedures.h"
#include "testing/backend/ScriptedAnswers.h"
#include "testing/common/HttpHost.h"
#include "testing/common/RequestBody.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace pellum::backend {

class ModelProxy;
class ModelRouting;

//! The development default of the token secret; a setting (--jwt-secret or
//! PELLUM_BACKEND_JWT_SECRET) replaces it.
inline constexpr const char* kDevelopmentJwtSecret = standin::kDevelopmentJwtSecret;

struct BackendOptions
{
    //! Loopback only: the stand-in is for development and tests on this machine.
    std::string host = "127.0.0.1";
    //! 0 picks a free port.
    int port = 54321;
    //! Holds backend.sqlite and the storage folders.
    std::filesystem::path dataDir = "pellum-backend-data";
    //! Keeps the tables in memory (files still go to dataDir).
    bool inMemory = false;
    //! When not empty, every request must carry it as "apikey".
    std::string anonKey;
    AuthSettings auth{kDevelopmentJwtSecret};
    //! Enables /__test/ (read codes, inject faults).
    bool testEndpoints = false;
    //! The versions the "app_update" row of config.config publishes for every platform;
    //! the defaults let any build through without a prompt.
    std::string appUpdateLatest = "0.0.0";
    std::string appUpdateMin = "0.0.0";
    //! Where the routing proxy (/functions/v1/...) sends model requests.
    std::string modelUrl = "http://127.0.0.1:54330";
    //! The platform of every route ai.device_routing_access grants.
    std::string aiPlatform = "openai";

    //! What a test or benchmark that runs the stand-in inside its own process wants: a free
    //! port, the tables in memory (files under \a dataDir), the test endpoints, no wait between
    //! one-time codes and a request rate no test reaches.
    static BackendOptions inProcess(std::filesystem::path dataDir)
    {
        BackendOptions options;
        options.port = 0;
        options.dataDir = std::move(dataDir);
        options.inMemory = true;
        options.testEndpoints = true;
        options.auth.codeIntervalSeconds = 0;
        options.auth.requestsPerMinute = 100000;
        return options;
    }
};

//! A fault injected for matching requests.
struct Fault
{
    //! Requests whose path starts with this ("" matches every path).
    std::string pathPrefix;
    //! "" matches every method.
    std::string method;
    //! Answer with this status instead (0: answer normally).
    int status = 0;
    //! The request is carried out first and the status answered after: the work is stored
    //! but the caller hears a failure (a reply lost after a commit).
    bool afterWork = false;
    int delayMs = 0;
    //! Arrays become objects and objects arrays.
    bool wrongShape = false;
    //! Numbers become text and text numbers, inside the answer.
    bool wrongFieldTypes = false;
    //! The refresh grant answers "refresh_token_not_found".
    bool refreshTokenNotFound = false;
    //! How many requests it hits; -1 until cleared.
    int remaining = -1;
    //! The message of the injected status ("Injected fault" when empty).
    std::string message;
    //! The error body's code ("injected_fault" when empty), details and hint.
    std::string code;
    std::string details;
    std::string hint;
    //! A successful answer sends only this many bytes of its body and then closes the
    //! connection (-1: the whole body).
    long long cutAfterBytes = -1;
    //! A successful answer's body goes out in pieces of this many bytes ... (0: at once)
    std::size_t pieceBytes = 0;
    //! ... with this pause before each piece.
    int pieceDelayMs = 0;
};

//! One request as the stand-in received it.
struct RecordedRequest
{
    std::string method;
    std::string path;
    //! The path with its query, as sent.
    std::string target;
    std::string body;
    //! Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;

    std::string header(const std::string& name) const;
};

//! \brief A local stand-in for the hosted backend: auth, the table and procedure API,
//! storage and edge functions, on a loopback port.
class BackendServer
{
public:
    explicit BackendServer(BackendOptions options);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    //! Starts serving on a background thread; returns the port.
    int start();
    void stop();
    int port() const { return m_port; }
    std::string url() const;

    //! Offline closes the port (connections are refused) until set back.
    void setOffline(bool offline);
    void addFault(Fault fault);
    void clearFaults();
    std::optional<std::string> codeFor(const std::string& email);
    //! Runs \a sql on the backend's tables directly, past every access rule: for
    //! in-process tests that need rows the API would not let a client write.
    void seed(const std::string& sql);
    //! The first column of the first row of \a sql, as text; none without a row or for
    //! NULL. Past every access rule, like `seed`.
    std::optional<std::string> scalar(const std::string& sql);
    //! Stores an object as if an allowed user had uploaded it, past every access rule.
    void putObject(const std::string& bucket, const std::string& path, const std::string& data);
    //! The stored bytes of an object; none when there is none.
    std::optional<std::string> object(const std::string& bucket, const std::string& path);
    //! The requests received so far (test endpoints left out) whose path starts with
    //! \a pathPrefix, oldest first. Kept only with the test endpoints, and only the newest
    //! kLoggedRequests of them within kLoggedBodyBytes of bodies; a request refused for
    //! its key or its body's size is kept without its body.
    std::vector<RecordedRequest> requests(const std::string& pathPrefix = {});
    static constexpr std::size_t kLoggedRequests = 10000;
    static constexpr std::size_t kLoggedBodyBytes = 64 * 1024 * 1024;

    //! The next answer of a procedure, for one uid or every call (also POST /__test/answers).
    void scriptAnswer(ScriptedAnswer answer);
    void clearScriptedAnswers();
    //! Answers of \a procedure for \a uid ("" for every call) wait, their work done,
    //! until released (also /__test/holds).
    void holdAnswers(const std::string& procedure, const std::string& uid = {});
    //! Sends the held answers of \a procedure ("" for all) and holds no more.
    void releaseAnswers(const std::string& procedure = {});
    //! How many answers of \a procedure ("" for all) are waiting now.
    int heldAnswers(const std::string& procedure = {});
    //! Whether a recorded stop ends the holder's next agent renewal (the default; also
    //! POST /__test/stop_switch {"ends_renewal": false}).
    void setStopEndsRenewal(bool ends);
    //! Moves the stand-in's clock, for leases that lapse and runs that come due at once
    //! (also POST /__test/clock {"offset_seconds": N}).
    void setClockOffset(std::chrono::seconds offset);
    //! A collection with a field of each kind and generated records, written in one go
    //! (also POST /__test/seed_collection; the request and answer are in CollectionSeed.h).
    nlohmann::json seedCollection(const nlohmann::json& request);
    //! Adds, changes and deletes rows of the reference catalogue (also POST
    //! /__test/catalogue; the request and answer are in ReferenceCatalogue.h).
    nlohmann::json changeCatalogue(const nlohmann::json& request);
    //! Record \a uid as stored, with its field values (also GET /__test/record?uid=).
    nlohmann::json storedRecord(const std::string& uid);
    //! Record numbers from here on (also POST /__test/record_numbers).
    void setRecordNumbering(const RecordNumbering& numbering);

private:
    enum class Area { auth, rest, storage, functions, test };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using BodyHandler = std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;
    //! The body bound of the routes that store what they are sent (uploads, echoes).
    static constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);

    void routes(httplib::Server& server);
    void authRoutes(httplib::Server& server);
    void restRoutes(httplib::Server& server);
    void storageRoutes(httplib::Server& server);
    void functionRoutes(httplib::Server& server);
    void modelRoutes(httplib::Server& server);
    void testRoutes(httplib::Server& server);
    void answerRoutes(httplib::Server& server);
    Handler guarded(Area area, Handler handler);
    //! guarded() for a route with a body: reads at most \a maxBody bytes of it into the
    //! request, and none of a request without the key.
    BodyHandler withBody(Area area, Handler handler, std::size_t maxBody = standin::kRequestBodyLimit + 1);
    //! Reads \a request's body through \a content into the request: at most \a maxBody
    //! bytes of it when \a keep, none otherwise.
    static void takeBody(const httplib::Request& request, const httplib::ContentReader& content, bool keep,
                         std::size_t maxBody);
    std::optional<Fault> takeFault(const httplib::Request& request);
    Caller caller(const httplib::Request& request);
    bool hasAnonKey(const httplib::Request& request) const;
    //! Adds \a request to the log (its body only \a withBody); answers its log id, 0 when
    //! nothing is logged.
    std::uint64_t record(const httplib::Request& request, bool withBody);
    //! Drops the body of the logged request \a logged, if it is still kept.
    void forgetBody(std::uint64_t logged);
    static void streamBody(httplib::Response& response, const Fault& fault);

    struct Engines;
    BackendOptions m_options;
    std::unique_ptr<Engines> m_engines;
    std::unique_ptr<ModelRouting> m_routing;
    std::unique_ptr<ModelProxy> m_proxy;
    standin::HttpHost m_host{"pellum-backend"};
    int m_port = 0;
    struct LoggedRequest
    {
        std::uint64_t id;
        RecordedRequest request;
    };
    std::mutex m_faultsMutex;
    std::vector<Fault> m_faults;
    std::mutex m_logMutex;
    std::deque<LoggedRequest> m_requests;
    std::size_t m_loggedBodyBytes = 0;
    std::uint64_t m_lastLogId = 0;
    //! The tables and the engines' state: one request's work on them at a time.
    std::recursive_mutex m_mutex;
};

} // namespace pellum::backend
