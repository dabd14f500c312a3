#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/database/kv/KeyValueRepository.h"
#include "services/database/service/DatabaseService.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik {

class DorvikMediaReadingDataAccess;

//! \brief How the AI layer's local store reaches app.sqlite.
struct LocalDorvikPorts
{
    //! Starts the database service (both databases); required.
    std::function<Future<void>()> initializeDatabase;
    //! The current app.sqlite connection and the write queue of its database; required.
    database::ConnectionProvider appConnection;
};

class LocalDorvikStore;

//! \brief The AI layer's local store: the routing cache in the key-value table
//! "dorvik_datas" and the media readings in "dorvik_media_readings".
//!
//! The twelve fields read their cached value at once; setting one changes the cache and
//! writes (or, for none, removes) the row in the background. Use only after `initialize`:
//! earlier every field access and `mediaReadingsDao` throw StateError. A wipe empties
//! the media readings only (cached routing survives sign-out) and then retires the
//! instance, like `reset`: the store's next use builds a fresh one that must be
//! initialised again.
class LocalDorvikRepository : public lifecycle::Wipe, public lifecycle::Reset, public database::KeyValueRepository
{
public:
    using Text = std::optional<QString>;
    using Time = std::optional<QDateTime>;

    Text routingLargePlatform();
    void setRoutingLargePlatform(Text value);
    Text routingSmallPlatform();
    void setRoutingSmallPlatform(Text value);
    Text routingDefaultPlatform();
    void setRoutingDefaultPlatform(Text value);
    //! Reserved: nothing reads or writes it.
    Text routingUrl();
    void setRoutingUrl(Text value);
    Time routingExpiry();
    void setRoutingExpiry(Time value);
    Text routingSmallModel();
    void setRoutingSmallModel(Text value);
    Text routingLargeModel();
    void setRoutingLargeModel(Text value);
    Text routingDefaultModel();
    void setRoutingDefaultModel(Text value);
    Text routingDefaultModalities();
    void setRoutingDefaultModalities(Text value);
    Text routingSmallModalities();
    void setRoutingSmallModalities(Text value);
    Time routingUpdatedAt();
    void setRoutingUpdatedAt(Time value);
    Text routingRoutes();
    void setRoutingRoutes(Text value);

    //! The media readings table; bound once by `initialize`.
    DorvikMediaReadingDataAccess& mediaReadingsDao() const;

    //! Retires this instance in its store.
    void reset() override;

    ~LocalDorvikRepository() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;
    std::vector<database::KvFieldBase*> fields() override;
    Future<std::shared_ptr<database::KeyValueDataAccess>> createKvDataAccess() override;

private:
    friend class LocalDorvikStore;
    LocalDorvikRepository(LocalDorvikPorts ports, std::function<void(const LocalDorvikRepository*)> retire);

    using TextField = std::unique_ptr<database::KvField<QString>>;
    using TimeField = std::unique_ptr<database::KvField<QDateTime>>;

    LocalDorvikPorts m_ports;
    std::function<void(const LocalDorvikRepository*)> m_retire;
    TextField m_largePlatform, m_smallPlatform, m_defaultPlatform, m_url;
    TimeField m_expiry;
    TextField m_smallModel, m_largeModel, m_defaultModel, m_defaultModalities, m_smallModalities;
    TimeField m_updatedAt;
    TextField m_routes;
    std::unique_ptr<DorvikMediaReadingDataAccess> m_mediaReadings;
};

//! \brief Holds the one current LocalDorvikRepository of the process: made on first use,
//! replaced by a fresh one after a reset or a wipe. A retired instance stays alive until
//! the store goes, since operations queued on its lock may still be running.
class LocalDorvikStore
{
public:
    //! Throws ArgumentError when a port is unset.
    explicit LocalDorvikStore(LocalDorvikPorts ports);
    ~LocalDorvikStore();
    LocalDorvikStore(const LocalDorvikStore&) = delete;
    LocalDorvikStore& operator=(const LocalDorvikStore&) = delete;

    LocalDorvikRepository& repository();

private:
    LocalDorvikPorts m_ports;
    std::unique_ptr<LocalDorvikRepository> m_current;
    std::vector<std::unique_ptr<LocalDorvikRepository>> m_retired;
};

} // namespace pellum::dorvik
