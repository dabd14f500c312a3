/*
 * Keeps the list of linked WhatsApp accounts for a settings page and runs its connect, reconnect
 * and log-out actions. The rows come from a cached copy of the accounts that reload() replaces,
 * either when the bridges call the listener or at the end of refresh(). Connecting awaits a flow
 * opened by the host, and logging out takes two calls: logout() raises the question and
 * answerLogout() settles it. A successful link and every log-out attempt that reaches the bridge
 * end with a refresh before linksChanged() and message(), so listeners find current accounts.
 */
#include "features/chat/configuration/ChatNetworkList.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/configuration/ChatNetworkFlow.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/models/ChatBridge.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <array>

namespace pellum::chat {

namespace {

struct ComingSoon
{
    const char* id;
    const char* labelKey;
};

// The array order is the row order. Ids and keys are converted with fromLatin1, so they must stay
// within Latin-1.
constexpr std::array kComingSoon = {
    ComingSoon{"messenger", "chat_networks.providers.facebook_messenger"},
    ComingSoon{"instagram", "chat_networks.providers.instagram"},
    ComingSoon{"telegram", "chat_config.networks.telegram"},
    ComingSoon{"linkedin", "chat_networks.providers.linkedin"},
};

const QString kWhatsApp = QStringLiteral("whatsapp");

// Only these three states offer linking again; an account in any other state gets a row with
// canReconnect false.
bool canReconnect(BridgeState state)
{
    return state == BridgeState::badCredentials || state == BridgeState::loggedOut
           || state == BridgeState::unknownError;
}

} // namespace

ChatNetworkList::ChatNetworkList(Dependencies dependencies, QString surface, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_surface(std::move(surface))
{
}

ChatNetworkList::~ChatNetworkList()
{
    // The listener is replaced by an empty function and not by a null one, so the bridges can
    // still call it. This happens only if start() installed a listener.
    if (m_listening)
        if (Bridges* bridges = m_deps.bridges())
            bridges->networkScreenListener = [] {};
}

void ChatNetworkList::start()
{
    if (Bridges* bridges = m_deps.bridges()) {
        // The bridges can outlive this list, so the listener holds a QPointer and does nothing
        // once the list is gone.
        QPointer<ChatNetworkList> self(this);
        bridges->networkScreenListener = [self] {
            if (self)
                self->reload();
        };
        m_listening = true;
    }
    async::detach(refresh(), "CHAT CONFIG: network list refresh");
}

Future<void> ChatNetworkList::refresh()
{
    try {
        // Initialization comes first, and bridges() is asked again afterwards because it may
        // return null before that.
        if (m_deps.initialize) {
            Future<void> initialized = m_deps.initialize();
            co_await guarded(this, initialized);
        }
        if (Bridges* bridges = m_deps.bridges())
            for (Network* network : bridges->networks()) {
                Future<void> synced = bridges->syncBridge(*network);
                co_await guarded(this, synced);
            }
    } catch (...) {
        // One failure ends the whole pass: if the first of two networks fails, the second is not
        // synced. The reload below still runs, so the page shows the accounts already known.
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: bridge sync failed", std::current_exception());
    }
    reload();
}

void ChatNetworkList::reload()
{
    Bridges* bridges = m_deps.bridges();
    // Without bridges the cache becomes an empty list, which differs from the unset m_accounts of
    // a list that has not been read yet. Both give the page no rows.
    m_accounts = bridges ? bridges->whatsAppNetwork().bridges() : std::vector<ChatBridge>{};
    emit accountsChanged();
}

QVariantList ChatNetworkList::accounts() const
{
    QVariantList rows;
    if (!m_accounts)
        return rows;
    for (const auto& account : *m_accounts) {
        // Accounts of other networks are hidden here, though accountWithId() still finds them.
        if (account.network != kWhatsApp)
            continue;
        rows.append(QVariantMap{{QStringLiteral("id"), account.id},
                                {QStringLiteral("name"), account.displayName().value_or(QString())},
                                {QStringLiteral("phone"), account.phone.value_or(QString())},
                                {QStringLiteral("canReconnect"), canReconnect(account.state)}});
    }
    return rows;
}

QVariantList ChatNetworkList::comingSoon() const
{
    QVariantList rows;
    for (const auto& network : kComingSoon)
        rows.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(network.id)},
                                {QStringLiteral("labelKey"), QString::fromLatin1(network.labelKey)}});
    return rows;
}

// The result is a copy, so a coroutine can hold it across an await while reload() replaces
// m_accounts.
std::optional<ChatBridge> ChatNetworkList::accountWithId(const QString& id) const
{
    if (!m_accounts)
        return std::nullopt;
    for (const auto& account : *m_accounts)
        if (account.id == id)
            return account;
    return std::nullopt;
}

