#include "services/supabase/AuthErrors_p.h"

#include "core/json/BoundedJson.h"

#include <nlohmann/json.hpp>

namespace pellum::supabase::detail {

namespace {

std::string firstText(const nlohmann::json& body, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (body.contains(key) && body[key].is_string())
            return body[key].get<std::string>();
    return {};
}

} // namespace

std::exception_ptr authError(const HttpResponse& response)
{
    const int status = response.status;
    if (status == 0)
        return std::make_exception_ptr(AuthRetryableFetchException(response.networkError.toStdString(), 0));
    if (status == 502 || status == 503 || status == 504)
        return std::make_exception_ptr(
            AuthRetryableFetchException("Backend unavailable (" + std::to_string(status) + ")", status));

    const nlohmann::json body = pellum::json::parseOrDiscard(response.body.toStdString());
    if (!body.is_object())
        return std::make_exception_ptr(
            AuthUnknownException("Unexpected auth answer (" + std::to_string(status) + ")", status));

    std::string code = firstText(body, {"error_code", "code", "error"});
    std::string message = firstText(body, {"msg", "message", "error_description"});
    if (message.empty())
        message = code.empty() ? "Auth error " + std::to_string(status) : code;
    if (code == "weak_password")
        return std::make_exception_ptr(AuthWeakPasswordException(message, status, code));
    return std::make_exception_ptr(AuthApiException(message, status, code));
}

} // namespace pellum::supabase::detail
