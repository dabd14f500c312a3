#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/extraction/runner/FileRuns.h"

#include <cstdint>
#include <span>

namespace pellum::extraction {

//! \brief The size of messages as prompt text, in characters, without reading media:
//! the text's UTF-16 length plus 120, 80 per place tag, and a fixed surcharge for each
//! kind of media the policy reads.
struct ChunkBudget
{
    static constexpr std::int64_t kPerMessage = 120;
    static constexpr std::int64_t kPerPlaceTag = 80;
    static constexpr std::int64_t kImage = 1000;
    static constexpr std::int64_t kAudio = 600;
    static constexpr std::int64_t kPdf = 6000;

    static std::int64_t estimateEvent(const chat::ChatEvent& event, const collection::MediaPolicy& policy);
    //! The sum of estimateEvent.
    static std::int64_t estimate(std::span<const chat::ChatEvent> events, const collection::MediaPolicy& policy);
    //! With a MIME type, the type holds "pdf" in any case; without one, the file name ends
    //! in ".pdf" in any case. A generic binary type with a ".pdf" name is no PDF.
    static bool isPdf(const chat::ChatEvent& event);
};

} // namespace pellum::extraction
