#include "bench/services/chat/RawReplay.h"

#include <stdexcept>

namespace pellum::bench {

namespace {

PlainValue plainColumn(sqlite3_stmt* p, int c)
{
    switch (sqlite3_column_type(p, c)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(p, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(p, c);
    case SQLITE_NULL:
        return {};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(p, c));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(p, c)));
    }
    }
}

void bindPlain(sqlite3_stmt* p, int index, const database::Value& v)
{
    switch (v.type()) {
    case database::Value::Type::Null:
        sqlite3_bind_null(p, index);
        break;
    case database::Value::Type::Integer:
        sqlite3_bind_int64(p, index, v.toInt());
        break;
    case database::Value::Type::Real:
        sqlite3_bind_double(p, index, v.toReal());
        break;
    case database::Value::Type::Text:
        sqlite3_bind_text(p, index, v.textIf()->data(), static_cast<int>(v.textIf()->size()), SQLITE_STATIC);
        break;
    case database::Value::Type::Blob:
        sqlite3_bind_blob(p, index, v.blobIf()->data(), static_cast<int>(v.blobIf()->size()), SQLITE_STATIC);
        break;
    }
}

} // namespace

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

RawReplay::RawReplay(sqlite3* db, std::vector<database::Statement> statements)
    : m_db(db), m_statements(std::move(statements))
{
    for (const auto& st : m_statements) {
        sqlite3_stmt* p = nullptr;
        check(sqlite3_prepare_v2(m_db, st.sql.c_str(), -1, &p, nullptr), m_db);
        m_prepared.push_back(p);
    }
}

RawReplay::~RawReplay()
{
    for (auto* p : m_prepared)
        sqlite3_finalize(p);
}

std::vector<std::vector<PlainRow>> RawReplay::run()
{
    std::vector<std::vector<PlainRow>> results(m_prepared.size());
    for (std::size_t i = 0; i < m_prepared.size(); ++i) {
        sqlite3_stmt* p = m_prepared[i];
        const auto& args = m_statements[i].args;
        for (std::size_t a = 0; a < args.size(); ++a)
            bindPlain(p, static_cast<int>(a) + 1, args[a]);
        const int columns = sqlite3_column_count(p);
        while (sqlite3_step(p) == SQLITE_ROW) {
            PlainRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(plainColumn(p, c));
            results[i].push_back(std::move(row));
        }
        sqlite3_reset(p);
    }
    return results;
}

} // namespace pellum::bench
