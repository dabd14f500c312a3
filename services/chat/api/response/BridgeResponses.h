#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat::bridge_api {

//! \brief The answers of the bridge's provisioning API.
//!
//! `fromJson` fails with FormatError when a required member is missing or has another JSON
//! type; optional members may be missing or null. Every type but `Whoami` and its network
//! description writes itself back with the same keys, absent optional members left out.

struct LoginFlow
{
    QString name;
    QString description;
    QString id;

    static LoginFlow fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    bool operator==(const LoginFlow&) const = default;
};

struct LoginFlows
{
    std::vector<LoginFlow> flows;

    //! Written as {"flows": [...]}.
    QJsonObject toJson() const;
    bool operator==(const LoginFlows&) const = default;
};

//! The state of a login as the bridge reports it. Same texts as the account states, but
//! an empty text means connected and a text must match exactly (case counts).
enum class LoginStateEvent {
    connecting,
    connected,
    transientDisconnect,
    badCredentials,
    loggedOut,
    unknownError,
};

QString loginStateEventText(LoginStateEvent event);
LoginStateEvent loginStateEventFromString(const QString& text);

struct LoginState
{
    LoginStateEvent stateEvent = LoginStateEvent::connecting;
    std::int64_t timestamp = 0;
    std::optional<QString> error;
    std::optional<QString> message;
    std::optional<QString> reason;
    //! An empty object when the bridge sent none.
    QJsonObject info;

    static LoginState fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

struct LoginProfile
{
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> avatar;

    static LoginProfile fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

struct Login
{
    LoginState state;
    QString id;
    QString name;
    LoginProfile profile;
    std::optional<QString> spaceRoom;

    static Login fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

//! The network description of a whoami answer.
struct WhoamiNetwork
{
    QString displayname;
    QString networkUrl;
    QString networkIcon;

    static WhoamiNetwork fromJson(const QJsonObject& json);
};

struct Whoami
{
    WhoamiNetwork network;
    std::vector<LoginFlow> loginFlows;
    QString bridgeBot;
    QString commandPrefix;
    std::optional<QString> managementRoom;
    std::vector<Login> logins;

    static Whoami fromJson(const QJsonObject& json);
};

enum class DisplayAndWaitType {
    qr,
    code,
    unknown,
};

struct DisplayAndWaitStep
{
    DisplayAndWaitType type = DisplayAndWaitType::unknown;
    //! The content of the QR code, or the pairing code.
    std::optional<QString> data;
    std::optional<QString> imageUrl;

    static DisplayAndWaitStep fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

struct InputField
{
    QString id;
    //! The first present of `label`, `name` and `id`.
    QString label;
    QString type;
    bool required = false;
    //! `placeholder`, else `description`.
    std::optional<QString> placeholder;

    static InputField fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

struct UserInputStep
{
    std::vector<InputField> fields;

    static UserInputStep fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

struct CookiesStep
{
    std::optional<QString> url;
    std::optional<QString> instructions;

    static CookiesStep fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

//! One step of a login: "display_and_wait", "user_input", "cookies" or e.g. "complete".
struct LoginStep
{
    QString type;
    std::optional<DisplayAndWaitStep> displayAndWait;
    std::optional<UserInputStep> userInput;
    std::optional<CookiesStep> cookies;
    std::optional<QString> loginId;
    std::optional<QString> stepId;
    std::optional<QString> instructions;

    static LoginStep fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

//! A network user as the bridge resolves an identifier.
struct BridgeUser
{
    QString id;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    QStringList identifiers;
    //! Present when the identifier is reachable on the network.
    std::optional<QString> mxid;
    //! The direct chat with the user, when one exists.
    std::optional<QString> dmRoomMxid;

    static BridgeUser fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

} // namespace pellum::chat::bridge_api
