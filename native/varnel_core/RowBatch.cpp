#include "native/varnel_core/RowBatch.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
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

//! \a rows as a JSON array of arrays. Text goes byte for byte, with only what JSON must
//! escape escaped, so that SQLite's JSON functions give back exactly the bound text.
std::string jsonRows(const std::vector<std::vector<SqlValue>>& rows)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (const auto& row : rows) {
        if (out.size() > 1)
            out += ',';
        out += '[';
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                out += ',';
            const auto& value = row[i];
            if (std::holds_alternative<std::monostate>(value)) {
                out += "null";
            } else if (const auto* n = std::get_if<int64_t>(&value)) {
                out += std::to_string(*n);
            } else if (const auto* d = std::get_if<double>(&value)) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                out += std::isfinite(*d) ? buffer : "null";
            } else {
                out += '"';
                for (const unsigned char c : std::get<std::string>(value)) {
                    if (c == '"' || c == '\\') {
                        out += '\\';
                        out += static_cast<char>(c);
                    } else if (c < 0x20) {
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
                }
                out += '"';
            }
        }
        out += ']';
    }
    out += ']';
    return out;
}

} // namespace

RowBatch::Statement RowBatch::Deferred::statement() const
{
    return {sql, {SqlValue(jsonRows(rows))}};
}

void RowBatch::addDeferred(const char* table, const char* setSql, std::vector<SqlValue> row)
{
    ++m_deferredRows;
    for (auto it = m_deferred.rbegin(); it != m_deferred.rend(); ++it) {
        if (std::strcmp(it->table, table) != 0)
            continue;
        if (it->sql == setSql) {
            it->rows.push_back(std::move(row));
            return;
        }
        break;
    }
    m_deferred.push_back({table, setSql, {}});
    m_deferred.back().rows.push_back(std::move(row));
}

void RowBatch::settle()
{
    for (const auto& d : m_deferred)
        m_statements.push_back(d.statement());
    m_deferred.clear();
    m_deferredRows = 0;
}

void RowBatch::append(RowBatch&& other)
{
    settle();
    other.settle();
    m_statements.reserve(m_statements.size() + other.m_statements.size());
    for (auto& s : other.m_statements)
        m_statements.push_back(std::move(s));
    other.m_statements.clear();
}

RowBatch::Prepared::~Prepared()
{
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
}

void RowBatch::Prepared::run(const Statement& s)
{
    auto& stmt = m_statements[s.sql];
    if (!stmt && sqlite3_prepare_v2(m_db, s.sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + s.sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < s.args.size(); ++i)
        bind(m_db, stmt, static_cast<int>(i + 1), s.args[i]);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + s.sql);
}

void RowBatch::apply(sqlite3* db) const
{
    Prepared prepared(db);
    apply(prepared);
}

void RowBatch::apply(Prepared& prepared) const
{
    for (const auto& s : m_statements)
        prepared.run(s);
    // Deferred rows last, where `settle` would put them.
    for (const auto& d : m_deferred)
        prepared.run(d.statement());
}

void RowBatch::writeOut(Prepared& prepared)
{
    for (const auto& s : m_statements)
        prepared.run(s);
    m_statements.clear();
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
