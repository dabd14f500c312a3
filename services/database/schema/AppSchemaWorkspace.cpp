/*
 * Describes the tables for organisations, collections and their records, extraction runs, uploads
 * and users. Much of it hangs from organisations by foreign key: collections belong to an
 * organisation, fields and records to a collection, and field values to a record and a field, so
 * one delete can cascade through several levels. workspaceTables() lists parents first. The shared
 * action strings are namespace-scope objects, so call it after static initialization has finished.
 */
#include "services/database/schema/AppSchemaParts.h"

#include <string>

namespace pellum::database::appschema {

using namespace columns;

namespace {

// The leading space matters, since references() joins its parts without a separator.
const std::string kCascade = " ON UPDATE CASCADE ON DELETE CASCADE";
// For links whose row should outlive its target. Pair it with a "NULL" column; on a NOT NULL one,
// deleting the target would fail.
const std::string kSetNull = " ON UPDATE CASCADE ON DELETE SET NULL";

// Builds the clause without saying whether NULL is allowed, so callers put that in front.
// "organisations (uid)" with kCascade gives "REFERENCES organisations (uid) ON UPDATE CASCADE ON
// DELETE CASCADE".
std::string references(const std::string& target, const std::string& action)
{
    return "REFERENCES " + target + action;
}

// The key is media_key alone, so a second reading of the same media with another kind replaces or
// conflicts with the first; the two can't stand side by side.
SchemaEntity dorvikMediaReadings()
{
    return makeTable("dorvik_media_readings", "dorvikMediaReadings",
                     {text("media_key"), text("kind"), text("content"), text("event_id"), text("room_id"),
                      createdAtSeconds()},
                     {"PRIMARY KEY(media_key)"});
}

// uid is the key that other tables refer to. The integer id has no UNIQUE constraint here, so it
// should not be used to look up a single row.
SchemaEntity organisations()
{
    return makeTable("organisations", "organisations",
                     {integer("id"), text("uid"), text("name"), text("country"), optText("logo"),
                      text("superadmin_uid"), optText("created_by"), createdAtSeconds(), optInteger("updated_at"),
                      optText("addresses"), optText("phone_numbers"), optText("whatsapp_numbers"), optText("emails"),
                      text("context_codes", "NOT NULL DEFAULT '{}'"), optText("affiliates_code")},
                     {"PRIMARY KEY(uid)"});
}

// id may be NULL but is unique once set, so rows can exist before they have a number: any number
// of NULL ids are accepted, while a second id of 7 is refused. Links use uid, which is present
// from the start. Other tables here with "NULL UNIQUE" on id work the same way.
SchemaEntity collections()
{
    return makeTable("collections", "collections",
                     {integer("id", "NULL UNIQUE"), text("uid"),
                      text("organisation", "NOT NULL " + references("organisations (uid)", kCascade)), text("prefix"),
                      text("name"), optText("icon"), text("description"), text("share_format", "NOT NULL DEFAULT ''"),
                      optText("primary_field"), optText("media"), createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(uid)"});
}

// INDEX is a reserved word and needs quotes in SQL written by hand. Two fields of a collection may
// share an index, so sorting by it alone can leave ties. Deleting a field also deletes the values
// stored for it.
SchemaEntity collectionSchemaFields()
{
    return makeTable("collection_schema_fields", "collectionSchemaFields",
                     {text("uid"), text("collection", "NOT NULL " + references("collections (uid)", kCascade)),
                      integer("index"), text("name"), text("type"), optText("placeholder"), optText("hint"),
                      optText("description"), optText("config"), createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(uid)"});
}

// SQLite checks that the organisation and the collection exist, not that the collection belongs to
// that organisation, so the writer must keep the two in agreement. reviewed starts at 1, so an
// insert that should await review has to set it to 0. run is plain text without a reference, so it
// keeps its value after the run is deleted.
SchemaEntity collectionRecords()
{
    return makeTable("collection_records", "collectionRecords",
                     {integer("id", "NULL UNIQUE"),
                      text("uid"),
                      optInteger("seq_no"),
                      optText("reference"),
                      text("organisation", "NOT NULL " + references("organisations (uid)", kCascade)),
                      text("collection", "NOT NULL " + references("collections (uid)", kCascade)),
                      createdAtSeconds(),
                      optInteger("updated_at"),
                      optText("created_by"),
                      optText("updated_by"),
                      optInteger("deleted_on"),
                      text("chats", "NOT NULL DEFAULT '[]'"),
                      boolean("reviewed", 1),
                      optText("run"),
                      optText("conversation"),
                      optText("pending_review"),
                      integer("local_rev", "NOT NULL DEFAULT 0"),
                      optText("dirty_fields")},
                     {"PRIMARY KEY(uid)"});
}

// One row per record and field, with separate columns for the different kinds of value. No
// constraint says which column is filled, so a reader needs the field's type to pick one.
// bool_value accepts 0, 1 and also NULL, because a CHECK that evaluates to NULL passes.
SchemaEntity collectionRecordFieldValues()
{
    // latitude and longitude are computed from the json column, not from location, and can't be
    // written directly. With json {"latitude": 12.5, "longitude": 77.6}, latitude reads 12.5; a
    // NULL json or an absent member gives NULL. Being VIRTUAL they are worked out on reading, so
    // malformed text in json makes a query on them fail.
    return makeTable("collection_record_field_values", "collectionRecordFieldValues",
                     {optInteger("id"),
                      text("entity", "NOT NULL " + references("collection_records (uid)", kCascade)),
                      text("field", "NOT NULL " + references("collection_schema_fields (uid)", kCascade)),
                      optText("string"),
                      optText("list"),
                      optReal("number"),
                      optText("unit"),
                      optText("currency"),
                      integer("bool_value", "NULL CHECK (\"bool_value\" IN (0, 1))"),
                      optInteger("date"),
                      optText("json"),
                      optText("location"),
                      createdAtSeconds(),
                      optInteger("updated_at"),
                      real("latitude", "GENERATED ALWAYS AS (json_extract(json, '$.latitude')) VIRTUAL"),
                      real("longitude", "GENERATED ALWAYS AS (json_extract(json, '$.longitude')) VIRTUAL")},
                     {"PRIMARY KEY(entity, field)"});
}

// Column order follows the order of insertion into cols: 14 leading columns, 8 counters, then 9
// closing ones, 31 in all. Moving a block or a counter name changes the table's layout.
SchemaEntity extractionRuns()
{
    std::vector<ColumnDef> cols = {integer("id", "NULL UNIQUE"),
                                   text("uid"),
                                   text("organisation", "NOT NULL " + references("organisations (uid)", kCascade)),
                                   text("trigger_source", "NOT NULL DEFAULT 'agent'"),
                                   optText("wake_reason"),
                                   optText("device"),
                                   text("scope", "NOT NULL DEFAULT '{}'"),
                                   text("collections", "NOT NULL DEFAULT '[]'"),
                                   optText("instructions"),
                                   optText("dorvik_room_id"),
                                   text("status", "NOT NULL DEFAULT 'running'"),
                                   optText("progress"),
                                   integer("steps_done", "NOT NULL DEFAULT 0"),
                                   optInteger("last_continued_at")};
    // The counters share one definition and start at 0, so an update can add to them without
    // handling NULL.
    for (const char* counter : {"rooms_planned", "chunks_planned", "chunks_done", "chunks_failed", "drafts_created",
                                "drafts_updated", "draft_calls", "draft_calls_empty"})
        cols.push_back(integer(counter, "NOT NULL DEFAULT 0"));
    // The loop variable is a copy on purpose: elements of a braced list are const, so std::move on
    // a reference to them would still copy. The two createdAtSeconds() calls need different column
    // names, hence the explicit "started_at".
    for (auto c : {text("summary", "NOT NULL DEFAULT '{}'"), optText("error"), createdAtSeconds("started_at"),
                   optInteger("heartbeat_at"), optInteger("finished_at"), optText("created_by"), optText("updated_by"),
                   createdAtSeconds(), optInteger("updated_at")})
        cols.push_back(std::move(c));
    // cols is moved from here and must not be used afterwards.
    return makeTable("extraction_runs", "extractionRuns", std::move(cols), {"PRIMARY KEY(uid)"});
}

// Deleting a run sets run to NULL and keeps the proposed change, while deleting the collection or
// organisation removes it. record_uid has no reference, so a change may name a record that isn't
// in collection_records, and deleting a record leaves its changes behind.
SchemaEntity aiRecordChanges()
{
    return makeTable("ai_record_changes", "aiRecordChanges",
                     {integer("id", "NULL UNIQUE"),
                      text("uid"),
                      text("organisation", "NOT NULL " + references("organisations (uid)", kCascade)),
                      text("collection", "NOT NULL " + references("collections (uid)", kCascade)),
                      text("run", "NULL " + references("extraction_runs (uid)", kSetNull)),
                      optText("conversation"),
                      text("record_uid"),
                      optText("base_values"),
                      optInteger("base_updated_at"),
                      text("record", "NOT NULL DEFAULT '{}'"),
                      optText("report"),
                      text("status", "NOT NULL DEFAULT 'pending'"),
                      boolean("auto_accepted", 0),
                      optText("error"),
                      optInteger("reviewed_at"),
                      optText("reviewed_by"),
                      optText("created_by"),
                      optText("updated_by"),
                      createdAtSeconds(),
                      optInteger("updated_at")},
                     {"PRIMARY KEY(uid)"});
}

// A row covers a span of a room for one collection, with each end given as a timestamp and an
// event id. The constraints neither order the two ends nor stop spans from overlapping.
// superseded_by is unchecked text, so removing the row it names leaves it unchanged.
SchemaEntity extractionCoverage()
{
    return makeTable("extraction_coverage", "extractionCoverage",
                     {integer("id", "NULL UNIQUE"),
                      text("uid"),
                      text("organisation", "NOT NULL " + references("organisations (uid)", kCascade)),
                      text("room_id"),
                      text("collection", "NOT NULL " + references("collections (uid)", kCascade)),
                      text("run", "NULL " + references("extraction_runs (uid)", kSetNull)),
                      integer("from_ts"),
                      text("from_event_id"),
                      integer("to_ts"),
                      text("to_event_id"),
                      optText("summary"),
                      optText("tape_ref"),
                      createdAtSeconds("processed_at"),
                      text("status", "NOT NULL DEFAULT 'done'"),
                      optText("superseded_by"),
                      optText("created_by"),
                      optText("updated_by"),
                      createdAtSeconds(),
                      optInteger("updated_at")},
                     {"PRIMARY KEY(uid)"});
}

// Only uid is unique. If a room and collection should have a single state, the writer has to look
// for an existing row before inserting, as a new uid is accepted for the same pair.
SchemaEntity extractionRoomStates()
{
    return makeTable("extraction_room_states", "extractionRoomStates",
                     {integer("id", "NULL UNIQUE"), text("uid"),
                      text("organisation", "NOT NULL " + references("organisations (uid)", kCascade)),
                      text("room_id"), text("collection", "NOT NULL " + references("collections (uid)", kCascade)),
                      optText("digest"), text("open_items", "NOT NULL DEFAULT '[]'"), optInteger("covered_from_ts"),
                      optText("covered_from_event_id"), optInteger("covered_to_ts"), optText("covered_to_event_id"),
                      optText("created_by"), optText("updated_by"), createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(uid)"});
}

// The organisation clause is written out here instead of using references(). The absent space
// after "(uid)" is valid SQL, since the parenthesis ends the token, and it is part of the text
// SQLite stores, so tidying it alters the definition. The default cadence of 360 minutes is six
// hours.
SchemaEntity extractionAgents()
{
    return makeTable("extraction_agents", "extractionAgents",
                     {integer("id", "NULL UNIQUE"), text("uid"),
                      text("organisation", "NOT NULL REFERENCES organisations(uid)ON UPDATE CASCADE ON DELETE CASCADE"),
                      text("user_uid"), integer("enabled", "NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1))"),
                      text("collections", "NOT NULL DEFAULT '[]'"), integer("cadence_minutes", "NOT NULL DEFAULT 360"),
                      integer("auto_accept", "NOT NULL DEFAULT 0 CHECK (auto_accept IN (0, 1))"),
                      optInteger("last_run_at"), optInteger("next_run_at"), optText("lease_device"),
                      optInteger("lease_until"), optText("created_by"), optText("updated_by"), createdAtSeconds(),
                      optInteger("updated_at")},
                     {"PRIMARY KEY(uid)"});
}

// status has no default given here, unlike size and retry_count, which start at 0, so an insert
// must choose the initial state.
SchemaEntity uploadQueues()
{
    return makeTable("upload_queues", "uploadQueues",
                     {text("id"), text("file_name"), text("local_path"), text("bucket"), text("path"),
                      text("remote_url", "NOT NULL DEFAULT ''"), text("mime_type"), integer("size", "NOT NULL DEFAULT 0"),
                      integer("status"), boolean("has_thumbnail", 0), integer("retry_count", "NOT NULL DEFAULT 0"),
                      createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(id)"});
}

// The key is id, and uid is optional but unique when present, the reverse of organisations, where
// uid is the key.
SchemaEntity users()
{
    return makeTable("users", "users",
                     {integer("id"), text("uid", "NULL UNIQUE"), optText("full_name"), optText("email"), optText("phone"),
                      optText("username"), createdAtSeconds(), optInteger("updated_at"), optText("profile_pic"),
                      integer("is_synced", "NOT NULL DEFAULT 0 CHECK (is_synced IN (0, 1))")},
                     {"PRIMARY KEY(id)"});
}

// user and organisation carry no REFERENCES clause, so deleting an organisation doesn't remove its
// memberships, though it does remove its collections.
SchemaEntity organisationUsers()
{
    // No primary key: an ordinary rowid table whose one key is the membership pair.
    return makeTable("organisation_users", "organisationUsers",
                     {integer("id"), text("user"), text("organisation"), optText("designation"),
                      optText("permissions"), integer("created_at"), optInteger("updated_at"), optText("role"),
                      integer("superadmin", "NOT NULL DEFAULT 0 CHECK (superadmin IN (0, 1))")},
                     {"UNIQUE(user, organisation)"});
}

// The table doesn't stop a second invite for the same email and organisation, and its times may be
// NULL, so a query comparing expires_at must handle rows without one.
SchemaEntity organisationInvites()
{
    return makeTable("organisation_invites", "organisationInvites",
                     {integer("id"), text("organisation_uid"), optText("invited_by_uid"), optText("email"),
                      optText("role"), optInteger("created_at"), optInteger("updated_at"), optInteger("sent_at"),
                      optInteger("accepted_at"), optInteger("expires_at"), optText("designation"),
                      optText("full_name"), optText("role_id"), optText("inviter_name")},
                     {"PRIMARY KEY(id)"});
}

} // namespace

// Parents come before their children: organisations, collections, fields and records before field
// values, and extraction_runs before the changes and coverage that point to it. The key-value
// tables differ only in their names and have no part in that ordering.
std::vector<SchemaEntity> workspaceTables()
{
    return {makeKeyValueTable("app_datas", "appDatas"),
            makeKeyValueTable("dorvik_datas", "dorvikDatas"),
            dorvikMediaReadings(),
            makeKeyValueTable("collection_datas", "collectionDatas"),
            organisations(),
            collections(),
            collectionSchemaFields(),
            collectionRecords(),
            collectionRecordFieldValues(),
            extractionRuns(),
            aiRecordChanges(),
            extractionCoverage(),
            extractionRoomStates(),
            extractionAgents(),
            uploadQueues(),
            users(),
            organisationUsers(),
            organisationInvites()};
}

} // namespace pellum::database::appschema
