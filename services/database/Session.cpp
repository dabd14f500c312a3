#include "services/database/Session.h"

#include "services/database/DatabaseError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <unordered_map>

namespace pellum::database {

namespace {

// Enough for every statement a repository repeats; a full cache is simply emptied.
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

void bindAll(SQLite::Statement& statement, const std::vector<Value>& args)
{
    // The arguments outlive the statement's execution, so nothing needs copying.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const Value& v = args[i];
        switch (v.type()) {
        case Value::Type::Null:
            statement.bind(index);
            break;
        case Value::Type::Integer:
            statement.bind(index, static_cast<int64_t>(v.toInt()));
            break;
        case Value::Type::Real:
            statement.bind(index, v.toReal());
            break;
        case Value::Type::Text:
            statement.bindNoCopy(index, *v.textIf());
            break;
        case Value::Type::Blob: {
            // An empty vector may have no storage, and SQLite binds a null pointer as NULL:
            // an empty blob must stay a blob.
            static const std::uint8_t kNoBytes = 0;
            const auto& b = *v.blobIf();
            statement.bindNoCopy(index, b.empty() ? &kNoBytes : b.data(), static_cast<int>(b.size()));
            break;
        }
        }
    }
}

Value readColumn(const SQLite::Column& column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(column.getInt64()));
    case SQLITE_FLOAT:
        return Value(column.getDouble());
    case SQLITE_TEXT:
        return Value(std::string(column.getText(), static_cast<std::size_t>(column.getBytes())));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(column.getBlob());
        return Value(Value::Blob(data, data + column.getBytes()));
    }
    default:
        return Value();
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

    SQLite::Statement& prepare(const std::string& sql)
    {
        auto it = cache.find(sql);
        if (it != cache.end())
            return *it->second;
        if (cache.size() >= kStatementCacheLimit)
            cache.clear();
        auto statement = std::make_unique<SQLite::Statement>(db, sql);
        return *cache.emplace(sql, std::move(statement)).first->second;
    }

    //! Resets a cached statement after use, also when its step threw.
    struct ResetGuard
    {
        SQLite::Statement& statement;
        ~ResetGuard()
        {
            // The step's own error has already been thrown; reset only rearms the statement.
            (void)statement.tryReset();
            try {
                statement.clearBindings();
            } catch (const SQLite::Exception&) {
            }
        }
    };

    std::string path;
    SQLite::Database db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> cache;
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

ExecResult Session::execute(const std::string& sql, const std::vector<Value>& args)
{
    try {
        auto& statement = m_impl->prepare(sql);
        Impl::ResetGuard guard{statement};
        bindAll(statement, args);
        while (statement.executeStep()) {
        }
        return ExecResult{m_impl->db.getChanges(), m_impl->db.getLastInsertRowid()};
    } catch (const SQLite::Exception& e) {
        rethrowAsDatabaseError(e);
    }
}

Rows Session::select(const std::string& sql, const std::vector<Value>& args)
{
    try {
        auto& statement = m_impl->prepare(sql);
        Impl::ResetGuard guard{statement};
        bindAll(statement, args);
        const int count = statement.getColumnCount();
        auto names = std::make_shared<std::vector<std::string>>();
        names->reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            names->emplace_back(statement.getColumnName(i));
        Row::Columns columns = names;
        Rows rows;
        while (statement.executeStep()) {
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                values.push_back(readColumn(statement.getColumn(i)));
            rows.emplace_back(columns, std::move(values));
        }
        return rows;
    } catch (const SQLite::Exception& e) {
        rethrowAsDatabaseError(e);
    }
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
    try {
        auto& statement = m_impl->prepare(sql);
        Impl::ResetGuard guard{statement};
        for (const auto& args : argLists) {
            // Every parameter is bound again for each row, so only a shorter list needs
            // the old bindings cleared.
            if (static_cast<int>(args.size()) < statement.getBindParameterCount())
                statement.clearBindings();
            bindAll(statement, args);
            while (statement.executeStep()) {
            }
            (void)statement.tryReset();
        }
    } catch (const SQLite::Exception& e) {
        rethrowAsDatabaseError(e);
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
