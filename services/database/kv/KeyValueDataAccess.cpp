/*
 * Stores typed values by key in one table, each row holding the value's text and the name of its
 * type. Reads query the current connection directly and rebuild the typed value from both columns;
 * getAs then checks it against the kind asked for. Changes all go through write, which runs them
 * in the write turn supplied at construction.
 */
#include "services/database/kv/KeyValueDataAccess.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::database {

namespace {

// Decides whether a stored value may be read as kind. matchedByName is set on every path and tells
// getAs whether the type names agreed, even when the value itself does not hold that kind.
bool accepts(const TypedKeyValue& stored, KvKind kind, bool& matchedByName)
{
    matchedByName = stored.valueType == kindName(kind);
    if (matchedByName)
        return holdsKind(stored.value, kind);
    if (stored.valueType == "text")
        return kind == KvKind::Text && holdsKind(stored.value, KvKind::Text);
    if (stored.valueType == "datetime")
        return kind == KvKind::DateTime && holdsKind(stored.value, KvKind::DateTime);
    // A value stored as json may be read as whichever kind it actually holds; the text and
    // datetime cases above admit just their own kind.
    if (stored.valueType == "json")
        return holdsKind(stored.value, kind);
    return false;
}

// Parameters by value: the frame owns them for as long as the statement runs.
Future<void> executeWrite(std::shared_ptr<Connection> connection, std::string sql, std::vector<Value> args)
{
    Future<ExecResult> done = connection->execute(std::move(sql), std::move(args));
    co_await done;
}

// For log messages only, not for SQL.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

KeyValueDataAccess::KeyValueDataAccess(ConnectionSource connection, std::string table, WriteTurn writeTurn)
    : m_connection(std::move(connection)), m_table(std::move(table)), m_writeTurn(std::move(writeTurn))
{
}

Future<std::optional<TypedKeyValue>> KeyValueDataAccess::get(std::string key)
{
    // Held in a local so that the connection outlives the suspended query.
    std::shared_ptr<Connection> connection = m_connection();
    Future<Rows> select =
        connection->select("SELECT value, value_type FROM \"" + m_table + "\" WHERE \"key\" = ?", {Value(key)});
    Rows rows = co_await select;
    if (rows.empty())
        co_return std::nullopt;
    co_return TypedKeyValue::fromRow(rows.front().at(0).toText(), rows.front().at(1).toText());
}

Future<std::optional<KvValue>> KeyValueDataAccess::getAs(std::string key, KvKind kind)
{
    Future<std::optional<TypedKeyValue>> read = get(key);
    std::optional<TypedKeyValue> stored = co_await read;
    // A missing key and a value of the wrong kind both give nothing, but only the second is
    // logged. A failed read is neither: it propagates from the await above.
    if (!stored)
        co_return std::nullopt;
    bool matchedByName = false;
    if (accepts(*stored, kind, matchedByName))
        co_return std::move(stored->value);
    const std::string runtime = typeName(stored->value);
    // The names agree but the value does not fit, so this line is logged in addition to the
    // warning below.
    if (matchedByName) {
        qCInfo(lcDatabase).noquote() << logging::text("Direct type string match for key " + quoted(key) + " ("
                                                      + quoted(stored->valueType) + " == " + quoted(kindName(kind))
                                                      + "), but casting to " + kindName(kind)
                                                      + " failed. Value runtime type: " + runtime);
    }
    qCWarning(lcDatabase).noquote() << logging::text(
        "Could not retrieve value for key " + quoted(key) + " as type " + quoted(kindName(kind)) + ". Stored type: "
        + quoted(stored->valueType) + ", Value runtime type: " + quoted(runtime) + ", Factory provided: false.");
    co_return std::nullopt;
}

Future<void> KeyValueDataAccess::set(std::string key, KvValue value)
{
    // Converted before a turn is requested. If toRow throws, the error comes back as a failed
    // future, so callers meet it where they meet database errors, and nothing is written.
    KvRowText row;
    try {
        row = toRow(value);
    } catch (...) {
        Completer<void> failed;
        failed.completeError(std::current_exception());
        return failed.future();
    }
    // Value and type name are replaced together, so a key that changes type does not keep the old
    // name.
    return write("INSERT OR REPLACE INTO \"" + m_table + "\" (\"key\", value, value_type) VALUES (?, ?, ?)",
                 {Value(std::move(key)), Value(row.value), Value(row.valueType)});
}

Future<void> KeyValueDataAccess::remove(std::string key)
{
    return write("DELETE FROM \"" + m_table + "\" WHERE \"key\" = ?", {Value(std::move(key))});
}

Future<void> KeyValueDataAccess::recreate()
{
    // Removes the rows and keeps the table.
    return write("DELETE FROM \"" + m_table + "\"", {});
}

Future<void> KeyValueDataAccess::write(std::string sql, std::vector<Value> args)
{
    // The source is copied so that the callback does not need this object, and it is called only
    // once the turn runs, which picks the connection current at that moment.
    ConnectionSource source = m_connection;
    return m_writeTurn([source, sql = std::move(sql), args = std::move(args)]() {
        // The captures are const here, so executeWrite gets its own copies of the text and
        // arguments.
        return executeWrite(source(), sql, args);
    });
}

} // namespace pellum::database
