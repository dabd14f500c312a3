/*
 * Turns each operation on workspaces and invites into one backend request. An operation obtains a
 * client for the public schema, builds its query, awaits the answer and, where a result is wanted,
 * converts the JSON into models or objects. No client or row is kept between calls; the object
 * holds just its backend and retire ports. Errors are not caught here, so a failed request reaches
 * whoever awaits the operation.
 */
#include "services/organisation/data/repository/RemoteOrganisationRepository.h"

#include "core/errors/Errors.h"
#include "services/supabase/PostgrestClient.h"
#include "services/user/data/repository/BackendRows_p.h"
#include "core/errors/RequiredPorts.h"
#include "services/user/models/RecordJson.h"


namespace pellum::organisation {

using nlohmann::json;
namespace backendrows = user::backendrows;

namespace {

// Besides its own columns, each invite brings a nested "users" object with the inviter's full name
// and a nested "organisations" object with name and logo, so no further request is needed for
// them. The part after the exclamation mark picks the reference to follow.
constexpr const char* kInviteColumns = "*, users!invited_by_uid(full_name), organisations!organisation_uid(name, logo)";

} // namespace

RemoteOrganisationRepository::RemoteOrganisationRepository(
    std::function<supabase::SupabaseService&()> backend, std::function<void(const RemoteOrganisationRepository*)> retire)
    : Initializer("RemoteOrganisationRepository"), m_backend(std::move(backend)), m_retire(std::move(retire))
{
    requirePorts("RemoteOrganisationRepository", {{"backend", bool(m_backend)}, {"retire", bool(m_retire)}});
}

void RemoteOrganisationRepository::reset()
{
    m_retire(this);
}

Future<void> RemoteOrganisationRepository::onInitialize()
{
    // Nothing to prepare: each operation obtains its own client.
    co_return;
}

Future<std::vector<Organisation>> RemoteOrganisationRepository::getOrganisations(std::optional<QDateTime> since)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("organisations");
    query.select("*");
    // Without a time the query stays unfiltered, which makes the first pull a full one.
    if (since)
        backendrows::changedSince(query, *since);
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<Organisation> out;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        out.push_back(Organisation::fromJson(row));
    co_return out;
}

// One backend table records the deletions of several tables, so the name filter is what separates
// them. The time bound is strict: for a filter time of 10:00:00, an event of exactly 10:00:00 is
// left out and one of 10:00:01 is returned.
Future<std::vector<QJsonObject>> RemoteOrganisationRepository::deleteEvents(std::string table,
                                                                           std::optional<QDateTime> since)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("sync_deletions");
    query.select("*").eq("table", table);
    if (since)
        query.gt("created_at", backendrows::filterTime(*since));
    Future<json> answer = query.execute();
    json rows = co_await answer;
    co_return backendrows::toObjects(rows);
}

Future<std::vector<QJsonObject>> RemoteOrganisationRepository::getOrganisationDeleteEvents(
    std::optional<QDateTime> since)
{
    // This is compared as text with the "table" column, so it carries the schema prefix that
    // from() does without.
    return deleteEvents("public.organisations", since);
}

Future<std::vector<OrganisationInvite>> RemoteOrganisationRepository::getInvites(std::optional<QDateTime> since)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("user_invites");
    query.select(kInviteColumns);
    if (since)
        backendrows::changedSince(query, *since);
    Future<json> answer = query.execute();
    json rows = co_await answer;
    std::vector<OrganisationInvite> out;
    for (const QJsonObject& row : backendrows::toObjects(rows))
        out.push_back(OrganisationInvite::fromJson(row));
    co_return out;
}

Future<std::vector<QJsonObject>> RemoteOrganisationRepository::getInviteDeleteEvents(std::optional<QDateTime> since)
{
    return deleteEvents("public.user_invites", since);
}

Future<std::optional<Organisation>> RemoteOrganisationRepository::fetchOrganisation(QString uid)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("organisations");
    // No matching row is a valid outcome here: the answer is then null and becomes an empty
    // optional instead of an error.
    query.select("*").eq("uid", uid.toStdString()).maybeSingle();
    Future<json> answer = query.execute();
    json row = co_await answer;
    if (row.is_null())
        co_return std::nullopt;
    co_return Organisation::fromJson(backendrows::toObject(row));
}

Future<Organisation> RemoteOrganisationRepository::create(Organisation organisation)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("organisations");
    query.insert(backendrows::fromObject(organisation.toJson())).single();
    Future<json> answer = query.execute();
    json row = co_await answer;
    // The result is built from the row the backend answers with, not from the argument, so it
    // shows values as they were stored.
    co_return Organisation::fromJson(backendrows::toObject(row));
}

Future<void> RemoteOrganisationRepository::updateOrganisation(Organisation organisation)
{
    // Only these three columns are sent; the others keep their values. A workspace without a logo
    // sends an explicit null, which clears the column, whereas leaving the key out would keep the
    // old logo. The time is this device's clock in UTC.
    json values = {{"name", organisation.name.toStdString()},
                   {"logo", organisation.logo ? backendrows::fromObject(organisation.logo->toJson()) : json()},
                   {"updated_at", user::recordjson::timeText(QDateTime::currentDateTimeUtc()).toStdString()}};
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("organisations");
    // The uid filter confines the update to one workspace; without it the request would address
    // every row the user may change.
    query.update(values, false).eq("uid", organisation.uid.toStdString());
    Future<json> answer = query.execute();
    co_await answer;
}

Future<void> RemoteOrganisationRepository::deleteOrganisation(QString uid)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("organisations");
    // The answer is not examined, so a uid that matches no row is not reported to the caller.
    query.remove(false).eq("uid", uid.toStdString());
    Future<json> answer = query.execute();
    co_await answer;
}

Future<QJsonObject> RemoteOrganisationRepository::acceptUserInvite(std::int64_t inviteId)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    // Acceptance runs as a function in the backend, reached by name, so any further changes it
    // makes are not visible here. The key "p_invite_id" must match the function's parameter name.
    // Its JSON answer goes back to the caller as an object.
    Future<json> answer = db.rpc("accept_user_invite", {{"p_invite_id", inviteId}});
    json result = co_await answer;
    co_return backendrows::toObject(result);
}

Future<void> RemoteOrganisationRepository::declineUserInvite(std::int64_t inviteId)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("user_invites");
    // Declining deletes the invite row, selected by id alone. Filters take text, so the id is
    // written in decimal.
    query.remove(false).eq("id", std::to_string(inviteId));
    Future<json> answer = query.execute();
    co_await answer;
}

Future<void> RemoteOrganisationRepository::createInvite(OrganisationInvite invite)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("user_invites");
    // The answer is awaited for its failure only; the caller does not get the stored invite or its
    // id.
    query.insert(backendrows::fromObject(invite.toJson()), false);
    Future<json> answer = query.execute();
    co_await answer;
}

Future<void> RemoteOrganisationRepository::deleteInvite(std::int64_t inviteId, QString organisationUid)
{
    Future<supabase::PostgrestClient> handle = backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("user_invites");
    // Both filters must match: id 7 with the uid of another workspace deletes nothing. That keeps
    // a wrong pairing from removing a foreign invite.
    query.remove(false).eq("id", std::to_string(inviteId)).eq("organisation_uid", organisationUid.toStdString());
    Future<json> answer = query.execute();
    co_await answer;
}

} // namespace pellum::organisation
