#include "native/varnel_core/RowBatch.h"

#include <sqlite3.h>

#include <map>
#include <stdexcept>

namespace varnel {

namespace {

void bind(sqlite3* db, sqlite3_stmt* stmt, int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value))
        rc = sqlite3_bind_null(stmt, index);
    else if (const auto* i = std::get_if<int64_t>(&value))
        rc = sqlite3_bind_int64(stmt, index, *i);
    else if (const auto* d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt, index, *d);
    else {
        const auto& s = std::get<std::string>(value);
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("bind: ") + sqlite3_errmsg(db));
}

} // namespace

void RowBatch::append(RowBatch&& other)
{
    m_statements.reserve(m_statements.size() + other.m_statements.size());
    for (auto& s : other.m_statements)
        m_statements.push_back(std::move(s));
    other.m_statements.clear();
}

void RowBatch::apply(sqlite3* db) const
{
    std::map<const char*, sqlite3_stmt*> prepared;
    auto finalizeAll = [&] {
        for (auto& [sql, stmt] : prepared)
            sqlite3_finalize(stmt);
    };
    try {
        for (const auto& s : m_statements) {
            auto& stmt = prepared[s.sql];
            if (!stmt && sqlite3_prepare_v2(db, s.sql, -1, &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + s.sql);
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            for (std::size_t i = 0; i < s.args.size(); ++i)
                bind(db, stmt, static_cast<int>(i + 1), s.args[i]);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + s.sql);
        }
    } catch (...) {
        finalizeAll();
        throw;
    }
    finalizeAll();
}

std::optional<std::string> selectText(sqlite3* db, const char* sql, const std::string& arg)
{
    sqlite3_stmt* stmt = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    sqlite3_bind_text(stmt, 1, arg.data(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
    std::optional<std::string> value;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        if (const auto* text = sqlite3_column_text(stmt, 0))
            value = reinterpret_cast<const char*>(text);
    sqlite3_finalize(stmt);
    return value;
}

} // namespace varnel
