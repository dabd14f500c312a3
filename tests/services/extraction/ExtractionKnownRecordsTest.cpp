// The records already made from a chunk's chats: reply chains, slots, id lists, header.
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"
#include "services/extraction/runner/ReadChats.h"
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
        return [this](const QString& room, const std::vector<QString>& ids) -> Future<std::vector<chat::ChatEvent>> {
            EXPECT_EQ(room, QStringLiteral("!room"));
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
        EXPECT_EQ(chainsOf({replyOf("$1", std::nullopt), replyOf("$2", "$1")}, stored), (Chains{{"$1", {"$2"}}}));
        EXPECT_EQ(stored.rounds, 0);
    }
    {
        SCOPED_TRACE("a chain of three stored replies");
        StoredEvents stored;
        stored.add("$c", "$b");
        stored.add("$b", "$a");
        stored.add("$a", std::nullopt);
        EXPECT_EQ(chainsOf({replyOf("$r", "$c")}, stored),
                  (Chains{{"$c", {"$r"}}, {"$b", {"$r"}}, {"$a", {"$r"}}}));
        EXPECT_EQ(stored.rounds, 3);
    }
    {
        SCOPED_TRACE("a cycle among stored messages ends the walk");
        StoredEvents stored;
        stored.add("$x", "$y");
        stored.add("$y", "$x");
        EXPECT_EQ(chainsOf({replyOf("$r", "$x")}, stored), (Chains{{"$x", {"$r"}}, {"$y", {"$r"}}}));
        EXPECT_EQ(stored.rounds, 2);
    }
    {
        SCOPED_TRACE("a chain back to the reply itself");
        StoredEvents stored;
        stored.add("$x", "$r");
        EXPECT_EQ(chainsOf({replyOf("$r", "$x")}, stored), (Chains{{"$x", {"$r"}}}));
    }
    {
        SCOPED_TRACE("a failing read ends the chain at the target");
        StoredEvents stored;
        stored.fails = true;
        EXPECT_EQ(chainsOf({replyOf("$r", "$gone")}, stored), (Chains{{"$gone", {"$r"}}}));
        EXPECT_EQ(stored.rounds, 1);
    }
}

TEST(KnownRecordsReplyChains, StopAfterTwentyFiveRoundsAndSteps)
{
    StoredEvents stored;
    for (int i = 0; i < 40; ++i) {
        const QByteArray id = "$s" + QByteArray::number(i);
        const QByteArray next = "$s" + QByteArray::number(i + 1);
        stored.add(id.constData(), next.constData());
    }
    const Chains chains = chainsOf({replyOf("$r", "$s0")}, stored);
    EXPECT_EQ(stored.rounds, ExtractionKnownRecords::kChainRounds);
    EXPECT_EQ(chains.size(), std::size_t(ExtractionKnownRecords::kChainSteps));
    EXPECT_TRUE(chains.contains(QStringLiteral("$s24")));
    EXPECT_FALSE(chains.contains(QStringLiteral("$s25")));
}

Record recordOf(const QString& uid, bool reviewed = true)
{
    Record::Make make;
    make.collection = QStringLiteral("c1");
    make.uid = uid;
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = reviewed;
    return Record::make(std::move(make));
}

std::vector<QString> uidsOf(const std::vector<Record>& records)
{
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
    std::vector<Record> recent{recordOf(QStringLiteral("m0")), recordOf(QStringLiteral("draft"), false),
                               recordOf(QStringLiteral("r1")), recordOf(QStringLiteral("r2")),
                               recordOf(QStringLiteral("r3"))};
    int askedLimit = -1;
    std::set<QString> askedIds;
    const auto reviewed = [](const Record& r) { return r.data().reviewed; };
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
    EXPECT_EQ(askedLimit, 14) << "12 pinned and at least 2 recent";
    std::vector<QString> expected{"r1", "r2"};
    for (const auto& r : madeHere)
        expected.push_back(r.uid());
    EXPECT_EQ(uidsOf(slot.listed), expected);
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
    EXPECT_EQ(ExtractionKnownRecords::idList({"$1", "$2", "$3", "$4", "$5", "$6", "$7"}),
              QStringLiteral("`$1`, `$2`, `$3`, `$4`, `$5` and 2 more"));
    const QString samePeople = QStringLiteral("Under `Records for the same people`");
    const QString already = QStringLiteral("A line starting `Already recorded in`");
    for (const bool people : {false, true})
        for (const bool recorded : {false, true}) {
            const QString header = ExtractionKnownRecords::header(people, recorded);
            EXPECT_TRUE(header.startsWith(QStringLiteral("## RECORDS ALREADY MADE FROM THESE CHATS\n")));
            EXPECT_TRUE(header.contains(QStringLiteral("updated — 10 in all unless the replied-to ones push past it, and up to 10 of your drafts")));
            EXPECT_TRUE(header.endsWith(QStringLiteral("as to any other record.\n\n")));
            EXPECT_EQ(header.contains(samePeople), people);
            EXPECT_EQ(header.contains(already), recorded);
        }
}

