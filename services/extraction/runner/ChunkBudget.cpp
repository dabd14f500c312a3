/*
 * Estimates what messages will cost as prompt text by adding fixed amounts to the text length, so
 * no media has to be opened. ChunkBuilder compares these sums with its size limits.
 */
#include "services/extraction/runner/ChunkBudget.h"

#include "services/location/utils/GeoFinder.h"

namespace pellum::extraction {

using chat::ChatContentType;

// With images enabled, an image event with 40 characters of content and one place tag costs 40 +
// 120 + 80 + 1000 = 1240; with images disabled it costs 240.
std::int64_t ChunkBudget::estimateEvent(const chat::ChatEvent& event, const collection::MediaPolicy& policy)
{
    std::int64_t size = event.content().size() + kPerMessage;
    size += kPerPlaceTag * location::GeoFinder::countTags(event);
    switch (event.contentType()) {
    case ChatContentType::image:
        if (policy.image)
            size += kImage;
        break;
    case ChatContentType::audio:
        if (policy.audio)
            size += kAudio;
        break;
    case ChatContentType::file:
        if (policy.pdf && isPdf(event))
            size += kPdf;
        break;
    default:
        break;
    }
    return size;
}

std::int64_t ChunkBudget::estimate(std::span<const chat::ChatEvent> events, const collection::MediaPolicy& policy)
{
    std::int64_t sum = 0;
    for (const auto& e : events)
        sum += estimateEvent(e, policy);
    return sum;
}

bool ChunkBudget::isPdf(const chat::ChatEvent& event)
{
    const auto& info = event.mediaInfo();
    // A MIME type settles the answer alone; the file name is consulted only without one. With
    // neither, the name is empty and the result false.
    if (info && info->mimetype())
        return info->mimetype()->toLower().contains(QLatin1String("pdf"));
    const QString name = info && info->fileName() ? info->fileName()->toLower() : QString();
    return name.endsWith(QLatin1String(".pdf"));
}

} // namespace pellum::extraction
