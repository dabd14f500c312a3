/*
 * Answers which platforms and models to use, from a local copy while it is fresh and otherwise
 * from a remote procedure. getRoutingAccess asks cached first; on a miss readAnswer checks the
 * procedure's JSON and store writes it to the local repository, where the next cached call finds
 * it. Initialization has to come first, because cached and store use the local repository without
 * checking that it has started.
 */
#include "services/dorvik/data/DorvikRoutingRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/dorvik/data/LocalDorvikRepository.h"

#include <QtCore/QTimeZone>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace pellum::dorvik {

namespace routing_repository_local {

// The entries of an answer that may become routes, in the order a fresh answer lists them. Routes
// read back from the local copy come sorted by key instead, as QJsonObject keeps its keys sorted.
const char* const kRouteKeys[] = {"default", "small", "large", "image", "audio", "document"};

QJsonObject requiredObject(const QJsonObject& answer, const char* key)
{
    const QJsonValue value = answer.value(QLatin1String(key));
    if (!value.isObject())
        throw FormatError(std::string("The routing answer has no \"") + key + "\" object");
    return value.toObject();
}

// \a owner serves only the message: a small entry without a model fails with "small" and "model"
// named. An empty text passes, a number does not.
QString requiredText(const QJsonObject& object, const char* owner, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw FormatError(std::string("The routing answer's \"") + owner + "\" has no text \"" + key + "\"");
    return value.toString();
}

QDateTime utcTime(QString text)
{
    // Times are kept to the millisecond. Qt rounds longer fractions, which could move a
    // time past the backend's own millisecond; they are cut instead.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // A fraction of ".123999" becomes ".123", where rounding would give ".124"; fractions of up to
    // three digits are left as they are.
    text.replace(longFraction, QStringLiteral("\\1"));
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // A text without an offset is parsed as local time. Setting the zone keeps the clock reading,
    // so "10:00" means 10:00 UTC on every machine, while "10:00+02:00" skips this step and is
    // converted to 08:00 UTC.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.toUTC();
}

} // namespace routing_repository_local

DorvikRoutingRepository::DorvikRoutingRepository(DorvikRoutingPorts ports)
    : Initializer("DorvikRoutingRepository"), m_ports(std::move(ports))
{
    // The clock port is not listed because it is optional: now() falls back to the system clock.
    requirePorts("DorvikRoutingRepository", {{"initializeBackend", bool(m_ports.initializeBackend)},
                                             {"callProcedure", bool(m_ports.callProcedure)},
                                             {"store", m_ports.store != nullptr}});
}

Future<void> DorvikRoutingRepository::onInitialize()
{
    // Both starts are made before either is awaited, so they can overlap.
    std::vector<Future<void>> starts{m_ports.initializeBackend(), m_ports.store->repository().initialize()};
    Future<void> both = async::whenAll(std::move(starts));
    co_await both;
}

QDateTime DorvikRoutingRepository::now() const
{
    return m_ports.nowUtc ? m_ports.nowUtc().toUTC() : QDateTime::currentDateTimeUtc();
}

std::optional<QString> DorvikRoutingRepository::routingUpdatedAt()
{
    LocalDorvikRepository& local = m_ports.store->repository();
    // May be asked before initialization; the answer is then the same as when no time is stored.
    if (!local.isInitialized())
        return std::nullopt;
    const auto updated = local.routingUpdatedAt();
    if (!updated)
        return std::nullopt;
    return routingTimeText(*updated);
}

// None and an empty list differ: "{}" gives an empty list, which cached accepts, while a missing
// text, broken JSON or a single entry that is not an object gives none and makes cached miss.
std::optional<std::vector<DorvikRoute>> DorvikRoutingRepository::decodeRoutes(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    std::vector<DorvikRoute> routes;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        routes.push_back(DorvikRoute::fromJson(it.key(), it.value().toObject()));
    }
    return routes;
}

// Reads the whole answer or throws, so a malformed one never reaches store. The default, small and
// large entries are required, each with a platform and a model; absent modalities are read as an
// empty array.
DorvikRoutingAccess DorvikRoutingRepository::readAnswer(const QJsonValue& answer, const QDateTime& expiry)
{
    using namespace routing_repository_local;
    if (!answer.isObject())
        throw FormatError("The routing answer is not a JSON object");
    const QJsonObject root = answer.toObject();
    const QJsonObject defaults = requiredObject(root, "default");
    const QJsonObject small = requiredObject(root, "small");
    const QJsonObject large = requiredObject(root, "large");
    DorvikRoutingAccess access;
    access.defaultPlatform = requiredText(defaults, "default", "platform");
    access.defaultModel = requiredText(defaults, "default", "model");
    access.defaultModalities = parseMediaModalities(defaults.value(QStringLiteral("modalities")).toArray());
    access.smallPlatform = requiredText(small, "small", "platform");
    access.smallModel = requiredText(small, "small", "model");
    access.smallModalities = parseMediaModalities(small.value(QStringLiteral("modalities")).toArray());
    access.largePlatform = requiredText(large, "large", "platform");
    access.largeModel = requiredText(large, "large", "model");
    const QJsonValue updated = root.value(QStringLiteral("updated_at"));
    if (!updated.isString())
        throw FormatError("The routing answer has no text \"updated_at\"");
    access.updatedAt = utcTime(updated.toString());
    if (!access.updatedAt.isValid())
        throw FormatError("The routing answer's \"updated_at\" is not an ISO 8601 date-time");
    access.expiry = expiry.toUTC();
    // The first three keys are known to be objects by now. The image, audio and document routes
    // are optional and are skipped when absent or of another type.
    for (const char* key : kRouteKeys) {
        const QJsonValue value = root.value(QLatin1String(key));
        if (value.isObject())
            access.routes.push_back(DorvikRoute::fromJson(QString::fromLatin1(key), value.toObject()));
    }
    return access;
}

