#include "services/contact/data/LocalContactService.h"

#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/utils/CountriesUtil.h"
#include "services/chat/data/repository/LocalContactBook.h"
#include "services/database/Connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>
#include <memory>

namespace pellum::contact {

namespace local_contacts {

const QLatin1String kTel("tel");

std::vector<ContactIdentifier> identifiersOf(const chat::Contact& contact)
{
    std::vector<ContactIdentifier> out;
    out.reserve(static_cast<std::size_t>(contact.identifiers.size()));
    for (const chat::ContactIdentifier& identifier : contact.identifiers)
        out.push_back({identifier.scheme, identifier.value, identifier.isPrimary});
    return out;
}

SupabaseContact workspaceContact(const chat::Contact& contact, const QString& workspace)
{
    SupabaseContact out;
    out.uid = contact.uid;
    out.name = contact.name;
    out.identifiers = identifiersOf(contact);
    out.orgUid = workspace;
    out.createdBy = contact.createdBy;
    if (contact.source && !contact.source->isEmpty())
        out.source = *contact.source;
    return out;
}

PhonebookContact bookContact(const chat::Contact& contact)
{
    PhonebookContact out;
    out.name = contact.name;
    out.identifiers = identifiersOf(contact);
    out.uid = contact.uid;
    out.fromBridge = contact.kind == chat::ContactKind::whatsApp;
    return out;
}

QString sortName(const std::optional<QString>& name)
{
    return name.value_or(QString()).toLower();
}

//! Writes one workspace contact with its identifiers; runs on the database's thread.
void writeContact(database::Session& s, const SupabaseContact& contact, std::int64_t now)
{
    const database::Rows existing =
        s.select("SELECT id, org_uid FROM supabase_contacts WHERE uid = ?", {database::Value(contact.uid)});
    std::int64_t id = 0;
    if (!existing.empty()) {
        // A uid of another workspace is never taken over: its identifiers would be replaced.
        if (existing.front().at("org_uid").toQString() != contact.orgUid)
            throw StateError("the contact belongs to another workspace");
        id = existing.front().at("id").toInt();
        s.execute("UPDATE supabase_contacts SET name = ?, needs_sync = 1, deleted_locally = 0, local_updated_at = ?, "
                  "created_by = COALESCE(created_by, ?) WHERE id = ?",
                  {contact.name ? database::Value(*contact.name) : database::Value(nullptr), database::Value(now),
                   contact.createdBy ? database::Value(*contact.createdBy) : database::Value(nullptr),
                   database::Value(id)});
    } else {
        const database::ExecResult inserted = s.execute(
            "INSERT INTO supabase_contacts (uid, remote_id, org_uid, name, created_by, remote_created_at, "
            "remote_updated_at, needs_sync, deleted_locally, local_updated_at, source) "
            "VALUES (?, '', ?, ?, ?, ?, ?, 1, 0, ?, ?)",
            {database::Value(contact.uid), database::Value(contact.orgUid),
             contact.name ? database::Value(*contact.name) : database::Value(nullptr),
             contact.createdBy ? database::Value(*contact.createdBy) : database::Value(nullptr), database::Value(now),
             database::Value(now), database::Value(now), database::Value(contact.source)});
        id = inserted.lastInsertRowId;
    }
    s.execute("DELETE FROM supabase_contact_identifiers WHERE contact_id = ?", {database::Value(id)});
    for (const ContactIdentifier& identifier : contact.identifiers)
        s.execute("INSERT INTO supabase_contact_identifiers (contact_id, scheme, value, is_primary) VALUES (?, ?, ?, ?)",
                  {database::Value(id), database::Value(identifier.scheme), database::Value(identifier.value),
                   database::Value(identifier.isPrimary)});
}

} // namespace local_contacts

using namespace local_contacts;

LocalContactService::LocalContactService(LocalContactPorts ports) : m_ports(std::move(ports)) {}

LocalContactService::~LocalContactService() = default;

std::vector<SupabaseContact> LocalContactService::contacts() const
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    if (workspace.isEmpty())
        return {};
    if (workspace != m_loadedFor) {
        reloadWhenStale();
        return {};
    }
    return m_contacts;
}

std::optional<SupabaseContact> LocalContactService::contactByUid(const QString& uid) const
{
    if (auto loaded = ContactService::contactByUid(uid))
        return loaded;
    if (!uid.isEmpty() && m_ports.stagedContact)
        return m_ports.stagedContact(uid);
    return std::nullopt;
}

bool LocalContactService::canStore() const
{
    return m_ports.workspaceUid && !m_ports.workspaceUid().isEmpty();
}

void LocalContactService::reloadWhenStale() const
{
    if (m_reloading)
        return;
    async::detach(const_cast<LocalContactService*>(this)->reload(), "ContactService: reload");
}

Future<void> LocalContactService::reload()
{
    m_reloading = true;
    try {
        Future<void> loading = doReload();
        co_await loading;
    } catch (...) {
        m_reloading = false;
        throw;
    }
    m_reloading = false;
    notifyContactsUpdated();
}

