/*
 * Writes single chat_events rows and reads one back by id. Every write builds one statement and
 * hands it to runCounted, which runs it through m_turn and reports whether a row changed. byId
 * reads from the connection without going through m_turn.
 */
#include "services/chat/data/tables/ChatEventWriteDataAccess.h"

#include "services/chat/data/tables/ChatStoreIo.h"
#include "services/chat/data/tables/TableStatements.h"

#include <memory>

namespace pellum::chat {

Future<bool> ChatEventWriteDataAccess::runCounted(database::Statement statement)
{
    // The count is shared with the task, which holds copies and no references into this coroutine;
    // it is read only after the wait.
    auto changes = std::make_shared<int>(0);
    database::Connection* app = &m_app;
    Future<void> done = m_turn.run([app, statement, changes]() { return io::countInto(app, statement, changes); });
    co_await done;
    co_return *changes > 0;
}

Future<void> ChatEventWriteDataAccess::insertLocalEcho(ChatEventsCompanion echo)
{
    // The columns of the core stay out of the program's change sets, also on a resend.
    for (auto cleared : {&ChatEventRow::reactedToId, &ChatEventRow::encryptedPayload, &ChatEventRow::sessionId})
        echo.clear(cleared);
    echo.clear(&ChatEventRow::decryptionFailed);
    auto statement = statements::upsert(echo);
    Future<bool> done = runCounted(std::move(statement));
    co_await done;
}

Future<bool> ChatEventWriteDataAccess::update(ChatEventsCompanion change)
{
    auto statement = statements::update(change);
    Future<bool> done = runCounted(std::move(statement));
    co_return co_await done;
}

Future<bool> ChatEventWriteDataAccess::markSendFailed(QString eventId, QString error)
{
    // Only the id, the status and the error are set, so the message's other columns stay out of
    // the update.
    ChatEventsCompanion change;
    change.set(&ChatEventRow::id, eventId);
    change.set(&ChatEventRow::sendStatus, ChatSendStatus::failed);
    change.set(&ChatEventRow::sendError, std::optional<QString>(error));
    Future<bool> done = update(std::move(change));
    co_return co_await done;
}

// Null, invalid or non-object metadata starts again from {}. Otherwise {"a":1} with path p becomes
// {"a":1,"localPath":"p"}, and an earlier localPath is replaced. The result is false when no row
// has the id.
Future<bool> ChatEventWriteDataAccess::setLocalPath(QString eventId, QString path)
{
    // Merged inside the statement, so a metadata key the core wrote a moment ago stays.
    database::Statement statement{
        "UPDATE chat_events SET metadata = json_set(CASE WHEN json_valid(metadata) AND json_type(metadata) = 'object' "
        "THEN metadata ELSE '{}' END, '$.localPath', ?) WHERE id = ?",
        {database::Value(path), database::Value(eventId)}};
    Future<bool> done = runCounted(std::move(statement));
    co_return co_await done;
}

Future<std::optional<ChatEventRow>> ChatEventWriteDataAccess::byId(QString eventId)
{
    Future<std::vector<ChatEventRow>> pending =
        io::read<ChatEventRow>(&m_app, "SELECT * FROM chat_events WHERE id = ?", {database::Value(eventId)});
    auto rows = co_await pending;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front();
}

} // namespace pellum::chat
