// The new-chat picker's controller over a scripted contact book, bridge and chat store on
// the fake clock: merging with shadows, search and the typed-number check, expansions and
// their bridge pacing, opening or creating a direct chat, values never sent to the bridge,
// and disposal while work is out. The list model runs under QAbstractItemModelTester.
#include "features/chat/new_chat/ContactPickerController.h"
#include "features/chat/new_chat/ContactPickerModal.h"

#include "core/async/Clock.h"
#include "tests/features/chat/ContactPickerFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::chat {
namespace {

using namespace std::chrono_literals;
using pellum::test::await;
using pellum::test::settle;
using test::person;
using test::PickerWorld;
using test::whatsApp;

// The world's ports call back into the world through its own pointer, so a test must declare the
// world before the rig and so destroy it after.
struct PickerRig
{
    // Once this returns, the scripted books have been loaded and merged, because they answer with
    // ready futures and settle lets the pending work run. Tests can therefore read entries and
    // results straight away.
    explicit PickerRig(PickerWorld& world, QString entryPoint = QStringLiteral("chat_list"))
    {
        controller = std::make_unique<ContactPickerController>(world.ports(), std::move(entryPoint));
        // Fatal mode ends the test run at the first broken model rule, such as rows changing
        // without the matching begin and end calls, even in a test that never looks at the model
        // itself.
        tester = std::make_unique<QAbstractItemModelTester>(controller.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        settle();
    }
    //! Types \a text and lets the search run.
    void type(async::FakeClock& clock, const QString& text)
    {
        // Setting the query only starts the pause. The clock then has to move by the full delay
        // before the search is due, and settle runs the work this released, including a number
        // check whose answer is ready.
        controller->setQuery(text);
        clock.advance(ContactPickerController::kSearchDelay);
        settle();
    }
    // Gives the uids in list order, so one comparison checks which contacts are shown, how they
    // are sorted and that none appears twice.
    QStringList resultUids() const
    {
        QStringList uids;
        for (const auto& entry : controller->results())
            uids.append(entry.contact.uid);
        return uids;
    }

    // Must stay declared before the tester. Members are destroyed in reverse order, so the tester
    // lets go of the model while it still exists.
    std::unique_ptr<ContactPickerController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Two numbers match when their digits are equal. "+49 170 1" and "49 1701" both give 491701, so
// the WhatsApp contact becomes the shadow of the phone book entry and loses its own row.
TEST(ContactPickerControllerTest, SourcesMergeIntoEntriesWithShadowsByDigits)
{
    struct Case
    {
        const char* what;
        QStringList phonebookNumbers;
        QStringList whatsAppNumbers;
        QStringList entryUids;
        bool shadowed;
    };
    // The second case compares 491701 with 01701, which differ because a leading zero is not read
    // as a country code. In the third, both values reduce to no digits at all, and two empty
    // results must not count as equal, or unrelated contacts would be joined.
    const Case cases[] = {
        {"same digits, written differently", {QStringLiteral("+49 170 1")}, {QStringLiteral("49 1701")},
         {QStringLiteral("pb")}, true},
        {"no country-code rules", {QStringLiteral("+49 170 1")}, {QStringLiteral("0170 1")},
         {QStringLiteral("pb"), QStringLiteral("wa")}, false},
        {"a number without digits joins nothing", {QStringLiteral("n/a")}, {QStringLiteral("none")},
         {QStringLiteral("pb"), QStringLiteral("wa")}, false},
    };
    for (const auto& c : cases) {
        // A new clock and world for each case keep books, requests and time from leaking into the
        // next one.
        async::FakeClock clock;
        PickerWorld world;
        world.phonebook = {person(ContactKind::phonebook, QStringLiteral("pb"), QStringLiteral("Anna"), c.phonebookNumbers)};
        world.whatsAppBook = {whatsApp(QStringLiteral("wa"), QStringLiteral("Anna WA"), c.whatsAppNumbers,
                                       QStringLiteral("@wa_1:hs"))};
        PickerRig rig(world);
        ASSERT_FALSE(rig.controller->isLoading()) << c.what;
        EXPECT_EQ(rig.resultUids(), c.entryUids) << c.what;
        // The front entry is the phone book contact in all three cases, since "Anna" sorts before
        // "Anna WA" where both are listed.
        EXPECT_EQ(rig.controller->entries().front().shadow.has_value(), c.shadowed) << c.what;
    }
}

// A workspace contact differs from a phone book one here: it takes the WhatsApp contact with the
// same digits, 15550100, as its shadow, yet that contact keeps its own row. Three contacts
// therefore give three entries.
TEST(ContactPickerControllerTest, WorkspaceShadowsAbsorbNothingAndEntriesSortByName)
{
    async::FakeClock clock;
    PickerWorld world;
    world.whatsAppBook = {whatsApp(QStringLiteral("wa"), QStringLiteral("carl"), {QStringLiteral("+1 555 0100")},
                                   QStringLiteral("@wa_c:hs"))};
    world.workspaceBook = {person(ContactKind::workspace, QStringLiteral("ws"), QStringLiteral("Bea"),
                                  {QStringLiteral("15550100")})};
    world.phonebook = {person(ContactKind::phonebook, QStringLiteral("pb"), QStringLiteral("Anna"), {})};
    PickerRig rig(world);
    EXPECT_EQ(rig.resultUids(), (QStringList{QStringLiteral("pb"), QStringLiteral("ws"), QStringLiteral("wa")}));
    // Index 1 is the workspace contact because the entries are sorted by name: Anna, Bea, carl.
    const auto& workspaceEntry = rig.controller->entries()[1];
    ASSERT_TRUE(workspaceEntry.shadow.has_value());
    EXPECT_EQ(workspaceEntry.shadow->uid, QStringLiteral("wa"));
    EXPECT_EQ(world.workspaceReads, 1);
}

TEST(ContactPickerControllerTest, WithoutWorkspaceItsContactsAreSkippedAndLoadingEnds)
{
    async::FakeClock clock;
    PickerWorld world;
    // An empty workspace uid stands for having no workspace. Bea is still in the scripted book, so
    // she would show up if the controller read it anyway.
    world.workspace.clear();
    world.workspaceBook = {person(ContactKind::workspace, QStringLiteral("ws"), QStringLiteral("Bea"), {})};
    PickerRig rig(world);
    // Loading has to end although one of the three sources is never asked. A count of pending
    // sources that still included the workspace would leave the picker loading for good.
    EXPECT_FALSE(rig.controller->isLoading());
    EXPECT_EQ(world.workspaceReads, 0);
    EXPECT_EQ(rig.controller->resultCount(), 0);
}

TEST(ContactPickerControllerTest, SearchWaitsForAPauseAndChecksTypedNumbersOfSevenDigits)
{
    async::FakeClock clock;
    PickerWorld world;
    world.phonebook = {person(ContactKind::phonebook, QStringLiteral("a"), QStringLiteral("Abc Person"),
                              {QStringLiteral("0049 170 1234 99")}),
                       person(ContactKind::phonebook, QStringLiteral("b"), QStringLiteral("Other"),
                              {QStringLiteral("+1 555 0100")})};
    PickerRig rig(world);

    // The whole text is the search term. Neither name contains "abc 123456", and the digits 123456
    // occur in neither number, so the search finds nobody even though "Abc Person" matches the
    // first word.
    rig.controller->setQuery(QStringLiteral("abc 123456"));
    // At 200 ms the old full list must still stand; the next 50 ms bring the total to 250 ms, by
    // which time the search has run.
    clock.advance(200ms);
    settle();
    EXPECT_EQ(rig.controller->resultCount(), 2) << "no search before the pause";
    clock.advance(50ms);
    settle();
    EXPECT_EQ(rig.controller->resultCount(), 0);
    EXPECT_FALSE(rig.controller->hasTypedNumber()) << "6 digits start no check";
    EXPECT_TRUE(world.requests.empty());

    // Nine digits pass the limit of seven, so this text both filters the list and starts a check.
    // The contact matches because its digits, 0049170123499, contain 491701234 after the leading
    // zeros.
    rig.type(clock, QStringLiteral("+49 (170) 1234"));
    EXPECT_EQ(rig.resultUids(), QStringList{QStringLiteral("a")}) << "digits 491701234 inside 004917012349 9";
    ASSERT_TRUE(rig.controller->hasTypedNumber());
    // The typed number keeps the user's own spelling for display, while the request below carries
    // the cleaned form.
    EXPECT_EQ(*rig.controller->typedNumber(), QStringLiteral("+49 (170) 1234"));
    ASSERT_EQ(world.requestsOf("resolve"), 1u);
    EXPECT_EQ(world.requests[0].value, QStringLiteral("+491701234")) << "sent as a plain phone number";

    // Text that is empty after trimming counts as no query, which also drops the typed number left
    // by the search before.
    rig.type(clock, QStringLiteral("   "));
    EXPECT_EQ(rig.controller->resultCount(), 2) << "blanks list everyone";
    EXPECT_FALSE(rig.controller->hasTypedNumber());
}

TEST(ContactPickerControllerTest, ANewCheckRunsOnlyWhenTheTrimmedTextChanges)
{
    async::FakeClock clock;
    PickerWorld world;
    PickerRig rig(world);
    // No number is scripted as known, so the bridge answers without an mxid. What matters here is
    // how many requests go out.
    rig.type(clock, QStringLiteral("0170 1234567"));
    rig.type(clock, QStringLiteral(" 0170 1234567 "));
    EXPECT_EQ(world.requestsOf("resolve"), 1u) << "the same trimmed text keeps the earlier check";
    rig.type(clock, QStringLiteral("0170-1234567"));
    EXPECT_EQ(world.requestsOf("resolve"), 2u) << "the digits are equal but the text changed";
    // A number the bridge doesn't know still leaves a result, one without an mxid. That differs
    // from having no result, which would mean nothing was checked.
    ASSERT_TRUE(rig.controller->newNumberResult().has_value());
    EXPECT_FALSE(rig.controller->newNumberResult()->mxid.has_value());
}

TEST(ContactPickerControllerTest, OnlyTheCurrentChecksOutcomeIsKept)
{
    async::FakeClock clock;
    PickerWorld world;
    auto first = std::make_shared<Completer<PickerBridgeAnswer>>();
    // The key is the value as the bridge receives it. Holding this answer keeps the first check
    // open while the second number is typed and answered.
    world.held[QStringLiteral("01701111111")] = first;
    world.known[QStringLiteral("01702222222")] = {QStringLiteral("@two:hs"), std::nullopt};
    PickerRig rig(world);
    rig.type(clock, QStringLiteral("01701111111"));
    EXPECT_TRUE(rig.controller->isCheckingNumber());
    rig.type(clock, QStringLiteral("01702222222"));
    ASSERT_TRUE(rig.controller->newNumberResult().has_value());
    EXPECT_EQ(rig.controller->newNumberResult()->mxid, QStringLiteral("@two:hs"));
    // The first check answers last. Its outcome belongs to text that is no longer in the field, so
    // it must neither replace the second result nor change the checking state.
    first->complete(PickerBridgeAnswer{QStringLiteral("@one:hs"), std::nullopt});
    settle();
    EXPECT_EQ(rig.controller->newNumberResult()->value, QStringLiteral("01702222222"));
    EXPECT_EQ(rig.controller->newNumberResult()->mxid, QStringLiteral("@two:hs"));
    EXPECT_FALSE(rig.controller->isCheckingNumber());
}

// A value that isn't a plain phone number is refused before any request. The test tries the three
// ways a value can get to the bridge: expanding a contact, typing a number and opening a chat. One
// empty request list at the end covers them all.
TEST(ContactPickerControllerTest, HostileValuesNeverReachTheBridge)
{
    const QString hostile[] = {QStringLiteral("1/../logout"), QStringLiteral("12?x"), QString(),
                               QStringLiteral("12345678/../logout"), QStringLiteral("+1+2345678")};
    async::FakeClock clock;
    PickerWorld world;
    Contact contact = person(ContactKind::phonebook, QStringLiteral("h"), QStringLiteral("Hostile"), {});
    for (const auto& value : hostile)
        contact.identifiers.append({QStringLiteral("tel"), value});
    world.phonebook = {contact};
    PickerRig rig(world);
    await(rig.controller->toggleExpanded(QStringLiteral("h")), 5s);
    const auto records = rig.controller->identifiersFor(QStringLiteral("h"));
    ASSERT_TRUE(records.has_value());
    // The refused values still get records, without an mxid, so the expanded contact can show its
    // identifiers as not reachable.
    for (const auto& record : *records)
        EXPECT_FALSE(record.mxid.has_value()) << record.value.toStdString();
    // This text has eight digits and so counts as a typed number, but the slashes and letters stop
    // it from being sent. The check ends with a result that has no mxid.
    rig.type(clock, QStringLiteral("12345678/../logout"));
    EXPECT_TRUE(rig.controller->hasTypedNumber());
    ASSERT_TRUE(rig.controller->newNumberResult().has_value());
    EXPECT_FALSE(rig.controller->newNumberResult()->mxid.has_value());
    // An identifier the bridge would accept only after cleaning goes out cleaned; the rest
    // never goes out.
    ResolvedIdentifier forged{std::nullopt, QStringLiteral("@x:hs"), QStringLiteral("whatsapp"), QStringLiteral("1/../logout")};
    EXPECT_FALSE(await(rig.controller->openOrCreateDm(forged, std::nullopt)).has_value());
    EXPECT_TRUE(world.requests.empty());
    // Refusing the value isn't tracked as a failed start, unlike a creation the bridge was really
    // asked for.
    EXPECT_TRUE(world.eventsNamed("chat_start_failed").empty());
}

// Separators (spaces, tabs, brackets, hyphens and dots) are dropped and a leading plus is kept.
// Any other character rejects the whole value instead of being removed: "12#34" gives nothing, not
// 1234. At least one digit is needed, so a lone plus is rejected too.
TEST(ContactPickerControllerTest, BridgeNumberKeepsOnlyPhoneNumbers)
{
    struct Case
    {
        QString value;
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {QStringLiteral("+49 (170) 123-45.67"), QStringLiteral("+491701234567")},
        {QStringLiteral("0170\t1234"), QStringLiteral("01701234")},
        {QStringLiteral("1/../logout"), std::nullopt},
        {QStringLiteral("12?x"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("12#34"), std::nullopt},
        {QStringLiteral("%2e%2e"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactPickerController::bridgeNumber(c.value), c.sent) << c.value.toStdString();
}

// Three numbers without a WhatsApp side need three requests. With the gap they go out at 0, 400
// and 800 ms from the first, which the recorded request times confirm.
TEST(ContactPickerControllerTest, AnExpansionAsksForUnknownNumbers400MsApartAndOnlyOnce)
{
    async::FakeClock clock;
    PickerWorld world;
    world.phonebook = {person(ContactKind::phonebook, QStringLiteral("three"), QStringLiteral("Three"),
                              {QStringLiteral("111 1111"), QStringLiteral("222 2222"), QStringLiteral("333 3333")})};
    world.known[QStringLiteral("2222222")] = {QStringLiteral("@two:hs"), QStringLiteral("!dm2:hs")};
    PickerRig rig(world);
    // The future is kept and not awaited at once, so the test can look at the state while the
    // numbers are still being resolved.
    Future<void> expanding = rig.controller->toggleExpanded(QStringLiteral("three"));
    settle();
    EXPECT_TRUE(rig.controller->isResolving());
    // The gaps pass on the fake clock, so they have to be stepped through; the five seconds are a
    // bound that keeps a stuck expansion from hanging the test.
    ASSERT_TRUE(clock.advanceUntil([&] { return expanding.isReady(); }, 5s));
    ASSERT_EQ(world.requests.size(), 3u);
    EXPECT_EQ(world.requests[1].at - world.requests[0].at, 400ms);
    EXPECT_EQ(world.requests[2].at - world.requests[1].at, 400ms);
    const auto records = *rig.controller->identifiersFor(QStringLiteral("three"));
    ASSERT_EQ(records.size(), 3u);
    // Records keep the order of the contact's numbers, so index 1 is the known one. The bridge was
    // asked for 2222222, but the record shows the number as the contact has it.
    EXPECT_EQ(records[1].mxid, QStringLiteral("@two:hs"));
    EXPECT_EQ(records[1].value, QStringLiteral("222 2222")) << "as written in the contact";
    EXPECT_EQ(rig.controller->contactsExpanded(), 1);
    // The count goes by contact and not by number. Two of the three numbers are unknown, but one
    // has an mxid, so the contact counts as being on WhatsApp.
    EXPECT_EQ(rig.controller->notOnWhatsappCount(), 0);

    await(rig.controller->toggleExpanded(QStringLiteral("three")));
    EXPECT_FALSE(rig.controller->expandedUid().has_value()) << "a second tap collapses";
    // Expanding again after the collapse uses the stored records, so the request count stays at
    // three.
    await(rig.controller->toggleExpanded(QStringLiteral("three")));
    EXPECT_EQ(rig.controller->expandedUid(), QStringLiteral("three"));
    EXPECT_EQ(world.requests.size(), 3u) << "resolved once per picker";
}

TEST(ContactPickerControllerTest, TheWhatsAppSideAnswersForItsOwnNumbersAndTheCountsFollow)
{
    async::FakeClock clock;
    PickerWorld world;
    world.phonebook = {person(ContactKind::phonebook, QStringLiteral("pb"), QStringLiteral("Anna"),
                              {QStringLiteral("+49 170 1")}),
                       person(ContactKind::phonebook, QStringLiteral("empty"), QStringLiteral("Nobody"), {})};
    // "49-1701" has the same digits as the phone book number, 491701, which makes this contact its
    // shadow. The second number exists on the WhatsApp side alone.
    world.whatsAppBook = {whatsApp(QStringLiteral("wa"), QStringLiteral("Anna WA"),
                                   {QStringLiteral("49-1701"), QStringLiteral("+44 20 1")}, QStringLiteral("@anna:hs"),
                                   QStringLiteral("!dm:hs"))};
    PickerRig rig(world);
    await(rig.controller->toggleExpanded(QStringLiteral("pb")));
    const auto records = *rig.controller->identifiersFor(QStringLiteral("pb"));
    ASSERT_EQ(records.size(), 2u) << "the shared number once, then the shadow's other number";
    // Where both sides have a number, the phone book's spelling wins and the shadow supplies the
    // mxid and the room.
    EXPECT_EQ(records[0].value, QStringLiteral("+49 170 1"));
    EXPECT_EQ(records[0].mxid, QStringLiteral("@anna:hs"));
    EXPECT_EQ(records[0].dmRoomId, QStringLiteral("!dm:hs"));
    EXPECT_EQ(records[1].value, QStringLiteral("+44 20 1"));
    EXPECT_TRUE(world.requests.empty()) << "the WhatsApp side knows both numbers";

    // A contact without numbers gets an empty list of records, not a missing one, so it counts as
    // resolved. With no reachable number it also raises the count of contacts not on WhatsApp.
    await(rig.controller->toggleExpanded(QStringLiteral("empty")));
    EXPECT_EQ(rig.controller->expandedUid(), QStringLiteral("empty")) << "the other contact collapsed";
    EXPECT_TRUE(rig.controller->identifiersFor(QStringLiteral("empty"))->empty());
    EXPECT_EQ(rig.controller->contactsExpanded(), 2);
    EXPECT_EQ(rig.controller->notOnWhatsappCount(), 1);
}

TEST(ContactPickerControllerTest, OpeningWithoutMxidGivesNoneAndTracksNothing)
{
    async::FakeClock clock;
    PickerWorld world;
    PickerRig rig(world);
    // The spy is attached after loading has finished, so a single signal here would come from the
    // refused opening.
    QSignalSpy changed(rig.controller.get(), &ContactPickerController::changed);
    const auto room = await(rig.controller->openOrCreateDm({std::nullopt, std::nullopt, QStringLiteral("whatsapp"),
                                                            QStringLiteral("+1555")},
                                                           std::nullopt));
    EXPECT_FALSE(room.has_value());
    EXPECT_EQ(changed.count(), 0);
    // The one event is the flow's start, sent when the controller was made. An opening that can't
    // begin adds neither a success nor a failure.
    EXPECT_EQ(world.events.size(), 1u) << "only the flow's start";
}

TEST(ContactPickerControllerTest, AnExistingChatOpensAndCompletesTheFlow)
{
    async::FakeClock clock;
    PickerWorld world;
    // With the room already in the store, its id is enough to open the chat, and no creation is
    // asked of the bridge.
    world.rooms.emplace(QStringLiteral("!dm:hs"), ChatRoom(QStringLiteral("!dm:hs")));
    world.whatsAppBook = {whatsApp(QStringLiteral("wa"), QStringLiteral("Anna"), {QStringLiteral("+49 1")},
                                   QStringLiteral("@anna:hs"), QStringLiteral("!dm:hs"))};
    PickerRig rig(world);
    // A copy, so the entry passed to the opening doesn't depend on the controller's list staying
    // as it is.
    const ContactEntry entry = rig.controller->entries().front();
    const auto room = await(rig.controller->openOrCreateDm(
        {QStringLiteral("!dm:hs"), QStringLiteral("@anna:hs"), QStringLiteral("whatsapp"), QStringLiteral("+49 1")}, entry));
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->id(), QStringLiteral("!dm:hs"));
    EXPECT_EQ(world.requestsOf("create"), 0u);
    const auto started = world.eventsNamed("chat_started");
    ASSERT_EQ(started.size(), 1u);
    // Passing the entry is what makes the method "contact" and adds its source. The comparison
    // covers the full set of properties, so an extra one fails the test as well.
    EXPECT_EQ(started[0], (ContactPickerPorts::Properties{{"method", "contact"},
                                                           {"contact_source", "whatsapp"},
                                                           {"network", "whatsapp"},
                                                           {"is_existing", true}}));
    EXPECT_EQ(world.openings, QStringList{QStringLiteral("new_chat")});
    EXPECT_FALSE(rig.controller->openingValue().has_value());
    // Opening a chat completes the flow, so disposing afterwards must not report the same flow as
    // cancelled too.
    rig.controller->dispose();
    EXPECT_TRUE(world.eventsNamed("flow_cancelled").empty()) << "a completed flow sends no cancel";
}

TEST(ContactPickerControllerTest, ACreatedChatOpensOnceSyncBringsItsRoom)
{
    async::FakeClock clock;
    PickerWorld world;
    // The bridge returns the room id before the store has the room. The first two lookups find
    // nothing and the third brings it, so the controller has to poll.
    world.arrivesAfter[QStringLiteral("!new:hs")] = 3;
    PickerRig rig(world);
    Future<std::optional<ChatRoom>> opening = rig.controller->openOrCreateDm(
        {std::nullopt, QStringLiteral("@p:hs"), QStringLiteral("whatsapp"), QStringLiteral("0170 (123) 4567")}, std::nullopt);
    settle();
    // While the chat is opening, the value identifies the row that is busy, so it stays in the
    // spelling passed in; the bridge gets 01701234567.
    EXPECT_EQ(rig.controller->openingValue(), QStringLiteral("0170 (123) 4567"));
    ASSERT_TRUE(clock.advanceUntil([&] { return opening.isReady(); }, 10s));
    ASSERT_TRUE(opening.result().has_value());
    EXPECT_EQ(opening.result()->id(), QStringLiteral("!new:hs"));
    ASSERT_EQ(world.requestsOf("create"), 1u);
    EXPECT_EQ(world.requests.back().value, QStringLiteral("01701234567"));
    EXPECT_EQ(world.roomLookups, 3);
    const auto started = world.eventsNamed("chat_started");
    ASSERT_EQ(started.size(), 1u);
    // Without an entry the chat counts as started from a typed number, and the contact source is
    // left out altogether instead of being sent empty.
    EXPECT_EQ(started[0].value("method"), "typed_number");
    EXPECT_FALSE(started[0].contains("contact_source"));
    EXPECT_EQ(started[0].value("is_existing"), false);
}

// Three ways to fail, each with its own reason in the tracked event. The first two end with an
// empty result, while a failed request is passed on as the future's error.
TEST(ContactPickerControllerTest, OpeningFailuresAreTrackedWithTheirReason)
{
    struct Case
    {
        const char* what;
        std::optional<QString> createdRoomId;
        bool neverArrives;
        bool createFails;
        std::string reason;
        int lookups;
    };
    const Case cases[] = {
        {"no room id in the answer", std::nullopt, false, false, "not_created", 0},
        {"the room never reaches the store", QStringLiteral("!late:hs"), true, false, "timeout", 6},
        {"the bridge request fails", QStringLiteral("!x:hs"), false, true, "error", 0},
    };
    for (const auto& c : cases) {
        async::FakeClock clock;
        PickerWorld world;
        world.createdRoomId = c.createdRoomId;
        world.createFails = c.createFails;
        PickerRig rig(world);
        Future<std::optional<ChatRoom>> opening = rig.controller->openOrCreateDm(
            {std::nullopt, QStringLiteral("@p:hs"), QStringLiteral("whatsapp"), QStringLiteral("+15550100")}, std::nullopt);
        const auto start = async::Clock::now();
        ASSERT_TRUE(clock.advanceUntil([&] { return opening.isReady(); }, 10s)) << c.what;
        EXPECT_EQ(opening.hasError(), c.createFails) << c.what;
        // The result is read only when the future holds no error; the error case has none to read.
        if (!c.createFails) {
            EXPECT_FALSE(opening.result().has_value()) << c.what;
        }
        const auto failed = world.eventsNamed("chat_start_failed");
        ASSERT_EQ(failed.size(), 1u) << c.what;
        EXPECT_EQ(failed[0].value("reason"), c.reason) << c.what;
        EXPECT_EQ(world.roomLookups, c.lookups) << c.what;
        if (c.neverArrives) {
            // Six lookups must also take six gaps of waiting. Without this check, a loop that
            // asked six times in a row would pass.
            EXPECT_GE(async::Clock::now() - start, 6 * ContactPickerController::kRoomPollGap) << c.what;
        }
        // The opening value must be cleared on failure as well, or the row would stay busy.
        EXPECT_FALSE(rig.controller->openingValue().has_value()) << c.what;
        EXPECT_TRUE(world.eventsNamed("chat_started").empty()) << c.what;
    }
}

TEST(ContactPickerControllerTest, TheViewsOpeningMarksNotFoundOrAnnouncesTheRoom)
{
    async::FakeClock clock;
    PickerWorld world;
    // The number is known to the bridge, so its row is reachable, but creating the chat gives no
    // room id. This shows a row turning to not found only once it is opened.
    world.createdRoomId = std::nullopt;
    world.known[QStringLiteral("+15550100")] = {QStringLiteral("@p:hs"), std::nullopt};
    PickerRig rig(world);
    QSignalSpy opened(rig.controller.get(), &ContactPickerController::roomOpened);
    rig.type(clock, QStringLiteral("+1 555 0100"));
    ASSERT_TRUE(rig.controller->newNumberRow().value(QStringLiteral("reachable")).toBool());
    rig.controller->openTypedNumber();
    // Opening from the view returns nothing to wait on, so the test steps the clock until the mxid
    // is gone from the result.
    clock.advanceUntil([&] { return !rig.controller->newNumberResult()->mxid.has_value(); }, 5s);
    EXPECT_FALSE(rig.controller->newNumberRow().value(QStringLiteral("reachable")).toBool()) << "marked not found";
    EXPECT_EQ(opened.count(), 0);

    world.createdRoomId = QStringLiteral("!new:hs");
    world.rooms.emplace(QStringLiteral("!new:hs"), ChatRoom(QStringLiteral("!new:hs")));
    // The trailing blank is trimmed away, which leaves the same text and keeps the not-found mark.
    // The next spelling differs after trimming, so a new check runs and the row becomes reachable
    // again.
    rig.type(clock, QStringLiteral("+1 555 0100 "));
    rig.type(clock, QStringLiteral("+1 555 01 00"));
    ASSERT_TRUE(rig.controller->newNumberRow().value(QStringLiteral("reachable")).toBool());
    rig.controller->openTypedNumber();
    ASSERT_TRUE(clock.advanceUntil([&] { return opened.count() == 1; }, 5s));
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("!new:hs"));
}

TEST(ContactPickerControllerTest, AFailedOpeningGoesToTheErrorHandlerAndTheRowReturnsToIdle)
{
    async::FakeClock clock;
    PickerWorld world;
    world.createFails = true;
    world.known[QStringLiteral("+15550100")] = {QStringLiteral("@p:hs"), std::nullopt};
    std::vector<std::exception_ptr> reported;
    ContactPickerPorts ports = world.ports();
    // The error port is replaced before the controller is built, which is why this test makes its
    // own controller instead of using the rig.
    ports.reportError = [&reported](std::exception_ptr e) { reported.push_back(e); };
    ContactPickerController controller(std::move(ports), QStringLiteral("chat_list"));
    controller.setQuery(QStringLiteral("+15550100"));
    clock.advance(ContactPickerController::kSearchDelay);
    settle();
    controller.openTypedNumber();
    ASSERT_TRUE(clock.advanceUntil([&] { return !reported.empty(); }, 5s));
    EXPECT_FALSE(controller.openingValue().has_value());
    // A failed request says nothing about whether the number is on WhatsApp, so the row stays
    // reachable and can be tried again.
    EXPECT_TRUE(controller.newNumberRow().value(QStringLiteral("reachable")).toBool()) << "not marked not found";
    EXPECT_EQ(world.eventsNamed("chat_start_failed").at(0).value("reason"), "error");
}

// Runs once with dispose and once with the controller destroyed, each while a creation is out. The
// answer that arrives later must change nothing, and after destruction it must not touch the freed
// controller.
TEST(ContactPickerControllerTest, ClosingDuringAnOpeningAppliesNothing)
{
    for (const bool destroy : {false, true}) {
        async::FakeClock clock;
        PickerWorld world;
        world.holdCreations = true;
        world.known[QStringLiteral("+15550100")] = {QStringLiteral("@p:hs"), std::nullopt};
        // The room is already in the store, so an opening that carried on after closing would find
        // it and be noticed in the checks below.
        world.rooms.emplace(QStringLiteral("!new:hs"), ChatRoom(QStringLiteral("!new:hs")));
        auto rig = std::make_unique<PickerRig>(world);
        QSignalSpy opened(rig->controller.get(), &ContactPickerController::roomOpened);
        rig->type(clock, QStringLiteral("+15550100"));
        rig->controller->openTypedNumber();
        settle();
        // Confirms that the creation has really gone out before the picker is closed; otherwise
        // the late answer would test nothing.
        ASSERT_TRUE(world.heldCreation);
        if (destroy)
            rig.reset();
        else
            rig->controller->dispose();
        world.heldCreation->complete(PickerBridgeAnswer{QStringLiteral("@p:hs"), QStringLiteral("!new:hs")});
        // Gives any work that is still waiting on the clock time to run before the checks.
        clock.advance(5s);
        settle();
        EXPECT_EQ(world.roomLookups, 0) << destroy;
        // After dispose the controller still exists and can be asked for its state; after
        // destruction the rig is null and must not be used.
        if (!destroy) {
            EXPECT_EQ(opened.count(), 0);
            EXPECT_TRUE(rig->controller->newNumberRow().value(QStringLiteral("reachable")).toBool()) << "no mark";
        }
        EXPECT_TRUE(world.eventsNamed("chat_started").empty()) << destroy;
    }
}

TEST(ContactPickerControllerTest, DisposeCancelsTheFlowWithItsCounts)
{
    async::FakeClock clock;
    PickerWorld world;
    world.phonebook = {person(ContactKind::phonebook, QStringLiteral("empty"), QStringLiteral("Nobody"), {})};
    PickerRig rig(world, QStringLiteral("empty_chat_panel"));
    const auto startedFlow = world.eventsNamed("flow_started");
    ASSERT_EQ(startedFlow.size(), 1u);
    EXPECT_EQ(startedFlow[0].value("flow"), "new_chat");
    EXPECT_EQ(startedFlow[0].value("entry_point"), "empty_chat_panel");
    await(rig.controller->toggleExpanded(QStringLiteral("empty")));
    rig.type(clock, QStringLiteral("0170 7654321"));
    rig.controller->dispose();
    // A second dispose must do nothing, so the cancel event is still sent once.
    rig.controller->dispose();
    const auto cancelled = world.eventsNamed("flow_cancelled");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].value("contacts_expanded"), 1);
    // The count joins two sources: one expanded contact without numbers and one typed number the
    // bridge doesn't know, so 1 + 1 = 2.
    EXPECT_EQ(cancelled[0].value("not_on_whatsapp_count"), 2) << "the empty contact and the unknown typed number";
    EXPECT_EQ(cancelled[0].value("has_typed_number"), true);
}

TEST(ContactPickerControllerTest, AvatarRoomsAreReadOnceForTheWhatsAppSides)
{
    async::FakeClock clock;
    PickerWorld world;
    world.rooms.emplace(QStringLiteral("!dm:hs"), ChatRoom(QStringLiteral("!dm:hs")));
    world.phonebook = {person(ContactKind::phonebook, QStringLiteral("pb"), QStringLiteral("Anna"), {QStringLiteral("+49 1")}),
                       person(ContactKind::phonebook, QStringLiteral("solo"), QStringLiteral("Solo"), {})};
    world.whatsAppBook = {whatsApp(QStringLiteral("wa"), QStringLiteral("Anna WA"), {QStringLiteral("491")},
                                   QStringLiteral("@anna:hs"), QStringLiteral("!dm:hs"))};
    PickerRig rig(world);
    // The rooms are fetched in one lookup during loading. The calls to avatarRoomFor below then
    // answer from what was read.
    EXPECT_EQ(world.roomLookups, 1);
    const auto& entries = rig.controller->entries();
    ASSERT_EQ(entries.size(), 2u);
    // The phone book contact has no room of its own; the room comes from its shadow, joined
    // through the digits 491. The second entry has no shadow and so gets none.
    const auto room = rig.controller->avatarRoomFor(entries[0].contact, entries[0].shadow);
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->id(), QStringLiteral("!dm:hs"));
    EXPECT_FALSE(rig.controller->avatarRoomFor(entries[1].contact, entries[1].shadow).has_value());
}

TEST(ContactPickerModalTest, ARoomOpenedClosesThePickerThenGoesToTheRoom)
{
    async::FakeClock clock;
    PickerWorld world;
    // The answer already names a room that is in the store, so opening the chat needs no creation.
    world.known[QStringLiteral("+15550100")] = {QStringLiteral("@p:hs"), QStringLiteral("!dm:hs")};
    world.rooms.emplace(QStringLiteral("!dm:hs"), ChatRoom(QStringLiteral("!dm:hs")));
    ContactPickerPorts ports = world.ports();
    QStringList steps;
    // The port has to ask the modal for its picker, but the ports are moved into the modal before
    // it exists. Capturing this pointer by reference lets the callback see the address assigned
    // afterwards.
    ContactPickerModal* modalPtr = nullptr;
    ports.openRoom = [&steps, &modalPtr](const QString& roomId) {
        // Records whether the picker was still there at the moment of navigation, so the order of
        // closing and going to the room can be checked from one string.
        steps.append(QStringLiteral("go ") + roomId + (modalPtr->picker() ? QStringLiteral(" open") : QStringLiteral(" closed")));
    };
    ContactPickerModal modal(std::move(ports));
    modalPtr = &modal;
    Future<void> closed = modal.open(QStringLiteral("chat_list"));
    ASSERT_NE(modal.picker(), nullptr);
    // A second call while the picker is open returns a future that is already finished. The first
    // future still stands for the open picker.
    EXPECT_TRUE(modal.open(QStringLiteral("chat_list")).isReady()) << "one picker at a time";
    modal.picker()->setQuery(QStringLiteral("+15550100"));
    clock.advance(ContactPickerController::kSearchDelay);
    settle();
    modal.picker()->openTypedNumber();
    ASSERT_TRUE(clock.advanceUntil([&] { return closed.isReady(); }, 5s));
    EXPECT_EQ(steps, QStringList{QStringLiteral("go !dm:hs closed")});
    EXPECT_EQ(modal.picker(), nullptr);
}

} // namespace
} // namespace pellum::chat
