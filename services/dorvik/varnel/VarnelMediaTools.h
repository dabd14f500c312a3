#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::dorvik::varnel {

//! \brief What the assistant's media reads reach: the download of a message's medium and
//! the AI service's three readings.
struct VarnelMediaReads
{
    //! The bytes of \a event's medium; raises when it cannot be downloaded.
    std::function<Future<QByteArray>(chat::ChatEvent event)> download;
    std::function<Future<QString>(QByteArray bytes, std::optional<QString> caption, QString mimeType)> describeImage;
    std::function<Future<QString>(QByteArray bytes, double seconds, QString mimeType)> transcribeAudio;
    std::function<Future<QString>(QByteArray bytes, std::optional<QString> caption, std::optional<QString> fileName)>
        readDocument;
};

//! \brief The assistant's readings of chat media: a photo described, a voice note
//! transcribed, a document read. A reading that succeeded is kept in the media cache; a
//! failure is answered as a sentence for the model and not kept.
class VarnelMediaTools
{
public:
    VarnelMediaTools() = delete;

    //! The kind look_at files \a event's medium under: "photos", "voice_notes" or
    //! "documents"; none for a message without a file to look inside (a text, a video).
    static std::optional<QString> kindOf(const chat::ChatEvent& event);
    //! The reading of \a event's medium, the cached one when \a cache holds it; an empty
    //! text for a message without a file to look inside.
    static Future<QString> read(VarnelMediaCache cache, VarnelMediaReads reads, chat::ChatEvent event);
};

} // namespace pellum::dorvik::varnel