void ChatNetworkList::track(analytics::AnalyticsEvent event, Properties properties)
{
    if (m_deps.track)
        m_deps.track(event, properties);
}

void ChatNetworkList::request(const QString& networkId)
{
    if (m_requested.contains(networkId))
        return;
    // The id is remembered before the event is sent, so pressing the same network again sends
    // nothing more.
    m_requested.insert(networkId);
    track(analytics::AnalyticsEvent::chatNetworkRequested, {{"network", networkId}, {"surface", m_surface}});
}

void ChatNetworkList::connectNetwork()
{
    async::detach(runConnect(std::nullopt), "CHAT CONFIG: connect");
}

void ChatNetworkList::reconnect(const QString& accountId)
{
    // An id that is no longer in the cache is ignored.
    if (auto account = accountWithId(accountId))
        async::detach(runConnect(std::move(account)), "CHAT CONFIG: reconnect");
}

Future<void> ChatNetworkList::runConnect(std::optional<ChatBridge> account)
{
    if (!m_deps.openFlow)
        co_return;
    // A reconnect is reported under its own surface name, whatever page the list is on. A new link
    // passes neither login id nor phone.
    const QString surface = account ? QStringLiteral("reconnect") : m_surface;
    Future<std::optional<bool>> flow = m_deps.openFlow(surface, account ? account->bridgeId : std::nullopt,
                                                      account ? account->phone : std::nullopt);
    const std::optional<bool> linked = co_await guarded(this, flow);
    // The result has three values: an empty one and false both end here without a message, and
    // only true counts as linked.
    if (linked != true)
        co_return;
    Future<void> refreshed = refresh();
    co_await guarded(this, refreshed);
    emit linksChanged();
    emit message(QStringLiteral("chat_networks.connect.success"), false);
}

void ChatNetworkList::logout(const QString& accountId)
{
    if (m_confirming || !accountWithId(accountId))
        return;
    // Nothing is logged out yet. The stored id is the open question, and while it is set further
    // log-out requests are ignored.
    m_confirming = accountId;
    emit logoutChanged();
}

void ChatNetworkList::answerLogout(bool confirmed)
{
    if (!m_confirming || m_loggingOut)
        return;
    if (!confirmed) {
        // The account is looked up before the id is cleared. A reload may have removed it while
        // the question was open, in which case the event falls back to the WhatsApp name.
        const auto account = accountWithId(*m_confirming);
        m_confirming.reset();
        emit logoutChanged();
        track(analytics::AnalyticsEvent::chatNetworkDisconnectCancelled,
              {{"network", account ? account->network : kWhatsApp}, {"surface", m_surface}});
        return;
    }
    // The id is passed by value because runLogout() clears m_confirming before it finishes.
    async::detach(runLogout(*m_confirming), "CHAT CONFIG: logout");
}

Future<void> ChatNetworkList::runLogout(QString accountId)
{
    const auto account = accountWithId(accountId);
    Bridges* bridges = m_deps.bridges();
    if (!account || !bridges)
        co_return;
    // Set before the first await, this flag makes answerLogout() ignore a second answer while the
    // log-out is running.
    m_loggingOut = true;
    emit logoutChanged();
    // The properties are built once, so the success and failure events carry the same network and
    // surface.
    const Properties where{{"network", account->network}, {"surface", m_surface}};
    bool succeeded = false;
    try {
        Future<void> loggedOut = account->logout(*bridges);
        co_await guarded(this, loggedOut);
        succeeded = true;
    } catch (...) {
        const auto error = std::current_exception();
        qCCritical(lcChatScreens).noquote() << logging::text("CHAT CONFIG: bridge logout failed", error);
        Properties failed = where;
        // The link flow's test is reused: a dropped request or a time-out is "network", and
        // everything else is "unknown".
        failed.set("error_type", ChatNetworkFlow::isNetworkFailure(error) ? "network" : "unknown");
        track(analytics::AnalyticsEvent::chatNetworkDisconnectFailed, failed);
    }
    if (succeeded)
        track(analytics::AnalyticsEvent::chatNetworkDisconnected, where);
    // The question closes as confirmed whether or not the log-out went through.
    m_loggingOut = false;
    m_confirming.reset();
    emit logoutChanged();
    // The refresh runs after a failure too, since the bridge may have changed the account before
    // the error came back.
    Future<void> refreshed = refresh();
    co_await guarded(this, refreshed);
    emit linksChanged();
    // The second argument marks the message as an error, so it is true when the log-out failed.
    emit message(succeeded ? QStringLiteral("chat_networks.logout.success") : QStringLiteral("chat_networks.logout.error"),
                 !succeeded);
}

} // namespace pellum::chat
