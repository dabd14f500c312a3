/*
 * Reads and writes collections, records, deletion events and reviews through the backend's
 * PostgREST interface. A request asks m_backend for a public-schema client, sends a table query or
 * a procedure call, and awaits the answer. Lists pass through objectList, which throws on a wrong
 * shape before any row becomes a model. Pages resume from a cursor the caller keeps; no progress
 * is stored here.
 */
#include "services/collection/data/repository/RemoteCollectionRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/supabase/PostgrestClient.h"
#include "services/user/data/repository/BackendRows_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::collection {

namespace remote_collection_repository {

//! The API's JSON in the collection model's ordered form, and back.
template<typename To, typename From>
To convertJson(const From& from)
{
    // Recurses by type, so nested values convert too. Signed and unsigned integers have separate
    // cases because 9223372036854775808 fits a uint64 but not an int64. Anything not listed, null
    // included, becomes null.
    switch (from.type()) {
    case nlohmann::json::value_t::object: {
        // Made an object first, so an empty one stays an object and does not turn into null;
        // arrays likewise.
        To out = To::object();
        for (auto it = from.begin(); it != from.end(); ++it)
            out[it.key()] = convertJson<To>(it.value());
        return out;
    }
    case nlohmann::json::value_t::array: {
        To out = To::array();
        for (const auto& element : from)
            out.push_back(convertJson<To>(element));
        return out;
    }
    case nlohmann::json::value_t::string: return To(from.template get<std::string>());
    case nlohmann::json::value_t::boolean: return To(from.template get<bool>());
    case nlohmann::json::value_t::number_integer: return To(from.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return To(from.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return To(from.template get<double>());
    default: return To();
    }
}

// nlohmann::json keeps an object's keys sorted, so the model gets them in that order, not in the
// order the backend wrote them.
Json toModel(const nlohmann::json& from)
{
    return convertJson<Json>(from);
}

nlohmann::json toApi(const Json& from)
{
    return convertJson<nlohmann::json>(from);
}

// One wrong row fails the whole list. An empty array gives an empty vector, but a null answer
// throws. The text in what is a plural noun that completes the error message, such as "records".
std::vector<Json> objectList(const nlohmann::json& answer, const char* what)
{
    if (!answer.is_array())
        throw FormatError(std::string("The backend answered ") + what + " that are not a list");
    std::vector<Json> out;
    out.reserve(answer.size());
    for (const auto& row : answer) {
        if (!row.is_object())
            throw FormatError(std::string("The backend answered ") + what + " that are not objects");
        out.push_back(toModel(row));
    }
    return out;
}

nlohmann::json textOrNull(const std::optional<QString>& text)
{
    return text ? nlohmann::json(text->toStdString()) : nlohmann::json();
}

} // namespace remote_collection_repository

namespace rcr = remote_collection_repository;

// Only the function is kept; it is called when a request is made, so construction does not touch
// the backend.
RemoteCollectionRepository::RemoteCollectionRepository(std::function<supabase::SupabaseService&()> backend)
    : Initializer("RemoteCollectionRepository"), m_backend(std::move(backend))
{
    requirePorts("RemoteCollectionRepository", {{"backend", bool(m_backend)}});
}

Future<void> RemoteCollectionRepository::onInitialize()
{
    co_return;
}

std::string RemoteCollectionRepository::utc(utils::Instant time)
{
    return utils::isoTimeText(time);
}

// Checks the form only: hex digits in either case, grouped 8-4-4-4-12, with no look at the version
// digit. The pattern is static, so it is built once.
bool RemoteCollectionRepository::isUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

Future<std::vector<Json>> RemoteCollectionRepository::getRecordsPage(QString organisation,
                                                                     std::optional<SyncCursor> cursor, int limit)
{
    nlohmann::json params = nlohmann::json::object();
    params["p_org"] = organisation.toStdString();
    // Without a cursor both bounds are null, so no starting point is sent. The time goes back as
    // the text the cursor holds, whereas the deletions page parses and rewrites it.
    params["p_after_ts"] = cursor ? nlohmann::json(cursor->at.toStdString()) : nlohmann::json();
    params["p_after_uid"] = cursor ? rcr::textOrNull(cursor->uid) : nlohmann::json();
    params["p_limit"] = limit;
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    Future<QByteArray> call = db.rpcText("v1_records_page", std::move(params));
    QByteArray text = co_await call;
    // A page of 500 records is over a megabyte of JSON: it is read and put in the model's
    // form on a worker thread, while the user-interface thread goes on writing the page
    // before it.
    Future<std::vector<Json>> read = async::runOnWorker([text = std::move(text)] {
        // The text was moved into the lambda, so the worker owns it and does not depend on this
        // coroutine's variables.
        return rcr::objectList(supabase::PostgrestClient::readAnswer(text), "records");
    });
    co_return co_await read;
}

Future<std::vector<Json>> RemoteCollectionRepository::getRecordDeletionsPage(QString organisation,
                                                                             std::optional<SyncCursor> cursor, int limit)
{
    // The filter is built from parts checked here: the time is parsed and written anew,
    // the uid must be a UUID; the query builder sends both as data.
    std::optional<std::string> time;
    if (cursor)
        time = utc(cursor->moment());
    if (cursor && cursor->uid && !isUuid(*cursor->uid))
        throw ArgumentError("A deletions cursor holds a uid that is not a UUID");
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("sync_deletions");
    query.select("uid, record, org, created_at").eq("table", kRecordsTable).eq("org", organisation.toStdString());
    if (cursor && cursor->uid) {
        const std::string uid = cursor->uid->toStdString();
        // Takes up after the last row seen, by time and then uid. If events A, B and C share one
        // time and the page ended at B, the first condition finds none of them and the second
        // finds C; by time alone C would be lost.
        query.orWhere({{"created_at", "gt", *time},
                       supabase::Condition::allOf({{"created_at", "eq", *time}, {"uid", "gt", uid}})});
    } else if (cursor) {
        // With no uid, events at exactly the cursor's time cannot be told apart, so they are read
        // again rather than skipped; the caller may see some twice.
        query.gte("created_at", *time);
    }
    // The sort uses the same two columns, in the same order, as the filter above. Otherwise the
    // last row of a page would not mark where the next one starts.
    query.order("created_at", true, false).order("uid", true, false).limit(limit);
    Future<nlohmann::json> answer = query.execute();
    const nlohmann::json rows = co_await answer;
    co_return rcr::objectList(rows, "deletion events");
}

// No order is asked of the backend, and a uid it does not return is simply absent from the result,
// so callers must match rows by uid and not by position.
Future<std::vector<Json>> RemoteCollectionRepository::getRecordsByUid(QSet<QString> uids)
{
    std::vector<QString> sorted(uids.begin(), uids.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<Json> out;
    if (sorted.empty())
        co_return out;
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    // Chunks bound the length of the uid filter. Were the chunk 100, then 250 uids would make
    // requests of 100, 100 and 50, sent one after another; an error in one ends the whole call.
    for (std::size_t start = 0; start < sorted.size(); start += kRecordsByUidChunk) {
        std::vector<nlohmann::json> chunk;
        for (std::size_t i = start; i < std::min(sorted.size(), start + std::size_t(kRecordsByUidChunk)); ++i)
            chunk.emplace_back(sorted[i].toStdString());
        supabase::QueryBuilder query = db.from("collection_records");
        query.select("*, collection_record_field_values(*)").in("uid", chunk);
        Future<nlohmann::json> answer = query.execute();
        const nlohmann::json rows = co_await answer;
        for (Json& row : rcr::objectList(rows, "records"))
            out.push_back(std::move(row));
    }
    co_return out;
}

Future<std::vector<Collection>> RemoteCollectionRepository::getCollections(std::optional<utils::Instant> since,
                                                                          QString organisation)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("collections");
    query.select("*").eq("organisation", organisation.toStdString());
    if (since) {
        const std::string t = utc(*since);
        // Either time counts, because a null updated_at matches no comparison and such a row would
        // be missed by that column alone. Both are strict: a row stamped exactly at since is not
        // returned.
        query.orWhere({{"created_at", "gt", t}, {"updated_at", "gt", t}});
    }
    Future<nlohmann::json> answer = query.execute();
    const nlohmann::json rows = co_await answer;
    std::vector<Collection> out;
    for (const Json& row : rcr::objectList(rows, "collections"))
        out.push_back(Collection::fromJson(row));
    co_return out;
}

Future<std::vector<Json>> RemoteCollectionRepository::getCollectionDeleteEvents(std::optional<utils::Instant> since,
                                                                               QString organisation)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("sync_deletions");
    // Only this workspace's events: the device never learns of other workspaces' deletions.
    query.select("*").eq("table", kCollectionsTable).eq("org", organisation.toStdString());
    if (since)
        query.gt("created_at", utc(*since));
    query.order("created_at", true, false).order("uid", true, false);
    Future<nlohmann::json> answer = query.execute();
    const nlohmann::json rows = co_await answer;
    co_return rcr::objectList(rows, "deletion events");
}

// All collections go in one call, and the result is built from the backend's rows, not from the
// input. An empty list is still sent.
Future<std::vector<Collection>> RemoteCollectionRepository::createCollections(std::vector<Collection> collections)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Collection& collection : collections)
        list.push_back(rcr::toApi(collection.toJson()));
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    nlohmann::json params = nlohmann::json::object();
    params["p_collections"] = std::move(list);
    Future<nlohmann::json> call = db.rpc("collections_create_bulk", std::move(params));
    const nlohmann::json answer = co_await call;
    std::vector<Collection> out;
    for (const Json& row : rcr::objectList(answer, "collections"))
        out.push_back(Collection::fromJson(row));
    co_return out;
}

