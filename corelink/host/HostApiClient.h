#pragma once

#include "corelink/host/HostMessenger.h"
#include "corelink/host/HostValue.h"
#include "core/async/Future.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::corelink::host {

//! The dotted prefix that both sides put before every host channel name.
inline constexpr const char* kChannelPrefix = "pellum.host.";

//! The reply check of every call. \a reply is the decoded reply, absent when nothing
//! answered. Fails with HostChannelError "channel-error" for no reply, with the host's
//! code, message and details for an error reply, and "null-error" for a null result
//! where none is allowed; otherwise the result, absent for an empty reply list.
std::optional<HostValue> extractReplyValueOrThrow(const std::optional<HostValue>& reply, const QString& channelName,
                                                  bool isNullValid);

//! \brief Shared part of the host API clients: channel names and one call.
//!
//! A client holds only its endpoint and the suffix appended to its channel names.
class HostApiClient
{
public:
    const QString& suffix() const { return m_suffix; }

protected:
    //! \a messenger must outlive this.
    HostApiClient(QString api, HostMessenger& messenger, QString suffix);

    //! pellum.host.varnel.<api>.<method><suffix>
    QString channelName(const QString& method) const;

    //! Sends \a request (absent: no message) and gives the checked result.
    Future<std::optional<HostValue>> call(QString method, std::optional<HostValue> request, bool isNullValid) const;

    //! The result as a value of the enumeration, or a FormatError.
    static PermissionStatus requirePermissionStatus(const std::optional<HostValue>& result);
    static AlertResult requireAlertResult(const std::optional<HostValue>& result);

private:
    QString m_api;
    HostMessenger& m_messenger;
    QString m_suffix;
};

} // namespace pellum::corelink::host
