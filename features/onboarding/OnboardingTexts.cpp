/*
 * Serves the onboarding screens their English wording by key from one fixed table, and passes word
 * capitalising on to the shared formatter. The table is built on first use and only read
 * afterwards. A key without an entry is shown as itself, which makes a missing text visible on
 * screen instead of leaving a gap.
 */
#include "features/onboarding/OnboardingTexts.h"

#include "core/utils/CapitalizeWordsInputFormatter.h"

#include <QtCore/QHash>

namespace pellum::onboarding {

namespace {

const QHash<QString, QString>& table()
{
    // A function-local static is built once, at the first call, and C++ makes that first
    // construction thread-safe. Callers get a reference to this one hash, so no lookup copies it.
    // Keys must be unique: with a repeated key, QHash keeps the later entry and the earlier
    // wording disappears without a warning.
    static const QHash<QString, QString> s_table = {
        {QStringLiteral("auth.complete_profile.title"), QStringLiteral("Complete your profile")},
        {QStringLiteral("auth.complete_profile.subtitle"), QStringLiteral("Tell us about yourself")},
        {QStringLiteral("auth.complete_profile.continue"), QStringLiteral("Continue")},
        {QStringLiteral("auth.complete_profile.full_name"), QStringLiteral("Full name")},
        {QStringLiteral("auth.complete_profile.full_name_hint"), QStringLiteral("Enter your full name")},
        {QStringLiteral("auth.complete_profile.username"), QStringLiteral("Username")},
        {QStringLiteral("auth.complete_profile.username_hint"), QStringLiteral("Enter a username")},
        {QStringLiteral("auth.complete_profile.country"), QStringLiteral("Your country")},
        {QStringLiteral("auth.complete_profile.country_hint"), QStringLiteral("Select the country you live in")},
        {QStringLiteral("auth.complete_profile.error_country_empty"), QStringLiteral("Please select your country")},
        {QStringLiteral("auth.complete_profile.error_name_empty"), QStringLiteral("Please enter your full name")},
        {QStringLiteral("auth.complete_profile.error_username_empty"), QStringLiteral("Please enter a username")},
        {QStringLiteral("auth.complete_profile.error_username_taken"),
         QStringLiteral("This username is already taken. Try another one.")},
        {QStringLiteral("auth.create_organization.title"), QStringLiteral("Let's create your first workspace")},
        {QStringLiteral("auth.create_organization.subtitle"), QString()},
        {QStringLiteral("auth.create_organization.continue"), QStringLiteral("Continue")},
        {QStringLiteral("auth.create_organization.company_name"), QStringLiteral("Workspace name")},
        {QStringLiteral("auth.create_organization.company_name_hint"), QStringLiteral("Enter your workspace name")},
        {QStringLiteral("onboarding.create_organization.name_required"), QStringLiteral("Enter a workspace name")},
        {QStringLiteral("onboarding.create_organization.country_required"), QStringLiteral("Choose your country")},
        {QStringLiteral("onboarding.create_organization.not_signed_in"),
         QStringLiteral("You're signed out. Sign in again to create a workspace.")},
        {QStringLiteral("profile.logout"), QStringLiteral("Logout")},
        {QStringLiteral("auth.logout_confirmation"), QStringLiteral("Are you sure you want to logout?")},
        {QStringLiteral("common.cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("settings.unsent.title"), QStringLiteral("Some changes are not sent yet")},
        {QStringLiteral("settings.unsent.message"),
         QStringLiteral("{} changes in this workspace have not reached the server yet. If you leave now, they are "
                        "lost on this device.")},
        {QStringLiteral("settings.unsent.sign_out"), QStringLiteral("Log out anyway")},
        {QStringLiteral("settings.unsent.stay"), QStringLiteral("Stay")},
    };
    return s_table;
}

} // namespace

QString OnboardingTexts::t(const QString& key)
{
    // Both calls to table return the same hash, so the iterator can be compared with its constEnd.
    // The lookup is exact and case-sensitive: "common.cancel" gives "Cancel", while
    // "Common.Cancel" comes back unchanged. Placeholders are not filled in either: the "{}" of the
    // unsent message is returned as it stands, and putting the number there is left to the caller.
    const auto it = table().constFind(key);
    return it == table().constEnd() ? key : *it;
}

// Tells a real entry from the fallback of t, whose result alone does not show whether the key was
// found.
bool OnboardingTexts::contains(const QString& key) { return table().contains(key); }

QString OnboardingTexts::capitalizeWords(const QString& text)
{
    return utils::CapitalizeWordsInputFormatter::capitalizeWords(text);
}

} // namespace pellum::onboarding
