// The program's extraction sessions: the launcher's ports and the runner of each chunk
// over the program's services.
#include "app/bindings/ExtractionSessionBindings.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"

#include "app/startup/ExtractionWiring.h"
#include "core/async/Async.h"
#include "core/async/Sources.h"
#include "core/errors/Errors.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/contact/data/CommittedContact.h"
#include "services/contact/service/ContactService.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/CollectionDraftLookups.h"
#include "services/dorvik/drafting/LocationResolver.h"
#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/dorvik/varnel/ChatDraftRoute.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/services/DorvikService.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "services/extraction/runner/ExtractionCarryIn.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/runner/FileRuns.h"
#include "services/extraction/runner/MediaExpander.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/extraction/session/ExtractionLauncher.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/location/service/LocationService.h"
#include "services/location/service/MapLinkResolver.h"
#include "services/organisation/service/OrganisationAiContextService.h"
#include "services/organisation/service/OrganisationService.h"

namespace pellum::app {

namespace extraction_session_bindings {

//! The program's chat engine and collection wiring the sessions read; both outlive the
//! launcher and every port made over them.
struct Reach
{
    // A Reach is copied by value into the ports, so it holds plain pointers. The accessors
    // dereference this one and the next without a check, so both must be set wherever a Reach is
    // built. The map-link resolver may stay null, as programRecordLookups leaves it.
    ChatWiring* chatWiring = nullptr;
    CollectionWiring* collectionWiring = nullptr;
    //! The resolver of short map links rendering reads; none resolves no short link.
    location::MapLinkResolver* mapLinks = nullptr;

    ChatWiring& wiring() const { return *chatWiring; }
    chat::ChatService& chats() const { return chatWiring->service(); }
    CollectionWiring& collections() const { return *collectionWiring; }
    // Asked of the wiring on each call and not kept in the struct, so a port made early still uses
    // the repository the wiring gives when the port runs.
    extraction::ExtractionRepository& repository() const { return collectionWiring->extraction().repository(); }
    extraction::ExtractionService& service() const { return collectionWiring->extraction().service(); }

    //! The current workspace's name; empty without one.
    QString currentWorkspaceName() const
    {
        const organisation::OrganisationService& workspaces = collections().accounts().workspaces();
        // The current organisation is read only after the check that there is one.
        return workspaces.hasCurrentOrganisation() ? workspaces.currentOrganisation().name : QString();
    }
};

using extraction::ExtractionRepository;
using extraction::ExtractionService;

//! A contact drafting staged, as a commit sends it.
class RunStagedContact final : public extraction::StagedContact
{
public:
    // Keeps its own copy of the contact, so the commit data can still be built after the staging
    // area has changed or been closed.
    explicit RunStagedContact(contact::SupabaseContact contact) : m_contact(std::move(contact)) {}
    QString uid() const override { return m_contact.uid; }
    extraction::Json commitJson(const QString& originRecord) const override
    {
        // The namespace must be written out: inside this method a plain `commitJson` would find
        // the member itself, which hides the free function that takes a contact.
        return contact::commitJson(m_contact, originRecord);
    }

private:
    contact::SupabaseContact m_contact;
};

//! The commit side of a session's staging area: the staged contacts the committed
//! records name, their move to the committed ones, and the identifiers queued for stored
//! contacts, handed to the contact book.
class RunStagingCommits final : public extraction::ContactStaging
{
public:
    RunStagingCommits(std::shared_ptr<contact::RunContactStaging> area, contact::ContactService& contacts)
        : m_area(std::move(area)), m_contacts(contacts)
    {
    }

    // Pairs each staged contact with the first record that names it, in the order the records are
    // given. With record A naming c1 and c2, record B naming c2 and c3, and c3 not staged, the
    // result is c1 from A and c2 from A. Contacts that are not staged are left out, so the list
    // may be empty.
    std::vector<extraction::AiCommitContact> referencedBy(const std::vector<collection::Record>& records) const override
    {
        std::vector<extraction::AiCommitContact> out;
        QSet<QString> seen;
        for (const collection::Record& record : records) {
            for (const QString& uid : collection::CollectionService::referencedContactUids(record)) {
                if (seen.contains(uid))
                    continue;
                // Marked before the staging area is asked, so a uid that is not staged is also
                // looked up just once, however many records name it.
                seen.insert(uid);
                if (const std::optional<contact::SupabaseContact> staged = m_area->stagedByUid(uid))
                    out.push_back({std::make_shared<const RunStagedContact>(*staged), record.uid()});
            }
        }
        return out;
    }
    void markCommitted(const QStringList& contactUids) override
    {
        m_area->markCommitted(std::vector<QString>(contactUids.begin(), contactUids.end()));
    }
    // Takes the queued identifiers out of the area and appends them in detached work, so the
    // commit neither waits for the contact book nor learns from this call whether the append
    // succeeded. With nothing queued no work is started.
    void storeQueuedIdentifiers(const QSet<QString>& contactUids) override
    {
        std::map<QString, std::vector<contact::ContactIdentifier>> queued =
            m_area->takeAdditions(std::vector<QString>(contactUids.begin(), contactUids.end()));
        if (!queued.empty())
            async::detach(m_contacts.appendIdentifiers(std::move(queued)), "ContactService: identifiers after a commit");
    }

private:
    // Shared with the drafting side and with the function that closes the area: what drafting
    // stages must be found here at commit time, so all of them have to hold the same object.
    std::shared_ptr<contact::RunContactStaging> m_area;
    contact::ContactService& m_contacts;
};

//! The record lookups of drafting and the agent's record search over the collection
//! service, among the signed-in user's reviewed records and own drafts. The ranking is
//! made of the same page look-ups (`dorvik::rankByFetches`); the lookups outlive the
//! runner's calls.
class CollectionRecordLookups final : public dorvik::RecordLookups
{
public:
    explicit CollectionRecordLookups(Reach r) : r(r) {}

