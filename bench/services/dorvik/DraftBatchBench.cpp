// One draft_records batch of 8 new records, each with a contact, two photos (fetched by a
// fake), a place and a unique title, resolved over a collection of 10,000 records in an
// app.sqlite made by the program's schema; as the baseline of the same run, the bare
// SQLite statements that batch made, replayed on a raw handle of the same file.

#include "bench/services/collection/StoreBenchFixture.h"
#include "bench/support/BenchSupport.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/CollectionDraftLookups.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/drafting/LocationResolver.h"
#include "services/files/models/RemoteFile.h"
#include "services/location/service/LocationService.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/services/dorvik/FakeContactStaging.h"
#include "tests/services/dorvik/FakeDraftLookups.h"
#include "tests/services/dorvik/FakeRecordLookups.h"

#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace draft_batch_bench {

using namespace pellum;
using namespace pellum::collection;
using pellum::dorvik::Json;

// Measures drafting at two levels, each beside a cheaper baseline. The first pair resolves eight
// drafts through the real collection service over a filled store, then replays the SQL statements
// seen during that batch on a raw SQLite handle. The replay takes its statements from
// batchStatements(), so the resolver benchmark must run before it in the same process. The second
// pair calls the draft_records tool over fakes, then parses the same field values alone. The data
// lives in two function-local static fixtures, built on first use outside the timing loops and
// reused by later runs.
constexpr int kRecords = 10000;
constexpr int kDrafts = 8;
// Landlords cycle through c-0 to c-199, so each contact appears in 10,000 / 200 = 50 records.
constexpr int kContacts = 200;
// kRecords must stay a multiple of this: storeRecords writes full pages only and has no step for a
// shorter last one. 10,000 / 500 gives 20 pages.
constexpr int kPage = 500;

// Turns a future into its value, so that fixtures and benchmarks read as straight-line code. T may
// be void, as for the repository inserts.
template<typename T>
T wait(const Future<T>& future)
{
    return bench::waitOnLoop(future);
}

// Answers every unit lookup with nothing. The fields made in this bench are text, contact, file,
// location, number and date, and none of them is configured with a unit.
class UnitsNone final : public UnitsLookup
{
public:
    std::optional<Unit> getUnit(const QString&) const override { return std::nullopt; }
    std::vector<Unit> getUnitsByType(const QString&) const override { return {}; }
};

//! Every "c-…" uid is a workspace contact, and every staged one is known too.
class AnyContact final : public ContactsLookup
{
public:
    std::optional<ContactEntry> contactByUid(const QString& uid) const override
    {
        // The prefix is not checked: whatever uid is asked for comes back as a known contact, with
        // the uid itself in the first three members. Only lookups by uid succeed; the contacts()
        // list stays empty.
        return ContactEntry{uid, uid, uid, {}};
    }
    std::vector<ContactEntry> contacts() const override { return {}; }
};

//! No place has an address: the resolver keeps the coordinates.
class NoAddresses final : public location::LocationService
{
public:
    async::Future<std::vector<location::ReverseGeocodeEntry>> getLocationFromGeocode(double, double) override
    {
        // These answers are futures that are already finished, so no network wait enters the
        // measured time.
        return async::Future<std::vector<location::ReverseGeocodeEntry>>::ready({});
    }
    async::Future<std::vector<location::Prediction>> getPredictions(const QString&) override
    {
        return async::Future<std::vector<location::Prediction>>::ready({});
    }
    async::Future<std::optional<location::PlaceDetails>> getLocationFromPlaceId(const QString&) override
    {
        return async::Future<std::optional<location::PlaceDetails>>::ready(std::nullopt);
    }
    async::Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        return async::Future<std::optional<location::ReverseGeocodeEntry>>::ready(std::nullopt);
    }
};

