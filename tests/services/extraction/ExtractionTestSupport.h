#pragma once

#include "core/async/Clock.h"
#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionJson.h"

#include <nlohmann/json.hpp>

#include <string>

namespace pellum::test {

//! The instant of an ISO-8601 text (fails the test when it does not parse).
utils::Instant iso(const std::string& text);

//! A wall clock that starts at \a start and moves with a FakeClock, so tests move "now"
//! by advancing virtual time.
class MovingWallClock
{
public:
    explicit MovingWallClock(utils::Instant start) : m_start(start) {}

    utils::Instant now() const;
    extraction::WallClock clock() const
    {
        return [this] { return now(); };
    }
    async::FakeClock& fake() { return m_fake; }

private:
    utils::Instant m_start;
    async::FakeClock m_fake;
};

//! The golden JSON file \a name of this folder's golden/ (PELLUM_UPDATE_GOLDENS=1 writes
//! \a actual into it first).
extraction::Json golden(const std::string& name, const extraction::Json& actual);
//! The golden JSON file \a name as it stands.
extraction::Json readGolden(const std::string& name);

} // namespace pellum::test