//! Leads: a text title, a price, a number and a file field.
struct Leads
{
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
        make.primaryFieldUid = QStringLiteral("f-name");
        make.fields = std::move(fields);
        return collection::Collection::make(std::move(make));
    }
    collection::FieldValue::Common common(const char* field) const
    {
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
        make.values = {std::make_shared<collection::TextFieldValue>(common("f-name"), QStringLiteral("Flat in Mitte")),
                       std::make_shared<collection::PriceValue>(common("f-price"), price, QStringLiteral("EUR")),
                       std::make_shared<collection::NumberFieldValue>(common("f-rooms"), 3, std::nullopt)};
        for (const char* id : {"$1", "$2", "$3", "$4", "$5", "$6", "$7"})
            make.chats.push_back(collection::RecordChat{QStringLiteral("!room"), QString::fromUtf8(id), QStringLiteral("u1"), {}, std::nullopt});
        return Record::make(std::move(make));
    }
};

TEST(KnownRecordsRender, RecordLinesWithPricesFilesAndIdLists)
{
    const Leads leads;
    const chat::ChatEvent last = message({.id = QStringLiteral("$7"), .ms = 1741017600000});
    ExtractionKnownRecords::RenderInputs inputs;
    inputs.last = last;
    inputs.madeFrom = {"$1", "$2", "$3", "$4", "$5", "$6", "$7"};
    inputs.repliedBy = {"$9"};
    const QString head = QStringLiteral("- Leads · Flat in Mitte — record_uid `r1`");
    const QString from = QStringLiteral("\n  From @ann:x.org · last message `$7` at ")
                         + extraction::ReadChats::formatTime(last.serverTs()) + QStringLiteral(" · photos: 0 files");
    EXPECT_EQ(ExtractionKnownRecords::render(leads.record(1200), leads.collection, inputs),
              head + from + QStringLiteral("\n  price: EUR 1200 · rooms: 3")
                  + QStringLiteral("\n  Made from messages in this chunk: `$1`, `$2`, `$3`, `$4`, `$5` and 2 more")
                  + QStringLiteral("\n  Replied to in this chunk by: `$9`"));
    EXPECT_EQ(ExtractionKnownRecords::render(leads.record(12.5, false), leads.collection),
              head + QStringLiteral(" — Draft: not reviewed yet\n  price: EUR 12.50 · rooms: 3"));
}

TEST(KnownRecordsRender, TheRefillBlockListsRecordsOfKnownCollections)
{
    const Leads leads;
    Record::Make orphan;
    orphan.collection = QStringLiteral("gone");
    orphan.uid = QStringLiteral("r2");
    orphan.organisationId = QStringLiteral("org-1");
    const std::vector<Record> records{leads.record(1200), Record::make(std::move(orphan))};
    const auto block = ExtractionKnownRecords::forRefill(records, {leads.collection});
    EXPECT_EQ(uidsOf(block.records), (std::vector<QString>{"r1", "r2"}));
    EXPECT_EQ(block.text, QStringLiteral("## RECORDS TO FILL IN\nEach was made from the messages it names, shown here "
                                         "with the messages around them.\n")
                              + ExtractionKnownRecords::render(records[0], leads.collection,
                                                               {.madeFrom = {"$1", "$2", "$3", "$4", "$5", "$6", "$7"}}));
    EXPECT_TRUE(ExtractionKnownRecords::forRefill({records[1]}, {leads.collection}).text.isEmpty());
}

} // namespace known_records_test
} // namespace pellum::test
