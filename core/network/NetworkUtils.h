#pragma once

#include "core/async/Future.h"
#include "core/network/ConnectivitySource.h"

#include <QtCore/QObject>

#include <memory>

namespace pellum::network {

//! \brief Whether the device is connected to a network, and a signal when that changes.
//!
//! Only the first connection kind a report lists counts; an empty report counts as none.
//! `connectionChanged` is emitted from the event loop after the value has changed (and,
//! after a failed check, with false whether or not it changed).
//!
//! The composition root builds the program's one, over the platform's connectivity
//! interface (`platform`), and gives it to what watches the connection.
class NetworkUtils : public QObject
{
    Q_OBJECT
public:
    //! Over the platform's connectivity interface.
    static std::unique_ptr<NetworkUtils> platform();

    //! Over \a source.
    explicit NetworkUtils(std::shared_ptr<ConnectivitySource> source);
    ~NetworkUtils() override;

    //! Never fails; a failed start leaves the object uninitialised for a later retry.
    Future<void> initialize();
    //! Asks the platform now; false when that fails.
    Future<bool> checkConnectivity();
    bool isConnected() const { return m_connected; }
    bool isInitialized() const { return m_initialized; }

    //! True unless the first kind of \a kinds is none (an empty list counts as none).
    static bool isConnectedFor(const std::vector<ConnectionKind>& kinds);

signals:
    void connectionChanged(bool connected);

private:
    void updateConnectionStatus(ConnectionKind kind);
    void post(bool value);

    std::shared_ptr<ConnectivitySource> m_source;
    bool m_connected = false;
    bool m_initialized = false;
};

} // namespace pellum::network
