/*
 * Builds the HTTP requests for the objects of one bucket and turns failed answers into exceptions.
 * Each operation checks its paths first, fills an HttpRequest with the URL and auth headers,
 * awaits the shared HTTP client, and passes the answer through throwIfFailed before using it.
 * Object paths travel either percent-encoded in the URL or as plain text in a JSON body.
 */
#include "services/supabase/StorageClient.h"

#include "core/json/BoundedJson.h"

#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"

#include <nlohmann/json.hpp>

namespace pellum::supabase {

using nlohmann::json;

namespace {

// Splits the path at "/" and refuses it if one segment is empty, a dot segment, or holds a
// backslash or NUL. A leading, trailing or doubled slash therefore fails too.
void checkPath(const std::string& path)
{
    if (path.empty())
        throw ArgumentError("Empty storage path");
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash is noticed: for "a/" the second round
    // starts at 2, finds an empty segment and throws. For "a/b" start goes 0, 2, 4 and the loop
    // ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos
            || segment.find('\0') != std::string::npos)
            throw ArgumentError("Not a storage path: " + path);
        start = end + 1;
    }
}

QByteArray encodePath(const std::string& path)
{
    // Segments are encoded one at a time so that the separators stay as slashes: "a b/c" becomes
    // "a%20b/c".
    QByteArray out;
    for (const QByteArray& segment : QByteArray::fromStdString(path).split('/'))
        out += (out.isEmpty() ? "" : "/") + segment.toPercentEncoding();
    return out;
}

void throwIfFailed(const HttpResponse& response)
{
    if (response.ok())
        return;
    // Status 0 means no answer came, so there is no body to read and the transport's own error
    // text is used.
    if (response.status == 0)
        throw BackendNetworkError(response.networkError.toStdString());
    // The error body is optional help: when it is not a JSON object, the message with the status
    // stays and the code is empty.
    const json body = pellum::json::parseOrDiscard(response.body.toStdString());
    std::string message = "Storage request failed with status " + std::to_string(response.status);
    std::string code;
    if (body.is_object()) {
        if (body.contains("message") && body["message"].is_string())
            message = body["message"].get<std::string>();
        if (body.contains("error") && body["error"].is_string())
            code = body["error"].get<std::string>();
    }
    throw StorageException(message, response.status, code);
}

} // namespace

StorageBucket::StorageBucket(std::shared_ptr<ClientContext> context, std::string bucket)
    : m_context(std::move(context)), m_bucket(std::move(bucket))
{
    // The member is checked because the parameter has been moved from. checkPath alone would
    // accept "photos/2024", so the slash test after it limits the name to one segment.
    checkPath(m_bucket);
    if (m_bucket.find('/') != std::string::npos)
        throw ArgumentError("Not a bucket name: " + m_bucket);
}

QByteArray StorageBucket::objectPath(const std::string& path) const
{
    checkPath(path);
    return "/storage/v1/object/" + encodeComponent(m_bucket) + "/" + encodePath(path);
}

Future<std::string> StorageBucket::upload(const std::string& path, QByteArray data, const std::string& contentType,
                                          bool upsert, const std::string& cacheControl) const
{
    // The coroutine holds its own reference to the context, so the context outlives the wait even
    // if this bucket handle is destroyed meanwhile.
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request;
    request.method = "POST";
    request.url = context->url(objectPath(path));
    context->addAuthHeaders(request);
    request.headers.emplace_back("Content-Type", QByteArray::fromStdString(contentType));
    request.headers.emplace_back("x-upsert", upsert ? "true" : "false");
    // A value of "3600" is sent as "max-age=3600"; an empty one sends no header.
    if (!cacheControl.empty())
        request.headers.emplace_back("cache-control", "max-age=" + QByteArray::fromStdString(cacheControl));
    request.body = std::move(data);
    const HttpResponse response = co_await context->http->send(std::move(request));
    throwIfFailed(response);
    // A successful status is not enough: without a text "Key" there is nothing to return, and the
    // upload is reported as a FormatError although the backend accepted the request.
    const json body = pellum::json::parseOrDiscard(response.body.toStdString());
    if (!body.is_object() || !body.contains("Key") || !body["Key"].is_string())
        throw FormatError("Storage answer without \"Key\"");
    co_return body["Key"].get<std::string>();
}

Future<QByteArray> StorageBucket::download(const std::string& path) const
{
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request;
    request.url = context->url(objectPath(path));
    context->addAuthHeaders(request);
    const HttpResponse response = co_await context->http->send(std::move(request));
    throwIfFailed(response);
    co_return response.body;
}

Future<void> StorageBucket::downloadTo(const std::string& path, std::function<void(const QByteArray&)> onChunk) const
{
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request;
    request.url = context->url(objectPath(path));
    context->addAuthHeaders(request);
    request.onChunk = std::move(onChunk);
    const HttpResponse response = co_await context->http->send(std::move(request));
    // This test comes before throwIfFailed, which lets every ok status pass; an ok answer other
    // than 200 is not accepted as the whole object.
    if (response.ok() && response.status != 200)
        throw StorageException("Storage download answered status " + std::to_string(response.status), response.status);
    throwIfFailed(response);
    // A body can break off after a good status, which throwIfFailed does not notice, so the flag
    // is tested separately.
    if (response.incomplete)
        throw BackendNetworkError("Storage download broke off: " + response.networkError.toStdString());
}

Future<void> StorageBucket::remove(const std::vector<std::string>& paths) const
{
    // All paths are checked before anything is sent, so one bad path means that no file is
    // removed.
    for (const auto& p : paths)
        checkPath(p);
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request;
    request.method = "DELETE";
    request.url = context->url("/storage/v1/object/" + encodeComponent(m_bucket));
    context->addAuthHeaders(request);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(json{{"prefixes", paths}}.dump());
    const HttpResponse response = co_await context->http->send(std::move(request));
    throwIfFailed(response);
}

Future<void> StorageBucket::move(const std::string& from, const std::string& to) const
{
    checkPath(from);
    checkPath(to);
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request;
    request.method = "POST";
    request.url = context->url("/storage/v1/object/move");
    context->addAuthHeaders(request);
    request.headers.emplace_back("Content-Type", "application/json");
    // Both keys go with one bucketId, so a move stays inside this bucket. They are JSON text here,
    // not part of a URL, and are not percent-encoded.
    request.body = QByteArray::fromStdString(
        json{{"bucketId", m_bucket}, {"sourceKey", from}, {"destinationKey", to}}.dump());
    const HttpResponse response = co_await context->http->send(std::move(request));
    throwIfFailed(response);
}

} // namespace pellum::supabase
