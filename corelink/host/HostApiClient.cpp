#include "corelink/host/HostApiClient.h"

#include "corelink/host/HostChannelCodec.h"
#include "corelink/host/HostChannelError.h"

namespace pellum::corelink::host {

std::optional<HostValue> extractReplyValueOrThrow(const std::optional<HostValue>& reply, const QString& channelName,
                                                  bool isNullValid)
{
    if (!reply) {
        throw HostChannelError(QStringLiteral("channel-error"),
                               QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channelName));
    }
    const HostList* list = reply->get<HostList>();
    if (!list)
        throw FormatError("host reply is not a list: " + describe(*reply).toStdString());
    if (list->size() > 1) {
        const QString* code = (*list)[0].get<QString>();
        const QString* message = (*list)[1].get<QString>();
        if (!code || (!message && !(*list)[1].isNull()))
            throw FormatError("host error reply has no text code: " + describe(*reply).toStdString());
        throw HostChannelError(*code, message ? std::optional<QString>(*message) : std::nullopt,
                               list->size() > 2 ? std::optional<HostValue>((*list)[2]) : std::nullopt);
    }
    if (!isNullValid && !list->empty() && list->front().isNull()) {
        throw HostChannelError(QStringLiteral("null-error"),
                               QStringLiteral("Host platform returned null value for non-null return value."));
    }
    if (list->empty())
        return std::nullopt;
    return list->front();
}

HostApiClient::HostApiClient(QString api, HostMessenger& messenger, QString suffix)
    : m_api(std::move(api)), m_messenger(messenger), m_suffix(std::move(suffix))
{
}

QString HostApiClient::channelName(const QString& method) const
{
    return QString::fromLatin1(kChannelPrefix) + QStringLiteral("varnel.") + m_api + QLatin1Char('.') + method + m_suffix;
}

Future<std::optional<HostValue>> HostApiClient::call(QString method, std::optional<HostValue> request,
                                                     bool isNullValid) const
{
    const QString channel = channelName(method);
    std::optional<QByteArray> message;
    if (request)
        message = HostChannelCodec::encode(*request);
    // Named future: GCC 12 destroys temporaries of a co_await full-expression twice.
    Future<std::optional<QByteArray>> sending = m_messenger.send(channel, message);
    const std::optional<QByteArray> bytes = co_await sending;
    std::optional<HostValue> reply;
    if (bytes)
        reply = HostChannelCodec::decode(*bytes);
    co_return extractReplyValueOrThrow(reply, channel, isNullValid);
}

PermissionStatus HostApiClient::requirePermissionStatus(const std::optional<HostValue>& result)
{
    if (const PermissionStatus* status = result ? result->get<PermissionStatus>() : nullptr)
        return *status;
    const QString got = result ? describe(*result) : QStringLiteral("none");
    throw FormatError("host reply is not a PermissionStatus: " + got.toStdString());
}

AlertResult HostApiClient::requireAlertResult(const std::optional<HostValue>& result)
{
    if (const AlertResult* alert = result ? result->get<AlertResult>() : nullptr)
        return *alert;
    const QString got = result ? describe(*result) : QStringLiteral("none");
    throw FormatError("host reply is not an AlertResult: " + got.toStdString());
}

} // namespace pellum::corelink::host