    Future<std::vector<dorvik::RankedRecord>> findRanked(collection::Collection collection,
                                                         std::optional<utils::Instant> date, std::optional<double> number,
                                                         std::optional<QString> query) override
    {
        // Without a collection service the look-ups answer at once with an empty result and not
        // with an error, so a caller cannot tell this from a collection without matches. The check
        // comes first in each of the methods that reach the service, here and below.
        if (!r.collections().hasService())
            return Future<std::vector<dorvik::RankedRecord>>::ready({});
        return dorvik::rankByFetches(*this, std::move(collection), date, number, std::move(query));
    }
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection collection,
                                                         std::vector<collection::FieldValuePtr> filters,
                                                         std::optional<QString> textQuery, int offset, int limit) override
    {
        if (!r.collections().hasService())
            return Future<std::vector<collection::Record>>::ready({});
        // fetchRecords and countRecords both build their query through queryOf, so that a count
        // and the pages it belongs to cover the same records. Only the page and the order are
        // added here; a new filter belongs in queryOf.
        collection::EntityQuery query = queryOf(collection, std::move(filters), std::move(textQuery));
        query.offset = offset;
        query.limit = limit;
        // Nearest the first location filter first; without one the newest first.
        query.sort = collection::EntitySort::nearby;
        return r.collections().service().getEntities(std::move(query));
    }
    Future<int> countRecords(collection::Collection collection, std::vector<collection::FieldValuePtr> filters,
                             std::optional<QString> textQuery) override
    {
        if (!r.collections().hasService())
            return Future<int>::ready(0);
        return r.collections().service().countEntities(
            queryOf(collection, std::move(filters), std::move(textQuery)));
    }
    Future<std::map<QString, int>> countPins(collection::Collection collection,
                                             std::vector<collection::SchemaFieldPtr> locationFields) override
    {
        if (!r.collections().hasService())
            return Future<std::map<QString, int>>::ready({});
        QStringList uids;
        // Null entries in the field list are skipped, so the service is asked for the remaining
        // fields only.
        for (const collection::SchemaFieldPtr& field : locationFields) {
            if (field)
                uids << field->uid();
        }
        auto& service = r.collections().service();
        // The count is started here and just its future goes to pinCounts, a static coroutine,
        // which therefore keeps no reference to this object or its arguments while it waits.
        return pinCounts(service.countPositioned(collection.uid(), std::move(uids), service.mine()));
    }

private:
    static Future<std::map<QString, int>> pinCounts(Future<QHash<QString, int>> counting)
    {
        const QHash<QString, int> counts = co_await counting;
        // Copies the hash into the ordered map the interface asks for. A field the service
        // returned no entry for stays absent and is not filled in as 0.
        std::map<QString, int> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = it.value();
        co_return out;
    }

    collection::EntityQuery queryOf(const collection::Collection& collection,
                                           std::vector<collection::FieldValuePtr> filters,
                                           std::optional<QString> textQuery)
    {
        // The collection service sets the current workspace.
        collection::EntityQuery query;
        query.scope = r.collections().service().mine();
        query.entityTypeUids = QStringList{collection.uid()};
        query.fieldFilters = std::move(filters);
        query.textQuery = std::move(textQuery);
        return query;
    }

    Reach r;
};

// Hands out the coverage table only after the repository's initialize() has finished. That call is
// made on every request, so this relies on it being repeatable. The pointer belongs to the
// repository: the caller must not delete it or use it after the repository is gone.
Future<extraction::ExtractionCoverageDataAccess*> readyCoverage(Reach r)
{
    ExtractionRepository& extractions = r.repository();
    Future<void> started = extractions.initialize();
    co_await started;
    co_return &extractions.local().coverage();
}

// Follows the same order as readyCoverage, and the same ownership holds for the room-state table
// it returns.
Future<extraction::ExtractionRoomStateDataAccess*> readyStates(Reach r)
{
    ExtractionRepository& extractions = r.repository();
    Future<void> started = extractions.initialize();
    co_await started;
    co_return &extractions.local().roomStates();
}

extraction::ExtractionScopeStores scopeStores(Reach r)
{
    // Passes on the two wirings and drops the map-link resolver, which the stores do not use.
    // There is no endless recursion although programScopeStores refers back to this namespace: it
    // only builds functions, and they run later.
    return programScopeStores(*r.chatWiring, *r.collectionWiring);
}

} // namespace extraction_session_bindings

std::shared_ptr<dorvik::RecordLookups> programRecordLookups(ChatWiring& chats, CollectionWiring& collections)
{
    // No map-link resolver is given, because CollectionRecordLookups goes through the collection
    // wiring alone.
    return std::make_shared<extraction_session_bindings::CollectionRecordLookups>(
        extraction_session_bindings::Reach{&chats, &collections});
}

extraction::ExtractionScopeStores programScopeStores(ChatWiring& chats, CollectionWiring& collections)
{
    namespace esb = extraction_session_bindings;
    const esb::Reach r{&chats, &collections};
    // The functions capture `r` by value, since the stores outlive this call. The written return
    // types are needed: a lambda's deduced return type drops the reference, so the service and the
    // repository would be returned by value and not as the shared objects.
    return {[r] { return esb::readyCoverage(r); },
            extraction::ExtractionScopeStores::chatEvents(
                [r]() -> chat::ChatService& { return r.chats(); },
                [r]() -> chat::ChatRepository& { return r.wiring().repository(); })};
}

