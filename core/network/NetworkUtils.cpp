/*
 * Turns the connection kinds of a ConnectivitySource into one connected flag and announces its
 * changes. initialize() asks the source once and then installs a handler; both ways end in
 * updateConnectionStatus(), which posts a signal only when the flag flips. A check that throws
 * sets the flag to false and posts directly.
 */
#include "core/network/NetworkUtils.h"

#include "core/async/Scheduler.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/network/QtConnectivitySource.h"

#include <QtCore/QPointer>

namespace pellum::network {

namespace {

ConnectionKind firstKind(const std::vector<ConnectionKind>& kinds)
{
    return kinds.empty() ? ConnectionKind::none : kinds.front();
}

} // namespace

std::unique_ptr<NetworkUtils> NetworkUtils::platform()
{
    return std::make_unique<NetworkUtils>(std::make_shared<QtConnectivitySource>());
}

// The source must not be null, as the destructor and the checks use it without a test.
NetworkUtils::NetworkUtils(std::shared_ptr<ConnectivitySource> source) : m_source(std::move(source)) {}

NetworkUtils::~NetworkUtils()
{
    // The handler holds a plain pointer to this object, and the shared source may live longer, so
    // it has to be cleared here.
    m_source->setChangeHandler({});
}

bool NetworkUtils::isConnectedFor(const std::vector<ConnectionKind>& kinds)
{
    return firstKind(kinds) != ConnectionKind::none;
}

void NetworkUtils::post(bool value)
{
    // Listeners hear of a change after it has happened, never from inside the update.
    async::Scheduler::post([self = QPointer<NetworkUtils>(this), value]() {
        // The object may be destroyed before the posted call runs; the QPointer is then null and
        // nothing is emitted.
        if (self)
            emit self->connectionChanged(value);
    });
}

void NetworkUtils::updateConnectionStatus(ConnectionKind kind)
{
    // The flag starts out false, so a first report of none posts nothing.
    const bool previous = m_connected;
    m_connected = kind != ConnectionKind::none;
    if (m_connected != previous) {
        post(m_connected);
        qCInfo(lcNetwork).noquote() << logging::text("Connection status changed: "
                                                     + std::string(m_connected ? "true" : "false"));
    }
}

Future<bool> NetworkUtils::checkConnectivity()
{
    std::vector<ConnectionKind> kinds;
    try {
        kinds = co_await m_source->checkConnectivity();
    } catch (...) {
        qCCritical(lcNetwork).noquote() << logging::text("Error checking connectivity", std::current_exception());
        m_connected = false;
        post(false);
        co_return false;
    }
    updateConnectionStatus(firstKind(kinds));
    co_return m_connected;
}

Future<void> NetworkUtils::initialize()
{
    if (m_initialized) {
        qCInfo(lcNetwork).noquote() << logging::text("NetworkUtils already initialized");
        co_return;
    }
    qCInfo(lcNetwork).noquote() << logging::text("Initializing NetworkUtils");
    try {
        co_await checkConnectivity();
        // checkConnectivity() turns its own failure into false, so the handler is installed after
        // a failed check too, and a later change can still set the flag.
        m_source->setChangeHandler([this](const std::vector<ConnectionKind>& kinds) {
            updateConnectionStatus(firstKind(kinds));
        });
        qCInfo(lcNetwork).noquote() << logging::text("Connectivity listener set up");
        // Set after the handler is in place: if installing it throws, the flag stays false and the
        // next call tries again.
        m_initialized = true;
        qCInfo(lcNetwork).noquote() << logging::text("NetworkUtils initialized with status: "
                                                     + std::string(m_connected ? "true" : "false"));
    } catch (...) {
        qCCritical(lcNetwork).noquote() << logging::text("Error initializing NetworkUtils", std::current_exception());
    }
}

} // namespace pellum::network
