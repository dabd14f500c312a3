// The records already made from a chunk's chats: reply chains, slots, id lists, header.
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/contact/service/ContactService.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"
#include "services/extraction/runner/ReadChats.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace pellum::test {
namespace known_records_test {

using collection::Record;
using extraction::ExtractionKnownRecords;
using Chains = std::map<QString, std::set<QString>>;

chat::ChatEvent replyOf(const char* id, std::optional<const char*> target)
{
    // message() fills in the remaining fields. An event is built from its Fields, so the reply
    // target is set on a copy of them and a new event is made; without a target the result is a
    // plain message.
    chat::ChatEvent::Fields f = message({.id = QString::fromUtf8(id)}).fields();
    if (target)
        f.replyToEventId = QString::fromUtf8(*target);
    return chat::ChatEvent(f);
}

//! Stored messages by id, answering like the chat store; counts the rounds asked.
struct StoredEvents
{
    std::map<QString, chat::ChatEvent> byId;
    int rounds = 0;
    bool fails = false;

    void add(const char* id, std::optional<const char*> target) { byId.insert_or_assign(QString::fromUtf8(id), replyOf(id, target)); }
    ExtractionKnownRecords::EventsRead read()
    {
        // The closure keeps `this`, so the StoredEvents must outlive the walk that reads through
        // it. Ids that are not stored are simply left out of the answer.
        return [this](const QString& room, const std::vector<QString>& ids) -> Future<std::vector<chat::ChatEvent>> {
            EXPECT_EQ(room, QStringLiteral("!room"));
            // Counted before the failure branch, so a read that fails still shows up as a round.
            ++rounds;
            if (fails)
                return Future<std::vector<chat::ChatEvent>>::failed(std::make_exception_ptr(std::runtime_error("closed")));
            std::vector<chat::ChatEvent> out;
            for (const auto& id : ids)
                if (const auto it = byId.find(id); it != byId.end())
                    out.push_back(it->second);
            return Future<std::vector<chat::ChatEvent>>::ready(std::move(out));
        };
    }
};

Chains chainsOf(std::vector<chat::ChatEvent> events, StoredEvents& stored)
{
    // The reads answer with futures that are already done, so the whole walk has to be finished
    // when replyChains returns. The result maps each replied-to message to the chunk's messages
    // whose chains reach it.
    Future<Chains> chains = ExtractionKnownRecords::replyChains(std::move(events), QStringLiteral("!room"), stored.read());
    EXPECT_TRUE(chains.isReady());
    return chains.result();
}

TEST(KnownRecordsReplyChains, TieEachReplyToEveryMessageUpItsChain)
{
    {
        SCOPED_TRACE("no replies, nothing read");
        StoredEvents stored;
        EXPECT_TRUE(chainsOf({replyOf("$1", std::nullopt)}, stored).empty());
        EXPECT_EQ(stored.rounds, 0);
    }
    {
        SCOPED_TRACE("a reply inside the chunk");
        StoredEvents stored;
        // The target `$1` is in the chunk itself, so the tie is found without asking the store.
        EXPECT_EQ(chainsOf({replyOf("$1", std::nullopt), replyOf("$2", "$1")}, stored), (Chains{{"$1", {"$2"}}}));
        EXPECT_EQ(stored.rounds, 0);
    }
    {
        SCOPED_TRACE("a chain of three stored replies");
        StoredEvents stored;
        stored.add("$c", "$b");
        stored.add("$b", "$a");
        stored.add("$a", std::nullopt);
        // `$r` names `$c`; round 1 reads `$c` and finds `$b`, round 2 reads `$b` and finds `$a`,
        // round 3 reads `$a`, which replies to nothing. Only `$r` appears as a replier: the stored
        // `$c` and `$b` are links of the chain, not messages of the chunk.
        EXPECT_EQ(chainsOf({replyOf("$r", "$c")}, stored),
                  (Chains{{"$c", {"$r"}}, {"$b", {"$r"}}, {"$a", {"$r"}}}));
        EXPECT_EQ(stored.rounds, 3);
    }
    {
        SCOPED_TRACE("a cycle among stored messages ends the walk");
        StoredEvents stored;
        stored.add("$x", "$y");
        stored.add("$y", "$x");
        // Round 1 reads `$x` and finds `$y`, round 2 reads `$y` and finds `$x` again. It has been
        // visited already, so no third read follows.
        EXPECT_EQ(chainsOf({replyOf("$r", "$x")}, stored), (Chains{{"$x", {"$r"}}, {"$y", {"$r"}}}));
        EXPECT_EQ(stored.rounds, 2);
    }
    {
        SCOPED_TRACE("a chain back to the reply itself");
        StoredEvents stored;
        stored.add("$x", "$r");
        // `$r` must not become a key: a reply is never listed as an answer to itself.
        EXPECT_EQ(chainsOf({replyOf("$r", "$x")}, stored), (Chains{{"$x", {"$r"}}}));
    }
    {
        SCOPED_TRACE("a failing read ends the chain at the target");
        StoredEvents stored;
        stored.fails = true;
        // `$gone` is known from the reply's own target, so it is kept although nothing could be
        // read about it. The failure is not passed on to the caller.
        EXPECT_EQ(chainsOf({replyOf("$r", "$gone")}, stored), (Chains{{"$gone", {"$r"}}}));
        EXPECT_EQ(stored.rounds, 1);
    }
}

TEST(KnownRecordsReplyChains, StopAfterTwentyFiveRoundsAndSteps)
{
    StoredEvents stored;
    for (int i = 0; i < 40; ++i) {
        // The stored messages form one line, `$s0` to `$s1` and so on up to `$s39` to `$s40`,
        // which is longer than the walk goes. Both ids are named variables because constData()
        // points into them.
        const QByteArray id = "$s" + QByteArray::number(i);
        const QByteArray next = "$s" + QByteArray::number(i + 1);
        stored.add(id.constData(), next.constData());
    }
    const Chains chains = chainsOf({replyOf("$r", "$s0")}, stored);
    EXPECT_EQ(stored.rounds, ExtractionKnownRecords::kChainRounds);
    EXPECT_EQ(chains.size(), std::size_t(ExtractionKnownRecords::kChainSteps));
    // The direct target `$s0` is the first step, so 25 steps end at `$s24`, and `$s25` is already
    // out.
    EXPECT_TRUE(chains.contains(QStringLiteral("$s24")));
    EXPECT_FALSE(chains.contains(QStringLiteral("$s25")));
}

Record recordOf(const QString& uid, bool reviewed = true)
{
    // These records carry no chat links and no values. In the slot test the lookups alone decide
    // which records count as made from the chunk.
    Record::Make make;
    make.collection = QStringLiteral("c1");
    make.uid = uid;
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = reviewed;
    return Record::make(std::move(make));
}

bool holdsUid(const std::vector<Record>& records, const char* uid)
{
    return std::any_of(records.begin(), records.end(), [&](const Record& r) { return r.uid() == QLatin1String(uid); });
}

std::vector<QString> uidsOf(const std::vector<Record>& records)
{
    // The order is kept, so comparing the result with a list also checks the order in which
    // records are shown.
    std::vector<QString> uids;
    for (const auto& r : records)
        uids.push_back(r.uid());
    return uids;
}

TEST(KnownRecordsSlot, ListsRecentRecordsThenThePinnedOnes)
{
    std::vector<Record> madeHere;
    for (int i = 0; i < 12; ++i)
        madeHere.push_back(recordOf(QStringLiteral("m%1").arg(i)));
    // `m0` is among the pinned records too and must not be listed twice; `draft` fails the
    // reviewed predicate. That leaves three candidates for the recent places.
    std::vector<Record> recent{recordOf(QStringLiteral("m0")), recordOf(QStringLiteral("draft"), false),
                               recordOf(QStringLiteral("r1")), recordOf(QStringLiteral("r2")),
                               recordOf(QStringLiteral("r3"))};
    int askedLimit = -1;
    std::set<QString> askedIds;
    const auto reviewed = [](const Record& r) { return r.data().reviewed; };
    // Both lookups note what they were asked for, so the test can check the request as well as the
    // result.
    const ExtractionKnownRecords::ForEvents forEvents = [&](const std::set<QString>& ids) {
        askedIds = ids;
        return Future<std::vector<Record>>::ready(madeHere);
    };
    const ExtractionKnownRecords::ForPair forPair = [&](int limit) {
        askedLimit = limit;
        return Future<std::vector<Record>>::ready(recent);
    };
    Future<ExtractionKnownRecords::Slot> got
        = ExtractionKnownRecords::slot({QStringLiteral("$1"), QStringLiteral("$2")}, 10, reviewed, forEvents, forPair);
    ASSERT_TRUE(got.isReady());
    const auto slot = got.result();
    EXPECT_EQ(askedIds, (std::set<QString>{"$1", "$2"}));
    // The 12 pinned records already exceed the limit of 10, so the minimum of two recent ones
    // applies and 12 + 2 = 14 are asked for. The pinned ones are included in that number because
    // they may come back among the recent, as `m0` does here.
    EXPECT_EQ(askedLimit, 14) << "12 pinned and at least 2 recent";
    // `r1` and `r2` take the two recent places and `r3` is cut off. The recent records stand first
    // and the 12 pinned ones follow in the order of their lookup.
    std::vector<QString> expected{"r1", "r2"};
    for (const auto& r : madeHere)
        expected.push_back(r.uid());
    EXPECT_EQ(uidsOf(slot.listed), expected);
    // All 12 stay pinned: the limit of 10 cuts only recent records.
    EXPECT_EQ(slot.pinned.size(), 12u);

    // Nothing of interest: no pinned lookup, the whole limit for recent records; a
    // failing lookup counts as no records.
    askedIds.clear();
    const ExtractionKnownRecords::ForPair failing = [&](int limit) {
        askedLimit = limit;
        return Future<std::vector<Record>>::failed(std::make_exception_ptr(std::runtime_error("closed")));
    };
    Future<ExtractionKnownRecords::Slot> none = ExtractionKnownRecords::slot({}, 10, reviewed, forEvents, failing);
    ASSERT_TRUE(none.isReady());
    EXPECT_TRUE(none.result().listed.empty());
    EXPECT_TRUE(askedIds.empty());
    EXPECT_EQ(askedLimit, 10);
}

TEST(KnownRecordsText, IdListsAndHeaderSwitches)
{
    EXPECT_EQ(ExtractionKnownRecords::idList({"$1", "$2"}), QStringLiteral("`$1`, `$2`"));
    // Five ids are written out and the rest is only counted: 7 ids give five and "2 more".
    EXPECT_EQ(ExtractionKnownRecords::idList({"$1", "$2", "$3", "$4", "$5", "$6", "$7"}),
              QStringLiteral("`$1`, `$2`, `$3`, `$4`, `$5` and 2 more"));
    const QString samePeople = QStringLiteral("Under `Records for the same people`");
    const QString already = QStringLiteral("A line starting `Already recorded in`");
    // All four combinations are tried, which shows that each switch brings in its own passage and
    // leaves the other's alone, while the start, the limits and the end of the header stay the
    // same.
    for (const bool people : {false, true})
        for (const bool recorded : {false, true}) {
            const QString header = ExtractionKnownRecords::header(people, recorded);
            EXPECT_TRUE(header.startsWith(QStringLiteral("## RECORDS ALREADY MADE FROM THESE CHATS\n")));
            EXPECT_TRUE(header.contains(QStringLiteral("updated — 10 in all unless the replied-to ones push past it, and up to 10 of your drafts")));
            EXPECT_TRUE(header.endsWith(QStringLiteral("as to any other record.\n\n")));
            // Comparing with the switch itself checks both that the passage is there when asked
            // for and that it is missing otherwise.
            EXPECT_EQ(header.contains(samePeople), people);
            EXPECT_EQ(header.contains(already), recorded);
        }
}

//! Leads: a text title, a price, a number and a file field.
struct Leads
{
    //! The collection model's defaults.
    collection::CollectionEnvironment environment;
    // Has to be declared before `collection`: members are initialised in the order of their
    // declaration, and make(), which initialises `collection`, already uses the cache.
    collection::FieldKeyCache keys;
    collection::Collection collection = make();