Future<void> RemoteCollectionRepository::upsertCollection(Collection collection)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    // The uid is the conflict column: a row with that uid is updated, otherwise one is inserted.
    // The answer is awaited so that an error reaches the caller.
    Future<nlohmann::json> answer = db.from("collections").upsert(rcr::toApi(collection.toJson()), "uid", false).execute();
    co_await answer;
}

Future<void> RemoteCollectionRepository::deleteCollection(QString uid)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    // The uid filter confines the removal to one collection; a delete without it would apply to
    // the whole table. A uid with no row removes nothing.
    Future<nlohmann::json> answer = db.from("collections").remove(false).eq("uid", uid.toStdString()).execute();
    co_await answer;
}

// The record, its values and its on-server flag go in one call, so the backend gets them together.
// The environment must not be null, as it is dereferenced here.
Future<RecordPushResult> RemoteCollectionRepository::pushRecord(Record record,
                                                                std::shared_ptr<const CollectionEnvironment> environment)
{
    nlohmann::json params = nlohmann::json::object();
    params["p_record"] = rcr::toApi(record.toPushJson());
    params["p_values"] = rcr::toApi(record.pushValues(*environment));
    params["p_expect_exists"] = record.isOnServer();
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    Future<nlohmann::json> call = db.rpc("v1_records_push", std::move(params));
    const nlohmann::json answer = co_await call;
    if (!answer.is_object())
        throw FormatError("The backend answered a record push with something that is not an object");
    co_return RecordPushResult::fromJson(rcr::toModel(answer));
}

Future<std::vector<RecordReviewResult>> RemoteCollectionRepository::review(std::string procedure, QStringList uids)
{
    std::vector<RecordReviewResult> out;
    // An empty list is answered here without a request, unlike in createCollections.
    if (uids.isEmpty())
        co_return out;
    nlohmann::json list = nlohmann::json::array();
    for (const QString& uid : uids)
        list.push_back(uid.toStdString());
    nlohmann::json params = nlohmann::json::object();
    params["p_uids"] = std::move(list);
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    supabase::PostgrestClient db = co_await handle;
    Future<nlohmann::json> call = db.rpc(procedure, std::move(params));
    const nlohmann::json answer = co_await call;
    // One result per entry the backend answers, in its order, so the count can differ from that of
    // the uids.
    for (const Json& entry : rcr::objectList(answer, "review outcomes"))
        out.push_back(RecordReviewResult::fromJson(entry));
    co_return out;
}

} // namespace pellum::collection
