#pragma once

#include "corelink/host/HostValue.h"
#include "core/errors/Errors.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::corelink::host {

//! \brief The failure of a host channel call, as the host or the channel reported it.
class HostChannelError : public RecoverableError
{
public:
    HostChannelError(QString code, std::optional<QString> message, std::optional<HostValue> details = std::nullopt);

    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<HostValue>& details() const { return m_details; }

private:
    QString m_code;
    std::optional<QString> m_message;
    std::optional<HostValue> m_details;
};

} // namespace pellum::corelink::host
