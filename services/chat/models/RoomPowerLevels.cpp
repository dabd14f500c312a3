/*
 * Converts a room's power levels between JSON and an immutable shared object. fromJsonText parses
 * the text and passes the object to fromJson, which unwraps it and reads the numbers through
 * LevelReader. toJson writes the wrapped form and leaves out values equal to the defaults, so
 * reading its result again gives the same levels. The room id is not part of the JSON; the caller
 * supplies it.
 */
#include "services/chat/models/RoomPowerLevels.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/models/LenientJson_p.h"

#include <QtCore/QJsonDocument>

#include <cmath>

namespace pellum::chat {

namespace {

//! A level: any number, truncated towards zero; none for anything else.
std::optional<std::int64_t> level(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers are taken exactly; only what asInteger refuses is truncated, so 50.9 becomes
    // 50 and -1.5 becomes -1.
    if (auto i = detail::asInteger(value))
        return i;
    const double d = std::trunc(value.toDouble());
    // Doubles with a fraction are always smaller than 2^53, so this turns away whole numbers too
    // large for 64 bits, such as 1e300, before the cast.
    if (!std::isfinite(d) || d < -9007199254740992.0 || d > 9007199254740992.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Used in place of LenientJson::integer because that one refuses fractions, which count as levels
// here.
class LevelReader
{
public:
    LevelReader(const QJsonObject& object, const QString& what) : m_object(object), m_what(what) {}

    std::optional<std::int64_t> read(const QString& key) const
    {
        const auto v = m_object.value(key);
        // Null is passed over without a log line; fromJson relies on this and logs null user
        // entries itself.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        auto result = level(v);
        if (!result)
            warn(key);
        return result;
    }
    void warn(const QString& key) const
    {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT ROOMS: ignored \"" + key.toStdString() + "\" in "
                                                        + m_what.toStdString() + ": expected a number");
    }

private:
    // Both are held by value, since fromJson passes names that are temporaries and end with the
    // constructing statement.
    QJsonObject m_object;
    QString m_what;
};

// An absent, null or wrongly typed field gives an empty object, so every read from it ends in a
// default or none. LenientJson has logged the wrong type by then.
QJsonObject subObject(const detail::LenientJson& in, const QString& key)
{
    return in.object(key).value_or(QJsonObject());
}

} // namespace

RoomPowerLevels::RoomPowerLevels(QString roomId) : m_roomId(std::move(roomId))
{
}

std::shared_ptr<const RoomPowerLevels> RoomPowerLevels::fromJson(const QString& roomId, const QJsonObject& json)
{
    const QString what = QStringLiteral("power levels of room ") + roomId;
    const detail::LenientJson outer(json, what);
    // Both the bare content and content wrapped in "power_levels" are accepted. A wrapper of the
    // wrong type, say a number, does not fall back to the outer object: it counts as empty and
    // gives the defaults.
    const QJsonValue wrapped = json.value(QStringLiteral("power_levels"));
    const QJsonObject content = (wrapped.isUndefined() || wrapped.isNull()) ? json : subObject(outer, QStringLiteral("power_levels"));
    const detail::LenientJson in(content, what);
    const LevelReader levels(content, what);

    Fields f;
    const QJsonObject users = subObject(in, QStringLiteral("users"));
    const LevelReader userLevels(users, QStringLiteral("user levels of room ") + roomId);
    // A user whose level cannot be read stays out of the map instead of getting 0, which leaves
    // the room's users_default free to differ.
    for (auto it = users.begin(); it != users.end(); ++it)
        if (const auto value = userLevels.read(it.key()))
            f.userPowerLevels.insert(it.key(), *value);
        else if (it.value().isNull())
            userLevels.warn(it.key());
    f.usersDefault = levels.read(QStringLiteral("users_default")).value_or(0);
    f.eventsDefault = levels.read(QStringLiteral("events_default")).value_or(0);
    f.stateDefault = levels.read(QStringLiteral("state_default")).value_or(50);
    // The thresholds and event levels stay none when absent, so that "not set" remains distinct
    // from an explicit 0.
    f.kickThreshold = levels.read(QStringLiteral("kick"));
    f.banThreshold = levels.read(QStringLiteral("ban"));
    f.redactThreshold = levels.read(QStringLiteral("redact"));
    const QJsonObject events = subObject(in, QStringLiteral("events"));
    const LevelReader eventLevels(events, QStringLiteral("event levels of room ") + roomId);
    // Levels of other event types are not kept, so toJson cannot write them back.
    f.messageLevel = eventLevels.read(QStringLiteral("m.room.message"));
    f.reactionLevel = eventLevels.read(QStringLiteral("m.reaction"));
    f.redactionLevel = eventLevels.read(QStringLiteral("m.room.redaction"));
    return std::make_shared<const RoomPowerLevels>(roomId, std::move(f));
}

std::shared_ptr<const RoomPowerLevels> RoomPowerLevels::fromJsonText(const QString& roomId, const QString& text)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON that is not an object, such as "[]", takes this path too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT ROOMS: power levels of room " + roomId.toStdString()
                                                        + " are not a JSON object; using the defaults");
        return std::make_shared<const RoomPowerLevels>(roomId);
    }
    return fromJson(roomId, doc.object());
}

QJsonObject RoomPowerLevels::toJson() const
{
    QJsonObject content;
    // The cast matters where std::int64_t is long, as on 64-bit Linux: QJsonValue has no
    // constructor for long, and the call would be ambiguous.
    auto put = [&content](const char* key, std::int64_t value) {
        content.insert(QLatin1String(key), static_cast<qint64>(value));
    };
    if (!m.userPowerLevels.isEmpty()) {
        QJsonObject users;
        for (auto it = m.userPowerLevels.begin(); it != m.userPowerLevels.end(); ++it)
            users.insert(it.key(), static_cast<qint64>(it.value()));
        content.insert(QStringLiteral("users"), users);
    }
    // The values left out here must match the defaults in fromJson (0, 0 and 50). If only one side
    // changed, an omitted level would be read back as a different number.
    if (m.usersDefault != 0)
        put("users_default", m.usersDefault);
    if (m.eventsDefault != 0)
        put("events_default", m.eventsDefault);
    if (m.stateDefault != 50)
        put("state_default", m.stateDefault);
    // Written whenever set, even at 0, because leaving it out would read back as none.
    if (m.kickThreshold)
        put("kick", *m.kickThreshold);
    if (m.banThreshold)
        put("ban", *m.banThreshold);
    if (m.redactThreshold)
        put("redact", *m.redactThreshold);
    QJsonObject events;
    if (m.messageLevel)
        events.insert(QStringLiteral("m.room.message"), static_cast<qint64>(*m.messageLevel));
    if (m.reactionLevel)
        events.insert(QStringLiteral("m.reaction"), static_cast<qint64>(*m.reactionLevel));
    if (m.redactionLevel)
        events.insert(QStringLiteral("m.room.redaction"), static_cast<qint64>(*m.redactionLevel));
    if (!events.isEmpty())
        content.insert(QStringLiteral("events"), events);
    // The wrapper is written even around empty content, and fromJson unwraps it again.
    return QJsonObject{{QStringLiteral("power_levels"), content}};
}

QString RoomPowerLevels::toString() const
{
    // Shows how many users have a level of their own, not who they are.
    return QStringLiteral("RoomPowerLevels(roomId: ") + m_roomId + QStringLiteral(", users: ")
        + QString::number(m.userPowerLevels.size()) + QLatin1Char(')');
}

} // namespace pellum::chat
