#include "services/database/schema/AppSchema.h"

#include "core/errors/Errors.h"
#include "services/database/schema/AppSchemaParts.h"

#include <map>
#include <string>
#include <utility>

namespace pellum::database {

namespace {

const char* kRecordSearch = "fts5(record_uid UNINDEXED, content, tokenize='trigram')";
const char* kMessageSearch = "fts5(event_id  UNINDEXED, room_id   UNINDEXED, server_ts UNINDEXED, sender    UNINDEXED, "
                             "content, tokenize='trigram')";
const char* kRoomSearchFts =
    "fts5(searchable_content, content='room_search_docs', content_rowid='doc_id', tokenize='trigram')";

// room_search_fts stores no text of its own: every change of room_search_docs must be
// told to it, and a 'delete' must repeat the old text exactly.
const char* kTriggerInsert =
    "CREATE TRIGGER room_search_docs_ai AFTER INSERT ON room_search_docs BEGIN INSERT INTO room_search_fts "
    "(\"rowid\", searchable_content) VALUES (new.doc_id, new.searchable_content);END";
const char* kTriggerDelete =
    "CREATE TRIGGER room_search_docs_ad AFTER DELETE ON room_search_docs BEGIN INSERT INTO room_search_fts "
    "(room_search_fts, \"rowid\", searchable_content) VALUES ('delete', old.doc_id, old.searchable_content);END";
const char* kTriggerUpdate =
    "CREATE TRIGGER room_search_docs_au AFTER UPDATE ON room_search_docs BEGIN INSERT INTO room_search_fts "
    "(room_search_fts, \"rowid\", searchable_content) VALUES ('delete', old.doc_id, old.searchable_content);"
    "INSERT INTO room_search_fts (\"rowid\", searchable_content) VALUES (new.doc_id, new.searchable_content);END";

// Positions 10 to 64.
const char* kTableOrder[] = {
    "app_datas", "chat_bridges", "chat_events", "chat_reactions", "chat_gap_infos", "chat_invites",
    "chat_pending_operations", "chat_room_members", "chat_room_member_identifiers", "chat_room_power_levels",
    "chat_room_specs", "chat_rooms", "chat_space_relations", "chat_sync_states", "chat_users", "dorvik_datas",
    "dorvik_media_readings", "supabase_contacts", "supabase_contact_identifiers", "phonebook_contacts",
    "phonebook_contact_identifiers", "matrix_contacts", "matrix_contact_identifiers", "currencies",
    "collection_datas", "organisations", "collections", "collection_schema_fields", "collection_records",
    "collection_record_field_values", "extraction_runs", "ai_record_changes", "extraction_coverage",
    "extraction_room_states", "extraction_agents", "upload_queues", "users", "organisation_users",
    "organisation_invites", "unit_types", "units", "country_info_legacy_table", "users_table", "user_orgs_table",
    "plans", "plan_items", "org_subscriptions", "org_types_table", "dynamic_fields_table", "inventory_types_table",
    "filters_table", "units_table", "permission_registry", "roles", "role_permissions"};

struct IndexSpec
{
    const char* name;
    const char* table;
    std::vector<std::string> columns;
    bool unique = false;
};

// Positions 65 to 104.
const std::vector<IndexSpec>& tableIndexes()
{
    static const std::vector<IndexSpec> kIndexes = {
        {"idx_chat_bridges_space", "chat_bridges", {"space"}},
        {"idx_chat_events_txn", "chat_events", {"transaction_id"}},
        {"idx_chat_events_room_ts", "chat_events", {"room_id", "server_ts"}},
        {"idx_chat_events_room_session", "chat_events", {"room_id", "session_id"}},
        {"idx_chat_room_members_room_updated", "chat_room_members", {"room_id", "last_updated"}},
        {"idx_crmi_lookup", "chat_room_member_identifiers", {"scheme", "value"}},
        {"idx_chat_rooms_list", "chat_rooms", {"membership_state", "type", "is_pinned", "last_activity"}},
        {"idx_chat_space_relations_child", "chat_space_relations", {"child_room_id"}},
        {"idx_supabase_contacts_org", "supabase_contacts", {"org_uid"}},
        {"idx_supabase_contacts_sync", "supabase_contacts", {"needs_sync"}},
        {"idx_supabase_contacts_org_name", "supabase_contacts", {"org_uid", "name"}},
        {"idx_supabase_contact_ids_contact", "supabase_contact_identifiers", {"contact_id"}},
        {"idx_supabase_contact_ids_lookup", "supabase_contact_identifiers", {"scheme", "value"}},
        {"idx_supabase_contact_ids_value", "supabase_contact_identifiers", {"value"}},
        {"idx_phonebook_contacts_device", "phonebook_contacts", {"device_id"}},
        {"idx_phonebook_contacts_name", "phonebook_contacts", {"name"}},
        {"idx_phonebook_contact_ids_contact", "phonebook_contact_identifiers", {"contact_id"}},
        {"idx_phonebook_contact_ids_lookup", "phonebook_contact_identifiers", {"scheme", "value"}},
        {"idx_phonebook_contact_ids_value", "phonebook_contact_identifiers", {"value"}},
        {"idx_matrix_contacts_bridge", "matrix_contacts", {"bridge_id"}},
        {"idx_matrix_contacts_name", "matrix_contacts", {"name"}},
        {"idx_matrix_contact_ids_contact", "matrix_contact_identifiers", {"contact_id"}},
        {"idx_matrix_contact_ids_lookup", "matrix_contact_identifiers", {"scheme", "value"}},
        {"idx_matrix_contact_ids_value", "matrix_contact_identifiers", {"value"}},
        {"idx_records_org_type_deleted", "collection_records", {"organisation", "collection", "deleted_on"}},
        {"idx_records_org_pending", "collection_records", {"organisation", "id"}},
        {"idx_records_review", "collection_records", {"organisation", "collection", "reviewed", "created_by"}},
        {"idx_records_run", "collection_records", {"run"}},
        {"idx_records_conversation", "collection_records", {"conversation"}},
        {"idx_records_org_pending_review", "collection_records", {"organisation", "pending_review"}},
        {"idx_record_data_string", "collection_record_field_values", {"field", "string"}},
        {"idx_record_data_number", "collection_record_field_values", {"field", "number"}},
        {"idx_record_data_date", "collection_record_field_values", {"field", "date"}},
        {"idx_record_data_location", "collection_record_field_values", {"field", "latitude", "longitude"}},
        {"idx_extraction_runs_org_pending", "extraction_runs", {"organisation", "id"}},
        {"idx_ai_record_changes_org_status", "ai_record_changes", {"organisation", "status", "created_at"}},
        {"idx_ai_record_changes_conversation", "ai_record_changes", {"conversation"}},
        {"idx_ai_record_changes_org_pending", "ai_record_changes", {"organisation", "id"}},
        {"idx_extraction_coverage_room_collection", "extraction_coverage",
         {"organisation", "room_id", "collection", "to_ts"}},
        {"idx_extraction_room_states_pair", "extraction_room_states", {"room_id", "collection"}, true},
    };
    return kIndexes;
}

SchemaEntity index(const IndexSpec& spec)
{
    return makeIndex(spec.name, indexAccessor(spec.name), spec.table, spec.columns, spec.unique);
}

SchemaDefinition buildVersion2()
{
    std::map<std::string, SchemaEntity> tables;
    for (auto group : {appschema::chatTables(), appschema::workspaceTables(), appschema::contactTables(),
                       appschema::referenceTables()}) {
        for (auto& t : group)
            tables.emplace(t.name, std::move(t));
    }
    auto take = [&tables](const std::string& name) {
        auto it = tables.find(name);
        if (it == tables.end())
            throw ProgrammingError("AppSchema: no description of table " + name);
        SchemaEntity e = std::move(it->second);
        tables.erase(it);
        return e;
    };

    SchemaDefinition schema;
    schema.version = 2;
    auto& list = schema.entities;
    list.push_back(makeFullText("record_search", "recordSearch", kRecordSearch));
    list.push_back(makeFullText("message_search", "messageSearch", kMessageSearch));
    list.push_back(take("room_search_docs"));
    list.push_back(makeFullText("room_search_fts", "roomSearchFts", kRoomSearchFts));
    list.push_back(makeTrigger("room_search_docs_ai", "roomSearchDocsAi", kTriggerInsert));
    list.push_back(makeTrigger("room_search_docs_ad", "roomSearchDocsAd", kTriggerDelete));
    list.push_back(makeTrigger("room_search_docs_au", "roomSearchDocsAu", kTriggerUpdate));
    list.push_back(index({"idx_room_search_docs_room", "room_search_docs", {"room_mxid"}}));
    list.push_back(index({"idx_room_search_docs_source", "room_search_docs", {"source"}}));
    for (const char* name : kTableOrder)
        list.push_back(take(name));
    for (const auto& spec : tableIndexes())
        list.push_back(index(spec));
    if (!tables.empty())
        throw ProgrammingError("AppSchema: table " + tables.begin()->first + " has no place in the order");
    return schema;
}

} // namespace

const SchemaDefinition& AppSchema::version2()
{
    static const SchemaDefinition kSchema = buildVersion2();
    return kSchema;
}

} // namespace pellum::database