namespace extraction_session_bindings {

// Room and ids are taken by value because this is a coroutine: its parameters live in its frame
// across each wait, while a reference could point at a caller's variable that is already gone.
// Keep this when changing the signatures of the coroutines here.
Future<std::vector<chat::ChatEvent>> eventsByIds(Reach r, QString room, std::vector<QString> ids)
{
    Future<chat::ChatEventDataAccess*> opening = scopeStores(r).events();
    chat::ChatEventDataAccess* events = co_await opening;
    Future<std::vector<chat::ChatEvent>> reading =
        events->getEventsByIds(std::move(room), QStringList(ids.begin(), ids.end()));
    co_return co_await reading;
}

Future<std::optional<extraction::ExtractionRoomState>> stateOf(Reach r, QString room, QString collection)
{
    Future<extraction::ExtractionRoomStateDataAccess*> opening = readyStates(r);
    extraction::ExtractionRoomStateDataAccess* states = co_await opening;
    // statesIn yields a look-up function, called at once for this one pair of room and collection.
    // The optional result is handed on as it is, so a pair without a state reaches the caller as
    // nullopt.
    Future<std::optional<extraction::ExtractionRoomState>> reading =
        extraction::ExtractionCarryIn::statesIn(*states)(room, collection);
    co_return co_await reading;
}

Future<QString> carryIn(Reach r, extraction::ExtractionChunk chunk, std::set<QString> setAside, QString organisation)
{
    Future<extraction::ExtractionCoverageDataAccess*> opening = readyCoverage(r);
    extraction::ExtractionCoverageDataAccess* coverage = co_await opening;
    Future<QString> built = extraction::ExtractionCarryIn::build(
        extraction::ExtractionCarryIn::adjacentIn(*coverage, std::move(organisation)), std::move(chunk),
        [r](const QString& room, const QString& collection) { return stateOf(r, room, collection); }, std::move(setAside));
    co_return co_await built;
}

std::set<QString> toSet(const std::vector<QString>& values)
{
    return std::set<QString>(values.begin(), values.end());
}

// The functions keep `contacts` by reference and the wirings by pointer, so all of them must
// outlive whoever stores these look-ups; runnerPorts keeps them inside a port.
extraction::ExtractionKnownRecords::Lookups knownRecordLookups(Reach r, contact::ContactService& contacts)
{
    using collection::CollectionService;
    extraction::ExtractionKnownRecords::Lookups lookups;
    lookups.forPair = [r](const QString& room, const QString& collection, int limit, const collection::ReviewScope& scope) {
        // The order of the arguments changes here: the look-up is given room, collection, limit,
        // while the service takes collection, limit, room. Room and collection are both strings,
        // so the compiler would not notice a swap.
        return r.collections().service().recordsLinkedToRoom(collection, limit, room, scope);
    };
    lookups.forEvents = [r](const QString& room, const QString& collection, const std::set<QString>& ids,
                           const collection::ReviewScope& scope) {
        return r.collections().service().recordsLinkedToEvents(collection, QStringList(ids.begin(), ids.end()), room,
                                                                   scope);
    };
    lookups.forContacts = [r](const QString& collection, const std::set<QString>& people, int limit,
                             const collection::ReviewScope& scope) {
        return r.collections().service().recordsLinkedToContacts(collection, QSet<QString>(people.begin(), people.end()),
                                                                     limit, scope);
    };
    // Does its work during the call and wraps the answer in a finished future, so `events` is
    // needed only until the call returns. The chat user is read at that moment and may be absent.
    lookups.contactsIn = [r, &contacts](const std::vector<chat::ChatEvent>& events) {
        return Future<std::set<QString>>::ready(extraction::ExtractionKnownRecords::contactsIn(
            events, r.chats().userId(), contacts, &r.wiring().cards()));
    };
    // The ids are copied into the coroutine's parameters here, so the references this function
    // receives need not live until the events have been read.
    lookups.events = [r](const QString& room, const std::vector<QString>& ids) { return eventsByIds(r, room, ids); };
    lookups.environment = r.collections().sharedEnvironment();
    return lookups;
}

std::shared_ptr<contact::ContactService> unowned(contact::ContactService& contacts)
{
    // An aliasing pointer over an empty owner: it points at the service but has no control block,
    // so dropping the last copy deletes nothing. A plain shared_ptr over the address would destroy
    // a service that somebody else owns. It tests as non-null while its use_count is 0, and a
    // weak_ptr made from it cannot be locked.
    return std::shared_ptr<contact::ContactService>(std::shared_ptr<void>(), &contacts);
}

std::shared_ptr<location::LocationService> unowned(location::LocationService& places)
{
    // Non-owning in the same way, so the places service must outlive each holder.
    return std::shared_ptr<location::LocationService>(std::shared_ptr<void>(), &places);
}

//! \a event's medium, downloaded into the chat media cache below the roots of \a storage
//! through \a access when not there yet and detected by its content; a medium over the
//! attachment limit is not read.
Future<std::shared_ptr<files::AppFile>> chatMedium(files::FileStorage storage, files::ChatMediaAccess access,
                                                   chat::ChatEvent event)
{
    auto medium = std::make_shared<files::MatrixFile>(files::MatrixFile::fromChatEvent(event));
    Future<bool> downloading = medium->download(storage, access, {}, dorvik::AttachmentResolver::kMaxBytes);
    const bool downloaded = co_await downloading;
    const std::shared_ptr<files::AppFile> local = medium->localFile();
    // Both conditions count as failure: a download that reports false, and one that reports true
    // but leaves no local file. Throwing makes the future fail, so the reader does not receive a
    // null file. The event was taken by value, so its id is still there for the message after the
    // wait.
    if (!downloaded || !local)
        throw StateError("the medium of message " + event.id().toStdString() + " could not be downloaded");
    co_return local;
}

//! The runner's media reads: the AI service's describe, transcribe and read-document
//! calls on the downloaded media, each made ready for the model by what it really is
//! (converted copies in the temporary root of \a storage), kept in its media-readings table.
std::shared_ptr<extraction::CachingMediaReader> mediaReader(files::FileStorage storage, files::ChatMediaAccess access,
                                                            dorvik::DorvikServices& ai)
{
    auto media = std::make_shared<const dorvik::ModelMedia>(storage.requirePaths(), storage.media);
    // The function copies the storage and the access, because the reader goes on calling it after
    // this function has returned. The AI service is passed on as the object `ai` holds, so `ai`
    // has to outlive the reader.
    return extraction::CachingMediaReader::overService(
        ai.service(), [storage, access](const chat::ChatEvent& event) { return chatMedium(storage, access, event); },
        std::move(media));
}

//! The runner's ports over the program's services.
//! The map-link resolver's cache, as rendering and drafting read it.
location::GeoFinder::ShortLinkLookup shortLinksOf(const Reach& r)
{
    if (!r.mapLinks)
        return {};
    // Captures the resolver's pointer and not `r`, which is a reference to the caller's object and
    // may be gone when a link is looked up. Without a resolver the returned function is empty and
    // must be tested before it is called.
    return [links = r.mapLinks](const QUrl& link) { return links->cached(link); };
}

//! The drafting tool's reach in the program: contacts, places, files, the records and
//! chats it looks up; shared by background extraction and the assistant.
dorvik::DraftRecordsTool::Inputs draftingInputs(Reach r, contact::ContactService& contacts, location::LocationService& places,
                                                const files::FileStorage& storage, const files::ChatMediaAccess& media,
                                                std::shared_ptr<dorvik::UnlistedValues> unlisted,
                                                std::shared_ptr<dorvik::RecordLookups> lookups)
{
    // Most parts are functions that look their service up when called, so the inputs can be kept
    // and copied. Contacts and places are wrapped without ownership and must outlive all copies.
    dorvik::DraftRecordsTool::Inputs d;
    d.me = [r] { return r.collections().accounts().signedInUserId(); };
    d.unlisted = std::move(unlisted);
    d.resolver.locations = std::make_shared<dorvik::LocationResolver>(unowned(places), shortLinksOf(r));
    d.resolver.attachments = std::make_shared<dorvik::AttachmentResolver>(storage, media);
    d.resolver.contacts.contacts = unowned(contacts);
    d.resolver.contacts.cards = [r](const chat::ChatEvent& event) {
        return r.wiring().cards().cached(event);
    };
    // Unlike the functions around it, this takes the collection service right away, without asking
    // hasService(). The service must therefore exist when the inputs are built: at the start of a
    // session's ports, or when programDraftRecords is called.
    d.resolver.lookups = std::make_shared<dorvik::CollectionDraftLookups>(r.collections().service());
    d.resolver.records = lookups;
    // Holds a share of the environment, so it stays alive for as long as any copy of this function
    // does.
    d.resolver.render = [environment = r.collections().sharedEnvironment()](
                                     const collection::Record& record, const collection::Collection& collection,
                                     const std::vector<std::string>& marks) {
        std::string out = extraction::ExtractionKnownRecords::render(record, collection, *environment).toStdString();
        // Each mark goes on a line of its own, indented by two spaces, below the rendered record.
        // The text "R" with the marks "a" and "b" becomes "R", then "  a", then "  b"; without
        // marks the record's text is returned unchanged.
        for (const std::string& mark : marks)
            out += "\n  " + mark;
        return out;
    };
    d.resolver.phraseSearch = [r](QString phrase, QString excludedRoom) {
        return r.chats().queries().fetchMessagesHolding(std::move(phrase), std::move(excludedRoom));
    };
    d.resolver.isFile = [](const chat::ChatEvent& event) { return extraction::FileRuns::isFile(event); };
    d.resolver.environment = r.collections().sharedEnvironment();
    d.resolver.fileRunsBeside = [](const std::vector<chat::ChatEventPtr>& roomEvents, const QString& eventId) {
        return extraction::FileRuns::besideForDrafts(roomEvents, eventId);
    };
    return d;
}

// The result is kept by a session's runner and used long after this call. Storage and media access
// are copied into it, while `contacts`, `places`, `notes` and `ai` are kept by reference or
// pointer and must outlive the runner. A new port has to follow the same rule: capture `r` by
// value and services by pointer or reference, not this function's by-value parameters by
// reference.
extraction::ExtractionRunnerPorts runnerPorts(Reach r, contact::ContactService& contacts, location::LocationService& places,
                                              const files::FileStorage& storage, const files::ChatMediaAccess& media,
                                              organisation::OrganisationAiContextService& notes, dorvik::DorvikServices& ai,
                                              std::shared_ptr<dorvik::UnlistedValues> unlisted)
{
    extraction::ExtractionRunnerPorts p;
    p.fetchRange = [r](QString room, QDateTime from, QDateTime to) {
        return r.chats().queries().fetchRange(std::move(room), std::move(from), std::move(to));
    };
    p.media = mediaReader(storage, media, ai);
    p.readContactCards = [r](std::vector<chat::ChatEvent> events) {
        return r.wiring().cards().readIn(events);
    };
    // Left unset without a resolver. The short-link look-up two steps down is then empty as well,
    // so no port remains that would call through a null pointer.
    if (r.mapLinks)
        p.resolveMapLinks = [links = r.mapLinks](std::vector<chat::ChatEvent> events) { return links->resolveIn(events); };
    p.renderSources.shortLinks = shortLinksOf(r);
    p.rooms = [r](QSet<QString> rooms) { return r.chats().queries().fetchRoomsByIds(std::move(rooms)); };
    // The card reader and the contact book are lent as raw pointers; the runner does not own them.
    p.renderSources.cards = &r.wiring().cards();
    p.renderSources.contacts = &contacts;
    // A missing chat user becomes an empty string here, whereas programDraftRecords turns an empty
    // one into nullopt. This id comes from the chat service, the one below from the accounts, so
    // they are not interchangeable.
    p.chatUserId = [r] { return r.chats().userId().value_or(QString()); };
    p.me = [r] { return r.collections().accounts().signedInUserId(); };
    // The look-ups are built once and stay inside the port, so each chunk is assembled over the
    // same set of functions.
    p.knownRecords = [lookups = knownRecordLookups(r, contacts)](extraction::ExtractionChunk chunk, std::optional<QString> me,
                                                             std::vector<collection::Collection> workspace) {
        return extraction::ExtractionKnownRecords::assemble(std::move(chunk), lookups, std::move(me), std::move(workspace));
    };
    // The inner functions copy `r` again instead of referring to the outer one, since they may be
    // called after the outer function has returned its future.
    p.carriedEvents = [r](extraction::ExtractionChunk chunk) {
        return extraction::ExtractionCarryIn::carriedEventsFrom(
            std::move(chunk), [r](const QString& room, const std::vector<QString>& ids) { return eventsByIds(r, room, ids); },
            [r](const QString& room, const QString& collection) { return stateOf(r, room, collection); });
    };
    p.workspaceCollections = [r] {
        // Before the collection service exists the workspace counts as having no collections. The
        // list is read at each call, so collections that appear later are seen by the next one.
        return r.collections().hasService() ? r.collections().service().types() : std::vector<collection::Collection>{};
    };
    p.businessContext = [&notes](QString organisation) {
        return notes.load(std::move(organisation));
    };
    // One object serves both the agent's record search and drafting, so the two look among the
    // same records under the same scope.
    auto lookups = std::make_shared<CollectionRecordLookups>(r);
    p.recordLookups = lookups;
    p.drafting = draftingInputs(r, contacts, places, storage, media, std::move(unlisted), lookups);
    p.environment = r.collections().sharedEnvironment();
    p.complete = [ai = &ai](dorvik::ConversationPtr conversation, std::function<void()> onStep) {
        return ai->service().completeConversation(std::move(conversation), std::move(onStep));
    };
    p.commit = extraction::ExtractionSession::commitThrough(r.service());
    return p;
}

Future<extraction::ExtractionRunPtr> claimed(Reach r, extraction::ExtractionRunPtr run)
{
    Future<std::optional<extraction::ExtractionRun>> claiming = r.repository().claimRun(run->uid());
    const std::optional<extraction::ExtractionRun> onBackend = co_await claiming;
    // A null result tells the launcher that the run was not obtained. `run` is then left as it
    // was, since it is overwritten only after this check.
    if (!onBackend)
        co_return nullptr;
    // The run goes on in the object the extraction service shows.
    *run = *onBackend;
    co_return run;
}

//! Starts the program's AI service, whose media-readings table a session's runner reads
//! through: a run may be launched before anything else has used it (a background cycle,
//! a fill from an offer's banner).
Future<void> aiServiceStarted(dorvik::DorvikServices& ai)
{
    return ai.service().initialize();
}

//! \a ai outlives the launch.
Future<extraction::ExtractionCycleLaunch> cycleLaunch(Reach r, std::shared_ptr<extraction::ExtractionLauncher> launcher,
                                                      dorvik::DorvikServices* ai,
                                                      extraction::ExtractionCycleLaunchRequest request,
                                                      extraction::ExtractionLauncher::Assisted assisted = {})
{
    // The AI service is started before anything is launched, and a failure to start ends the
    // launch here. The parameters are held by value in the coroutine's frame, so the launcher
    // stays alive through the waits even if its other owners let go meanwhile.
    Future<void> starting = aiServiceStarted(*ai);
    co_await starting;
    Future<std::vector<QString>> reading = r.chats().queries().fetchVisibleRoomIds(true, false);
    const std::vector<QString> direct = co_await reading;
    // Read after the waits above, so the name is that of the workspace current when the launch
    // begins. If the user switches workspaces while the room ids are being read, the new name is
    // the one used.
    const QString name = r.currentWorkspaceName();
    Future<extraction::ExtractionCycleLaunch> launching = launcher->forFill(
        std::move(request), QSet<QString>(direct.begin(), direct.end()), name, std::move(assisted));
    co_return co_await launching;
}

//! \a ai outlives the launch.
Future<extraction::ExtractionCycleLaunch> plannedLaunch(std::shared_ptr<extraction::ExtractionLauncher> launcher,
                                                        dorvik::DorvikServices* ai,
                                                        extraction::ExtractionLauncher::Planned planned)
{
    Future<void> starting = aiServiceStarted(*ai);
    co_await starting;
    Future<extraction::ExtractionLaunch> launching = launcher->launchPlanned(std::move(planned));
    extraction::ExtractionLaunch launched = co_await launching;
    // launchPlanned returns a plain launch while the callers expect a cycle's, so the session is
    // wrapped and the chunks and the skipped ones are moved over unchanged. `launched` is used up
    // by this and must not be read afterwards.
    co_return extraction::ExtractionCycleLaunch{extraction::ExtractionLauncher::cycleSession(std::move(launched.session)),
                                                std::move(launched.chunks), std::move(launched.skipped)};
}

} // namespace extraction_session_bindings