    collection::Collection make()
    {
        std::vector<collection::SchemaFieldPtr> fields;
        int index = 0;
        for (const auto& [uid, type] : std::vector<std::pair<const char*, const char*>>{
                 {"f-name", "text"}, {"f-price", "price"}, {"f-rooms", "number"}, {"f-photos", "file"}}) {
            collection::Json json = collection::Json::object();
            json["uid"] = uid;
            json["collection"] = "leads";
            json["index"] = index++;
            // The name is the uid without its `f-`: `f-price` becomes `price`, the label that the
            // rendered lines show.
            json["name"] = std::string(uid).substr(2);
            json["type"] = type;
            json["created_at"] = "2024-01-01T00:00:00.000Z";
            fields.push_back(collection::SchemaField::fromJson(json, keys));
        }
        collection::Collection::Make make;
        make.uid = QStringLiteral("leads");
        make.organisation = QStringLiteral("org-1");
        make.name = QStringLiteral("Leads");
        make.prefix = QStringLiteral("LD");
        // The primary field gives a record its title, so `Flat in Mitte` appears in the first line
        // of a rendered record and not among its other fields.
        make.primaryFieldUid = QStringLiteral("f-name");
        make.fields = std::move(fields);
        return collection::Collection::make(std::move(make));
    }
    collection::FieldValue::Common common(const char* field) const
    {
        // The value's common part is tied to the collection's own field object, found by uid, and
        // to `r1`, the uid that record() uses. An unknown uid throws, so a mistyped field name
        // ends the test instead of giving a record without that value.
        for (const auto& f : collection.fields())
            if (f->uid() == QLatin1String(field))
                return collection::FieldValue::fresh(f, QStringLiteral("r1"));
        throw std::logic_error("no such field");
    }
    Record record(double price, bool reviewed = true) const
    {
        Record::Make make;
        make.collection = QStringLiteral("leads");
        make.uid = QStringLiteral("r1");
        make.organisationId = QStringLiteral("org-1");
        make.reviewed = reviewed;
        // `f-photos` gets no value on purpose of the rendering: a file field without one appears
        // as "photos: 0 files" on the line about the last message.
        make.values = {std::make_shared<collection::TextFieldValue>(common("f-name"), QStringLiteral("Flat in Mitte")),
                       std::make_shared<collection::PriceValue>(common("f-price"), price, QStringLiteral("EUR")),
                       std::make_shared<collection::NumberFieldValue>(common("f-rooms"), 3, std::nullopt)};
        // Seven links are two more than an id list writes out, so the rendered text ends in "and 2
        // more".
        for (const char* id : {"$1", "$2", "$3", "$4", "$5", "$6", "$7"})
            make.chats.push_back(collection::RecordChat{QStringLiteral("!room"), QString::fromUtf8(id), QStringLiteral("u1"), {}, std::nullopt});
        return Record::make(std::move(make));
    }
};

TEST(KnownRecordsRender, RecordLinesWithPricesFilesAndIdLists)
{
    const Leads leads;
    const chat::ChatEvent last = message({.id = QStringLiteral("$7"), .ms = 1741017600000});
    // The inputs carry what the record alone does not tell: the last message, which messages of
    // the chunk it was made from and which ones reply to it. Each adds its own part to the text.
    ExtractionKnownRecords::RenderInputs inputs;
    inputs.last = last;
    inputs.madeFrom = {"$1", "$2", "$3", "$4", "$5", "$6", "$7"};
    inputs.repliedBy = {"$9"};
    const QString head = QStringLiteral("- Leads · Flat in Mitte — record_uid `r1`");
    // The time goes through the same formatTime that reading chats uses, so the expectation does
    // not repeat its format.
    const QString from = QStringLiteral("\n  From @ann:x.org · last message `$7` at ")
                         + extraction::ReadChats::formatTime(last.serverTs()) + QStringLiteral(" · photos: 0 files");
    // A whole price is written without decimals, 1200 as "EUR 1200"; the draft below has 12.5,
    // which becomes "EUR 12.50".
    EXPECT_EQ(ExtractionKnownRecords::render(leads.record(1200), leads.collection, inputs, leads.environment),
              head + from + QStringLiteral("\n  price: EUR 1200 · rooms: 3")
                  + QStringLiteral("\n  Made from messages in this chunk: `$1`, `$2`, `$3`, `$4`, `$5` and 2 more")
                  + QStringLiteral("\n  Replied to in this chunk by: `$9`"));
    // Without inputs the lines about the last message, the sources and the replies are all
    // missing, and the file count goes with the first of them. The draft mark follows the
    // record_uid on the first line.
    EXPECT_EQ(ExtractionKnownRecords::render(leads.record(12.5, false), leads.collection, leads.environment),
              head + QStringLiteral(" — Draft: not reviewed yet\n  price: EUR 12.50 · rooms: 3"));
}

TEST(KnownRecordsRender, TheRefillBlockListsRecordsOfKnownCollections)
{
    const Leads leads;
    // Its collection `gone` is not in the list handed to forRefill, so there are no fields or name
    // to render it with.
    Record::Make orphan;
    orphan.collection = QStringLiteral("gone");
    orphan.uid = QStringLiteral("r2");
    orphan.organisationId = QStringLiteral("org-1");
    const std::vector<Record> records{leads.record(1200), Record::make(std::move(orphan))};
    const auto block = ExtractionKnownRecords::forRefill(records, {leads.collection}, leads.environment);
    // The block's records keep the orphan; only the text leaves it out. A caller cannot take the
    // two to match one to one.
    EXPECT_EQ(uidsOf(block.records), (std::vector<QString>{"r1", "r2"}));
    // The expected lines come from render() with the ids of the record's own chat links as
    // madeFrom, since a refill has no chunk to compare them with.
    EXPECT_EQ(block.text, QStringLiteral("## RECORDS TO FILL IN\nEach was made from the messages it names, shown here "
                                         "with the messages around them.\n")
                              + ExtractionKnownRecords::render(records[0], leads.collection,
                                                               {.madeFrom = {"$1", "$2", "$3", "$4", "$5", "$6", "$7"}},
                                                               leads.environment));
    // When no record can be rendered, the heading is dropped as well and the text is empty.
    EXPECT_TRUE(ExtractionKnownRecords::forRefill({records[1]}, {leads.collection}, leads.environment).text.isEmpty());
}

//! Records and stored messages answered like the collection and chat stores.
struct FakeRecordStore
{
    std::vector<Record> records;
    std::map<QString, chat::ChatEvent> stored;
    std::vector<collection::ReviewScope::Kind> scopesAsked;
    //! The collection model's defaults.
    std::shared_ptr<const collection::CollectionEnvironment> environment =
        std::make_shared<const collection::CollectionEnvironment>();

