#pragma once

#include "core/utils/IsoTime.h"
#include "services/database/Statement.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "tests/services/extraction/ExtractionStoreFixture.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace pellum::chat {
class ChatEventDataAccess;
class ChatRoomMemberDataAccess;
} // namespace pellum::chat

namespace pellum::database {
class Connection;
} // namespace pellum::database

namespace pellum::extraction {
class ExtractionCoverageDataAccess;
class ExtractionRoomStateDataAccess;
} // namespace pellum::extraction

namespace pellum::test {

//! The instant \a millis after the epoch.
utils::Instant atMillis(std::int64_t millis);

//! A done segment of org-1, collection c1, from \a from to \a to (milliseconds), with
//! event ids made from the times and processed at \a processedSeconds.
extraction::ExtractionCoverage::Make segment(const QString& room, std::int64_t from, std::int64_t to,
                                             extraction::ExtractionCoverageStatus status =
                                                 extraction::ExtractionCoverageStatus::done,
                                             std::int64_t processedSeconds = 1700000000);

//! The extraction store with collections c1 and c2 of org-1 and c3 of org-2, and the
//! coverage and room-state accesses over it. Every statement the connection runs is
//! written down.
class CoverageStoreTest : public ExtractionStoreTest
{
protected:
    CoverageStoreTest();
    ~CoverageStoreTest() override;
    void SetUp() override;
    void TearDown() override;

    extraction::ExtractionCoverageDataAccess& coverage() { return *m_coverage; }
    extraction::ExtractionRoomStateDataAccess& states() { return *m_states; }
    void seedRun(const QString& uid, const QString& organisation = QStringLiteral("org-1"));
    //! Stores \a make through the coverage access.
    void store(extraction::ExtractionCoverage::Make make);

    //! The statements seen since the last call (or the set-up).
    std::vector<database::Statement> takeStatements();

    std::unique_ptr<extraction::ExtractionCoverageDataAccess> m_coverage;
    std::unique_ptr<extraction::ExtractionRoomStateDataAccess> m_states;
    std::vector<database::Statement> m_seen;
};

//! The same store with the chat messages of org-1 beside the coverage, in one app.sqlite.
class ChatCoverageStoreTest : public CoverageStoreTest
{
protected:
    ChatCoverageStoreTest();
    ~ChatCoverageStoreTest() override;
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<database::Connection> m_connection;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> m_members;
    std::unique_ptr<chat::ChatEventDataAccess> m_events;
};

} // namespace pellum::test