//! The unique-value check's candidates read through the service's listing over the store.
//! The resolver asks nothing else of the record lookups.
class ListingLookups final : public dorvik::RecordLookups
{
public:
    Future<std::vector<dorvik::RankedRecord>> findRanked(Collection, std::optional<utils::Instant>,
                                                         std::optional<double>, std::optional<QString>) override
    {
        // Thrown at the call itself, not through the future, so a resolver that starts to use this
        // lookup is noticed instead of being timed over an empty answer. The two counting methods
        // below do the same.
        throw std::logic_error("the draft batch ranks no records");
    }
    Future<std::vector<Record>> fetchRecords(Collection collection, std::vector<FieldValuePtr> filters,
                                             std::optional<QString> textQuery, int offset, int limit) override
    {
        EntityQuery query;
        // The same user as context().me. The two must stay equal, or the listing is scoped to
        // someone other than the person drafting.
        query.scope = ReviewScope::withMine(QStringLiteral("u1"));
        query.entityTypeUids = {collection.uid()};
        // The parameters are taken by value, so filters and text can be moved into the query
        // without copying them again.
        query.fieldFilters = std::move(filters);
        query.textQuery = std::move(textQuery);
        query.offset = offset;
        query.limit = limit;
        // Goes through the process-wide bench collections rather than a store of its own, so the
        // Fixture constructor must have opened the store and wired the ports before the first
        // call.
        return bench::benchCollections().objects.service().getEntities(std::move(query));
    }
    Future<int> countRecords(Collection, std::vector<FieldValuePtr>, std::optional<QString>) override
    {
        throw std::logic_error("the draft batch counts no records");
    }
    Future<std::map<QString, int>> countPins(Collection, std::vector<SchemaFieldPtr>) override
    {
        throw std::logic_error("the draft batch counts no pins");
    }
};

//! Workspace org-1 without members, no units, any contact known, the country "US".
std::shared_ptr<const CollectionEnvironment> benchEnvironment()
{
    CollectionEnvironment env;
    // Must match the organisation given to the collections, the stored records and the batch
    // context, which are all org-1.
    env.currentOrganisation = [] { return QStringLiteral("org-1"); };
    env.units = std::make_shared<UnitsNone>();
    env.contacts = std::make_shared<AnyContact>();
    env.countryCode = [] { return QStringLiteral("US"); };
    env.members = [] { return std::vector<user::OrganisationUser>{}; };
    // Shared as const: a fixture hands this one object to its resolver dependencies and other
    // readers, and none of them can change it through this pointer.
    return std::make_shared<const CollectionEnvironment>(std::move(env));
}

// Describes one field for collectionOf. The position in the list decides the field's index and
// uid, and a null config leaves the "config" key out of the field's JSON. The two pointers are not
// owned; the callers pass string literals.
struct FieldSpec
{
    const char* type;
    const char* name;
    Json config;
};

//! Collection \a uid "Flats" of org-1 with \a specs (uids "<uid>-f<index>"), titled by the
//! first; each field also goes into \a byUid when given.
Collection collectionOf(const std::string& uid, const std::vector<FieldSpec>& specs,
                        std::map<QString, SchemaFieldPtr>* byUid = nullptr)
{
    FieldKeyCache keys;
    Collection::Make make;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // This is the collection model's JSON type, not the dorvik Json that the specs use. For
        // "flats" the uids run from flats-f0 (Title) to flats-f4 (Rooms).
        collection::Json json = collection::Json::object();
        json["uid"] = uid + "-f" + std::to_string(i);
        json["collection"] = uid;
        json["index"] = int(i);
        json["name"] = specs[i].name;
        json["type"] = specs[i].type;
        // The config crosses from one JSON type to the other as text, by dump and parse.
        if (!specs[i].config.is_null())
            json["config"] = collection::Json::parse(specs[i].config.dump());
        json["created_at"] = "2026-01-05T09:00:00.000Z";
        make.fields.push_back(SchemaField::fromJson(json, keys));
        // The map gets the same shared field object that the collection holds, so a lookup by uid
        // and the collection's own list agree.
        if (byUid)
            (*byUid)[make.fields.back()->uid()] = make.fields.back();
    }
    make.uid = QString::fromStdString(uid);
    make.name = QStringLiteral("Flats");
    make.prefix = QStringLiteral("FL");
    make.organisation = QStringLiteral("org-1");
    // 1767603600 seconds is 2026-01-05 09:00:00 UTC, the same moment as the fields' created_at
    // above.
    make.createdAt = utils::Instant(std::chrono::seconds(1767603600));
    // Names the field at index 0 without checking that there is one, so specs must not be empty
    // and the title must come first.
    make.primaryFieldUid = QString::fromStdString(uid + "-f0");
    return Collection::make(std::move(make));
}

