#include "services/chat/api/BridgeApi.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/supabase/HttpClient.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::chat {

using namespace bridge_api;

namespace {

std::string whatOf(const std::optional<QString>& message)
{
    return message ? message->toStdString() : std::string("BridgeApiException");
}

//! A member's text; a member of another type in its JSON form.
QString memberText(const QJsonValue& v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

} // namespace

BridgeApiException::BridgeApiException(std::optional<QString> message)
    : RecoverableError(whatOf(message)), m_message(std::move(message))
{
}

struct BridgeApi::Request
{
    QByteArray method = "GET";
    QString path;
    std::vector<std::pair<QString, QString>> query;
    QByteArray body;
    bool withContentType = false;
    bool longPoll = false;
};

BridgeApi::BridgeApi(Dependencies dependencies, QString pathPrefix, LoginFlows builtInFlows)
    : m_deps(std::move(dependencies)), m_prefix(std::move(pathPrefix)), m_supportedLoginFlows(std::move(builtInFlows))
{
    if (!m_deps.http)
        m_deps.http = std::make_shared<supabase::HttpClient>();
}

BridgeApi::~BridgeApi()
{
    abandonDisplayAndWait();
}

std::optional<QString> BridgeApi::userId() const
{
    return m_deps.repository ? m_deps.repository().userId() : std::nullopt;
}

std::optional<QString> BridgeApi::bearerToken() const
{
    return m_deps.repository ? m_deps.repository().accessToken() : std::nullopt;
}

QString BridgeApi::pathSegment(const QString& value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw BridgeInputError("A bridge path segment cannot be empty, \".\" or \"..\"");
    // Everything outside the unreserved characters is encoded, "/", "?", "#" and "%" too.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void BridgeApi::checkPhoneNumber(const QString& identifier)
{
    static const QRegularExpression kPhone(QStringLiteral("^\\+?[0-9]+$"));
    if (!kPhone.match(identifier).hasMatch())
        throw BridgeInputError("A bridge identifier must be a phone number: an optional \"+\", then digits only");
}

QJsonObject BridgeApi::handleResponse(int status, const QByteArray& body)
{
    if (status == 200 || status == 201) {
        if (body.isEmpty())
            return {};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString why = error.error != QJsonParseError::NoError
                ? error.errorString()
                : QStringLiteral("the answer is not a JSON object");
            throw BridgeApiException(QStringLiteral("API Error: %1 - Failed to decode response body: %2").arg(status).arg(why));
        }
        return doc.object();
    }
    std::optional<QJsonObject> decoded;
    if (!body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (doc.isObject())
            decoded = doc.object();
    }
    const QString raw = QString::fromUtf8(body);
    std::optional<QString> message;
    switch (status) {
    case 400:
    case 401:
    case 500:
    case 501:
        if (decoded) {
            const QJsonValue error = decoded->value(QLatin1String("error"));
            if (!error.isUndefined() && !error.isNull())
                message = memberText(error);
        } else {
            message = raw;
        }
        qCInfo(lcChatApi).noquote() << logging::text("BRIDGE API: " + message.value_or(QString()).toStdString());
        break;
    case 404:
        if (decoded) {
            message = QStringLiteral("Not found");
            for (const char* key : {"error", "message", "detail"}) {
                const QJsonValue v = decoded->value(QLatin1String(key));
                if (!v.isUndefined() && !v.isNull()) {
                    message = memberText(v);
                    break;
                }
            }
        } else if (raw.trimmed().toLower().contains(QLatin1String("404 page not found"))) {
            message = QStringLiteral("Endpoint not found");
        } else {
            message = raw;
        }
        break;
    case 502: message = QStringLiteral("Nginx bad gateway"); break;
    case 503: message = QStringLiteral("Server unavailable"); break;
    default:
        message = QStringLiteral("Unexpected bridge response");
        qCInfo(lcChatApi).noquote() << logging::text(
            "BRIDGE API: Unexpected response: " + std::to_string(status) + " - "
            + (body.isEmpty() ? std::string("No response body") : raw.toStdString()));
        break;
    }
    throw BridgeApiException(message);
}

Future<QJsonObject> BridgeApi::send(Request request)
{
    supabase::HttpRequest http;
    http.method = request.method;
    QUrl url;
    url.setScheme(m_deps.baseUri.scheme());
    url.setHost(m_deps.baseUri.host());
    url.setPort(m_deps.baseUri.port());
    url.setPath(request.path, QUrl::StrictMode);
    QString query = QStringLiteral("user_id=") + QString::fromLatin1(QUrl::toPercentEncoding(userId().value_or(QString())));
    for (const auto& [name, value] : request.query)
        query += QLatin1Char('&') + name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    url.setQuery(query, QUrl::StrictMode);
    http.url = url;
    http.headers.emplace_back("Accept", "application/json");
    if (request.withContentType)
        http.headers.emplace_back("Content-Type", "application/json");
    if (const auto token = bearerToken())
        http.headers.emplace_back("Authorization", "Bearer " + token->toUtf8());
    http.body = request.body;
    // This frame holds the wait's abort alone (the client lets go of the request once it
    // is sent), so the wait leaves the open ones when its answer has been read, without
    // the answer touching the API, which may be gone by then.
    std::shared_ptr<std::function<void()>> abort;
    if (request.longPoll) {
        http.timeout = std::chrono::milliseconds(0);
        abort = std::make_shared<std::function<void()>>();
        http.abort = abort;
        std::erase_if(m_openWaits, [](const auto& open) { return open.expired(); });
        m_openWaits.push_back(abort);
    }
    auto client = m_deps.http;
    Future<supabase::HttpResponse> pending = client->send(std::move(http));
    const supabase::HttpResponse response = co_await pending;
    if (response.status == 0 || response.incomplete)
        throw BridgeNetworkError("Bridge request failed: " + response.networkError.toStdString());
    co_return handleResponse(response.status, response.body);
}

void BridgeApi::abandonDisplayAndWait()
{
    const auto open = std::move(m_openWaits);
    m_openWaits.clear();
    for (const auto& wait : open)
        if (const auto abort = wait.lock(); abort && *abort)
            (*abort)();
}

void BridgeApi::adoptLoginId(const LoginStep& step, const std::optional<QString>& usedLoginId)
{
    if (m_loginId != usedLoginId)
        return;
    if (step.loginId)
        m_loginId = step.loginId;
}

QString BridgeApi::activeLoginSegment() const
{
    if (!m_loginId)
        throw StateError("No active login process (loginId is null)");
    return pathSegment(*m_loginId);
}

Future<Whoami> BridgeApi::whoami()
{
    Request request;
    request.path = m_prefix + QStringLiteral("/v3/whoami");
    Future<QJsonObject> pending = send(std::move(request));
    const Whoami answer = Whoami::fromJson(co_await pending);
    if (!answer.loginFlows.empty())
        m_supportedLoginFlows.flows = answer.loginFlows;
    m_currentLoginId = answer.logins.empty() ? std::nullopt : std::optional<QString>(answer.logins.front().id);
    co_return answer;
}

Future<LoginStep> BridgeApi::startLogin(LoginFlow flow, std::optional<QString> loginId)
{
    Request request;
    request.method = "POST";
    request.path = m_prefix + QStringLiteral("/v3/login/start/") + pathSegment(flow.id);
    if (const auto id = loginId ? loginId : m_currentLoginId)
        request.query.emplace_back(QStringLiteral("login_id"), *id);
    Future<QJsonObject> pending = send(std::move(request));
    const LoginStep step = LoginStep::fromJson(co_await pending);
    if (step.loginId)
        m_loginId = step.loginId;
    co_return step;
}

Future<LoginStep> BridgeApi::submitUserInput(QString stepId, std::map<QString, QString> values)
{
    const std::optional<QString> used = m_loginId;
    Request request;
    request.method = "POST";
    request.path = m_prefix + QStringLiteral("/v3/login/step/") + activeLoginSegment() + QLatin1Char('/')
                   + pathSegment(stepId) + QStringLiteral("/user_input");
    QJsonObject body;
    for (const auto& [key, value] : values)
        body.insert(key, value);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.withContentType = true;
    Future<QJsonObject> pending = send(std::move(request));
    const LoginStep step = LoginStep::fromJson(co_await pending);
    adoptLoginId(step, used);
    co_return step;
}

Future<LoginStep> BridgeApi::displayAndWait(QString stepId)
{
    const std::optional<QString> used = m_loginId;
    Request request;
    request.method = "POST";
    request.path = m_prefix + QStringLiteral("/v3/login/step/") + activeLoginSegment() + QLatin1Char('/')
                   + pathSegment(stepId) + QStringLiteral("/display_and_wait");
    request.longPoll = true;
    Future<QJsonObject> pending = send(std::move(request));
    const LoginStep step = LoginStep::fromJson(co_await pending);
    adoptLoginId(step, used);
    co_return step;
}

Future<BridgeUser> BridgeApi::resolveIdentifier(QString identifier)
{
    checkPhoneNumber(identifier);
    Request request;
    request.path = m_prefix + QStringLiteral("/v3/resolve_identifier/") + pathSegment(identifier);
    Future<QJsonObject> pending = send(std::move(request));
    co_return BridgeUser::fromJson(co_await pending);
}

Future<BridgeUser> BridgeApi::createDirectMessage(QString identifier)
{
    checkPhoneNumber(identifier);
    Request request;
    request.method = "POST";
    request.path = m_prefix + QStringLiteral("/v3/create_dm/") + pathSegment(identifier);
    Future<QJsonObject> pending = send(std::move(request));
    co_return BridgeUser::fromJson(co_await pending);
}

Future<void> BridgeApi::logout(std::optional<QString> loginId)
{
    const auto id = loginId ? loginId : m_currentLoginId;
    if (!id)
        throw StateError("No loginId available for logout");
    Request request;
    request.method = "POST";
    request.path = m_prefix + QStringLiteral("/v3/logout/") + pathSegment(*id);
    Future<QJsonObject> pending = send(std::move(request));
    co_await pending;
}

WhatsAppBridgeApi::WhatsAppBridgeApi(Dependencies dependencies)
    : BridgeApi(std::move(dependencies), QStringLiteral("/_matrix/whatsapp"), builtInFlows())
{
}

LoginFlows WhatsAppBridgeApi::builtInFlows()
{
    return {{{QStringLiteral("QR"), QStringLiteral("Scan a QR code to pair the bridge to your WhatsApp account"),
              QStringLiteral("qr")},
             {QStringLiteral("Pairing code"),
              QStringLiteral("Input your phone number to get a pairing code, to pair the bridge to your WhatsApp account"),
              QStringLiteral("phone")}}};
}

} // namespace pellum::chat
