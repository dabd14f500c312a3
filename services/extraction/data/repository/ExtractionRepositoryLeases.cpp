// The agent lease, the saved lease, the room leases and run control. Nothing here is
// caught or logged: the scheduler and the room lease holder decide what a failure means.
// The lease token is a request parameter and a stored setting only; it is never logged.
#include "services/extraction/data/repository/ExtractionRepository.h"

#include "core/errors/Errors.h"
#include "services/extraction/data/repository/RemoteExtractionRepository.h"
#include "services/settings/LocalAppRepository.h"
#include "services/supabase/PostgrestClient.h"
#include "services/user/data/repository/BackendRows_p.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::extraction {

namespace extraction_repository_leases {

// None becomes JSON null, so the parameter is still sent and the procedure sees it as given but
// empty.
Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

//! The rooms as a JSON array, sorted so that the same set always reads the same.
Json roomArray(const QSet<QString>& rooms)
{
    // Copied into a vector first because a QSet has no defined iteration order.
    std::vector<QString> sorted(rooms.begin(), rooms.end());
    std::sort(sorted.begin(), sorted.end());
    // An empty set gives `[]`, which releaseRoomLeases needs to keep apart from the null it sends
    // for "every room".
    Json out = Json::array();
    for (const QString& room : sorted)
        out.push_back(room.toStdString());
    return out;
}

//! The texts of an array answer, each element's text form once; an empty set for any
//! other answer.
QSet<QString> strings(const Json& answer)
{
    QSet<QString> out;
    if (!answer.is_array())
        return out;
    // Elements that are not text are kept in their JSON form, and duplicates fall together: `["a",
    // 7, "a"]` gives the two entries "a" and "7".
    for (const Json& element : answer)
        out.insert(QString::fromStdString(element.is_string() ? element.get<std::string>() : element.dump()));
    return out;
}

//! An object answer as it stands, null as an empty object; FormatError for anything else.
Json objectAnswer(const Json& answer, const char* procedure)
{
    // Null becomes an empty object so that the `fromJson` of the claim or renewal decides what
    // missing fields mean. For any other wrong answer only the type name enters the message, never
    // the content: an answer of 5 is reported as "number".
    if (answer.is_null())
        return Json::object();
    if (!answer.is_object())
        throw FormatError(std::string("The backend answered ") + procedure + " with " + answer.type_name()
                          + " instead of an object");
    return answer;
}

//! Starts the backend part, then calls \a procedure once with \a params.
Future<Json> call(RemoteExtractionRepository& remote, std::string procedure, Json params)
{
    // Starts only the remote part, not the local tables, so lease calls do not depend on the local
    // store. \a remote is held by reference and must outlive the call.
    Future<void> started = remote.initialize();
    co_await started;
    Future<Json> answer = remote.rpc(std::move(procedure), std::move(params));
    co_return co_await answer;
}

// The two parameters that claiming, renewing and releasing the agent lease share; the token is
// what ties the three calls to the same lease.
Json agentParams(const QString& organisation, const QString& token)
{
    Json params = Json::object();
    params["p_org"] = organisation.toStdString();
    params["p_token"] = token.toStdString();
    return params;
}

} // namespace extraction_repository_leases

namespace erl = extraction_repository_leases;

// Only asks the backend: a granted claim does not become the current lease by itself. Until
// saveAgentLease or setCurrentLease is called with it, commitChunkV2 sends no token for it.
Future<ExtractionAgentClaim> ExtractionRepository::claimAgent(std::optional<QString> device, bool manual,
                                                              QString organisation, QString platform, int seconds,
                                                              QString token)
{
    Json params = erl::agentParams(organisation, token);
    params["p_device"] = erl::optionalText(device);
    params["p_seconds"] = seconds;
    params["p_manual"] = manual;
    params["p_platform"] = platform.toStdString();
    Future<Json> answer = erl::call(remote(), "v1_extraction_claim_agent", std::move(params));
    co_return ExtractionAgentClaim::fromJson(erl::objectAnswer(co_await answer, "v1_extraction_claim_agent"));
}

// Must be given the token the lease was claimed with. The current and the saved lease stay as they
// are, whatever the answer.
Future<ExtractionAgentRenewal> ExtractionRepository::renewAgent(QString organisation, int seconds, QString token)
{
    Json params = erl::agentParams(organisation, token);
    params["p_seconds"] = seconds;
    Future<Json> answer = erl::call(remote(), "v2_extraction_renew_agent", std::move(params));
    co_return ExtractionAgentRenewal::fromJson(erl::objectAnswer(co_await answer, "v2_extraction_renew_agent"));
}

// Leaves the current and the saved lease in place; the caller clears both with saveAgentLease and
// no lease.
Future<void> ExtractionRepository::releaseAgent(bool completed, QString organisation, QString token)
{
    Json params = erl::agentParams(organisation, token);
    params["p_completed"] = completed;
    Future<Json> answer = erl::call(remote(), "v1_extraction_release_agent", std::move(params));
    // The answer's content is dropped, but it is awaited so that a failed request still throws to
    // the caller.
    co_await answer;
}

// The grant can be partial, so the caller may work only on the rooms returned, not on those it
// asked for. An answer that is not an array reads as no room granted.
Future<QSet<QString>> ExtractionRepository::claimRoomLeases(std::optional<QString> device, QSet<QString> rooms,
                                                            QString run, int seconds)
{
    if (rooms.isEmpty())
        co_return QSet<QString>();
    Json params = Json::object();
    params["p_run"] = run.toStdString();
    params["p_rooms"] = erl::roomArray(rooms);
    params["p_device"] = erl::optionalText(device);
    params["p_seconds"] = seconds;
    Future<Json> answer = erl::call(remote(), "v1_extraction_claim_room_leases", std::move(params));
    co_return erl::strings(co_await answer);
}

