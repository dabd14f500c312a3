/*
 * Carries the onboarding's reads and writes to the Supabase tables and to one database function,
 * turning JSON rows into the plain types the controllers use. A fresh client is taken from m_db
 * for each request, and the calls tied to a user first go through requireUser(), which throws
 * before anything is sent. SupabaseSession, beside it, adapts the AuthClient to the session that
 * the controllers read, refresh and end.
 */
#include "features/onboarding/SupabaseOnboardingBackend.h"

#include "core/errors/Errors.h"
#include "services/supabase/AuthClient.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/SupabaseErrors.h"

#include <nlohmann/json.hpp>

namespace pellum::onboarding {

using nlohmann::json;

namespace {

// An absent key, a JSON null and a value of another type all give std::nullopt; a numeric 7 is not
// turned into "7". contains() has to come first, because operator[] on a const json must not be
// used with a missing key.
std::optional<QString> textOf(const json& row, const char* key)
{
    if (!row.contains(key) || !row[key].is_string())
        return std::nullopt;
    return QString::fromStdString(row[key].get<std::string>());
}

// The values are given by position, so their order must match the fields of ProfileRow. A row
// without a uid gives an empty uid, not an error.
ProfileRow profileOf(const json& row)
{
    return {textOf(row, "uid").value_or(QString()), textOf(row, "full_name"), textOf(row, "email"),
            textOf(row, "username"), textOf(row, "country")};
}

Workspace workspaceOf(const json& row)
{
    return {textOf(row, "uid").value_or(QString()), textOf(row, "name").value_or(QString())};
}

} // namespace

SupabaseOnboardingBackend::SupabaseOnboardingBackend(std::function<supabase::PostgrestClient()> db,
                                                     std::function<std::optional<SessionUser>()> user)
    : m_db(std::move(db)), m_user(std::move(user))
{
}

// An unset hook, no user and an empty id are treated alike.
QString SupabaseOnboardingBackend::requireUser() const
{
    const auto user = m_user ? m_user() : std::nullopt;
    if (!user || user->id.isEmpty())
        throw StateError("not signed in");
    return user->id;
}

Future<std::optional<ProfileRow>> SupabaseOnboardingBackend::loadProfile()
{
    const std::string uid = requireUser().toStdString();
    Future<json> request = m_db().from("users").select("*").eq("uid", uid).maybeSingle().execute();
    const json row = co_await request;
    // No row is a normal answer for a user who has not saved a profile yet, so it is returned as
    // std::nullopt and not thrown.
    if (row.is_null())
        co_return std::nullopt;
    co_return profileOf(row);
}

Future<QStringList> SupabaseOnboardingBackend::generateUniqueUsername(std::optional<QString> email,
                                                                      std::optional<QString> name,
                                                                      std::optional<QString> username)
{
    json params = json::object();
    // Absent and empty values are left out of the call altogether, so the function never receives
    // an empty string or a null from here.
    const auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            params[key] = value->toStdString();
    };
    put("p_email", email);
    put("p_name", name);
    put("p_username", username);
    Future<json> request = m_db().rpc("generate_unique_username", params);
    const json answer = co_await request;
    // Any other shape is an error, while odd items inside a list are just skipped: ["ann1", 3,
    // "ann2"] gives ann1 and ann2, in that order.
    if (!answer.is_array())
        throw FormatError("generate_unique_username did not answer a list");
    QStringList names;
    for (const json& item : answer)
        if (item.is_string())
            names.append(QString::fromStdString(item.get<std::string>()));
    co_return names;
}

Future<ProfileRow> SupabaseOnboardingBackend::saveProfile(ProfileUpdate update)
{
    const std::string uid = requireUser().toStdString();
    const json row = {{"uid", uid},
                      {"email", update.email.toStdString()},
                      {"full_name", update.fullName.toStdString()},
                      {"username", update.username.toStdString()},
                      {"country", update.country.toStdString()}};
    // Conflicts are resolved on uid, so the first save inserts and a repeated one updates the same
    // row. The caller gets the row as the database stored it, not as it was sent.
    Future<json> request = m_db().from("users").upsert(row, "uid").single().execute();
    const json stored = co_await request;
    co_return profileOf(stored);
}

