#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

//! \brief The Matrix power levels of a room. Immutable and shared; compares as the same
//! object only.
class RoomPowerLevels
{
public:
    struct Fields
    {
        QMap<QString, std::int64_t> userPowerLevels;
        std::int64_t usersDefault = 0;
        std::int64_t eventsDefault = 0;
        std::int64_t stateDefault = 50;
        std::optional<std::int64_t> kickThreshold;
        std::optional<std::int64_t> banThreshold;
        std::optional<std::int64_t> redactThreshold;
        std::optional<std::int64_t> messageLevel;   //!< "m.room.message"
        std::optional<std::int64_t> reactionLevel;  //!< "m.reaction"
        std::optional<std::int64_t> redactionLevel; //!< "m.room.redaction"
    };

    explicit RoomPowerLevels(QString roomId);
    RoomPowerLevels(QString roomId, Fields fields) : m_roomId(std::move(roomId)), m(std::move(fields)) {}
    RoomPowerLevels(const RoomPowerLevels&) = delete;
    RoomPowerLevels& operator=(const RoomPowerLevels&) = delete;

    //! Reads the stored document: the object under "power_levels", or the object itself
    //! when that key is absent or null. Numbers are truncated towards zero. A field of the
    //! wrong type (a level given as text, "users" not an object) is dropped with a warning
    //! line and keeps its default, so one foreign document cannot hide a room.
    static std::shared_ptr<const RoomPowerLevels> fromJson(const QString& roomId, const QJsonObject& json);
    //! fromJson() of the stored text; text that is not a JSON object gives the defaults,
    //! with a warning line.
    static std::shared_ptr<const RoomPowerLevels> fromJsonText(const QString& roomId, const QString& text);

    //! {"power_levels": {…}} with only the values that differ from the defaults.
    QJsonObject toJson() const;
    //! "RoomPowerLevels(roomId: …, users: <count>)".
    QString toString() const;

    //! The user's own level, else users_default.
    std::int64_t getUserLevel(const QString& userId) const
    {
        return m.userPowerLevels.value(userId, m.usersDefault);
    }
    //! Whether \a level may redact other members' events: at least the redaction event's
    //! level (else events_default) and at least "redact" (else 50).
    bool canRedactOthers(std::int64_t level) const
    {
        return level >= m.redactionLevel.value_or(m.eventsDefault) && level >= m.redactThreshold.value_or(50);
    }

    const QString& roomId() const { return m_roomId; }
    const Fields& fields() const { return m; }
    const QMap<QString, std::int64_t>& userPowerLevels() const { return m.userPowerLevels; }
    std::int64_t usersDefault() const { return m.usersDefault; }
    std::int64_t eventsDefault() const { return m.eventsDefault; }
    std::int64_t stateDefault() const { return m.stateDefault; }
    const std::optional<std::int64_t>& kickThreshold() const { return m.kickThreshold; }
    const std::optional<std::int64_t>& banThreshold() const { return m.banThreshold; }
    const std::optional<std::int64_t>& redactThreshold() const { return m.redactThreshold; }
    const std::optional<std::int64_t>& messageLevel() const { return m.messageLevel; }
    const std::optional<std::int64_t>& reactionLevel() const { return m.reactionLevel; }
    const std::optional<std::int64_t>& redactionLevel() const { return m.redactionLevel; }

private:
    QString m_roomId;
    Fields m;
};

using RoomPowerLevelsPtr = std::shared_ptr<const RoomPowerLevels>;

} // namespace pellum::chat
