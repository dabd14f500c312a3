#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Initializer.h"
#include "services/reference/data/repository/LocalReferenceRepository.h"
#include "services/reference/data/repository/RemoteReferenceRepository.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::reference {

//! What the reference repositories reach: the database service and the backend client
//! holder. Both are required.
struct ReferenceStores
{
    std::function<database::DatabaseService&()> database;
    std::function<supabase::SupabaseService&()> backend;
};

//! \brief The unit catalogue's pull: the local and remote parts put together.
//!
//! A pull takes the newest local unit-type time as its marker, reads the unit types
//! changed since then (with their units) and the deletion events together, and applies
//! both in one transaction, that is one write turn. Pulls run one at a time; a sync
//! asked for while one runs and another waits replaces the waiting one, whose callers get
//! the newer result. The change callback runs, inside the locks, after a pull that
//! reported a change.
class UnitsRepository : public lifecycle::Initializer
{
public:
    using ChangeCallback = std::function<Future<void>()>;

    //! Required parts left unset fail the construction; \a onChanged may be empty.
    UnitsRepository(ReferenceStores stores, ChangeCallback onChanged);
    ~UnitsRepository() override;

    LocalUnitsRepository& local() { return *m_local; }
    RemoteUnitsRepository& remote() { return *m_remote; }

    //! True when the pull received a unit type or a deletion event (applied or not).
    //! Fails, with nothing written, when a read fails or a row or event is malformed.
    Future<bool> sync();

protected:
    //! Starts the remote part without waiting for it, then waits for the local one.
    Future<void> onInitialize() override;

private:
    Future<bool> syncLocked();
    Future<bool> pull();
    static Future<void> apply(UnitTypeDataAccess& types, UnitDataAccess& units, std::vector<UnitType> fetched,
                              std::vector<QJsonObject> events);

    std::unique_ptr<LocalUnitsRepository> m_local;
    std::unique_ptr<RemoteUnitsRepository> m_remote;
    ChangeCallback m_onChanged;
    SequentialLock<bool> m_outerLock{{.clearQueueOnAdd = true}};
    SequentialLock<bool> m_innerLock;
};

//! \brief The currency catalogue's pull, the same pattern as the units' with strict
//! (`gt`) markers, entries matched by their country code and tolerant deletion events.
class CurrencyRepository : public lifecycle::Initializer
{
public:
    //! Required parts left unset fail the construction.
    explicit CurrencyRepository(ReferenceStores stores);
    ~CurrencyRepository() override;

    LocalCurrencyRepository& local() { return *m_local; }
    RemoteCurrencyRepository& remote() { return *m_remote; }

    //! True when the pull received an entry or a deletion event (applied or not). Fails,
    //! with nothing written, when a read fails, an entry is malformed or a deletion time
    //! cannot be read.
    Future<bool> sync();

protected:
    Future<void> onInitialize() override;

private:
    Future<bool> pull();
    static Future<void> apply(CurrencyDataAccess& table, std::vector<CurrencyInfo> fetched,
                              std::vector<QJsonObject> events);

    std::unique_ptr<LocalCurrencyRepository> m_local;
    std::unique_ptr<RemoteCurrencyRepository> m_remote;
    SequentialLock<bool> m_lock{{.clearQueueOnAdd = true}};
};

namespace reference_pull {

//! The seconds since the epoch of a deletion event's "created_at": whole seconds, as the
//! local tables keep their times, so the two sides compare at the same precision.
//! FormatError when the text is not an ISO 8601 time.
std::int64_t deletedAtSeconds(const QString& text);

//! A deletion event of the strict tables: the deleted row's key and when, in whole seconds.
struct Deletion
{
    QString record;
    std::int64_t deletedAt = 0;
};

//! The event's "record" and "created_at"; FormatError naming \a what (such as "a unit type")
//! when either is missing or not a text, or the time does not read.
Deletion strictDeletion(const QJsonObject& event, const char* what);

//! A row's last change in whole seconds: \a updatedAt, or \a createdAt when it has none.
std::int64_t changedAtSeconds(const QDateTime& createdAt, const std::optional<QDateTime>& updatedAt);

} // namespace reference_pull

} // namespace pellum::reference