    // Plays the store's filter: reviewed records only, only the user's own unreviewed ones, or,
    // for any other kind, both of these together.
    static bool inScope(const Record& r, const collection::ReviewScope& scope)
    {
        switch (scope.kind()) {
        case collection::ReviewScope::Kind::ReviewedOnly:
            return r.data().reviewed;
        case collection::ReviewScope::Kind::UnreviewedMine:
            return !r.data().reviewed && r.data().createdByUid == scope.me();
        default:
            return r.data().reviewed || r.data().createdByUid == scope.me();
        }
    }
    static bool linked(const Record& r, const QString& room, const std::set<QString>* ids)
    {
        // One matching link is enough. A null ids accepts any message of the room; otherwise the
        // link's message must be among the ids.
        return std::any_of(r.chats().begin(), r.chats().end(), [&](const collection::RecordChat& c) {
            return c.roomId == room && (!ids || ids->contains(c.eventId));
        });
    }
    ExtractionKnownRecords::Lookups lookups()
    {
        // The closures keep `this`, so the store must outlive them. They look into `records` and
        // `stored` when called, so entries added after this call are seen too.
        ExtractionKnownRecords::Lookups l;
        l.forPair = [this](const QString& room, const QString& collection, int limit, const collection::ReviewScope& scope) {
            // Noted at each call, so a test can check which scopes assemble asked for.
            scopesAsked.push_back(scope.kind());
            std::vector<Record> out;
            // Records come back in the order in which they were added, cut off at the limit;
            // createdAt plays no part. A test therefore decides through its insertion order which
            // ones count as most recent.
            for (const auto& r : records)
                if (r.collectionUid() == collection && inScope(r, scope) && linked(r, room, nullptr)
                    && static_cast<int>(out.size()) < limit)
                    out.push_back(r);
            return Future<std::vector<Record>>::ready(out);
        };
        // Unlike forPair this has no limit: each record made from one of the ids is returned.
        l.forEvents = [this](const QString& room, const QString& collection, const std::set<QString>& ids,
                             const collection::ReviewScope& scope) {
            scopesAsked.push_back(scope.kind());
            std::vector<Record> out;
            for (const auto& r : records)
                if (r.collectionUid() == collection && inScope(r, scope) && linked(r, room, &ids))
                    out.push_back(r);
            return Future<std::vector<Record>>::ready(out);
        };
        // No contacts and no records for them by default, so the part about the same people stays
        // out unless a test replaces these two lookups.
        l.forContacts = [](const QString&, const std::set<QString>&, int, const collection::ReviewScope&) {
            return Future<std::vector<Record>>::ready({});
        };
        l.contactsIn = [](const std::vector<chat::ChatEvent>&) { return Future<std::set<QString>>::ready({}); };
        // Messages are found by id alone, whatever the room, and unknown ids are left out of the
        // answer.
        l.events = [this](const QString&, const std::vector<QString>& ids) {
            std::vector<chat::ChatEvent> out;
            for (const auto& id : ids)
                if (const auto it = stored.find(id); it != stored.end())
                    out.push_back(it->second);
            return Future<std::vector<chat::ChatEvent>>::ready(out);
        };
        l.environment = environment;
        return l;
    }
};

Record linkedRecord(const QString& uid, const QString& collection, const QString& room, std::vector<QString> events,
                    bool reviewed = true, std::optional<QString> creator = {}, std::int64_t createdSecond = 1700000000)
{
    // The record has no values, so it renders as "untitled". Each event becomes one link and all
    // links share the room; a record from two rooms has to be extended through its Make
    // afterwards.
    Record::Make make;
    make.collection = collection;
    make.uid = uid;
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = reviewed;
    make.createdByUid = std::move(creator);
    make.createdAt = utils::Instant(std::chrono::seconds(createdSecond));
    for (const auto& id : events)
        make.chats.push_back(collection::RecordChat{room, id, QStringLiteral("u1"), {}, std::nullopt});
    return Record::make(std::move(make));
}

ExtractionKnownRecords::Block assembled(const extraction::ExtractionChunk& chunk, FakeRecordStore& store,
                                        std::optional<QString> me, std::vector<collection::Collection> all)
{
    // Without `me` there is no user whose drafts could be shown. As the fake lookups answer at
    // once, the block must be ready when assemble returns.
    Future<ExtractionKnownRecords::Block> block
        = ExtractionKnownRecords::assemble(chunk, store.lookups(), std::move(me), std::move(all));
    EXPECT_TRUE(block.isReady());
    return block.result();
}

TEST(KnownRecordsAssemble, PinnedRecordsAllShowBesideTwoRecentOnes)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    FakeRecordStore store;
    std::vector<chat::ChatEvent> events;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("$m%1").arg(i);
        events.push_back(message({.id = id, .ms = 1000000 + i}));
        // Each of the 12 messages is the source of exactly one record, so all 12 are pinned by the
        // chunk.
        store.records.push_back(linkedRecord(QStringLiteral("made%1").arg(i), QStringLiteral("c1"), QStringLiteral("!room"), {id}));
    }
    for (int i = 0; i < 4; ++i)
        store.records.push_back(linkedRecord(QStringLiteral("old%1").arg(i), QStringLiteral("c1"), QStringLiteral("!room"), {QStringLiteral("$o%1").arg(i)}));
    // The draft was made from the chunk's `$m0`, but it is unreviewed and belongs to `me`, so
    // whether it shows depends only on the user passed to assemble.
    store.records.push_back(linkedRecord(QStringLiteral("draft"), QStringLiteral("c1"), QStringLiteral("!room"), {QStringLiteral("$m0")}, false, QStringLiteral("me")));
    const extraction::ExtractionChunk chunk({extraction::ExtractionWindow(QStringLiteral("!room"), {c1}, events)});

    const auto withoutMe = assembled(chunk, store, std::nullopt, {c1});
    // 12 pinned records are over the limit of 10, so the minimum of two recent ones applies and
    // `old0` to `old3` give only two: 12 + 2 = 14.
    EXPECT_EQ(withoutMe.records.size(), 14u) << "12 made from the chunk and 2 recent";
    EXPECT_FALSE(holdsUid(withoutMe.records, "draft"));
    // With one room in the chunk there is nothing to tell apart, so no heading is written.
    EXPECT_FALSE(withoutMe.text.contains(QStringLiteral("### ")));
    EXPECT_TRUE(withoutMe.text.startsWith(ExtractionKnownRecords::header(false, false)));
    EXPECT_TRUE(withoutMe.text.contains(QStringLiteral("record_uid `made3`\n  Made from messages in this chunk: `$m3`")));
    // This has to run before the call with `me` below, which adds the scopes for drafts to the
    // same list.
    for (const auto kind : store.scopesAsked)
        EXPECT_EQ(kind, collection::ReviewScope::Kind::ReviewedOnly);

    const auto withMe = assembled(chunk, store, QStringLiteral("me"), {c1});
    EXPECT_TRUE(holdsUid(withMe.records, "draft"));
    EXPECT_TRUE(withMe.text.contains(QStringLiteral("record_uid `draft` — Draft: not reviewed yet")));
}

