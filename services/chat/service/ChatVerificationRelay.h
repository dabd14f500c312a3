#pragma once

#include "corelink/crypto/VerificationEvent.h"
#include "corelink/runtime/NativeStream.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace pellum::chat {

//! \brief The one subscription to the core's verification stream, its events re-broadcast
//! to any number of listeners.
//!
//! Every connected listener gets each event in the order the core sent it, with the event's
//! user id and flow id beside it, so that a screen acts only on the flow it started or
//! answers. A listener connected late misses the earlier events. When the core's stream
//! ends the subscription is forgotten, so the next `subscribe` opens a new one.
class ChatVerificationRelay : public QObject
{
    Q_OBJECT
public:
    using Event = corelink::crypto::VerificationEvent;
    using Stream = corelink::NativeStream<Event>;

    ChatVerificationRelay() = default;
    ~ChatVerificationRelay() override;

    bool isSubscribed() const { return m_subscription.has_value(); }
    //! Listens to \a stream. Each event is logged, handed to \a onEvent, then broadcast.
    void subscribe(Stream stream, std::function<void(const Event&)> onEvent);
    //! Ends the subscription; nothing more is broadcast until the next `subscribe`.
    void cancel();

    static QString userIdOf(const Event& event);
    //! Empty for the cross-signing event, which belongs to no flow.
    static QString flowIdOf(const Event& event);

signals:
    void received(const pellum::corelink::crypto::VerificationEvent& event, const QString& userId,
                  const QString& flowId);

private:
    std::optional<Stream::Subscription> m_subscription;
    //! Tells the handlers of an ended subscription from those of the current one.
    std::uint64_t m_generation = 0;
};

} // namespace pellum::chat
