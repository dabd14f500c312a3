/*
 * Translates the text of a request, its column lists, filters, logic trees and sort orders, into
 * SQL fragments that carry "?" placeholders beside a list of values. Column names are looked up in
 * the table first and enter the SQL as the schema's own spelling, quoted, while values go through
 * bindText or bindJson, which check them against the column type. The order of the binds must
 * match the order of the placeholders wherever fragments are joined, because bindAll numbers them
 * by position alone. readValue goes the other way, from a result row to JSON. The functions share
 * no state, and errors leave as HttpError.
 */
#include "testing/backend/RestQuery.h"

#include "testing/backend/HttpError.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace pellum::backend {

void SqlPart::andWith(const SqlPart& other)
{
    // An empty side adds no "()", which would not compile; if this side is the empty one, the
    // result is just "(other)".
    if (other.sql.empty())
        return;
    // Both sides in parentheses: a rule "a OR b" must not bind to the filter that follows.
    sql = sql.empty() ? "(" + other.sql + ")" : "(" + sql + ") AND (" + other.sql + ")";
    // Appended in the order in which the texts were joined, so the nth "?" still meets the nth
    // value.
    binds.insert(binds.end(), other.binds.begin(), other.binds.end());
}

namespace restquery {

namespace {

// Being noreturn, it can end a function that returns a value, as comparison does after its last
// operator.
[[noreturn]] void parseError(const std::string& what)
{
    throw HttpError(400, "PGRST100", "failed to parse " + what);
}

//! Splits at commas outside quotes and parentheses.
std::vector<std::string> splitTop(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes a backslash is copied together with the character after it, so \" does not
        // end the quoted text. Quotes and backslashes stay in the piece; unquote removes them
        // later.
        if (quoted) {
            current += c;
            if (c == '\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        // Only commas at depth 0 separate: "a,b(c,d)" gives "a" and "b(c,d)".
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        parseError("list: unbalanced quotes or parentheses");
    // The last piece is kept even when empty, so "" gives one empty piece and "a," gives two;
    // callers have to deal with empty items.
    parts.push_back(current);
    return parts;
}

//! A value of a list: "text" with \" and \\ escapes, or bare text.
std::string unquote(const std::string& value)
{
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash directly before the closing quote has nothing to escape and is kept as a
        // character.
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// With quotedValues, as in a logic tree, where a comma would end the condition, a value may be
// quoted and is unquoted here. A plain filter passes false, so its quotes are part of the value.
// The operators "is" and "in" read the raw value in both cases.
SqlPart comparison(const TableInfo& table, const std::string& columnName, const std::string& op,
                   const std::string& value, bool quotedValues)
{
    const ColumnInfo& column = requireColumn(table, columnName);
    const std::string col = quoteIdentifier(column.name);
    const std::string v = quotedValues ? unquote(value) : value;
    static const std::vector<std::pair<std::string, std::string>> kCompare = {
        {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
    for (const auto& [name, sqlOp] : kCompare)
        if (op == name)
            return {col + " " + sqlOp + " ?", {bindText(column, v)}};
    if (op == "like" || op == "ilike") {
        // The pattern is bound as it is, without bindText, because a partial text such as "12*"
        // would fail the check of an integer or timestamp column.
        std::string pattern = v;
        for (char& c : pattern)
            if (c == '*')
                c = '%';
        if (op == "like")
            return {col + " LIKE ? ESCAPE '\\'", {pattern}};
        return {"lower(" + col + ") LIKE lower(?) ESCAPE '\\'", {pattern}};
    }
    if (op == "is") {
        // Null needs its own SQL form, since "= NULL" is true for no row. It has no placeholder
        // and therefore no bind.
        if (value == "null")
            return {col + " IS NULL", {}};
        if (value == "true" || value == "false")
            return {col + " = ?", {std::int64_t(value == "true" ? 1 : 0)}};
        parseError("is: expects null, true or false");
    }
    if (op == "in") {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')')
            parseError("in: expects a list in parentheses");
        SqlPart part{col + " IN (", {}};
        const std::string inner = value.substr(1, value.size() - 2);
        // "in.()" becomes "IN ()", which SQLite accepts and which matches no row. Without this
        // test splitTop would return one empty item, and a text column would then match empty
        // strings.
        if (!inner.empty()) {
            bool first = true;
            // Each item adds one placeholder and one typed value: "(3,4)" on an integer column
            // gives "IN (?,?)" with 3 and 4.
            for (const auto& item : splitTop(inner)) {
                part.sql += first ? "?" : ",?";
                part.binds.push_back(bindText(column, unquote(item)));
                first = false;
            }
        }
        part.sql += ")";
        return part;
    }
    parseError("filter: unknown operator " + op);
}

} // namespace

// Callers build SQL from the name in the returned column, not from the name in the request, so an
// unknown name ends here with a 400.
const ColumnInfo& requireColumn(const TableInfo& table, const std::string& name)
{
    if (const ColumnInfo* column = table.column(name))
        return *column;
    throw HttpError(400, "42703", "column " + table.name + "." + name + " does not exist");
}

namespace {

// Calls itself for the list inside each embedded resource. The outer list has depth 0, so eight
// nested levels pass and the ninth is refused before its text is split. No table is known here, so
// column names are not checked.
std::vector<SelectItem> parseSelectAt(const std::string& text, std::size_t depth)
{
    if (depth > kDeepestEmbedding)
        parseError("select: embedded resources nested deeper than " + std::to_string(kDeepestEmbedding) + " levels");
    std::vector<SelectItem> items;
    for (std::string part : splitTop(text)) {
        if (part.empty())
            parseError("select: empty item");
        SelectItem item;
        // For "who:people!fk(id,name)" the head is "who:people!fk", which gives alias "who", name
        // "people", hint "fk" and the children "id" and "name". Colons are searched only in the
        // head, because those after the parenthesis belong to the children.
        const auto paren = part.find('(');
        std::string head = paren == std::string::npos ? part : part.substr(0, paren);
        if (const auto colon = head.find(':'); colon != std::string::npos) {
            item.alias = head.substr(0, colon);
            head = head.substr(colon + 1);
        }
        if (paren != std::string::npos) {
            if (part.back() != ')')
                parseError("select: embedded resource");
            item.embed = true;
            // The length leaves out both parentheses. An empty list, as in "people()", fails in
            // the nested call as an empty item.
            item.children = parseSelectAt(part.substr(paren + 1, part.size() - paren - 2), depth + 1);
            if (const auto bang = head.find('!'); bang != std::string::npos) {
                item.hint = head.substr(bang + 1);
                head = head.substr(0, bang);
            }
        }
        item.star = head == "*";
        item.name = head;
        // Set after the hint was cut off, so "people!fk(id)" gets the alias "people".
        if (item.alias.empty())
            item.alias = head;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

std::vector<SelectItem> parseSelect(const std::string& text)
{
    return parseSelectAt(text, 0);
}

// Only the first dot after an optional "not." separates operator and value, so "not.eq.1.5" is
// read as the operator "eq" with the value "1.5", negated. A row whose column is NULL matches
// neither "eq" nor "not.eq", since NOT of an unknown result is still unknown in SQL.
SqlPart filter(const TableInfo& table, const std::string& column, const std::string& opValue)
{
    const bool negated = opValue.rfind("not.", 0) == 0;
    const std::string rest = negated ? opValue.substr(4) : opValue;
    const auto dot = rest.find('.');
    if (dot == std::string::npos)
        parseError("filter: " + column);
    SqlPart part = comparison(table, column, rest.substr(0, dot), rest.substr(dot + 1), false);
    if (negated)
        part.sql = "NOT (" + part.sql + ")";
    return part;
}

namespace {

//! Deeper trees are refused before they reach the database's own expression limit.
constexpr int kDeepestLogicTree = 32;

// Joins the conditions of one list with OR if any is set, otherwise with AND, and calls itself for
// nested groups. The depth starts at 1 and is checked before the list is split, which bounds the
// recursion.
SqlPart logicGroup(const TableInfo& table, bool any, const std::string& list, int depth)
{
    if (depth > kDeepestLogicTree)
        parseError("logic tree: nested too deeply");
    SqlPart result;
    for (const auto& item : splitTop(list)) {
        // A nested group: "and(...)", "or(...)", or either with "not." before it.
        const bool negated = item.rfind("not.", 0) == 0;
        const std::string body = negated ? item.substr(4) : item;
        const bool nestedAnd = body.rfind("and(", 0) == 0;
        const bool nestedOr = body.rfind("or(", 0) == 0;
        SqlPart part;
        if ((nestedAnd || nestedOr) && body.back() == ')') {
            const std::size_t open = body.find('(');
            part = logicGroup(table, nestedOr, body.substr(open + 1, body.size() - open - 2), depth + 1);
            if (negated)
                part.sql = "NOT (" + part.sql + ")";
        } else {
            // "column.op.value" or "column.not.op.value".
            const auto first = item.find('.');
            // For "a.not.in.(1,2)" the first dot is at 1, the operator starts at 6 and the second
            // dot is at 8, leaving the value "(1,2)". Later dots belong to the value.
            const bool not_ = first != std::string::npos && item.compare(first + 1, 4, "not.") == 0;
            const auto opStart = not_ ? first + 5 : first + 1;
            const auto second = first == std::string::npos ? first : item.find('.', opStart);
            if (second == std::string::npos)
                parseError("logic tree: condition " + item);
            part = comparison(table, item.substr(0, first), item.substr(opStart, second - opStart),
                              item.substr(second + 1), true);
            if (not_)
                part.sql = "NOT (" + part.sql + ")";
        }
        // Every condition gets its own parentheses, so a nested OR keeps its grouping:
        // "a.eq.1,b.gt.2" under "or" has the shape "(a = ?) OR (b > ?)", with the binds in the
        // same order.
        result.sql += (result.sql.empty() ? "(" : any ? " OR (" : " AND (") + part.sql + ")";
        result.binds.insert(result.binds.end(), part.binds.begin(), part.binds.end());
    }
    return result;
}

} // namespace

// Any op other than "or" joins with AND. An empty list "()" is refused, as its single empty item
// holds no condition.
SqlPart logicFilter(const TableInfo& table, const std::string& op, const std::string& text)
{
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        parseError(op + ": expects a list in parentheses");
    return logicGroup(table, op == "or", text.substr(1, text.size() - 2), 1);
}

std::string orderBy(const TableInfo& table, const std::string& text)
{
    std::string sql;
    for (const auto& item : splitTop(text)) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (true) {
            const auto dot = item.find('.', start);
            // Without a further dot the count is far past the end, and substr then stops at the
            // end of the text.
            pieces.push_back(item.substr(start, dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        std::string clause = quoteIdentifier(requireColumn(table, pieces[0]).name);
        // Only fixed keywords are written from here on, in the order given: "col.desc.nullslast"
        // adds " DESC NULLS LAST". Any other word is refused.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == "asc" || pieces[i] == "desc")
                clause += pieces[i] == "asc" ? " ASC" : " DESC";
            else if (pieces[i] == "nullsfirst" || pieces[i] == "nullslast")
                clause += pieces[i] == "nullsfirst" ? " NULLS FIRST" : " NULLS LAST";
            else
                parseError("order: " + item);
        }
        sql += (sql.empty() ? "" : ", ") + clause;
    }
    return sql;
}

SqlValue bindText(const ColumnInfo& column, const std::string& text)
{
    switch (column.type) {
    // Writes pass through here too, by way of bindJson, so filter values and written timestamps
    // share one canonical form.
    case ColumnType::timestamp:
        if (auto canonical = timetext::canonical(text))
            return *canonical;
        throw HttpError(400, "22007", "invalid input syntax for type timestamp with time zone: \"" + text + "\"");
    case ColumnType::boolean:
        if (text == "true" || text == "false")
            return std::int64_t(text == "true" ? 1 : 0);
        throw HttpError(400, "22P02", "invalid input syntax for type boolean: \"" + text + "\"");
    case ColumnType::integer:
        try {
            std::size_t used = 0;
            const long long v = std::stoll(text, &used);
            // stoll stops at the first character it cannot use: "12abc" gives 12 with used at 2 of
            // 5, which must not pass as 12. Text without a number, or one out of range, throws and
            // ends in the same 400.
            if (used == text.size())
                return std::int64_t(v);
        } catch (const std::exception&) {
        }
        throw HttpError(400, "22P02", "invalid input syntax for type bigint: \"" + text + "\"");
    case ColumnType::real:
        try {
            std::size_t used = 0;
            const double v = std::stod(text, &used);
            if (used == text.size())
                return v;
        } catch (const std::exception&) {
        }
        throw HttpError(400, "22P02", "invalid input syntax for type double precision: \"" + text + "\"");
    default:
        return text;
    }
}

// A JSON null becomes SQL NULL for every column type. Types are stricter than in a filter: an
// integer column refuses both "5" and 5.0, while a real column also takes 3.
SqlValue bindJson(const TableInfo& table, const ColumnInfo& column, const nlohmann::json& value)
{
    if (value.is_null())
        return std::monostate{};
    auto wrongType = [&]() -> HttpError {
        return HttpError(400, "22P02", "invalid value for column " + table.name + "." + column.name);
    };
    switch (column.type) {
    case ColumnType::integer:
        if (!value.is_number_integer())
            throw wrongType();
        return value.get<std::int64_t>();
    case ColumnType::real:
        if (!value.is_number())
            throw wrongType();
        return value.get<double>();
    case ColumnType::boolean:
        if (!value.is_boolean())
            throw wrongType();
        return std::int64_t(value.get<bool>() ? 1 : 0);
    case ColumnType::timestamp:
        if (!value.is_string())
            throw wrongType();
        return bindText(column, value.get<std::string>());
    case ColumnType::json:
        // Any JSON value is stored as its text, so a string keeps its quotes and readValue can
        // parse it back.
        return value.dump();
    case ColumnType::text:
        if (!value.is_string())
            throw wrongType();
        return value.get<std::string>();
    }
    throw wrongType();
}

// The index counts from 0, unlike the bind positions in bindAll, and the statement must stand on a
// row.
nlohmann::json readValue(SQLite::Statement& statement, int index, const ColumnInfo& column)
{
    SQLite::Column value = statement.getColumn(index);
    if (value.isNull())
        return nullptr;
    switch (column.type) {
    case ColumnType::integer: return value.getInt64();
    case ColumnType::real: return value.getDouble();
    case ColumnType::boolean: return value.getInt64() != 0;
    case ColumnType::json: {
        // A stored text that is no JSON reads as null, never as a value no answer can encode.
        nlohmann::json parsed = nlohmann::json::parse(value.getString(), nullptr, false);
        return parsed.is_discarded() ? nlohmann::json() : parsed;
    }
    default: return value.getString();
    }
}

void bindAll(SQLite::Statement& statement, const std::vector<SqlValue>& binds)
{
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (const auto& b : binds) {
        if (std::holds_alternative<std::monostate>(b))
            statement.bind(index);
        else if (const auto* i = std::get_if<std::int64_t>(&b))
            statement.bind(index, static_cast<std::int64_t>(*i));
        else if (const auto* d = std::get_if<double>(&b))
            statement.bind(index, *d);
        else
            statement.bind(index, std::get<std::string>(b));
        ++index;
    }
}

} // namespace restquery

} // namespace pellum::backend
