#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QString>

#include <vector>

namespace pellum::extraction {

//! \brief One closed stretch of time: both ends belong to it.
//!
//! Instants carry microseconds while message times carry milliseconds, so neighbouring
//! ranges are exactly one millisecond apart: what remains before a cover ends one
//! millisecond before it, what remains after it begins one millisecond after it.
struct ExtractionRange
{
    static constexpr std::chrono::milliseconds kStep{1};

    utils::Instant from{};
    utils::Instant to{};

    //! `to` before `from`. A range of one instant is not empty: it holds that instant's messages.
    bool isEmpty() const { return to < from; }
    //! Whether the two share an instant.
    bool meets(const ExtractionRange& other) const { return !(other.to < from) && !(to < other.from); }
    //! What of this range lies outside every one of \a covers, in order, without empty pieces.
    std::vector<ExtractionRange> subtract(const std::vector<ExtractionRange>& covers) const;
    //! Sorted and disjoint: overlapping ranges and ranges one millisecond apart merge.
    static std::vector<ExtractionRange> unite(std::vector<ExtractionRange> ranges);

    bool operator==(const ExtractionRange& other) const = default;
    //! "ExtractionRange(<from>..<to>)", each end as UTC ISO-8601 text.
    QString toString() const;
};

//! Why a room gave no window.
enum class ExtractionSkipReason {
    //! Coverage holds every stretch the room's collections want.
    covered,
    //! What is uncovered holds no message, or every collection starts after the room's range.
    empty,
    //! Another run holds the room's lease.
    leased,
};

//! "covered", "empty", "leased".
QString name(ExtractionSkipReason reason);

//! \brief A room that produced no window, and why.
struct ExtractionSkip
{
    QString roomId;
    ExtractionSkipReason reason = ExtractionSkipReason::empty;

    bool operator==(const ExtractionSkip& other) const = default;
    //! "ExtractionSkip(<room>, <reason>)".
    QString toString() const;
};

//! \brief What a scope resolution yields: windows in room order (within a room in time
//! order) and the rooms that gave none.
struct ExtractionPlan
{
    std::vector<ExtractionWindow> windows;
    std::vector<ExtractionSkip> skips;

    //! "ExtractionPlan(<windows> windows, <skips> skipped)".
    QString toString() const;
};

} // namespace pellum::extraction
