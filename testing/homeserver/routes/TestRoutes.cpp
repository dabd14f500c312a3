// The control surface under /_test/, registered only with --test-endpoints: accounts
// with passwords, scripted replies, the request log and room fixtures.
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/RoomFixture.h"
#include "testing/homeserver/TestControl.h"
#include "testing/homeserver/routes/RouteContext.h"

namespace pellum::homeserver {

// Registers the control routes as open ones, so they take no access token. The lambdas hold
// references to the homeserver and the control, which must outlive the server.
void addTestRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    TestControl& control = routes.control();
    routes.openPost("/_test/users", [&hs](const httplib::Request& req, httplib::Response& res) {
        const Json body = jsonBody(req);
        // Read as raw Json so that a missing or wrongly typed field reaches the check below and
        // gets its specific message. A displayname of the wrong type throws in value() instead,
        // and guarded answers that with M_BAD_JSON.
        const Json username = body.value("username", Json());
        const Json password = body.value("password", Json());
        if (!username.is_string() || !password.is_string() || password.get<std::string>().empty())
            badJson("A user needs a username and a password");
        const std::string displayname = body.value("displayname", std::string());
        const std::string userId = hs.locked([&](Homeserver::Parts& p) {
            return p.accounts.createUser(username.get<std::string>(), password.get<std::string>(), displayname);
        });
        sendJson(res, {{"user_id", userId}});
    });
    routes.openPost("/_test/script", [&control](const httplib::Request& req, httplib::Response& res) {
        const Json b = jsonBody(req);
        ScriptedReply reply;
        reply.method = b.value("method", std::string());
        reply.path = b.value("path", std::string());
        reply.prefix = b.value("prefix", false);
        // A status of 0 means no scripted answer: unless drop is set, the real handler still runs
        // after the delay or hold.
        reply.status = b.value("status", 0);
        const Json body = b.value("body", Json());
        // A string is sent verbatim, which lets a script answer with text that is not JSON. An
        // object such as {"a":1} is sent as its JSON text, and null or an absent body as nothing.
        reply.body = body.is_string() ? body.get<std::string>() : body.is_null() ? std::string() : body.dump();
        reply.contentType = b.value("content_type", std::string("application/json"));
        // Negative delays become 0, and the upper bound is ten minutes.
        reply.delayMs = std::clamp(b.value("delay_ms", 0), 0, 600000);
        reply.hold = b.value("hold", false);
        reply.drop = b.value("drop", false);
        reply.chunked = b.value("chunked", false);
        // Any negative value leaves the body uncut. 0 is a real cut: the length is promised and no
        // byte of the body follows. If chunked is set too, it wins and cut_after has no effect.
        reply.cutAfter = b.value("cut_after", -1);
        reply.remaining = b.value("count", 1);
        // Checked before the script is stored, so a refused one leaves no trace. Request paths
        // begin with a slash.
        if (reply.path.empty() || reply.path.front() != '/')
            badJson("A scripted reply needs the path it answers");
        control.script(std::move(reply));
        sendJson(res, Json::object());
    });
    routes.openDel("/_test/script", [&control](const httplib::Request&, httplib::Response& res) {
        control.clearScripts();
        sendJson(res, Json::object());
    });
    routes.openGet("/_test/requests", [&control](const httplib::Request&, httplib::Response& res) { sendJson(res, {{"requests", control.requests()}}); });
    routes.openDel("/_test/requests", [&control](const httplib::Request&, httplib::Response& res) {
        control.clearRequests();
        sendJson(res, Json::object());
    });
    // An empty request body reaches seedRoom as {}, through jsonBody.
    routes.openPost("/_test/rooms", [&hs](const httplib::Request& req, httplib::Response& res) { sendJson(res, seedRoom(hs, jsonBody(req))); });
}

} // namespace pellum::homeserver
