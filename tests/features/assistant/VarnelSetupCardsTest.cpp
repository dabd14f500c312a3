// The editable set-up cards: the first set-up card's sections, estimate and cost lines; a
// collection's card by its parts, frame and source; the cadence card; and the set-up
// step's state taking their choices: one message count per card, picked chats read again
// only when they changed (the older read dropped), the chat picker, and no edit while the
// step is locked.
#include "features/assistant/state/AssistantSetupStepsState.h"
#include "features/assistant/state/VarnelSetupCards.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/features/assistant/SetupFixtures.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::assistant::test {
namespace varnel_setup_cards_test {

using namespace dorvik::varnel;
using assistant_host_fixture::roomNamed;
using dorvik::varnel::test::collectionNamed;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using Part = VarnelSetupPart;
using Rule = extraction::ExtractionWatchRule;

// Cards and expectations take their wording from the same table, so a changed text does not break
// these tests while a wrong key or argument does.
const AssistantTexts kTexts{[](const QString& key) { return tableText(key); },
                            [](const QString& key, qint64 count) { return tablePlural(key, count); },
                            {}};

// The expected text for a key, with its arguments filled in by the same code that the cards use.
QString text(const char* key, const QStringList& args = {})
{
    return kTexts.t(QString::fromLatin1(key), args);
}

// Finds a section by its kind or by its part, since the first set-up card names its sections by
// kind and a collection's card by part. The first match wins. A missing section gives an empty
// map, whose values read as empty strings, so a check for an empty text does not prove that the
// section is there.
QVariantMap sectionOf(const QVariantMap& card, const char* kind)
{
    for (const QVariant& section : card.value(QStringLiteral("sections")).toList()) {
        const QVariantMap map = section.toMap();
        if (map.value(QStringLiteral("kind")).toString() == QLatin1String(kind)
            || map.value(QStringLiteral("part")).toString() == QLatin1String(kind))
            return map;
    }
    return {};
}

// Lists one member of each item in order. An item without that member still adds an empty string,
// so an unexpected section or card cannot go unnoticed.
QStringList kindsOf(const QVariantList& list, const char* member = "kind")
{
    QStringList out;
    for (const QVariant& item : list)
        out << item.toMap().value(QString::fromLatin1(member)).toString();
    return out;
}

//! The chip of \a id in a section.
QVariantMap chipOf(const QVariantMap& section, const char* id)
{
    for (const QVariant& chip : section.value(QStringLiteral("chips")).toList())
        if (chip.toMap().value(QStringLiteral("id")).toString() == QLatin1String(id))
            return chip.toMap();
    // A missing chip gives an empty map, and its items then read as an empty list. The catch-up
    // check below uses this for cards that have no such chip.
    return {};
}

// Returns a list and not one value, so that no selected choice, or two at once, shows up as a
// difference.
QList<int> selectedValues(const QVariantList& choices)
{
    QList<int> out;
    for (const QVariant& choice : choices)
        if (choice.toMap().value(QStringLiteral("selected")).toBool())
            out << choice.toMap().value(QStringLiteral("value")).toInt();
    return out;
}

// Has to stay below kTexts: objects at namespace scope in one file are initialised from top to
// bottom, and this one is built from those texts.
const VarnelSetupCards kCards(kTexts);

TEST(VarnelSetupCardsTest, TheFirstSetUpCardEstimatesTheFirstReadFromTheCountsAndTheCatchUp)
{
    struct Case
    {
        const char* name;
        int catchUp;
        // No value means that the counts have not arrived. The card then names only the limit, as
        // it cannot say how many messages that makes.
        std::optional<std::map<QString, std::int64_t>> counts;
        QString reach;
        const char* cost;
        QList<int> selected;
    };
    // One chat above the limit of 100, one below it and one empty, so that the cap, the plain sum
    // and the skipped chat are covered by the same counts.
    const std::map<QString, std::int64_t> counts{{QStringLiteral("r1"), 250}, {QStringLiteral("r2"), 30}, {QStringLiteral("r3"), 0}};
    const auto estimate = [](int limit, int chats, int messages) {
        return kTexts.t(QStringLiteral("varnel.setup.first_read_estimate"), {},
                        {{QStringLiteral("limit"), QString::number(limit)}, {QStringLiteral("chats"), QString::number(chats)},
                         {QStringLiteral("messages"), QString::number(messages)}});
    };
    // A chat adds its count, but at most the limit: at 100 that is 100 + 30 = 130, at 500 it is
    // 250 + 30 = 280. The empty r3 is not counted as a chat. At 0 the messages come to 0 but the
    // chats stay 2, so a chat counts by having messages, not by how many would be read.
    const std::vector<Case> cases{
        {"counts loaded", 100, counts, estimate(100, 2, 130), "varnel.setup.first_read_cost", {100}},
        {"counts not loaded", 100, std::nullopt, text("varnel.setup.first_read_reach", {QStringLiteral("100")}),
         "varnel.setup.first_read_cost", {100}},
        {"far back", 500, counts, estimate(500, 2, 280), "varnel.setup.chats_caution", {500}},
        {"a catch-up none of the pills offer", 0, counts, estimate(0, 2, 0), "varnel.setup.first_read_cost", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VarnelSetupPtr setup = setupOf({{"Orders", Rule::selected, c.catchUp, {"r1", "r2", "r3"}, true}});
        const QVariantMap farBack = sectionOf(kCards.firstCard(*setup, c.counts), "farBack");
        EXPECT_EQ(farBack.value(QStringLiteral("reach")).toString(), c.reach);
        // At 500 the caution takes the place of the usual cost line; both use the same field of
        // the section.
        EXPECT_EQ(farBack.value(QStringLiteral("cost")).toString(), text(c.cost));
        // A catch-up of 0 has no pill on this card, so none is selected. The card must not mark
        // the nearest one instead.
        EXPECT_EQ(selectedValues(farBack.value(QStringLiteral("pills")).toList()), c.selected);
    }
}

TEST(VarnelSetupCardsTest, TheFirstSetUpCardShowsTheSectionsThatApply)
{
    struct Case
    {
        const char* name;
        // The last two flags of an entry say whether the collection is kept updated and whether
        // records are added by themselves. An entry with just a name is not kept updated.
        std::vector<SetupEntry> entries;
        bool fromRecords;
        QStringList sections;
        //! The selected new-records row: "check", "auto" or none.
        const char* automatic;
    };
    // Keeping one collection updated is enough to bring in the records section. Its selected row
    // looks at the kept ones only: in the third case Leads adds by itself but is not kept, so
    // Orders decides and the row is "check".
    const std::vector<Case> cases{
        {"one kept updated, checked first", {{"Orders", Rule::all, 100, {}, true, false}, {"Leads"}}, false,
         {"keep", "records", "farBack"}, "check"},
        {"one kept updated, added by itself", {{"Orders", Rule::all, 100, {}, true, true}}, false,
         {"keep", "records", "farBack"}, "auto"},
        // Adding by itself only counts for a collection that keeps updated.
        {"added by itself but not kept", {{"Orders", Rule::all, 100, {}, true, false}, {"Leads", Rule::all, 100, {}, false, true}},
         false, {"keep", "records", "farBack"}, "check"},
        {"none kept updated", {{"Orders"}, {"Leads"}}, false, {"keep", "farBack"}, ""},
        {"every collection from records", {{"Orders"}, {"Leads"}}, true, {"keep", "fromRecords"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VarnelSetupPtr setup = setupOf(c.entries);
        // Gives each collection a source, so none of them reads chats. Only then does the farBack
        // section give way to fromRecords; in a mixed set-up, as in a later test, farBack stays
        // for the collections that do read.
        if (c.fromRecords)
            for (const collection::Collection& one : setup->collections)
                setup->origins.emplace(one.uid(), collectionNamed("src", "Enquiries"));
        const QVariantMap card = kCards.firstCard(*setup, std::nullopt);
        EXPECT_EQ(kindsOf(card.value(QStringLiteral("sections")).toList()), c.sections);
        // Collects the selected rows instead of looking for one, so a card with both rows selected
        // would fail as well.
        QStringList selected;
        for (const QVariant& option : sectionOf(card, "records").value(QStringLiteral("options")).toList())
            if (option.toMap().value(QStringLiteral("selected")).toBool())
                selected << (option.toMap().value(QStringLiteral("value")).toBool() ? QStringLiteral("auto") : QStringLiteral("check"));
        // An empty expectation has to become an empty list. A list holding one empty string would
        // have size 1 and not match a card without the section.
        EXPECT_EQ(selected, QString::fromLatin1(c.automatic).isEmpty() ? QStringList{} : QStringList{QString::fromLatin1(c.automatic)});
        if (c.fromRecords) {
            // Both collections come from the same source, and the text is expected to name it
            // once.
            EXPECT_EQ(sectionOf(card, "fromRecords").value(QStringLiteral("body")).toString(),
                      text("varnel.setup.summary_from_records", {QStringLiteral("Enquiries")}));
        }
    }
}

TEST(VarnelSetupCardsTest, ACollectionsCardOffersTheChoicesOfItsPartsFrameAndSource)
{
    struct Case
    {
        const char* name;
        bool fills;
        // Whether the card is drawn with its frame. In these cases the frame alone decides
        // showKeep, and a first read offers a catch-up only with it.
        bool framed;
        int catchUp;
        bool fromRecords;
        //! The catch-up menu's counts; none when there is no catch-up chip.
        QList<int> counts;
        bool caution;
    };
    // A change offers 0, so that nothing older is read, while a first read starts at 50. The
    // caution needs a first read with its frame and a far catch-up: 500 brings it, 100 does not,
    // and a change at 500 has none. A first read from records has no chats to look back in, so
    // both the menu and the caution go.
    const std::vector<Case> cases{
        {"a change, framed", false, true, 500, false, {0, 50, 100, 500, 1000}, false},
        {"a first read, framed, far back", true, true, 500, false, {50, 100, 500, 1000}, true},
        {"a first read, framed", true, true, 100, false, {50, 100, 500, 1000}, false},
        {"a first read without frame", true, false, 500, false, {}, false},
        {"a first read from records", true, true, 500, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The collections get the ids c0, c1 and so on in the order of the entries, which is how
        // the tests address them.
        const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, c.catchUp, {}, true}});
        setup->fills = c.fills;
        if (c.fromRecords)
            setup->origins.emplace(QStringLiteral("c0"), collectionNamed("src", "Enquiries"));
        const QVariantMap card =
            kCards.collectionCard(*setup, {Part::chats, Part::keeping}, setup->collections.front(), c.framed, {});
        // The source's label and note sit in the chats section, so that section has to be there
        // even when the collection reads no chats.
        const QVariantMap chats = sectionOf(card, "chats");
        QList<int> counts;
        for (const QVariant& item : chipOf(chats, "catchUp").value(QStringLiteral("items")).toList())
            counts << item.toMap().value(QStringLiteral("value")).toInt();
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(chats.value(QStringLiteral("caution")).toString(), c.caution ? text("varnel.setup.chats_caution") : QString());
        EXPECT_EQ(chats.value(QStringLiteral("fromLabel")).toString(),
                  c.fromRecords ? text("varnel.setup.from_records", {QStringLiteral("Enquiries")}) : QString());
        EXPECT_EQ(chats.value(QStringLiteral("fromNote")).toString(),
                  c.fromRecords ? text("varnel.setup.from_records_note", {QStringLiteral("Enquiries")}) : QString());
        EXPECT_EQ(card.value(QStringLiteral("showKeep")).toBool(), c.framed);
    }
}

TEST(VarnelSetupCardsTest, KeepingAndFilesShowTheirChipAndCostsAndTheCardJoinsItsNotes)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::selected, 100, {"g1"}, true, true}});
    // Reasons are stored by collection and part. The card joins those of the parts it shows, in
    // the order of the parts and with a space between them.
    setup->reasons[{QStringLiteral("c0"), Part::reading}] = QStringLiteral("Invoices come as PDFs.");
    setup->reasons[{QStringLiteral("c0"), Part::keeping}] = QStringLiteral("Orders come in daily.");
    setup->setMedia(QStringLiteral("c0"), collection::MediaPolicy{}.copyWith(true, false, true));
    // Refers into the set-up's own list and is used again after the edits below, so those edits
    // must not replace or move the collections.
    const collection::Collection& orders = setup->collections.front();
    const QVariantMap card = kCards.collectionCard(*setup, {Part::reading, Part::keeping}, orders, true, {});
    EXPECT_EQ(card.value(QStringLiteral("note")).toString(), QStringLiteral("Invoices come as PDFs. Orders come in daily."));
    EXPECT_EQ(kindsOf(card.value(QStringLiteral("sections")).toList(), "part"), QStringList({"reading", "keeping"}));
    const QVariantMap reading = sectionOf(card, "reading");
    // The first and third media flags are on, and the cost line shows them as voice and document
    // with a dot between. The second is off and adds nothing.
    EXPECT_EQ(reading.value(QStringLiteral("cost")).toString(),
              text("varnel.setup.files_cost", {text("varnel.setup.cost_voice") + QStringLiteral(" · ") + text("varnel.setup.cost_document")}));
    EXPECT_EQ(chipOf(sectionOf(card, "keeping"), "auto").value(QStringLiteral("label")).toString(), text("varnel.setup.add_auto"));

    // Kept by none and reading nothing: no approval chip and no cost line.
    setup->setKeep(QStringLiteral("c0"), false);
    setup->setMedia(QStringLiteral("c0"), collection::MediaPolicy{}.copyWith(false, false, false));
    const QVariantMap off = kCards.collectionCard(*setup, {Part::reading, Part::keeping}, orders, true, {});
    // The keeping section is gone altogether once the collection is not kept, while the reading
    // section stays even with nothing to read, as it is the place to switch files on again.
    EXPECT_EQ(kindsOf(off.value(QStringLiteral("sections")).toList(), "part"), QStringList({"reading"}));
    EXPECT_EQ(sectionOf(off, "reading").value(QStringLiteral("cost")).toString(), QString());
}

