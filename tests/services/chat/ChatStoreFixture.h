#pragma once

#include "corelink/NativeCore.h"
#include "services/chat/data/tables/ChatSecretStore.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/AppDatabase.h"
#include "services/database/MatrixDatabase.h"
#include "tests/corelink/StandInControl.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace pellum::test {

//! Write turns taken from the stand-in core through the core link, as the database
//! service's write queue takes them; an action inside a held turn runs straight through.
class CoreWriteTurn : public chat::ChatWriteTurn
{
public:
    explicit CoreWriteTurn(corelink::NativeCore& core) : m_core(core) {}
    Future<void> run(std::function<Future<void>()> action) override;
    int turnsTaken = 0;

private:
    corelink::NativeCore& m_core;
};

class MemorySecretStore : public chat::ChatSecretStore
{
public:
    Future<std::optional<QString>> read(QString key) override;
    Future<void> write(QString key, QString value) override;
    Future<void> remove(QString key) override;
    std::map<QString, QString> values;
    bool failWrites = false;
};

//! Both database files created by the program, the stand-in core started on them, and
//! a way to have the core write rows through its own connection.
class ChatStoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! The core writes \a sql under its own turn, now; the test fails on an SQL error.
    void coreWrites(const std::string& sql) const;
    //! The error the core's write of \a sql met ("" when it succeeded).
    std::string coreWriteError(const std::string& sql) const;
    std::int64_t count(database::Connection& c, const std::string& sql) const;

    StandInControl& control = StandInControl::get();
    QTemporaryDir dir;
    std::unique_ptr<database::AppDatabase> app;
    std::unique_ptr<database::MatrixDatabase> matrix;
    std::unique_ptr<corelink::NativeCore> core;
    std::unique_ptr<CoreWriteTurn> turn;
    MemorySecretStore secrets;
};

} // namespace pellum::test
