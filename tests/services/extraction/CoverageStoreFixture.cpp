/*
 * Prepares a database with collections and data access objects for the coverage tests, and records
 * the SQL statements that run. The chat fixture adds room members and events on a connection of
 * its own. Both SetUp methods build on their base's, and both TearDown methods undo their own part
 * before calling it.
 */
#include "tests/services/extraction/CoverageStoreFixture.h"

#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

using namespace extraction;
using database::Value;

utils::Instant atMillis(std::int64_t millis)
{
    return utils::Instant(std::chrono::milliseconds(millis));
}

// Event ids derive from the edges: from 1000 to 2000 gives "$e1000" and "$e2000", so segments
// meeting at one time share that event id. Edges are in milliseconds, processedSeconds in seconds.
// The result is still a Make, so a test can change it before store().
ExtractionCoverage::Make segment(const QString& room, std::int64_t from, std::int64_t to,
                                 ExtractionCoverageStatus status, std::int64_t processedSeconds)
{
    ExtractionCoverage::Make make;
    make.collection = QStringLiteral("c1");
    make.organisation = QStringLiteral("org-1");
    make.roomId = room;
    make.fromTs = atMillis(from);
    make.fromEventId = QStringLiteral("$e%1").arg(from);
    make.toTs = atMillis(to);
    make.toEventId = QStringLiteral("$e%1").arg(to);
    make.status = status;
    make.processedAt = utils::Instant(std::chrono::seconds(processedSeconds));
    make.createdAt = utils::Instant(std::chrono::seconds(1700000000));
    return make;
}

CoverageStoreTest::CoverageStoreTest() = default;
// Destroying the unique_ptr members needs their complete types, which this file includes.
CoverageStoreTest::~CoverageStoreTest() = default;

void CoverageStoreTest::SetUp()
{
    ExtractionStoreTest::SetUp();
    // A fatal failure in the base returns only from the base's SetUp, so without this check the
    // code below would go on without a usable database.
    if (HasFatalFailure())
        return;
    // Two collections share org-1 and the third belongs to org-2, which lets tests tell filtering
    // by collection from filtering by organisation.
    for (const auto& [uid, org] : {std::pair{"c1", "org-1"}, std::pair{"c2", "org-1"}, std::pair{"c3", "org-2"}}) {
        query("INSERT INTO collections (uid, organisation, prefix, name, description) VALUES (?, ?, 'OR', ?, '')",
              {Value(uid), Value(org), Value(std::string("Collection ") + uid)});
    }
    m_coverage = std::make_unique<ExtractionCoverageDataAccess>(m_database->appConnection());
    m_states = std::make_unique<ExtractionRoomStateDataAccess>(m_database->appConnection());
    // Installed last, so the inserts above are not recorded.
    m_database->database().connection().setStatementObserver(
        [this](const database::Statement& statement) { m_seen.push_back(statement); });
}

void CoverageStoreTest::TearDown()
{
    // TearDown also runs after a failed SetUp, when there may be no database. The observer
    // captures this fixture and is removed before m_seen goes away.
    if (m_database)
        m_database->database().connection().setStatementObserver(nullptr);
    m_coverage.reset();
    m_states.reset();
    ExtractionStoreTest::TearDown();
}

ChatCoverageStoreTest::ChatCoverageStoreTest() = default;
ChatCoverageStoreTest::~ChatCoverageStoreTest() = default;

void ChatCoverageStoreTest::SetUp()
{
    CoverageStoreTest::SetUp();
    if (HasFatalFailure())
        return;
    m_connection = connection()();
    m_members = std::make_unique<chat::ChatRoomMemberDataAccess>(*m_connection, [] { return QStringLiteral("org-1"); });
    // Members are reached through a callable that dereferences m_members when called, so TearDown
    // drops the events first, then the members, then the connection.
    m_events = std::make_unique<chat::ChatEventDataAccess>(
        *m_connection, [this]() -> chat::ChatRoomMemberDataAccess& { return *m_members; });
}

void ChatCoverageStoreTest::TearDown()
{
    m_events.reset();
    m_members.reset();
    m_connection.reset();
    CoverageStoreTest::TearDown();
}

void CoverageStoreTest::seedRun(const QString& uid, const QString& organisation)
{
    query("INSERT INTO extraction_runs (uid, organisation, started_at) VALUES (?, ?, 1700000000)",
          {Value(uid), Value(organisation)});
}

void CoverageStoreTest::store(ExtractionCoverage::Make make)
{
    await(m_coverage->insert(ExtractionCoverage(std::move(make))));
}

std::vector<database::Statement> CoverageStoreTest::takeStatements()
{
    std::vector<database::Statement> seen = std::move(m_seen);
    // A moved-from vector has an unspecified state; clearing it makes the next call return only
    // later statements.
    m_seen.clear();
    return seen;
}

} // namespace pellum::test