TEST(KnownRecordsAssemble, RoomsGetHeadingsRepliesAreMarkedAndOtherCollectionsAreNamed)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    const auto c2 = collectionOf(QStringLiteral("c2"));
    FakeRecordStore store;
    // $r in the chunk replies to $b, stored, which replies to $a, the source of "chained".
    store.stored.emplace(QStringLiteral("$b"), replyOf("$b", "$a"));
    store.stored.emplace(QStringLiteral("$a"), replyOf("$a", std::nullopt));
    store.records.push_back(linkedRecord(QStringLiteral("chained"), QStringLiteral("c1"), QStringLiteral("!room"), {QStringLiteral("$a")}));
    store.records.push_back(linkedRecord(QStringLiteral("both"), QStringLiteral("c1"), QStringLiteral("!room"), {QStringLiteral("$x")}));
    store.records.push_back(linkedRecord(QStringLiteral("other"), QStringLiteral("c2"), QStringLiteral("!room"), {QStringLiteral("$r")}));
    Record inTwo = linkedRecord(QStringLiteral("both"), QStringLiteral("c1"), QStringLiteral("!room"), {QStringLiteral("$x")});
    // A record is changed by copying its data, adding the link and making a new one. The result
    // replaces index 1, so `both` has to stay the second record added above.
    Record::Make twoRooms = inTwo.data();
    twoRooms.chats.push_back(collection::RecordChat{QStringLiteral("!second"), QStringLiteral("$y"), QStringLiteral("u1"), {}, std::nullopt});
    store.records[1] = Record::make(twoRooms);

    chat::ChatEvent::Fields reply = message({.id = QStringLiteral("$r"), .ms = 5000}).fields();
    reply.replyToEventId = QStringLiteral("$b");
    // Both windows collect only c1. The record `other` belongs to c2, so it cannot be listed as a
    // record of either window.
    const extraction::ExtractionChunk chunk({
        extraction::ExtractionWindow(QStringLiteral("!room"), {c1}, {chat::ChatEvent(reply)}),
        extraction::ExtractionWindow(QStringLiteral("!second"), {c1}, {message({.id = QStringLiteral("$s"), .ms = 6000, .room = QStringLiteral("!second")})}),
    });
    const auto block = assembled(chunk, store, std::nullopt, {c1, c2});
    // `both` is linked to each of the two rooms and is found twice, but the block holds it once.
    EXPECT_EQ(std::count_if(block.records.begin(), block.records.end(), [](const Record& r) { return r.uid() == QLatin1String("both"); }), 1);
    EXPECT_TRUE(block.text.contains(QStringLiteral("### !room\n")));
    EXPECT_TRUE(block.text.contains(QStringLiteral("### !second\n")));
    // `$r` never names `$a` directly; the mark comes from walking `$r` to `$b` to `$a`. replyOf
    // sets no time, so the last message is expected at the epoch.
    EXPECT_TRUE(block.text.contains(QStringLiteral("record_uid `chained`\n  From @ann:x.org · last message `$a` at ")
                                    + extraction::ReadChats::formatTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
                                    + QStringLiteral("\n  Replied to in this chunk by: `$r`")))
        << block.text.toStdString();
    // `other` was made from the chunk's `$r` in a collection these windows do not collect, so it
    // gets this short line with its source and turns on the matching header switch checked below.
    EXPECT_TRUE(block.text.contains(QStringLiteral("- Already recorded in Collection c2 as untitled, from `$r`")));
    EXPECT_TRUE(block.text.startsWith(ExtractionKnownRecords::header(false, true)));
}

