#include "services/contact/data/LocalContactService.h"

#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/CountriesUtil.h"
#include "services/contact/data/LocalContactStore.h"
#include "services/database/Connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>
#include <memory>

namespace pellum::contact {

namespace local_contacts {

const QLatin1String kTel("tel");

PhonebookContact bridgeEntry(MatrixContact contact)
{
    PhonebookContact out;
    out.id = contact.id;
    out.name = std::move(contact.name);
    out.identifiers = std::move(contact.identifiers);
    out.uid = std::move(contact.uid);
    out.fromBridge = true;
    return out;
}

QString sortName(const std::optional<QString>& name)
{
    return name.value_or(QString()).toLower();
}

//! Orders \a contacts by lower-cased name, the key made once per contact.
template<typename Contact>
void sortByName(std::vector<Contact>& contacts)
{
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i)
        keys.emplace_back(sortName(contacts[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Contact> sorted;
    sorted.reserve(contacts.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(contacts[key.second]));
    contacts = std::move(sorted);
}

} // namespace local_contacts

using namespace local_contacts;

LocalContactService::LocalContactService(LocalContactPorts ports)
    : lifecycle::Wipe("ContactService"), m_ports(std::move(ports)),
      m_store(std::make_unique<LocalContactStore>(
          LocalContactStorePorts{m_ports.connection, m_ports.inWriteTurn, m_ports.nowMillis}))
{
}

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
        Future<std::vector<SupabaseContact>> reading = m_store->getAllByOrg(workspace);
        std::vector<SupabaseContact> rows = co_await reading;
        for (SupabaseContact& row : rows)
            if (!row.deletedLocally)
                loaded.push_back(std::move(row));
        sortByName(loaded);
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
    Future<std::int64_t> written = m_store->upsertWithIdentifiers(std::move(contact));
    co_await written;
    Future<void> reloading = reload();
    co_await reloading;
    async::detach(syncContacts(), "ContactService: sync after a store");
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
    Future<std::vector<PhonebookContact>> readingBook = m_store->phonebookContacts();
    std::vector<PhonebookContact> merged = co_await readingBook;
    Future<std::vector<MatrixContact>> readingBridge = m_store->matrixContacts();
    std::vector<MatrixContact> bridge = co_await readingBridge;

    // A bridge contact sharing the digits of a phone-book number is that person, listed once.
    QSet<QString> bookDigits;
    for (const PhonebookContact& contact : merged)
        for (const ContactIdentifier& identifier : contact.identifiers)
            if (identifier.scheme == kTel) {
                const QString digits = utils::CountriesUtil::digitsOf(identifier.value);
                if (!digits.isEmpty())
                    bookDigits.insert(digits);
            }
    merged.reserve(merged.size() + bridge.size());
    for (MatrixContact& contact : bridge) {
        const bool known = std::any_of(contact.identifiers.begin(), contact.identifiers.end(),
                                       [&bookDigits](const ContactIdentifier& identifier) {
                                           return identifier.scheme == kTel
                                                  && bookDigits.contains(utils::CountriesUtil::digitsOf(identifier.value));
                                       });
        if (!known)
            merged.push_back(bridgeEntry(std::move(contact)));
    }
    sortByName(merged);
    co_return merged;
}

Future<std::vector<PhonebookContact>> LocalContactService::phonebookEntriesFor(QString scheme, QString value)
{
    std::vector<PhonebookContact> found;
    try {
        Future<std::vector<PhonebookContact>> reading = m_store->phonebookByIdentifier(scheme, value);
        found = co_await reading;
    } catch (const std::exception& e) {
        qCWarning(lcContacts).noquote() << "ContactService: phone book lookup failed" << e.what();
        found.clear();
    }
    co_return found;
}

Future<bool> LocalContactService::mirrorCommitted(std::vector<SupabaseContact> committed)
{
    bool inserted = false;
    for (SupabaseContact& contact : committed) {
        Future<bool> storing = m_store->insertSyncedIfAbsent(std::move(contact));
        if (co_await storing)
            inserted = true;
    }
    if (!inserted)
        co_return false;
    Future<void> reloading = reload();
    co_await reloading;
    async::detach(syncContacts(), "ContactService: sync after a commit");
    co_return true;
}

Future<void> LocalContactService::onInitialize()
{
    if (m_ports.prepare) {
        try {
            Future<void> preparing = m_ports.prepare();
            co_await preparing;
        } catch (...) {
            qCWarning(lcContacts).noquote()
                << logging::text("ContactService: readying the contact sync failed", std::current_exception());
        }
    }
    Future<void> loading = reload();
    co_await loading;
    async::detach(syncContacts(), "ContactService: first sync");
}

Future<void> LocalContactService::onWipe()
{
    m_contacts.clear();
    m_loadedFor.clear();
    if (m_ports.closeStaging)
        m_ports.closeStaging();
    Future<void> emptied = m_store->wipe();
    co_await emptied;
    notifyContactsUpdated();
}

} // namespace pellum::contact
