// The backend's model routes: the routing proxy and its test control, apart from the
// other areas because the proxy streams without the backend's lock.
#include "testing/backend/BackendServer.h"
#include "testing/backend/ModelProxy.h"
#include "testing/backend/ModelRouting.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace pellum::backend {

void BackendServer::modelRoutes(httplib::Server& server)
{
    server.Post(ModelProxy::routePattern(), [this](const httplib::Request& req, httplib::Response& res,
                                                   const httplib::ContentReader& content) {
        // Model requests carry media: a keyed body is kept whole, as the provider takes it.
        const bool keyed = hasAnonKey(req);
        takeBody(req, content, keyed, kAnySize);
        record(req, keyed);
        m_proxy->handle(req, res, [this](const httplib::Request& r) {
            if (!hasAnonKey(r))
                return Caller{};
            std::lock_guard lock(m_mutex);
            return caller(r);
        });
    });
    if (!m_options.testEndpoints)
        return;
    // Moves every route to another platform (and model), as a routing change on the
    // hosted backend does; updated_at moves with it.
    server.Post("/__test/ai-routing", [this](const httplib::Request& req, httplib::Response& res) {
        const nlohmann::json body = nlohmann::json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        try {
            if (body.is_discarded() || !body.is_object())
                throw std::invalid_argument("the body must be a JSON object");
            m_routing->swap(body.value("platform", std::string("openai")), body.value("model", std::string()));
            res.set_content(m_routing->access().dump(), "application/json");
        } catch (const std::exception& e) {
            res.status = 400;
            res.set_content(nlohmann::json{{"code", "bad_request"}, {"message", e.what()}}.dump(), "application/json");
        }
    });
}

} // namespace pellum::backend
