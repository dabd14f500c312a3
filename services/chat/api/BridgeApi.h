#pragma once

#include "core/async/Future.h"
#include "core/errors/Errors.h"
#include "services/chat/api/response/BridgeResponses.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::supabase {
class HttpClient;
} // namespace pellum::supabase

namespace pellum::chat {

class ChatRepository;

//! \brief An error answer of the bridge. Callers classify it by its text ("not found",
//! "bad gateway", ...); some answers carry no message at all.
class BridgeApiException : public RecoverableError
{
public:
    explicit BridgeApiException(std::optional<QString> message);
    const std::optional<QString>& message() const { return m_message; }

private:
    std::optional<QString> m_message;
};

//! No HTTP answer came, or its body broke off; also a request its caller abandoned.
class BridgeNetworkError : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

//! An identifier or id that cannot be sent, refused before any request.
class BridgeInputError : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

//! \brief The HTTP client of a bridge's provisioning API, reached on the homeserver under
//! the network's path prefix. Every request names the stored Matrix user and carries its
//! access token.
//!
//! Ids and identifiers go into the path as one percent-encoded segment each; empty, "."
//! and ".." are refused, and identifiers must be phone numbers (an optional "+", then
//! digits), so nothing typed or synced can steer a request to another endpoint.
class BridgeApi
{
public:
    struct Dependencies
    {
        //! Read before every use of the stored token or user id.
        std::function<ChatRepository&()> repository;
        //! Only scheme, host and port are used; every request sets its own path and query.
        QUrl baseUri;
        std::shared_ptr<supabase::HttpClient> http;
    };

    BridgeApi(Dependencies dependencies, QString pathPrefix, bridge_api::LoginFlows builtInFlows);
    virtual ~BridgeApi();
    BridgeApi(const BridgeApi&) = delete;
    BridgeApi& operator=(const BridgeApi&) = delete;

    const QUrl& baseUri() const { return m_deps.baseUri; }
    const QString& pathPrefix() const { return m_prefix; }
    std::optional<QString> userId() const;
    std::optional<QString> bearerToken() const;

    const bridge_api::LoginFlows& supportedLoginFlows() const { return m_supportedLoginFlows; }
    const std::optional<QString>& currentLoginId() const { return m_currentLoginId; }
    const std::optional<QString>& loginId() const { return m_loginId; }

    //! Also updates the offered login flows and the current login id.
    Future<bridge_api::Whoami> whoami();
    Future<bridge_api::LoginStep> startLogin(bridge_api::LoginFlow flow, std::optional<QString> loginId = std::nullopt);
    Future<bridge_api::LoginStep> submitUserInput(QString stepId, std::map<QString, QString> values);
    //! A long poll with no time limit of its own; `abandonDisplayAndWait` ends it.
    Future<bridge_api::LoginStep> displayAndWait(QString stepId);
    //! Aborts the display-and-wait requests still open: they fail with BridgeNetworkError.
    void abandonDisplayAndWait();
    Future<bridge_api::BridgeUser> resolveIdentifier(QString identifier);
    Future<bridge_api::BridgeUser> createDirectMessage(QString identifier);
    Future<void> logout(std::optional<QString> loginId = std::nullopt);

    //! The decoded answer of a success status, else the bridge's error as BridgeApiException.
    static QJsonObject handleResponse(int status, const QByteArray& body);
    //! \a value as one path segment; BridgeInputError for "", "." and "..".
    static QString pathSegment(const QString& value);
    //! BridgeInputError unless \a identifier is an optional "+" followed by digits.
    static void checkPhoneNumber(const QString& identifier);

private:
    struct Request;

    Future<QJsonObject> send(Request request);
    //! The login id the request used, read before it went out.
    void adoptLoginId(const bridge_api::LoginStep& step, const std::optional<QString>& usedLoginId);
    QString activeLoginSegment() const;

    Dependencies m_deps;
    QString m_prefix;
    bridge_api::LoginFlows m_supportedLoginFlows;
    std::optional<QString> m_currentLoginId;
    std::optional<QString> m_loginId;
    //! The aborts of the display-and-wait requests; one expires when its request's answer
    //! has been read.
    std::vector<std::weak_ptr<std::function<void()>>> m_openWaits;
};

//! \brief The provisioning API of the WhatsApp bridge, under "/_matrix/whatsapp". The
//! bridge accounts' model holds the program's one instance.
class WhatsAppBridgeApi : public BridgeApi
{
public:
    explicit WhatsAppBridgeApi(Dependencies dependencies);

    //! The built-in flows: "QR" (id "qr") and "Pairing code" (id "phone").
    static bridge_api::LoginFlows builtInFlows();
};

} // namespace pellum::chat
