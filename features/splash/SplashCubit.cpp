/*
 * Drives start-up from the core services to a route, or to an error state. Core and user services
 * are awaited because the steps after them read their results; data and optional services are only
 * launched, so the route does not wait for them. When nobody is signed in, or the profile or
 * workspace is missing, m_held notes the reason and the data services wait until a workspace hook
 * calls startHeldDataServices(). State and route change together in emitState(), which signals
 * last.
 */
#include "features/splash/SplashCubit.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

namespace pellum::splash {

using app::ServicePriority;

namespace {

// Calls initialize() on all services of the priority before anything is awaited, so they run side
// by side. This is no coroutine itself: the registry reference is not needed after the return.
Future<void> initializeAll(const app::ServiceRegistry& registry, ServicePriority priority)
{
    std::vector<Future<void>> started;
    for (auto* service : registry.servicesByPriority(priority))
        started.push_back(service->initialize());
    return async::whenAll(std::move(started));
}

// Reduces the check to one yes or no for `store`: an error or a timeout counts as not verified.
// With the default limit of 15000 ms, a check that would say true after 20 s still stores false.
// Parameters are by value because the detached coroutine outlives its caller.
Future<void> verifyDevice(std::function<Future<bool>()> check, std::function<void(bool)> store,
                          std::chrono::milliseconds limit)
{
    bool verified = false;
    try {
        // A check given up at the limit still runs to its end: the callable that began it, and
        // whatever a coroutine lambda captured, stays alive until then.
        Future<bool> pending = async::callKeptAlive(std::move(check));
        Future<bool> answer = async::withTimeout(std::move(pending), limit, "Encryption was not ready in time");
        verified = co_await answer;
    } catch (...) {
        qCInfo(lcStartup).noquote() << "Device verification check failed:"
                                    << QString::fromStdString(errorText(std::current_exception()));
        verified = false;
    }
    if (store)
        store(verified);
}

} // namespace

SplashCubit::SplashCubit(Dependencies dependencies, QObject* parent)
    : QObject(parent), Initializer("SplashCubit"), m_deps(std::move(dependencies))
{
    // emitState() records only later states, so the first entry of the history is added here.
    m_history << stateName();
}

SplashCubit::~SplashCubit() = default;

QString SplashCubit::stateName() const
{
    // With no default case, compilers that check enum switches can point out a state added without
    // a name.
    switch (m_state) {
    case State::initial: return QStringLiteral("SplashInitial");
    case State::checkingAuthentication: return QStringLiteral("SplashCheckingAuthentication");
    case State::startingSync: return QStringLiteral("SplashStartingSync");
    case State::complete: return QStringLiteral("SplashComplete");
    case State::error: return QStringLiteral("SplashError");
    }
    return {};
}

// Fields and history are updated before the signal, so a slot already reads the new values. A
// state emitted without a route clears the previous one.
void SplashCubit::emitState(State state, QString route)
{
    m_state = state;
    m_route = std::move(route);
    m_history << stateName();
    emit stateChanged();
}

// Without a trace, spans do nothing. finishSpan() closes a span by `op`, so both calls must use
// the same text.
void SplashCubit::startSpan(const char* op, const char* description)
{
    if (m_transaction)
        m_transaction->startChild(QString::fromLatin1(op), QString::fromLatin1(description));
}

void SplashCubit::finishSpan(const char* op)
{
    if (m_transaction)
        m_transaction->finishChild(QString::fromLatin1(op));
}

void SplashCubit::finishTransaction()
{
    if (m_transaction)
        m_transaction->finish(QStringLiteral("ok"));
}

// Launches the services without waiting; each is labelled with its own name for async::detach.
void SplashCubit::startAll(ServicePriority priority)
{
    for (auto* service : m_deps.registry->servicesByPriority(priority))
        async::detach(service->initialize(), service->lifecycleName() + " start");
}

void SplashCubit::checkDevice()
{
    if (!m_deps.deviceVerification)
        return;
    async::detach(verifyDevice(m_deps.deviceVerification, m_deps.setDeviceVerified, m_deps.verificationLimit),
                  "device verification");
}

void SplashCubit::startDataServices()
{
    startAll(ServicePriority::data);
    checkDevice();
}

void SplashCubit::startHeldDataServices()
{
    // The workspace hook can fire too early, for instance before the user's services are up.
    // m_held then stays set, and a later call tries again.
    if (m_held == Held::none || !m_deps.user() || !m_deps.registry->allInitialized(ServicePriority::userRelated)
        || m_deps.profile->userDataIncomplete() || !m_deps.profile->hasCurrentOrganisation())
        return;
    // The reason is copied and m_held cleared before anything starts, so a further hook call
    // during the start returns at once and the services are not launched twice.
    const bool signedInSince = m_held == Held::signIn;
    m_held = Held::none;
    qCInfo(lcStartup) << "Starting the data services for the workspace made current after start-up";
    // A sign-in in this run has resolved the device's verification itself.
    if (signedInSince)
        startAll(ServicePriority::data);
    else
        startDataServices();
    startAll(ServicePriority::optional);
}

void SplashCubit::holdDataServices(Held held)
{
    // The sign-in and set-up pages go straight home once the workspace exists: its data
    // services start when it becomes current, not at the next start-up.
    m_held = held;
    // The hook may outlive this object, so it holds a QPointer and does nothing once the object is
    // gone. m_held is set beforehand, in case the hook fires straight away.
    if (m_deps.watchWorkspace)
        m_deps.watchWorkspace([self = QPointer<SplashCubit>(this)] {
            if (self)
                self->startHeldDataServices();
        });
}

Future<void> SplashCubit::onInitialize()
{
    if (m_deps.tracking.startTrace)
        m_transaction = m_deps.tracking.startTrace();

    startSpan("phase1_core", "Core services initialization");
    if (m_deps.analytics)
        async::detach(m_deps.analytics->initialize(), "analytics start");
    Future<void> core = initializeAll(*m_deps.registry, ServicePriority::core);
    co_await core;
    finishSpan("phase1_core");
    emitState(State::checkingAuthentication);

    startSpan("phase2_user", "User services initialization");
    if (!m_deps.user()) {
        // Holding comes before the complete state is emitted, so a slot that asks
        // dataServicesHeld() already gets true.
        holdDataServices(Held::signIn);
        finishSpan("phase2_user");
        finishTransaction();
        emitState(State::complete, QStringLiteral("/login"));
        co_return;
    }
    // The profile questions below are put only after these services have finished.
    Future<void> user = initializeAll(*m_deps.registry, ServicePriority::userRelated);
    co_await user;
    // A user who signed in but never finished the profile has no profile row yet: that
    // is an incomplete profile, not a failed start (which would loop through sign-in).
    const bool incomplete = m_deps.profile->userDataIncomplete();
    const bool hasWorkspace = m_deps.profile->hasCurrentOrganisation();
    const ProfileIdentity who = m_deps.profile->identity();
    if (m_deps.identifyAnalytics)
        m_deps.identifyAnalytics(who);
    if (m_deps.tracking.identify)
        async::detach(m_deps.tracking.identify(who.workspaceName, who.email, who.uid, who.fullName), "identify");
    finishSpan("phase2_user");

    startSpan("phase3_data", "Data services initialization");
    // An incomplete profile goes first: a user who lacks both is sent to create-user. Held::setUp
    // makes the later start include the device check, which Held::signIn leaves out.
    if (incomplete || !hasWorkspace) {
        holdDataServices(Held::setUp);
        finishSpan("phase3_data");
        finishTransaction();
        emitState(State::complete, incomplete ? QStringLiteral("/set-up/create-user")
                                              : QStringLiteral("/set-up/create-organization-setup"));
        co_return;
    }
    emitState(State::startingSync);
    startDataServices();
    // Emitted while the data services may still be starting; the optional ones are launched only
    // after the route is out.
    emitState(State::complete, QStringLiteral("/home/chat"));
    startAll(ServicePriority::optional);
    finishSpan("phase3_data");
    finishTransaction();
}

Future<void> SplashCubit::onInitializeError(std::exception_ptr error)
{
    qCWarning(lcStartup) << "❌ SplashCubit: onInitializeError caught";
    if (m_deps.tracking.captureException) {
        // The report is awaited, but its own failure is caught, so the error state below is
        // reached either way.
        Future<void> reported = m_deps.tracking.captureException(error);
        try {
            co_await reported;
        } catch (...) {
            qCWarning(lcStartup) << "Start-up error could not be reported";
        }
    }
    if (m_transaction)
        m_transaction->finish(QStringLiteral("internal_error"));
    // Set before emitState(), because `message` has no signal of its own and is announced by
    // stateChanged.
    m_message = QStringLiteral("Initialization error occurred");
    m_code = QStringLiteral("initialization");
    m_error = error;
    emitState(State::error);
}

} // namespace pellum::splash
