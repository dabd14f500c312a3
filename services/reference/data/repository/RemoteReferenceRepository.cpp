/*
 * Reads the unit and currency catalogues and their deletion events from the backend. Each read
 * gets a client for the right schema, builds a query, optionally narrows it by time and converts
 * the returned rows to models or JSON objects. The catalogues come from the config schema, while
 * deletions come from one shared feed that is filtered by table name. Whether a row stamped
 * exactly at the given time is returned differs between units and currencies, so callers should
 * not assume one rule.
 */
#include "services/reference/data/repository/RemoteReferenceRepository.h"

#include "core/errors/RequiredPorts.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/data/repository/BackendRows_p.h"

namespace pellum::reference {

using nlohmann::json;
namespace backendrows = user::backendrows;

namespace {

// CurrencyInfo::fromJson sees just these columns, so a field added to the model has to be added
// here too.
constexpr const char* kCurrencyColumns =
    "id, code, currency_code, currency_symbol, currency_name, usd_conversion_rate, created_at, updated_at";

//! Rows created or changed since \a since: at or after it when \a inclusive, else after it.
void changedSince(supabase::QueryBuilder& query, const QDateTime& since, bool inclusive)
{
    const std::string t = backendrows::filterTime(since);
    const std::string op = inclusive ? "gte" : "gt";
    // Either time is enough. With since at 10:00, a row created at 09:00 and updated at 10:00
    // matches when inclusive, but not with "gt"; one updated at 10:01 matches both ways.
    query.orWhere({{"created_at", op, t}, {"updated_at", op, t}});
}

// Waits for the backend to start before taking the client, so the reads below also work when
// initialize was not called first. The backend is held by reference and must outlive the wait.
Future<supabase::PostgrestClient> configSchema(supabase::SupabaseService& backend)
{
    Future<void> started = backend.initialize();
    co_await started;
    co_return backend.config();
}

} // namespace

namespace remote_reference {

// The table name is taken by value because callers pass a temporary and return at once, while this
// coroutine may still be waiting for the client.
Future<std::vector<QJsonObject>> deleteEvents(supabase::SupabaseService& backend, std::string table,
                                              std::optional<QDateTime> since, bool inclusive)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(backend);
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("sync_deletions");
    // The feed stores names with their schema, as in "config.units"-style text, so the callers
    // pass the qualified name and not the one used in from().
    query.select("*").eq("table", table);
    // One time column is enough here, unlike changedSince, which also has to catch later updates.
    if (since) {
        if (inclusive)
            query.gte("created_at", backendrows::filterTime(*since));
        else
            query.gt("created_at", backendrows::filterTime(*since));
    }
    Future<json> answer = query.execute();
    json rows = co_await answer;
    co_return backendrows::toObjects(rows);
}

} // namespace remote_reference

RemoteUnitsRepository::RemoteUnitsRepository(std::function<supabase::SupabaseService&()> backend)
    : Initializer("RemoteUnitsRepository"), m_backend(std::move(backend))
{
    requirePorts("RemoteUnitsRepository", {{"backend", bool(m_backend)}});
}

Future<void> RemoteUnitsRepository::onInitialize()
{
    Future<void> started = m_backend().initialize();
    co_await started;
}

Future<std::vector<UnitType>> RemoteUnitsRepository::getUnitTypes(std::optional<QDateTime> since)
{
    Future<supabase::PostgrestClient> handle = configSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("unit_types");
    query.select("*, units(*)");
    // The time condition is on the unit type's own columns; its units arrive embedded in whichever
    // types match.
    if (since)
        changedSince(query, *since, true);
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<UnitType> types;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        types.push_back(UnitType::fromJson(row));
    co_return types;
}

Future<std::vector<QJsonObject>> RemoteUnitsRepository::getUnitTypeDeleteEvents(std::optional<QDateTime> since)
{
    // Inclusive, in line with getUnitTypes: an event stamped exactly at since is delivered again.
    return remote_reference::deleteEvents(m_backend(), "config.unit_types", since, true);
}

RemoteCurrencyRepository::RemoteCurrencyRepository(std::function<supabase::SupabaseService&()> backend)
    : Initializer("RemoteCurrencyRepository"), m_backend(std::move(backend))
{
    requirePorts("RemoteCurrencyRepository", {{"backend", bool(m_backend)}});
}

Future<void> RemoteCurrencyRepository::onInitialize()
{
    Future<void> started = m_backend().initialize();
    co_await started;
}

Future<std::vector<CurrencyInfo>> RemoteCurrencyRepository::getCurrencies(std::optional<QDateTime> since)
{
    Future<supabase::PostgrestClient> handle = configSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("currencies");
    query.select(kCurrencyColumns);
    // Strictly after, so passing the newest stored time does not fetch the row that carries it
    // again.
    if (since)
        changedSince(query, *since, false);
    query.order("currency_name", true, false);
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<CurrencyInfo> currencies;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        currencies.push_back(CurrencyInfo::fromJson(row));
    co_return currencies;
}

Future<std::vector<QJsonObject>> RemoteCurrencyRepository::getDeleteEvents(std::optional<QDateTime> since)
{
    // Exclusive like getCurrencies: with since at 10:00, an event from 10:00 is left out.
    return remote_reference::deleteEvents(m_backend(), "config.currencies", since, false);
}

} // namespace pellum::reference