TEST(VarnelSetupCardsTest, TheCadenceCardShowsOnlyWhileAChangeMovesTheCadence)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, 100, {}, true}}, extraction::ExtractionCadence::every6Hours);
    // Takes the present values as the saved ones that later edits are compared with. It has to run
    // before the cadence is changed, or the change would become the saved value and the card would
    // not appear.
    setup->markBaseline();
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats, Part::keeping}, nullptr, true);
    // Stands in for the lookup of picked chats. The rule here covers all chats, so there are none
    // to give.
    const auto picked = [](const QString&) { return QVariantList{}; };
    EXPECT_EQ(kindsOf(kCards.openCards(*step, std::nullopt, picked)), QStringList({"collection", "caution"}));

    setup->setCadence(extraction::ExtractionCadence::every1Hour);
    const QVariantList moved = kCards.openCards(*step, std::nullopt, picked);
    EXPECT_EQ(kindsOf(moved), QStringList({"collection", "cadence", "caution"}));
    // The cadence card is second, between the collection and the caution. Its pills carry hours,
    // so one hour is the value 1.
    EXPECT_EQ(selectedValues(moved[1].toMap().value(QStringLiteral("pills")).toList()), QList<int>{1});

    // Back to the saved cadence: the card goes, the caution stays.
    setup->setCadence(extraction::ExtractionCadence::every6Hours);
    // What counts is the difference from the saved cadence, not whether it was edited, so going
    // back removes the card.
    EXPECT_EQ(kindsOf(kCards.openCards(*step, std::nullopt, picked)), QStringList({"collection", "caution"}));
}

