#pragma once

#include "corelink/host/HostMessenger.h"
#include "corelink/host/HostValue.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <deque>
#include <optional>

namespace pellum::corelink::host::testing {

//! \brief A host endpoint for tests: answers each channel as scripted and records every
//! request. A channel without a script gets no reply at all.
class FakeHost : public HostMessenger
{
public:
    struct Request
    {
        QString channel;
        std::optional<QByteArray> message; //!< absent: no message was sent
        std::optional<HostValue> decoded() const;
    };

    //! Every later call on \a channel gets \a reply (an encoded message, used as it is).
    void replyRaw(const QString& channel, QByteArray reply);
    //! ... gets \a reply encoded (normally a list).
    void replyWith(const QString& channel, const HostValue& reply);
    //! ... gets the success reply [result].
    void succeed(const QString& channel, const HostValue& result);
    //! ... gets the error reply [code, message, details] (or [code, message]).
    void fail(const QString& channel, const QString& code, const HostValue& message, std::optional<HostValue> details);
    //! Later calls on \a channel wait until completeNext() answers them, oldest first.
    void hold(const QString& channel);
    void completeNext(const QString& channel, const HostValue& reply);
    qsizetype pendingCount(const QString& channel) const;
    //! Back to no reply on \a channel.
    void forget(const QString& channel);

    const QList<Request>& requests() const { return m_requests; }

    Future<std::optional<QByteArray>> send(const QString& channel, const std::optional<QByteArray>& message) override;

private:
    QHash<QString, QByteArray> m_replies;
    QHash<QString, std::deque<Completer<std::optional<QByteArray>>>> m_held;
    QList<Request> m_requests;
};

} // namespace pellum::corelink::host::testing