Future<int> SupabaseOnboardingBackend::pendingInvitations()
{
    // Called only for its throw; the id is not used.
    requireUser();
    Future<json> request = m_db().from("user_invites").select("id").is("accepted_at", nullptr).execute();
    const json rows = co_await request;
    co_return rows.is_array() ? static_cast<int>(rows.size()) : 0;
}

Future<QList<Workspace>> SupabaseOnboardingBackend::listWorkspaces()
{
    const std::string uid = requireUser().toStdString();
    Future<json> memberships = m_db().from("user_orgs").select("organisation").eq("user", uid).execute();
    const json rows = co_await memberships;
    std::vector<json> uids;
    for (const json& row : rows)
        if (row.contains("organisation") && row["organisation"].is_string())
            uids.push_back(row["organisation"]);
    QList<Workspace> list;
    // Without memberships there is nothing to look up, so the second request is not sent.
    // Otherwise the result follows the organisations' id, not the order of the memberships.
    if (uids.empty())
        co_return list;
    Future<json> request = m_db().from("organisations").select("uid,name").in("uid", uids).order("id").execute();
    const json organisations = co_await request;
    for (const json& row : organisations)
        list.append(workspaceOf(row));
    co_return list;
}

// Can be repeated with the same uid: if an earlier insert went through but its answer was lost,
// the second call returns the stored workspace. That one carries the name from the first attempt,
// even if the name was changed in between.
Future<Workspace> SupabaseOnboardingBackend::createWorkspace(NewWorkspace workspace)
{
    requireUser();
    const json row = {{"uid", workspace.uid.toStdString()},
                      {"name", workspace.name.toStdString()},
                      {"country", workspace.country.toStdString()}};
    try {
        Future<json> request = m_db().from("organisations").insert(row).single().execute();
        const json stored = co_await request;
        co_return workspaceOf(stored);
    } catch (const supabase::PostgrestException& e) {
        // 23505 is PostgreSQL's unique violation; other errors go straight to the caller. The
        // handler just falls through, because co_await is not allowed inside a catch block and the
        // lookup has to wait for its answer.
        if (e.code() != "23505")
            throw;
    }
    // The uid exists: it is ours only when the earlier attempt made us its member.
    Future<QList<Workspace>> listing = listWorkspaces();
    const QList<Workspace> mine = co_await listing;
    for (const Workspace& w : mine)
        if (w.uid == workspace.uid)
            co_return w;
    // The uid belongs to a workspace this user is not a member of, so the conflict is raised again
    // under the same code.
    throw supabase::PostgrestException("duplicate key value violates unique constraint \"organisations_uid_key\"", 409,
                                       "23505");
}

SupabaseSession::SupabaseSession(std::shared_ptr<supabase::AuthClient> auth, std::function<Future<void>()> logout)
    : m_auth(std::move(auth)), m_logout(std::move(logout))
{
}

// Asks the AuthClient on each call, so a refreshed session shows up at once. A user without an
// address gets an empty email, which ProfileController treats as none.
std::optional<SessionUser> SupabaseSession::user() const
{
    const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
    if (!user)
        return std::nullopt;
    return SessionUser{QString::fromStdString(user->id), QString::fromStdString(user->email.value_or(std::string()))};
}

Future<void> SupabaseSession::refresh()
{
    Future<supabase::Session> refreshing = m_auth->refreshSession();
    co_await refreshing;
}

// A given hook replaces the plain sign-out; the two are not run together.
Future<void> SupabaseSession::logout()
{
    if (m_logout) {
        Future<void> out = m_logout();
        co_await out;
        co_return;
    }
    Future<void> out = m_auth->signOut();
    co_await out;
}

} // namespace pellum::onboarding