//! The set-up steps' state over chat ports that record their reads.
class SetupStepEditsTest : public ::testing::Test
{
protected:
    // The ports point to this fixture: a search answers at once, while reads of chats and of
    // counts stay open until a test completes them. That is what lets the tests put answers in a
    // chosen order or let them fail.
    SetupStepEditsTest()
    {
        VarnelRoomPickerState::Ports rooms;
        // Leaves the query aside and gives back the ids of all the fixture's chats.
        rooms.searchRoomIds = [this](QString) {
            std::vector<QString> ids;
            for (const chat::ChatRoom& room : chats)
                ids.push_back(room.id());
            return Future<std::vector<QString>>::ready(std::move(ids));
        };
        // Records the ids and the open answer at the same index of two lists. answerReads relies
        // on this pairing, so the two must grow together.
        rooms.fetchRoomsByIds = [this](QSet<QString> ids) {
            roomReads.push_back(ids);
            reads.emplace_back();
            return reads.back().future();
        };
        // Count reads share one completer, so a second read would get the same answer. The tests
        // notice one by the size of countReads.
        rooms.fetchMessageCounts = [this](QSet<QString> ids) {
            countReads.push_back(ids);
            return counts.future();
        };
        // The second port merely counts the requests to draw again. Nothing here draws by itself,
        // so a test calls cardOf whenever it needs a fresh card.
        state = std::make_unique<AssistantSetupStepsState>(AssistantSetupStepsState::Ports{
            [](const QString&) { return false; }, [this] { ++rebuilds; }, kTexts, rooms, {}});
    }

