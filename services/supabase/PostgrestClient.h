#pragma once

#include "core/async/Future.h"
#include "services/supabase/ClientContext.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::supabase {

//! One condition of an `orWhere` group. `op` is one of eq, neq, gt, gte, lt, lte, like,
//! ilike, is (value null, true or false) and in (value an array), or "and" for a group
//! of conditions that must all hold (`allOf`).
struct Condition
{
    std::string column;
    std::string op;
    nlohmann::json value;
    //! The conditions of an "and" group; empty otherwise.
    std::vector<Condition> all = {};

    //! A condition met when every one of \a conditions is (at least one).
    static Condition allOf(std::vector<Condition> conditions);
};

//! \brief One request on one table, built step by step and sent by `execute`.
//!
//! Column names must be plain identifiers (ArgumentError otherwise); values are always
//! sent as data, quoted and percent-encoded, whatever characters they hold. Rows and
//! values are JSON (nlohmann::json), as the API speaks it.
class QueryBuilder
{
public:
    QueryBuilder(std::shared_ptr<ClientContext> context, std::string schema, std::string table);

    //! A column list with embedded resources: "*, users!invited_by_uid(full_name)".
    QueryBuilder& select(const std::string& columns = "*");
    //! One object or an array of objects.
    QueryBuilder& insert(nlohmann::json rows, bool returnRows = true);
    //! \a onConflict: the conflict target, one column or several joined by commas
    //! ("organisation,user_uid"); each must be a plain identifier.
    QueryBuilder& upsert(nlohmann::json rows, const std::string& onConflict = {}, bool returnRows = true);
    QueryBuilder& update(nlohmann::json values, bool returnRows = true);
    //! Deletes the rows the filters match.
    QueryBuilder& remove(bool returnRows = true);

    QueryBuilder& eq(const std::string& column, const nlohmann::json& value);
    QueryBuilder& neq(const std::string& column, const nlohmann::json& value);
    QueryBuilder& gt(const std::string& column, const nlohmann::json& value);
    QueryBuilder& gte(const std::string& column, const nlohmann::json& value);
    QueryBuilder& lt(const std::string& column, const nlohmann::json& value);
    QueryBuilder& lte(const std::string& column, const nlohmann::json& value);
    //! '%' matches any text, as in SQL.
    QueryBuilder& like(const std::string& column, const std::string& pattern);
    QueryBuilder& ilike(const std::string& column, const std::string& pattern);
    QueryBuilder& in(const std::string& column, const std::vector<nlohmann::json>& values);
    //! \a value is null, true or false.
    QueryBuilder& is(const std::string& column, const nlohmann::json& value);
    //! Rows that do not meet the condition: "not.is.null", "not.in.(...)", "not.eq.x". \a op
    //! and \a value as in a Condition; in(...) values are quoted as by `in`.
    QueryBuilder& notFilter(const std::string& column, const std::string& op, const nlohmann::json& value);
    //! Rows that meet at least one of \a conditions.
    QueryBuilder& orWhere(const std::vector<Condition>& conditions);

    QueryBuilder& order(const std::string& column, bool ascending = true, std::optional<bool> nullsFirst = {});
    QueryBuilder& limit(int count);
    //! Rows \a from to \a to, both counted from 0 and included.
    QueryBuilder& range(int from, int to);
    //! The answer is one object; fails when the request matches no row or several.
    QueryBuilder& single();
    //! The answer is one object or null; fails when the request matches several rows.
    QueryBuilder& maybeSingle();

    //! The rows (an array), the object of `single`, or null for a request without return.
    //! Fails with PostgrestException, BackendNetworkError or FormatError.
    Future<nlohmann::json> execute() const;

    //! The query text that `execute` sends, for tests.
    QByteArray encodedQuery() const;

private:
    QueryBuilder& filter(const std::string& column, const std::string& op, const nlohmann::json& value);
    QueryBuilder& setBody(QByteArray method, nlohmann::json body, bool returnRows);

    std::shared_ptr<ClientContext> m_context;
    std::string m_schema;
    std::string m_table;
    QByteArray m_method = "GET";
    std::optional<nlohmann::json> m_body;
    bool m_returnRows = true;
    std::string m_onConflict;
    bool m_upsert = false;
    std::optional<std::string> m_select;
    std::vector<std::pair<std::string, std::string>> m_params;
    std::vector<std::string> m_order;
    std::optional<int> m_limit;
    std::optional<int> m_offset;
    enum class Cardinality { many, single, maybeSingle } m_cardinality = Cardinality::many;
};

//! \brief A query handle bound to one schema ("public", "config", "ai").
class PostgrestClient
{
public:
    PostgrestClient(std::shared_ptr<ClientContext> context, std::string schema);

    const std::string& schema() const { return m_schema; }
    QueryBuilder from(const std::string& table) const;
    //! Calls a remote procedure with named parameters (a JSON object, "p_..." keys) and
    //! returns its JSON answer; with \a single, the answer must be exactly one object.
    Future<nlohmann::json> rpc(const std::string& function, nlohmann::json params = nlohmann::json::object(),
                               bool single = false) const;
    //! Calls a remote procedure as rpc does and returns its answer's text unread (empty for
    //! an empty answer), for a caller that reads a large answer off the user-interface
    //! thread with readAnswer.
    Future<QByteArray> rpcText(const std::string& function, nlohmann::json params = nlohmann::json::object()) const;
    //! An answer's text as rpc reads it: null when empty; a FormatError when it is no JSON
    //! or nested too deep. Touches no client state, so it may run on any thread.
    static nlohmann::json readAnswer(const QByteArray& text);

private:
    Future<QByteArray> sendRpc(const std::string& function, nlohmann::json params, bool single) const;

    std::shared_ptr<ClientContext> m_context;
    std::string m_schema;
};

namespace detail {
//! The text form of a value inside in(...) and or(...): always double-quoted, with
//! backslash and double quote escaped.
std::string quotedValue(const nlohmann::json& value);
//! The text form of a value after "eq." and its kin.
std::string plainValue(const nlohmann::json& value);
//! Throws ArgumentError unless \a name is a plain (optionally dotted) identifier.
void checkIdentifier(const std::string& name);
} // namespace detail

} // namespace pellum::supabase