// A room missing from the result is no longer held: asked for "a" and "b" and answered `["a"]`,
// the run has lost "b".
Future<QSet<QString>> ExtractionRepository::renewRoomLeases(QSet<QString> rooms, QString run, int seconds)
{
    if (rooms.isEmpty())
        co_return QSet<QString>();
    Json params = Json::object();
    params["p_run"] = run.toStdString();
    params["p_rooms"] = erl::roomArray(rooms);
    params["p_seconds"] = seconds;
    Future<Json> answer = erl::call(remote(), "v1_extraction_renew_room_leases", std::move(params));
    co_return erl::strings(co_await answer);
}

// Has no early return for an empty set, unlike the claim and the renewal: an empty set is sent as
// `[]`, while none is sent as null and means every room of the run. Mixing up the two would
// release rooms still in use.
Future<void> ExtractionRepository::releaseRoomLeases(std::optional<QSet<QString>> rooms, QString run)
{
    Json params = Json::object();
    params["p_run"] = run.toStdString();
    params["p_rooms"] = rooms ? erl::roomArray(*rooms) : Json();
    Future<Json> answer = erl::call(remote(), "v1_extraction_release_room_leases", std::move(params));
    co_await answer;
}

// Reads the lease table directly instead of calling a procedure. The backend filters by workspace,
// end time and run; the narrowing to \a rooms happens here, on the rows that come back.
Future<QSet<QString>> ExtractionRepository::leasedRooms(QSet<QString> rooms, std::optional<QString> exceptRun,
                                                        QString organisation)
{
    if (rooms.isEmpty())
        co_return QSet<QString>();
    Future<void> started = remote().initialize();
    co_await started;
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_collaborators.accounts.backend());
    const supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("extraction_room_leases");
    // The comparison is strict: a lease that ends exactly at the current time no longer counts as
    // held.
    query.select("room_id")
        .eq("organisation", organisation.toStdString())
        .gt("lease_until", utils::isoTimeText(m_collaborators.now()));
    // Leaves out the caller's own run, whose leases would otherwise look like another run's. With
    // none given, leases of all runs count.
    if (exceptRun)
        query.neq("run", exceptRun->toStdString());
    Future<nlohmann::json> answer = query.execute();
    const nlohmann::json rows = co_await answer;
    // Throws rather than returning an empty set, which the caller would read as "no room is
    // taken".
    if (!rows.is_array())
        throw FormatError("The backend answered room leases that are not a list");
    QSet<QString> out;
    for (const nlohmann::json& row : rows) {
        // A row that is not an object, or has no text `room_id`, is passed over and does not fail
        // the whole read.
        const auto room = row.is_object() ? row.find("room_id") : row.end();
        if (room == row.end() || !room->is_string())
            continue;
        const QString id = QString::fromStdString(room->get<std::string>());
        // The query returns the workspace's leases for any room: with "a" and "b" asked for and
        // rows for "a" and "c", only "a" is returned.
        if (rooms.contains(id))
            out.insert(id);
    }
    co_return out;
}

Future<QSet<QString>> ExtractionRepository::closeStaleRuns(QString organisation)
{
    Json params = Json::object();
    params["p_org"] = organisation.toStdString();
    Future<Json> answer = erl::call(remote(), "v1_extraction_close_stale_runs", std::move(params));
    co_return erl::strings(co_await answer);
}

// Returning means that the backend took the request, not that the run has stopped.
Future<void> ExtractionRepository::requestStop(QString organisation, QString run)
{
    Json params = Json::object();
    params["p_org"] = organisation.toStdString();
    params["p_run"] = run.toStdString();
    Future<Json> answer = erl::call(remote(), "v1_extraction_request_stop", std::move(params));
    co_await answer;
}

// \a lease is copied into the member, not moved, because its text is still needed for the stored
// setting further down.
Future<void> ExtractionRepository::saveAgentLease(std::optional<ExtractionAgentLease> lease)
{
    // Set before the first wait, so that a chunk committed while the setting is still being
    // written already finds the token.
    m_currentLease = lease;
    Future<void> started = initialize();
    co_await started;
    settings::LocalAppRepository& settings = m_collaborators.settings();
    Future<void> settingsStarted = settings.initialize();
    co_await settingsStarted;
    // Stays empty for no lease, and writing an empty value is what removes the key.
    std::optional<database::KvValue> value;
    if (lease)
        value = database::KvValue(lease->toJsonString());
    Future<void> written = settings.writeKv(kSavedAgentLeaseKey, std::move(value));
    co_await written;
}

// After a restart the caller has to pass the result to setCurrentLease or saveAgentLease before
// commits carry its token again.
Future<std::optional<ExtractionAgentLease>> ExtractionRepository::savedAgentLease()
{
    Future<void> started = initialize();
    co_await started;
    settings::LocalAppRepository& settings = m_collaborators.settings();
    Future<void> settingsStarted = settings.initialize();
    co_await settingsStarted;
    Future<std::optional<QString>> read = settings.readKv<QString>(kSavedAgentLeaseKey);
    const std::optional<QString> text = co_await read;
    // Takes the optional as read, so a missing key and unreadable text both come out as none,
    // without an exception.
    co_return ExtractionAgentLease::tryParse(text);
}

} // namespace pellum::extraction
