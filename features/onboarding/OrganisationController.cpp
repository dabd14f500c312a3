/*
 * Drives the first-workspace screen: a name is suggested from the profile row, the user edits it,
 * and a create request checks name, country and session before the workspace is made. The making
 * runs in a free coroutine that holds its own copies of the ports, while the controller waits for
 * it and turns the outcome into a status, an error message and a changed() signal. m_status
 * doubles as the lock against a second request, and m_orgUid identifies one workspace across
 * repeated attempts.
 */
#include "features/onboarding/OrganisationController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/ProvidedPorts.h"
#include "core/utils/CountryDetector.h"
#include "features/onboarding/OnboardingState.h"
#include "features/onboarding/OnboardingTexts.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <utility>

namespace pellum::onboarding {

namespace {

// Not bound to the screen that asks: a created workspace is stored, adopted and counted even
// when that screen is gone by then.
Future<void> createAndAdoptWorkspace(std::shared_ptr<WorkspacePort> workspaces, NewWorkspace request,
                                     std::function<OnboardingState&()> state,
                                     std::function<Future<void>(const QString&)> setCurrentWorkspace,
                                     analytics::AnalyticsTrack track,
                                     bool fromOnboarding, bool isDefaultName)
{
    Workspace created;
    try {
        Future<Workspace> creating = workspaces->createWorkspace(request);
        created = co_await creating;
        if (setCurrentWorkspace) {
            Future<void> storing = setCurrentWorkspace(created.uid);
            co_await storing;
        }
    } catch (...) {
        qCCritical(lcOnboarding).noquote() << logging::text("create org failed", std::current_exception());
        throw;
    }
    // Reached only when the create call and the storing of the current workspace, if that hook is
    // set, both went through; a throw from either leaves above, so a failed attempt is neither
    // adopted nor counted. In the event, is_default_name has a value only for the onboarding and
    // is std::nullopt from the settings.
    currentState(state).adoptWorkspace(created);
    if (track)
        track(analytics::AnalyticsEvent::workspaceCreated,
              {{QStringLiteral("org_uid"), created.uid},
               {QStringLiteral("org_name"), created.name},
               {QStringLiteral("surface"), fromOnboarding ? QStringLiteral("onboarding") : QStringLiteral("settings")},
               {QStringLiteral("is_default_name"), fromOnboarding ? std::optional<bool>(isDefaultName) : std::nullopt}});
}

QString newUid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// The set flag makes componentComplete() fill m_env. The other constructor leaves it false, so an
// environment passed in is not replaced.
OrganisationController::OrganisationController(QObject* parent)
    : QObject(parent), Initializer("OrganisationController"), m_envFromEngine(true), m_orgUid(newUid())
{
}

OrganisationController::OrganisationController(OnboardingEnvironment environment, QObject* parent)
    : QObject(parent), Initializer("OrganisationController"), m_env(std::move(environment)), m_orgUid(newUid())
{
}

OrganisationController::~OrganisationController() = default;

// std::exchange clears the flag while reading it, so the ports are taken at most once.
void OrganisationController::componentComplete()
{
    // One that QML made knows its engine by now.
    if (std::exchange(m_envFromEngine, false))
        ui::takeProvidedPorts(*this, m_env);
}

void OrganisationController::setSuggestName(bool on)
{
    if (on == m_suggestName)
        return;
    m_suggestName = on;
    emit changed();
}

void OrganisationController::setLogoPath(const QString& path)
{
    if (path == m_logoPath)
        return;
    m_logoPath = path;
    emit changed();
}

// Upper-cases only the first letter of the first word and leaves the rest as typed: "mcKay bo"
// gives "McKay's workspace". SkipEmptyParts makes an absent or blank name an empty list, which
// must be caught before first[0] is touched.
QString OrganisationController::suggestionFor(const std::optional<QString>& fullName)
{
    const QStringList words = fullName.value_or(QString()).trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
                                                                            Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QString first = words.first();
    first[0] = first[0].toUpper();
    return first + QStringLiteral("'s workspace");
}

Future<void> OrganisationController::onInitialize()
{
    // A name already entered is not overwritten, and with suggestName off the profile row is not
    // needed at all.
    if (!m_suggestName || !m_name.isEmpty())
        co_return;
    const auto& row = currentState(m_env.state).profile();
    if (!row)
        throw StateError("no profile row");
    const QString suggestion = suggestionFor(row->fullName);
    if (suggestion.isEmpty())
        co_return;
    // The proposal is kept apart from m_name, which the user may edit, so that
    // createOrganisation() can tell whether it was left as it was.
    m_name = suggestion;
    m_suggestedName = suggestion;
    emit changed();
}

Future<void> OrganisationController::onInitializeError(std::exception_ptr error)
{
    qCCritical(lcOnboarding).noquote() << logging::text("OrganisationController init failed", error);
    m_status = Error;
    m_errorMessage = QString::fromStdString(errorText(error));
    emit changed();
    co_return;
}

void OrganisationController::start() { async::detach(initialize(), "OrganisationController initialize"); }

void OrganisationController::nameChanged(const QString& text)
{
    m_name = text;
    emit changed();
}

// A preferred country wins whenever it is not blank, even if malformed: " de " gives "DE", while
// "deu" gives "DEU" and is turned down by the length check in createOrganisation(). A hook that
// throws counts as no preference, and detection takes over.
QString OrganisationController::resolveCountry() const
{
    QString country;
    try {
        if (m_env.preferredCountry)
            country = m_env.preferredCountry().value_or(QString()).trimmed();
    } catch (...) {
        country.clear();
    }
    if (country.isEmpty())
        country = utils::CountryDetector::getCurrentCountryCode();
    return country.trimmed().toUpper();
}

void OrganisationController::fail(const QString& message)
{
    m_status = Error;
    m_errorMessage = message;
    emit changed();
}

void OrganisationController::requestCreate() { async::detach(createOrganisation(), "create workspace"); }

Future<void> OrganisationController::createOrganisation()
{
    // Status stays Loading from here until fail() or Success, so a second press during the create
    // or the sync after it does nothing.
    if (m_status == Loading)
        co_return;
    m_status = Loading;
    m_errorMessage.reset();
    emit changed();
    const QString name = m_name.trimmed();
    if (name.isEmpty())
        co_return fail(OnboardingTexts::t(QStringLiteral("onboarding.create_organization.name_required")));
    const QString country = resolveCountry();
    if (country.size() != 2)
        co_return fail(OnboardingTexts::t(QStringLiteral("onboarding.create_organization.country_required")));
    const std::optional<SessionUser> user = m_env.session ? m_env.session->user() : std::nullopt;
    if (!user || !m_env.workspaces)
        co_return fail(OnboardingTexts::t(QStringLiteral("onboarding.create_organization.not_signed_in")));

    // Owner and creator are the session's user; the backend takes them from the session.
    const NewWorkspace request{m_orgUid, name, country,
                               m_logoPath.isEmpty() ? std::nullopt : std::optional<QString>(m_logoPath)};
    // Both values are fixed before the first wait, because suggestName and the name can still
    // change while the request runs. Comparing trimmed texts lets "Ann's workspace " still count
    // as the suggested "Ann's workspace".
    const bool fromOnboarding = m_suggestName;
    const bool isDefaultName = m_suggestedName && name == m_suggestedName->trimmed();
    try {
        Future<void> creating = createAndAdoptWorkspace(m_env.workspaces, request, m_env.state, m_env.setCurrentWorkspace,
                                                        m_env.track, fromOnboarding, isDefaultName);
        co_await guarded(this, creating);
    } catch (...) {
        // m_orgUid is left alone here, so the next attempt sends the same uid and the backend can
        // recognise a workspace that an earlier attempt already stored.
        fail(QString::fromStdString(errorText(std::current_exception())));
        co_return;
    }
    // This workspace is done with its uid; a further one needs its own, or it would be taken for a
    // repeat of this one.
    m_orgUid = newUid();
    Future<void> syncing = syncAfterCreate(m_env.syncAccounts, m_env.state);
    co_await guarded(this, syncing);
    m_status = Success;
    // The first workspace of the onboarding opens the app: the start-up's permissions are
    // asked then, not for a further one made from the settings.
    if (fromOnboarding && m_env.requestStartupPermissions)
        m_env.requestStartupPermissions();
    emit changed();
}

Future<void> OrganisationController::syncAfterCreate(std::function<Future<void>()> syncAccounts,
                                                     std::function<OnboardingState&()> state)
{
    // The screen may close while this runs: it reads nothing of the controller, only the
    // ports it was given, which its frame keeps.
    try {
        if (syncAccounts) {
            Future<void> pulling = syncAccounts();
            co_await pulling;
        }
        // Runs after the account sync, and is skipped if that throws. Errors end in the log only:
        // the workspace exists by now, so createOrganisation() still reports Success.
        Future<void> refreshing = currentState(state).refresh();
        co_await refreshing;
    } catch (...) {
        qCCritical(lcOnboarding).noquote() << logging::text("post create org sync failed", std::current_exception());
    }
}

} // namespace pellum::onboarding