// Builds the launcher from functions and starts nothing itself: services are reached when a port
// runs. The objects passed by reference are kept as pointers or references inside the ports and
// must outlive the launcher. Storage, media access, `unlisted` and `openStaging` are moved into
// the ports, so they must not be used further down in this function.
std::shared_ptr<extraction::ExtractionLauncher> programSessionLauncher(ChatWiring& chats, CollectionWiring& collections,
                                                                       contact::ContactService& contacts,
                                                                       location::LocationService& places,
                                                                       std::function<std::unique_ptr<contact::RunContactStaging>()> openStaging,
                                                                       files::FileStorage storage,
                                                                       files::ChatMediaAccess media,
                                                                       organisation::OrganisationAiContextService& notes,
                                                                       dorvik::DorvikServices& ai,
                                                                       std::shared_ptr<dorvik::UnlistedValues> unlisted,
                                                                       location::MapLinkResolver& mapLinks)
{
    namespace esb = extraction_session_bindings;
    using namespace extraction;
    const esb::Reach r{&chats, &collections, &mapLinks};
    ExtractionLauncher::Ports p;
    p.leasedRooms = [r](QSet<QString> rooms, std::optional<QString> exceptRun, QString organisation) {
        return r.repository().leasedRooms(std::move(rooms), std::move(exceptRun), std::move(organisation));
    };
    // The stores are built for each request from `r`, so resolving a scope keeps nothing between
    // two requests.
    p.resolve = [r](ExtractionScopeResolver::Request request) {
        return ExtractionScopeResolver::resolve(esb::scopeStores(r), std::move(request));
    };
    p.starter.startRun = [r](ExtractionRunPtr run) { return r.service().startRun(std::move(run)); };
    p.starter.finishRun = [r](ExtractionRunPtr run) { return r.service().finishRun(std::move(run)); };
    p.starter.newUid = async::Sources::systemUuid();
    p.starter.now = systemWallClock();
    p.claimRun = [r](ExtractionRunPtr run) { return esb::claimed(r, std::move(run)); };
    // The holder is tied to the run and to this device, which is told from the chat repository,
    // and reaches the leases through the extraction wiring's access.
    p.leaseHolder = [r](QString run) {
        return ExtractionLeaseHolder::forRun(std::move(run), ExtractionLeaseHolder::thisDevice(r.wiring().repository()),
                                             r.collections().extraction().repositoryAccess());
    };
    // Called with the run and an organisation but uses neither, so the ports are of the same make
    // for each session. A session gets a media reader and record look-ups of its own, while
    // `unlisted` is one object shared by all sessions of this launcher. The captures are constant
    // inside the call and are copied out, not moved, which lets the port be called again.
    p.sessionPorts = [r, &contacts, &places, &notes, &ai, storage = std::move(storage), media = std::move(media),
                      unlisted = std::move(unlisted)](ExtractionRunPtr, QString) {
        ExtractionSession::Ports ports;
        ports.runChunk =
            ExtractionSession::throughRunner(esb::runnerPorts(r, contacts, places, storage, media, notes, ai, unlisted));
        ports.finishRun = [r](ExtractionRunPtr run) { return r.service().finishRun(std::move(run)); };
        ports.refreshRooms = [r](QSet<QString> rooms, QString organisation) {
            return r.repository().refreshRooms(std::move(rooms), std::move(organisation));
        };
        // The arguments go to the resolver unchanged; only the stores are added, made afresh for
        // the chunk.
        ports.resolveChunk = [r](ExtractionChunk chunk, QString organisation, bool reprocess,
                                std::optional<StartsByRoom> starts) {
            return ExtractionScopeResolver::resolveChunk(esb::scopeStores(r), std::move(chunk), std::move(organisation),
                                                         reprocess, std::move(starts));
        };
        ports.now = systemWallClock();
        return ports;
    };
    // Opens an area per call and shares it three ways: drafting writes to it, the commit side
    // reads from it, and `close` ends it. As `openStaging` returns a unique pointer, two runs do
    // not share an area object. The closing function holds a share too, so the area exists until
    // it has been closed and the staging dropped.
    p.staging = [openStaging = std::move(openStaging), contacts = &contacts](QString) {
        std::shared_ptr<contact::RunContactStaging> area = openStaging();
        ExtractionLauncher::Staging staging;
        staging.drafts = area;
        staging.commits = std::make_shared<esb::RunStagingCommits>(area, *contacts);
        staging.close = [area] { area->close(); };
        return staging;
    };
    return std::make_shared<ExtractionLauncher>(std::move(p));
}

