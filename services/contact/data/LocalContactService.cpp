/*
 * Holds the current workspace's contacts in memory and refills that copy from the local database
 * after writes, syncs and workspace changes. A write goes to the store first, then the copy is
 * reloaded, and then a sync starts that the writer does not wait for. Syncs are shared through one
 * future, so callers for the same workspace join the running one, while a sync for another
 * workspace is queued behind it. A reload lands only if the workspace and the wipe count are the
 * same as when it began. Most failures around syncing, lookups and device access are logged and
 * turned into an empty or false answer, while reloads and direct stores pass theirs on.
 */
#include "services/contact/data/LocalContactService.h"

#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/CountriesUtil.h"
#include "services/contact/data/LocalContactStore.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/contact/utils/PhoneText.h"
#include "services/database/Connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>
#include <memory>

namespace pellum::contact {

namespace local_contacts {

// Only identifiers of this scheme take part in matching bridge contacts against the phone book.
const QLatin1String kTel("tel");
//! The key the book registers its workspace and user callbacks under.
const std::string kCallbackKey = "contact_service";

//! \a line with the tag every contact sync line carries.
QString tagged(const QString& line)
{
    return line + QStringLiteral(" - contact_sync_v2");
}

// Callers pass std::current_exception() from inside a catch block and then carry on with a
// fallback.
void warn(const char* line, const std::exception_ptr& error)
{
    qCWarning(lcContacts).noquote() << logging::text(tagged(QString::fromLatin1(line)).toStdString(), error);
}

//! The identifiers of \a given that are not blank, that no contact of \a loaded holds and
//! that repeat none accepted before them, trimmed and not primary.
std::vector<ContactIdentifier> freshIdentifiers(const std::vector<ContactIdentifier>& given,
                                                const std::vector<SupabaseContact>& loaded)
{
    std::vector<ContactIdentifier> accepted;
    const auto same = [](const ContactIdentifier& candidate) {
        // The inner lambda keeps a reference to the candidate, so it must not outlive the loop
        // turn that made it.
        return [&candidate](const ContactIdentifier& other) { return ContactService::sameIdentifier(other, candidate); };
    };
    for (const ContactIdentifier& identifier : given) {
        if (identifier.value.trimmed().isEmpty())
            continue;
        // Every loaded contact is searched, not just the one that would receive the identifier, so
        // a number held by one contact is not added to a second.
        const bool held = std::any_of(loaded.begin(), loaded.end(), [&](const SupabaseContact& contact) {
            return std::any_of(contact.identifiers.begin(), contact.identifiers.end(), same(identifier));
        });
        // If the same new number is given twice, the first goes into accepted and the second is
        // dropped here.
        if (held || std::any_of(accepted.begin(), accepted.end(), same(identifier)))
            continue;
        accepted.push_back({identifier.scheme, identifier.value.trimmed(), false});
    }
    return accepted;
}

// Phone-book and bridge ids come from different tables and may be equal in the merged list;
// fromBridge tells the two kinds apart.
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

// A contact without a name gets the empty key and so sorts before all named ones.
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
    // Only the key is compared, so contacts with equal names keep their incoming order. For "bea",
    // "Al", "al" the keys are (bea,0), (al,1), (al,2), which gives "Al", "al", "bea".
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Contact> sorted;
    sorted.reserve(contacts.size());
    // Each index occurs once in keys, so no contact is moved from twice.
    for (const auto& key : keys)
        sorted.push_back(std::move(contacts[key.second]));
    contacts = std::move(sorted);
}

} // namespace local_contacts

using namespace local_contacts;

// m_ports is declared before m_store and is therefore filled first; the store's ports are copied
// from the member because the parameter has already been moved from. Swapping the two declarations
// would hand the store empty ports.
LocalContactService::LocalContactService(LocalContactPorts ports)
    : lifecycle::Wipe("ContactService"), m_ports(std::move(ports)),
      m_store(std::make_unique<LocalContactStore>(
          LocalContactStorePorts{m_ports.connection, m_ports.inWriteTurn, m_ports.nowMillis}))
{
}

// Defined here because the header only forward-declares LocalContactStore, and unique_ptr needs
// the complete type to delete it.
LocalContactService::~LocalContactService() = default;

