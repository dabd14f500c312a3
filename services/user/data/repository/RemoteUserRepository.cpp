/*
 * Turns profile and membership calls into Supabase requests and the JSON answers into User and
 * OrganisationUser values. A request takes a client for the "public" schema from the backend, runs
 * a table query or an rpc on it and parses what comes back. The two profile writes share one path:
 * each checks for a signed-in user, builds a payload and hands both to updateOwnRow, which answers
 * the row as the backend stored it. No answer is kept between calls, so storing it locally is left
 * to the caller.
 */
#include "services/user/data/repository/RemoteUserRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/data/repository/BackendRows_p.h"
#include "services/user/models/RecordJson.h"

namespace pellum::user {

using nlohmann::json;

RemoteUserRepository::RemoteUserRepository(AccountsEnvironment accounts,
                                           std::function<void(const RemoteUserRepository*)> retire)
    : Initializer("RemoteUserRepository"), m_accounts(AccountsEnvironment::completed(std::move(accounts))),
      m_retire(std::move(retire))
{
    // Tests the member, since the parameter has already been moved from in the initialiser list.
    requirePorts("RemoteUserRepository", {{"retire", bool(m_retire)}});
}

void RemoteUserRepository::reset()
{
    // Nothing may follow this call: the port lets the holder replace this object.
    m_retire(this);
}

Future<void> RemoteUserRepository::onInitialize()
{
    co_return;
}

std::optional<QString> RemoteUserRepository::currentAuthUid() const
{
    return m_accounts.signedInUserId();
}

Future<User> RemoteUserRepository::getCurrentUser()
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_accounts.backend());
    supabase::PostgrestClient db = co_await handle;
    Future<json> answer = db.rpc("users_get_current_user", json::object(), true);
    json row = co_await answer;
    co_return User::fromJson(backendrows::toObject(row));
}

Future<std::vector<OrganisationUser>> RemoteUserRepository::getUsersByOrganisation(QString organisationUid,
                                                                                   std::optional<QDateTime> since)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_accounts.backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("user_orgs");
    // The embedded "users(*)" makes PostgREST nest the profile inside its membership row, so one
    // request brings both.
    query.select("*, users(*)").eq("organisation", organisationUid.toStdString());
    // With no cut-off the filter is left off and the full member list is fetched, as for a
    // workspace with no member held locally.
    if (since)
        backendrows::changedSince(query, *since);
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<OrganisationUser> members;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        members.push_back(OrganisationUser::fromJson(row));
    co_return members;
}

Future<User> RemoteUserRepository::updateCurrentUser(std::optional<QString> country, std::optional<QString> email,
                                                     std::optional<QString> fullName, QString username)
{
    // Read once before the first wait, so the id and the phone belong to the same user even if the
    // session changes while the request runs.
    const auto signedIn = m_accounts.signedInUser();
    if (!signedIn)
        throw RecoverableError("No authenticated user found");
    User form;
    form.fullName = fullName;
    form.email = email;
    json payload = backendrows::fromObject(form.toRemoteJson());
    if (signedIn->phone && !signedIn->phone->empty())
        payload["phone"] = *signedIn->phone;
    // Set after the form's own fields, so this argument decides "username" whatever toRemoteJson
    // wrote there.
    payload["username"] = username.toStdString();
    // A missing or blank country adds no key here; " de " is sent as "DE".
    if (country && !country->trimmed().isEmpty())
        payload["country"] = country->trimmed().toUpper().toStdString();
    Future<User> stored = updateOwnRow(signedIn->id, std::move(payload));
    co_return co_await stored;
}

Future<User> RemoteUserRepository::updateProfilePicture(files::RemoteFile picture)
{
    const auto signedIn = m_accounts.signedInUser();
    if (!signedIn)
        throw RecoverableError("No authenticated user found");
    json payload = json::object();
    payload["profile_pic"] = backendrows::fromObject(picture.toJson());
    Future<User> stored = updateOwnRow(signedIn->id, std::move(payload));
    co_return co_await stored;
}

Future<User> RemoteUserRepository::updateOwnRow(std::string uid, json payload)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_accounts.backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("users");
    // The uid filter confines the update to one account. single() makes the request fail unless
    // exactly one row answers, so a missing profile row surfaces as an error.
    query.update(payload).eq("uid", uid).single();
    Future<json> answer = query.execute();
    json row = co_await answer;
    co_return User::fromJson(backendrows::toObject(row));
}

Future<QStringList> RemoteUserRepository::generateUniqueUsername(std::optional<QString> email, QString name,
                                                                 QString username)
{
    // Empty inputs are left out of the call instead of being sent as "". With no email, the name
    // "Ann" and an empty username, the parameters are just {"p_name": "Ann"}.
    json params = json::object();
    if (email && !email->isEmpty())
        params["p_email"] = email->toStdString();
    if (!name.isEmpty())
        params["p_name"] = name.toStdString();
    if (!username.isEmpty())
        params["p_username"] = username.toStdString();
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_accounts.backend());
    supabase::PostgrestClient db = co_await handle;
    Future<json> answer = db.rpc("generate_unique_username", params);
    json names = co_await answer;
    if (!names.is_array())
        throw FormatError("generate_unique_username did not answer a list");
    QStringList out;
    // One entry that is not text fails the whole call, so a caller does not get a partial list; an
    // empty array passes and gives an empty list.
    for (const auto& n : names) {
        if (!n.is_string())
            throw FormatError("generate_unique_username answered a name that is not text");
        out << QString::fromStdString(n.get<std::string>());
    }
    co_return out;
}

} // namespace pellum::user
