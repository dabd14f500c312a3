#pragma once

#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/database/service/DatabaseService.h"
#include "services/dorvik/data/LocalDorvikRepository.h"
#include "tests/services/database/RecordingCore.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! app.sqlite in a temporary folder, the database service over it with a recording core,
//! and the AI layer's local store initialised over it.
class DorvikStoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    dorvik::LocalDorvikRepository& local() { return m_store->repository(); }
    //! Runs \a sql straight on the connection, after the background writes have landed.
    database::Rows query(const std::string& sql, std::vector<database::Value> args = {});
    //! The stored value of \a key in dorvik_datas; "<none>" without a row.
    std::string storedKv(const std::string& key);

    QTemporaryDir m_dir;
    RecordingCore m_core;
    std::unique_ptr<database::DatabaseService> m_database;
    std::unique_ptr<dorvik::LocalDorvikStore> m_store;
};

} // namespace pellum::test
