#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::collection {
struct MediaPolicy;
}

namespace pellum::dorvik {

//! The media kinds that models read, in this order; the name is the wire and storage form.
enum class MediaModality { image, audio, document };

//! An ordered set of media kinds: no kind twice, in the order they were added.
using MediaModalities = std::vector<MediaModality>;

//! "image", "audio", "document".
QString mediaModalityName(MediaModality modality);
//! The kind named exactly \a name (letter case counts); none for another text.
std::optional<MediaModality> mediaModalityFromName(const QString& name);

//! The known names of \a list, each trimmed, in order and without repeats; items that
//! are not texts and unknown names are skipped.
MediaModalities parseMediaModalities(const QJsonArray& list);
//! The names joined by ",".
QString encodeMediaModalities(const MediaModalities& modalities);
//! \a text split at "," and parsed; "" gives the empty set.
MediaModalities decodeMediaModalities(const QString& text);

//! The text before the first ";", trimmed, in lower case.
QString bareMimeType(const QString& mimeType);
//! `image` for "image/...", `audio` for "audio/...", `document` for "application/pdf"
//! (of the bare type); none otherwise.
std::optional<MediaModality> mediaModalityFromMimeType(const QString& mimeType);

//! The media kinds a collection's media policy lets through, in this order.
enum class MediaModalityGate { image, audio, pdf };

//! "image", "audio", "pdf".
QString mediaModalityGateName(MediaModalityGate gate);
//! Whether \a policy's flag of the gate's name is set.
bool gateOpen(MediaModalityGate gate, const collection::MediaPolicy& policy);

} // namespace pellum::dorvik
