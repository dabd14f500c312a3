#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"
#include "services/database/kv/KvValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::database {

//! \brief Reads and writes one key-value table (`key`, `value`, `value_type`).
//!
//! Values are stored as text under their tag (see KvValue.h) and never converted when
//! read back: an "int" row read as a real gives nothing. Writes run inside a write turn;
//! reads take none. The connection is looked up per operation, so the access keeps
//! working after its database has been closed and opened again. UI thread only.
class KeyValueDataAccess
{
public:
    using ConnectionSource = std::function<std::shared_ptr<Connection>()>;
    //! Runs a write inside a write turn of the native core's queue.
    using WriteTurn = std::function<Future<void>(std::function<Future<void>()>)>;

    KeyValueDataAccess(ConnectionSource connection, std::string table, WriteTurn writeTurn);
    virtual ~KeyValueDataAccess() = default;

    const std::string& table() const { return m_table; }

    //! The stored value of \a key with its tag, or nothing when the key has no row.
    Future<std::optional<TypedKeyValue>> get(std::string key);
    //! The stored value when it is of \a kind; else nothing, with a warning.
    Future<std::optional<KvValue>> getAs(std::string key, KvKind kind);
    template<typename T>
    Future<std::optional<T>> getAs(std::string key);

    //! Stores \a value under \a key, replacing any row of the key. The value is encoded
    //! before anything waits, so an unencodable one fails with no write queued.
    Future<void> set(std::string key, KvValue value);
    //! Deletes the row of \a key; a missing key is no error.
    Future<void> remove(std::string key);
    //! Deletes every row; the table stays.
    Future<void> recreate();

private:
    Future<void> write(std::string sql, std::vector<Value> args);

    ConnectionSource m_connection;
    std::string m_table;
    WriteTurn m_writeTurn;
};

template<typename T>
Future<std::optional<T>> KeyValueDataAccess::getAs(std::string key)
{
    Future<std::optional<KvValue>> read = getAs(std::move(key), KvKindOf<T>::kKind);
    std::optional<KvValue> value = co_await read;
    if (!value)
        co_return std::nullopt;
    co_return std::get<T>(std::move(*value));
}

//! The data accesses of the five key-value tables; they differ only in their table.
class AppDataAccess : public KeyValueDataAccess
{
public:
    AppDataAccess(ConnectionSource c, WriteTurn w) : KeyValueDataAccess(std::move(c), "app_datas", std::move(w)) {}
};
class CollectionKvAccess : public KeyValueDataAccess
{
public:
    CollectionKvAccess(ConnectionSource c, WriteTurn w)
        : KeyValueDataAccess(std::move(c), "collection_datas", std::move(w))
    {
    }
};
class DorvikDataAccess : public KeyValueDataAccess
{
public:
    DorvikDataAccess(ConnectionSource c, WriteTurn w) : KeyValueDataAccess(std::move(c), "dorvik_datas", std::move(w))
    {
    }
};
class ChatSyncStateAccess : public KeyValueDataAccess
{
public:
    ChatSyncStateAccess(ConnectionSource c, WriteTurn w)
        : KeyValueDataAccess(std::move(c), "chat_sync_states", std::move(w))
    {
    }
};
class MatrixDataAccess : public KeyValueDataAccess
{
public:
    MatrixDataAccess(ConnectionSource c, WriteTurn w) : KeyValueDataAccess(std::move(c), "matrix_datas", std::move(w))
    {
    }
};

} // namespace pellum::database
