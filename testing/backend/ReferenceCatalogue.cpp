/*
 * Fills a SQLite database with fixed reference rows and applies batches of catalogue changes
 * described by a JSON request. A batch first resolves its table name to a schema description, then
 * writes its rows and lastly deletes its keys, so a key in both lists ends up deleted. Column
 * names are checked against that description before they enter SQL, and values travel as bound
 * parameters. Seeding and batches each hold one transaction, and an exception before the commit
 * rolls back all they did.
 */
#include "testing/backend/ReferenceCatalogue.h"

#include "testing/backend/BackendSchema.h"
#include "testing/backend/HttpError.h"
#include "testing/backend/RestQuery.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <string>

namespace pellum::backend::catalogue {

using nlohmann::json;

namespace {

// A constant rather than the clock, so seeded rows carry the same time on every run. The plan
// INSERTs in seed() repeat this text as literals and must change along with it.
constexpr const char* kSeededAt = "2024-01-01T00:00:00.000000+00:00";

struct SeedUnit
{
    const char* id;
    const char* label;
    // Null for a unit without a symbol, as with "dozen"; seed() then stores SQL NULL.
    const char* symbol;
    // Factor from this unit to the base unit of its type: 3 ft are 3 * 0.3048 = 0.9144 m.
    double conversion;
};

struct SeedType
{
    const char* key;
    const char* label;
    // Names the id of one of the units below, the one whose conversion is 1; the other factors are
    // relative to it.
    const char* baseUnit;
    std::vector<SeedUnit> units;
};

struct SeedCurrency
{
    // Stored in column "code", while the currency's own code goes to "currency_code". The country
    // is what tells rows apart, since EUR appears for DE, ES, FR, IT and NL.
    const char* country;
    const char* code;
    const char* symbol;
    const char* name;
    // US dollars for one unit of the currency: at 1.27, 100 GBP are 127 USD.
    double usdRate;
};

// The list is built on the first call and lives until the program ends, so callers may keep
// references into it.
const std::vector<SeedType>& seedTypes()
{
    static const std::vector<SeedType> types = {
        {"length", "Length", "m",
         {{"mm", "Millimetre", "mm", 0.001}, {"cm", "Centimetre", "cm", 0.01}, {"m", "Metre", "m", 1},
          {"km", "Kilometre", "km", 1000}, {"in", "Inch", "in", 0.0254}, {"ft", "Foot", "ft", 0.3048}}},
        {"mass", "Mass", "kg",
         {{"g", "Gram", "g", 0.001}, {"kg", "Kilogram", "kg", 1}, {"t", "Tonne", "t", 1000},
          {"lb", "Pound", "lb", 0.45359237}, {"oz", "Ounce", "oz", 0.028349523125}}},
        {"volume", "Volume", "l",
         {{"ml", "Millilitre", "ml", 0.001}, {"l", "Litre", "l", 1}, {"gal", "Gallon", "gal", 3.785411784}}},
        {"area", "Area", "m2",
         {{"m2", "Square metre", "m²", 1}, {"ha", "Hectare", "ha", 10000}, {"acre", "Acre", "ac", 4046.8564224}}},
        {"count", "Count", "pcs", {{"pcs", "Pieces", "pcs", 1}, {"dozen", "Dozen", nullptr, 12}}},
    };
    return types;
}

const std::vector<SeedCurrency>& seedCurrencies()
{
    static const std::vector<SeedCurrency> currencies = {
        {"AE", "AED", "د.إ", "UAE Dirham", 0.2723},     {"AR", "ARS", "$", "Argentine Peso", 0.0011},
        {"AU", "AUD", "$", "Australian Dollar", 0.66},   {"BR", "BRL", "R$", "Brazilian Real", 0.2},
        {"CA", "CAD", "$", "Canadian Dollar", 0.74},     {"CH", "CHF", "CHF", "Swiss Franc", 1.13},
        {"CN", "CNY", "¥", "Chinese Yuan", 0.14},        {"DE", "EUR", "€", "Euro", 1.08},
        {"EG", "EGP", "E£", "Egyptian Pound", 0.021},    {"ES", "EUR", "€", "Euro", 1.08},
        {"ET", "ETB", "Br", "Ethiopian Birr", 0.0175},   {"FR", "EUR", "€", "Euro", 1.08},
        {"GB", "GBP", "£", "Pound Sterling", 1.27},      {"GH", "GHS", "₵", "Ghanaian Cedi", 0.075},
        {"ID", "IDR", "Rp", "Indonesian Rupiah", 0.000063}, {"IN", "INR", "₹", "Indian Rupee", 0.012},
        {"IT", "EUR", "€", "Euro", 1.08},                {"JP", "JPY", "¥", "Japanese Yen", 0.0067},
        {"KE", "KES", "KSh", "Kenyan Shilling", 0.0077}, {"KR", "KRW", "₩", "South Korean Won", 0.00073},
        {"MA", "MAD", "DH", "Moroccan Dirham", 0.1},     {"MX", "MXN", "$", "Mexican Peso", 0.058},
        {"NG", "NGN", "₦", "Nigerian Naira", 0.00065},   {"NL", "EUR", "€", "Euro", 1.08},
        {"PK", "PKR", "₨", "Pakistani Rupee", 0.0036},   {"PL", "PLN", "zł", "Polish Zloty", 0.25},
        {"RW", "RWF", "FRw", "Rwandan Franc", 0.00077},  {"SA", "SAR", "﷼", "Saudi Riyal", 0.2666},
        {"SE", "SEK", "kr", "Swedish Krona", 0.095},     {"TR", "TRY", "₺", "Turkish Lira", 0.031},
        {"TZ", "TZS", "TSh", "Tanzanian Shilling", 0.00039}, {"UG", "UGX", "USh", "Ugandan Shilling", 0.00026},
        {"US", "USD", "$", "US Dollar", 1},              {"ZA", "ZAR", "R", "South African Rand", 0.054},
    };
    return currencies;
}

// Picks the schema from the table name, since the request doesn't give one. The result is
// dereferenced without a null test, so a name added here must also be described in BackendSchema
// under that schema.
const TableInfo& catalogueTable(const std::string& name)
{
    if (name == "unit_types" || name == "units" || name == "currencies" || name == "plans" || name == "plan_item")
        return *BackendSchema::instance().table("config", name);
    if (name == "org_subscription")
        return *BackendSchema::instance().table("public", name);
    throw HttpError(400, "bad_request",
                    "table must be one of unit_types, units, currencies, plans, plan_item, org_subscription");
}

// Gives a key as plain text for the deletion event. A string is taken without quotes, where dump()
// would turn m into "m" with the quotes included; a number such as 7 becomes 7.
std::string keyText(const json& key)
{
    return key.is_string() ? key.get<std::string>() : key.dump();
}

bool exists(SQLite::Database& db, const TableInfo& table, const ColumnInfo& key, const json& value)
{
    SQLite::Statement q(db, "SELECT 1 FROM " + quoteIdentifier(table.name) + " WHERE " + quoteIdentifier(key.name) + " = ?");
    restquery::bindAll(q, {restquery::bindJson(table, key, value)});
    return q.executeStep();
}

// Inserts or updates one row, depending on whether its key is already stored. The row is taken by
// value because a time stamp may be added to it.
void writeRow(SQLite::Database& db, const TableInfo& table, json row)
{
    if (!row.is_object() || !row.contains(table.key))
        throw HttpError(400, "bad_request", "every row needs its \"" + table.key + "\"");
    // All names are checked before any SQL is built: the loops below dereference table.column()
    // without a test and put the names into the statement.
    for (const auto& [column, value] : row.items())
        if (!table.column(column))
            throw HttpError(400, "bad_request", "no column \"" + column + "\" in " + table.name);
    const ColumnInfo& key = *table.column(table.key);
    // Must be known before the stamp is chosen, as a new row gets "created_at" and a stored one
    // "updated_at".
    const bool known = exists(db, table, key, row[table.key]);
    const char* stamp = known ? "updated_at" : "created_at";
    // A stamp given in the request is kept, even a null one. The added one comes after the column
    // check above, so the table's description has to contain it.
    if (!row.contains(stamp))
        row[stamp] = timetext::now();
    std::vector<SqlValue> binds;
    std::string sql;
    // The stamp guarantees at least one assignment, so a row holding nothing but its key still
    // gives a valid statement: {"key": "mass"} sets only "updated_at".
    if (known) {
        for (const auto& [column, value] : row.items()) {
            if (column == table.key)
                continue;
            sql += (sql.empty() ? "" : ", ") + quoteIdentifier(column) + " = ?";
            binds.push_back(restquery::bindJson(table, *table.column(column), value));
        }
        sql = "UPDATE " + quoteIdentifier(table.name) + " SET " + sql + " WHERE " + quoteIdentifier(key.name) + " = ?";
        // Bound last because its placeholder, in the WHERE clause, is the last one in the
        // statement.
        binds.push_back(restquery::bindJson(table, key, row[table.key]));
    } else {
        std::string columns, marks;
        // Names, marks and values grow in the same pass, which keeps each value at the position of
        // its column.
        for (const auto& [column, value] : row.items()) {
            columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column);
            marks += marks.empty() ? "?" : ", ?";
            binds.push_back(restquery::bindJson(table, *table.column(column), value));
        }
        sql = "INSERT INTO " + quoteIdentifier(table.name) + " (" + columns + ") VALUES (" + marks + ")";
    }
    SQLite::Statement q(db, sql);
    restquery::bindAll(q, binds);
    // Whichever constraint fails, the answer is a 400 with this one code and SQLite's own message.
    // The exception leaves change() before its commit, so rows written earlier in the batch are
    // undone too.
    try {
        q.exec();
    } catch (const SQLite::Exception& e) {
        throw HttpError(400, "23502", e.what());
    }
}

// Returns whether the key had a row. Related rows are not counted: deleting the seeded "length"
// removes six units as well but adds one to "deleted".
bool deleteRow(SQLite::Database& db, const TableInfo& table, const json& key, const std::string& deletedAt)
{
    const ColumnInfo& column = *table.column(table.key);
    const SqlValue bound = restquery::bindJson(table, column, key);
    // The related rows go with their parent, as the backend's foreign keys cascade.
    const char* children = table.name == "unit_types" ? R"(DELETE FROM "units" WHERE "unit_type_key" = ?)"
                         : table.name == "plans"      ? R"(DELETE FROM "plan_item" WHERE "plan_id" = ?)"
                                                      : nullptr;
    if (children) {
        SQLite::Statement related(db, children);
        restquery::bindAll(related, {bound});
        related.exec();
    }
    // A subscription's event is for its workspace's members only.
    std::optional<std::string> workspace;
    // Read before the DELETE below, since the workspace can't be looked up once the row is gone.
    if (table.name == "org_subscription") {
        SQLite::Statement owner(db, R"(SELECT "org_uid" FROM "org_subscription" WHERE "uid" = ?)");
        restquery::bindAll(owner, {bound});
        if (owner.executeStep())
            workspace = owner.getColumn(0).getString();
    }
    SQLite::Statement q(db, "DELETE FROM " + quoteIdentifier(table.name) + " WHERE " + quoteIdentifier(column.name) + " = ?");
    restquery::bindAll(q, {bound});
    // Zero changed rows means the key was unknown, or was listed twice and is already gone; no
    // event is written and nothing is counted.
    if (q.exec() == 0)
        return false;
    if (table.name == "plan_item")
        return true;
    // Written in the caller's transaction, so a deletion and its event are stored together or not
    // at all.
    SQLite::Statement event(db, R"(INSERT INTO "sync_deletions" ("uid", "table", "record", "org", "created_at") VALUES (?, ?, ?, ?, ?))");
    event.bind(1, standin::TokenSigner::uuid());
    event.bind(2, table.schema + "." + table.name);
    event.bind(3, keyText(key));
    if (workspace)
        event.bind(4, *workspace);
    else
        event.bind(4);
    event.bind(5, deletedAt);
    event.exec();
    return true;
}

} // namespace

