/*
 * Maps media readings to and from their table rows and adds an insert that leaves an existing row
 * alone. The mapping overrides serve the inherited table operations, while insertIfAbsent goes
 * around them with its own statement in the write queue. Both ways of writing leave out the
 * creation time, so a reading gets it only when it is read back.
 */
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"

#include "core/errors/Errors.h"
#include "services/database/Row.h"
#include "services/database/service/WriteQueue.h"

#include <QtCore/QTimeZone>

namespace pellum::dorvik {

using database::ChangeSet;
using database::Row;
using database::Value;

namespace media_reading_access {

// Drops the statement's result, so the caller of insertIfAbsent is not told whether a row was
// written; an exception still passes through.
Future<void> executed(Future<database::ExecResult> execution)
{
    co_await execution;
}

} // namespace media_reading_access

DorvikMediaReadingDataAccess::DorvikMediaReadingDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(connection, "dorvik_media_readings", "media_key"), m_connection(connection)
{
}

Future<void> DorvikMediaReadingDataAccess::insertIfAbsent(DorvikMediaReading reading)
{
    // The write turn may run after this method has returned, so the lambda owns copies of the
    // connection and the values and uses neither this object nor the parameter.
    database::ConnectionProvider connection = m_connection;
    // The order must match the column list of the statement below, as the values are bound by
    // position.
    std::vector<Value> args{reading.mediaKey, mediaModalityName(reading.kind), reading.content, reading.eventId,
                            reading.roomId};
    return connection.writeQueue().run([connection, args = std::move(args)]() {
        return media_reading_access::executed(connection()->execute(
            "INSERT OR IGNORE INTO dorvik_media_readings (media_key, kind, content, event_id, room_id) "
            "VALUES (?, ?, ?, ?, ?)",
            args));
    });
}

DorvikMediaReading DorvikMediaReadingDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    DorvikMediaReading reading;
    reading.mediaKey = row.at("media_key").toQString();
    const QString kind = row.at("kind").toQString();
    const auto modality = mediaModalityFromName(kind);
    if (!modality)
        throw FormatError("A media reading has an unknown kind: " + kind.toStdString());
    reading.kind = *modality;
    reading.content = row.at("content").toQString();
    reading.eventId = row.at("event_id").toQString();
    reading.roomId = row.at("room_id").toQString();
    // The column holds whole seconds in UTC, so a stored 90 reads as 00:01:30 on 1 January 1970.
    reading.createdAt = QDateTime::fromSecsSinceEpoch(row.at("created_at").toInt(), QTimeZone::utc());
    return reading;
}

ChangeSet DorvikMediaReadingDataAccess::domainToInsertCompanion(const DorvikMediaReading& reading) const
{
    ChangeSet values;
    values.set("media_key", reading.mediaKey)
        .set("kind", mediaModalityName(reading.kind))
        .set("content", reading.content)
        .set("event_id", reading.eventId)
        .set("room_id", reading.roomId);
    return values;
}

ChangeSet DorvikMediaReadingDataAccess::domainToUpdateCompanion(const DorvikMediaReading& reading) const
{
    // The creation time is not among these values, so an update does not set it.
    return domainToInsertCompanion(reading);
}

} // namespace pellum::dorvik
