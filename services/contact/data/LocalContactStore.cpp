/*
 * Reads and writes the workspace, phone-book and bridge contact tables, each paired with a table
 * of identifiers. Reads join the two tables ordered by contact id, and groupRows() folds the
 * joined rows back into one object per contact. Writes are handed to the shared write turn as
 * closures; the two that store a contact also run in one transaction, so a contact and its
 * identifiers change together. Results leave those closures through shared pointers that are read
 * once the turn has ended.
 */
#include "services/contact/data/LocalContactStore.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/database/Connection.h"
#include "services/database/Session.h"

#include <QtCore/QDateTime>

#include <memory>
#include <utility>

namespace pellum::contact {

namespace local_contact_store {

using database::Value;

// Keeps NULL apart from empty text: NULL becomes no value, while "" stays an empty string.
// optionalValue() is the way back.
std::optional<QString> optionalText(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toQString();
}

Value optionalValue(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value(nullptr);
}

QDateTime utcOf(const Value& value)
{
    return QDateTime::fromMSecsSinceEpoch(value.toInt(), Qt::UTC);
}

// An unset time is stored as the fallback, so the column always gets a number.
std::int64_t millisOf(const QDateTime& time, std::int64_t fallback)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : fallback;
}

//! One contact per run of rows with the same contact row id (the joined identifier
//! columns are NULL for a contact without identifiers).
template<typename Contact, typename MakeContact, typename AddIdentifier>
std::vector<Contact> groupRows(const database::Rows& rows, MakeContact make, AddIdentifier add)
{
    // Rows of one contact must be adjacent, which is why the queries sort by contact id. Rows (7,
    // tel), (7, email), (9, NULL) give two contacts: 7 with two identifiers and 9 with none.
    // Unsorted rows would produce the same contact several times.
    std::vector<Contact> out;
    std::int64_t last = -1;
    for (const database::Row& row : rows) {
        const std::int64_t id = row.at("id").toInt();
        // The empty check starts the first contact whatever its id, so the initial value of last
        // does not matter.
        if (out.empty() || id != last) {
            out.push_back(make(row));
            last = id;
        }
        if (!row.at("scheme").isNull())
            add(out.back(), row);
    }
    return out;
}

// Leaves the identifiers empty; groupRows() adds them row by row. The columns are read by name, so
// each one used here must be in kWorkspaceSelect.
SupabaseContact workspaceContactOf(const database::Row& row)
{
    SupabaseContact c;
    c.id = row.at("id").toInt();
    c.uid = row.at("uid").toQString();
    c.remoteId = row.at("remote_id").toQString();
    c.orgUid = row.at("org_uid").toQString();
    c.name = optionalText(row.at("name"));
    c.description = optionalText(row.at("description"));
    c.createdBy = optionalText(row.at("created_by"));
    c.remoteCreatedAt = utcOf(row.at("remote_created_at"));
    c.remoteUpdatedAt = utcOf(row.at("remote_updated_at"));
    c.needsSync = row.at("needs_sync").toInt() != 0;
    c.deletedLocally = row.at("deleted_locally").toInt() != 0;
    c.localUpdatedAt = utcOf(row.at("local_updated_at"));
    c.source = row.at("source").toQString();
    c.originRecord = optionalText(row.at("origin_record"));
    return c;
}

PhonebookContact phonebookContactOf(const database::Row& row)
{
    PhonebookContact c;
    c.id = row.at("id").toInt();
    c.uid = row.at("uid").toQString();
    c.name = optionalText(row.at("name"));
    return c;
}

MatrixContact matrixContactOf(const database::Row& row)
{
    MatrixContact c;
    c.id = row.at("id").toInt();
    c.uid = row.at("uid").toQString();
    c.name = optionalText(row.at("name"));
    c.mxid = row.at("mxid").toQString();
    c.dmRoomId = optionalText(row.at("dm_room_id"));
    return c;
}

// The phone-book and bridge queries select no primary flag, so their identifiers are all marked as
// not primary.
template<typename Contact>
void addPlainIdentifier(Contact& contact, const database::Row& row)
{
    contact.identifiers.push_back({row.at("scheme").toQString(), row.at("value").toQString(), false});
}

// LEFT JOIN keeps contacts that have no identifiers. The text ends in a space so that a WHERE
// clause can be appended directly.
const char* const kWorkspaceSelect =
    "SELECT c.id, c.uid, c.remote_id, c.org_uid, c.name, c.description, c.created_by, c.remote_created_at, "
    "c.remote_updated_at, c.needs_sync, c.deleted_locally, c.local_updated_at, c.source, c.origin_record, "
    "i.scheme, i.value, i.is_primary FROM supabase_contacts c "
    "LEFT JOIN supabase_contact_identifiers i ON i.contact_id = c.id ";

// Takes the caller's session and so belongs to the caller's transaction. Reads sort by identifier
// id, so the order of insertion is meant to be the order read back.
void insertIdentifiers(database::Session& s, std::int64_t contactId, const std::vector<ContactIdentifier>& identifiers)
{
    for (const ContactIdentifier& identifier : identifiers)
        s.execute("INSERT INTO supabase_contact_identifiers (contact_id, scheme, value, is_primary) VALUES (?, ?, ?, ?)",
                  {Value(contactId), Value(identifier.scheme), Value(identifier.value), Value(identifier.isPrimary)});
}

// The 13 values must stand in the order of kWorkspaceColumns, since they are bound by position.
// The row id is not among them; the database assigns it.
std::vector<Value> workspaceRowValues(const SupabaseContact& c, std::int64_t now)
{
    return {Value(c.uid),
            Value(c.remoteId),
            Value(c.orgUid),
            optionalValue(c.name),
            optionalValue(c.description),
            optionalValue(c.createdBy),
            Value(millisOf(c.remoteCreatedAt, now)),
            Value(millisOf(c.remoteUpdatedAt, now)),
            Value(c.needsSync),
            Value(c.deletedLocally),
            Value(millisOf(c.localUpdatedAt, now)),
            Value(c.source),
            optionalValue(c.originRecord)};
}

// Shared by the replacing and the plain insert; a new column needs its name and placeholder here
// and its value in workspaceRowValues().
const char* const kWorkspaceColumns =
    "(uid, remote_id, org_uid, name, description, created_by, remote_created_at, remote_updated_at, needs_sync, "
    "deleted_locally, local_updated_at, source, origin_record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

//! Deletes every row of \a table, one of the six contact tables named by this file.
Future<void> emptyTable(std::shared_ptr<database::Connection> connection, std::string table)
{
    // A table name cannot be bound as a parameter, so it is joined into the statement; wipe()
    // passes only its own literals. Both arguments are taken by value so that they live as long as
    // the coroutine.
    Future<database::ExecResult> deleting = connection->execute("DELETE FROM " + table);
    co_await deleting;
}

} // namespace local_contact_store

