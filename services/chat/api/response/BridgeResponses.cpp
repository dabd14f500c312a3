#include "services/chat/api/response/BridgeResponses.h"

#include "core/errors/Errors.h"

#include <QtCore/QJsonArray>

#include <array>

namespace pellum::chat::bridge_api {

namespace {

[[noreturn]] void missing(const char* key, const char* type)
{
    throw FormatError(std::string("Bridge answer: '") + key + "' must be " + type);
}

QString requiredText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        missing(key, "a string");
    return v.toString();
}

QJsonObject requiredObject(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isObject())
        missing(key, "an object");
    return v.toObject();
}

QJsonArray requiredList(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isArray())
        missing(key, "a list");
    return v.toArray();
}

bool isAbsent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isString())
        missing(key, "a string when present");
    return v.toString();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isObject())
        missing(key, "an object when present");
    return v.toObject();
}

std::optional<QJsonArray> optionalList(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isArray())
        missing(key, "a list when present");
    return v.toArray();
}

template<typename T>
std::vector<T> objectsOf(const QJsonArray& list, const char* key)
{
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            missing(key, "a list of objects");
        out.push_back(T::fromJson(v.toObject()));
    }
    return out;
}

void put(QJsonObject& json, const char* key, const std::optional<QString>& value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

constexpr std::array kAllEvents = {LoginStateEvent::connecting,     LoginStateEvent::connected,
                                   LoginStateEvent::transientDisconnect, LoginStateEvent::badCredentials,
                                   LoginStateEvent::loggedOut,      LoginStateEvent::unknownError};

QString displayTypeText(DisplayAndWaitType type)
{
    switch (type) {
    case DisplayAndWaitType::qr: return QStringLiteral("qr");
    case DisplayAndWaitType::code: return QStringLiteral("code");
    case DisplayAndWaitType::unknown: break;
    }
    return QStringLiteral("unknown");
}

} // namespace

LoginFlow LoginFlow::fromJson(const QJsonObject& json)
{
    return {requiredText(json, "name"), requiredText(json, "description"), requiredText(json, "id")};
}

QJsonObject LoginFlow::toJson() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("description"), description}, {QStringLiteral("id"), id}};
}

QJsonObject LoginFlows::toJson() const
{
    QJsonArray list;
    for (const auto& flow : flows)
        list.append(flow.toJson());
    return {{QStringLiteral("flows"), list}};
}

QString loginStateEventText(LoginStateEvent event)
{
    switch (event) {
    case LoginStateEvent::connecting: return QStringLiteral("CONNECTING");
    case LoginStateEvent::connected: return QStringLiteral("CONNECTED");
    case LoginStateEvent::transientDisconnect: return QStringLiteral("TRANSIENT_DISCONNECT");
    case LoginStateEvent::badCredentials: return QStringLiteral("BAD_CREDENTIALS");
    case LoginStateEvent::loggedOut: return QStringLiteral("LOGGED_OUT");
    case LoginStateEvent::unknownError: return QStringLiteral("UNKNOWN_ERROR");
    }
    return QStringLiteral("CONNECTING");
}

LoginStateEvent loginStateEventFromString(const QString& text)
{
    if (text.isEmpty())
        return LoginStateEvent::connected;
    for (auto event : kAllEvents)
        if (loginStateEventText(event) == text)
            return event;
    return LoginStateEvent::connecting;
}

LoginState LoginState::fromJson(const QJsonObject& json)
{
    LoginState s;
    s.stateEvent = loginStateEventFromString(requiredText(json, "state_event"));
    const QJsonValue ts = json.value(QLatin1String("timestamp"));
    if (!ts.isDouble() || ts.toDouble() != static_cast<double>(ts.toInteger()))
        missing("timestamp", "an integer");
    s.timestamp = ts.toInteger();
    s.error = optionalText(json, "error");
    s.message = optionalText(json, "message");
    s.reason = optionalText(json, "reason");
    s.info = optionalObject(json, "info").value_or(QJsonObject());
    return s;
}

QJsonObject LoginState::toJson() const
{
    QJsonObject json{{QStringLiteral("state_event"), loginStateEventText(stateEvent)},
                     {QStringLiteral("timestamp"), static_cast<qint64>(timestamp)}};
    put(json, "error", error);
    put(json, "message", message);
    put(json, "reason", reason);
    json.insert(QStringLiteral("info"), info);
    return json;
}

LoginProfile LoginProfile::fromJson(const QJsonObject& json)
{
    return {optionalText(json, "phone"), optionalText(json, "email"), optionalText(json, "username"),
            optionalText(json, "name"), optionalText(json, "avatar")};
}

QJsonObject LoginProfile::toJson() const
{
    QJsonObject json;
    put(json, "phone", phone);
    put(json, "email", email);
    put(json, "username", username);
    put(json, "name", name);
    put(json, "avatar", avatar);
    return json;
}

Login Login::fromJson(const QJsonObject& json)
{
    Login l;
    l.state = LoginState::fromJson(requiredObject(json, "state"));
    l.id = requiredText(json, "id");
    l.name = requiredText(json, "name");
    l.profile = LoginProfile::fromJson(requiredObject(json, "profile"));
    l.spaceRoom = optionalText(json, "space_room");
    return l;
}

QJsonObject Login::toJson() const
{
    QJsonObject json{{QStringLiteral("state"), state.toJson()},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("profile"), profile.toJson()}};
    put(json, "space_room", spaceRoom);
    return json;
}