// Holds the filled store and everything one batch needs. Members are destroyed in reverse order,
// and the declaration order relies on it: the resolver goes before the lookups it points to, and
// the service before the temporary directory with its database file. The constructor hands out a
// lambda that captures this, so the object must stay where it was built.
struct Fixture
{
    std::shared_ptr<const CollectionEnvironment> environment = benchEnvironment();
    QTemporaryDir dir;
    bench::ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::map<QString, SchemaFieldPtr> byUid;
    std::optional<Collection> flats;
    std::unique_ptr<dorvik::CollectionDraftLookups> lookups;
    std::unique_ptr<dorvik::DraftBatchResolver> resolver;
    dorvik::DraftMessages messages;
    std::vector<dorvik::DraftRequest> requests;

    Fixture()
    {
        // The field lookup reads byUid when it is called, not now. The map is still empty here and
        // is filled by collectionOf below, before anything is inserted; at() throws
        // std::out_of_range for a uid that is not in it.
        auto& repo = store_bench::openStore(dir, core, service, [this](const QString& uid) { return byUid.at(uid); },
                                            environment);
        // The order matters: storeRecords takes the title as field(0) and the landlord as
        // field(1). The "unique" setting on the title is what the drafts' titles are checked
        // against.
        flats = collectionOf("flats",
                             {{"text", "Title", Json::parse(R"({"unique": true})")},
                              {"contact", "Landlord", nullptr},
                              {"file", "Photos", Json::parse(R"({"fileType":"image","multiple":true})")},
                              {"location", "Address", nullptr},
                              {"number", "Rooms", nullptr}},
                             &byUid);
        // The collection and its fields go in before the records and values that refer to them.
        wait(repo.collections().insert(*flats));
        wait(repo.schemaFields().insertMultiple(flats->fields()));
        storeRecords(repo);

        // One object shared by the whole process, reached again by ListingLookups. What is set on
        // it here stays in force for later benchmarks.
        bench::BenchCollections& collections = bench::benchCollections();
        CollectionService::Ports& ports = collections.service;
        ports.startNeighbours = [] { return Future<void>::ready(); };
        // The callbacks handed to these two ports are dropped, so no workspace change or member
        // reload can start work in the middle of a measurement.
        ports.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
        ports.onMembersReloaded = [](const std::string&, std::function<void()>) {};
        collections.repository.collaborators.currentOrganisation = [] { return std::optional<QString>(QStringLiteral("org-1")); };
        ServiceRecordResolver::Services services;
        // Every collection and organisation counts as known, and a sync of organisations finishes
        // at once.
        services.hasCollection = [](const QString&) { return true; };
        services.hasOrganisation = [](const QString&) { return true; };
        services.syncOrganisations = [] { return Future<void>::ready(); };
        collections.repository.collaborators.resolver = std::make_shared<ServiceRecordResolver>(std::move(services));
        // Comes after the ports and collaborators are set, and before makeResolver, which takes
        // the raw pointer held by lookups and would otherwise store null.
        lookups = std::make_unique<dorvik::CollectionDraftLookups>(collections.objects.service());
        makeResolver();
        makeDrafts();
    }

    // Needs flats to be set; the index is the position in the spec list, not checked here.
    SchemaFieldPtr field(int index) const { return flats->fields()[std::size_t(index)]; }