// Never waits: when the copy belongs to another workspace, or a wipe has cleared it, the answer is
// empty and a reload is started. Views get the contacts by asking again once the update callbacks
// fire.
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

// A loaded contact wins over a staged one with the same uid.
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

// Reached from const reads, hence the const_cast. Repeated reads during a running reload start no
// further one; direct calls of reload() do not check the flag.
void LocalContactService::reloadWhenStale() const
{
    if (m_reloading)
        return;
    async::detach(const_cast<LocalContactService*>(this)->reload(), "ContactService: reload");
}

void LocalContactService::registerHooks()
{
    m_hooksRegistered = true;
    // The workspace callback hands back the reload's future so that the workspace service can wait
    // for it; the user callback returns at once.
    if (m_ports.onWorkspaceChanged)
        m_ports.onWorkspaceChanged(kCallbackKey, [this] { return reload(); });
    if (m_ports.onUserChanged)
        m_ports.onUserChanged(kCallbackKey, [this] { userChanged(); });
}

// The update callbacks run after each reload that did not fail, even when doReload() discarded its
// rows. On failure they are skipped and the exception goes to the caller.
Future<void> LocalContactService::reload()
{
    // A sign-out replaced the workspace and user services, which hold no hooks of the book:
    // the first reload after it registers them with their successors.
    if (!m_hooksRegistered && isInitialized())
        registerHooks();
    m_reloading = true;
    try {
        Future<void> loading = doReload();
        co_await loading;
    } catch (...) {
        // Left set, the flag would keep reloadWhenStale() from starting another reload after a
        // failed one.
        m_reloading = false;
        throw;
    }
    m_reloading = false;
    notifyContactsUpdated();
}

// Takes the workspace and wipe count before the read and compares them after it. If workspace A is
// being read and the user moves to B meanwhile, A's rows arrive, A differs from B, and they are
// dropped. Without a workspace nothing is read and the copy becomes empty.
Future<void> LocalContactService::doReload()
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    const std::uint64_t wipes = m_wipes;
    std::vector<SupabaseContact> loaded;
    if (!workspace.isEmpty()) {
        Future<std::vector<SupabaseContact>> reading = m_store->getAllByOrg(workspace);
        std::vector<SupabaseContact> rows = co_await reading;
        // Contacts deleted on this device stay in the table but do not enter the in-memory copy.
        for (SupabaseContact& row : rows)
            if (!row.deletedLocally)
                loaded.push_back(std::move(row));
        sortByName(loaded);
    }
    // The workspace may have changed, or the tables been emptied, while the rows were read;
    // the next read catches up.
    if (wipes != m_wipes || workspace != (m_ports.workspaceUid ? m_ports.workspaceUid() : QString()))
        co_return;
    // Both members change with no suspension between them, so m_contacts always matches
    // m_loadedFor.
    m_contacts = std::move(loaded);
    m_loadedFor = workspace;
}

// Returns once the contact is stored and the copy reloaded, so the caller sees it without waiting
// for the sync.
Future<void> LocalContactService::upsertSupabaseContact(SupabaseContact contact)
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    if (workspace.isEmpty())
        throw StateError("no current workspace, so the contact cannot be stored");
    if (contact.uid.trimmed().isEmpty())
        throw ArgumentError("a workspace contact needs a uid");
    // Whatever workspace the caller set is replaced. The store compares this value with the row
    // already held under the uid and throws if they differ.
    contact.orgUid = workspace;
    // This fills in a creator only where none is given; for a uid already stored with a creator,
    // the store keeps that one.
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

// Suppose A's sync runs and B becomes current: the first call for B queues a sync behind A's and
// stores that future in m_syncing, and further calls for B join it. m_syncingFor must change
// together with m_syncing, or later calls would join the wrong sync.
Future<bool> LocalContactService::syncContacts()
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    if (m_syncing && !m_syncing->isReady()) {
        if (m_syncingFor == workspace)
            return *m_syncing;
        // The running sync is of the workspace left before: this one's follows it.
        m_syncing = runSyncAfter(*m_syncing);
    } else {
        m_syncing = runSync();
    }
    m_syncingFor = workspace;
    return *m_syncing;
}

