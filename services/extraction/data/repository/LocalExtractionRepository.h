#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "core/utils/IsoTime.h"
#include "services/database/kv/KeyValueRepository.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {

class AiRecordChangeDataAccess;
class ExtractionAgentDataAccess;
class ExtractionCoverageDataAccess;
class ExtractionRoomStateDataAccess;
class ExtractionRunDataAccess;

//! \brief The local store of extraction: the five extraction tables of app.sqlite and
//! the pull cursors kept in the app settings table "app_datas".
//!
//! One process-wide instance, made by the first `instance` (later calls ignore their
//! clock). A wipe recreates the five tables empty, removes the pull cursors, then drops
//! the instance; the next use builds a fresh one that must be initialised again.
//!
//! A pull cursor is the newest server time (to the microsecond) of one stream of one
//! workspace: the rows of a table, or the table's deletion events. It is written only by
//! the pull, inside the transaction that stores what the stream brought, so that a
//! cursor never runs ahead of the rows it stands for.
class LocalExtractionRepository : public lifecycle::Wipe, public lifecycle::Reset, public database::KeyValueRepository
{
public:
    //! The app_datas key of the cursors: one JSON object, workspace uid to stream name
    //! to ISO-8601 text.
    static constexpr const char* kPullCursorsKey = "extraction_pull_cursors";

    //! \a now fills the times that stored watch objects lack; default the system clock.
    static LocalExtractionRepository& instance(WallClock now = {});
    //! True while an instance exists (it may not be initialised).
    static bool exists();

    //! StateError before initialisation.
    ExtractionRunDataAccess& runs() const;
    AiRecordChangeDataAccess& changes() const;
    ExtractionCoverageDataAccess& coverage() const;
    ExtractionRoomStateDataAccess& roomStates() const;
    ExtractionAgentDataAccess& agents() const;

    //! The stored cursor of \a stream in \a organisation; none when there is none or the
    //! stored text does not read (the stream is then pulled whole once).
    Future<std::optional<utils::Instant>> pullCursor(QString organisation, std::string stream);
    //! Stores \a at as the cursor of \a stream unless the stored one is not earlier. Inside
    //! the caller's transaction when it holds one.
    Future<void> advancePullCursor(QString organisation, std::string stream, utils::Instant at);

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;
    std::vector<database::KvFieldBase*> fields() override { return {}; }
    Future<std::shared_ptr<database::KeyValueDataAccess>> createKvDataAccess() override;

private:
    explicit LocalExtractionRepository(WallClock now);

    Future<Json> storedCursors();

    WallClock m_now;
    std::unique_ptr<ExtractionRunDataAccess> m_runs;
    std::unique_ptr<AiRecordChangeDataAccess> m_changes;
    std::unique_ptr<ExtractionCoverageDataAccess> m_coverage;
    std::unique_ptr<ExtractionRoomStateDataAccess> m_roomStates;
    std::unique_ptr<ExtractionAgentDataAccess> m_agents;
};

} // namespace pellum::extraction
