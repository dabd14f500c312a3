#pragma once

#include "testing/backend/HttpError.h"
#include "testing/backend/RestQuery.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace pellum::backend {

struct RestRequest
{
    std::string method;
    std::string schema = "public";
    std::string table;
    std::vector<std::pair<std::string, std::string>> params;
    std::string body;
    bool singleObject = false;
    bool returnRows = false;
    bool mergeDuplicates = false;
};

struct RestResult
{
    int status = 200;
    //! None for an answer without body.
    std::optional<nlohmann::json> body;
};

//! The most bytes of rows one table read may gather for its answer, embedded rows
//! included; a read past it is refused rather than built. It keeps the longest read, and
//! with it the wait of every request behind the tables' lock, well under a second; the
//! program reads in pages and chunks far below it.
inline constexpr std::size_t kLargestAnswerBytes = 4 * 1024 * 1024;

//! \brief The table part of the API: requests in the query language, run as
//! parameterised SQL under the access rules of the caller.
class RestEngine
{
public:
    explicit RestEngine(SQLite::Database& db) : m_db(db) {}

    //! Fails with HttpError.
    RestResult handle(const RestRequest& request, const Caller& caller);

    //! Rows of \a table that match \a where and that \a caller may read, shaped by \a select;
    //! fails with 400 past kLargestAnswerBytes.
    nlohmann::json fetch(const TableInfo& table, SqlPart where, const std::vector<SelectItem>& select,
                         const Caller& caller, const std::string& order = {}, std::optional<int> limit = {},
                         std::optional<int> offset = {});
    //! Adds a row to the deletion feed; with \a org, only that workspace's members read it.
    void recordDeletion(const TableInfo& table, const std::string& key, const std::optional<std::string>& org = {});
    //! Inserts \a row (checked and completed by the access rules); returns its rowid.
    std::int64_t insertRow(const TableInfo& table, nlohmann::json row, const Caller& caller);

private:
    //! What one answer has gathered so far, across its embedded reads.
    struct AnswerBudget
    {
        std::size_t bytes = 0;
    };
    struct Parsed
    {
        SqlPart where;
        std::vector<SelectItem> select;
        std::string order;
        std::optional<int> limit;
        std::optional<int> offset;
        //! The conflict target: one column or several ("organisation,user_uid").
        std::vector<std::string> onConflict;
    };
    Parsed parse(const TableInfo& table, const RestRequest& request) const;
    std::vector<std::pair<std::int64_t, nlohmann::json>> matching(const TableInfo& table, const SqlPart& where);
    nlohmann::json fetchWithin(AnswerBudget& budget, const TableInfo& table, SqlPart where,
                               const std::vector<SelectItem>& select, const Caller& caller, const std::string& order = {},
                               std::optional<int> limit = {}, std::optional<int> offset = {});
    nlohmann::json project(AnswerBudget& budget, const TableInfo& table, const nlohmann::json& row,
                           const std::vector<SelectItem>& select, const Caller& caller);
    nlohmann::json byRowIds(const TableInfo& table, const std::vector<std::int64_t>& ids,
                            const std::vector<SelectItem>& select, const Caller& caller, bool mustBeReadable);
    RestResult insert(const TableInfo& table, const RestRequest& request, const Parsed& parsed, const Caller& caller);
    RestResult update(const TableInfo& table, const nlohmann::json& values, const Parsed& parsed,
                      const Caller& caller, bool returnRows);
    std::vector<std::int64_t> updateRows(const TableInfo& table, const nlohmann::json& values, const SqlPart& where,
                                         const Caller& caller);
    RestResult remove(const TableInfo& table, const Parsed& parsed, const Caller& caller, bool returnRows);

    SQLite::Database& m_db;
};

//! The answer for a request that asked for exactly one object.
nlohmann::json singleObject(const nlohmann::json& rows);

} // namespace pellum::backend