    //! Reviewed flats, each titled, with a landlord of 200 and a chat message of one of 50
    //! rooms.
    void storeRecords(LocalCollectionRepository& repo)
    {
        std::vector<Record> page;
        for (int r = 0; r < kRecords; ++r) {
            // Padded to five digits: record 42 is rec-00042, so uids sort as text in the order of
            // creation up to rec-09999.
            const QString uid = QStringLiteral("rec-%1").arg(r, 5, 10, QLatin1Char('0'));
            Record::Make m;
            m.collection = flats->uid();
            m.uid = uid;
            m.organisationId = QStringLiteral("org-1");
            m.reviewed = true;
            // Each record is one second newer than the one before it, so creation times are
            // distinct and give a definite order.
            m.createdAt = utils::Instant(std::chrono::seconds(1700000000 + r));
            m.reference = QStringLiteral("FL-%1").arg(r);
            const FieldValue::Common title{std::nullopt, uid, field(0), *m.createdAt, std::nullopt};
            const FieldValue::Common landlord{std::nullopt, uid, field(1), *m.createdAt, std::nullopt};
            // Stored titles read "Flat 42 on Elm street" while the drafts use "Flat number 3 in
            // Mitte". They share a word but are never equal, so the unique check has similar
            // titles to look through and no duplicate to find.
            m.values = {std::make_shared<TextFieldValue>(title, QStringLiteral("Flat %1 on Elm street").arg(r)),
                        std::make_shared<ContactValue>(landlord, QStringLiteral("c-%1").arg(r % kContacts))};
            RecordChat chat;
            // Worked through for r = 4321: landlord c-121 (4321 % 200), room !room-21 (4321 % 50)
            // and event $stored-4321.
            chat.roomId = QStringLiteral("!room-%1:pellum.test").arg(r % 50);
            chat.eventId = QStringLiteral("$stored-%1").arg(r);
            m.chats = {chat};
            page.push_back(Record::make(std::move(m)));
            if (int(page.size()) == kPage) {
                storePage(repo, std::move(page));
                // The vector was moved from, which leaves its content unspecified; clear() makes
                // it empty again for the next page.
                page.clear();
            }
        }
    }

    static void storePage(LocalCollectionRepository& repo, std::vector<Record> page)
    {
        // The values are gathered first because the page is moved into the insert below and can't
        // be read afterwards. With two values per record, a page of 500 records gives 1,000
        // values.
        std::vector<FieldValuePtr> values;
        for (const Record& record : page)
            values.insert(values.end(), record.values().begin(), record.values().end());
        // Records are waited for before their values are written, so a value never goes in ahead
        // of its record.
        wait(repo.records().insertMultiple(std::move(page)));
        wait(repo.recordValues().insertMultiple(std::move(values)));
    }

    // Wires the resolver to the real store for draft lookups and record listing, and to stubs that
    // answer at once for the rest: places, photos, contacts, rendering and phrase search. Needs
    // lookups and environment to be set.
    void makeResolver()
    {
        auto contacts = std::make_shared<test::FakeContactService>();
        dorvik::DraftBatchResolver::Deps deps;
        deps.locations = std::make_shared<dorvik::LocationResolver>(std::make_shared<NoAddresses>(),
                                                                   [](const QUrl&) { return std::optional<location::Coordinates>(); });
        // Stands in for the download. The file is named after the event id without its leading
        // "$": $photo-3-1-of-the-batch gives photo-3-1-of-the-batch.jpg.
        deps.attachments = std::make_shared<dorvik::AttachmentResolver>([](chat::ChatEventPtr event) {
            dorvik::DownloadedFile file;
            file.name = event->id().mid(1) + QStringLiteral(".jpg");
            file.fileType = files::FileType::image;
            file.mimeType = QStringLiteral("image/jpeg");
            // The remote path starts with the record's uid, so it is worked out only when a record
            // is passed in. The name is copied into the lambda because file itself is moved away
            // below.
            file.toRemote = [name = file.name](const Record& record) {
                files::RemoteFile remote;
                remote.name = name;
                remote.path = record.uid() + QLatin1Char('/') + name;
                remote.fileType = files::FileType::image;
                return remote;
            };
            return Future<dorvik::FetchedFile>::ready(dorvik::FetchedFile(std::move(file)));
        });
        deps.contacts.contacts = contacts;
        deps.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        // A shared_ptr that does not own: its deleter does nothing, since the fixture's unique_ptr
        // frees the object. Without that deleter the lookups would be freed twice.
        deps.lookups = std::shared_ptr<dorvik::DraftLookups>(lookups.get(), [](dorvik::DraftLookups*) {});
        deps.records = std::make_shared<ListingLookups>();
        deps.environment = environment;
        // A fixed short text in place of real rendering, so the cost of rendering records stays
        // out of the batch's time.
        deps.render = [](const Record& record, const Collection&, const std::vector<std::string>&) {
            return "[record " + record.uid().toStdString() + "]";
        };
        deps.phraseSearch = [](QString, QString) { return Future<std::vector<chat::PhraseHit>>::ready({}); };
        deps.fileRunsBeside = [](const std::vector<chat::ChatEventPtr>&, const QString&) {
            return std::vector<dorvik::FileRun>();
        };
        // Only the photo events count as files; the offer and the pin do not.
        deps.isFile = [](const chat::ChatEvent& event) { return event.contentType() == chat::ChatContentType::image; };
        resolver = std::make_unique<dorvik::DraftBatchResolver>(std::move(deps));
    }

