#pragma once

#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/AppDatabase.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! app.sqlite with the program's schema, every chat query object wired as the chat
//! repository wires them, a count of the statements they run and the rows a test puts in.
class ChatQueryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const std::string& sql, std::vector<database::Value> args = {});
    //! Many rows through one prepared statement, in one transaction.
    void execMany(const std::string& sql, std::vector<std::vector<database::Value>> rows);

    void room(const QString& id, const char* type = "group", const char* membership = "join", qint64 activity = 0,
              bool pinned = false);
    void event(const QString& id, const QString& roomId, qint64 serverTs, const char* contentType = "text",
               const QString& sender = QStringLiteral("@ann:x.org"), const QString& content = QStringLiteral("hello"));
    void member(const QString& roomId, const QString& userId, std::optional<QString> name = std::nullopt);
    void reaction(const QString& id, const QString& roomId, const QString& target, qint64 serverTs,
                  const QString& sender = QStringLiteral("@ann:x.org"));

    //! Statements run since the last call (and starts counting anew).
    int takeStatements();
    //! The SQL of the statements run since the last takeStatements().
    const std::vector<database::Statement>& statements() const { return m_seen; }

    QTemporaryDir dir;
    std::unique_ptr<database::AppDatabase> app;
    QString workspace;
    std::optional<QString> currentUser;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    std::unique_ptr<chat::ChatReactionDataAccess> reactions;
    std::unique_ptr<chat::ChatRoomDataAccess> rooms;
    std::unique_ptr<chat::ChatMemberListDataAccess> memberLists;

private:
    std::vector<database::Statement> m_seen;
};

inline QDateTime ms(qint64 v)
{
    return QDateTime::fromMSecsSinceEpoch(v, Qt::UTC);
}

inline QStringList idsOf(const std::vector<chat::ChatEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.id();
    return out;
}

} // namespace pellum::test
