#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "core/utils/IsoTime.h"
#include "services/database/kv/KeyValueRepository.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::database {
class DatabaseService;
}

namespace pellum::extraction {

class AiRecordChangeDataAccess;
class ExtractionAgentDataAccess;
class ExtractionCoverageDataAccess;
class ExtractionRoomStateDataAccess;
class ExtractionRunDataAccess;

//! \brief The local store of extraction: the five extraction tables of app.sqlite and
//! the pull cursors kept in the app settings table "app_datas".
//!
//! Held by the extraction repository, which builds it. A wipe recreates the five tables
//! empty, removes the pull cursors, then resets this one: its holder lets it go and the
//! next use builds a fresh one that must be initialised again.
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

    //! Opens its tables in the database \a database gives. \a now fills the times that
    //! stored watch objects lack; default the system clock. \a database and \a retire, which
    //! `reset` calls, are required: an unset one fails the construction.
    LocalExtractionRepository(std::function<database::DatabaseService&()> database, WallClock now,
                              std::function<void(const LocalExtractionRepository*)> retire);
    ~LocalExtractionRepository() override;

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

    //! Retires this one through its port; the holder's next use builds a fresh one.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;
    std::vector<database::KvFieldBase*> fields() override { return {}; }
    Future<std::shared_ptr<database::KeyValueDataAccess>> createKvDataAccess() override;

private:
    Future<Json> storedCursors();

    std::function<database::DatabaseService&()> m_database;
    WallClock m_now;
    std::function<void(const LocalExtractionRepository*)> m_retire;
    std::unique_ptr<ExtractionRunDataAccess> m_runs;
    std::unique_ptr<AiRecordChangeDataAccess> m_changes;
    std::unique_ptr<ExtractionCoverageDataAccess> m_coverage;
    std::unique_ptr<ExtractionRoomStateDataAccess> m_roomStates;
    std::unique_ptr<ExtractionAgentDataAccess> m_agents;
};

} // namespace pellum::extraction
