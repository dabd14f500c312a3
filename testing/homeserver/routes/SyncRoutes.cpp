// /sync: since tokens, long polls and the parts of filters the engine follows.
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/routes/RouteContext.h"

namespace pellum::homeserver {

namespace {

//! The filter of a sync: inline JSON, or the id of a stored one.
Json filterOf(Homeserver& hs, const httplib::Request& req, const Session& s)
{
    // An absent filter becomes {}, so the lookups in it find nothing and the defaults stay. A
    // filter that is present but empty is an error, as stoll throws on it.
    if (!req.has_param("filter"))
        return Json::object();
    const std::string text = req.get_param_value("filter");
    if (!text.empty() && text.front() == '{')
        return jsonText(text, "The filter");
    std::int64_t id = 0;
    try {
        std::size_t used = 0;
        id = std::stoll(text, &used);
        // Refuses trailing characters: 12x parses as 12 with 2 of 3 characters used. The throw
        // lands in the catch just below, like stoll's own.
        if (used != text.size())
            throw std::invalid_argument(text);
    } catch (const std::exception&) {
        invalidParam("Bad filter");
    }
    // The lookup is by user and id together, so an id has meaning only for the user who is
    // syncing.
    const auto stored = hs.locked([&](Homeserver::Parts& p) { return p.store.filter(s.userId, id); });
    if (!stored)
        notFound("No such filter");
    return *stored;
}

// Follows the keys down nested objects and returns a copy of what it finds, or null when a step is
// missing or not an object. The contains check is required, since operator[] on a const object
// must not be given an absent key.
Json pathIn(const Json& root, std::initializer_list<const char*> keys)
{
    const Json* at = &root;
    for (const char* key : keys) {
        if (!at->is_object() || !at->contains(key))
            return nullptr;
        at = &(*at)[key];
    }
    return *at;
}

} // namespace

void addSyncRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.get(kClient + "/sync", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        SyncRequest request;
        request.userId = s.userId;
        request.deviceId = s.deviceId;
        if (req.has_param("since")) {
            request.since = SyncEngine::position(req.get_param_value("since"));
            if (!request.since)
                invalidParam("Bad since token");
        }
        // Without a timeout the request asks for no waiting; the longest wait is 300000 ms, five
        // minutes.
        request.timeout = std::chrono::milliseconds(intQuery(req, "timeout", 0, 0, 300000));
        const std::string fullState = req.get_param_value("full_state");
        request.fullState = fullState == "true";
        const Json filter = filterOf(hs, req, s);
        const Json limit = pathIn(filter, {"room", "timeline", "limit"});
        // A limit of 0 becomes 1 and 5000 becomes 1000. An absent limit, a string or a fraction
        // leaves the request's default in place.
        if (limit.is_number_integer())
            request.timelineLimit = static_cast<std::size_t>(std::clamp<std::int64_t>(limit.get<std::int64_t>(), 1, 1000));
        // Comparing with Json(true) accepts only a real boolean; null or a string gives false,
        // where get<bool>() would throw.
        request.lazyLoadMembers = pathIn(filter, {"room", "state", "lazy_load_members"}) == Json(true);
        // The answer is already JSON text; moved in, as an initial sync can be tens of megabytes.
        res.status = 200;
        res.body = hs.sync(request);
        // Set by hand because the body bypasses set_content. If a script reshapes this answer,
        // guarded takes the type from this header.
        res.set_header("Content-Type", "application/json");
    });
}

} // namespace pellum::homeserver
