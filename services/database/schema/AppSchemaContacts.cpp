/*
 * Describes the tables for contacts from three sources, each as a contact table plus an identifier
 * table whose contact_id points at the owner's integer id. contactTables() lists them in pairs,
 * owner first. Two of the identifier tables come from one shared function, and the third has its
 * own rules.
 */
#include "services/database/schema/AppSchemaParts.h"

#include <string>

namespace pellum::database::appschema {

using namespace columns;

namespace {

// SQLite allows AUTOINCREMENT only in a column's own INTEGER PRIMARY KEY clause, so tables using
// this text must not add a PRIMARY KEY table constraint. Ids of deleted rows are not handed out
// again.
const char* kRowId = "NOT NULL PRIMARY KEY AUTOINCREMENT";

SchemaEntity supabaseContacts()
{
    return makeTable("supabase_contacts", "supabaseContacts",
                     {integer("id", kRowId), text("uid"), text("remote_id"), text("org_uid"), optText("name"),
                      optText("description"), optText("created_by"), integer("remote_created_at"),
                      integer("remote_updated_at"), boolean("needs_sync", 0), boolean("deleted_locally", 0),
                      integer("local_updated_at"), text("source", "NOT NULL DEFAULT 'user'"), optText("origin_record")},
                     {"UNIQUE(uid)"});
}

// There is no UNIQUE constraint on contact, scheme and value, so the same identifier can be stored
// twice for a contact, and more than one row may be marked primary. Writers have to prevent both
// where it matters.
SchemaEntity supabaseContactIdentifiers()
{
    // Unlike the other identifier tables, ids may be handed out again (no AUTOINCREMENT).
    return makeTable("supabase_contact_identifiers", "supabaseContactIdentifiers",
                     {integer("id"), integer("contact_id", "NOT NULL REFERENCES supabase_contacts (id) ON DELETE CASCADE"),
                      text("scheme"), text("value"), boolean("is_primary", 0)},
                     {"PRIMARY KEY(id)"});
}

// The owner is pasted into the SQL: "phonebook_contacts" gives "NOT NULL REFERENCES
// phonebook_contacts (id) ON DELETE CASCADE". It must name a table whose id is a key. Two contacts
// may share a value; one contact can't hold it twice under the same scheme.
SchemaEntity identifierTable(const std::string& name, const std::string& accessor, const std::string& owner)
{
    return makeTable(name, accessor,
                     {integer("id", kRowId),
                      integer("contact_id", "NOT NULL REFERENCES " + owner + " (id) ON DELETE CASCADE"), text("scheme"),
                      text("value")},
                     {"UNIQUE(contact_id, scheme, value)"});
}

SchemaEntity phonebookContacts()
{
    return makeTable("phonebook_contacts", "phonebookContacts",
                     {integer("id", kRowId), text("uid", "NOT NULL UNIQUE"), text("device_id", "NOT NULL UNIQUE"),
                      optText("name"), text("content_hash")});
}

// The same mxid may appear once under each bridge_id, while uid is unique across the whole table.
SchemaEntity matrixContacts()
{
    return makeTable("matrix_contacts", "matrixContacts",
                     {integer("id", kRowId), text("uid", "NOT NULL UNIQUE"), text("bridge_id"), text("mxid"),
                      optText("name"), optText("dm_room_id"), text("content_hash")},
                     {"UNIQUE(bridge_id, mxid)"});
}

} // namespace

std::vector<SchemaEntity> contactTables()
{
    return {supabaseContacts(),
            supabaseContactIdentifiers(),
            phonebookContacts(),
            identifierTable("phonebook_contact_identifiers", "phonebookContactIdentifiers", "phonebook_contacts"),
            matrixContacts(),
            identifierTable("matrix_contact_identifiers", "matrixContactIdentifiers", "matrix_contacts")};
}

} // namespace pellum::database::appschema
