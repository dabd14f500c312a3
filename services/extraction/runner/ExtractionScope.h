#pragma once

#include "core/utils/IsoTime.h"

#include <optional>

namespace pellum::extraction {

//! What a launch reads; every caller reads rooms.
enum class ExtractionScopeKind { rooms };

//! \brief What a launch reads: the kind, an upper bound for message times and whether
//! stretches already read are read again.
struct ExtractionScope
{
    ExtractionScopeKind kind = ExtractionScopeKind::rooms;
    //! Messages up to this time; none for no upper bound.
    std::optional<utils::Instant> boundary;
    //! Read again what coverage already holds.
    bool reprocess = false;

    bool operator==(const ExtractionScope&) const = default;
};

} // namespace pellum::extraction