    // Chats the fixture does not know are left out of the answer, so a read can return fewer chats
    // than it asked for.
    std::map<QString, chat::ChatRoom> found(const QStringList& ids) const
    {
        std::map<QString, chat::ChatRoom> out;
        for (const chat::ChatRoom& room : chats)
            if (ids.contains(room.id()))
                out.emplace(room.id(), room);
        return out;
    }

    //! Answers every read with the chats it asked for, also the reads those answers lead to.
    void answerReads()
    {
        // The number of reads can grow while this runs. Posted events go out first to let waiting
        // work ask for its chats, then the open reads are answered, then the answers are
        // delivered. If those lead to new reads, the outer loop goes round again. Reads that a
        // test has already completed are skipped, as an answer can be given once.
        for (std::size_t answered = 0; answered < reads.size();) {
            QCoreApplication::sendPostedEvents();
            for (; answered < reads.size(); ++answered)
                if (!reads[answered].isCompleted())
                    reads[answered].complete(found(QStringList(roomReads[answered].begin(), roomReads[answered].end())));
            QCoreApplication::sendPostedEvents();
        }
    }

    //! The open row's first card.
    QVariantMap cardOf(const VarnelSetupStepPtr& step, int index = 0)
    {
        // Building the row is also what starts the reads it needs, so tests call this for that
        // effect alone and ignore the result. An index beyond the cards gives an empty map.
        const std::optional<AssistantRow> row = state->rowOf(step);
        return row && index < row->details.size() ? row->details[index].toMap() : QVariantMap{};
    }