std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionCycleLaunchRequest)> programCycleLaunch(
    std::shared_ptr<extraction::ExtractionLauncher> launcher, dorvik::DorvikServices& ai, ChatWiring& chats,
    CollectionWiring& collections)
{
    // Holds a strong share, so the launcher lives at least as long as this function. The fill and
    // refill launches below hold it weakly instead.
    return [r = extraction_session_bindings::Reach{&chats, &collections}, launcher = std::move(launcher),
            ai = &ai](extraction::ExtractionCycleLaunchRequest request) {
        return extraction_session_bindings::cycleLaunch(r, launcher, ai, std::move(request));
    };
}

std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionFillSessionRequest)> programFillLaunch(
    std::weak_ptr<extraction::ExtractionLauncher> launcher, dorvik::DorvikServices& ai, ChatWiring& chats,
    CollectionWiring& collections)
{
    return [r = extraction_session_bindings::Reach{&chats, &collections}, launcher = std::move(launcher),
            ai = &ai](extraction::ExtractionFillSessionRequest request) {
        // Locked once per request and then handed to the launch, so the launcher cannot disappear
        // halfway. If it is already gone, the failure comes back inside the future and is not
        // thrown from the call, so the caller handles it where it handles a failed launch.
        const std::shared_ptr<extraction::ExtractionLauncher> held = launcher.lock();
        if (!held)
            return Future<extraction::ExtractionCycleLaunch>::failed(std::make_exception_ptr(
                extraction::ExtractionStartException(QStringLiteral("the program's session launcher is gone"))));
        extraction::ExtractionLauncher::Assisted assisted;
        // An empty room id leaves the field unset, so that "no room" has a single form for the
        // launcher.
        if (!request.dorvikRoomId.isEmpty())
            assisted.dorvikRoomId = std::move(request.dorvikRoomId);
        assisted.collectionInstructions = std::move(request.collectionInstructions);
        assisted.runInstructions = std::move(request.runInstructions);
        // Only members not yet moved from are used here: the instructions and the room id have
        // gone into `assisted`, and the launch part of the request is still whole.
        return extraction_session_bindings::cycleLaunch(r, held, ai, std::move(request.launch), std::move(assisted));
    };
}