Future<void> LocalContactService::doReload()
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    std::vector<SupabaseContact> loaded;
    if (!workspace.isEmpty()) {
        const std::shared_ptr<database::Connection> connection = m_ports.connection();
        chat::LocalContactBook book(*connection);
        Future<std::vector<chat::Contact>> reading = book.workspaceContacts(workspace);
        const std::vector<chat::Contact> rows = co_await reading;
        for (const chat::Contact& row : rows)
            loaded.push_back(workspaceContact(row, workspace));
        std::stable_sort(loaded.begin(), loaded.end(), [](const SupabaseContact& a, const SupabaseContact& b) {
            return sortName(a.name) < sortName(b.name);
        });
    }
    // The workspace may have changed while the rows were read; the next read catches up.
    if (workspace != (m_ports.workspaceUid ? m_ports.workspaceUid() : QString()))
        co_return;
    m_contacts = std::move(loaded);
    m_loadedFor = workspace;
}

Future<void> LocalContactService::upsertSupabaseContact(SupabaseContact contact)
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    if (workspace.isEmpty())
        throw StateError("no current workspace, so the contact cannot be stored");
    if (contact.uid.trimmed().isEmpty())
        throw ArgumentError("a workspace contact needs a uid");
    contact.orgUid = workspace;
    if (!contact.createdBy || contact.createdBy->isEmpty()) {
        const QString user = m_ports.userId ? m_ports.userId() : QString();
        contact.createdBy = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
    }
    const std::int64_t now = m_ports.nowMillis ? m_ports.nowMillis() : QDateTime::currentMSecsSinceEpoch();
    std::function<Future<void>()> write = [connection = m_ports.connection(), contact, now]() {
        return connection->transaction([contact, now](database::Session& s) { writeContact(s, contact, now); });
    };
    Future<void> written = m_ports.inWriteTurn ? m_ports.inWriteTurn(std::move(write)) : write();
    co_await written;
    Future<void> reloading = reload();
    co_await reloading;
}

Future<bool> LocalContactService::syncContacts()
{
    if (m_syncing && !m_syncing->isReady())
        return *m_syncing;
    m_syncing = runSync();
    return *m_syncing;
}

Future<bool> LocalContactService::runSync()
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    if (workspace.isEmpty() || !m_ports.coreSync)
        co_return false;
    bool changed = false;
    try {
        const auto [region, source] = m_ports.region ? m_ports.region() : std::pair<QString, QString>();
        qCInfo(lcContacts).noquote() << "Contact sync started org=" + workspace + " region=" + region
                                            + " source=" + source;
        Future<bool> synced = m_ports.coreSync(workspace, region);
        changed = co_await synced;
        if (changed) {
            Future<void> reloading = reload();
            co_await reloading;
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcContacts).noquote() << "ContactService: contact sync failed" << errorText(error).c_str();
        ErrorReporting::captureException(error);
        co_return false;
    }
    co_return changed;
}

Future<std::vector<PhonebookContact>> LocalContactService::phonebookContacts()
{
    const std::shared_ptr<database::Connection> connection = m_ports.connection();
    chat::LocalContactBook book(*connection);
    Future<std::vector<chat::Contact>> readingBook = book.phonebookContacts();
    const std::vector<chat::Contact> phonebook = co_await readingBook;
    Future<std::vector<chat::Contact>> readingBridge = book.whatsAppContacts();
    const std::vector<chat::Contact> bridge = co_await readingBridge;

    // A bridge contact sharing the digits of a phone-book number is that person, listed once.
    QSet<QString> bookDigits;
    for (const chat::Contact& contact : phonebook)
        for (const chat::ContactIdentifier& identifier : contact.identifiers)
            if (identifier.scheme == kTel) {
                const QString digits = utils::CountriesUtil::digitsOf(identifier.value);
                if (!digits.isEmpty())
                    bookDigits.insert(digits);
            }
    std::vector<PhonebookContact> merged;
    for (const chat::Contact& contact : phonebook)
        merged.push_back(bookContact(contact));
    for (const chat::Contact& contact : bridge) {
        const bool known = std::any_of(contact.identifiers.begin(), contact.identifiers.end(),
                                       [&bookDigits](const chat::ContactIdentifier& identifier) {
                                           return identifier.scheme == kTel
                                                  && bookDigits.contains(utils::CountriesUtil::digitsOf(identifier.value));
                                       });
        if (!known)
            merged.push_back(bookContact(contact));
    }
    std::stable_sort(merged.begin(), merged.end(), [](const PhonebookContact& a, const PhonebookContact& b) {
        return sortName(a.name) < sortName(b.name);
    });
    co_return merged;
}

Future<std::vector<PhonebookContact>> LocalContactService::phonebookEntriesFor(QString scheme, QString value)
{
    std::vector<PhonebookContact> found;
    try {
        const std::shared_ptr<database::Connection> connection = m_ports.connection();
        chat::LocalContactBook book(*connection);
        Future<std::vector<chat::Contact>> reading = book.phonebookContacts();
        const std::vector<chat::Contact> phonebook = co_await reading;
        for (const chat::Contact& contact : phonebook)
            if (std::any_of(contact.identifiers.begin(), contact.identifiers.end(),
                            [&](const chat::ContactIdentifier& id) { return id.scheme == scheme && id.value == value; }))
                found.push_back(bookContact(contact));
    } catch (const std::exception& e) {
        qCWarning(lcContacts).noquote() << "ContactService: phone book lookup failed" << e.what();
        found.clear();
    }
    co_return found;
}

} // namespace pellum::contact
