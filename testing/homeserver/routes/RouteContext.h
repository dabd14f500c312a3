#pragma once

#include "testing/homeserver/Homeserver.h"

#include <httplib.h>

#include <functional>
#include <string>

namespace pellum::homeserver {

namespace bridge {
class WhatsAppBridge;
}
struct HomeserverOptions;
class TestControl;

//! The path prefix of client routes: the current "v3" and the older "r0".
inline const std::string kClient = "/_matrix/client/(?:v3|r0)";
//! A path segment.
inline const std::string kSegment = "([^/]+)";

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
//! A route that needs a signed-in device.
using SessionHandler = std::function<void(const httplib::Request&, httplib::Response&, const Session&)>;

//! \brief What the route files register their routes with: every handler runs guarded
//! (scripted replies, the request log, errors in the API's shape).
class RouteContext
{
public:
    RouteContext(httplib::Server& server, Homeserver& homeserver, const HomeserverOptions& options, TestControl& control);

    Homeserver& homeserver() { return m_homeserver; }
    const HomeserverOptions& options() const { return m_options; }
    TestControl& control() { return m_control; }

    void get(const std::string& pattern, SessionHandler handler);
    void post(const std::string& pattern, SessionHandler handler);
    void put(const std::string& pattern, SessionHandler handler);
    void del(const std::string& pattern, SessionHandler handler);
    //! Routes open to anyone (no access token).
    void openGet(const std::string& pattern, Handler handler);
    void openPost(const std::string& pattern, Handler handler);
    void openDel(const std::string& pattern, Handler handler);

private:
    Handler guarded(Handler handler);
    Handler withSession(SessionHandler handler);

    httplib::Server& m_server;
    Homeserver& m_homeserver;
    const HomeserverOptions& m_options;
    TestControl& m_control;
};

//! \a text as a JSON object, read with the stand-ins' bounds: M_TOO_LARGE above the body
//! limit, M_BAD_JSON when nested too deep or no object, M_NOT_JSON when it is no JSON;
//! \a what names it in the error ("Content", "The filter").
Json jsonText(const std::string& text, const std::string& what);
//! The body as a JSON object (jsonText); an empty body is {}.
Json jsonBody(const httplib::Request& request);
void sendJson(httplib::Response& response, const Json& body, int status = 200);
//! Path parameter \a index, checked: M_INVALID_PARAM when it is not what it should be.
std::string roomIdParam(const httplib::Request& request, std::size_t index);
std::string userIdParam(const httplib::Request& request, std::size_t index);
std::string eventIdParam(const httplib::Request& request, std::size_t index);
std::string opaqueParam(const httplib::Request& request, std::size_t index);
//! A query parameter as a bounded integer, \a fallback when absent; M_INVALID_PARAM when malformed.
std::int64_t intQuery(const httplib::Request& request, const char* name, std::int64_t fallback, std::int64_t min,
                      std::int64_t max);
//! Fails with M_FORBIDDEN unless \a userId is the caller's own.
void requireSelf(const Session& session, const std::string& userId);

void addClientRoutes(RouteContext& routes);
void addRoomRoutes(RouteContext& routes);
void addSyncRoutes(RouteContext& routes);
void addKeyRoutes(RouteContext& routes);
void addMediaRoutes(RouteContext& routes);
void addTestRoutes(RouteContext& routes);
void addBridgeRoutes(RouteContext& routes, bridge::WhatsAppBridge& bridge);
void addBridgeTestRoutes(RouteContext& routes, bridge::WhatsAppBridge& bridge);

} // namespace pellum::homeserver