std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionRefillSessionRequest)>
programRefillLaunch(std::weak_ptr<extraction::ExtractionLauncher> launcher, dorvik::DorvikServices& ai, ChatWiring& chats,
                    CollectionWiring& collections)
{
    using namespace extraction;
    return [r = extraction_session_bindings::Reach{&chats, &collections}, launcher = std::move(launcher),
            ai = &ai](ExtractionRefillSessionRequest request) -> Future<ExtractionCycleLaunch> {
        // Handled as in programFillLaunch: locked for the length of the launch, with a failed
        // future when the launcher is gone.
        const std::shared_ptr<ExtractionLauncher> held = launcher.lock();
        if (!held)
            return Future<ExtractionCycleLaunch>::failed(std::make_exception_ptr(
                ExtractionStartException(QStringLiteral("the program's session launcher is gone"))));
        ExtractionLauncher::Planned planned;
        planned.chunks = std::move(request.chunks);
        planned.collections = std::move(request.collections);
        if (!request.dorvikRoomId.isEmpty())
            planned.dorvikRoomId = std::move(request.dorvikRoomId);
        planned.organisation = std::move(request.organisation);
        // Read as soon as the request arrives, before the AI service is started, unlike in
        // cycleLaunch, where the name is read after the waits.
        planned.organisationName = r.currentWorkspaceName();
        planned.runInstructions = std::move(request.runInstructions);
        planned.planSummary = std::move(request.planSummary);
        planned.readItself = std::move(request.readItself);
        // Without a refill target both the refill and its candidate look-up stay unset, and the
        // planned chunks are launched without them.
        if (request.refill) {
            // The target is copied into a shared constant object because the candidate look-up
            // below runs for later chunks, when the request no longer exists. The refill and the
            // look-up refer to this same copy.
            const auto target = std::make_shared<const ExtractionRefillTarget>(*request.refill);
            // Kept in a local so that both iterators below come from the same list.
            const QStringList uids = target->fieldUids();
            planned.refill = ExtractionRefill{target, QSet<QString>(uids.begin(), uids.end())};
            // For a chunk, finds the target's records among those linked to its messages. The
            // scope is read from the service at each look-up and not when the launch was planned.
            // Both layers capture by value, since they run after this function has returned.
            planned.refillCandidates = [r, target](ExtractionChunk chunk) {
                return ExtractionRefillPlanner::targetsIn(
                    std::move(chunk), *target, [r](QString collection, QStringList ids, QString room) {
                        return r.collections().service().recordsLinkedToEvents(
                            std::move(collection), std::move(ids), std::move(room),
                            r.collections().service().mine());
                    },
                    r.collections().sharedEnvironment());
            };
        }
        return extraction_session_bindings::plannedLaunch(held, ai, std::move(planned));
    };
}

