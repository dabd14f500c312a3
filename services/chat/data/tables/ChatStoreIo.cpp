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

} // namespace pellum::chat::io
