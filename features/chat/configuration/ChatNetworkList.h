#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::chat {

class Bridges;
class ChatBridge;

//! \brief The messaging networks the user can link: the WhatsApp accounts with their
//! log-out and, for a lost link, reconnect, or a connect row when none is linked; then the
//! networks that are not available yet, which can only be asked for.
//!
//! While it lives the list is the bridges' network screen listener (the last list started
//! wins); its end puts a listener that does nothing in its place.
class ChatNetworkList : public QObject
{
    Q_OBJECT
    //! False until the first reload.
    Q_PROPERTY(bool loaded READ loaded NOTIFY accountsChanged)
    //! The WhatsApp accounts as maps of id, name, phone and canReconnect.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    //! The networks to ask for, as maps of id and label key.
    Q_PROPERTY(QVariantList comingSoon READ comingSoon CONSTANT)
    //! The account whose log-out waits for confirmation; empty when none.
    Q_PROPERTY(QString confirmingLogout READ confirmingLogout NOTIFY logoutChanged)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY logoutChanged)

public:
    using Properties = analytics::AnalyticsProperties;
    //! Opens the login flow: surface, the reconnected login id and its phone; true when an
    //! account was linked, false when closed, none when dismissed.
    using OpenFlow = std::function<Future<std::optional<bool>>(QString surface, std::optional<QString> reconnectLoginId,
                                                               std::optional<QString> phone)>;

    struct Dependencies
    {
        std::function<Bridges*()> bridges;
        //! The chat service's once-only initialisation.
        std::function<Future<void>()> initialize;
        analytics::AnalyticsTrack track;
        OpenFlow openFlow;
    };

    ChatNetworkList(Dependencies dependencies, QString surface, QObject* parent = nullptr);
    ~ChatNetworkList() override;

    bool loaded() const { return m_accounts.has_value(); }
    QVariantList accounts() const;
    QVariantList comingSoon() const;
    QString confirmingLogout() const { return m_confirming.value_or(QString()); }
    bool loggingOut() const { return m_loggingOut; }
    const QString& surface() const { return m_surface; }

    //! Registers as the listener and refreshes.
    void start();
    //! Syncs every network (failures logged) and reloads.
    Future<void> refresh();

    Q_INVOKABLE void connectNetwork();
    Q_INVOKABLE void reconnect(const QString& accountId);
    Q_INVOKABLE void request(const QString& networkId);
    //! Asks to log \a accountId out: the view shows the question.
    Q_INVOKABLE void logout(const QString& accountId);
    //! The question's answer: confirmed runs the log-out, otherwise it is cancelled.
    Q_INVOKABLE void answerLogout(bool confirmed);

signals:
    void accountsChanged();
    void logoutChanged();
    //! After a successful connect and after a confirmed log-out.
    void linksChanged();
    //! A message for the snackbar: a text key, and whether it reports a failure.
    void message(const QString& key, bool failure);

private:
    void reload();
    Future<void> runConnect(std::optional<ChatBridge> account);
    Future<void> runLogout(QString accountId);
    std::optional<ChatBridge> accountWithId(const QString& id) const;
    void track(analytics::AnalyticsEvent event, Properties properties);

    Dependencies m_deps;
    QString m_surface;
    std::optional<std::vector<ChatBridge>> m_accounts;
    QSet<QString> m_requested;
    std::optional<QString> m_confirming;
    bool m_loggingOut = false;
    bool m_listening = false;
};

} // namespace pellum::chat
