#pragma once

#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/database/service/DatabaseService.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/extraction/ExtractionTestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! app.sqlite in a temporary folder, opened by the program's database service over a
//! recording core, with workspaces org-1 and org-2.
class ExtractionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    database::ConnectionProvider connection() { return m_database->appConnection(); }
    //! Runs \a sql straight on the connection (seeding and inspection).
    database::Rows query(const std::string& sql, std::vector<database::Value> args = {});
    database::Value scalar(const std::string& sql, std::vector<database::Value> args = {});
    void seedOrganisation(const QString& uid);
    QString databasePath() const { return databaseDirectory() + QStringLiteral("/app.sqlite"); }
    //! The folder of app.sqlite; a temporary one unless a subclass names another.
    virtual QString databaseDirectory() const { return m_dir.path(); }
    //! The statements run on the connection from now on, as SQL text.
    void recordStatements();
    std::vector<std::string> m_statements;

    QTemporaryDir m_dir;
    RecordingCore m_core;
    std::unique_ptr<database::DatabaseService> m_database;
};

} // namespace pellum::test
