#include "services/supabase/FunctionsClient.h"

#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"

#include <algorithm>
#include <cctype>

namespace pellum::supabase {

namespace {

HttpRequest functionRequest(const ClientContext& context, const std::string& name, const nlohmann::json& body,
                            std::chrono::milliseconds timeout)
{
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    if (!plain)
        throw ArgumentError("Not a function name: " + name);
    HttpRequest request;
    request.method = "POST";
    request.url = context.url("/functions/v1/" + encodeComponent(name));
    request.timeout = timeout;
    context.addAuthHeaders(request);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    return request;
}

void throwIfFailed(const HttpResponse& response)
{
    if (response.status == 0)
        throw BackendNetworkError(response.networkError.toStdString());
    if (!response.ok())
        throw FunctionsException(response.body.isEmpty() ? "Edge function failed" : response.body.toStdString(),
                                 response.status);
}

} // namespace

Future<FunctionResponse> FunctionsClient::invoke(const std::string& name, const nlohmann::json& body,
                                                 std::chrono::milliseconds timeout) const
{
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request = functionRequest(*context, name, body, timeout);
    const HttpResponse response = co_await context->http->send(std::move(request));
    throwIfFailed(response);
    co_return FunctionResponse{response.status, response.header("Content-Type").toStdString(), response.body};
}

Future<int> FunctionsClient::invokeStreaming(const std::string& name, const nlohmann::json& body,
                                             std::function<void(const QByteArray&)> onChunk,
                                             std::chrono::milliseconds timeout) const
{
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request = functionRequest(*context, name, body, timeout);
    request.onChunk = std::move(onChunk);
    const HttpResponse response = co_await context->http->send(std::move(request));
    throwIfFailed(response);
    co_return response.status;
}

} // namespace pellum::supabase