// Takes the future by value, since m_syncing is overwritten with this coroutine's own future while
// it still waits for the old one.
Future<bool> LocalContactService::runSyncAfter(Future<bool> running)
{
    try {
        co_await running;
    } catch (...) {
        // runSync() answers false rather than failing; nothing to add here.
    }
    // The workspace is read when this sync starts, not when it was asked for.
    Future<bool> next = runSync();
    co_return co_await next;
}

void LocalContactService::workspaceSwitched()
{
    async::detach(syncContacts(), "ContactService: sync after a workspace switch");
}

// False means no workspace, no sync port, nothing changed or a failure; callers cannot tell these
// apart.
Future<bool> LocalContactService::runSync()
{
    const QString workspace = m_ports.workspaceUid ? m_ports.workspaceUid() : QString();
    if (workspace.isEmpty() || !m_ports.coreSync)
        co_return false;
    bool changed = false;
    try {
        // The list has to be there before the region is resolved, because the region is checked
        // against it. A failed load is logged inside and the sync goes on.
        Future<void> countries = countriesLoaded("ContactService: country list unavailable");
        co_await countries;
        const ResolvedRegion region = resolveRegion();
        qCInfo(lcContacts).noquote() << tagged("Contact sync started org=" + workspace + " region=" + region.code
                                               + " source=" + region.label);
        Future<bool> synced = m_ports.coreSync(workspace, region.code);
        changed = co_await synced;
        // Recorded only after the core has answered, so a failed sync leaves the earlier region in
        // place for userChanged() to compare with.
        m_lastSyncedRegion = region.code;
        if (changed) {
            // Still inside the try block, so a failed reload also ends as a logged false.
            Future<void> reloading = reload();
            co_await reloading;
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        warn("ContactService: contact sync failed", error);
        ErrorReporting::captureException(error);
        co_return false;
    }
    co_return changed;
}

// Merges two sources into one list, leaving out bridge contacts whose telephone digits already
// occur in the phone book.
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
                // A number that yields no digits is left out; otherwise the empty text would match
                // every bridge number that yields none either.
                if (!digits.isEmpty())
                    bookDigits.insert(digits);
            }
    merged.reserve(merged.size() + bridge.size());
    for (MatrixContact& contact : bridge) {
        // One matching number is enough. A bridge contact without telephone identifiers never
        // matches and is therefore kept.
        const bool known = std::any_of(contact.identifiers.begin(), contact.identifiers.end(),
                                       [&bookDigits](const ContactIdentifier& identifier) {
                                           return identifier.scheme == kTel
                                                  && bookDigits.contains(utils::CountriesUtil::digitsOf(identifier.value));
                                       });
        // A known bridge contact is left out whole; its other identifiers are not added to the
        // phone-book entry.
        if (!known)
            merged.push_back(bridgeEntry(std::move(contact)));
    }
    // The sort is stable, so for equal names phone-book entries stay ahead of bridge ones.
    sortByName(merged);
    co_return merged;
}

// A failed lookup looks the same to the caller as no match: an empty list.
Future<std::vector<PhonebookContact>> LocalContactService::phonebookEntriesFor(QString scheme, QString value)
{
    std::vector<PhonebookContact> found;
    try {
        Future<std::vector<PhonebookContact>> reading = m_store->phonebookByIdentifier(scheme, value);
        found = co_await reading;
    } catch (...) {
        warn("ContactService: phone book lookup failed", std::current_exception());
        found.clear();
    }
    co_return found;
}

// Each contact is stored in its own transaction, so if one fails the exception reaches the caller
// while those stored before it remain. Contacts whose uid is already in the table are left as they
// are and do not count as inserted.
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

// A failure in prepare is logged and passed over, but a failed first reload fails the start. The
// sync and the phone-book access run on after this returns.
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
    // Registered before the first load so that a workspace change during that load is noticed.
    registerHooks();
    Future<void> loading = reload();
    co_await loading;
    async::detach(syncContacts(), "ContactService: initial contact sync");
    async::detach(ensureDeviceAccess(true), "ContactService: phone book access");
}

