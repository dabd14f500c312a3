/*
 * Drives the profile-completion screen: it loads the country list, prefills the fields from the
 * stored row, asks for username suggestions while the user types, and saves the profile. Each edit
 * clears the last outcome, and name and username edits also start a delayed suggestion request.
 * Two counters keep that flow in order, one for the waiting delays and one for the requests
 * already sent. A submit validates, saves, refreshes the session, updates the shared onboarding
 * state and works out the next route, in that order.
 */
#include "features/onboarding/ProfileController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/ProvidedPorts.h"
#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "features/onboarding/OnboardingState.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QDebug>

#include <utility>

namespace pellum::onboarding {

namespace {

const QString kGenericFailure = QStringLiteral("An error occurred while creating your profile. Please try again.");

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Rethrows the stored exception so that the handlers can match its type; this is the way to look
// inside an exception_ptr. Precondition: error is not null.
bool isNetworkFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const supabase::BackendNetworkError&) {
        return true;
    } catch (const supabase::AuthRetryableFetchException&) {
        return true;
    } catch (const TimeoutError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ProfileController::ProfileController(QObject* parent)
    : QObject(parent), Initializer("ProfileController"), m_envFromEngine(true)
{
}

ProfileController::ProfileController(OnboardingEnvironment environment, QObject* parent)
    : QObject(parent), Initializer("ProfileController"), m_env(std::move(environment))
{
}

ProfileController::~ProfileController() = default;

void ProfileController::componentComplete()
{
    // One that QML made knows its engine by now.
    if (std::exchange(m_envFromEngine, false))
        ui::takeProvidedPorts(*this, m_env);
}

// Works on the lower-cased error text, looking for the constraint name first and for looser word
// pairs second. A text such as: duplicate key value violates unique constraint
// "users_email_lower_key" has no "username" in it, so it passes the first test and yields
// email_taken. Username is tested first, so a text naming both fields counts as username_taken.
ProfileController::Failure ProfileController::classifyFailure(const std::exception_ptr& error)
{
    const QString text = QString::fromStdString(errorText(error)).toLower();
    const auto has = [&](const char* part) { return text.contains(QLatin1String(part)); };
    if (has("users_username_key") || (has("unique") && has("username")))
        return {QStringLiteral("This username is already taken. Please choose another one."),
                QStringLiteral("username_taken")};
    if (has("users_email_lower_key") || (has("unique") && has("email")))
        return {QStringLiteral("This email is already registered."), QStringLiteral("email_taken")};
    // The user reads the same message for both remaining kinds; only errorType tells them apart,
    // for the analytics.
    if (isNetworkFailure(error))
        return {kGenericFailure, QStringLiteral("network")};
    return {kGenericFailure, QStringLiteral("unknown")};
}

// The country list must be loaded before this is called, as onInitialize() does. With no row
// country, a preferred "xx" that the list lacks and a detected "de" that it has, the result is
// "DE". A preferredCountry hook that throws is treated as no preference.
QString ProfileController::initialCountry(const std::optional<QString>& rowCountry, const OnboardingEnvironment& env)
{
    std::optional<QString> preferred;
    try {
        if (env.preferredCountry)
            preferred = env.preferredCountry();
    } catch (...) {
        preferred.reset();
    }
    for (const auto& candidate : {rowCountry, preferred, std::optional<QString>(utils::CountryDetector::getCurrentCountryCode())})
        if (utils::CountriesUtil::findByCode(candidate))
            return candidate->trimmed().toUpper();
    return {};
}

Future<void> ProfileController::onInitialize()
{
    // Stands outside the try below, so a failed load leaves this coroutine as an error instead of
    // being handled as a missing prefill.
    std::vector<Future<void>> starting;
    starting.push_back(utils::CountriesUtil::load());
    Future<void> all = async::whenAll(std::move(starting));
    co_await all;
    try {
        std::optional<ProfileRow> row;
        if (m_env.profiles) {
            Future<std::optional<ProfileRow>> loading = m_env.profiles->loadProfile();
            row = co_await loading;
        }
        // Thrown to reach the handler below, which a failed load reaches too: in both cases the
        // screen stays usable with empty fields and a country guess.
        if (!row)
            throw StateError("no profile row yet");
        m_fullName = row->fullName.value_or(QString());
        m_username = row->username.value_or(QString());
        m_country = initialCountry(row->country, m_env);
        emit changed();
    } catch (...) {
        qCCritical(lcOnboarding).noquote()
            << logging::text("ProfileController prefill failed", std::current_exception());
        // A country picked while the row was loading is kept.
        if (m_country.isEmpty()) {
            m_country = initialCountry(std::nullopt, m_env);
            emit changed();
        }
    }
}

Future<void> ProfileController::onInitializeError(std::exception_ptr error)
{
    qCCritical(lcOnboarding).noquote() << logging::text("ProfileController init failed", error);
    m_status = Error;
    m_errorMessage = QString::fromStdString(errorText(error));
    emit changed();
    co_return;
}

void ProfileController::start() { async::detach(initialize(), "ProfileController initialize"); }

// Drops the outcome of the last submit, since it no longer describes the fields. m_submitted stays
// set.
void ProfileController::edited()
{
    m_status = Initial;
    m_errorMessage.reset();
    emit changed();
}

void ProfileController::nameChanged(const QString& text)
{
    // A text field that writes back the value it was just given must not clear the status or start
    // another delay.
    if (text == m_fullName)
        return;
    m_fullName = text;
    edited();
    generateSuggestions();
}

void ProfileController::usernameChanged(const QString& text)
{
    if (text == m_username)
        return;
    m_username = text;
    edited();
    generateSuggestions();
}

void ProfileController::countryChanged(const QString& code)
{
    // Normalised before comparing, so "de " is no change when the country is "DE". The country is
    // not part of the suggestion query, so no new suggestions are asked for.
    const QString normalized = code.trimmed().toUpper();
    if (normalized == m_country)
        return;
    m_country = normalized;
    edited();
}

// Blank text counts as missing. Only presence is checked; whether the username is free shows when
// the row is saved.
bool ProfileController::isValid() const
{
    return !m_fullName.trimmed().isEmpty() && !m_username.trimmed().isEmpty() && !m_country.trimmed().isEmpty();
}

// Sets the flag without touching the status, whereas markSubmitted() also sets Error, without a
// message.
void ProfileController::prepareSubmit()
{
    if (m_submitted)
        return;
    m_submitted = true;
    emit changed();
}

void ProfileController::markSubmitted()
{
    m_submitted = true;
    m_status = Error;
    emit changed();
}

void ProfileController::generateSuggestions()
{
    // Raising the counter makes every delay still waiting stale, also when both fields are now
    // blank and no new one starts. With edits at 0 ms and 200 ms, the first delay ends at 600 ms,
    // finds 2 instead of 1 and stops; the second ends at 800 ms and goes on.
    const int timer = ++m_timerGeneration;
    if (m_fullName.trimmed().isEmpty() && m_username.trimmed().isEmpty()) {
        m_lastSuggestionQuery.reset();
        return;
    }
    async::detach(runSuggestion(timer), "username suggestions");
}

Future<void> ProfileController::runSuggestion(int timerGeneration)
{
    Future<void> waiting = async::delay(kSuggestionDelay);
    co_await guarded(this, waiting);
    if (timerGeneration != m_timerGeneration)
        co_return;
    const QString name = m_fullName.trimmed();
    const QString username = m_username.trimmed();
    // The null character keeps the two parts apart: without it, name "ab" with username "c" would
    // equal name "a" with username "bc", and the second query would be skipped as a repeat.
    const QString query = name + QChar(u'\0') + username;
    if (m_lastSuggestionQuery == query)
        co_return;
    m_lastSuggestionQuery = query;
    // A second counter is needed because a request already sent outlives its delay: an answer that
    // arrives after a newer request has started is dropped below. It is raised before the checks,
    // so suggestionRequests() also counts attempts that fail without an address.
    const int generation = ++m_suggestionGeneration;
    try {
        if (!m_env.profiles)
            throw StateError("no profile service");
        // A new user has no profile row yet; the session's address stands in for its
        // e-mail, as it does when the profile is saved.
        const QString email = resolveEmail();
        if (email.isEmpty())
            throw StateError("Email not found");
        Future<QStringList> asking = m_env.profiles->generateUniqueUsername(email, nonEmpty(name), nonEmpty(username));
        QStringList names = co_await guarded(this, asking);
        if (generation != m_suggestionGeneration)
            co_return;
        m_suggestions = std::move(names);
        emit changed();
    } catch (...) {
        // Forgetting the query lets the same text be asked for again after a failure. An older
        // request must not do this, as the stored query then belongs to a newer one.
        if (generation == m_suggestionGeneration)
            m_lastSuggestionQuery.reset();
        qCCritical(lcOnboarding).noquote() << logging::text("suggestion failed", std::current_exception());
    }
}

// An absent or empty address in the row falls through to the session's user; the result is empty
// when neither has one, which the callers turn into an error.
QString ProfileController::resolveEmail() const
{
    if (const auto& row = currentState(m_env.state).profile(); row && row->email && !row->email->isEmpty())
        return *row->email;
    if (m_env.session)
        if (const auto user = m_env.session->user())
            return user->email;
    return {};
}

void ProfileController::requestSubmit() { async::detach(submit(), "profile submit"); }

Future<void> ProfileController::submit()
{
    m_submitted = true;
    m_status = Initial;
    emit changed();
    Future<void> pause = async::delay(kSubmitPause);
    co_await guarded(this, pause);
    // Checked after the pause, so edits that arrive during it are included. An invalid form gets
    // Error without a new message and sends nothing.
    if (!isValid()) {
        m_status = Error;
        emit changed();
        co_return;
    }
    m_status = Loading;
    emit changed();
    try {
        Future<void> saving = save();
        co_await guarded(this, saving);
    } catch (...) {
        const Failure failure = classifyFailure(std::current_exception());
        qCCritical(lcOnboarding).noquote()
            << logging::text("ProfileController submit failed", std::current_exception());
        m_status = Error;
        m_errorMessage = failure.message;
        track(analytics::AnalyticsEvent::userSignUpFailed, {{QStringLiteral("error_type"), failure.errorType}});
        emit changed();
        co_return;
    }
    // save() has set m_nextRoute by now. On the way to the workspace step nothing is asked here;
    // OrganisationController asks for the permissions after the first workspace is created.
    m_status = Success;
    if (m_nextRoute == OnboardingState::routeFor(OnboardingStep::home) && m_env.requestStartupPermissions)
        m_env.requestStartupPermissions();
    emit changed();
}

// Throws on a missing address or service and on a failed save or session refresh; submit() turns
// that into the message shown. Identifying the user and counting invitations may fail without
// failing the save.
Future<void> ProfileController::save()
{
    const QString email = resolveEmail().trimmed().toLower();
    if (email.isEmpty())
        throw StateError("Email not found");
    if (!m_env.profiles)
        throw StateError("no profile service");
    ProfileUpdate update{email, m_fullName.trimmed(), m_username.trimmed(), m_country};
    Future<ProfileRow> saving = m_env.profiles->saveProfile(update);
    ProfileRow row = co_await guarded(this, saving);
    if (m_env.setPreferredCountry)
        m_env.setPreferredCountry(m_country);
    // A failure here fails the submit although the row is already stored. Submitting again is then
    // a second save of the same user's profile, and the shared state is updated only once the
    // refresh has succeeded.
    if (m_env.session) {
        Future<void> refreshing = m_env.session->refresh();
        co_await guarded(this, refreshing);
    }
    OnboardingState& state = currentState(m_env.state);
    state.setProfile(row);
    try {
        if (m_env.identify)
            m_env.identify(row, state.currentWorkspace() ? std::optional<QString>(state.currentWorkspace()->name)
                                                         : std::nullopt);
    } catch (...) {
        qCCritical(lcOnboarding).noquote() << logging::text("identify failed ", std::current_exception());
    }
    // Only feeds is_invited in the event below, so an unknown count stays 0 and reads as not
    // invited.
    int invites = 0;
    try {
        Future<int> counting = m_env.profiles->pendingInvitations();
        invites = co_await guarded(this, counting);
    } catch (...) {
        qCDebug(lcOnboarding) << "open invitations unknown";
    }
    // Read from the state after setProfile(): a user who already belongs to an organisation skips
    // the workspace step.
    m_nextRoute = OnboardingState::routeFor(state.hasCurrentOrganisation() ? OnboardingStep::home : OnboardingStep::workspace);
    track(analytics::AnalyticsEvent::userSignedUp, {{QStringLiteral("is_invited"), invites > 0},
                                             {QStringLiteral("used_username_suggestion"),
                                              m_suggestions.contains(m_username.trimmed())}});
}

void ProfileController::track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties)
{
    if (m_env.track)
        m_env.track(event, properties);
}

} // namespace pellum::onboarding
