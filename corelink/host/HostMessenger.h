#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::corelink::host {

//! \brief A message channel endpoint: sends one message on a named channel and gives the
//! one reply, or no reply when nothing answers on that channel.
class HostMessenger
{
public:
    virtual ~HostMessenger() = default;

    //! \a message absent means no message at all (requests without arguments).
    virtual Future<std::optional<QByteArray>> send(const QString& channel, const std::optional<QByteArray>& message) = 0;
};

//! \brief The in-process host side: one handler per channel name.
//!
//! The program builds one (the composition root), has the desktop host layer answer on it
//! and gives it to what sends host messages (the permission service); a test builds its own.
class HostChannelRegistry : public HostMessenger
{
public:
    using Handler = std::function<Future<QByteArray>(const std::optional<QByteArray>& message)>;

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const { return m_handlers.contains(channel); }

    Future<std::optional<QByteArray>> send(const QString& channel, const std::optional<QByteArray>& message) override;

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace pellum::corelink::host
