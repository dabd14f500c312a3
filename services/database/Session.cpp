#include "services/database/Session.h"

#include "services/database/DatabaseError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pellum::database {

namespace {

// Enough for every statement a repository repeats. A full cache lets go of the statement
// used longest ago: texts that are run once (a savepoint of its own name) pass through it
// without pushing out the ones run over and over.
constexpr std::size_t kStatementCacheLimit = 64;

//! pellum_casefold(text): Unicode case folding, where SQLite's LOWER folds ASCII only, so
//! a search for "äpf" finds "Äpfel". NULL stays NULL.
void caseFold(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const QByteArray folded =
        QString::fromUtf8(text, sqlite3_value_bytes(args[0])).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void registerCaseFold(sqlite3* handle)
{
    sqlite3_create_function_v2(handle, "pellum_casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               caseFold, nullptr, nullptr, nullptr);
}

[[noreturn]] void rethrowAsDatabaseError(const SQLite::Exception& e)
{
    throw DatabaseError(e.what(), e.getErrorCode(), e.getExtendedErrorCode());
}

//! SQLite's own report of the call on \a db that returned \a code.
[[noreturn]] void throwFromHandle(sqlite3* db, int code)
{
    throw DatabaseError(sqlite3_errmsg(db), code, sqlite3_extended_errcode(db));
}

struct Finalize
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, Finalize>;

PreparedStatement prepareOn(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the text is run, as a prepared statement always has.
    const int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    PreparedStatement prepared(statement);
    if (code != SQLITE_OK)
        throwFromHandle(db, code);
    if (!prepared)
        throw DatabaseError("The SQL text holds no statement", SQLITE_MISUSE, SQLITE_MISUSE);
    return prepared;
}

//! Steps \a statement: true on a row, false once it is done; an error is thrown.
bool step(sqlite3* db, sqlite3_stmt* statement)
{
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    throwFromHandle(db, code);
}

void bindAll(sqlite3* db, sqlite3_stmt* statement, const std::vector<Value>& args)
{
    // The arguments outlive the statement's execution, so nothing needs copying.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const Value& v = args[i];
        int code = SQLITE_OK;
        switch (v.type()) {
        case Value::Type::Null:
            code = sqlite3_bind_null(statement, index);
            break;
        case Value::Type::Integer:
            code = sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(v.toInt()));
            break;
        case Value::Type::Real:
            code = sqlite3_bind_double(statement, index, v.toReal());
            break;
        case Value::Type::Text: {
            const std::string& text = *v.textIf();
            code = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case Value::Type::Blob: {
            // An empty vector may have no storage, and SQLite binds a null pointer as NULL:
            // an empty blob must stay a blob.
            const auto& b = *v.blobIf();
            code = b.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                             : sqlite3_bind_blob64(statement, index, b.data(), b.size(), SQLITE_STATIC);
            break;
        }
        }
        if (code != SQLITE_OK)
            throwFromHandle(db, code);
    }
}

//! Column \a i of the row \a statement stands on, copied out of SQLite into \a rows.
void readColumn(sqlite3_stmt* statement, int i, Row::Builder& rows)
{
    switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
        rows.add(static_cast<std::int64_t>(sqlite3_column_int64(statement, i)));
        return;
    case SQLITE_FLOAT:
        rows.add(sqlite3_column_double(statement, i));
        return;
    case SQLITE_TEXT: {
        // The text before its length, as SQLite asks.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
        rows.add(text ? std::string(text, bytes) : std::string());
        return;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, i));
        rows.add(Value::Blob(data, data + sqlite3_column_bytes(statement, i)));
        return;
    }
    default:
        rows.add();
        return;
    }
}

} // namespace

struct Session::Impl
{
    // One handle per worker thread and never shared, so SQLite's own mutexes are not needed.
    explicit Impl(const std::string& file)
        : path(file), db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX)
    {
        registerCaseFold(db.getHandle());
    }

    // Statements are prepared, stepped and read through SQLite's own calls: the wrapper's
    // statement hands out each column as an object holding a counted pointer to it, and a
    // large result reads tens of thousands of columns.
    sqlite3_stmt* prepare(const std::string& sql)
    {
        auto it = cache.find(sql);
        if (it != cache.end()) {
            it->second.lastUse = ++uses;
            return it->second.statement.get();
        }
        PreparedStatement statement = prepareOn(handle(), sql);
        ++prepared;
        if (cache.size() >= kStatementCacheLimit)
            forgetLeastRecent();
        return cache.emplace(sql, Cached{std::move(statement), ++uses}).first->second.statement.get();
    }

    // One pass over a few dozen entries, only when a new text arrives at a full cache:
    // far less than compiling the statement that made room necessary.
    void forgetLeastRecent()
    {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        cache.erase(oldest);
    }

    sqlite3* handle() const { return db.getHandle(); }

    //! Resets a cached statement after use, also when its step threw.
    struct ResetGuard
    {
        sqlite3_stmt* statement;
        ~ResetGuard()
        {
            // The step's own error has already been thrown; reset only rearms the statement.
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    };

    std::string path;
    SQLite::Database db;
    struct Cached
    {
        PreparedStatement statement;
        std::uint64_t lastUse = 0;
    };
    std::unordered_map<std::string, Cached> cache;
    std::uint64_t uses = 0;
    std::size_t prepared = 0;
    int depth = 0;
    // Whether the outermost open scope issued BEGIN (else it is a savepoint inside a
    // transaction somebody began by hand).
    bool outerIsBegin = false;
};

