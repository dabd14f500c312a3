#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "corelink/crypto/CryptoRecords.h"
#include "corelink/crypto/VerificationEvent.h"
#include "core/async/Future.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <string>

namespace pellum::analytics {
class AnalyticsFlow;
}

namespace pellum::chat {


//! \brief The name of another device as the approval shows it: its display name (else its
//! id) without a trailing platform in parentheses, and that platform when there is one.
struct DeviceLabel
{
    QString name;
    QString platform;

    static DeviceLabel of(const corelink::crypto::DeviceInfo& device);
};

//! \brief Approves another device's request to be verified: the approve page, the wait
//! while the devices connect, the emojis to compare, and the user's answer sent.
//!
//! Only events of the answered flow and user count; a done or cancelled event of another
//! verification changes nothing. The first close wins; events after it are ignored. The
//! request names no device, so none is shown unless the opener knows the requesting one:
//! another device of the account is never guessed.
class DeviceApprovalFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Page page READ page NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    //! The text key of the approve page's error; empty when none.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(QStringList emojis READ emojis NOTIFY changed)
    //! The requesting device's name and platform; empty when it is not known.
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString devicePlatform READ devicePlatform NOTIFY changed)
    //! The request's local time as hour and minute.
    Q_PROPERTY(QString requestedTime READ requestedTime CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)

public:
    enum Page { Approve, Connecting, Symbols };
    Q_ENUM(Page)

    using Properties = analytics::AnalyticsProperties;


    DeviceApprovalFlow(ChatEncryptionPorts ports, QString verificationFlowId, QString userId,
                       std::optional<corelink::crypto::DeviceInfo> requestingDevice = std::nullopt,
                       QObject* parent = nullptr);
    ~DeviceApprovalFlow() override;

    const QString& userId() const { return m_userId; }
    const QString& verificationFlowId() const { return m_flowId; }
    Page page() const { return m_page; }
    bool busy() const { return m_busy; }
    QString errorKey() const { return m_error; }
    QStringList emojis() const { return m_emojis; }
    QString deviceName() const;
    QString devicePlatform() const;
    QString requestedTime() const;
    bool isOpen() const { return m_open; }
    bool hasClosed() const { return m_closed; }

    Q_INVOKABLE void approve();
    //! The deny, no-match and cancel buttons.
    Q_INVOKABLE void deny();
    Q_INVOKABLE void confirm();

signals:
    void changed();
    //! Once, when the flow closes: true when the verification completed.
    void closed(bool result);

private:
    Future<void> runApprove();
    Future<void> runConfirm();
    Future<void> fetchEmojis(QString userId, QString flowId);
    void onEvent(const corelink::crypto::VerificationEvent& event, const QString& userId, const QString& flowId);
    void cancel();
    void close(bool result);
    void goTo(Page page);
    void track(analytics::AnalyticsEvent event, const Properties& properties = {});
    void trackFailed(const std::string& reason);
    std::optional<long long> compareMs() const;
    void dispose();

    ChatEncryptionPorts m_ports;
    QString m_flowId;
    QString m_userId;
    std::unique_ptr<analytics::AnalyticsFlow> m_analytics;
    QDateTime m_requestedAt;
    std::optional<corelink::crypto::DeviceInfo> m_device;
    Page m_page = Approve;
    QStringList m_emojis;
    bool m_busy = false;
    QString m_error;
    bool m_closed = false;
    bool m_open = true;
    std::optional<long long> m_symbolsShownAtMs;
    QMetaObject::Connection m_events;
};

} // namespace pellum::chat