// Does nothing if the book is already open or a part of the port is unset.
Future<void> LocalContactService::ensureDeviceAccess(bool prompt)
{
    const PhoneBookAccess& book = m_ports.phoneBook;
    if (!book.isOpen || !book.permission || !book.open || book.isOpen())
        co_return;
    bool opened = false;
    try {
        Future<corelink::host::PermissionStatus> asking = book.permission(prompt);
        const corelink::host::PermissionStatus status = co_await asking;
        if (status != corelink::host::PermissionStatus::authorised && status != corelink::host::PermissionStatus::limited) {
            qCInfo(lcContacts).noquote() << tagged("Phone book access not usable: " + corelink::host::toString(status));
            co_return;
        }
        // A sync that started before the book opened pulled no phone book: the next one does.
        const bool syncedWithout = m_syncing && !m_syncing->isReady();
        Future<void> opening = book.open();
        co_await opening;
        opened = true;
        // Waiting for the older sync to end makes the syncContacts() below start a new one instead
        // of joining the one that began without the phone book.
        if (syncedWithout) {
            Future<bool> running = *m_syncing;
            co_await running;
        }
    } catch (...) {
        warn("ContactService: phone book access failed", std::current_exception());
    }
    // opened is set right after the book opens, so an exception thrown later in the block still
    // leads to the sync.
    if (!opened)
        co_return;
    Future<bool> synced = syncContacts();
    co_await synced;
}

// The contact:: qualifier picks the free function; without it the member would be looked up
// instead. Each call also updates PhoneText's region, which makes even a plain query of the region
// a write to shared state.
ResolvedRegion LocalContactService::resolveRegion()
{
    ResolvedRegion resolved = contact::resolveRegion(m_ports.regionSources);
    PhoneText::setRegion(resolved.code);
    return resolved;
}

// failureLine is used after a suspension, so it has to outlive the coroutine; callers pass string
// literals.
Future<void> LocalContactService::countriesLoaded(const char* failureLine)
{
    if (!m_ports.loadCountries)
        co_return;
    try {
        Future<void> loading = m_ports.loadCountries();
        co_await loading;
    } catch (...) {
        warn(failureLine, std::current_exception());
    }
}

// If the last sync used "DE" and the sources now give "US", a sync starts so that numbers are read
// anew. Before any sync has reached the core nothing is compared, and resolveRegion() is not
// called at all.
void LocalContactService::userChanged()
{
    if (m_lastSyncedRegion && resolveRegion().code != *m_lastSyncedRegion)
        async::detach(syncContacts(), "ContactService: sync after a region change");
}

// The region is resolved, and set for PhoneText, even when no normaliser is given and the answer
// is none.
Future<std::optional<QString>> LocalContactService::normalisePhone(QString phone)
{
    std::optional<QString> normalised;
    try {
        Future<void> countries = countriesLoaded("ContactService: country list unavailable");
        co_await countries;
        const ResolvedRegion region = resolveRegion();
        if (m_ports.coreNormalise) {
            Future<std::optional<QString>> asking = m_ports.coreNormalise(std::move(phone), region.code);
            normalised = co_await asking;
        }
    } catch (...) {
        warn("ContactService: normalising a phone number failed", std::current_exception());
        normalised.reset();
    }
    co_return normalised;
}

std::vector<SupabaseContact>
LocalContactService::withAdditions(const std::map<QString, std::vector<ContactIdentifier>>& additions) const
{
    // If the current workspace is not loaded this list is empty, and so no addition applies.
    const std::vector<SupabaseContact> loaded = contacts();
    std::vector<SupabaseContact> changed;
    for (const auto& [uid, identifiers] : additions) {
        const auto held = std::find_if(loaded.begin(), loaded.end(), [&uid](const SupabaseContact& c) { return c.uid == uid; });
        if (held == loaded.end() || held->deletedLocally)
            continue;
        std::vector<ContactIdentifier> fresh = freshIdentifiers(identifiers, loaded);
        if (fresh.empty())
            continue;
        // Works on a copy: m_contacts changes only when the stored contact is reloaded.
        SupabaseContact copy = *held;
        copy.identifiers.insert(copy.identifiers.end(), fresh.begin(), fresh.end());
        changed.push_back(std::move(copy));
    }
    return changed;
}