// Uses plain INSERTs, so it expects tables that don't hold these keys yet. In the yearly plan item
// the price follows from the other two numbers: 120 less 20 percent is 96.
void seed(SQLite::Database& db)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement type(db, R"(INSERT INTO "unit_types" ("key", "label", "base_unit_id", "created_at") VALUES (?, ?, ?, ?))");
    SQLite::Statement unit(db, R"(INSERT INTO "units" ("id", "unit_type_key", "label", "symbol", "conversion", "created_at")
                                  VALUES (?, ?, ?, ?, ?, ?))");
    for (const SeedType& t : seedTypes()) {
        type.bind(1, t.key);
        type.bind(2, t.label);
        type.bind(3, t.baseUnit);
        type.bind(4, kSeededAt);
        type.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // pass of these loops ends with a reset.
        type.reset();
        for (const SeedUnit& u : t.units) {
            unit.bind(1, u.id);
            unit.bind(2, t.key);
            unit.bind(3, u.label);
            // Bindings survive reset(), so NULL has to be bound explicitly; otherwise "dozen"
            // would inherit "pcs" from the unit before it.
            if (u.symbol)
                unit.bind(4, u.symbol);
            else
                unit.bind(4);
            unit.bind(5, u.conversion);
            unit.bind(6, kSeededAt);
            unit.exec();
            unit.reset();
        }
    }
    // One plan with a default trial and a paid yearly variant.
    db.exec(R"(INSERT INTO "plans" ("id", "identifier", "name", "is_active", "grace_period_days", "created_at", "description",
                                     "features") VALUES ('plan-team', 'team', 'Team', 1, 7, '2024-01-01T00:00:00.000000+00:00',
                                     'For small teams', '{"autopilot": true, "seats": 25}');
               INSERT INTO "plan_item" ("id", "plan_id", "country_id", "duration_days", "price_per_user", "base_discount_pct",
                                        "base_price_per_user", "is_active", "created_at", "is_trial", "is_default_trial") VALUES
                 ('item-team-trial', 'plan-team', 0, 14, 0, NULL, 0, 1, '2024-01-01T00:00:00.000000+00:00', 1, 1),
                 ('item-team-year', 'plan-team', 0, 365, 96, 20, 120, 1, '2024-01-01T00:00:00.000000+00:00', 0, 0);)");
    SQLite::Statement currency(db, R"(INSERT INTO "currencies" ("code", "currency_code", "currency_symbol", "currency_name",
                                      "usd_conversion_rate", "created_at") VALUES (?, ?, ?, ?, ?, ?))");
    for (const SeedCurrency& c : seedCurrencies()) {
        currency.bind(1, c.country);
        currency.bind(2, c.code);
        currency.bind(3, c.symbol);
        currency.bind(4, c.name);
        currency.bind(5, c.usdRate);
        currency.bind(6, kSeededAt);
        currency.exec();
        currency.reset();
    }
    transaction.commit();
}

