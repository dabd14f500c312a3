#pragma once

#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace pellum::dorvik {

//! \brief The text a model produced for one media item of a chat (a description, a
//! transcript or a document's text), kept so the item is not read twice.
struct DorvikMediaReading
{
    //! The event's media URL, or the event id when it has none.
    QString mediaKey;
    MediaModality kind = MediaModality::image;
    QString content;
    QString eventId;
    QString roomId;
    //! Filled by the database when the row is inserted; whole seconds.
    QDateTime createdAt;

    //! {"mediaKey", "kind" (the name), "content", "eventId", "roomId", "createdAt"
    //! (milliseconds since the epoch)}.
    QJsonObject toJson() const;
    //! "DorvikMediaReading(mediaKey: …, kind: …, eventId: …, roomId: …, createdAt: …)";
    //! the content is left out, as it is chat data.
    QString toString() const;

    bool operator==(const DorvikMediaReading& other) const = default;
};

} // namespace pellum::dorvik
