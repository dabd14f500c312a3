/*
 * Builds the function the batch sender posts through, turning each call into one JSON request on a
 * shared HTTP client.
 */
#include "services/analytics/senders/HttpBatchPost.h"

#include "services/supabase/HttpClient.h"

namespace pellum::analytics {

namespace http_batch_post_local {

// The arguments are taken by value because the coroutine keeps its own copies: references could
// dangle once it is suspended at the await.
Future<PostAnswer> post(std::shared_ptr<supabase::HttpClient> http, QUrl url, QByteArray body,
                        std::chrono::milliseconds limit)
{
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    request.timeout = limit;
    Future<supabase::HttpResponse> sending = http->send(std::move(request));
    const supabase::HttpResponse response = co_await sending;
    co_return PostAnswer{response.status, response.networkError};
}

} // namespace http_batch_post_local

decltype(PostHogApiPorts::post) httpBatchPost(std::shared_ptr<supabase::HttpClient> http)
{
    // The lambda holds the client by shared pointer, so successive posts use the same one for as
    // long as the function exists.
    if (!http)
        http = std::make_shared<supabase::HttpClient>();
    return [http](const QUrl& url, const QByteArray& body, std::chrono::milliseconds limit) {
        return http_batch_post_local::post(http, url, body, limit);
    };
}

} // namespace pellum::analytics