TEST(KnownRecordsAssemble, TheSamePeopleAreListedFiveRecordsAContactAtMost)
{
    Leads leads;
    // The contact field is made apart and is not among the fields of leads.collection; the
    // records' values refer to it directly. It shares the cache `keys` with the other fields.
    const collection::SchemaFieldPtr contactField = collection::SchemaField::fromJson(
        collection::Json::parse(R"({"uid":"f-contact","collection":"leads","index":9,"name":"contact","type":"contact",
                                    "created_at":"2024-01-01T00:00:00.000Z"})"),
        leads.keys);
    std::vector<Record> byContact;
    for (int i = 0; i < 7; ++i) {
        Record::Make make;
        make.collection = QStringLiteral("leads");
        make.uid = QStringLiteral("p%1").arg(i);
        make.organisationId = QStringLiteral("org-1");
        make.values = {std::make_shared<collection::ContactValue>(collection::FieldValue::fresh(contactField, make.uid.value()),
                                                                  i == 6 ? QStringLiteral("k-other") : QStringLiteral("k-ann"))};
        byContact.push_back(Record::make(std::move(make)));
    }
    FakeRecordStore store;
    auto lookups = store.lookups();
    lookups.contactsIn = [](const std::vector<chat::ChatEvent>&) {
        return Future<std::set<QString>>::ready({QStringLiteral("k-ann")});
    };
    // The answer ignores both the contacts and the limit, so dropping `p5` and `p6` is left to
    // assemble. The captured byContact must live until the block is ready.
    lookups.forContacts = [&](const QString& collection, const std::set<QString>& contacts, int limit,
                              const collection::ReviewScope&) {
        EXPECT_EQ(collection, QStringLiteral("leads"));
        EXPECT_EQ(contacts, (std::set<QString>{"k-ann"}));
        EXPECT_EQ(limit, 100);
        return Future<std::vector<Record>>::ready(byContact);
    };
    const extraction::ExtractionChunk chunk(
        {extraction::ExtractionWindow(QStringLiteral("!room"), {leads.collection}, {message({.id = QStringLiteral("$1")})})});
    Future<ExtractionKnownRecords::Block> got = ExtractionKnownRecords::assemble(chunk, lookups, std::nullopt, {leads.collection});
    ASSERT_TRUE(got.isReady());
    const auto block = got.result();
    // The first five records of `k-ann` stay in the order of the lookup.
    EXPECT_EQ(uidsOf(block.records), (std::vector<QString>{"p0", "p1", "p2", "p3", "p4"}));
    EXPECT_TRUE(block.text.startsWith(ExtractionKnownRecords::header(true, false)));
    EXPECT_TRUE(block.text.contains(QStringLiteral("### Records for the same people, from any chat\n- Leads · untitled — record_uid `p0`")));
    EXPECT_TRUE(block.text.contains(QStringLiteral("Same person as one in this chunk")));
    EXPECT_FALSE(block.text.contains(QStringLiteral("`p5`"))) << "k-ann already has five records";

    // Without anything to list the block is empty.
    FakeRecordStore empty;
    // This store answers with the default lookups, which find no contacts and no records, and then
    // not even the header is written.
    EXPECT_TRUE(assembled(chunk, empty, std::nullopt, {leads.collection}).text.isEmpty());
}

