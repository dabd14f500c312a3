/*
 * Carries one WhatsApp linking attempt through detached coroutines that call the bridge and
 * publish their results through changed(). A login begun by runStart() yields a LoginStep, and
 * apply() turns each step into a page and the next action: the phone form, the long poll in
 * wait(), or complete(). Answers from runSubmit() and a poll that moves on to another kind of step
 * return to apply(). The coroutines share m_step, m_busy and m_generation, so the login,
 * submission, poll and lost-login check compare their ticket with m_generation after the request
 * and drop a stale answer. Closing or destroying the flow ends in dispose(), after which m_open
 * stays false.
 */
#include "features/chat/configuration/ChatNetworkFlow.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/configuration/AppLifecycle.h"
#include "services/analytics/models/AnalyticsFlow.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::chat {

using bridge_api::LoginStep;

namespace {

const std::string kNetwork = "whatsapp";
const QString kConnectFailed = QStringLiteral("chat_config.error.connect_failed");
const QString kCodeExpired = QStringLiteral("chat_config.error.code_expired");

// These names go to analytics as step names, so changing one splits the recorded steps. The return
// after the switch only serves a value outside the enumerators.
const char* stepName(ChatNetworkFlow::Page page)
{
    switch (page) {
    case ChatNetworkFlow::Consent: return "consent";
    case ChatNetworkFlow::PhonePage: return "phone";
    case ChatNetworkFlow::Code: return "pairing_code";
    case ChatNetworkFlow::Qr: return "qr";
    case ChatNetworkFlow::Connecting: return "connecting";
    case ChatNetworkFlow::Done: return "done";
    }
    return "consent";
}

// A login that is still connecting counts as linked too, so linkedAnyway() need not wait for the
// connection to settle.
bool isLinkedLogin(const bridge_api::Login& login)
{
    return login.state.stateEvent == bridge_api::LoginStateEvent::connected
           || login.state.stateEvent == bridge_api::LoginStateEvent::connecting;
}

} // namespace

