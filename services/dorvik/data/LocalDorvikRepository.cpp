/*
 * Binds twelve routing fields and a media readings table to one database connection, and manages
 * which instance of that binding is current. Initialisation starts the database, then loads the
 * key-value fields, then creates the media readings access. A reset or a finished wipe calls back
 * into the store, which moves the instance to its retired list, so the next `repository()` call
 * builds a new one from the same ports. The new one has to be initialised before use.
 */
#include "services/dorvik/data/LocalDorvikRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/database/kv/KeyValueDataAccess.h"
#include "services/database/service/WriteQueue.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"

namespace pellum::dorvik {

using database::KvFieldBase;

namespace local_dorvik_repository {

// Each text is the key its value is kept under between runs, so changing one leaves the value
// cached under the old text unread.
const char* const kLargePlatform = "routing_large_platform";
const char* const kSmallPlatform = "routing_small_platform";
const char* const kDefaultPlatform = "routing_default_platform";
const char* const kUrl = "routing_url";
const char* const kExpiry = "routing_expiry";
const char* const kSmallModel = "routing_small_model";
const char* const kLargeModel = "routing_large_model";
const char* const kDefaultModel = "routing_default_model";
const char* const kDefaultModalities = "routing_default_modalities";
const char* const kSmallModalities = "routing_small_modalities";
const char* const kUpdatedAt = "routing_updated_at";
const char* const kRoutes = "routing_routes";

} // namespace local_dorvik_repository

LocalDorvikRepository::LocalDorvikRepository(LocalDorvikPorts ports,
                                             std::function<void(const LocalDorvikRepository*)> retire)
    : Wipe("LocalDorvikRepository"), m_ports(std::move(ports)), m_retire(std::move(retire))
{
}

LocalDorvikRepository::~LocalDorvikRepository() = default;

// Neither clears fields nor destroys anything: it only tells the store, which keeps the object
// alive. That lets `onWipe` call it from inside the instance being retired.
void LocalDorvikRepository::reset()
{
    if (m_retire)
        m_retire(this);
}

Future<void> LocalDorvikRepository::onInitialize()
{
    Future<void> database = m_ports.initializeDatabase();
    co_await database;
    // The fields load only after the database has started; if the start throws, neither they nor
    // the media readings access are set up.
    Future<void> loaded = initKv();
    co_await loaded;
    if (m_mediaReadings)
        throw StateError("LocalDorvikRepository: the media readings table is already bound");
    m_mediaReadings = std::make_unique<DorvikMediaReadingDataAccess>(m_ports.appConnection);
}

Future<void> LocalDorvikRepository::onWipe()
{
    // The routing cache is kept: it belongs to the installation, not to the signed-in user.
    Future<void> emptied = mediaReadingsDao().recreate();
    co_await emptied;
    // Comes last, so a failed recreation throws past it and this instance stays the current one.
    reset();
}

Future<std::shared_ptr<database::KeyValueDataAccess>> LocalDorvikRepository::createKvDataAccess()
{
    // The turns come from the write queue of the same provider as the connection, so field writes
    // queue with the other writes of that database.
    auto writeTurn = m_ports.appConnection.writeQueue().turnPort();
    co_return std::make_shared<database::DorvikDataAccess>(m_ports.appConnection, writeTurn);
}

std::vector<KvFieldBase*> LocalDorvikRepository::fields()
{
    using namespace local_dorvik_repository;
    // Each member is paired with the same key as in its accessors below. The two lists must agree,
    // since both reach the field through `lazyField`.
    return {&lazyField(m_largePlatform, kLargePlatform),     &lazyField(m_smallPlatform, kSmallPlatform),
            &lazyField(m_defaultPlatform, kDefaultPlatform), &lazyField(m_url, kUrl),
            &lazyField(m_expiry, kExpiry),                   &lazyField(m_smallModel, kSmallModel),
            &lazyField(m_largeModel, kLargeModel),           &lazyField(m_defaultModel, kDefaultModel),
            &lazyField(m_defaultModalities, kDefaultModalities), &lazyField(m_smallModalities, kSmallModalities),
            &lazyField(m_updatedAt, kUpdatedAt),             &lazyField(m_routes, kRoutes)};
}

DorvikMediaReadingDataAccess& LocalDorvikRepository::mediaReadingsDao() const
{
    // The pointer is set at the end of `onInitialize`, so this also throws while initialisation is
    // still running or after it failed.
    if (!m_mediaReadings)
        throw StateError("LocalDorvikRepository: mediaReadingsDao is used before initialisation");
    return *m_mediaReadings;
}

// clang-format off
#define PELLUM_DORVIK_FIELD(Getter, Setter, Member, Key, Type) \
    LocalDorvikRepository::Type LocalDorvikRepository::Getter() { return lazyField(Member, local_dorvik_repository::Key).value(); } \
    void LocalDorvikRepository::Setter(LocalDorvikRepository::Type v) { lazyField(Member, local_dorvik_repository::Key).setValue(std::move(v)); }
// Each line defines one getter and one setter over the same field. The last argument picks `Text`
// or `Time` and must match the member's type; only the expiry and the update time are `Time`.
PELLUM_DORVIK_FIELD(routingLargePlatform, setRoutingLargePlatform, m_largePlatform, kLargePlatform, Text)
PELLUM_DORVIK_FIELD(routingSmallPlatform, setRoutingSmallPlatform, m_smallPlatform, kSmallPlatform, Text)
PELLUM_DORVIK_FIELD(routingDefaultPlatform, setRoutingDefaultPlatform, m_defaultPlatform, kDefaultPlatform, Text)
PELLUM_DORVIK_FIELD(routingUrl, setRoutingUrl, m_url, kUrl, Text)
PELLUM_DORVIK_FIELD(routingExpiry, setRoutingExpiry, m_expiry, kExpiry, Time)
PELLUM_DORVIK_FIELD(routingSmallModel, setRoutingSmallModel, m_smallModel, kSmallModel, Text)
PELLUM_DORVIK_FIELD(routingLargeModel, setRoutingLargeModel, m_largeModel, kLargeModel, Text)
PELLUM_DORVIK_FIELD(routingDefaultModel, setRoutingDefaultModel, m_defaultModel, kDefaultModel, Text)
PELLUM_DORVIK_FIELD(routingDefaultModalities, setRoutingDefaultModalities, m_defaultModalities, kDefaultModalities, Text)
PELLUM_DORVIK_FIELD(routingSmallModalities, setRoutingSmallModalities, m_smallModalities, kSmallModalities, Text)
PELLUM_DORVIK_FIELD(routingUpdatedAt, setRoutingUpdatedAt, m_updatedAt, kUpdatedAt, Time)
PELLUM_DORVIK_FIELD(routingRoutes, setRoutingRoutes, m_routes, kRoutes, Text)
#undef PELLUM_DORVIK_FIELD
// clang-format on

LocalDorvikStore::LocalDorvikStore(LocalDorvikPorts ports) : m_ports(std::move(ports))
{
    requirePorts("LocalDorvikStore", {{"initializeDatabase", bool(m_ports.initializeDatabase)},
                                      {"appConnection", bool(m_ports.appConnection)}});
}

LocalDorvikStore::~LocalDorvikStore() = default;

// The reference stays valid after a reset, but then names the retired instance. Callers that need
// the current one should ask again rather than keep it.
LocalDorvikRepository& LocalDorvikStore::repository()
{
    if (!m_current)
        m_current.reset(new LocalDorvikRepository(m_ports, [this](const LocalDorvikRepository* self) {
            // Only the current instance can retire. A second reset of an old one finds either no
            // current instance or a different one, and so cannot push out its replacement. Moving
            // the pointer into the list leaves `m_current` empty, which triggers the rebuild
            // above.
            if (m_current && m_current.get() == self)
                m_retired.push_back(std::move(m_current));
        }));
    return *m_current;
}

} // namespace pellum::dorvik