std::unique_ptr<Session> Session::open(const std::string& path)
{
    try {
        return std::unique_ptr<Session>(new Session(std::make_unique<Impl>(path)));
    } catch (const SQLite::Exception& e) {
        rethrowAsDatabaseError(e);
    }
}

Session::Session(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Session::~Session()
{
    // Statements must be finalised before the handle closes.
    m_impl->cache.clear();
}

const std::string& Session::path() const
{
    return m_impl->path;
}

std::size_t Session::statementsPrepared() const
{
    return m_impl->prepared;
}

ExecResult Session::execute(const std::string& sql, const std::vector<Value>& args)
{
    sqlite3* db = m_impl->handle();
    sqlite3_stmt* statement = m_impl->prepare(sql);
    Impl::ResetGuard guard{statement};
    bindAll(db, statement, args);
    while (step(db, statement)) {
    }
    return ExecResult{sqlite3_changes(db), sqlite3_last_insert_rowid(db)};
}

Rows Session::select(const std::string& sql, const std::vector<Value>& args)
{
    sqlite3* db = m_impl->handle();
    sqlite3_stmt* statement = m_impl->prepare(sql);
    Impl::ResetGuard guard{statement};
    bindAll(db, statement, args);
    const int count = sqlite3_column_count(statement);
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        if (!name)
            throw DatabaseError(sqlite3_errstr(SQLITE_NOMEM), SQLITE_NOMEM, SQLITE_NOMEM);
        names->emplace_back(name);
    }
    // The whole result in one store, row after row, that its rows then share.
    Row::Builder rows(std::move(names));
    while (step(db, statement)) {
        rows.startRow();
        for (int i = 0; i < count; ++i)
            readColumn(statement, i, rows);
    }
    return rows.finish();
}

Value Session::selectValue(const std::string& sql, const std::vector<Value>& args)
{
    Rows rows = select(sql, args);
    if (rows.empty() || rows.front().size() == 0)
        return Value();
    return rows.front().at(0);
}

void Session::executeScript(const std::string& sql)
{
    try {
        m_impl->db.exec(sql);
    } catch (const SQLite::Exception& e) {
        rethrowAsDatabaseError(e);
    }
}

void Session::executeMany(const std::string& sql, const std::vector<std::vector<Value>>& argLists)
{
    sqlite3* db = m_impl->handle();
    sqlite3_stmt* statement = m_impl->prepare(sql);
    Impl::ResetGuard guard{statement};
    for (const auto& args : argLists) {
        // Every parameter is bound again for each row, so only a shorter list needs
        // the old bindings cleared.
        if (static_cast<int>(args.size()) < sqlite3_bind_parameter_count(statement))
            sqlite3_clear_bindings(statement);
        bindAll(db, statement, args);
        while (step(db, statement)) {
        }
        sqlite3_reset(statement);
    }
}

int Session::userVersion()
{
    return static_cast<int>(selectValue("PRAGMA user_version").toInt());
}

void Session::setUserVersion(int version)
{
    // A pragma takes no bound arguments; the value is an int we produced ourselves.
    executeScript("PRAGMA user_version = " + std::to_string(version));
}

bool Session::inTransaction() const
{
    return sqlite3_get_autocommit(m_impl->db.getHandle()) == 0;
}

void Session::begin()
{
    if (m_impl->depth == 0) {
        m_impl->outerIsBegin = !inTransaction();
        if (m_impl->outerIsBegin) {
            executeScript("BEGIN IMMEDIATE");
            ++m_impl->depth;
            return;
        }
    }
    executeScript("SAVEPOINT pellum_sp" + std::to_string(m_impl->depth));
    ++m_impl->depth;
}

void Session::commit()
{
    const int level = m_impl->depth - 1;
    if (level == 0 && m_impl->outerIsBegin)
        executeScript("COMMIT");
    else
        executeScript("RELEASE pellum_sp" + std::to_string(level));
    --m_impl->depth;
}

void Session::rollback() noexcept
{
    const int level = m_impl->depth - 1;
    try {
        if (level == 0 && m_impl->outerIsBegin) {
            executeScript("ROLLBACK");
        } else {
            executeScript("ROLLBACK TO pellum_sp" + std::to_string(level));
            executeScript("RELEASE pellum_sp" + std::to_string(level));
        }
    } catch (...) {
        // SQLite may already have rolled back on its own (for example after SQLITE_FULL);
        // the original failure is what the caller must see.
    }
    --m_impl->depth;
}

} // namespace pellum::database