WhoamiNetwork WhoamiNetwork::fromJson(const QJsonObject& json)
{
    WhoamiNetwork n{requiredText(json, "displayname"), requiredText(json, "network_url"),
                    requiredText(json, "network_icon")};
    requiredText(json, "network_id");
    return n;
}

Whoami Whoami::fromJson(const QJsonObject& json)
{
    Whoami w;
    w.network = WhoamiNetwork::fromJson(requiredObject(json, "network"));
    w.loginFlows = objectsOf<LoginFlow>(requiredList(json, "login_flows"), "login_flows");
    requiredText(json, "homeserver");
    w.bridgeBot = requiredText(json, "bridge_bot");
    w.commandPrefix = requiredText(json, "command_prefix");
    w.managementRoom = optionalText(json, "management_room");
    w.logins = objectsOf<Login>(requiredList(json, "logins"), "logins");
    return w;
}

DisplayAndWaitStep DisplayAndWaitStep::fromJson(const QJsonObject& json)
{
    DisplayAndWaitStep s;
    const QString type = optionalText(json, "type").value_or(QString()).toLower();
    s.type = type == QLatin1String("qr")     ? DisplayAndWaitType::qr
             : type == QLatin1String("code") ? DisplayAndWaitType::code
                                             : DisplayAndWaitType::unknown;
    s.data = optionalText(json, "data");
    s.imageUrl = optionalText(json, "image_url");
    return s;
}

QJsonObject DisplayAndWaitStep::toJson() const
{
    QJsonObject json{{QStringLiteral("type"), displayTypeText(type)}};
    put(json, "data", data);
    put(json, "image_url", imageUrl);
    return json;
}

InputField InputField::fromJson(const QJsonObject& json)
{
    InputField f;
    f.id = requiredText(json, "id");
    f.label = f.id;
    for (const char* key : {"label", "name"}) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!isAbsent(v)) {
            f.label = v.isString() ? v.toString() : v.toVariant().toString();
            break;
        }
    }
    f.type = requiredText(json, "type");
    const QJsonValue required = json.value(QLatin1String("required"));
    if (!isAbsent(required) && !required.isBool())
        missing("required", "a boolean when present");
    f.required = required.toBool(false);
    f.placeholder = optionalText(json, "placeholder");
    if (!f.placeholder)
        f.placeholder = optionalText(json, "description");
    return f;
}

QJsonObject InputField::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("label"), label},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("required"), required}};
    put(json, "placeholder", placeholder);
    return json;
}

UserInputStep UserInputStep::fromJson(const QJsonObject& json)
{
    UserInputStep s;
    if (const auto list = optionalList(json, "fields"))
        s.fields = objectsOf<InputField>(*list, "fields");
    return s;
}

QJsonObject UserInputStep::toJson() const
{
    QJsonArray list;
    for (const auto& field : fields)
        list.append(field.toJson());
    return {{QStringLiteral("fields"), list}};
}

CookiesStep CookiesStep::fromJson(const QJsonObject& json)
{
    return {optionalText(json, "url"), optionalText(json, "instructions")};
}

QJsonObject CookiesStep::toJson() const
{
    QJsonObject json;
    put(json, "url", url);
    put(json, "instructions", instructions);
    return json;
}

LoginStep LoginStep::fromJson(const QJsonObject& json)
{
    LoginStep s;
    s.type = requiredText(json, "type");
    if (const auto o = optionalObject(json, "display_and_wait"))
        s.displayAndWait = DisplayAndWaitStep::fromJson(*o);
    if (const auto o = optionalObject(json, "user_input"))
        s.userInput = UserInputStep::fromJson(*o);
    if (const auto o = optionalObject(json, "cookies"))
        s.cookies = CookiesStep::fromJson(*o);
    s.loginId = optionalText(json, "login_id");
    s.stepId = optionalText(json, "step_id");
    s.instructions = optionalText(json, "instructions");
    return s;
}

QJsonObject LoginStep::toJson() const
{
    QJsonObject json{{QStringLiteral("type"), type}};
    if (displayAndWait)
        json.insert(QStringLiteral("display_and_wait"), displayAndWait->toJson());
    if (userInput)
        json.insert(QStringLiteral("user_input"), userInput->toJson());
    if (cookies)
        json.insert(QStringLiteral("cookies"), cookies->toJson());
    put(json, "login_id", loginId);
    put(json, "step_id", stepId);
    put(json, "instructions", instructions);
    return json;
}

BridgeUser BridgeUser::fromJson(const QJsonObject& json)
{
    BridgeUser u;
    u.id = requiredText(json, "id");
    u.name = optionalText(json, "name");
    u.avatarUrl = optionalText(json, "avatar_url");
    if (const auto list = optionalList(json, "identifiers")) {
        for (const QJsonValue& v : *list) {
            if (!v.isString())
                missing("identifiers", "a list of strings");
            u.identifiers.append(v.toString());
        }
    }
    u.mxid = optionalText(json, "mxid");
    u.dmRoomMxid = optionalText(json, "dm_room_mxid");
    return u;
}

QJsonObject BridgeUser::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id}};
    put(json, "name", name);
    put(json, "avatar_url", avatarUrl);
    json.insert(QStringLiteral("identifiers"), QJsonArray::fromStringList(identifiers));
    put(json, "mxid", mxid);
    put(json, "dm_room_mxid", dmRoomMxid);
    return json;
}

} // namespace pellum::chat::bridge_api