std::optional<DorvikRoutingAccess> DorvikRoutingRepository::cached()
{
    LocalDorvikRepository& local = m_ports.store->repository();
    const auto large = local.routingLargePlatform();
    const auto small = local.routingSmallPlatform();
    const auto defaults = local.routingDefaultPlatform();
    const auto largeModel = local.routingLargeModel();
    const auto smallModel = local.routingSmallModel();
    const auto defaultModel = local.routingDefaultModel();
    const auto updated = local.routingUpdatedAt();
    const auto defaultModalities = local.routingDefaultModalities();
    const auto smallModalities = local.routingSmallModalities();
    auto routes = decodeRoutes(local.routingRoutes());
    // The copy counts only as a whole: one missing field makes it a miss, so the caller never gets
    // a mix of stored and empty values.
    if (!large || !small || !defaults || !largeModel || !smallModel || !defaultModel || !updated || !defaultModalities
        || !smallModalities || !routes)
        return std::nullopt;
    const QDateTime current = now();
    // A copy without its expiry (written by an older build) counts as fresh for a day.
    const QDateTime expiry = local.routingExpiry().value_or(current.addSecs(kCacheSeconds)).toUTC();
    // A copy whose expiry equals the current time is already stale.
    if (expiry <= current)
        return std::nullopt;
    DorvikRoutingAccess access;
    access.largePlatform = *large;
    access.smallPlatform = *small;
    access.defaultPlatform = *defaults;
    access.expiry = expiry;
    access.largeModel = *largeModel;
    access.smallModel = *smallModel;
    access.defaultModel = *defaultModel;
    access.defaultModalities = decodeMediaModalities(*defaultModalities);
    access.smallModalities = decodeMediaModalities(*smallModalities);
    access.updatedAt = updated->toUTC();
    access.routes = std::move(*routes);
    return access;
}

// Writes the fields that cached reads, so a field added to one has to be added to the other.
void DorvikRoutingRepository::store(const DorvikRoutingAccess& access)
{
    LocalDorvikRepository& local = m_ports.store->repository();
    QJsonObject routes;
    // Each route goes under its own key, the form decodeRoutes takes apart again; of two routes
    // with the same key the later one would remain.
    for (const DorvikRoute& route : access.routes)
        routes.insert(route.key, route.toJson());
    local.setRoutingLargePlatform(access.largePlatform);
    local.setRoutingSmallPlatform(access.smallPlatform);
    local.setRoutingDefaultPlatform(access.defaultPlatform);
    local.setRoutingExpiry(access.expiry);
    local.setRoutingSmallModel(access.smallModel);
    local.setRoutingLargeModel(access.largeModel);
    local.setRoutingDefaultModel(access.defaultModel);
    local.setRoutingDefaultModalities(encodeMediaModalities(access.defaultModalities));
    local.setRoutingSmallModalities(encodeMediaModalities(access.smallModalities));
    local.setRoutingUpdatedAt(access.updatedAt);
    local.setRoutingRoutes(QString::fromUtf8(QJsonDocument(routes).toJson(QJsonDocument::Compact)));
}

// \a override skips only the reading of the local copy; the new answer is still stored. When the
// call or the check of its answer fails, the exception propagates before store runs, so the
// earlier copy stays as it was and is not handed out in place of the failure.
Future<DorvikRoutingAccess> DorvikRoutingRepository::getRoutingAccess(bool override)
{
    if (!override)
        if (auto access = cached())
            co_return *access;
    Future<QJsonValue> call = m_ports.callProcedure(QStringLiteral("device_routing_access"), QStringLiteral("ai"));
    const QJsonValue answer = co_await call;
    // The time is taken after the answer has arrived, so a slow call does not shorten the life of
    // the copy.
    DorvikRoutingAccess access = readAnswer(answer, now().addSecs(kCacheSeconds));
    store(access);
    co_return access;
}

} // namespace pellum::dorvik
