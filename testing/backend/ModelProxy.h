#pragma once

#include "testing/backend/HttpError.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace pellum::backend {

class ModelRouting;

//! \brief The routing proxy of the edge functions: a model request from a signed-in
//! client goes to the model provider and its answer streams back piece by piece.
class ModelProxy
{
public:
    //! The path the proxy serves under /functions/v1 (a regular expression with the
    //! provider's path as its first group).
    static const char* routePattern();

    //! \a modelUrl is the provider's base ("http://127.0.0.1:54330").
    ModelProxy(std::string modelUrl, const ModelRouting& routing);

    //! Answers 401 when \a authenticate finds no signed-in caller, 412
    //! "ROUTING_CONFIG_OUTDATED" when the request's x-routing-updated-at is not the
    //! current routing, 502 when the provider cannot be reached; else the provider's
    //! status, headers and body. \a authenticate takes whatever lock it needs and
    //! releases it before returning: nothing here holds a backend lock while it waits.
    void handle(const httplib::Request& request, httplib::Response& response,
                const std::function<Caller(const httplib::Request&)>& authenticate) const;

    //! While stopping, open streams end (and close their provider connection) instead of
    //! keeping the server from stopping.
    void setStopping(bool stopping) { m_stopping->store(stopping); }

private:
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    std::string m_origin;
    std::string m_basePath;
    const ModelRouting& m_routing;
};

} // namespace pellum::backend
