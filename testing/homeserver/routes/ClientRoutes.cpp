// Versions, login and logout, whoami, profiles, account data, filters, push rules and
// capabilities.
#include "testing/homeserver/HomeserverServer.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"
#include "testing/homeserver/routes/RouteContext.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace pellum::homeserver {

namespace {

//! Logins per client address in a sliding minute.
class LoginLimiter
{
public:
    explicit LoginLimiter(int perMinute) : m_perMinute(perMinute) {}

    // Records one login attempt of the client, or throws a 429 carrying the milliseconds left to
    // wait. A refused attempt is not recorded, so retrying too early does not lengthen the wait.
    void count(const std::string& client)
    {
        using clock = std::chrono::steady_clock;
        // One mutex covers the map and the deques in it, since login requests may be handled on
        // several server threads at once.
        std::lock_guard lock(m_mutex);
        auto& times = m_times[client];
        const auto now = clock::now();
        // Times are appended in order, so the oldest is at the front and trimming can stop at the
        // first one still within the minute.
        while (!times.empty() && now - times.front() > std::chrono::minutes(1))
            times.pop_front();
        // With a limit of 3 and logins at 0, 10 and 20 seconds, a fourth at 30 seconds finds three
        // times and is refused with a wait of 0 + 60 - 30 = 30 seconds, given as 30000.
        if (static_cast<int>(times.size()) >= m_perMinute) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(times.front() + std::chrono::minutes(1) - now);
            // An entry exactly a minute old is not trimmed, as the test above is strict, and
            // leaves a wait of 0; the floor of 1 keeps the hint positive.
            throw MatrixError(429, "M_LIMIT_EXCEEDED", "Too Many Requests", std::max<std::int64_t>(1, wait.count()));
        }
        times.push_back(now);
    }

private:
    int m_perMinute;
    std::mutex m_mutex;
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> m_times;
};

// A missing key and a null both give an empty string, so callers cannot tell them from empty text;
// another type, such as a number for "device_id", is refused. Presence is tested first because
// operator[] on a const Json must not be given a missing key.
std::string optionalText(const Json& body, const char* key)
{
    if (!body.contains(key) || body[key].is_null())
        return {};
    if (!body[key].is_string())
        badJson(std::string("'") + key + "' must be a string");
    return body[key].get<std::string>();
}

//! The user named by a password login: "identifier" of type "m.id.user", or the older "user".
std::string loginUser(const Json& body)
{
    // The presence of "identifier" decides: if it is there but malformed, the login is refused
    // without falling back to "user".
    if (body.contains("identifier")) {
        const Json& id = body["identifier"];
        // The object test comes first because value() throws on anything else.
        if (!id.is_object() || id.value("type", std::string()) != "m.id.user" || !id.contains("user") || !id["user"].is_string())
            badJson("Only user identifiers are supported");
        return id["user"].get<std::string>();
    }
    const std::string user = optionalText(body, "user");
    if (user.empty())
        badJson("No user given");
    return user;
}

Json versions()
{
    return {{"versions", {"r0.5.0", "r0.6.0", "r0.6.1", "v1.1", "v1.2", "v1.3", "v1.4", "v1.5", "v1.6", "v1.7", "v1.8",
                          "v1.9", "v1.10", "v1.11"}},
            {"unstable_features", Json::object()}};
}

} // namespace