using namespace local_contact_store;

LocalContactStore::LocalContactStore(LocalContactStorePorts ports) : m_ports(std::move(ports))
{
    // nowMillis is not required because it falls back to the system clock.
    requirePorts("LocalContactStore",
                 {{"connection", bool(m_ports.connection)}, {"inWriteTurn", bool(m_ports.inWriteTurn)}});
}

std::int64_t LocalContactStore::nowMillis() const
{
    return m_ports.nowMillis ? m_ports.nowMillis() : QDateTime::currentMSecsSinceEpoch();
}

// Also returns contacts marked as deleted locally; the caller has to filter them.
Future<std::vector<SupabaseContact>> LocalContactStore::getAllByOrg(QString orgUid) const
{
    const std::shared_ptr<database::Connection> connection = m_ports.connection();
    Future<database::Rows> reading =
        connection->select(std::string(kWorkspaceSelect) + "WHERE c.org_uid = ? ORDER BY c.id ASC, i.id ASC",
                           {Value(orgUid)});
    const database::Rows rows = co_await reading;
    co_return groupRows<SupabaseContact>(rows, workspaceContactOf, [](SupabaseContact& c, const database::Row& row) {
        // Unlike the other two sources, workspace identifiers carry a stored primary flag.
        c.identifiers.push_back(
            {row.at("scheme").toQString(), row.at("value").toQString(), row.at("is_primary").toInt() != 0});
    });
}