    std::vector<chat::ChatRoom> chats{roomNamed("r1", "Anna"), roomNamed("r2", "Ben"), roomNamed("r3", "Cleo")};
    std::vector<QSet<QString>> roomReads;
    std::vector<Completer<std::map<QString, chat::ChatRoom>>> reads;
    std::vector<QSet<QString>> countReads;
    Completer<QHash<QString, std::int64_t>> counts;
    int rebuilds = 0;
    // Declared last and so destroyed first, while the lists and completers that its ports use
    // still exist.
    std::unique_ptr<AssistantSetupStepsState> state;
};

// Two collections share r2 and a third comes from records. This covers which chats are counted,
// that they are counted in one read, and which watches the catch-up choice reaches.
TEST_F(SetupStepEditsTest, AFirstSetUpReadsItsCountsOnceOverTheReadersChats)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::selected, 100, {"r1", "r2"}, true}, {"Leads", Rule::selected, 100, {"r2", "r3"}},
                                          {"Copies", Rule::selected, 100, {"r9"}}});
    // Gives the third collection a source. Its own chat, r9, must then be missing from the ids
    // that are counted.
    setup->origins.emplace(QStringLiteral("c2"), collectionNamed("c0", "Orders"));
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats, Part::keeping});
    const QString key = state->keyOf(step);
    // The first draw asks for the counts and shows the line without an estimate, as the answer is
    // still open.
    EXPECT_EQ(sectionOf(cardOf(step), "farBack").value(QStringLiteral("reach")).toString(),
              text("varnel.setup.first_read_reach", {QStringLiteral("100")}));
    ASSERT_EQ(countReads.size(), 1u);
    // The collection from records reads no chats of its own.
    EXPECT_EQ(countReads[0], QSet<QString>({"r1", "r2", "r3"}));

    state->setFirstCatchUp(key, 500);
    // Draws again while the counts are still on their way. This must not start a second read,
    // which is checked at the end.
    cardOf(step);
    // At 500 the estimate is 500 for r1, capped from 900, and 40 for r2, which makes 540 in 2
    // chats. r2 belongs to two collections but is counted once, and r3 has no messages.
    counts.complete({{QStringLiteral("r1"), 900}, {QStringLiteral("r2"), 40}, {QStringLiteral("r3"), 0}});
    // The answer reaches the state through a posted event, so it has no effect on the card until
    // these have been delivered.
    QCoreApplication::sendPostedEvents();
    EXPECT_GE(rebuilds, 1);
    EXPECT_EQ(sectionOf(cardOf(step), "farBack").value(QStringLiteral("reach")).toString(),
              kTexts.t(QStringLiteral("varnel.setup.first_read_estimate"), {},
                       {{QStringLiteral("limit"), QStringLiteral("500")}, {QStringLiteral("chats"), QStringLiteral("2")},
                        {QStringLiteral("messages"), QStringLiteral("540")}}));
    EXPECT_EQ(countReads.size(), 1u);
    // Every reader goes back 500; the collection from records keeps its own.
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).catchUp(), 500);
    EXPECT_EQ(setup->watchOf(QStringLiteral("c1")).catchUp(), 500);
    EXPECT_EQ(setup->watchOf(QStringLiteral("c2")).catchUp(), 100);
}

