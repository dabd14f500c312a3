#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"
#include "features/chat/configuration/ChatNetworkFlow.h"
#include "features/chat/configuration/ChatNetworkList.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::chat {

class AppLifecycle;
class Bridges;
class ChatBridge;
class ChatEncryptionStep;
class ChatOnboarding;
class Network;

//! \brief Opens the chat set-up's dialogs: it builds the network list and the login flow
//! and announces them; the window's dialog host shows each in the set-up dialog and says
//! when it closed. The program builds one for its window and gives it to the window's QML
//! engine (`ui::QmlProgramObjects`), where QML finds it as the singleton `ChatSetupHost`.
class ChatSetupHost : public QObject
{
    Q_OBJECT
    //! The network list on show in the set-up dialog; null when none.
    Q_PROPERTY(pellum::chat::ChatNetworkList* networks READ networks NOTIFY networksChanged)
    //! The login flow on show; null when none.
    Q_PROPERTY(pellum::chat::ChatNetworkFlow* flow READ flow NOTIFY flowChanged)

public:
    using Properties = analytics::AnalyticsProperties;

    struct Dependencies
    {
        std::function<Bridges*()> bridges;
        std::function<Future<void>()> initialize;
        std::function<Future<void>(Network&)> prepareForNetwork;
        std::function<void(const ChatBridge&)> beginImport;
        analytics::AnalyticsTrack track;
        std::function<void(const QString&)> copyText;
        std::function<AppLifecycle*()> lifecycle;
        //! The encryption step; one answering "ready" when unset.
        std::shared_ptr<ChatEncryptionStep> encryption;
    };

    explicit ChatSetupHost(Dependencies dependencies, QObject* parent = nullptr);
    ~ChatSetupHost() override;

    ChatNetworkList* networks() const { return m_networks; }
    ChatNetworkFlow* flow() const { return m_flow; }

    //! The chat set-up from \a entryPoint; completes when its dialogs have closed.
    Future<void> runOnboarding(QString entryPoint);
    Q_INVOKABLE void openOnboarding(const QString& entryPoint);
    //! The login flow in the set-up dialog: true when linked, false when closed by its
    //! button, none when dismissed from outside.
    Future<std::optional<bool>> openFlow(QString surface, std::optional<QString> reconnectLoginId,
                                         std::optional<QString> phone);

    //! A network list of its own for a screen that shows it in place (the settings' chat
    //! networks, \a surface "settings"), started, owned by \a owner and ending with it. Its
    //! login flow opens in the set-up dialog like the set-up's own; unlike that list, a link
    //! made or dropped closes nothing.
    Q_INVOKABLE pellum::chat::ChatNetworkList* networkList(const QString& surface, QObject* owner);

    //! The dialog host closed the network list's dialog.
    Q_INVOKABLE void networksClosed();
    //! The dialog host's flow dialog went away without the flow closing it.
    Q_INVOKABLE void flowDismissed();

signals:
    void networksChanged();
    void flowChanged();

private:
    Future<void> showNetworks();
    ChatNetworkList* makeList(QString surface, QObject* parent);
    void endFlow(std::optional<bool> result);

    Dependencies m_deps;
    std::unique_ptr<ChatOnboarding> m_onboarding;
    QPointer<ChatNetworkList> m_networks;
    std::optional<Completer<void>> m_networksClosed;
    QPointer<ChatNetworkFlow> m_flow;
    std::optional<Completer<std::optional<bool>>> m_flowEnded;
};

} // namespace pellum::chat