// Stores the contact under its uid, replacing the row and all identifiers held before, and answers
// the new row id.
Future<std::int64_t> LocalContactStore::upsertWithIdentifiers(SupabaseContact contact)
{
    const std::int64_t now = nowMillis();
    const QDateTime written = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
    // Each write through here marks the contact as waiting for sync and clears a local deletion,
    // whatever the caller had set.
    contact = contact.copyWith({.needsSync = true, .deletedLocally = false, .localUpdatedAt = written});
    // Shared between this coroutine and the closures, which are copied and run later; it holds the
    // id once the write turn has been awaited.
    auto id = std::make_shared<std::int64_t>(0);
    std::function<Future<void>()> write = [connection = m_ports.connection(), contact, now, id]() {
        // mutable because the stored creator may replace the one in the closure's own copy of the
        // contact.
        return connection->transaction([contact, now, id](database::Session& s) mutable {
            // Looked up inside the transaction, so the checks and the write below see the same
            // row.
            const database::Rows stored =
                s.select("SELECT id, org_uid, created_by FROM supabase_contacts WHERE uid = ?", {Value(contact.uid)});
            if (!stored.empty()) {
                // A uid of another workspace is never taken over: its identifiers would be replaced.
                if (stored.front().at("org_uid").toQString() != contact.orgUid)
                    throw StateError("the contact belongs to another workspace");
                // Whoever created the contact stays its creator.
                if (!stored.front().at("created_by").isNull())
                    contact.createdBy = stored.front().at("created_by").toQString();
                // INSERT OR REPLACE removes the old row and adds a new one, which may get another
                // id. If row 7 came back as row 12, identifiers still pointing at 7 would be left
                // without a contact, so they go first.
                s.execute("DELETE FROM supabase_contact_identifiers WHERE contact_id = ?",
                          {Value(stored.front().at("id").toInt())});
            }
            *id = s.execute(std::string("INSERT OR REPLACE INTO supabase_contacts ") + kWorkspaceColumns,
                            workspaceRowValues(contact, now))
                      .lastInsertRowId;
            // An identifier table row may outlive a row id that is handed out again.
            s.execute("DELETE FROM supabase_contact_identifiers WHERE contact_id = ?", {Value(*id)});
            // Must follow both deletes, or the new identifiers would be removed with the old ones.
            insertIdentifiers(s, *id, contact.identifiers);
        });
    };
    Future<void> writing = m_ports.inWriteTurn(std::move(write));
    co_await writing;
    co_return *id;
}

// Answers true only if this call added the row. The flag is shared with the closure because it is
// set inside the write turn.
Future<bool> LocalContactStore::insertSyncedIfAbsent(SupabaseContact contact)
{
    // These contacts already exist at the backend, so they are not marked as waiting to be sent.
    contact = contact.copyWith({.needsSync = false, .deletedLocally = false});
    const std::int64_t now = nowMillis();
    auto inserted = std::make_shared<bool>(false);
    std::function<Future<void>()> write = [connection = m_ports.connection(), contact, now, inserted]() {
        return connection->transaction([contact, now, inserted](database::Session& s) {
            // Any row with this uid stops the insert, including one deleted locally or changed and
            // not yet synced, so local state is not overwritten. The check and the insert share
            // one transaction.
            if (!s.select("SELECT id FROM supabase_contacts WHERE uid = ?", {Value(contact.uid)}).empty())
                return;
            const std::int64_t id =
                s.execute(std::string("INSERT INTO supabase_contacts ") + kWorkspaceColumns,
                          workspaceRowValues(contact, now))
                    .lastInsertRowId;
            insertIdentifiers(s, id, contact.identifiers);
            *inserted = true;
        });
    };
    Future<void> writing = m_ports.inWriteTurn(std::move(write));
    co_await writing;
    co_return *inserted;
}

