/*
 * Builds table queries and procedure calls for the REST API, sends them through the shared
 * ClientContext and turns the answers into JSON or exceptions. The builder's chained calls check
 * their input and record it in members without sending anything; encodedQuery turns that state
 * into the query text, and execute adds the headers and body and sends it. Names are checked as
 * identifiers because they become part of the query's grammar, while values are turned into text
 * and percent-encoded. Table and procedure answers share one path: a status outside 2xx goes
 * through postgrestError, a good body through readAnswer.
 */
#include "services/supabase/PostgrestClient.h"

#include "core/json/BoundedJson.h"

#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"

#include <cctype>

namespace pellum::supabase {

using nlohmann::json;

namespace detail {

// Strings are taken as they are because dump() would wrap them in JSON quotes: the string abc
// gives abc, the number 5 gives 5. Arrays and objects come out as compact JSON text.
std::string plainValue(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "null";
    return value.dump();
}

// Inside a list or group, commas and parentheses separate items, so the quotes keep a value such
// as a,b in one piece. The text a"b becomes "a\"b".
std::string quotedValue(const json& value)
{
    const std::string text = plainValue(value);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The flag start is true wherever a new name part must begin, which rules out a leading digit or
// dot in each part. So users.id passes, while .id, a..b and 1a throw.
void checkIdentifier(const std::string& name)
{
    bool start = true;
    for (char c : name) {
        // The cast is needed because isalpha and isdigit are undefined for negative char values,
        // which bytes above 127 can be.
        const auto u = static_cast<unsigned char>(c);
        if (c == '.' && !start) {
            start = true;
            continue;
        }
        if (!(std::isalpha(u) || c == '_' || (!start && std::isdigit(u))))
            throw ArgumentError("Not a column name: " + name);
        start = false;
    }
    // Still waiting for a part to begin means the name was empty or ended in a dot, such as
    // "users.".
    if (start)
        throw ArgumentError("Not a column name: " + name);
}

} // namespace detail

namespace {

// The word "and" is left out on purpose: conditionText handles a group before it gets to this
// check, and notFilter must refuse it.
const char* const kOperators[] = {"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "is", "in"};

void checkOperator(const std::string& op)
{
    for (const char* known : kOperators)
        if (op == known)
            return;
    throw ArgumentError("Unknown filter operator: " + op);
}

// These words go out unquoted, so nothing but the three fixed forms is let through; a number or
// the string "null" throws.
std::string isValue(const json& value)
{
    if (value.is_null())
        return "null";
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    throw ArgumentError("is() takes null, true or false");
}

// The numbers 1 and 2 give ("1","2"); an empty vector gives ().
std::string listValue(const std::vector<json>& values)
{
    std::string out = "(";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + detail::quotedValue(values[i]);
    return out + ")";
}

//! "col.op.value" inside or(...).
std::string conditionText(const Condition& c)
{
    // Groups recurse, so they may hold further groups. Two conditions on age give
    // and(age.gte."18",age.lt."65"). An empty group is refused here too, since a Condition can be
    // filled in by hand without allOf.
    if (c.op == "and") {
        if (c.all.empty())
            throw ArgumentError("an and group needs at least one condition");
        std::string text = "and(";
        for (std::size_t i = 0; i < c.all.size(); ++i)
            text += (i ? "," : "") + conditionText(c.all[i]);
        return text + ")";
    }
    detail::checkIdentifier(c.column);
    checkOperator(c.op);
    if (c.op == "is")
        return c.column + ".is." + isValue(c.value);
    if (c.op == "in") {
        if (!c.value.is_array())
            throw ArgumentError("in takes an array");
        return c.column + ".in." + listValue(std::vector<json>(c.value.begin(), c.value.end()));
    }
    return c.column + "." + c.op + "." + detail::quotedValue(c.value);
}

//! Whitespace outside double quotes carries no meaning in a column list.
std::string compactSelect(const std::string& columns)
{
    // A name in double quotes keeps its spaces: id, "full name" becomes id,"full name". The quote
    // characters themselves are copied through.
    std::string out;
    bool quoted = false;
    for (char c : columns) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(c)))
            continue;
        out += c;
    }
    return out;
}

// Status 0 means no HTTP answer came, so there is no body to read and the network error's text is
// used instead.
std::exception_ptr postgrestError(const HttpResponse& response)
{
    if (response.status == 0)
        return std::make_exception_ptr(BackendNetworkError(response.networkError.toStdString()));
    const json body = pellum::json::parseOrDiscard(response.body.toStdString());
    // A body that isn't a JSON object, such as a proxy's HTML page, or a field that isn't a string
    // yields empty text instead of throwing. The message then falls back to one naming the status,
    // for example "Request failed with status 502".
    auto text = [&](const char* key) {
        return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                                : std::string();
    };
    std::string message = text("message");
    if (message.empty())
        message = "Request failed with status " + std::to_string(response.status);
    return std::make_exception_ptr(
        PostgrestException(message, response.status, text("code"), text("details"), text("hint")));
}

} // namespace