namespace extraction_session_bindings {

//! Writes a chat draft on this device: the staged contacts it names become contacts of
//! the workspace first (the record being where they came from), then the record is stored
//! for the collection sync to push, and the contact book reloads.
Future<void> writeChatDraft(Reach r, contact::ContactService* contacts, collection::Record record,
                            dorvik::varnel::ChatDraftStaging staging)
{
    // The cast gives null when there is no drafting area or it is of another kind. The contact
    // step is then left out and the record is written all the same.
    const auto area = std::dynamic_pointer_cast<contact::RunContactStaging>(staging.drafting);
    if (area) {
        // The contact uids and the record's own uid are read before the record is moved into
        // writeRecord below. Contacts are stored and awaited first: if that fails, the coroutine
        // ends here and no record is stored that names contacts the workspace lacks.
        const QStringList named = collection::CollectionService::referencedContactUids(record);
        Future<void> storing =
            contacts->materialiseStaged(*area, std::vector<QString>(named.begin(), named.end()), record.uid());
        co_await storing;
    }
    auto& service = r.collections().service();
    Future<collection::Record> writing = service.writeRecord(std::move(record));
    co_await writing;
    Future<void> reloading = contacts->contactsWritten();
    co_await reloading;
    // Comes last, when the record is written and the contact book has reloaded, so whoever reacts
    // to it finds both in place.
    Future<void> told = service.recordsWritten();
    co_await told;
}

Future<std::optional<collection::RecordReviewOutcome>> flushAcceptOf(Reach r, QString uid)
{
    // Sends the decision for this one record and not all those waiting.
    Future<collection::CollectionRepository::ReviewOutcomes> flushing =
        r.collections().service().flushReviewDecisions(QStringList{uid});
    const collection::CollectionRepository::ReviewOutcomes outcomes = co_await flushing;
    const auto found = outcomes.constFind(uid);
    // A uid without an entry gives nullopt, which the caller must keep apart from an outcome that
    // reports a refusal. The outcome is copied out, as the iterator ends with the local
    // `outcomes`.
    co_return found == outcomes.constEnd() ? std::nullopt : std::optional<collection::RecordReviewOutcome>(*found);
}

//! The chat draft route's reach over the collection and extraction services.
dorvik::varnel::ChatDraftServices chatDraftServices(Reach r, contact::ContactService* contacts)
{
    dorvik::varnel::ChatDraftServices s;
    s.currentUserId = [r] { return r.collections().accounts().signedInUserId(); };
    s.recordByUid = [r](QString uid) { return r.collections().service().getAnyByUid(std::move(uid)); };
    s.refreshFromServer = [r](QSet<QString> uids) { return r.service().refreshFromServer(std::move(uids)); };
    s.flushAccept = [r](QString uid) { return flushAcceptOf(r, std::move(uid)); };
    // The route passes the payload first and the conversation second, while the repository takes
    // the conversation, the workspace and then the payload.
    s.commit = [r](extraction::AiCommitPayload payload, QString conversation) {
        // The workspace is read at each commit: the one the user works in now.
        return r.repository().chatCommit(std::move(conversation), r.collections().environment().currentOrganisation(),
                                         std::move(payload));
    };
    s.applyResult = [r](extraction::AiCommitResult result) { return r.repository().applyCommitResult(std::move(result)); };
    s.writeOnDevice = [r, contacts](collection::Record record, dorvik::varnel::ChatDraftStaging staging) {
        return writeChatDraft(r, contacts, std::move(record), std::move(staging));
    };
    s.files = std::make_shared<const extraction::ExtractionCommitFiles>(extraction::ExtractionCommitFiles::standardSteps(
        extraction::ExtractionCommitFiles::programStorage(r.collections().fileStorage())));
    s.environment = r.collections().sharedEnvironment();
    return s;
}

} // namespace extraction_session_bindings

