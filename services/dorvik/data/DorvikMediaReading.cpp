/*
 * Writes a media reading as JSON with its content and as a one-line text without it.
 */
#include "services/dorvik/data/DorvikMediaReading.h"

namespace pellum::dorvik {

QJsonObject DorvikMediaReading::toJson() const
{
    // A reading that has not come from the database has no valid time, which is written as null.
    return QJsonObject{{QStringLiteral("mediaKey"), mediaKey},
                       {QStringLiteral("kind"), mediaModalityName(kind)},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("eventId"), eventId},
                       {QStringLiteral("roomId"), roomId},
                       {QStringLiteral("createdAt"), createdAt.isValid() ? QJsonValue(createdAt.toMSecsSinceEpoch()) : QJsonValue()}};
}

QString DorvikMediaReading::toString() const
{
    // One arg call fills all markers in a single pass; chained calls would take the "%2" of a
    // "%2F" in a media URL for a marker.
    return QStringLiteral("DorvikMediaReading(mediaKey: %1, kind: %2, eventId: %3, roomId: %4, createdAt: %5)")
        .arg(mediaKey, mediaModalityName(kind), eventId, roomId, createdAt.toUTC().toString(Qt::ISODate));
}

} // namespace pellum::dorvik
