#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellum::extraction {

//! \brief Keeps chunks within the model's budget: long windows are cut into pieces at
//! natural breaks, and windows are packed into chunks.
//!
//! Every piece holds at least one message, however large, so cutting always advances.
//! Pure functions over values; nothing here reads storage.
struct ChunkBuilder
{
    //! The size a piece aims at.
    static constexpr std::int64_t kTarget = 40000;
    //! The size beyond which a burst of files is split after all.
    static constexpr std::int64_t kHardLimit = 64000;
    //! The most windows one chunk holds.
    static constexpr std::size_t kMaxWindows = 12;

    //! The pieces of \a window, in order: none for a window without messages, the window
    //! itself when it estimates at most kTarget, else loaded pieces of about kTarget each,
    //! ended before a long pause in their last third and never inside a burst of files
    //! (unless keeping it whole passes kHardLimit) or between messages of one time.
    static std::vector<ExtractionWindow> cut(ExtractionWindow window, const collection::MediaPolicy& policy);
    //! The windows with messages in chunks of at most kTarget and kMaxWindows windows, in
    //! order; a window larger than kTarget forms a chunk of its own. A planned window
    //! counts its estimate.
    static std::vector<ExtractionChunk> pack(std::vector<ExtractionWindow> windows,
                                             const collection::MediaPolicy& policy);

    //! The index after the largest pause (the first of equal ones) among the gaps before
    //! the messages of the last third of the proposed piece of \a n messages: a pause is
    //! at least an hour in a group chat, four hours in a direct chat. None when n < 2 or no
    //! gap qualifies.
    static std::optional<std::size_t> sessionCut(std::span<const chat::ChatEvent> events, std::size_t n, bool isGroup);
    //! The piece length that keeps the burst at the cut in one piece: its start when the
    //! burst does not begin the piece, else its end, unless the messages up to its end
    //! estimate more than kHardLimit.
    static std::size_t clearOfBursts(std::span<const chat::ChatEvent> events, std::size_t n,
                                     const collection::MediaPolicy& policy);
    //! The cut that keeps messages of one time together: moved back to the first of the
    //! run of equal times at the cut, or, when that run begins the list, forward past it.
    static std::size_t clearOfTies(std::span<const chat::ChatEvent> events, std::size_t n);
    //! One sender, the second less than 180 s after the first, and either of them a file.
    static bool joined(const chat::ChatEvent& first, const chat::ChatEvent& second);
};

} // namespace pellum::extraction
