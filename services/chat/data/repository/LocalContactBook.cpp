/*
 * Reads contacts from three pairs of tables, each a contact table and its identifier table, into
 * one Contact shape. The public reads differ just in the table names, the kind and the filter they
 * hand to read, which does the work. It joins the pair in one statement and folds the joined rows
 * back into contacts, so the ORDER BY on the contact's row id is part of the logic and not just
 * presentation.
 */
#include "services/chat/data/repository/LocalContactBook.h"

#include "services/database/Connection.h"

#include <utility>

namespace pellum::chat {

namespace {

std::optional<QString> optionalContactText(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toQString();
}

} // namespace

LocalContactBook::LocalContactBook(database::Connection& connection) : m_connection(connection) {}

Future<std::vector<Contact>> LocalContactBook::phonebookContacts()
{
    return read(ContactKind::phonebook, "phonebook_contacts", "phonebook_contact_identifiers", {}, {});
}

Future<std::vector<Contact>> LocalContactBook::whatsAppContacts()
{
    return read(ContactKind::whatsApp, "matrix_contacts", "matrix_contact_identifiers", {}, {});
}

Future<std::vector<Contact>> LocalContactBook::workspaceContacts(QString workspaceUid)
{
    // The filter refers to the alias c that read gives the contact table, and its one placeholder
    // is bound to workspaceUid.
    return read(ContactKind::workspace, "supabase_contacts", "supabase_contact_identifiers",
                " WHERE c.org_uid = ? AND c.deleted_locally = 0", std::move(workspaceUid));
}

Future<std::vector<Contact>> LocalContactBook::read(ContactKind kind, std::string contacts, std::string identifiers,
                                                    std::string where, QString workspaceUid)
{
    // One query: every contact with its identifiers, a contact without any as one row
    // whose identifier columns are NULL. The table names are this file's own constants.
    const bool whatsApp = kind == ContactKind::whatsApp;
    const bool workspace = kind == ContactKind::workspace;
    // Both tables have an id column, so the contact's is renamed contact_row to be found by name.
    // The extra columns are selected for one kind each; asking a row for them under another kind
    // would name a column the result lacks.
    std::string sql = "SELECT c.id AS contact_row, c.uid, c.name, i.scheme, i.value"
                      + std::string(whatsApp ? ", c.mxid, c.dm_room_id" : "")
                      + std::string(workspace ? ", i.is_primary, c.created_by, c.source" : "") + " FROM " + contacts
                      + " c LEFT JOIN " + identifiers + " i ON i.contact_id = c.id" + where
                      + " ORDER BY c.id ASC, i.id ASC";
    std::vector<database::Value> args;
    // The uid is bound only together with a filter, so the number of values matches the number of
    // placeholders.
    if (!where.empty())
        args.emplace_back(workspaceUid);
    Future<database::Rows> pending = m_connection.select(std::move(sql), std::move(args));
    const database::Rows rows = co_await pending;
    std::vector<Contact> book;
    std::int64_t lastRow = -1;
    for (const auto& row : rows) {
        const std::int64_t contactRow = row.at("contact_row").toInt();
        // A new contact starts when the row id changes. Rows (7, a), (7, b), (9, NULL) give two
        // contacts, the first with two identifiers, the second with none. The empty check opens
        // the first contact whatever its id is, even -1.
        if (book.empty() || contactRow != lastRow) {
            Contact contact;
            contact.kind = kind;
            contact.uid = row.at("uid").toQString();
            contact.name = optionalContactText(row.at("name"));
            if (whatsApp) {
                contact.mxid = optionalContactText(row.at("mxid"));
                contact.dmRoomId = optionalContactText(row.at("dm_room_id"));
            }
            if (workspace) {
                contact.createdBy = optionalContactText(row.at("created_by"));
                contact.source = optionalContactText(row.at("source"));
            }
            book.push_back(std::move(contact));
            lastRow = contactRow;
        }
        // The workspace test must come before is_primary is read, because the other kinds do not
        // select that column.
        if (!row.at("scheme").isNull())
            book.back().identifiers.append({row.at("scheme").toQString(), row.at("value").toQString(),
                                            workspace && row.at("is_primary").toInt() != 0});
    }
    co_return book;
}

} // namespace pellum::chat