    // Builds one sent chat message. It is static so that ToolFixture can use it without
    // constructing a Fixture, which would open and fill a store.
    static chat::ChatEventPtr event(const QString& id, const QString& sender, chat::ChatContentType type,
                                    const QString& content, std::optional<QString> url = std::nullopt,
                                    QJsonObject info = {})
    {
        chat::ChatEvent::Fields fields;
        fields.id = id;
        fields.roomId = QStringLiteral("!chat:pellum.test");
        fields.senderId = sender;
        fields.content = content;
        fields.contentType = type;
        fields.serverTs = QDateTime::fromMSecsSinceEpoch(1767700000000);
        fields.sendStatus = chat::ChatSendStatus::sent;
        fields.mediaUrl = std::move(url);
        // Media info is parsed only when some was given, with the message type telling how to read
        // it. Plain text messages leave it unset.
        if (!info.isEmpty())
            fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(type, info);
        return std::make_shared<const chat::ChatEvent>(std::move(fields));
    }

    //! Per draft: an offer from its own bridged number with a pinned place, and two photos
    //! of the same sender; the draft names the sender as landlord, both photos, the pin and
    //! a title no stored record holds.
    void makeDrafts()
    {
        for (int d = 0; d < kDrafts; ++d) {
            // Draft 0 comes from number 15550001000 and draft 7 from 15550001007, so no two drafts
            // share a sender.
            const QString sender = QStringLiteral("@whatsapp_1555000%1:pellum.test").arg(1000 + d);
            const QString offer = QStringLiteral("$offer-%1-of-the-batch").arg(d);
            const QString pin = QStringLiteral("$pin-%1-of-the-batch").arg(d);
            // The coordinates differ per draft: d = 3 gives 52.55 and 13.43, and a pin of
            // geo:52.550000,13.430000. The draft's address below repeats the same two numbers.
            const double lat = 52.52 + d * 0.01;
            const double lng = 13.40 + d * 0.01;
            const QString geo = QStringLiteral("geo:%1,%2").arg(lat, 0, 'f', 6).arg(lng, 0, 'f', 6);
            // A vector keeps the messages in the order offer, pin, photo 0, photo 1, and the ids
            // passed to the request follow it. Eight drafts make 32 messages.
            std::vector<std::pair<QString, chat::ChatEventPtr>> made = {
                {offer, event(offer, sender, chat::ChatContentType::text,
                              QStringLiteral("Flat number %1 in Mitte, two rooms").arg(d))},
                {pin, event(pin, sender, chat::ChatContentType::location, QStringLiteral("Mitte"), std::nullopt,
                            QJsonObject{{QStringLiteral("geo_uri"), geo}})},
            };
            Json photos = Json::array();
            for (int p = 0; p < 2; ++p) {
                const QString id = QStringLiteral("$photo-%1-%2-of-the-batch").arg(d).arg(p);
                const QString url = QStringLiteral("mxc://pellum.test/photo-%1-%2").arg(d).arg(p);
                made.push_back({id, event(id, sender, chat::ChatContentType::image, QString(), url,
                                          QJsonObject{{QStringLiteral("mimetype"), QStringLiteral("image/jpeg")},
                                                      {QStringLiteral("size"), 2048}})});
                // The draft refers to a photo by its media URL, not by its event id, so this must
                // be the same URL that the event carries.
                photos.push_back(url.toStdString());
            }
            std::vector<std::string> ids;
            for (const auto& [id, chatEvent] : made) {
                messages.add(id.toStdString(),
                             std::make_shared<const dorvik::DorvikRoomMessageExtended>(chatEvent, id.toStdString()));
                ids.push_back(id.toStdString());
            }
            // The landlord is given as the id of the offer message whose sender is meant, not as a
            // contact uid. The keys are the lower-case forms of the field names in the spec list.
            Json fields = {{"title", "Flat number " + std::to_string(d) + " in Mitte"},
                           {"landlord", {{"sender", offer.toStdString()}}},
                           {"photos", photos},
                           {"address", {{"lat", lat}, {"lng", lng}}},
                           {"rooms", 2}};
            // Positional initialisation, so the values must follow the member order of
            // DraftRequest. Requests are numbered from 1.
            requests.push_back(dorvik::DraftRequest{d + 1, *flats, std::nullopt, ids, fields, std::nullopt, {}, 0});
        }
    }

