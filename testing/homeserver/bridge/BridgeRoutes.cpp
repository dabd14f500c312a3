// The WhatsApp bridge's provisioning API under /_matrix/whatsapp/v3, and its control
// surface under /_test/bridge/ (only with --test-endpoints).
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/TestControl.h"
#include "testing/homeserver/bridge/WhatsAppBridge.h"
#include "testing/homeserver/routes/RouteContext.h"

namespace pellum::homeserver {

namespace {

const std::string kBridge = "/_matrix/whatsapp/v3";

//! The provisioning API acts for the access token's own user: a `user_id` naming anyone
//! else is refused.
std::string callerOf(const httplib::Request& req, const Session& session)
{
    // The parameter is optional: without it, the session's own user is taken.
    if (req.has_param("user_id") && req.get_param_value("user_id") != session.userId)
        forbidden("user_id does not match the access token");
    return session.userId;
}

//! A path segment that names one thing: never empty, "." or "..".
std::string segment(const httplib::Request& req, std::size_t index)
{
    // Index 0 of a regex match is the whole path, so captured segments are counted from 1.
    const std::string value = req.matches[index].str();
    if (value.empty() || value == "." || value == ".." || value.find('\0') != std::string::npos)
        invalidParam("Invalid path segment");
    return value;
}

// A missing key and an explicit null both give an empty string, so callers test for empty to apply
// their defaults. Any other type is refused rather than converted: {"text": 5} is an error, not
// "5".
std::string text(const Json& body, const char* key)
{
    const Json value = body.value(key, Json());
    if (!value.is_null() && !value.is_string())
        badJson(std::string("'") + key + "' must be a string");
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

// Registers the calls a logged-in client makes. The handlers keep a reference to the bridge, which
// therefore has to outlive the routes.
void addBridgeRoutes(RouteContext& routes, bridge::WhatsAppBridge& bridge)
{
    routes.get(kBridge + "/whoami", [&bridge](const httplib::Request& req, httplib::Response& res, const Session& s) {
        sendJson(res, bridge.whoami(callerOf(req, s)));
    });
    routes.post(kBridge + "/login/start/" + kSegment, [&bridge](const httplib::Request& req, httplib::Response& res,
                                                                const Session& s) {
        // C++ does not fix the order in which arguments are evaluated. Resolving the caller in a
        // statement of its own makes sure that a foreign user_id is refused before the path is
        // looked at.
        const std::string user = callerOf(req, s);
        // Stays unset when the parameter is absent, so the bridge can tell that apart from a
        // login_id given as an empty value.
        std::optional<std::string> loginId;
        if (req.has_param("login_id"))
            loginId = req.get_param_value("login_id");
        sendJson(res, bridge.startLogin(user, segment(req, 1), loginId));
    });
    routes.post(kBridge + "/login/step/" + kSegment + "/" + kSegment + "/user_input",
                [&bridge](const httplib::Request& req, httplib::Response& res, const Session& s) {
                    const std::string user = callerOf(req, s);
                    // The segments are passed in path order, and the body carries what the user
                    // typed. The display_and_wait route below takes the same two segments but
                    // reads no body.
                    sendJson(res, bridge.submitUserInput(user, segment(req, 1), segment(req, 2), jsonBody(req)));
                });
    routes.post(kBridge + "/login/step/" + kSegment + "/" + kSegment + "/display_and_wait",
                [&bridge](const httplib::Request& req, httplib::Response& res, const Session& s) {
                    const std::string user = callerOf(req, s);
                    sendJson(res, bridge.displayAndWait(user, segment(req, 1), segment(req, 2)));
                });
    routes.get(kBridge + "/resolve_identifier/" + kSegment,
               [&bridge](const httplib::Request& req, httplib::Response& res, const Session& s) {
                   const std::string user = callerOf(req, s);
                   sendJson(res, bridge.resolveIdentifier(user, segment(req, 1)));
               });
    routes.post(kBridge + "/create_dm/" + kSegment, [&bridge](const httplib::Request& req, httplib::Response& res,
                                                              const Session& s) {
        const std::string user = callerOf(req, s);
        sendJson(res, bridge.createDirectMessage(user, segment(req, 1)));
    });
    routes.post(kBridge + "/logout/" + kSegment, [&bridge](const httplib::Request& req, httplib::Response& res,
                                                           const Session& s) {
        const std::string user = callerOf(req, s);
        bridge.logout(user, segment(req, 1));
        sendJson(res, Json::object());
    });
}

// These handlers get no session, so the user they act on is named by user_id in the body. Both the
// bridge and the control object are held by reference and must outlive the routes.
void addBridgeTestRoutes(RouteContext& routes, bridge::WhatsAppBridge& bridge)
{
    TestControl& control = routes.control();
    routes.openPost("/_test/bridge/phone", [&bridge](const httplib::Request& req, httplib::Response& res) {
        const Json b = jsonBody(req);
        // The shape's own defaults serve as fallbacks, so a test names only what it wants to
        // differ.
        bridge::PhoneShape shape;
        shape.seed = b.value("seed", shape.seed);
        // Sizes are capped rather than refused: a request for 8000 contacts gets 5000.
        shape.contacts = std::min<std::size_t>(b.value("contacts", shape.contacts), 5000);
        shape.chats = std::min<std::size_t>(b.value("chats", shape.chats), 5000);
        shape.messagesPerChat = std::min<std::size_t>(b.value("messages", shape.messagesPerChat), 2000);
        shape.number = text(b, "number");
        shape.oddNames = b.value("odd_names", false);
        // The number is optional: an empty one is passed on as it is, and only a given one has to
        // look like a phone number.
        if (!shape.number.empty() && !bridge::isPhoneIdentifier(shape.number))
            invalidParam("Invalid phone number");
        bridge.preparePhone(text(b, "user_id"), shape);
        sendJson(res, Json::object());
    });
    routes.openPost("/_test/bridge/scan", [&bridge](const httplib::Request& req, httplib::Response& res) {
        sendJson(res, {{"login_id", bridge.scan(text(jsonBody(req), "user_id"))}});
    });
    routes.openPost("/_test/bridge/pair", [&bridge](const httplib::Request& req, httplib::Response& res) {
        const Json b = jsonBody(req);
        sendJson(res, {{"login_id", bridge.enterPairingCode(text(b, "user_id"), text(b, "code"))}});
    });
    routes.openPost("/_test/bridge/say", [&bridge](const httplib::Request& req, httplib::Response& res) {
        const Json b = jsonBody(req);
        const std::string contact = text(b, "contact");
        if (contact.empty())
            badJson("Name the contact who says it");
        const std::string kind = text(b, "kind");
        // When the phone wrote it, in milliseconds: a number, or its digits as text (as the
        // phone script sends every value); none is now.
        std::int64_t writtenAt = 0;
        // An integer is taken as it stands. Text must be all digits and at most 15 of them, which
        // always fits the 64-bit result: "1700000000000" is accepted, while "12ab" becomes -1 and
        // is refused below, just like a negative integer. A fraction such as 1.5 is not an integer
        // and fails in text, which wants a string.
        if (b.contains("ts") && b["ts"].is_number_integer())
            writtenAt = b["ts"].get<std::int64_t>();
        else if (const std::string ts = text(b, "ts"); !ts.empty())
            writtenAt = ts.find_first_not_of("0123456789") == std::string::npos && ts.size() < 16 ? std::stoll(ts) : -1;
        if (writtenAt < 0)
            badJson("'ts' is the time the phone wrote the message, in milliseconds");
        // A message without a kind is sent as "text".
        sendJson(res, bridge.phoneSays(text(b, "user_id"), contact, kind.empty() ? "text" : kind, text(b, "text"),
                                       writtenAt));
    });
    routes.openPost("/_test/bridge/state", [&bridge](const httplib::Request& req, httplib::Response& res) {
        const Json b = jsonBody(req);
        bridge.setLoginState(text(b, "user_id"), text(b, "login_id"), text(b, "state"), text(b, "error"),
                             text(b, "message"));
        sendJson(res, Json::object());
    });
    // The next answers of the bridge's API: a status with an error, a raw body, or a
    // connection dropped mid-reply.
    routes.openPost("/_test/bridge/fail", [&control](const httplib::Request& req, httplib::Response& res) {
        const Json b = jsonBody(req);
        ScriptedReply reply;
        reply.method = text(b, "method");
        reply.path = text(b, "path");
        // Without a path, the failure applies to the whole provisioning API, by prefix. A given
        // path is matched exactly unless the test asks for a prefix.
        if (reply.path.empty()) {
            reply.path = kBridge + "/";
            reply.prefix = true;
        } else {
            reply.prefix = b.value("prefix", false);
        }
        // rfind with position 0 tests only the start of the string. This also refuses prefixes
        // that are too short, such as "/_matrix/", which would catch requests outside the bridge.
        if (reply.path.rfind("/_matrix/whatsapp/", 0) != 0)
            badJson("Only the bridge's paths fail here");
        reply.status = b.value("status", 0);
        reply.drop = b.value("drop", false);
        // Status 0 means the normal answer, so without drop the script would not make anything
        // fail.
        if (reply.status == 0 && !reply.drop)
            badJson("A failure needs a status or drop");
        // A string is sent raw as plain text, which lets a test return something that is not JSON;
        // any other value is serialised and sent as JSON.
        if (b.contains("body")) {
            reply.body = b["body"].is_string() ? b["body"].get<std::string>() : b["body"].dump();
            reply.contentType = b["body"].is_string() ? "text/plain" : "application/json";
        } else if (!reply.drop) {
            // Without a body, a Matrix-style error is made up: status 404 gives M_NOT_FOUND and
            // any other status M_UNKNOWN. A dropped reply skips this and keeps its empty body.
            const std::string error = text(b, "error");
            reply.body = Json{{"errcode", reply.status == 404 ? "M_NOT_FOUND" : "M_UNKNOWN"},
                              {"error", error.empty() ? "Scripted failure" : error}}
                             .dump();
        }
        // Limited to between zero and ten minutes, so a negative delay becomes 0.
        reply.delayMs = std::clamp(b.value("delay_ms", 0), 0, 600000);
        // Fails one request unless told otherwise; with a count of 3, the next three matching
        // requests fail.
        reply.remaining = b.value("count", 1);
        control.script(std::move(reply));
        sendJson(res, Json::object());
    });
    routes.openPost("/_test/bridge/settings", [&bridge](const httplib::Request& req, httplib::Response& res) {
        bridge.tune(jsonBody(req));
        sendJson(res, Json::object());
    });
    routes.openGet("/_test/bridge", [&bridge](const httplib::Request&, httplib::Response& res) {
        sendJson(res, bridge.describe());
    });
}

} // namespace pellum::homeserver