TEST_F(SetupStepEditsTest, AFailedCountKeepsTheReachLineForTheCardsLife)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::selected, 50, {"r1"}, true}});
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats, Part::keeping});
    cardOf(step);
    counts.completeError(std::runtime_error("the store is closed"));
    QCoreApplication::sendPostedEvents();
    // Draws three times, because a failed read must not be started again by the next draw. If it
    // were, countReads would grow with each round.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sectionOf(cardOf(step), "farBack").value(QStringLiteral("reach")).toString(),
                  text("varnel.setup.first_read_reach", {QStringLiteral("50")}));
    EXPECT_EQ(countReads.size(), 1u);
}

TEST_F(SetupStepEditsTest, TheNewRecordsChoiceSetsEveryCollectionAndALockedStepTakesNoEdits)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, 100, {}, true}, {"Leads"}});
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats, Part::keeping});
    const QString key = state->keyOf(step);
    state->setAutoAcceptAll(key, true);
    EXPECT_TRUE(setup->watchOf(QStringLiteral("c0")).autoAccept());
    // Leads is not kept updated at this point, yet it takes the choice too, so the setting is
    // already in place when it is kept a line later.
    EXPECT_TRUE(setup->watchOf(QStringLiteral("c1")).autoAccept());
    state->setKeep(key, QStringLiteral("c1"), true);
    EXPECT_TRUE(setup->keeps(QStringLiteral("c1")));

    step->lock();
    // These four edits ask for values that differ from the present ones: adding by itself on to
    // off, keeping on to off, 100 to 1000 and 6 hours to 24. An edit that slipped through the lock
    // would therefore show below.
    state->setAutoAcceptAll(key, false);
    state->setKeep(key, QStringLiteral("c1"), false);
    state->setFirstCatchUp(key, 1000);
    state->setCadence(key, 24);
    EXPECT_TRUE(setup->watchOf(QStringLiteral("c0")).autoAccept());
    EXPECT_TRUE(setup->keeps(QStringLiteral("c1")));
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).catchUp(), 100);
    // No cadence was passed to setupOf, so six hours is the value the fixture starts with.
    EXPECT_EQ(setup->agent.cadence(), extraction::ExtractionCadence::every6Hours);
    // A key that names no step changes nothing either.
    state->setKeep(QStringLiteral("setup:999"), QStringLiteral("c0"), false);
    EXPECT_TRUE(setup->keeps(QStringLiteral("c0")));
}

