#pragma once

#include "core/async/Future.h"
#include "features/chat/configuration/ChatEncryptionStep.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::chat {

class ChatEncryptionBackend;

//! \brief Where this device's chat encryption stands, read afresh from the chat service:
//! loading until an encryption start ended, failed when it ended with an error, set-up
//! while a new key waits for the user to confirm saving it, ready when usable keys are
//! here, recovery otherwise. Except while loading, the status's name is registered as the
//! analytics super property "chat_encryption_status".
//!
//! Whether this device is verified is recorded from the core's answer alone; keys that are
//! ready on a device the core does not trust still give ready.
Future<ChatEncryptionStatus> readChatEncryptionStatus(
    ChatEncryptionBackend& backend, std::function<void(const std::string&, const std::string&)> registerProperty);

//! \brief Keeps the encryption status current for a screen: it reloads after its first
//! frame, on every announcement of the encryption start and whenever an encryption flow
//! closes (a key confirmed in the chat set-up's flow ends the banner's set-up too), and
//! tells of a status only when it changed. The banner and the gate build on it.
class ChatEncryptionScope : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ statusValue NOTIFY statusChanged)

public:
    //! The values of ChatEncryptionStatus, for QML.
    enum Status { Loading, Failed, Setup, Ready, Recovery };
    Q_ENUM(Status)

    //! Opens the encryption flow from a surface for an intent: true when the device ended
    //! verified, false or none otherwise.
    using Opener = std::function<Future<std::optional<bool>>(QString surface, ChatEncryptionIntent intent)>;

    //! Calls \a ended, while \a context lives, each time an encryption flow or a device
    //! approval closes, whoever opened it.
    using FlowWatch = std::function<void(QObject* context, std::function<void()> ended)>;

    struct Dependencies
    {
        ChatEncryptionBackend* backend = nullptr;
        std::function<void(const std::string&, const std::string&)> registerProperty;
        Opener open;
        FlowWatch watchFlows;
    };

    //! For QML: at its start, over the encryption host its engine was given; without one
    //! it stays loading.
    explicit ChatEncryptionScope(QObject* parent = nullptr);
    ChatEncryptionScope(Dependencies dependencies, QObject* parent = nullptr);
    ~ChatEncryptionScope() override;

    ChatEncryptionStatus status() const { return m_status; }
    Status statusValue() const { return static_cast<Status>(m_status); }

    //! Listens to the encryption start and the flows, and reloads once the current frame
    //! is done.
    Q_INVOKABLE void start();
    //! Reads the status again; completes when done.
    Future<void> reload();

signals:
    void statusChanged();
    //! The flow opened here ended with the device verified: the screen shows the success
    //! message "chat_config.toast_verified".
    void verified();

protected:
    //! The backend the scope reads; null until a scope that QML made has started.
    ChatEncryptionBackend* backend() const { return m_deps.backend; }
    //! Runs after each change of the status.
    virtual void onStatus() {}
    //! Opens the flow, reloads once it closed, and tells of a true result while alive.
    Future<void> openFlow(QString surface, ChatEncryptionIntent intent);

private:
    Dependencies m_deps;
    ChatEncryptionStatus m_status = ChatEncryptionStatus::loading;
    //! Made by QML: the dependencies come from the engine's host at the start.
    bool m_fromEngine = false;
    bool m_started = false;
};

//! \brief The chat list's card that invites to set encryption up or to enter the recovery
//! key. Finding recovery, it opens the flow by itself, once in its lifetime.
class ChatEncryptionBanner : public ChatEncryptionScope
{
    Q_OBJECT
    //! Set-up or recovery: the card shows.
    Q_PROPERTY(bool shown READ shown NOTIFY statusChanged)
    Q_PROPERTY(bool autoOpened READ autoOpened NOTIFY statusChanged)

public:
    using ChatEncryptionScope::ChatEncryptionScope;

    bool shown() const;
    bool autoOpened() const { return m_autoOpened; }
    //! The card was tapped.
    Q_INVOKABLE void tap();

protected:
    void onStatus() override;

private:
    void open(QString surface);

    bool m_autoOpened = false;
};

//! \brief Holds a section back until encryption is usable: a spinner while loading, a
//! set-up card for set-up, a key card for recovery when the key is required, else the
//! section itself.
class ChatEncryptionGate : public ChatEncryptionScope
{
    Q_OBJECT
    Q_PROPERTY(bool requireKey READ requireKey WRITE setRequireKey NOTIFY shownChanged)
    Q_PROPERTY(Shown shown READ shown NOTIFY shownChanged)

public:
    enum Shown { Spinner, SetupCard, KeyCard, Child };
    Q_ENUM(Shown)

    explicit ChatEncryptionGate(QObject* parent = nullptr);
    ChatEncryptionGate(Dependencies dependencies, QObject* parent = nullptr);

    bool requireKey() const { return m_requireKey; }
    void setRequireKey(bool value);
    Shown shown() const;
    //! The card's button.
    Q_INVOKABLE void openFromCard();

signals:
    void shownChanged();

private:
    bool m_requireKey = false;
};

} // namespace pellum::chat
