/*
 * Builds a stored "Flats" collection, a collection service over it and the drafting lookups on
 * top, then hands out resolver dependencies that use them. Set-up stores the collection before it
 * replaces the contacts lookup and starts the service, and creates the lookups last because they
 * take the service; tear-down goes the other way. The selected workspace, the contact list and the
 * staging area are shared rather than copied, so a test can change them after set-up and the next
 * query sees it.
 */
#include "DraftLookupsStore.h"

#include "DraftingFixtures.h"

#include "core/errors/Errors.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/service/CollectionService.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/LocationResolver.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::dorvik::test {

using collection::CollectionRepository;
using collection::CollectionService;

namespace draft_lookups_store {

//! The workspace contacts, then the staged ones.
class StoreContacts final : public collection::ContactsLookup
{
public:
    StoreContacts(std::shared_ptr<std::vector<collection::ContactEntry>> workspace,
                  std::shared_ptr<FakeContactStaging> staging)
        : m_workspace(std::move(workspace)), m_staging(std::move(staging))
    {
    }
    // A workspace contact wins over a staged one with the same uid. A staged contact without a
    // name is shown under its uid: uid "c-9" with no name gives an entry labelled "c-9" whose own
    // name stays empty.
    std::optional<collection::ContactEntry> contactByUid(const QString& uid) const override
    {
        for (const collection::ContactEntry& contact : *m_workspace)
            if (contact.uid == uid)
                return contact;
        for (const contact::SupabaseContact& staged : m_staging->staged)
            if (staged.uid == uid)
                return collection::ContactEntry{staged.uid, staged.name.value_or(staged.uid), staged.name, {}};
        return std::nullopt;
    }
    // Lists the workspace contacts alone; a staged contact can be reached by uid but does not
    // appear here.
    std::vector<collection::ContactEntry> contacts() const override { return *m_workspace; }

private:
    std::shared_ptr<std::vector<collection::ContactEntry>> m_workspace;
    std::shared_ptr<FakeContactStaging> m_staging;
};

} // namespace draft_lookups_store

void DraftLookupsStore::SetUp()
{
    CollectionStoreTest::SetUp();
    // A fatal assertion in the base set-up ends only that function, so it has to be checked before
    // the store is used.
    if (HasFatalFailure())
        return;
    const Json stages = Json::parse(R"({"options":[{"uid":"s-open","label":"Open","value":"Open"},
        {"uid":"s-let","label":"Let","value":"Let"}]})");
    m_flats = collectionOf("flats", "Flats",
                           {{"text", "Title", Json::parse(R"({"unique": true})")},
                            {"status", "Stage", stages},
                            {"contact", "Landlord"},
                            {"multi_contact", "Viewers"},
                            {"file", "Photos", Json::parse(R"({"fileType":"image","multiple":true})")},
                            {"number", "Rooms"}},
                           0);
    storeCollection(*m_flats);
    // The lookup holds the same contact vector and staging object as the fixture, so contacts
    // added after set-up are found without replacing it again.
    m_environment->change([this](collection::CollectionEnvironment& environment) {
        environment.contacts = std::make_shared<draft_lookups_store::StoreContacts>(m_workspaceContacts, m_staging);
    });
    // An existing repository is dropped before the service is set up with this fixture's own
    // collaborators.
    if (objects().hasRepository())
        objects().repository().reset();
    CollectionRepository::Collaborators base;
    // Reads the member at each call, which lets selectWorkspace take effect on a service that is
    // already running.
    base.currentOrganisation = [this] { return m_workspace; };
    useService(pellum::test::testServicePorts(m_registered),
               pellum::test::testServiceCollaborators(base, m_organisations, objects()));
    m_lookups = std::make_unique<CollectionDraftLookups>(objects().service());
}

void DraftLookupsStore::TearDown()
{
    // Waiting work gets its turn while the lookups and the service still exist. The lookups then
    // go before the service they were built on; after a set-up that stopped early they are null
    // and the reset does nothing.
    pellum::test::settle();
    m_lookups.reset();
    if (objects().hasService())
        objects().service().reset();
    CollectionStoreTest::TearDown();
}

void DraftLookupsStore::addWorkspaceContact(const QString& uid, const QString& name)
{
    m_workspaceContacts->push_back({uid, name, name, {}});
}

collection::SchemaFieldPtr DraftLookupsStore::field(const std::string& key) const
{
    return fieldNamed(*m_flats, key);
}

// Returns the data rather than a record so that a test can change it before making one. For
// example, flatData("gone", 60) is titled "Flat gone", with 60 as both its creation and its change
// time.
collection::Record::Make DraftLookupsStore::flatData(const std::string& uid, std::int64_t changedAt) const
{
    collection::Record::Make make;
    make.collection = m_flats->uid();
    make.uid = QString::fromStdString(uid);
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = true;
    make.createdAt = pellum::test::at(changedAt);
    make.updatedAt = pellum::test::at(changedAt);
    make.values = {textValue(field("title"), uid, "Flat " + uid)};
    return make;
}

const collection::Record& DraftLookupsStore::keep(collection::Record record)
{
    // Each record has its own allocation, so the returned reference stays valid when the vector
    // grows.
    m_kept.push_back(std::make_unique<collection::Record>(std::move(record)));
    return *m_kept.back();
}

collection::RecordChat DraftLookupsStore::chatOf(const std::string& room, const std::string& event)
{
    collection::RecordChat chat;
    chat.roomId = QString::fromStdString(room);
    chat.eventId = QString::fromStdString(event);
    return chat;
}

DraftBatchResolver::Deps DraftLookupsStore::resolverDeps()
{
    DraftBatchResolver::Deps deps;
    deps.locations = std::make_shared<LocationResolver>(nullptr, [](const QUrl&) { return std::optional<location::Coordinates>(); });
    // An attachment fetch fails its future with the event id, so a test that reaches this point by
    // accident says which message caused it.
    deps.attachments = std::make_shared<AttachmentResolver>([](chat::ChatEventPtr event) {
        return Future<FetchedFile>::failed(
            std::make_exception_ptr(StateError("no fetch in this test: " + event->id().toStdString())));
    });
    // The deleter does nothing because the fixture owns the lookups. The pointer is therefore good
    // only until TearDown resets them, and a resolver destroyed later does not free them again.
    deps.lookups = std::shared_ptr<DraftLookups>(m_lookups.get(), [](DraftLookups*) {});
    deps.environment = m_environment->shared();
    // With no marks, rec-oak is shown as "[record rec-oak]"; each mark adds a dot and its text
    // before the closing bracket.
    deps.render = [](const collection::Record& record, const collection::Collection&,
                     const std::vector<std::string>& marks) {
        std::string out = "[record " + record.uid().toStdString();
        for (const std::string& mark : marks)
            out += " · " + mark;
        return out + "]";
    };
    deps.fileRunsBeside = [](const std::vector<chat::ChatEventPtr>&, const QString&) { return std::vector<FileRun>(); };
    deps.isFile = [](const chat::ChatEvent& event) {
        return event.contentType() == chat::ChatContentType::image || event.contentType() == chat::ChatContentType::file;
    };
    deps.now = [] { return utils::Instant{std::chrono::milliseconds(1767700000000)}; };
    return deps;
}

} // namespace pellum::dorvik::test
