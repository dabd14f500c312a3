#include "services/reference/data/repository/UnitsRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <QtCore/QJsonValue>

#include <set>

namespace pellum::reference {

namespace reference_pull {

std::int64_t deletedAtSeconds(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw FormatError("sync_deletions: \"created_at\" is not an ISO-8601 time");
    return parsed.toSecsSinceEpoch();
}

Deletion strictDeletion(const QJsonObject& event, const char* what)
{
    const QJsonValue record = event.value(QLatin1String("record"));
    const QJsonValue createdAt = event.value(QLatin1String("created_at"));
    if (!record.isString() || !createdAt.isString())
        throw FormatError(std::string("sync_deletions: the deletion of ") + what
                          + " has no \"record\" or \"created_at\" text");
    return {record.toString(), deletedAtSeconds(createdAt.toString())};
}

std::int64_t changedAtSeconds(const QDateTime& createdAt, const std::optional<QDateTime>& updatedAt)
{
    return (updatedAt ? *updatedAt : createdAt).toSecsSinceEpoch();
}

} // namespace reference_pull

using reference_pull::changedAtSeconds;

UnitsRepository::UnitsRepository(ReferenceStores stores, ChangeCallback onChanged)
    : Initializer("UnitsRepository"), m_onChanged(std::move(onChanged))
{
    requirePorts("UnitsRepository", {{"database", bool(stores.database)}, {"backend", bool(stores.backend)}});
    m_local = std::make_unique<LocalUnitsRepository>(std::move(stores.database));
    m_remote = std::make_unique<RemoteUnitsRepository>(std::move(stores.backend));
}

UnitsRepository::~UnitsRepository() = default;

Future<void> UnitsRepository::onInitialize()
{
    async::detach(m_remote->initialize(), "RemoteUnitsRepository start");
    Future<void> started = m_local->initialize();
    co_await started;
}

Future<bool> UnitsRepository::sync()
{
    Future<void> started = m_remote->initialize();
    co_await started;
    Future<bool> done = m_outerLock.run([this] { return m_innerLock.run([this] { return syncLocked(); }); });
    co_return co_await done;
}

Future<bool> UnitsRepository::syncLocked()
{
    Future<bool> pulled = pull();
    const bool changed = co_await pulled;
    if (changed && m_onChanged) {
        Future<void> reloaded = m_onChanged();
        co_await reloaded;
    }
    co_return changed;
}

Future<bool> UnitsRepository::pull()
{
    UnitTypeDataAccess& types = m_local->unitTypes();
    UnitDataAccess& units = m_local->units();
    // The marker looks at unit types only: a unit arrives with its type.
    Future<std::optional<QDateTime>> newest = types.lastUpdatedTimestamp();
    const std::optional<QDateTime> since = co_await newest;
    Future<std::pair<std::vector<UnitType>, std::vector<QJsonObject>>> both =
        async::whenBoth(m_remote->getUnitTypes(since), m_remote->getUnitTypeDeleteEvents(since));
    auto [fetched, events] = co_await both;
    const bool any = !fetched.empty() || !events.empty();
    Future<void> applied =
        types.transaction([&types, &units, fetched = std::move(fetched), events = std::move(events)](auto&) {
            return apply(types, units, fetched, events);
        });
    co_await applied;
    co_return any;
}

Future<void> UnitsRepository::apply(UnitTypeDataAccess& types, UnitDataAccess& units, std::vector<UnitType> fetched,
                                    std::vector<QJsonObject> events)
{
    for (const UnitType& type : fetched) {
        Future<std::optional<UnitType>> read = types.select(type.key);
        const std::optional<UnitType> stored = co_await read;
        std::set<QString> leftOver;
        if (!stored) {
            Future<int64_t> inserted = types.insert(type);
            co_await inserted;
        } else {
            Future<int> updated = types.update(type);
            co_await updated;
            Future<std::vector<Unit>> held = units.getByUnitTypeKey(type.key);
            for (const Unit& unit : co_await held)
                leftOver.insert(unit.id);
        }
        // By primary key, in place: a unit the backend moved to another type, or one a new
        // type brings whose id is held, is taken over instead of failing every later pull.
        for (const Unit& unit : type.units) {
            Future<void> written = units.upsert(unit);
            co_await written;
            leftOver.erase(unit.id);
        }
        for (const QString& id : leftOver) {
            Future<int> removed = units.deleteByPrimaryKey(id);
            co_await removed;
        }
    }
    for (const QJsonObject& event : events) {
        const reference_pull::Deletion deletion = reference_pull::strictDeletion(event, "a unit type");
        Future<std::optional<UnitType>> read = types.select(deletion.record);
        const std::optional<UnitType> stored = co_await read;
        if (!stored)
            continue;
        // Created or changed after the deletion: kept. The same second deletes it.
        if (deletion.deletedAt < changedAtSeconds(stored->createdAt, stored->updatedAt))
            continue;
        Future<int> removed = types.deleteByPrimaryKey(stored->key);
        co_await removed;
    }
}

CurrencyRepository::CurrencyRepository(ReferenceStores stores) : Initializer("CurrencyRepository")
{
    requirePorts("CurrencyRepository", {{"database", bool(stores.database)}, {"backend", bool(stores.backend)}});
    m_local = std::make_unique<LocalCurrencyRepository>(std::move(stores.database));
    m_remote = std::make_unique<RemoteCurrencyRepository>(std::move(stores.backend));
}

CurrencyRepository::~CurrencyRepository() = default;

Future<void> CurrencyRepository::onInitialize()
{
    async::detach(m_remote->initialize(), "RemoteCurrencyRepository start");
    Future<void> started = m_local->initialize();
    co_await started;
}

Future<bool> CurrencyRepository::sync()
{
    Future<void> started = m_remote->initialize();
    co_await started;
    Future<bool> done = m_lock.run([this] { return pull(); });
    co_return co_await done;
}

Future<bool> CurrencyRepository::pull()
{
    CurrencyDataAccess& table = m_local->currencies();
    Future<std::optional<QDateTime>> newest = m_local->lastUpdatedTimestamp();
    const std::optional<QDateTime> since = co_await newest;
    Future<std::pair<std::vector<CurrencyInfo>, std::vector<QJsonObject>>> both =
        async::whenBoth(m_remote->getCurrencies(since), m_remote->getDeleteEvents(since));
    auto [fetched, events] = co_await both;
    const bool any = !fetched.empty() || !events.empty();
    Future<void> applied = table.transaction([&table, fetched = std::move(fetched), events = std::move(events)](auto&) {
        return apply(table, fetched, events);
    });
    co_await applied;
    co_return any;
}

Future<void> CurrencyRepository::apply(CurrencyDataAccess& table, std::vector<CurrencyInfo> fetched,
                                       std::vector<QJsonObject> events)
{
    for (CurrencyInfo& entry : fetched) {
        Future<std::optional<CurrencyInfo>> read = table.getByCountryCode(entry.code);
        const std::optional<CurrencyInfo> stored = co_await read;
        if (!stored) {
            Future<int64_t> inserted = table.insert(entry);
            co_await inserted;
            continue;
        }
        // The local row keeps its own id.
        entry.id = stored->id;
        Future<int> updated = table.update(entry);
        co_await updated;
    }
    for (const QJsonObject& event : events) {
        const QJsonValue record = event.value(QLatin1String("record"));
        const QJsonValue createdAt = event.value(QLatin1String("created_at"));
        if (record.isNull() || record.isUndefined() || createdAt.isNull() || createdAt.isUndefined())
            continue;
        const std::int64_t deletedAt = reference_pull::deletedAtSeconds(createdAt.toVariant().toString());
        Future<std::optional<CurrencyInfo>> read = table.getByCountryCode(record.toVariant().toString());
        const std::optional<CurrencyInfo> stored = co_await read;
        if (!stored)
            continue;
        // Only a deletion strictly after the entry's last change removes it.
        if (deletedAt <= changedAtSeconds(stored->createdAt, stored->updatedAt))
            continue;
        Future<int> removed = table.deleteByPrimaryKey(stored->id);
        co_await removed;
    }
}

} // namespace pellum::reference
