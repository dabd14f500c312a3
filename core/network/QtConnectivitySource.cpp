/*
 * Maps the state of QNetworkInformation to connection kinds. A check reads the state at once and
 * returns a finished future; after setChangeHandler(), two Qt signals make the same reading and
 * pass it to the handler. Each report holds exactly one kind.
 */
#include "core/network/QtConnectivitySource.h"

#include <QtNetwork/QNetworkInformation>

namespace pellum::network {

std::string toString(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::none: return "none";
    case ConnectionKind::wifi: return "wifi";
    case ConnectionKind::ethernet: return "ethernet";
    case ConnectionKind::mobile: return "mobile";
    case ConnectionKind::bluetooth: return "bluetooth";
    case ConnectionKind::vpn: return "vpn";
    case ConnectionKind::other: return "other";
    }
    return "other";
}

namespace {

// Tries to load a backend as long as there is no instance, so the result is null when none can be
// loaded, and callers must test for that.
QNetworkInformation* information()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    return QNetworkInformation::instance();
}

} // namespace

QtConnectivitySource::QtConnectivitySource() = default;

QtConnectivitySource::~QtConnectivitySource()
{
    // The connections use the information object as their context, not this one, so Qt wouldn't
    // cut them when this object dies and the lambda would run on a dangling pointer.
    QObject::disconnect(m_reachability);
    QObject::disconnect(m_medium);
}

std::vector<ConnectionKind> QtConnectivitySource::current() const
{
    QNetworkInformation* info = information();
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
        return {ConnectionKind::other};
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    // Any reachability other than Unknown or Disconnected gets here, so a network that reaches
    // only the local site still counts as connected.
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionKind::bluetooth};
    default: return {ConnectionKind::other};
    }
}

Future<std::vector<ConnectionKind>> QtConnectivitySource::checkConnectivity()
{
    return Future<std::vector<ConnectionKind>>::ready(current());
}

void QtConnectivitySource::setChangeHandler(Handler handler)
{
    m_handler = std::move(handler);
    QNetworkInformation* info = information();
    if (!info)
        return;
    // Drops the connections of an earlier call; otherwise each new handler would be called once
    // more per change.
    QObject::disconnect(m_reachability);
    QObject::disconnect(m_medium);
    auto notify = [this]() {
        // An empty handler is how a listener leaves: the connections stay, but a change then does
        // nothing.
        if (m_handler)
            m_handler(current());
    };
    m_reachability = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, notify);
    m_medium = QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, notify);
}

} // namespace pellum::network
