/*
 * Converts media kinds between enum values, names, JSON lists and comma-separated text, and maps
 * MIME types to kinds. mediaModalityName is the one source of the names: the reverse lookup
 * compares against it, and both list readers end in parseMediaModalities, which drops unknown and
 * repeated names. The gate functions use a separate enum and read the flags of a collection's
 * media policy.
 */
#include "services/dorvik/models/MediaModality.h"

#include "services/collection/models/MediaPolicy.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::dorvik {

QString mediaModalityName(MediaModality modality)
{
    switch (modality) {
    case MediaModality::image: return QStringLiteral("image");
    case MediaModality::audio: return QStringLiteral("audio");
    case MediaModality::document: return QStringLiteral("document");
    }
    return {};
}

std::optional<MediaModality> mediaModalityFromName(const QString& name)
{
    // A new kind must be added to this list as well as to the switch above, or its name is not
    // read back.
    for (MediaModality m : {MediaModality::image, MediaModality::audio, MediaModality::document})
        if (mediaModalityName(m) == name)
            return m;
    return std::nullopt;
}

MediaModalities parseMediaModalities(const QJsonArray& list)
{
    MediaModalities out;
    for (const QJsonValue& item : list) {
        if (!item.isString())
            continue;
        const auto modality = mediaModalityFromName(item.toString().trimmed());
        // The search keeps the set free of repeats without sorting it, so the first mention
        // decides a kind's place.
        if (modality && std::find(out.begin(), out.end(), *modality) == out.end())
            out.push_back(*modality);
    }
    return out;
}

QString encodeMediaModalities(const MediaModalities& modalities)
{
    QStringList names;
    for (MediaModality m : modalities)
        names << mediaModalityName(m);
    return names.join(QLatin1Char(','));
}

MediaModalities decodeMediaModalities(const QString& text)
{
    QJsonArray list;
    // Splitting "" yields one empty part, which matches no name and is dropped; "audio,
    // image,audio" gives audio, then image.
    for (const QString& part : text.split(QLatin1Char(',')))
        list.append(part);
    return parseMediaModalities(list);
}

QString bareMimeType(const QString& mimeType)
{
    return mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

std::optional<MediaModality> mediaModalityFromMimeType(const QString& mimeType)
{
    const QString bare = bareMimeType(mimeType);
    if (bare.startsWith(QLatin1String("image/")))
        return MediaModality::image;
    if (bare.startsWith(QLatin1String("audio/")))
        return MediaModality::audio;
    if (bare == QLatin1String("application/pdf"))
        return MediaModality::document;
    return std::nullopt;
}

QString mediaModalityGateName(MediaModalityGate gate)
{
    switch (gate) {
    case MediaModalityGate::image: return QStringLiteral("image");
    case MediaModalityGate::audio: return QStringLiteral("audio");
    case MediaModalityGate::pdf: return QStringLiteral("pdf");
    }
    return {};
}

bool gateOpen(MediaModalityGate gate, const collection::MediaPolicy& policy)
{
    switch (gate) {
    case MediaModalityGate::image: return policy.image;
    case MediaModalityGate::audio: return policy.audio;
    case MediaModalityGate::pdf: return policy.pdf;
    }
    // A value outside the enum counts as a closed gate.
    return false;
}

} // namespace pellum::dorvik