Future<std::vector<PhonebookContact>> LocalContactStore::phonebookContacts() const
{
    const std::shared_ptr<database::Connection> connection = m_ports.connection();
    // The LEFT JOIN also returns entries without identifiers, and the order by contact id is what
    // groupRows() relies on.
    Future<database::Rows> reading =
        connection->select("SELECT c.id, c.uid, c.name, i.scheme, i.value FROM phonebook_contacts c "
                           "LEFT JOIN phonebook_contact_identifiers i ON i.contact_id = c.id ORDER BY c.id ASC, i.id ASC");
    const database::Rows rows = co_await reading;
    co_return groupRows<PhonebookContact>(rows, phonebookContactOf, addPlainIdentifier<PhonebookContact>);
}

Future<std::vector<MatrixContact>> LocalContactStore::matrixContacts() const
{
    const std::shared_ptr<database::Connection> connection = m_ports.connection();
    Future<database::Rows> reading =
        connection->select("SELECT c.id, c.uid, c.name, c.mxid, c.dm_room_id, i.scheme, i.value FROM matrix_contacts c "
                           "LEFT JOIN matrix_contact_identifiers i ON i.contact_id = c.id ORDER BY c.id ASC, i.id ASC");
    const database::Rows rows = co_await reading;
    co_return groupRows<MatrixContact>(rows, matrixContactOf, addPlainIdentifier<MatrixContact>);
}

// The subquery picks the contacts and the outer join then brings all their identifiers. For an
// entry with two numbers, searching for one returns both; filtering the joined rows directly would
// return only the match. The value is compared as given, with no normalising here.
Future<std::vector<PhonebookContact>> LocalContactStore::phonebookByIdentifier(QString scheme, QString value) const
{
    const std::shared_ptr<database::Connection> connection = m_ports.connection();
    Future<database::Rows> reading = connection->select(
        "SELECT c.id, c.uid, c.name, i.scheme, i.value FROM phonebook_contacts c "
        "JOIN phonebook_contact_identifiers i ON i.contact_id = c.id "
        "WHERE c.id IN (SELECT contact_id FROM phonebook_contact_identifiers WHERE scheme = ? AND value = ?) "
        "ORDER BY c.id ASC, i.id ASC",
        {Value(scheme), Value(value)});
    const database::Rows rows = co_await reading;
    co_return groupRows<PhonebookContact>(rows, phonebookContactOf, addPlainIdentifier<PhonebookContact>);
}

// Each table is emptied in a write turn of its own, not in one common transaction, so a failure
// can leave some tables emptied and others not.
Future<void> LocalContactStore::wipe()
{
    std::vector<Future<void>> emptied;
    // Identifier tables come before the contact tables their rows refer to.
    for (const char* table : {"phonebook_contact_identifiers", "phonebook_contacts", "matrix_contact_identifiers",
                              "matrix_contacts", "supabase_contact_identifiers", "supabase_contacts"}) {
        // The closure keeps only the pointer to the table name, which is a string literal and so
        // outlives it.
        emptied.push_back(m_ports.inWriteTurn(
            [connection = m_ports.connection(), table]() { return emptyTable(connection, std::string(table)); }));
    }
    // All six deletes have been handed over by now; this waits for them together.
    Future<void> all = async::whenAll(std::move(emptied));
    co_await all;
}

} // namespace pellum::contact
