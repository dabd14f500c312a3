/*
 * Describes the served tables as data and creates the matching SQLite tables. The constructor
 * fills one list for schema "public", one for "config" and one of links between tables, and
 * nothing changes them afterwards, so the pointers that table() and column() hand out stay valid.
 * A request's names go through those two lookups first and then through quoteIdentifier, which
 * only escapes and checks nothing. create() works apart from the lists: its SQL repeats the same
 * columns by hand, so the lists and the SQL have to be changed together. It can run at every
 * start, because each step in it either tolerates or first tests for what is already there.
 */
#include "testing/backend/BackendSchema.h"

#include "testing/backend/ReferenceCatalogue.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace pellum::backend {

// The match is exact and case-sensitive, while SQLite itself ignores case in column names: "uid"
// is found in "users" but "UID" is not. A null result means the table does not offer that column,
// even when the SQL table has one of that name.
const ColumnInfo* TableInfo::column(const std::string& name) const
{
    for (const auto& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Each entry gives the table's name, its key in the deletion feed, its columns and, for the second
// list, its schema. The schema field has to agree with the list that holds the entry: table()
// picks the list by the schema it was asked for and never reads the field, while embedded
// resources are looked up by the field. Entries of the first list leave it out and get the default
// "public".
BackendSchema::BackendSchema()
{
    using T = ColumnType;
    // The types say what SQLite's declarations cannot: json and timestamp columns are both plain
    // TEXT in create(), and booleans are INTEGER. A column left out here cannot be found by
    // column() although the database has it, as with lease_token, handoff_requested and
    // stop_requested of extraction_agents. The auth_ tables are missing for the same reason, so
    // table() returns null for them.
    m_tables = {
        {"organisations", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"name", T::text}, {"country", T::text}, {"logo", T::json},
          {"superadmin_uid", T::text}, {"created_by", T::text}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}, {"addresses", T::json}, {"phone_numbers", T::json},
          {"whatsapp_numbers", T::json}, {"emails", T::json}, {"context_codes", T::json},
          {"affiliates_code", T::text}, {"ai_business_context", T::text}}},
        {"user_invites", "id",
         {{"id", T::integer}, {"organisation_uid", T::text}, {"invited_by_uid", T::text}, {"email", T::text},
          {"role", T::text}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}, {"sent_at", T::timestamp},
          {"accepted_at", T::timestamp}, {"expires_at", T::timestamp}, {"designation", T::text},
          {"full_name", T::text}, {"role_id", T::text}}},
        {"user_orgs", "id",
         {{"id", T::integer}, {"user", T::text}, {"organisation", T::text}, {"designation", T::text},
          {"permissions", T::json}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}, {"role", T::text},
          {"superadmin", T::boolean}}},
        {"users", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"full_name", T::text}, {"email", T::text}, {"phone", T::text},
          {"username", T::text}, {"country", T::text}, {"created_at", T::timestamp}, {"updated_at", T::timestamp},
          {"profile_pic", T::json}}},
        {"sync_deletions", "id",
         {{"id", T::integer}, {"uid", T::text}, {"table", T::text}, {"record", T::text}, {"org", T::text},
          {"created_at", T::timestamp}}},
        {"collections", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"organisation", T::text}, {"prefix", T::text}, {"name", T::text},
          {"icon", T::text}, {"description", T::text}, {"config", T::json}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}}},
        {"collection_records", "uid",
         {{"id", T::integer}, {"seq_no", T::integer}, {"uid", T::text}, {"reference", T::text},
          {"organisation", T::text}, {"collection", T::text}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}, {"created_by", T::text}, {"updated_by", T::text},
          {"deleted_on", T::timestamp}, {"reviewed", T::boolean}, {"run", T::text}, {"conversation", T::text},
          {"chats", T::json}, {"modified_at", T::timestamp}}},
        {"collection_record_field_values", "id",
         {{"id", T::integer}, {"entity", T::text}, {"field", T::text}, {"value", T::json},
          {"created_at", T::timestamp}, {"updated_at", T::timestamp}}},
        {"extraction_runs", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"organisation", T::text}, {"trigger_source", T::text},
          {"wake_reason", T::text}, {"device", T::text}, {"scope", T::json}, {"collections", T::json},
          {"instructions", T::text}, {"dorvik_room_id", T::text}, {"status", T::text}, {"progress", T::json},
          {"steps_done", T::integer}, {"last_continued_at", T::timestamp}, {"rooms_planned", T::integer},
          {"chunks_planned", T::integer}, {"chunks_done", T::integer}, {"chunks_failed", T::integer},
          {"drafts_created", T::integer}, {"drafts_updated", T::integer}, {"draft_calls", T::integer},
          {"draft_calls_empty", T::integer}, {"summary", T::json}, {"error", T::text}, {"started_at", T::timestamp},
          {"heartbeat_at", T::timestamp}, {"finished_at", T::timestamp}, {"created_by", T::text},
          {"updated_by", T::text}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}}},
        {"ai_record_changes", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"organisation", T::text}, {"collection", T::text}, {"run", T::text},
          {"conversation", T::text}, {"record_uid", T::text}, {"record", T::json}, {"base_values", T::json},
          {"base_updated_at", T::timestamp}, {"report", T::json}, {"status", T::text}, {"auto_accepted", T::boolean},
          {"error", T::text}, {"reviewed_at", T::timestamp}, {"reviewed_by", T::text}, {"created_by", T::text},
          {"updated_by", T::text}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}}},
        {"extraction_coverage", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"organisation", T::text}, {"room_id", T::text},
          {"collection", T::text}, {"run", T::text}, {"from_ts", T::integer}, {"from_event_id", T::text},
          {"to_ts", T::integer}, {"to_event_id", T::text}, {"summary", T::text}, {"tape_ref", T::text},
          {"processed_at", T::timestamp}, {"status", T::text}, {"superseded_by", T::text}, {"created_by", T::text},
          {"updated_by", T::text}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}}},
        {"extraction_room_states", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"organisation", T::text}, {"room_id", T::text},
          {"collection", T::text}, {"digest", T::text}, {"open_items", T::json}, {"covered_from_ts", T::integer},
          {"covered_from_event_id", T::text}, {"covered_to_ts", T::integer}, {"covered_to_event_id", T::text},
          {"created_by", T::text}, {"updated_by", T::text}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}}},
        {"extraction_agents", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"organisation", T::text}, {"user_uid", T::text},
          {"enabled", T::boolean}, {"collections", T::json}, {"cadence_minutes", T::integer},
          {"auto_accept", T::boolean}, {"last_run_at", T::timestamp}, {"next_run_at", T::timestamp},
          {"lease_device", T::text}, {"lease_until", T::timestamp}, {"created_by", T::text}, {"updated_by", T::text},
          {"created_at", T::timestamp}, {"updated_at", T::timestamp}}},
        {"contacts", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"org_uid", T::text}, {"name", T::text}, {"description", T::text},
          {"created_by", T::text}, {"source", T::text}, {"origin_record", T::text}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}, {"deleted_at", T::timestamp}}},
        {"contact_channels", "id",
         {{"id", T::integer}, {"contact_id", T::integer}, {"channel_type", T::text}, {"value", T::text},
          {"is_primary", T::boolean}, {"created_at", T::timestamp}}},
        // A workspace's subscription; several rows of one workspace may stand (history).
        {"org_subscription", "uid",
         {{"id", T::integer}, {"uid", T::text}, {"plan_item_id", T::text}, {"seat_count", T::integer},
          {"start_at", T::timestamp}, {"end_at", T::timestamp}, {"cancel_at", T::timestamp},
          {"last_billing_invoice_uid", T::text}, {"created_at", T::timestamp}, {"updated_at", T::timestamp},
          {"org_uid", T::text}}},
        {"extraction_room_leases", "room_id",
         {{"id", T::integer}, {"room_id", T::text}, {"organisation", T::text}, {"run", T::text}, {"device", T::text},
          {"lease_until", T::timestamp}}},
    };
    // Published settings the client reads before sign-in (schema "config").
    m_configTables = {
        {"config", "key", {{"key", T::text}, {"data_b", T::json}}, "config"},
        // The reference catalogue, the same for every workspace; readable once signed in.
        {"unit_types", "key",
         {{"key", T::text}, {"label", T::text}, {"base_unit_id", T::text}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}},
         "config"},
        {"units", "id",
         {{"id", T::text}, {"unit_type_key", T::text}, {"label", T::text}, {"symbol", T::text},
          {"conversion", T::real}, {"created_at", T::timestamp}, {"updated_at", T::timestamp}},
         "config"},
        // A currency's deletion event names its country code.
        {"currencies", "code",
         {{"id", T::integer}, {"code", T::text}, {"currency_code", T::text}, {"currency_symbol", T::text},
          {"currency_name", T::text}, {"usd_conversion_rate", T::real}, {"created_at", T::timestamp},
          {"updated_at", T::timestamp}},
         "config"},
        // The plans with their priced variants; a plan's deletion event names its id.
        {"plans", "id",
         {{"id", T::text}, {"identifier", T::text}, {"name", T::text}, {"is_active", T::boolean},
          {"grace_period_days", T::integer}, {"created_at", T::timestamp}, {"updated_at", T::timestamp},
          {"description", T::text}, {"features", T::json}},
         "config"},
        {"plan_item", "id",
         {{"id", T::text}, {"plan_id", T::text}, {"country_id", T::integer}, {"duration_days", T::integer},
          {"price_per_user", T::real}, {"base_discount_pct", T::real}, {"base_price_per_user", T::real},
          {"is_active", T::boolean}, {"created_at", T::timestamp}, {"updated_at", T::timestamp},
          {"is_trial", T::boolean}, {"is_default_trial", T::boolean}},
         "config"},
    };
    // The target column is not the same everywhere: a contact_channels row with contact_id 7
    // belongs to the contacts row whose id is 7, whatever that row's uid is, while a user_orgs row
    // names its user by uid. These links are only descriptions and enforce nothing. SQLite itself
    // knows just the three declared with REFERENCES in create(), those of units, plan_item and
    // contact_channels. Deleting a collection_records row therefore leaves its field values in
    // place unless the caller deletes them too.
    m_relations = {
        {"user_invites", "invited_by_uid", "users", "uid"},
        {"user_invites", "organisation_uid", "organisations", "uid"},
        {"user_orgs", "user", "users", "uid"},
        {"user_orgs", "organisation", "organisations", "uid"},
        {"collection_record_field_values", "entity", "collection_records", "uid"},
        {"contact_channels", "contact_id", "contacts", "id"},
        {"units", "unit_type_key", "unit_types", "key"},
        {"plan_item", "plan_id", "plans", "id"},
    };
}