std::function<dorvik::DorvikLlmTool(const dorvik::varnel::VarnelRecordReach&)>
programDraftRecords(ChatWiring& chats, CollectionWiring& collections, contact::ContactService& contacts,
                    location::LocationService& places, files::FileStorage storage, files::ChatMediaAccess media,
                    std::shared_ptr<dorvik::UnlistedValues> unlisted, location::MapLinkResolver& mapLinks)
{
    namespace esb = extraction_session_bindings;
    const esb::Reach r{&chats, &collections, &mapLinks};
    // Built once and used as the pattern for each tool made below. A copy of the inputs still
    // shares the look-ups, resolvers and `unlisted` behind their shared pointers, so only what is
    // set per tool differs.
    const dorvik::DraftRecordsTool::Inputs base =
        esb::draftingInputs(r, contacts, places, storage, media, std::move(unlisted),
                            std::make_shared<esb::CollectionRecordLookups>(r));
    // One route serves all tools made by the returned function, which keeps it alive through its
    // shared pointer.
    auto route = std::make_shared<const dorvik::varnel::ChatDraftRoute>(esb::chatDraftServices(r, &contacts));
    return [r, base, route](const dorvik::varnel::VarnelRecordReach& reach) {
        dorvik::DraftRecordsTool::Inputs inputs = base;
        // Typed fields make one schema per collection: the assistant asks for them while few
        // enough stay readable.
        inputs.typedFields = reach.typedFields;
        // Asked each time the tool needs the collections, so one added during a conversation is
        // seen. The workspace and the chat user further down are read once, when the tool is made;
        // after a change of either, a new tool is needed.
        inputs.collections = [r] {
            return r.collections().hasService() ? r.collections().service().types() : std::vector<collection::Collection>{};
        };
        // Without a staging function drafting gets a null area. With one, the area is asked for at
        // each call and not fixed when the tool is made.
        inputs.stagingOf = [staging = reach.staging] { return staging ? staging().drafting : nullptr; };
        inputs.messagesOf = reach.messagesOf;
        inputs.toolName = dorvik::varnel::wireName(dorvik::varnel::VarnelTool::draftRecords);
        inputs.organisationUid = r.collections().environment().currentOrganisation();
        inputs.knownRecords = reach.knownRecords;
        const QString chatUser = r.chats().userId().value_or(QString());
        // A missing chat user and an empty id end the same way, as nullopt, so drafting need not
        // test for an empty string.
        inputs.userId = chatUser.isEmpty() ? std::nullopt : std::optional<QString>(chatUser);
        // The assistant opens files itself and may take what the user says beside the chats.
        inputs.strictSources = false;
        // The route looks for target records with the same known records that the inputs were
        // given above, so the two must be changed together.
        inputs.target = route->targetLookup(reach.knownRecords);
        // The order of wrapping matters: the drafting tool is innermost, the route's batch
        // handling goes around it, and the noting of repeats is outermost, so it stands around the
        // whole batch and not around its inner parts. `inputs` is moved away here, so all its
        // fields must be set before this line.
        const dorvik::DorvikLlmTool wrapped = route->wrapBatch(dorvik::DraftRecordsTool::asTool(std::move(inputs)), reach.staging);
        return dorvik::varnel::varnelNotingRepeats(wrapped, reach.repeatCounts);
    };
}

std::function<dorvik::varnel::ChatDraftStaging()>
programDraftStaging(std::function<std::unique_ptr<contact::RunContactStaging>()> openStaging,
                    contact::ContactService& contacts)
{
    // The counterpart of the launcher's staging for a conversation: each call opens an area and
    // ties drafting, commits and closing to that one object. The three values are given by
    // position, so their order must follow the fields of ChatDraftStaging. The contact book is
    // kept as a pointer and must outlive the stagings made here.
    return [openStaging = std::move(openStaging), contacts = &contacts] {
        std::shared_ptr<contact::RunContactStaging> area = openStaging();
        return dorvik::varnel::ChatDraftStaging{
            area, std::make_shared<extraction_session_bindings::RunStagingCommits>(area, *contacts), [area] { area->close(); }};
    };
}

} // namespace pellum::app
