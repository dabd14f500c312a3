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

//! Appends \a row to \a out, a JSON array of arrays being written, with \a first (when
//! given) in front of its values. Text goes byte for byte, with only what JSON must escape
//! escaped, so that SQLite's JSON functions give back exactly the bound text.
void appendJsonRow(std::string& out, const std::vector<SqlValue>& row, const std::optional<int64_t>& first)
{
    static const char kHex[] = "0123456789abcdef";
    out += out.size() > 1 ? ",[" : "[";
    bool firstValue = true;
    auto separate = [&] {
        if (!firstValue)
            out += ',';
        firstValue = false;
    };
    if (first) {
        separate();
        out += std::to_string(*first);
    }
    for (const auto& value : row) {
        separate();
        if (std::holds_alternative<std::monostate>(value)) {
            out += "null";
        } else if (const auto* n = std::get_if<int64_t>(&value)) {
            out += std::to_string(*n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", *d);
            out += std::isfinite(*d) ? buffer : "null";
        } else {
            const auto& text = std::get<std::string>(value);
            out += '"';
            std::size_t plain = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                if (c != '"' && c != '\\' && c >= 0x20)
                    continue;
                out.append(text, plain, i - plain);
                plain = i + 1;
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += static_cast<char>(c);
                } else {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                }
            }
            out.append(text, plain, std::string::npos);
            out += '"';
        }
    }
    out += ']';
}

} // namespace

void RowBatch::addDeferred(const char* table, const char* setSql, std::vector<SqlValue> row)
{
    addDeferred(table, setSql, std::move(row), nullptr, {}, {});
}

void RowBatch::addDeferred(const char* table, const char* setSql, std::vector<SqlValue> fallback, const char* insertedSql,
                           std::shared_ptr<const std::optional<int64_t>> inserted, std::vector<SqlValue> row)
{
    ++m_deferredRows;
    Deferred::Row entry{std::move(fallback), std::move(inserted), std::move(row)};
    for (auto it = m_deferred.rbegin(); it != m_deferred.rend(); ++it) {
        if (std::strcmp((*it)->table, table) != 0)
            continue;
        if ((*it)->sql == setSql && (*it)->insertedSql == insertedSql) {
            (*it)->rows.push_back(std::move(entry));
            return;
        }
        break;
    }
    m_deferred.push_back(std::make_shared<Deferred>(Deferred{table, setSql, insertedSql, {}}));
    m_deferred.back()->rows.push_back(std::move(entry));
}

void RowBatch::settle()
{
    for (auto& d : m_deferred)
        m_statements.push_back({nullptr, {}, {}, std::move(d)});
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
    if (!s.deferred) {
        step(s.sql, s.args, s.inserted.get());
        return;
    }
    // The rows whose statement inserted them go with their rowid, the others are looked up.
    std::string inserted = "[";
    std::string fallback = "[";
    for (const auto& row : s.deferred->rows) {
        if (row.inserted && *row.inserted)
            appendJsonRow(inserted, row.insertedValues, *row.inserted);
        else
            appendJsonRow(fallback, row.values, std::nullopt);
    }
    if (inserted.size() > 1)
        step(s.deferred->insertedSql, {SqlValue(inserted + ']')}, nullptr);
    if (fallback.size() > 1)
        step(s.deferred->sql, {SqlValue(fallback + ']')}, nullptr);
}

void RowBatch::Prepared::step(const char* sql, const std::vector<SqlValue>& args, std::optional<int64_t>* inserted)
{
    auto& stmt = m_statements[sql];
    if (!stmt && sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < args.size(); ++i)
        bind(m_db, stmt, static_cast<int>(i + 1), args[i]);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
    if (inserted) {
        if (sqlite3_changes(m_db) == 1)
            *inserted = sqlite3_last_insert_rowid(m_db);
        else
            inserted->reset();
    }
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
        prepared.run({nullptr, {}, {}, d});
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
