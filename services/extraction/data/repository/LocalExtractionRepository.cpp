/*
 * Builds the five extraction table accessors over the app database and keeps the pull cursors as
 * one JSON text in the key-value store. Initialisation opens the database, then the key-value
 * store, and only then creates the accessors; until that point the getters throw. A wipe recreates
 * the tables through those same accessors, drops the cursors and ends by handing this object to
 * the retire port. Both cursor methods go through storedCursors, which turns a missing or
 * unreadable text into an empty object, so bad text costs a full pull and not an error.
 */
#include "services/extraction/data/repository/LocalExtractionRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/database/kv/KeyValueDataAccess.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"
#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"
#include "services/extraction/data/tables/ExtractionAgentDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
#include "services/extraction/data/tables/ExtractionRunDataAccess.h"

#include <nlohmann/json.hpp>

namespace pellum::extraction {

namespace local_extraction_repository {

template<typename T>
T& initialised(const std::unique_ptr<T>& member, const char* name)
{
    if (!member)
        throw StateError(std::string("LocalExtractionRepository: ") + name + " is used before initialisation");
    return *member;
}

} // namespace local_extraction_repository

namespace ler = local_extraction_repository;

// Only stores the ports. The database function is first called during initialisation, so the
// service it gives need not be ready when this object is built.
LocalExtractionRepository::LocalExtractionRepository(std::function<database::DatabaseService&()> database,
                                                     WallClock now,
                                                     std::function<void(const LocalExtractionRepository*)> retire)
    : Wipe("LocalExtractionRepository"), m_database(std::move(database)),
      m_now(now ? std::move(now) : systemWallClock()), m_retire(std::move(retire))
{
    // Checks the members because the parameters have already been moved from here.
    requirePorts("LocalExtractionRepository", {{"database", bool(m_database)}, {"retire", bool(m_retire)}});
}

// Defaulted here and not in the header, where the accessor types are only forward declared:
// unique_ptr needs the complete type to delete its object.
LocalExtractionRepository::~LocalExtractionRepository() = default;

void LocalExtractionRepository::reset()
{
    m_retire(this);
}

ExtractionRunDataAccess& LocalExtractionRepository::runs() const
{
    return ler::initialised(m_runs, "runs");
}

AiRecordChangeDataAccess& LocalExtractionRepository::changes() const
{
    return ler::initialised(m_changes, "changes");
}

ExtractionCoverageDataAccess& LocalExtractionRepository::coverage() const
{
    return ler::initialised(m_coverage, "coverage");
}

ExtractionRoomStateDataAccess& LocalExtractionRepository::roomStates() const
{
    return ler::initialised(m_roomStates, "roomStates");
}

ExtractionAgentDataAccess& LocalExtractionRepository::agents() const
{
    return ler::initialised(m_agents, "agents");
}

Future<std::shared_ptr<database::KeyValueDataAccess>> LocalExtractionRepository::createKvDataAccess()
{
    database::ConnectionProvider connection = m_database().appConnection();
    // Taken in its own statement because the next line moves the connection away, and the order in
    // which call arguments are evaluated is not fixed.
    auto writeTurn = connection.writeQueue().turnPort();
    co_return std::make_shared<database::AppDataAccess>(std::move(connection), writeTurn);
}

Future<void> LocalExtractionRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    co_await open;
    // A second initialisation would replace accessors that callers may still hold by reference
    // from the getters, so one that is already set is enough to refuse.
    if (m_runs || m_changes || m_coverage || m_roomStates || m_agents)
        throw StateError("LocalExtractionRepository: the data accesses are already assigned");
    // Runs before the accessors are assigned: if it throws, all five stay unset, the getters keep
    // throwing, and a later attempt still passes the check above.
    Future<void> kv = initKv();
    co_await kv;
    m_runs = std::make_unique<ExtractionRunDataAccess>(service.appConnection());
    m_changes = std::make_unique<AiRecordChangeDataAccess>(service.appConnection());
    m_coverage = std::make_unique<ExtractionCoverageDataAccess>(service.appConnection());
    m_roomStates = std::make_unique<ExtractionRoomStateDataAccess>(service.appConnection());
    m_agents = std::make_unique<ExtractionAgentDataAccess>(service.appConnection(), m_now);
}

Future<void> LocalExtractionRepository::onWipe()
{
    // The changes and the coverage name runs, so they go first; the cursors go with the
    // rows, or the next pull would take the emptied tables for up to date.
    Future<void> changes = this->changes().recreate();
    // Each recreate is awaited before the next one starts, which is what keeps the order. An
    // exception ends the wipe at that step, and reset is then not reached.
    co_await changes;
    Future<void> coverage = this->coverage().recreate();
    co_await coverage;
    Future<void> states = roomStates().recreate();
    co_await states;
    Future<void> runs = this->runs().recreate();
    co_await runs;
    Future<void> agents = this->agents().recreate();
    co_await agents;
    Future<void> cursors = writeKv(kPullCursorsKey, std::nullopt);
    co_await cursors;
    // Must stay last: the holder lets this object go through the retire port, so no member may be
    // used afterwards.
    reset();
}

Future<Json> LocalExtractionRepository::storedCursors()
{
    Future<std::optional<QString>> read = readKv<QString>(kPullCursorsKey);
    const std::optional<QString> stored = co_await read;
    if (!stored)
        co_return Json::object();
    // With exceptions off, broken text gives a discarded value, which is not an object. The one
    // check below therefore covers both broken text and valid JSON of another kind, such as a
    // list.
    Json parsed = Json::parse(stored->toStdString(), nullptr, false);
    if (!parsed.is_object()) {
        qCWarning(lcExtractionData).noquote() << logging::text("unreadable pull cursors, pulling everything again");
        co_return Json::object();
    }
    co_return parsed;
}

Future<std::optional<utils::Instant>> LocalExtractionRepository::pullCursor(QString organisation, std::string stream)
{
    Future<Json> read = storedCursors();
    const Json cursors = co_await read;
    const auto org = cursors.find(organisation.toStdString());
    // A workspace entry of the wrong kind counts as no cursor. With {"w1": {"s": "<time>"}}
    // stored, w1 and s give the time, while w2, or w1 with another stream, gives none.
    if (org == cursors.end() || !org->is_object())
        co_return std::nullopt;
    const auto at = org->find(stream);
    if (at == org->end() || !at->is_string())
        co_return std::nullopt;
    co_return utils::parseIsoTime(at->get<std::string>());
}

// Reads the whole cursor object, changes one entry and writes the whole object back, so the
// cursors of other streams and workspaces are kept as they were read.
Future<void> LocalExtractionRepository::advancePullCursor(QString organisation, std::string stream, utils::Instant at)
{
    Future<Json> read = storedCursors();
    Json cursors = co_await read;
    // The index operator adds a null entry for an unknown workspace; the check below turns that,
    // or a value of another kind, into an empty object.
    Json& org = cursors[organisation.toStdString()];
    if (!org.is_object())
        org = Json::object();
    if (const auto stored = org.find(stream); stored != org.end() && stored->is_string()) {
        // Compared as instants and not as text. With 12:00 stored, 11:59 and 12:00 write nothing
        // and 12:01 is stored; a stored text that is not a time is overwritten.
        const std::optional<utils::Instant> before = utils::parseIsoTime(stored->get<std::string>());
        if (before && *before >= at)
            co_return;
    }
    org[stream] = utils::isoTimeText(at);
    Future<void> written = writeKv(kPullCursorsKey, database::KvValue(QString::fromStdString(cursors.dump())));
    co_await written;
}

} // namespace pellum::extraction