chat::ChatEvent fromMember(const char* id, const QString& sender, std::optional<QString> tel)
{
    chat::ChatEvent::Fields f = message({.id = QString::fromUtf8(id), .sender = sender}).fields();
    // The sender's identifiers sit on the room member attached to the event. Without a tel they
    // are left unset altogether; with one, an email comes first, so the phone has to be picked by
    // its type and not by its position.
    chat::ChatRoomMember::Fields m;
    m.roomId = QStringLiteral("!room");
    m.userId = sender;
    m.membership = QStringLiteral("join");
    if (tel)
        m.identifiers = QList<chat::ChatMemberIdentifier>{{QStringLiteral("email"), QStringLiteral("x@y.org")},
                                                          {QStringLiteral("tel"), *tel}};
    f.senderMember = std::make_shared<const chat::ChatRoomMember>(m);
    return chat::ChatEvent(f);
}

TEST(KnownRecordsContacts, SendersOtherThanTheUserAreFoundByTheirPhone)
{
    FakeContactService book;
    // The book's numbers contain spaces and the senders' do not, so a match shows that numbers are
    // compared by their digits and not as written.
    book.workspace = {{QStringLiteral("k-ann"), std::nullopt, {{QStringLiteral("tel"), QStringLiteral("+49 151 12345678")}}},
                   {QStringLiteral("k-me"), std::nullopt, {{QStringLiteral("tel"), QStringLiteral("+49 151 99999999")}}}};
    // Four cases: a sender in the book, the user, a sender without identifiers and one whose phone
    // is only spaces. The last two must not match any contact.
    const std::vector<chat::ChatEvent> events{
        fromMember("$1", QStringLiteral("@ann:x.org"), QStringLiteral("+4915112345678")),
        fromMember("$2", QStringLiteral("@me:x.org"), QStringLiteral("+4915199999999")),
        fromMember("$3", QStringLiteral("@ben:x.org"), std::nullopt),
        fromMember("$4", QStringLiteral("@blank:x.org"), QStringLiteral("  ")),
    };
    EXPECT_EQ(ExtractionKnownRecords::contactsIn(events, QStringLiteral("@me:x.org"), book, nullptr),
              (std::set<QString>{"k-ann"}));
    // Without a user id nobody is left out, so the sender `@me:x.org` is looked up like the others
    // and `k-me` is found too.
    EXPECT_EQ(ExtractionKnownRecords::contactsIn(events, std::nullopt, book, nullptr),
              (std::set<QString>{"k-ann", "k-me"}));
}

} // namespace known_records_test
} // namespace pellum::test
