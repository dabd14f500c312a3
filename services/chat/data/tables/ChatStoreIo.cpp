/*
 * Small coroutines that run one Statement on a Connection. countInto builds on executeCounted and
 * leaves the count in shared storage, so a turn body that returns Future<void> can still report
 * it.
 */
#include "services/chat/data/tables/ChatStoreIo.h"

namespace pellum::chat::io {

Future<void> execute(database::Connection* connection, database::Statement statement)
{
    Future<database::ExecResult> pending = connection->execute(std::move(statement.sql), std::move(statement.args));
    co_await pending;
}

Future<int> executeCounted(database::Connection* connection, database::Statement statement)
{
    Future<database::ExecResult> pending = connection->execute(std::move(statement.sql), std::move(statement.args));
    database::ExecResult result = co_await pending;
    co_return result.changes;
}

Future<void> countInto(database::Connection* connection, database::Statement statement, std::shared_ptr<int> changes)
{
    // If the statement fails, changes keeps its earlier value.
    Future<int> pending = executeCounted(connection, std::move(statement));
    *changes = co_await pending;
}

} // namespace pellum::chat::io