TEST_F(SetupStepEditsTest, PickedChatsShowTheLatestListOnly)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::selected, 100, {"r1"}, true}});
    setup->markBaseline();
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats}, nullptr, true);
    cardOf(step);
    // Changes the picks in the set-up itself, without telling the state. The state has to notice
    // at the next draw that the chats differ from those it last asked for.
    setup->setPicks(QStringLiteral("c0"), {{QStringLiteral("r2"), QStringLiteral("Ben")}});
    cardOf(step);
    // The first draw asked for r1 and the second for r2, and both reads are still open. This is an
    // ASSERT because both are completed by index below.
    ASSERT_EQ(reads.size(), 2u);
    // The newer read lands first; the older one after it is dropped.
    reads[1].complete(found({"r2"}));
    reads[0].complete(found({"r1"}));
    QCoreApplication::sendPostedEvents();
    // Had the late answer been accepted, the chip would show Anna. One chat named Ben means that
    // the newer read won although it landed first.
    const QVariantMap chip = chipOf(sectionOf(cardOf(step), "chats"), "picked");
    ASSERT_EQ(chip.value(QStringLiteral("rooms")).toList().size(), 1);
    EXPECT_EQ(chip.value(QStringLiteral("rooms")).toList()[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Ben"));
    // Drawn again with the same chats: no new read.
    cardOf(step);
    // Two more draws have happened since the answers, and the count is still 2.
    EXPECT_EQ(reads.size(), 2u);
}

TEST_F(SetupStepEditsTest, TheRuleMenuOpensThePickerAndOnlyAConfirmedChoiceChangesTheWatch)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::selected, 100, {"r1"}, true}});
    setup->markBaseline();
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats}, nullptr, true);
    const QString key = state->keyOf(step);

    // Picked chats again: the picker starts from the watch's chats; dismissed, nothing changes.
    state->choose(key, QStringLiteral("c0"), QStringLiteral("rule"), QStringLiteral("selected"));
    // The picker needs the chats themselves while the watch holds only ids, so they are read
    // first. The picker exists once that read has been answered.
    ASSERT_FALSE(reads.empty());
    answerReads();
    ASSERT_NE(state->chatPicker(), nullptr);
    ASSERT_FALSE(state->chatPicker()->selection().empty());
    EXPECT_EQ(state->chatPicker()->selection().front().id(), QStringLiteral("r1"));
    state->chatPicker()->dismiss();
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).rule(), Rule::selected);
    // The picker opened with r1 ticked, and dismissing it leaves both the rule and the chats of
    // the watch alone.
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).roomIds(), QStringList{"r1"});

    // All but some: the picker starts empty; two chats confirmed make the rule.
    state->choose(key, QStringLiteral("c0"), QStringLiteral("rule"), QStringLiteral("except"));
    answerReads();
    ASSERT_NE(state->chatPicker(), nullptr);
    // The rule changes from selected to except, so r1 is not carried over: chats picked to be read
    // would otherwise turn into chats to leave out.
    EXPECT_TRUE(state->chatPicker()->selection().empty());
    // The chats are ticked in this order, and the watch is expected to keep them in it.
    for (const QString& id : {QStringLiteral("r2"), QStringLiteral("r3")})
        state->chatPicker()->toggle(id);
    state->chatPicker()->confirm();
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).rule(), Rule::except);
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).roomIds(), QStringList({"r2", "r3"}));

    // A rule without chats is set at once; an unknown one is ignored.
    state->choose(key, QStringLiteral("c0"), QStringLiteral("rule"), QStringLiteral("groups"));
    // Checked without answering reads or opening a picker, since this rule names no chats and
    // takes effect within the call.
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).rule(), Rule::groups);
    state->choose(key, QStringLiteral("c0"), QStringLiteral("rule"), QStringLiteral("nobody"));
    // The name matches no rule, so the one set just before has to stay and must not fall back to a
    // default.
    EXPECT_EQ(setup->watchOf(QStringLiteral("c0")).rule(), Rule::groups);
}

TEST_F(SetupStepEditsTest, TheMenuAndToggleChoicesGoIntoTheSetUp)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, 100, {}, true}});
    setup->markBaseline();
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::reading, Part::keeping}, nullptr, true);
    const QString key = state->keyOf(step);
    const QString c0 = QStringLiteral("c0");
    // One entry point takes the menu choices by the name of the chip, and the value's type depends
    // on it: a truth value here, a number for catchUp and a text for rule.
    state->choose(key, c0, QStringLiteral("auto"), true);
    EXPECT_TRUE(setup->watchOf(c0).autoAccept());
    state->choose(key, c0, QStringLiteral("catchUp"), 0);
    EXPECT_EQ(setup->watchOf(c0).catchUp(), 0);
    // Counts the menu does not offer are ignored.
    state->choose(key, c0, QStringLiteral("catchUp"), 7);
    // 0 is one of the counts offered for a change and is stored. 7 is not among them, so the 0
    // stays and is not rounded to a neighbour such as 50.
    EXPECT_EQ(setup->watchOf(c0).catchUp(), 0);
    state->setMedia(key, c0, QStringLiteral("pdf"), false);
    // An edit changes one kind of file and has to keep the others, so the pdf setting from the
    // line above must still be off when both are checked.
    state->setMedia(key, c0, QStringLiteral("audio"), true);
    const collection::MediaPolicy media = setup->media.at(c0);
    EXPECT_FALSE(media.pdf);
    EXPECT_TRUE(media.audio);
    state->setCadence(key, 12);
    EXPECT_EQ(setup->agent.cadence(), extraction::ExtractionCadence::every12Hours);
    // The number is in hours and has to match a known cadence. 12 does; 5 does not, so twelve
    // hours stays in place.
    state->setCadence(key, 5);
    EXPECT_EQ(setup->agent.cadence(), extraction::ExtractionCadence::every12Hours);
}

} // namespace varnel_setup_cards_test
} // namespace pellum::assistant::test