QueryBuilder::QueryBuilder(std::shared_ptr<ClientContext> context, std::string schema, std::string table)
    : m_context(std::move(context)), m_schema(std::move(schema)), m_table(std::move(table))
{
    // The check reads the member, because the parameter has already been moved from.
    detail::checkIdentifier(m_table);
}

QueryBuilder& QueryBuilder::select(const std::string& columns)
{
    m_select = compactSelect(columns);
    return *this;
}

QueryBuilder& QueryBuilder::setBody(QByteArray method, json body, bool returnRows)
{
    m_method = std::move(method);
    m_body = std::move(body);
    m_returnRows = returnRows;
    return *this;
}

QueryBuilder& QueryBuilder::insert(json rows, bool returnRows)
{
    return setBody("POST", std::move(rows), returnRows);
}

QueryBuilder& QueryBuilder::upsert(json rows, const std::string& onConflict, bool returnRows)
{
    if (!onConflict.empty()) {
        // A target of several columns is sent as they are joined; each one must be a name.
        std::size_t start = 0;
        for (std::size_t comma = onConflict.find(','); ; comma = onConflict.find(',', start)) {
            // With "organisation,user_uid" the first pass checks 12 characters from 0, then start
            // becomes 13 and the last pass takes the rest. An empty part, as in "a,", or a space
            // after the comma fails the check, before any member has changed.
            const std::size_t length = comma == std::string::npos ? std::string::npos : comma - start;
            detail::checkIdentifier(onConflict.substr(start, length));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    m_upsert = true;
    m_onConflict = onConflict;
    return setBody("POST", std::move(rows), returnRows);
}

QueryBuilder& QueryBuilder::update(json values, bool returnRows)
{
    return setBody("PATCH", std::move(values), returnRows);
}

QueryBuilder& QueryBuilder::remove(bool returnRows)
{
    m_method = "DELETE";
    // The rows to delete are named by the filters in the query, so a body set earlier must not be
    // sent along.
    m_body.reset();
    m_returnRows = returnRows;
    return *this;
}

// The operator isn't checked, since it comes from the fixed set of callers below. The value needs
// no quotes here: it runs to the end of its parameter, so a comma in it is plain data.
QueryBuilder& QueryBuilder::filter(const std::string& column, const std::string& op, const json& value)
{
    detail::checkIdentifier(column);
    m_params.emplace_back(column, op + "." + detail::plainValue(value));
    return *this;
}

QueryBuilder& QueryBuilder::eq(const std::string& c, const json& v) { return filter(c, "eq", v); }
QueryBuilder& QueryBuilder::neq(const std::string& c, const json& v) { return filter(c, "neq", v); }
QueryBuilder& QueryBuilder::gt(const std::string& c, const json& v) { return filter(c, "gt", v); }
QueryBuilder& QueryBuilder::gte(const std::string& c, const json& v) { return filter(c, "gte", v); }
QueryBuilder& QueryBuilder::lt(const std::string& c, const json& v) { return filter(c, "lt", v); }
QueryBuilder& QueryBuilder::lte(const std::string& c, const json& v) { return filter(c, "lte", v); }
QueryBuilder& QueryBuilder::like(const std::string& c, const std::string& p) { return filter(c, "like", p); }
QueryBuilder& QueryBuilder::ilike(const std::string& c, const std::string& p) { return filter(c, "ilike", p); }

QueryBuilder& QueryBuilder::in(const std::string& column, const std::vector<json>& values)
{
    detail::checkIdentifier(column);
    m_params.emplace_back(column, "in." + listValue(values));
    return *this;
}

QueryBuilder& QueryBuilder::is(const std::string& column, const json& value)
{
    detail::checkIdentifier(column);
    m_params.emplace_back(column, "is." + isValue(value));
    return *this;
}

// Unlike filter, the operator comes from outside and is checked. A null with "is" gives
// not.is.null, and an array with "in" goes through the same quoting as in().
QueryBuilder& QueryBuilder::notFilter(const std::string& column, const std::string& op, const json& value)
{
    detail::checkIdentifier(column);
    checkOperator(op);
    std::string text;
    if (op == "is")
        text = isValue(value);
    else if (op == "in") {
        if (!value.is_array())
            throw ArgumentError("in takes an array");
        text = listValue(std::vector<json>(value.begin(), value.end()));
    } else
        text = detail::plainValue(value);
    m_params.emplace_back(column, "not." + op + "." + text);
    return *this;
}

Condition Condition::allOf(std::vector<Condition> conditions)
{
    if (conditions.empty())
        throw ArgumentError("an and group needs at least one condition");
    return Condition{{}, "and", nullptr, std::move(conditions)};
}

QueryBuilder& QueryBuilder::orWhere(const std::vector<Condition>& conditions)
{
    if (conditions.empty())
        throw ArgumentError("orWhere needs at least one condition");
    // The whole group becomes one parameter named "or", with its alternatives inside the
    // parentheses. A second call adds another such parameter rather than widening the first, and
    // the server requires both to hold.
    std::string text = "(";
    for (std::size_t i = 0; i < conditions.size(); ++i)
        text += (i ? "," : "") + conditionText(conditions[i]);
    m_params.emplace_back("or", text + ")");
    return *this;
}

QueryBuilder& QueryBuilder::order(const std::string& column, bool ascending, std::optional<bool> nullsFirst)
{
    detail::checkIdentifier(column);
    std::string text = column + (ascending ? ".asc" : ".desc");
    // Unset and false differ: unset leaves the place of nulls to the server, false asks for them
    // last.
    if (nullsFirst)
        text += *nullsFirst ? ".nullsfirst" : ".nullslast";
    // Calls add up in order, so a later column breaks ties left by the earlier ones.
    m_order.push_back(text);
    return *this;
}

QueryBuilder& QueryBuilder::limit(int count)
{
    m_limit = count;
    return *this;
}

// Both ends are included, hence the added one: 10 to 19 gives offset 10 and limit 10. It shares
// m_limit with limit(), so the later of the two calls decides the count.
QueryBuilder& QueryBuilder::range(int from, int to)
{
    if (from < 0 || to < from)
        throw ArgumentError("range needs 0 <= from <= to");
    m_offset = from;
    m_limit = to - from + 1;
    return *this;
}

QueryBuilder& QueryBuilder::single()
{
    m_cardinality = Cardinality::single;
    return *this;
}

QueryBuilder& QueryBuilder::maybeSingle()
{
    m_cardinality = Cardinality::maybeSingle;
    return *this;
}

QByteArray QueryBuilder::encodedQuery() const
{
    std::vector<std::pair<std::string, std::string>> params;
    // A read without a column list asks for all columns explicitly; a write sends the parameter
    // only when select was called.
    if (m_select)
        params.emplace_back("select", *m_select);
    else if (m_method == "GET")
        params.emplace_back("select", "*");
    // The filters are kept as a list of pairs, not a map, so two conditions on one column, such as
    // gte and lt, both survive.
    params.insert(params.end(), m_params.begin(), m_params.end());
    if (!m_order.empty()) {
        std::string joined;
        for (const auto& o : m_order)
            joined += (joined.empty() ? "" : ",") + o;
        params.emplace_back("order", joined);
    }
    if (m_limit)
        params.emplace_back("limit", std::to_string(*m_limit));
    if (m_offset)
        params.emplace_back("offset", std::to_string(*m_offset));
    if (m_upsert && !m_onConflict.empty())
        params.emplace_back("on_conflict", m_onConflict);
    QByteArray out;
    for (const auto& [key, value] : params) {
        if (!out.isEmpty())
            out += '&';
        // Encoding key and value separately keeps an & or = inside a value from being read as a
        // separator.
        out += encodeComponent(key) + '=' + encodeComponent(value);
    }
    return out;
}

Future<json> QueryBuilder::execute() const
{
    // The builder is often a temporary: nothing of it is touched after the first wait.
    const std::shared_ptr<ClientContext> context = m_context;
    HttpRequest request;
    request.method = m_method;
    request.url = m_context->url("/rest/v1/" + encodeComponent(m_table), encodedQuery());
    m_context->addAuthHeaders(request);
    // The schema travels in a header rather than the path, and the server reads a different one
    // for reads than for requests that write.
    request.headers.emplace_back(m_method == "GET" ? "Accept-Profile" : "Content-Profile",
                                 QByteArray::fromStdString(m_schema));
    // This media type makes the server itself refuse a result that isn't exactly one row, so that
    // case arrives as an error status. maybeSingle sends no such header, because no row is a good
    // answer there; it takes the array and counts below.
    if (m_cardinality == Cardinality::single)
        request.headers.emplace_back("Accept", "application/vnd.pgrst.object+json");
    QByteArray prefer;
    if (m_method != "GET")
        prefer = m_returnRows ? "return=representation" : "return=minimal";
    // The leading comma is sound because an upsert sets the method to POST, so a return preference
    // is already there: return=minimal,resolution=merge-duplicates.
    if (m_upsert)
        prefer += ",resolution=merge-duplicates";
    if (!prefer.isEmpty())
        request.headers.emplace_back("Prefer", prefer);
    if (m_body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = QByteArray::fromStdString(m_body->dump());
    }
    const Cardinality cardinality = m_cardinality;
    const HttpResponse response = co_await context->http->send(std::move(request));
    if (!response.ok())
        std::rethrow_exception(postgrestError(response));
    // An empty body, as after return=minimal, gives null before the shape checks, so single and
    // maybeSingle don't reject it.
    if (response.body.trimmed().isEmpty())
        co_return json();
    json body = PostgrestClient::readAnswer(response.body);
    if (cardinality == Cardinality::single && !body.is_object())
        throw FormatError("Expected one object in the backend's answer");
    if (cardinality == Cardinality::maybeSingle) {
        if (!body.is_array())
            throw FormatError("Expected an array in the backend's answer");
        // Several rows are reported with a status and code made up here, although the server
        // answered with success, so callers can handle the case as a PostgrestException. No row
        // gives null, one row gives that object without its array.
        if (body.size() > 1)
            throw PostgrestException("JSON object requested, multiple (or no) rows returned", 406, "PGRST116",
                                     "The result contains " + std::to_string(body.size()) + " rows");
        co_return body.empty() ? json() : body[0];
    }
    co_return body;
}

PostgrestClient::PostgrestClient(std::shared_ptr<ClientContext> context, std::string schema)
    : m_context(std::move(context)), m_schema(std::move(schema))
{
}

QueryBuilder PostgrestClient::from(const std::string& table) const
{
    return QueryBuilder(m_context, m_schema, table);
}

Future<json> PostgrestClient::rpc(const std::string& function, json params, bool single) const
{
    // Sending and reading are kept apart so that rpcText can share sendRpc and leave the parsing
    // to its caller.
    Future<QByteArray> answered = sendRpc(function, std::move(params), single);
    const QByteArray text = co_await answered;
    if (text.trimmed().isEmpty())
        co_return json();
    json body = readAnswer(text);
    if (single && !body.is_object())
        throw FormatError("Expected one object in the backend's answer");
    co_return body;
}

Future<QByteArray> PostgrestClient::rpcText(const std::string& function, json params) const
{
    return sendRpc(function, std::move(params), false);
}

json PostgrestClient::readAnswer(const QByteArray& text)
{
    if (text.trimmed().isEmpty())
        return json();
    // The view borrows the bytes of the caller's array without copying, so the array must stay
    // alive until parsing ends.
    auto read = pellum::json::parseBounded(std::string_view(text.constData(), std::size_t(text.size())), {});
    if (!read.ok())
        throw FormatError(std::string("The backend's answer is ") + pellum::json::faultText(read.fault));
    // The explicit move is needed because a member of a local isn't moved on return by itself;
    // without it a large answer would be copied.
    return std::move(read.value);
}

Future<QByteArray> PostgrestClient::sendRpc(const std::string& function, json params, bool single) const
{
    // Name and parameters are checked before a request is built, so bad input reaches no server.
    // Parameters are matched by name, hence an array or a bare value is refused.
    detail::checkIdentifier(function);
    if (!params.is_object())
        throw ArgumentError("Procedure parameters are a JSON object");
    HttpRequest request;
    request.method = "POST";
    request.url = m_context->url("/rest/v1/rpc/" + encodeComponent(function));
    m_context->addAuthHeaders(request);
    request.headers.emplace_back("Content-Profile", QByteArray::fromStdString(m_schema));
    request.headers.emplace_back("Content-Type", "application/json");
    if (single)
        request.headers.emplace_back("Accept", "application/vnd.pgrst.object+json");
    request.body = QByteArray::fromStdString(params.dump());
    // This copy keeps the context, and the HTTP client used through it, alive across the wait even
    // if this PostgrestClient is destroyed meanwhile.
    const std::shared_ptr<ClientContext> context = m_context;
    const HttpResponse response = co_await context->http->send(std::move(request));
    if (!response.ok())
        std::rethrow_exception(postgrestError(response));
    co_return response.body;
}

} // namespace pellum::supabase