// The handlers keep references to the homeserver and the options, so both must outlive the routes.
// They reach the store inside locked(), and refuse a request by throwing from helpers such as
// notFound, so the code after such a call does not run.
void addClientRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    const HomeserverOptions& options = routes.options();

    routes.openGet("/_matrix/client/versions", [](const httplib::Request&, httplib::Response& res) { sendJson(res, versions()); });

    routes.openGet(kClient + "/login", [&options](const httplib::Request&, httplib::Response& res) {
        // Password login is listed under the same option that the POST handler tests, so the
        // advertised and the accepted types agree.
        Json flows = Json::array({{{"type", "org.matrix.login.jwt"}}});
        if (options.testEndpoints)
            flows.push_back({{"type", "m.login.password"}});
        sendJson(res, {{"flows", flows}});
    });

    // Made once here and shared with the handler by pointer, so that the counts last from request
    // to request and outlive this function.
    auto limiter = std::make_shared<LoginLimiter>(options.loginsPerMinute);
    routes.openPost(kClient + "/login", [&hs, &options, limiter](const httplib::Request& req, httplib::Response& res) {
        // Counted before the body is parsed, so malformed and failed logins use up the allowance
        // just as successful ones do.
        limiter->count(req.remote_addr);
        const Json body = jsonBody(req);
        const std::string type = optionalText(body, "type");
        const std::string deviceId = optionalText(body, "device_id");
        const std::string deviceName = optionalText(body, "initial_device_display_name");
        Session session = hs.locked([&](Homeserver::Parts& p) {
            if (type == "org.matrix.login.jwt")
                return p.accounts.loginWithJwt(optionalText(body, "token"), deviceId, deviceName);
            // Without test endpoints a password login falls through to the same error as an
            // unknown type.
            if (type == "m.login.password" && options.testEndpoints)
                return p.accounts.loginWithPassword(loginUser(body), optionalText(body, "password"), deviceId, deviceName);
            throw MatrixError(400, "M_UNKNOWN", "Unknown login type " + type);
        });
        sendJson(res, {{"user_id", session.userId},
                       {"access_token", session.accessToken},
                       {"device_id", session.deviceId},
                       {"home_server", hs.serverName()}});
    });

    // Registered with post instead of openPost, so the handler receives the caller's Session; the
    // login above cannot, as it has none yet.
    routes.post(kClient + "/logout", [&hs](const httplib::Request&, httplib::Response& res, const Session& s) {
        hs.locked([&](Homeserver::Parts& p) { p.accounts.logout(s); });
        sendJson(res, Json::object());
    });
    routes.post(kClient + "/logout/all", [&hs](const httplib::Request&, httplib::Response& res, const Session& s) {
        hs.locked([&](Homeserver::Parts& p) { p.accounts.logoutAll(s.userId); });
        sendJson(res, Json::object());
    });
    routes.get(kClient + "/account/whoami", [](const httplib::Request&, httplib::Response& res, const Session& s) {
        sendJson(res, {{"user_id", s.userId}, {"device_id", s.deviceId}, {"is_guest", false}});
    });
    routes.get(kClient + "/capabilities", [](const httplib::Request&, httplib::Response& res, const Session&) {
        sendJson(res, {{"capabilities",
                        {{"m.change_password", {{"enabled", false}}},
                         {"m.set_displayname", {{"enabled", true}}},
                         {"m.set_avatar_url", {{"enabled", true}}},
                         {"m.room_versions", {{"default", "10"}, {"available", {{"10", "stable"}}}}}}}});
    });
    routes.get(kClient + "/devices", [&hs](const httplib::Request&, httplib::Response& res, const Session& s) {
        Json devices = Json::array();
        for (const auto& d : hs.locked([&](Homeserver::Parts& p) { return p.store.devices(s.userId); }))
            devices.push_back({{"device_id", d.deviceId}, {"display_name", d.displayName}});
        sendJson(res, {{"devices", devices}});
    });

    // Profiles.
    routes.get(kClient + "/profile/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session&) {
        const std::string userId = userIdParam(req, 1);
        const Json profile = hs.locked([&](Homeserver::Parts& p) { return p.store.profile(userId); });
        if (profile.is_null())
            notFound("Profile not found");
        sendJson(res, profile);
    });
    routes.get(kClient + "/profile/" + kSegment + "/(displayname|avatar_url)", [&hs](const httplib::Request& req, httplib::Response& res, const Session&) {
        const std::string userId = userIdParam(req, 1);
        const std::string field = req.matches[2].str();
        const Json profile = hs.locked([&](Homeserver::Parts& p) { return p.store.profile(userId); });
        if (profile.is_null())
            notFound("Profile not found");
        Json answer = Json::object();
        // A profile without this field answers an empty object; the 404 is kept for a missing
        // profile.
        if (profile.contains(field))
            answer[field] = profile[field];
        sendJson(res, answer);
    });
    routes.put(kClient + "/profile/" + kSegment + "/(displayname|avatar_url)", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string userId = userIdParam(req, 1);
        requireSelf(s, userId);
        // The route pattern admits just displayname and avatar_url, so this text can serve as a
        // key without further checks.
        const std::string field = req.matches[2].str();
        const Json body = jsonBody(req);
        // A missing field and an explicit null both become null here, pass the checks below and
        // reach setProfileField as null.
        const Json value = body.value(field, Json());
        // size() counts bytes, so a name in a multi-byte script reaches the limit of 1000 with
        // fewer characters.
        if (!value.is_null() && (!value.is_string() || value.get<std::string>().size() > 1000))
            badJson("'" + field + "' must be a string");
        // rfind from position 0 is a prefix test. An empty string fails it too, whereas null skips
        // it.
        if (field == "avatar_url" && value.is_string() && value.get<std::string>().rfind("mxc://", 0) != 0)
            badJson("'avatar_url' must be an mxc:// address");
        hs.setProfileField(userId, field, value);
        sendJson(res, Json::object());
    });

    // Account data, global and per room.
    const std::string accountData = kClient + "/user/" + kSegment + "/account_data/" + kSegment;
    // Capture groups count from 1 along the path: user, room, type here, but user, type in the
    // global path above. The indexes in the handlers depend on this order.
    const std::string roomAccountData = kClient + "/user/" + kSegment + "/rooms/" + kSegment + "/account_data/" + kSegment;
    routes.get(accountData, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        requireSelf(s, userIdParam(req, 1));
        const std::string type = opaqueParam(req, 2);
        // An empty room id stands for the account's global data; the room routes make the same
        // store call with a real room id.
        const auto content = hs.locked([&](Homeserver::Parts& p) { return p.store.accountData(s.userId, "", type); });
        if (!content)
            notFound("Account data not found");
        sendJson(res, *content);
    });
    routes.put(accountData, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        requireSelf(s, userIdParam(req, 1));
        const std::string type = opaqueParam(req, 2);
        const Json body = jsonBody(req);
        // Type and content are checked together in the form of an event before the store is
        // opened, so refused data takes up no position.
        requireEventFits({{"type", type}, {"content", body}});
        hs.locked([&](Homeserver::Parts& p) {
            HomeserverStore::Write write(p.store);
            // The position is taken inside the Write, next to the data it marks, so both come
            // before the one commit.
            p.store.putAccountData(s.userId, "", type, body, p.store.nextPosition());
            write.commit();
        });
        sendJson(res, Json::object());
    });
    routes.get(roomAccountData, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        requireSelf(s, userIdParam(req, 1));
        const std::string roomId = roomIdParam(req, 2);
        const std::string type = opaqueParam(req, 3);
        const auto content = hs.locked([&](Homeserver::Parts& p) { return p.store.accountData(s.userId, roomId, type); });
        if (!content)
            notFound("Room account data not found");
        sendJson(res, *content);
    });
    routes.put(roomAccountData, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        requireSelf(s, userIdParam(req, 1));
        const std::string roomId = roomIdParam(req, 2);
        const std::string type = opaqueParam(req, 3);
        const Json body = jsonBody(req);
        requireEventFits({{"type", type}, {"content", body}});
        hs.locked([&](Homeserver::Parts& p) {
            // Tested in the same locked() call as the write but before the Write begins, so a
            // refusal has nothing to undo.
            if (!p.store.membership(roomId, s.userId))
                forbidden("You are not in this room");
            HomeserverStore::Write write(p.store);
            p.store.putAccountData(s.userId, roomId, type, body, p.store.nextPosition());
            write.commit();
        });
        sendJson(res, Json::object());
    });

    // Filters: stored as given; the sync reads the parts it understands.
    routes.post(kClient + "/user/" + kSegment + "/filter", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        requireSelf(s, userIdParam(req, 1));
        const Json body = jsonBody(req);
        // The store numbers the filters; the reply gives the number as text because Matrix filter
        // ids are strings.
        const auto id = hs.locked([&](Homeserver::Parts& p) { return p.store.putFilter(s.userId, body); });
        sendJson(res, {{"filter_id", std::to_string(id)}});
    });
    // At most 18 digits can match, so the largest id is 999999999999999999, which fits a signed
    // 64-bit integer, and stoll below can neither overflow nor meet a non-digit. A longer id does
    // not match this route at all.
    routes.get(kClient + "/user/" + kSegment + "/filter/([0-9]{1,18})", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        requireSelf(s, userIdParam(req, 1));
        const std::int64_t id = std::stoll(req.matches[2].str());
        const auto filter = hs.locked([&](Homeserver::Parts& p) { return p.store.filter(s.userId, id); });
        if (!filter)
            notFound("No such filter");
        sendJson(res, *filter);
    });

    // Push rules: the account's rule set is kept as its "m.push_rules" account data.
    routes.get(kClient + "/pushrules/?", [&hs](const httplib::Request&, httplib::Response& res, const Session& s) {
        const auto rules = hs.locked([&](Homeserver::Parts& p) { return p.store.accountData(s.userId, "", "m.push_rules"); });
        // The defaults are answered without being stored, so an account with no saved rules gets
        // them built anew on each request. value_or evaluates its argument even when saved rules
        // exist.
        sendJson(res, rules.value_or(Accounts::defaultPushRules(s.userId)));
    });
}

} // namespace pellum::homeserver
