/*
 * Wires one shared ClientContext to an HTTP client, the backend address and an auth client whose
 * session supplies the access token. Construction is private and incomplete by itself: create also
 * awaits the auth client's initialisation before handing the client out.
 */
#include "services/supabase/SupabaseClient.h"

#include "core/errors/Errors.h"

namespace pellum::supabase {

SupabaseClient::SupabaseClient(Options options) : m_context(std::make_shared<ClientContext>())
{
    const QUrl url(QString::fromStdString(options.url));
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw ArgumentError("Not a backend address: " + options.url);
    if (!options.secretStore)
        throw ArgumentError("The backend client needs a secret store for its session");
    m_context->http = std::make_shared<HttpClient>();
    m_context->baseUrl = url;
    m_context->anonKey = options.anonKey;
    m_auth = std::make_shared<AuthClient>(m_context, options.secretStore, options.sessionKey);
    // The context outlives this client when a handle still holds it. The weak pointer keeps the
    // callback from prolonging the auth client's life; once that is gone, the callback answers no
    // token, as when signed out.
    std::weak_ptr<AuthClient> weak = m_auth;
    m_context->accessToken = [weak]() -> std::optional<std::string> {
        auto auth = weak.lock();
        if (!auth || !auth->currentSession())
            return std::nullopt;
        return auth->currentSession()->accessToken;
    };
}

Future<std::shared_ptr<SupabaseClient>> SupabaseClient::create(Options options)
{
    std::shared_ptr<SupabaseClient> client(new SupabaseClient(std::move(options)));
    co_await client->m_auth->initialize();
    co_return client;
}

} // namespace pellum::supabase