ChatNetworkFlow::ChatNetworkFlow(Dependencies dependencies, Options options, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_options(std::move(options))
{
    Properties start{{"network", kNetwork}, {"is_reconnect", m_options.reconnectLoginId.has_value()}};
    m_analytics = std::make_unique<analytics::AnalyticsFlow>(m_deps.track, "chat_network_connect",
                                                      m_options.surface.toStdString(), start);
    m_analytics->stepViewed(stepName(Consent));
    // The preselected tab counts as already reported, so settling on it without ever leaving it
    // sends no event.
    m_lastPhoneTab = m_phoneTab;
    if (m_deps.lifecycle) {
        // The lifecycle belongs to someone else and holds this callback, so the callback keeps a
        // QPointer rather than a bare this. The lifecycle object must outlive the flow, because
        // dispose() calls unwatch() on it.
        QPointer<ChatNetworkFlow> self(this);
        m_lifecycleWatch = m_deps.lifecycle->watch([self](AppLifecycleState state) {
            if (self)
                self->onLifecycle(isBackground(state));
        });
    }
    if (m_options.phone)
        m_phoneNumber = *m_options.phone;
}

ChatNetworkFlow::~ChatNetworkFlow()
{
    // Destruction goes through dispose() and not close(), so the watch and the poll end but
    // neither changed() nor closed() is emitted from a dying object.
    dispose();
}

QString ChatNetworkFlow::shownData() const
{
    if (!m_step || !m_step->displayAndWait)
        return {};
    return m_step->displayAndWait->data.value_or(QString());
}

void ChatNetworkFlow::setPhoneNumber(const QString& number)
{
    if (number == m_phoneNumber)
        return;
    m_phoneNumber = number;
    emit changed();
}

// The match is a case-sensitive substring and the first hit wins. With flows named "QR" and
// "Email" and qr false, no name holds "Pairing", so the result is the front one, "QR".
std::optional<bridge_api::LoginFlow> ChatNetworkFlow::flowFor(const std::vector<bridge_api::LoginFlow>& flows, bool qr)
{
    const QString word = qr ? QStringLiteral("QR") : QStringLiteral("Pairing");
    for (const auto& flow : flows)
        if (flow.name.contains(word, Qt::CaseSensitive))
            return flow;
    if (flows.empty())
        return std::nullopt;
    return flows.front();
}

bool ChatNetworkFlow::isNetworkFailure(const std::exception_ptr& error)
{
    // An exception_ptr can only be inspected by throwing it again, so the catch clauses do the
    // type test. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const BridgeNetworkError&) {
        return true;
    } catch (const TimeoutError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string ChatNetworkFlow::errorType(const std::exception_ptr& error, bool waiting)
{
    if (isNetworkFailure(error))
        return "network";
    // Past the network types only the message text tells errors apart, so it is lowercased and
    // searched. "M_NOT_FOUND" becomes "m_not_found", which the words "not found" with a space
    // would miss. During a poll it gives "login_lost", which sends wait() to linkedAnyway();
    // during a start or submission it gives "not_found".
    const QString text = QString::fromStdString(errorText(error)).toLower();
    if (text.contains(QLatin1String("not found")) || text.contains(QLatin1String("m_not_found"))
        || text.contains(QLatin1String("unknown login")))
        return waiting ? "login_lost" : "not_found";
    if (text.contains(QLatin1String("bad gateway")) || text.contains(QLatin1String("unavailable")))
        return "bridge_unavailable";
    return "bridge_error";
}

std::string ChatNetworkFlow::method() const
{
    return m_useQr ? "qr" : "pairing_code";
}

void ChatNetworkFlow::track(analytics::AnalyticsEvent event, Properties properties)
{
    Properties sent{{"network", kNetwork}};
    sent.merge(properties);
    if (m_deps.track)
        m_deps.track(event, sent);
}

void ChatNetworkFlow::fail(const std::string& step, const std::string& type, bool show)
{
    // The event is sent even when nothing is shown. The page gets the same text key for every
    // type, so the type reaches analytics only. Clearing m_busy on a shown failure lets the user
    // try again.
    track(analytics::AnalyticsEvent::chatNetworkConnectFailed, {{"step", step}, {"method", method()}, {"error_type", type}});
    if (show && m_open) {
        m_busy = false;
        m_error = kConnectFailed;
        emit changed();
    }
}

std::uint64_t ChatNetworkFlow::nextTicket()
{
    // The ticket moves first: an abandoned long poll may answer at once and must find
    // itself stale. Left running, it would hold the bridge's attention.
    const std::uint64_t ticket = ++m_generation;
    if (m_deps.network)
        m_deps.network->api().abandonDisplayAndWait();
    return ticket;
}

void ChatNetworkFlow::start()
{
    if (!m_open || m_busy)
        return;
    async::detach(runStart(), "CHAT CONFIG: login start");
}

Future<void> ChatNetworkFlow::runStart()
{
    BridgeApi& api = m_deps.network->api();
    const auto flow = flowFor(api.supportedLoginFlows().flows, m_useQr);
    if (!flow) {
        fail("start", "no_login_flow");
        co_return;
    }
    const std::uint64_t ticket = nextTicket();
    // What belongs to the previous login is cleared here. The refresh count, poll error count and
    // m_leftApp are left alone, so they add up over all logins of this flow.
    m_codeShownAtMs.reset();
    m_busy = true;
    m_error.clear();
    // This snapshot lets linkedAnyway() tell a login made by this attempt from older ones, so it
    // has to be taken before startLogin(). Accounts without a bridge id cannot be compared and are
    // left out.
    m_loginsBefore.clear();
    for (const auto& account : m_deps.network->bridges())
        if (account.bridgeId)
            m_loginsBefore.insert(*account.bridgeId);
    emit changed();
    if (m_deps.prepareForNetwork) {
        Future<void> prepared = m_deps.prepareForNetwork(*m_deps.network);
        // A failed preparation is swallowed, and the login is started all the same.
        try {
            co_await guarded(this, prepared);
        } catch (...) {
        }
    }
    try {
        Future<LoginStep> started = api.startLogin(*flow, m_options.reconnectLoginId);
        LoginStep step = co_await guarded(this, started);
        // A method switch or a close meanwhile made this login stale.
        if (m_generation != ticket)
            co_return;
        apply(step);
    } catch (...) {
        const auto error = std::current_exception();
        qCCritical(lcChatScreens).noquote() << logging::text("CHAT CONFIG: could not start login", error);
        // A stale failure is still logged, but it must not put an error over the login that
        // replaced it.
        if (m_generation != ticket)
            co_return;
        fail("start", errorType(error));
    }
}

void ChatNetworkFlow::submitPhone()
{
    if (!m_open || m_busy || !m_step || !m_step->stepId || !m_step->userInput || m_step->userInput->fields.empty())
        return;
    m_busy = true;
    m_error.clear();
    const QString number = m_phoneNumber.trimmed();
    // The typed number serves as the label until complete() finds the phone of the linked account.
    m_accountLabel = number;
    emit changed();
    // The ids are handed over as copies because apply() replaces m_step while the submission may
    // still be running. Only the first input field is filled.
    async::detach(runSubmit(*m_step->stepId, m_step->userInput->fields.front().id, number),
                  "CHAT CONFIG: phone submission");
}

Future<void> ChatNetworkFlow::runSubmit(QString stepId, QString fieldId, QString number)
{
    // The ticket is read and not renewed: a submission belongs to the current login, and any
    // nextTicket() during the request makes its answer stale.
    const std::uint64_t ticket = m_generation;
    try {
        Future<LoginStep> next = m_deps.network->api().submitUserInput(std::move(stepId), {{fieldId, number}});
        LoginStep step = co_await guarded(this, next);
        if (m_generation != ticket)
            co_return;
        apply(step);
    } catch (...) {
        const auto error = std::current_exception();
        qCCritical(lcChatScreens).noquote() << logging::text("CHAT CONFIG: could not submit login input", error);
        if (m_generation != ticket)
            co_return;
        fail("phone", errorType(error));
    }
}

void ChatNetworkFlow::apply(const LoginStep& step)
{
    if (!m_open)
        return;
    // The argument must not be *m_step itself: this assignment destroys the old step, while the
    // reference is still read below.
    m_step = std::make_unique<LoginStep>(step);
    m_busy = false;
    emit changed();
    if (step.type == QLatin1String("user_input")) {
        goTo(PhonePage);
    } else if (step.type == QLatin1String("display_and_wait")) {
        // Any display step that is not a QR code, including one without display data, lands on the
        // pairing code page.
        const bool qr = step.displayAndWait && step.displayAndWait->type == bridge_api::DisplayAndWaitType::qr;
        goTo(qr ? Qr : Code);
        // The page is entered before the poll begins, so the time the code was first shown is
        // recorded even if the answer comes quickly. wait() takes the step by value and does not
        // depend on m_step.
        async::detach(wait(step), "CHAT CONFIG: waiting for the phone");
    } else if (step.type == QLatin1String("complete")) {
        async::detach(complete(), "CHAT CONFIG: completion");
    } else {
        fail("wait", "unsupported_step");
    }
}

Future<void> ChatNetworkFlow::wait(LoginStep step)
{
    // Taking a ticket here also makes the coroutine that led to this step stale, leaving one poll
    // loop in charge.
    const std::uint64_t ticket = nextTicket();
    while (m_open && m_generation == ticket) {
        if (step.type != QLatin1String("display_and_wait") || !step.stepId)
            co_return;
        // The exception is kept and handled after the catch block because the retry has to
        // co_await, which C++ forbids inside a handler.
        std::exception_ptr failed;
        std::optional<LoginStep> next;
        try {
            Future<LoginStep> waited = m_deps.network->api().displayAndWait(*step.stepId);
            next = co_await guarded(this, waited);
        } catch (...) {
            failed = std::current_exception();
        }
        // An abandoned poll can end with an answer or an error, so this check precedes both
        // branches; otherwise closing or switching would count as a poll error.
        if (!m_open || m_generation != ticket)
            co_return;
        if (next) {
            if (next->type != QLatin1String("display_and_wait")) {
                apply(*next);
                co_return;
            }
            // The bridge replaced the code or QR: same page, new data.
            step = *next;
            m_step = std::make_unique<LoginStep>(step);
            ++m_codeRefreshCount;
            emit changed();
            track(analytics::AnalyticsEvent::chatNetworkCodeRefreshed, {{"method", method()}});
            continue;
        }
        const std::string type = errorType(failed, true);
        // Every failed poll is counted, but only the first in the life of the flow is sent as an
        // event. It is not shown, since the code stays on the page while the loop retries.
        if (m_pollErrorCount++ == 0)
            fail("wait", type, false);
        // Polling a lost login again cannot succeed, so the loop ends and linkedAnyway() asks
        // whether the link was made after all.
        if (type == "login_lost") {
            async::detach(linkedAnyway(), "CHAT CONFIG: lost-login check");
            co_return;
        }
        Future<void> paused = pause();
        co_await guarded(this, paused);
    }
}

Future<void> ChatNetworkFlow::pause()
{
    if (m_deps.lifecycle && isBackground(m_deps.lifecycle->state())) {
        // An existing Completer is reused, because replacing it would leave its waiter without a
        // wake-up. Without a lifecycle the timed delay below is used.
        if (!m_foreground)
            m_foreground.emplace();
        return m_foreground->future();
    }
    return async::delay(std::chrono::milliseconds(kRetryPauseMs));
}

Future<void> ChatNetworkFlow::linkedAnyway()
{
    const std::uint64_t ticket = nextTicket();
    bool linked = false;
    try {
        Future<bridge_api::Whoami> asked = m_deps.network->api().whoami();
        const bridge_api::Whoami who = co_await guarded(this, asked);
        // Only a login this attempt made, or the one being linked again, proves the link:
        // another account that is connected says nothing about this code.
        linked = std::any_of(who.logins.begin(), who.logins.end(), [&](const bridge_api::Login& login) {
            // With login A known before and B new, B in the connecting state proves the link while
            // A being connected does not. If A is the account being linked again, A counts as
            // well.
            const bool ours = !m_loginsBefore.contains(login.id) || login.id == m_options.reconnectLoginId;
            return ours && isLinkedLogin(login);
        });
    } catch (...) {
    }
    // If whoami() failed, linked is still false and the code is treated as expired.
    if (!m_open || m_generation != ticket)
        co_return;
    if (linked) {
        async::detach(complete(), "CHAT CONFIG: completion");
        co_return;
    }
    m_error = kCodeExpired;
    emit changed();
    goTo(Consent);
}

Future<void> ChatNetworkFlow::complete()
{
    // The returned ticket is not needed; the call is made to abandon the poll and turn late
    // answers stale.
    nextTicket();
    const long long elapsed = m_analytics->elapsedMs();
    Properties connected{{"method", method()},
                         {"is_reconnect", m_options.reconnectLoginId.has_value()},
                         {"duration_ms", elapsed}};
    // Both times count from the start of the flow: a code shown at 12000 ms and a link at 40000 ms
    // give a wait of 28000 ms.
    if (m_codeShownAtMs)
        connected.set("code_wait_ms", elapsed - *m_codeShownAtMs);
    connected.merge({{"left_app", m_leftApp},
                     {"code_refresh_count", m_codeRefreshCount},
                     {"poll_error_count", m_pollErrorCount},
                     {"phone_platform", m_phoneTab == 1 ? "ios" : "android"}});
    track(analytics::AnalyticsEvent::chatNetworkConnected, connected);
    m_analytics->complete();
    goTo(Connecting);

    Network& network = *m_deps.network;
    // The ids are noted before the sync so that the account it adds stands out afterwards.
    QSet<QString> noted;
    for (const auto& account : network.bridges())
        if (account.bridgeId)
            noted.insert(*account.bridgeId);
    try {
        Future<void> synced = network.sync();
        co_await guarded(this, synced);
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: bridge sync failed", std::current_exception());
    }
    const auto& accounts = network.bridges();
    // The first account that is new, or has no bridge id, is taken. With a and b noted and a, b, c
    // after the sync, c is picked. Linking a again adds nothing new, so the next search finds a by
    // its login id. The last account is the final resort, and an empty list picks none.
    auto picked = std::find_if(accounts.begin(), accounts.end(),
                               [&](const ChatBridge& b) { return !b.bridgeId || !noted.contains(*b.bridgeId); });
    if (picked == accounts.end() && m_options.reconnectLoginId)
        picked = std::find_if(accounts.begin(), accounts.end(),
                              [&](const ChatBridge& b) { return b.bridgeId == m_options.reconnectLoginId; });
    if (picked == accounts.end() && !accounts.empty())
        picked = std::prev(accounts.end());
    std::optional<ChatBridge> account;
    if (picked != accounts.end()) {
        // The account is copied out of the network's list. The import begins before the m_open
        // check, so closing the page during the sync does not stop it.
        account = *picked;
        if (m_deps.beginImport)
            m_deps.beginImport(*account);
    }
    if (!m_open)
        co_return;
    // The label is the number of the account just linked, not of whichever comes last.
    if (account && account->phone && !account->phone->isEmpty())
        m_accountLabel = account->phone;
    emit changed();
    goTo(Done);
}

void ChatNetworkFlow::switchMethod()
{
    if (!m_open)
        return;
    // The method flips before the event, so to_method names the new one.
    m_useQr = !m_useQr;
    track(analytics::AnalyticsEvent::chatNetworkMethodSwitched, {{"to_method", method()}});
    emit changed();
    // start() refuses while busy, so the flag is dropped to let the new login replace one still
    // under way, whose answer then fails the ticket check.
    m_busy = false;
    start();
}

void ChatNetworkFlow::selectPhoneTab(int index, bool animating)
{
    if (!m_open || index < 0 || index > 1)
        return;
    if (index != m_phoneTab) {
        m_phoneTab = index;
        emit changed();
    }
    // m_phoneTab follows each move, while m_lastPhoneTab holds the last tab reported. A swipe from
    // 1 towards 0 that settles back on 1 sends nothing; one that settles on 0 sends a single
    // event.
    if (animating || index == m_lastPhoneTab)
        return;
    m_lastPhoneTab = index;
    track(analytics::AnalyticsEvent::chatNetworkInstructionsSwitched, {{"to_platform", index == 1 ? "ios" : "android"}});
}

void ChatNetworkFlow::copyCode()
{
    const QString code = shownData();
    if (!m_open || code.isEmpty())
        return;
    if (m_deps.copyText)
        m_deps.copyText(code);
    track(analytics::AnalyticsEvent::chatNetworkCodeCopied);
}

void ChatNetworkFlow::goTo(Page page)
{
    if (!m_open)
        return;
    m_analytics->stepViewed(stepName(page));
    // Only the first code page of a login sets the time, so a refreshed code does not shorten
    // code_wait_ms.
    if ((page == Code || page == Qr) && !m_codeShownAtMs)
        m_codeShownAtMs = m_analytics->elapsedMs();
    if (page == Done) {
        // The scheduled call is not cancelled; it checks its id instead. Closing empties
        // m_doneTimer, and entering the done page again stores a new id, so an older timer does
        // nothing. It fires after 900000 ms, which is 15 minutes.
        const auto id = ++m_nextTimer;
        m_doneTimer = id;
        QPointer<ChatNetworkFlow> self(this);
        async::Clock::schedule(std::chrono::milliseconds(kDoneCloseMs), [self, id] {
            if (self && self->m_open && self->m_doneTimer == id)
                self->close(true);
        });
    }
    m_page = page;
    emit changed();
}

void ChatNetworkFlow::onLifecycle(bool background)
{
    if (background) {
        // Leaving counts only once this login has shown a code, and it is recorded once.
        if (m_codeShownAtMs && !m_leftApp) {
            m_leftApp = true;
            emit changed();
        }
        return;
    }
    releaseForeground();
}

void ChatNetworkFlow::releaseForeground()
{
    if (!m_foreground)
        return;
    // The slot is emptied before the waiter is completed. If the waiter resumes at once and pauses
    // again, its new Completer is not wiped by the reset.
    Completer<void> waiter = *m_foreground;
    m_foreground.reset();
    waiter.complete();
}

void ChatNetworkFlow::close(bool result)
{
    if (!m_open)
        return;
    m_doneTimer.reset();
    // dispose() makes m_open false before the signals go out, so a slot that calls close() again
    // returns early and closed() is emitted once.
    dispose();
    emit changed();
    emit closed(result);
}

void ChatNetworkFlow::dispose()
{
    if (!m_open)
        return;
    // This comes first so that whatever the calls below wake up, such as a paused retry, finds the
    // flow closed and stops.
    m_open = false;
    if (m_lifecycleWatch && m_deps.lifecycle)
        m_deps.lifecycle->unwatch(*m_lifecycleWatch);
    m_lifecycleWatch.reset();
    m_analytics->cancel({{"method", method()},
                         {"left_app", m_leftApp},
                         {"code_refresh_count", m_codeRefreshCount},
                         {"poll_error_count", m_pollErrorCount}});
    m_doneTimer.reset();
    nextTicket();
    releaseForeground();
}

} // namespace pellum::chat
