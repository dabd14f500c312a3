#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "services/dorvik/models/DorvikRoutingAccess.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::dorvik {

class LocalDorvikStore;

//! \brief What the routing repository needs of its neighbours.
struct DorvikRoutingPorts
{
    //! Sets the backend client up; required.
    std::function<Future<void>()> initializeBackend;
    //! Calls the remote procedure \a name in \a schema without parameters, as the
    //! signed-in user, and answers its decoded JSON; backend failures are thrown. Required.
    std::function<Future<QJsonValue>(QString name, QString schema)> callProcedure;
    //! The AI layer's local store; required.
    LocalDorvikStore* store = nullptr;
    //! The current time; the system clock when unset.
    std::function<QDateTime()> nowUtc;
};

//! \brief Which platform and model serve each use, as the backend grants them, cached in
//! the AI layer's local store for 24 hours.
//!
//! `getRoutingAccess` serves the cached copy while it is complete and not expired, and
//! otherwise asks the backend (`device_routing_access` in the schema "ai"). A fetch writes
//! every cached field, and only after the whole answer was read: a malformed answer
//! (FormatError) or a failed call leaves the cache as it was. There is no lock: callers
//! that find no valid copy at the same time each fetch, and the last writes stay.
class DorvikRoutingRepository : public lifecycle::Initializer
{
public:
    static constexpr qint64 kCacheSeconds = 86'400;

    //! Throws ArgumentError when a required port is unset.
    explicit DorvikRoutingRepository(DorvikRoutingPorts ports);

    //! The cached routing, or the backend's when \a override is set or the cache is
    //! incomplete or expired.
    Future<DorvikRoutingAccess> getRoutingAccess(bool override = false);

    //! The cached time the backend last changed the routing, as ISO 8601 text in UTC;
    //! none when nothing is cached or the store is not initialised. Sent with every model
    //! request.
    std::optional<QString> routingUpdatedAt();

    //! The routes of the cached JSON text; none when it is absent, not JSON, not an
    //! object, or holds a member that is not an object.
    static std::optional<std::vector<DorvikRoute>> decodeRoutes(const std::optional<QString>& text);

    //! The access that \a answer grants, with \a expiry; FormatError when a required part
    //! is missing or of the wrong kind.
    static DorvikRoutingAccess readAnswer(const QJsonValue& answer, const QDateTime& expiry);

protected:
    //! Starts the backend client and the local store at the same time.
    Future<void> onInitialize() override;

private:
    QDateTime now() const;
    std::optional<DorvikRoutingAccess> cached();
    void store(const DorvikRoutingAccess& access);

    DorvikRoutingPorts m_ports;
};

} // namespace pellum::dorvik