    // Builds a new context per call, with its own contact staging, so that contacts staged by one
    // batch are not there for the next. It is called inside the timing loop, so copying the
    // messages is part of the measured time.
    dorvik::DraftBatchContext context() const
    {
        dorvik::DraftBatchContext made;
        made.messages = messages;
        made.staging = std::make_shared<dorvik::test::FakeContactStaging>();
        made.organisationUid = QStringLiteral("org-1");
        made.me = QStringLiteral("u1");
        made.userId = QStringLiteral("@ann:pellum.test");
        return made;
    }

    // Lets the raw benchmark open the same database file that the service is using.
    std::string filePath() const { return service->database().connection().filePath().toStdString(); }
};

Fixture& fixture()
{
    // Built on the first call, which the benchmarks make before their timing loop, so inserting
    // 10,000 records is not timed.
    static Fixture f;
    return f;
}

//! The statements one batch runs, kept by the first batch of the benchmark below.
std::vector<database::Statement>& batchStatements()
{
    static std::vector<database::Statement> seen;
    return seen;
}

void BM_DraftBatchOfEight(benchmark::State& state)
{
    Fixture& f = fixture();
    auto& connection = f.service->database().connection();
    std::vector<database::Statement> seen;
    // The observer writes to a local vector by reference, so it must be taken off before this
    // function returns. Recording the statements is part of the measured time.
    connection.setStatementObserver([&seen](const database::Statement& s) { seen.push_back(s); });
    for (auto _ : state) {
        // Cleared for each batch, so what is left after the loop is the list of the last batch
        // alone, not a sum over iterations.
        seen.clear();
        const std::vector<dorvik::DraftOutcome> outcomes = wait(f.resolver->resolve(f.requests, f.context()));
        // A draft without a record would make the batch look cheaper than it is, so the run is
        // reported as an error with the resolver's reason.
        for (const dorvik::DraftOutcome& outcome : outcomes)
            if (!outcome.record)
                state.SkipWithError(("a draft was not drafted: " + outcome.reason.value_or("")).c_str());
        benchmark::DoNotOptimize(outcomes);
    }
    connection.setStatementObserver({});
    // Handed over for the raw replay. The library may call this function several times with
    // growing iteration counts, and each call replaces the list.
    batchStatements() = seen;
    state.counters["statements"] = double(seen.size());
}
// Wall-clock time is used, so time spent waiting on other threads or on the disk counts too; CPU
// time of this thread would leave it out.
BENCHMARK(BM_DraftBatchOfEight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DraftBatchOfEight_RawSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open(f.filePath().c_str(), &db);
    // SQLite keeps custom functions and collations per connection, so what the service's own
    // connection has registered is not available on this handle until it is added here.
    store_bench::registerCaseFold(db);
    // Keyed by the SQL text, so a statement that occurs several times in the batch can share one
    // prepared statement, across iterations as well.
    std::map<std::string, sqlite3_stmt*> cache;
    // Filled by BM_DraftBatchOfEight, which is registered earlier and so runs first by default.
    // The copy is made outside the timing.
    const std::vector<database::Statement> statements = batchStatements();
    for (auto _ : state) {
        // Replayed in the order the batch ran them.
        for (const database::Statement& statement : statements)
            if (!store_bench::run(db, cache, statement, true)) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
    }
    // Prepared statements must be finalised before the close: sqlite3_close refuses with
    // SQLITE_BUSY while any are left.
    for (auto& [sql, prepared] : cache)
        sqlite3_finalize(prepared);
    sqlite3_close(db);
    state.counters["statements"] = double(statements.size());
}
BENCHMARK(BM_DraftBatchOfEight_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();


// One draft_records call of 8 new records with the resolver over fakes (no store, no
// fetches), against parsing the same values with parseLlmValue alone: the tool's own
// share (schemas, numbering, checks, canonical JSON, render) shows in the ratio.
namespace tool_call {

// The data for the tool-call pair: a collection that is never stored, eight messages and the JSON
// arguments a model would send. The lambdas from inputs() capture this object, so it must outlive
// the tools made from them.
struct ToolFixture
{
    std::shared_ptr<const CollectionEnvironment> environment = benchEnvironment();
    std::optional<Collection> flats;
    dorvik::DraftMessages messages;
    Json arguments;

    ToolFixture()
    {
        // No field is marked unique here, unlike in Fixture.
        flats = collectionOf("tool", {{"text", "Title", nullptr},
                                      {"text", "Street", nullptr},
                                      {"text", "Notes", nullptr},
                                      {"date", "Available from", nullptr}});
        Json records = Json::array();
        for (int d = 0; d < kDrafts; ++d) {
            const QString id = QStringLiteral("$offer-%1-of-the-tool-call").arg(d);
            messages.add(id.toStdString(), std::make_shared<const dorvik::DorvikRoomMessageExtended>(
                                               Fixture::event(id, QStringLiteral("@whatsapp_15550001000:pellum.test"),
                                                              chat::ChatContentType::text,
                                                              QStringLiteral("Flat %1 on Elm street").arg(d)),
                                               id.toStdString()));
            // The dates run from 2026-04-01 to 2026-04-08. The month's "0" is a fixed part of the
            // text before the day, so kDrafts can't go above 9 without giving a malformed date.
            records.push_back({{"message_ids", {id.toStdString()}},
                               {"fields",
                                {{"title", "Flat " + std::to_string(d) + " on Elm street"},
                                 {"street", "Elm street " + std::to_string(d)},
                                 {"notes", "Two rooms, second floor, balcony to the yard, free from spring"},
                                 {"available_from", "2026-04-0" + std::to_string(d + 1)}}}});
        }
        // The records sit under "flats", although this collection's uid is "tool". The parsing
        // benchmark below reads them back by the same path.
        arguments = {{"records", {{"flats", records}}}};
    }

    dorvik::DraftRecordsTool::Inputs inputs() const
    {
        dorvik::DraftRecordsTool::Inputs made;
        made.collections = [this] { return std::vector<Collection>{*flats}; };
        // Gives out new staging whenever it is asked, so nothing staged is carried from one call
        // to the next.
        made.stagingOf = [] { return std::make_shared<dorvik::test::FakeContactStaging>(); };
        made.me = [] { return std::optional<QString>(QStringLiteral("u1")); };
        // Ignores the conversation it is given, which is why the benchmark can call the handler
        // with a null one.
        made.messagesOf = [this](const std::shared_ptr<dorvik::DorvikLlmConversation>&) { return messages; };
        made.organisationUid = QStringLiteral("org-1");
        made.resolver.locations = std::make_shared<dorvik::LocationResolver>(
            std::make_shared<NoAddresses>(), [](const QUrl&) { return std::optional<location::Coordinates>(); });
        made.resolver.attachments = std::make_shared<dorvik::AttachmentResolver>([](chat::ChatEventPtr) {
            // The messages are text only, so no file should be asked for; if one were, the fetch
            // would fail instead of quietly adding nothing.
            return Future<dorvik::FetchedFile>::failed(std::make_exception_ptr(std::logic_error("no files")));
        });
        made.resolver.contacts.contacts = std::make_shared<test::FakeContactService>();
        made.resolver.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        // Fakes take the place of the store here, so no SQLite work is included in this pair's
        // figures.
        made.resolver.lookups = std::make_shared<dorvik::test::FakeDraftLookups>();
        made.resolver.records = std::make_shared<dorvik::test::FakeRecordLookups>();
        made.resolver.environment = environment;
        made.resolver.render = [](const Record& record, const Collection&, const std::vector<std::string>&) {
            return "[record " + record.uid().toStdString() + "]";
        };
        made.resolver.phraseSearch = [](QString, QString) { return Future<std::vector<chat::PhraseHit>>::ready({}); };
        made.resolver.fileRunsBeside = [](const std::vector<chat::ChatEventPtr>&, const QString&) {
            return std::vector<dorvik::FileRun>();
        };
        made.resolver.isFile = [](const chat::ChatEvent&) { return false; };
        return made;
    }
};

ToolFixture& toolFixture()
{
    static ToolFixture f;
    return f;
}

void BM_DraftRecordsCallOfEight(benchmark::State& state)
{
    ToolFixture& f = toolFixture();
    for (auto _ : state) {
        // A tool per call: its schemas are part of what is measured, and a second call of
        // one tool would refuse the same records as repeats.
        const dorvik::DorvikLlmTool tool = dorvik::DraftRecordsTool::asTool(f.inputs());
        // The arguments are call id, tool arguments, an empty preview callback and no
        // conversation.
        const dorvik::ToolAnswer answer = wait(tool.handler()("call", f.arguments, {}, nullptr));
        // Throws std::bad_any_cast if the payload is of another type. The reference points into
        // answer, which must stay alive while result is used.
        const auto& result = std::any_cast<const dorvik::DraftRecordsResult&>(answer.payload);
        // All eight records must be drafted; otherwise the run is marked as failed with the tool's
        // own answer text as the message.
        if (result.drafted().size() != std::size_t(kDrafts))
            state.SkipWithError(answer.text.c_str());
        benchmark::DoNotOptimize(answer.text);
    }
}
BENCHMARK(BM_DraftRecordsCallOfEight)->Unit(benchmark::kMicrosecond);

void BM_DraftRecordsCallOfEight_ParseLlmValueAlone(benchmark::State& state)
{
    ToolFixture& f = toolFixture();
    // The values in the collection model's own JSON, made before the timing.
    std::vector<std::tuple<SchemaFieldPtr, collection::Json, QString>> values;
    int d = 0;
    // Yields 8 records * 4 fields = 32 values. The record is read through a const reference, which
    // can't add a missing key, so the arguments must hold a value for every field key, such as
    // "available_from" for "Available from".
    for (const Json& record : f.arguments["records"]["flats"]) {
        // One uid per record, rec-0 to rec-7, shared by that record's four values.
        const QString entity = QStringLiteral("rec-%1").arg(d++);
        for (const SchemaFieldPtr& field : f.flats->fields())
            values.emplace_back(field, collection::Json::parse(record["fields"][field->key().toStdString()].dump()),
                                entity);
    }
    // One iteration parses all 32 values, the same amount as one tool call, so the two times can
    // be compared directly.
    for (auto _ : state)
        for (const auto& [field, value, entity] : values)
            benchmark::DoNotOptimize(field->parseLlmValue(value, entity, *f.environment));
}
BENCHMARK(BM_DraftRecordsCallOfEight_ParseLlmValueAlone)->Unit(benchmark::kMicrosecond);

} // namespace tool_call

} // namespace draft_batch_bench

int main(int argc, char** argv)
{
    // Only the command line is passed on; the runner's result becomes the exit code.
    return pellum::bench::runWithRatios(argc, argv);
}
