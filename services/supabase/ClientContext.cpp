#include "services/supabase/ClientContext.h"

namespace pellum::supabase {

QUrl ClientContext::url(const QByteArray& path, const QByteArray& encodedQuery) const
{
    QByteArray base = baseUrl.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    QByteArray full = base + path;
    if (!encodedQuery.isEmpty())
        full += '?' + encodedQuery;
    return QUrl::fromEncoded(full, QUrl::StrictMode);
}

void ClientContext::addAuthHeaders(HttpRequest& request) const
{
    const std::optional<std::string> token = accessToken ? accessToken() : std::nullopt;
    request.headers.emplace_back("apikey", QByteArray::fromStdString(anonKey));
    const std::string bearer = token.value_or(anonKey);
    if (!bearer.empty())
        request.headers.emplace_back("Authorization", "Bearer " + QByteArray::fromStdString(bearer));
}

QByteArray encodeComponent(const std::string& text)
{
    return QByteArray::fromStdString(text).toPercentEncoding();
}

} // namespace pellum::supabase