// Gives every caller the same read-only lists, with no lock needed to read them.
const BackendSchema& BackendSchema::instance()
{
    // A static local is built on the first call, and the language makes other threads that arrive
    // meanwhile wait until it is complete. It then lives until the program ends, which is what
    // lets callers keep a TableInfo pointer.
    static const BackendSchema s_schema;
    return s_schema;
}

// Tells whether a schema name may be used at all, which is a wider question than whether it has
// tables. "ai" is accepted here, but table() finds nothing in it. A procedure call that names "ai"
// thus passes this check, while a table lookup in the same schema gives null.
bool BackendSchema::knowsSchema(const std::string& schema) const
{
    return schema == "public" || schema == "config" || schema == "ai";
}

// A null result covers two cases that the caller cannot tell apart from it: a schema without
// tables, such as "ai" or a misspelt one, and a table name that the schema does not hold. The
// right name in the wrong schema is also null: "units" is found under "config" but not under
// "public".
const TableInfo* BackendSchema::table(const std::string& schema, const std::string& name) const
{
    // A further schema with tables needs its own branch here and its name in knowsSchema. Without
    // the branch its tables are never found, however complete their descriptions are.
    const std::vector<TableInfo>* tables = schema == "public" ? &m_tables : schema == "config" ? &m_configTables : nullptr;
    if (!tables)
        return nullptr;
    for (const auto& t : *tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

void BackendSchema::create(SQLite::Database& db)
{
    // This has to be asked before the CREATE statements, because after them unit_types exists in
    // every case. That one table stands for the whole catalogue: if it is there, the seeding at
    // the end is skipped, and changes made to the catalogue in an existing data folder survive a
    // restart.
    SQLite::Statement existing(db, R"(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'unit_types')");
    const bool catalogueExisted = existing.executeStep() && existing.getColumn(0).getInt() > 0;
    // IF NOT EXISTS leaves a table that is already there exactly as it is, even when its columns
    // differ from the text below. A column added to one of these statements thus reaches new
    // databases only, and an existing data folder needs an ALTER step of its own, like the one for
    // sync_deletions further down. Some column names, such as "user" and "table", are quoted here
    // because they can collide with SQL keywords. The UNIQUE pairs, such as (entity, field), are
    // what an upsert on those columns can rely on.
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS organisations (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, name TEXT NOT NULL, country TEXT NOT NULL,
  logo TEXT, superadmin_uid TEXT NOT NULL, created_by TEXT, created_at TEXT NOT NULL, updated_at TEXT,
  addresses TEXT, phone_numbers TEXT, whatsapp_numbers TEXT, emails TEXT, context_codes TEXT NOT NULL DEFAULT '{}',
  affiliates_code TEXT, ai_business_context TEXT);
CREATE TABLE IF NOT EXISTS user_invites (
  id INTEGER PRIMARY KEY AUTOINCREMENT, organisation_uid TEXT NOT NULL, invited_by_uid TEXT, email TEXT, role TEXT,
  created_at TEXT NOT NULL, updated_at TEXT, sent_at TEXT, accepted_at TEXT, expires_at TEXT, designation TEXT,
  full_name TEXT, role_id TEXT);
CREATE TABLE IF NOT EXISTS user_orgs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, "user" TEXT NOT NULL, organisation TEXT NOT NULL, designation TEXT,
  permissions TEXT, created_at TEXT NOT NULL, updated_at TEXT, role TEXT, superadmin INTEGER NOT NULL DEFAULT 0,
  UNIQUE("user", organisation));
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT UNIQUE, full_name TEXT, email TEXT, phone TEXT, username TEXT UNIQUE,
  country TEXT, created_at TEXT NOT NULL, updated_at TEXT, profile_pic TEXT);
CREATE TABLE IF NOT EXISTS sync_deletions (
  id INTEGER PRIMARY KEY AUTOINCREMENT, "table" TEXT NOT NULL, record TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS collections (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, organisation TEXT NOT NULL, prefix TEXT, name TEXT,
  icon TEXT, description TEXT, config TEXT, created_at TEXT NOT NULL, updated_at TEXT);
CREATE INDEX IF NOT EXISTS collections_organisation ON collections (organisation);
CREATE TABLE IF NOT EXISTS collection_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT, seq_no INTEGER NOT NULL, uid TEXT NOT NULL UNIQUE, reference TEXT,
  organisation TEXT NOT NULL, collection TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT, created_by TEXT,
  updated_by TEXT, deleted_on TEXT, reviewed INTEGER NOT NULL DEFAULT 1, run TEXT, conversation TEXT, chats TEXT,
  modified_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS collection_records_feed ON collection_records (organisation, modified_at, uid);
CREATE INDEX IF NOT EXISTS collection_records_numbers ON collection_records (collection, seq_no);
CREATE TABLE IF NOT EXISTS collection_record_field_values (
  id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, field TEXT NOT NULL, value TEXT, created_at TEXT NOT NULL,
  updated_at TEXT, UNIQUE(entity, field));
CREATE TABLE IF NOT EXISTS config (
  key TEXT PRIMARY KEY, data_b TEXT);
CREATE TABLE IF NOT EXISTS unit_types (
  key TEXT PRIMARY KEY, label TEXT NOT NULL, base_unit_id TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT);
CREATE TABLE IF NOT EXISTS units (
  id TEXT PRIMARY KEY, unit_type_key TEXT NOT NULL REFERENCES unit_types (key) ON DELETE CASCADE, label TEXT NOT NULL,
  symbol TEXT, conversion REAL NOT NULL, created_at TEXT NOT NULL, updated_at TEXT);
CREATE INDEX IF NOT EXISTS units_type ON units (unit_type_key);
CREATE TABLE IF NOT EXISTS plans (
  id TEXT PRIMARY KEY, identifier TEXT NOT NULL, name TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,
  grace_period_days INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT, description TEXT NOT NULL,
  features TEXT NOT NULL DEFAULT '{}');
CREATE TABLE IF NOT EXISTS plan_item (
  id TEXT PRIMARY KEY, plan_id TEXT NOT NULL REFERENCES plans (id) ON DELETE CASCADE, country_id INTEGER NOT NULL,
  duration_days INTEGER NOT NULL, price_per_user REAL NOT NULL, base_discount_pct REAL, base_price_per_user REAL NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT, is_trial INTEGER NOT NULL DEFAULT 0,
  is_default_trial INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS plan_item_plan ON plan_item (plan_id);
CREATE TABLE IF NOT EXISTS org_subscription (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, plan_item_id TEXT NOT NULL, seat_count INTEGER NOT NULL,
  start_at TEXT NOT NULL, end_at TEXT NOT NULL, cancel_at TEXT, last_billing_invoice_uid TEXT, created_at TEXT NOT NULL,
  updated_at TEXT, org_uid TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS org_subscription_org ON org_subscription (org_uid);
CREATE TABLE IF NOT EXISTS currencies (
  id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, currency_code TEXT NOT NULL,
  currency_symbol TEXT NOT NULL, currency_name TEXT NOT NULL, usd_conversion_rate REAL, created_at TEXT NOT NULL,
  updated_at TEXT);
CREATE TABLE IF NOT EXISTS extraction_runs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, organisation TEXT NOT NULL, trigger_source TEXT,
  wake_reason TEXT, device TEXT, scope TEXT, collections TEXT, instructions TEXT, dorvik_room_id TEXT, status TEXT,
  progress TEXT, steps_done INTEGER, last_continued_at TEXT, rooms_planned INTEGER, chunks_planned INTEGER,
  chunks_done INTEGER, chunks_failed INTEGER, drafts_created INTEGER, drafts_updated INTEGER, draft_calls INTEGER,
  draft_calls_empty INTEGER, summary TEXT, error TEXT, started_at TEXT, heartbeat_at TEXT, finished_at TEXT,
  created_by TEXT, updated_by TEXT, created_at TEXT NOT NULL, updated_at TEXT);
CREATE TABLE IF NOT EXISTS ai_record_changes (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, organisation TEXT NOT NULL, collection TEXT, run TEXT,
  conversation TEXT, record_uid TEXT, record TEXT, base_values TEXT, base_updated_at TEXT, report TEXT, status TEXT,
  auto_accepted INTEGER, error TEXT, reviewed_at TEXT, reviewed_by TEXT, created_by TEXT, updated_by TEXT,
  created_at TEXT NOT NULL, updated_at TEXT);
CREATE TABLE IF NOT EXISTS extraction_coverage (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, organisation TEXT NOT NULL, room_id TEXT,
  collection TEXT, run TEXT, from_ts INTEGER, from_event_id TEXT, to_ts INTEGER, to_event_id TEXT, summary TEXT,
  tape_ref TEXT, processed_at TEXT, status TEXT, superseded_by TEXT, created_by TEXT, updated_by TEXT,
  created_at TEXT NOT NULL, updated_at TEXT);
CREATE TABLE IF NOT EXISTS extraction_room_states (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, organisation TEXT NOT NULL, room_id TEXT NOT NULL,
  collection TEXT NOT NULL, digest TEXT, open_items TEXT, covered_from_ts INTEGER, covered_from_event_id TEXT,
  covered_to_ts INTEGER, covered_to_event_id TEXT, created_by TEXT, updated_by TEXT, created_at TEXT NOT NULL,
  updated_at TEXT, UNIQUE(organisation, room_id, collection));
CREATE TABLE IF NOT EXISTS extraction_agents (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, organisation TEXT NOT NULL, user_uid TEXT NOT NULL,
  enabled INTEGER, collections TEXT, cadence_minutes INTEGER, auto_accept INTEGER, last_run_at TEXT, next_run_at TEXT,
  lease_device TEXT, lease_until TEXT, created_by TEXT, updated_by TEXT, created_at TEXT NOT NULL, updated_at TEXT,
  lease_token TEXT, handoff_requested INTEGER NOT NULL DEFAULT 0, stop_requested INTEGER NOT NULL DEFAULT 0,
  UNIQUE(organisation, user_uid));
CREATE TABLE IF NOT EXISTS contacts (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, org_uid TEXT NOT NULL, name TEXT, description TEXT,
  created_by TEXT, source TEXT NOT NULL DEFAULT 'user', origin_record TEXT, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL, deleted_at TEXT);
CREATE INDEX IF NOT EXISTS contacts_feed ON contacts (org_uid, updated_at, uid);
CREATE TABLE IF NOT EXISTS contact_channels (
  id INTEGER PRIMARY KEY AUTOINCREMENT, contact_id INTEGER NOT NULL REFERENCES contacts (id) ON DELETE CASCADE,
  channel_type TEXT NOT NULL, value TEXT NOT NULL, is_primary INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS contact_channels_contact ON contact_channels (contact_id);
CREATE TABLE IF NOT EXISTS extraction_room_leases (
  id INTEGER PRIMARY KEY AUTOINCREMENT, room_id TEXT NOT NULL, organisation TEXT NOT NULL, run TEXT NOT NULL,
  device TEXT, lease_until TEXT NOT NULL, UNIQUE(organisation, room_id));
CREATE TABLE IF NOT EXISTS auth_users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, email_confirmed_at TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS auth_sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
  token TEXT PRIMARY KEY, session_id TEXT NOT NULL, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS auth_codes (
  email TEXT PRIMARY KEY, code TEXT NOT NULL, expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
  sent_at INTEGER NOT NULL);
)SQL");
    // Data folders made before the feed named its events and their workspace.
    bool hasUid = false;
    // The CREATE statement above makes sync_deletions without uid and org, so a new database goes
    // through this step as well as an old one. In both cases the two columns come from the ALTER
    // below and stand last in the table.
    SQLite::Statement columns(db, R"(PRAGMA table_info("sync_deletions"))");
    while (columns.executeStep())
        hasUid = hasUid || columns.getColumn(1).getString() == "uid";
    // SQLite has no IF NOT EXISTS for added columns and fails on a duplicate, so the test is what
    // lets a second start pass. Finding uid is taken as proof of org too, since both are added in
    // one go. Rows that were there before get a random name of 32 hexadecimal digits, made from 16
    // random bytes for each row, while their org stays NULL because the old rows do not tell which
    // workspace they belonged to.
    if (!hasUid)
        db.exec(R"(ALTER TABLE "sync_deletions" ADD COLUMN uid TEXT; ALTER TABLE "sync_deletions" ADD COLUMN org TEXT;
                   UPDATE "sync_deletions" SET uid = lower(hex(randomblob(16))) WHERE uid IS NULL;)");
    // This index names org and uid, so it cannot move up among the other CREATE statements: on a
    // new database the columns do not exist until the step above has run. Its column order suits a
    // feed that fixes the table and the workspace and then reads on by time, with uid to order
    // events of the same time.
    db.exec(R"(CREATE INDEX IF NOT EXISTS sync_deletions_feed ON sync_deletions ("table", org, created_at, uid);)");
    // Seeding comes last, when all the tables it could write to exist. It runs once in the life of
    // a data folder, and on every start for a database in memory, which begins empty each time.
    if (!catalogueExisted)
        catalogue::seed(db);
}

// Turns a"b into "a""b", which SQL reads back as the one name a"b. The quotes also let names such
// as user and table stand where a bare keyword would be a syntax error. It does not tell whether
// the name exists: SQLite may read a quoted name that matches no column as a string literal, so an
// unchecked name can give a wrong result instead of an error.
std::string quoteIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        // The extra quote goes in before the character itself is copied, so each quote in the name
        // comes out as two. Every other byte passes unchanged, and UTF-8 text is kept whole
        // because no byte of a multi-byte character equals a quote.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace pellum::backend
