#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"
#include "features/chat/encryption/ChatDeviceRows.h"
#include "features/chat/encryption/ChatEncryptionScope.h"
#include "features/chat/encryption/RecoveryKeyCopy.h"

#include <QtCore/QList>
#include <QtCore/QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::chat {

class ClipboardPort;

//! \brief The chat security settings: the encryption status with the recovery key, shown
//! or masked, its copy, the way back in through the recovery key, and the list of the
//! user's chat devices.
//!
//! Opening it loads the devices and reports "chat_devices_viewed" once; a failed load is
//! logged and leaves the list as it was. The key's events go out with the surface
//! "settings".
class ChatSecurityState : public ChatEncryptionScope
{
    Q_OBJECT
    //! The devices' rows as maps of their members (`ChatDeviceRow`), in the chat service's order.
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY devicesChanged)
    Q_PROPERTY(bool keyHidden READ keyHidden NOTIFY keyChanged)
    //! The key as the chat service formats it, or its mask while hidden; empty while the
    //! chat service has none.
    Q_PROPERTY(QString shownKey READ shownKey NOTIFY keyChanged)

public:
    using Properties = analytics::AnalyticsProperties;

    //! What it needs beside the scope's dependencies.
    struct Ports
    {
        std::shared_ptr<ClipboardPort> clipboard;
        analytics::AnalyticsTrack track;
    };

    //! For QML: over the encryption host its engine was given, once opened.
    explicit ChatSecurityState(QObject* parent = nullptr);
    ChatSecurityState(Dependencies dependencies, Ports ports, QObject* parent = nullptr);
    ~ChatSecurityState() override;

    const QList<ChatDeviceRow>& devices() const { return m_devices; }
    QVariantList deviceRows() const;
    bool keyHidden() const { return m_keyHidden; }
    QString shownKey() const;

    //! Starts the scope and loads the devices, reporting them.
    Q_INVOKABLE void open();
    //! Reveals (tracking "recovery_key_revealed") or hides the key.
    Q_INVOKABLE void toggleKey();
    //! Copies the real key, never the mask, as a secret that leaves the clipboard after a
    //! minute; false when there is no key to copy.
    Q_INVOKABLE bool copyKey();
    //! Opens the encryption flow to enter the recovery key, then reads the status and the
    //! devices again (without reporting them).
    Q_INVOKABLE void verifyRecoveryKey();
    //! Reads the devices again; \a report sends "chat_devices_viewed".
    Future<void> loadDevices(bool report);
    Future<void> runRecovery();

signals:
    void devicesChanged();
    void keyChanged();

private:
    void track(analytics::AnalyticsEvent event, const Properties& properties) const;

    Ports m_ports;
    bool m_portsFromEngine = false;
    std::unique_ptr<RecoveryKeyCopy> m_copy;
    QList<ChatDeviceRow> m_devices;
    bool m_keyHidden = true;
};

} // namespace pellum::chat