Future<void> LocalContactService::appendIdentifiers(std::map<QString, std::vector<ContactIdentifier>> additions)
{
    if (additions.empty())
        co_return;
    try {
        // What the sync brings in may hold some of them already.
        Future<bool> synced = syncContacts();
        co_await synced;
        // Computed after the sync, against the contacts it may have reloaded. Each store then
        // reloads the book again and asks for a sync, which joins one already running.
        for (SupabaseContact& contact : withAdditions(additions)) {
            Future<void> storing = upsertSupabaseContact(std::move(contact));
            co_await storing;
        }
    } catch (...) {
        warn("ContactService: adding identifiers to a contact failed", std::current_exception());
    }
}

// staging is held by reference across the writes, so the caller must keep it alive until the
// future is done.
Future<void> LocalContactService::materialiseStaged(RunContactStaging& staging, std::vector<QString> contactUids,
                                                    QString originRecord)
{
    std::vector<QString> distinct;
    std::vector<SupabaseContact> staged;
    for (const QString& uid : contactUids) {
        // A uid named twice is handled once, and the first mention sets the order.
        if (std::find(distinct.begin(), distinct.end(), uid) != distinct.end())
            continue;
        distinct.push_back(uid);
        if (std::optional<SupabaseContact> held = staging.stagedByUid(uid))
            staged.push_back(std::move(*held));
    }
    const std::vector<SupabaseContact> updated = withAdditions(staging.takeAdditions(distinct));
    if (staged.empty() && updated.empty())
        co_return;

    QString creator;
    // Failing to learn the user must not stop the save; the contacts are then stored without a new
    // creator.
    try {
        creator = m_ports.userId ? m_ports.userId() : QString();
    } catch (...) {
        creator.clear();
    }
    std::vector<QString> written;
    for (SupabaseContact& contact : staged) {
        // The uid is noted here because the contact is moved into the store below.
        written.push_back(contact.uid);
        if (contact.orgUid.isEmpty())
            contact.orgUid = staging.workspaceUid();
        if ((!contact.createdBy || contact.createdBy->isEmpty()) && !creator.isEmpty())
            contact.createdBy = creator;
        contact.source = QStringLiteral("ai");
        if ((!contact.originRecord || contact.originRecord->isEmpty()) && !originRecord.isEmpty())
            contact.originRecord = originRecord;
        // Goes straight to the store, not through upsertSupabaseContact(), which would reload and
        // sync once per contact. contactsWritten() does both once for the whole batch.
        Future<std::int64_t> storing = m_store->upsertWithIdentifiers(std::move(contact));
        co_await storing;
    }
    // These contacts were loaded before, so their source and origin record stay as they are; only
    // identifiers were added.
    for (SupabaseContact contact : updated) {
        Future<std::int64_t> storing = m_store->upsertWithIdentifiers(std::move(contact));
        co_await storing;
    }
    // Reached only when all writes succeeded. If one throws, no staged contact is marked committed
    // and contactsWritten() has nothing new to do.
    staging.markCommitted(written);
    m_contactsWritten = true;
}

Future<void> LocalContactService::contactsWritten()
{
    if (!m_contactsWritten)
        co_return;
    // Cleared before the reload suspends, so contacts written meanwhile set it again and get a
    // reload of their own.
    m_contactsWritten = false;
    Future<void> reloading = reload();
    co_await reloading;
    async::detach(syncContacts(), "ContactService: sync after staged contacts were written");
}

// The memory is cleared before the first suspension, so no reader sees old contacts while the
// tables are being emptied.
Future<void> LocalContactService::onWipe()
{
    // Makes a reload that is still reading drop its rows instead of bringing wiped contacts back.
    ++m_wipes;
    m_hooksRegistered = false;
    m_lastSyncedRegion.reset();
    m_contactsWritten = false;
    m_contacts.clear();
    m_loadedFor.clear();
    if (m_ports.closeStaging)
        m_ports.closeStaging();
    Future<void> emptied = m_store->wipe();
    co_await emptied;
    // Comes last: a callback that asks for contacts finds nothing loaded and may start a reload,
    // which should read the emptied tables.
    notifyContactsUpdated();
}

} // namespace pellum::contact