json change(SQLite::Database& db, const json& request)
{
    if (!request.is_object() || !request.contains("table") || !request["table"].is_string())
        throw HttpError(400, "bad_request", "table is required");
    const TableInfo& table = catalogueTable(request["table"].get<std::string>());
    // Taken once, so all deletions of the batch share one time.
    std::string deletedAt = timetext::now();
    if (request.contains("deleted_at")) {
        // A value that is present but isn't a string, null included, is refused instead of falling
        // back to the current time.
        const auto given = request["deleted_at"].is_string() ? timetext::canonical(request["deleted_at"].get<std::string>())
                                                             : std::nullopt;
        if (!given)
            throw HttpError(400, "bad_request", "deleted_at must be an ISO 8601 time");
        deletedAt = *given;
    }
    SQLite::Transaction transaction(db);
    int changed = 0;
    int deleted = 0;
    // A missing "rows" or "delete" counts as an empty list, so a request with only a table changes
    // nothing and answers zeros.
    for (const json& row : request.value("rows", json::array())) {
        writeRow(db, table, row);
        ++changed;
    }
    for (const json& key : request.value("delete", json::array()))
        deleted += deleteRow(db, table, key, deletedAt) ? 1 : 0;
    transaction.commit();
    return {{"changed", changed}, {"deleted", deleted}};
}

} // namespace pellum::backend::catalogue
