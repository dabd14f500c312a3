#pragma once

#include "core/utils/IsoTime.h"
#include "services/database/Row.h"
#include "services/database/Statement.h"
#include "services/database/Value.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "tests/services/database/RecordingCore.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

//! app.sqlite in a temporary folder under the program's database service, with
//! workspaces org-1 and org-2, collections c1 and c2 of org-1 and c3 of org-2, and the
//! two table accesses over it. Every statement the connection runs is written down.
class ExtractionStoreTest : public ::testing::Test
{
protected:
    ExtractionStoreTest();
    ~ExtractionStoreTest() override;
    void SetUp() override;
    void TearDown() override;

    extraction::ExtractionCoverageDataAccess& coverage() { return *m_coverage; }
    extraction::ExtractionRoomStateDataAccess& states() { return *m_states; }
    //! Runs \a sql straight on the connection (seeding and inspection).
    database::Rows query(const std::string& sql, std::vector<database::Value> args = {});
    void seedRun(const QString& uid, const QString& organisation = QStringLiteral("org-1"));
    //! Stores \a make through the coverage access.
    void store(extraction::ExtractionCoverage::Make make);
    QString databasePath() const;

    //! The statements seen since the last call (or the set-up).
    std::vector<database::Statement> takeStatements();

    QTemporaryDir m_dir;
    RecordingCore m_core;
    std::unique_ptr<database::DatabaseService> m_database;
    std::unique_ptr<extraction::ExtractionCoverageDataAccess> m_coverage;
    std::unique_ptr<extraction::ExtractionRoomStateDataAccess> m_states;
    std::vector<database::Statement> m_seen;
};

} // namespace pellum::test
