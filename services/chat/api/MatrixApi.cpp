#include "services/chat/api/MatrixApi.h"

#include "core/config/AppConfig.h"
#include "core/errors/Errors.h"
#include "services/chat/api/MatrixException.h"
#include "services/supabase/HttpClient.h"

#include <QtCore/QJsonDocument>

namespace pellum::chat {

namespace {

std::optional<QString> textField(const QJsonObject& o, const char* key)
{
    const auto v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

QUrl configuredHomeserverUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("PELLUM_HOMESERVER_URL");
    if (!fromEnvironment.isEmpty())
        return QUrl(fromEnvironment);
    return QUrl(QString::fromStdString(config::AppConfig::homeserverUrl()));
}

MatrixApi::MatrixApi(QUrl baseAddress, TokenSource token, std::shared_ptr<supabase::HttpClient> http)
    : m_base(std::move(baseAddress)), m_token(std::move(token)), m_http(std::move(http))
{
    if (!m_http)
        m_http = std::make_shared<supabase::HttpClient>();
}

MatrixApi::~MatrixApi() = default;

std::map<QByteArray, QByteArray> MatrixApi::headers() const
{
    std::map<QByteArray, QByteArray> h;
    if (const auto token = m_token())
        h.emplace("Authorization", "Bearer " + token->toUtf8());
    return h;
}

Future<AuthResponse> MatrixApi::authenticate(QString loginToken, DeviceInfo device)
{
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = m_base.resolved(QUrl(QStringLiteral("/_matrix/client/v3/login")));
    // A login never carries the old token.
    request.headers.emplace_back("Content-Type", "application/json");
    QJsonObject body{{QStringLiteral("type"), QStringLiteral("org.matrix.login.jwt")},
                     {QStringLiteral("token"), loginToken},
                     {QStringLiteral("initial_device_display_name"),
                      device.deviceName + QStringLiteral(" (") + device.platform + QStringLiteral(")")}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    Future<supabase::HttpResponse> pending = m_http->send(std::move(request));
    const supabase::HttpResponse response = co_await pending;
    if (response.status == 0 || response.incomplete)
        throw MatrixNetworkError("Homeserver login: " + response.networkError.toStdString());
    const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
    AuthResponse auth;
    auth.accessToken = textField(reply, "access_token");
    auth.userId = textField(reply, "user_id");
    auth.deviceId = textField(reply, "device_id");
    auth.error = textField(reply, "error");
    auth.success = auth.accessToken.has_value();
    co_return auth;
}

Future<QJsonObject> MatrixApi::call(QByteArray method, QString path, QByteArray body, const char* what)
{
    supabase::HttpRequest request;
    request.method = std::move(method);
    request.url = m_base.resolved(QUrl(path));
    for (const auto& [name, value] : headers())
        request.headers.emplace_back(name, value);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    Future<supabase::HttpResponse> pending = m_http->send(std::move(request));
    const supabase::HttpResponse response = co_await pending;
    if (response.status == 0 || response.incomplete)
        throw MatrixNetworkError(std::string("Homeserver ") + what + ": " + response.networkError.toStdString());
    if (response.status != 200)
        throw MatrixException::fromResponse(response.status, response.body);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw FormatError(std::string("The homeserver's ") + what + " reply is no JSON object");
    co_return doc.object();
}

Future<QJsonObject> MatrixApi::whoAmI()
{
    return call("GET", QStringLiteral("/_matrix/client/v3/account/whoami"), {}, "whoami");
}

namespace {

QString displayNamePath(const QString& userId)
{
    return QStringLiteral("/_matrix/client/v3/profile/") + QString::fromLatin1(QUrl::toPercentEncoding(userId))
           + QStringLiteral("/displayname");
}

} // namespace

Future<std::optional<QString>> MatrixApi::displayName(QString userId)
{
    std::optional<QString> name;
    try {
        Future<QJsonObject> reply = call("GET", displayNamePath(userId), {}, "profile");
        name = textField(co_await reply, "displayname");
    } catch (const MatrixException& e) {
        // A profile without a name is answered with "not found".
        if (e.statusCode() != 404)
            throw;
    }
    co_return name;
}

Future<void> MatrixApi::setDisplayName(QString userId, QString name)
{
    const QJsonObject body{{QStringLiteral("displayname"), name}};
    Future<QJsonObject> reply =
        call("PUT", displayNamePath(userId), QJsonDocument(body).toJson(QJsonDocument::Compact), "profile");
    co_await reply;
}

} // namespace pellum::chat
