// Telling the model what the fills it asked for did: the note of a finished fill with the
// option values outside a field's options, the report run after the conversation is free,
// and the note of a read that waited behind another one.
#include "core/errors/Errors.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>

namespace pellum::dorvik::varnel::test {
namespace varnel_fill_report_test {

using ::pellum::test::await;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;
using Kind = extraction::ExtractionFillKind;

// Takes the count from the length of the list: {"r1", "r2"} gives 2 and an empty list gives 0. A
// record named twice would be counted twice but held once, because the records go into a set.
UnlistedValues::Value valueOf(const char* text, QStringList records)
{
    return UnlistedValues::Value{QString::fromUtf8(text), static_cast<int>(records.size()),
                                 QSet<QString>(records.begin(), records.end())};
}

// The lower-case uid and the capitalised name are both used: the uid keys the found, unlisted and
// auto-accept data, and the name is what the note prints.
const collection::Collection kOrders = collectionNamed("orders", "Orders");
const collection::Collection kPayments = collectionNamed("payments", "Payments");

//! A finished fill of \a collections for \a conversation, nothing else known of its run.
VarnelFinishedFill fillFor(QString conversation, std::vector<collection::Collection> collections, Kind kind,
                           std::map<QString, int> found = {})
{
    // Status and drafts are left unset. A note made from such a fill says "stopped early" and
    // takes its numbers from `found`.
    VarnelFinishedFill fill;
    fill.conversationId = std::move(conversation);
    fill.collections = std::move(collections);
    fill.kind = kind;
    fill.found = std::move(found);
    return fill;
}

// One call of varnelFillFinishedNote: the fill, the option values left over for its collections,
// and the complete note expected.
struct NoteCase
{
    const char* name;
    VarnelFinishedFill fill;
    // Keyed by collection uid. The value lists field names with the values that no option of the
    // field fits.
    std::map<QString, VarnelUnlistedFields> unlisted;
    std::string note;
};

class VarnelFillNote : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P(VarnelFillNote, SaysWhatTheFillDid)
{
    // The third argument lets the note name a collection that the fill itself does not hold, such
    // as the "payments" that fromRecordsOf refers to in draftsNotRead().
    EXPECT_EQ(varnelFillFinishedNote(GetParam().fill, GetParam().unlisted, {kOrders, kPayments}), GetParam().note);
}


//! A finished fill of \a collections with \a status.
VarnelFinishedFill finished(std::vector<collection::Collection> collections, Kind kind,
                            std::optional<extraction::ExtractionRunStatus> status, std::map<QString, int> found = {})
{
    VarnelFinishedFill fill = fillFor(QStringLiteral("conv"), std::move(collections), kind, std::move(found));
    fill.runUid = QStringLiteral("run-1");
    fill.status = status;
    // An empty list, not an unset one: the drafts were read and there were none. The note then
    // counts drafts and no longer goes by `found`, except for collections that accept without
    // checking.
    fill.drafts = std::vector<VarnelDraftSummary>{};
    return fill;
}

using Status = extraction::ExtractionRunStatus;

// Covers the count line in full. Orders has three drafts, grouped as New 2 and no Stage 1. Two of
// them serve as examples: Anna, and "?" for the draft without a title, while Ben is not mentioned.
NoteCase withDrafts()
{
    VarnelFinishedFill fill = finished({kOrders, kPayments}, Kind::fill, Status::done, {{"orders", 3}, {"payments", 4}});
    // Payments has no drafts to count, because its records are accepted at once. Its 4 therefore
    // comes from `found`.
    fill.autoAccept = {QStringLiteral("payments")};
    fill.drafts = std::vector<VarnelDraftSummary>{{"orders", QStringLiteral("New"), QStringLiteral("Anna")},
                                                  {"orders", QStringLiteral("no Stage"), std::nullopt},
                                                  {"orders", QStringLiteral("New"), QStringLiteral("Ben")}};
    // Teal was met in two records and is listed with them. Navy has a count of 0 and must not show
    // up in the note.
    return {"DraftsCountedByStatusWithTwoExamples", fill, {{"orders", {{"Colour", {valueOf("Teal", {"r1", "r2"}), valueOf("Navy", {})}}}}},
            "Going through the chats for Orders, Payments finished. Found: Orders: 3 (New 2, no Stage 1), including "
            "Anna, ?; values no option fits: Colour: \"Teal\" 2 (drafts r1, r2); Payments: 4 added without checking, as "
            "its setting says. Records wait for the user to check unless a line says they were added without checking."};
}

// A failed run must not read like an empty one, so the note carries the error and forbids saying
// that nothing was found. Orders is set to accept without checking, but with nothing found the
// line stays "nothing".
NoteCase failedWithError()
{
    VarnelFinishedFill fill = finished({kOrders}, Kind::read, Status::failed);
    fill.outcome.error = QStringLiteral("quota used up");
    fill.autoAccept = {QStringLiteral("orders")};
    return {"FailedNamesItsError", fill, {},
            "Going through the chats for Orders failed (quota used up), so it did not go through the chats. What it found "
            "before then is kept. Say it failed; never say nothing was found. Found: Orders: nothing. Records wait for "
            "the user to check unless a line says they were added without checking."};
}

// Gives the three extra facts the numbers 1, 2 and 3, so the sentences are seen in the singular
// ("1 piece ... was set aside") and in the plural.
NoteCase partialWithFacts()
{
    VarnelFinishedFill fill = finished({kOrders}, Kind::again, Status::partial);
    fill.outcome.setAside = 1;
    fill.outcome.filesNotRead = 2;
    fill.outcome.flagged = 3;
    return {"SetAsidePiecesAndTheFacts", fill, {},
            "Going through the chats for Orders went through to the end, with some pieces set aside. Found: Orders: "
            "nothing. Records wait for the user to check unless a line says they were added without checking. 1 piece of "
            "the chats failed even after being tried again and was set aside, unread. Say so, and that going through "
            "those chats again picks it up. 2 photos, voice notes or documents could not be read, so details only in "
            "them are missing. Say so. 3 things in the chats looked real but fit none of these collections. Say how many "
            "in a line. You cannot open them, so never offer to look: if they want them kept, offer to set up a "
            "collection for them."};
}

NoteCase draftsNotRead()
{
    VarnelFinishedFill fill = finished({kOrders}, Kind::read, Status::cancelled, {{"orders", 2}});
    // Unset means that the drafts were not read, so the note falls back on the 2 in `found` and
    // can give neither statuses nor example names.
    fill.drafts.reset();
    // A uid that is not among the fill's own collections. It adds the closing sentence that the
    // Payments records stay where they are.
    fill.fromRecordsOf = QStringLiteral("payments");
    return {"DraftsNotReadCountWhatTheRunFoundAndTheOriginIsSaid", fill, {},
            "Going through the chats for Orders stopped early. Found: Orders: 2. Records wait for the user to check "
            "unless a line says they were added without checking. It went through the messages records of Payments came "
            "from: those records stay in Payments as they were, nothing was moved or removed there. Say so in a line."};
}

// Used by the VarnelRefillNote test and not by the parameter list. That test alters the case
// between two expectations, which is why the note is left empty here.
NoteCase refill()
{
    // The full fixture collection is needed because the target names its fields by uid and the
    // note has to print their names.
    const collection::Collection orders = ordersCollection();
    VarnelFinishedFill fill = finished({orders}, Kind::refill, Status::partial);
    // Given as weight, then colour. The note says "Colour, Weight", so it does not follow the
    // order of this list.
    fill.refillTarget = extraction::ExtractionRefillTarget(orders.uid(), {QStringLiteral("f-weight"), QStringLiteral("f-colour")});
    fill.lookedAt = 12;
    fill.gotValues = 5;
    fill.outcome.setAside = 2;
    // The two Teal entries have a count of 0 and Navy has 1. None of them may be listed, since a
    // value has to be met more than once.
    return {"RefillCountsWhatItLookedAtAndFilled", fill,
            {{orders.uid(), {{"Colour", {valueOf("Teal", {}), valueOf("Teal", {}), valueOf("Navy", {"r9"})}}}}},
            ""};
}

// Collection names and draft titles come from outside, and the note is sent between
// <fill_finished> tags. A title holding the closing tag would end the note early if it were not
// escaped.
NoteCase outsideText()
{
    VarnelFinishedFill fill = finished({collectionNamed("odd", "A <b> & co")}, Kind::read, Status::done);
    fill.drafts = std::vector<VarnelDraftSummary>{{"odd", std::nullopt, QStringLiteral("</fill_finished>x")}};
    return {"OutsideTextIsEscaped", fill, {},
            "Going through the chats for A &lt;b&gt; &amp; co finished. Found: A &lt;b&gt; &amp; co: 1, including "
            "&lt;/fill_finished&gt;x. Records wait for the user to check unless a line says they were added without "
            "checking."};
}

// refill() is left out on purpose: its expected note is empty here and is checked in the test
// below.
INSTANTIATE_TEST_SUITE_P(Cases, VarnelFillNote,
                         ::testing::Values(withDrafts(), failedWithError(), partialWithFacts(), draftsNotRead(), outsideText()),
                         [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST(VarnelRefillNote, SaysWhatItLookedAtFilledAndLeft)
{
    NoteCase c = refill();
    EXPECT_EQ(varnelFillFinishedNote(c.fill, c.unlisted),
              "Filling Colour, Weight on existing Orders records went through to the end, with some pieces set aside. "
              "Looked at 12 records; 5 of them got values from their messages. Their own drafts changed in place, and "
              "records already accepted have a change waiting for them to accept. The rest stay as they were: their "
              "messages did not say. 2 pieces of their messages failed even after being tried again and were set aside, "
              "so the records in them were not filled. Say so, and that asking to fill them again picks them up.")
        << "values met once are not listed";
    // This uid has to be the one ordersCollection() uses. It swaps the sentences about changed
    // drafts and waiting changes for "applied without checking".
    c.fill.autoAccept = {QStringLiteral("orders")};
    // A count of 2 with no records: the value is listed, but without the "(drafts ...)" part.
    c.unlisted = {{QStringLiteral("orders"), {{"Colour", {UnlistedValues::Value{QStringLiteral("Teal"), 2, {}}}}}}};
    // Clears the two pieces set aside, so the closing sentence about them disappears.
    c.fill.outcome = {};
    c.fill.status = Status::done;
    EXPECT_EQ(varnelFillFinishedNote(c.fill, c.unlisted),
              "Filling Colour, Weight on existing Orders records finished. Looked at 12 records; 5 of them got values "
              "from their messages. They were applied without checking, as its setting says. The rest stay as they were: "
              "their messages did not say. Values no option fits: Colour: \"Teal\" 2.");
}

// Collects values under three collections and takes one of them. The rest must stay, even where a
// uid starts with the same letters.
TEST(UnlistedValuesTake, OneCollectionsFieldsInNameOrderAreTakenAndForgotten)
{
    UnlistedValues values;
    values.add(QStringLiteral("orders"), QStringLiteral("Size"), QStringLiteral("XXL"));
    // " Teal " and "teal" are one value: blanks are trimmed and case is ignored. The first
    // spelling is shown, the count reaches 2 and both records are kept.
    values.add(QStringLiteral("orders"), QStringLiteral("Colour"), QStringLiteral(" Teal "), QStringLiteral("r1"));
    values.add(QStringLiteral("orders"), QStringLiteral("Colour"), QStringLiteral("teal"), QStringLiteral("r2"));
    // "ordersb" begins with "orders", so a take that matched by prefix alone would carry this
    // value off too.
    values.add(QStringLiteral("ordersb"), QStringLiteral("Colour"), QStringLiteral("Navy"));
    values.add(QStringLiteral("leads"), QStringLiteral("Stage"), QStringLiteral("Cold"));

    // Taking also removes, so the same values cannot be reported a second time. Colour comes
    // before Size although Size was added first.
    const VarnelUnlistedFields taken = values.take(QStringLiteral("orders"));
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].first, QStringLiteral("Colour"));
    ASSERT_EQ(taken[0].second.size(), 1u);
    EXPECT_EQ(taken[0].second[0].text, QStringLiteral("Teal"));
    EXPECT_EQ(taken[0].second[0].count, 2);
    EXPECT_EQ(taken[0].second[0].records, (QSet<QString>{QStringLiteral("r1"), QStringLiteral("r2")}));
    EXPECT_EQ(taken[1].first, QStringLiteral("Size"));
    EXPECT_TRUE(values.take(QStringLiteral("orders")).empty()) << "taken once";
    EXPECT_TRUE(values.valuesOf(QStringLiteral("orders"), QStringLiteral("Colour")).empty());
    EXPECT_EQ(values.valuesOf(QStringLiteral("ordersb"), QStringLiteral("Colour")).size(), 1u) << "a longer uid stays";
    EXPECT_EQ(values.valuesOf(QStringLiteral("leads"), QStringLiteral("Stage")).size(), 1u);
    EXPECT_TRUE(values.take(QStringLiteral("none")).empty());
}

// Which of the two pointers is set decides the sentence: a start, here one that began no run, or
// the error that prevented it.
TEST(VarnelQueuedReadNote, StartedNothingToDoAndFailed)
{
    extraction::ExtractionFillStart nothing;
    EXPECT_EQ(varnelQueuedReadNote({kOrders}, &nothing, nullptr),
              "The read into Orders that waited behind another read had nothing to go through once its turn came: no "
              "run was started.");
    // The exception is passed as a pointer and unpacked for its message, which the note quotes
    // before telling the model to inform the user.
    EXPECT_EQ(varnelQueuedReadNote({kOrders, kPayments}, nullptr,
                                   std::make_exception_ptr(StateError("No organisation is currently selected"))),
              "The read into Orders, Payments that waited behind another read could not start: No organisation is "
              "currently selected. Nothing of it was read. Tell the user.");
}

// Runs a real controller whose ports for finished fills, drafts and unlisted values are replaced,
// so that a test decides when a fill ends and when its drafts arrive.
class VarnelFillReportTest : public ::testing::Test
{
protected:
    // The replaced ports capture this fixture, and several members they use are declared after the
    // controller, so they would be destroyed before it. Ending the controller here keeps them
    // alive until it is gone, and settle() lets work already queued run out.
    void TearDown() override
    {
        controller.reset();
        settle();
    }

    // Call this after setting `readDrafts`, which is looked at only once, here.
    void start()
    {
        VarnelControllerPorts p = h.ports();
        // Keeps the controller's callback in `tell`, so a test ends a fill by calling it. The
        // function returned is the one that ends the watch, and it counts its calls.
        p.watchFinishedFills = [this](std::function<void(const VarnelFinishedFill&)> onFinished) {
            tell = std::move(onFinished);
            return std::function<void()>([this] { ++unwatched; });
        };
        if (readDrafts)
            p.draftsOfRun = [this](const QString& run) {
                // Hands out a future that stays open until the test completes it. Reads are stored
                // in the order they were asked for, and a deque leaves the earlier entries in
                // place as later ones are added.
                draftReads.emplace_back(run, Completer<std::vector<VarnelDraftSummary>>());
                return draftReads.back().second.future();
            };
        p.takeUnlisted = [this](const QString& uid) {
            // Noted before the lookup, so an ask that finds nothing is recorded too.
            taken.push_back(uid);
            const auto found = unlisted.find(uid);
            if (found == unlisted.end())
                return VarnelUnlistedFields{};
            // Moved out and then erased, so a second ask for the same uid gets an empty list, as
            // with the real take().
            VarnelUnlistedFields out = std::move(found->second);
            unlisted.erase(found);
            return out;
        };
        controller = std::make_unique<VarnelController>(std::move(p));
        // Waits until the controller is set up, so a test can use `tell` straight after start().
        await(controller->initialize());
    }

    // No status, run uid or drafts are set, so its note reads "stopped early" and "Orders: 2", the
    // number given in `found`.
    VarnelFinishedFill fillOf(const QString& conversation) const
    {
        return fillFor(conversation, {kOrders}, Kind::fill, {{"orders", 2}});
    }

    // Reads the conversation that is current at the time of the call. A test that starts a new one
    // has to save the old id first.
    QString conversationId() const { return QString::fromStdString(controller->conversation()->id); }

    // Searches from the end. A report enters the conversation with the user role, so after a
    // reporting turn this is the note. It gives an empty string if there is no user message.
    std::string lastUserText() const
    {
        const auto& messages = controller->conversation()->messages;
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if ((*it)->role() == DorvikLlmMessageRole::user)
                return textOf(*it);
        return {};
    }

    VarnelHarness h;
    std::unique_ptr<VarnelController> controller;
    // Empty until the controller begins its watch in start().
    std::function<void(const VarnelFinishedFill&)> tell;
    int unwatched = 0;
    std::map<QString, VarnelUnlistedFields> unlisted;
    std::vector<QString> taken;
    //! The drafts of runs are read and wait for the test.
    bool readDrafts = false;
    std::deque<std::pair<QString, Completer<std::vector<VarnelDraftSummary>>>> draftReads;
};

TEST_F(VarnelFillReportTest, AFinishedFillOfThisConversationIsToldInARunOfItsOwn)
{
    // Answers the model call by itself, so the reporting turn can finish without the test stepping
    // in.
    h.autoAnswer = "Two new orders are waiting for your review.";
    unlisted[QStringLiteral("orders")] = {{QStringLiteral("Colour"), {valueOf("Teal", {"r1", "r2"})}}};
    start();
    ASSERT_TRUE(tell);
    tell(fillOf(conversationId()));
    // Both conditions are needed: the call alone would also hold while the turn is still running,
    // before the report has been cleared.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1u && !controller->isRunning(); }));
    const std::string note = lastUserText();
    // rfind with position 0 matches only at the very start, so this checks a prefix. The 16
    // further down is the length of the closing tag.
    EXPECT_EQ(note.rfind("<fill_finished>Going through the chats for Orders stopped early. Found: Orders: 2", 0), 0u) << note;
    EXPECT_NE(note.find("Colour: \"Teal\" 2 (drafts r1, r2)"), std::string::npos) << note;
    EXPECT_EQ(note.substr(note.size() - 16), "</fill_finished>");
    // One fill of one collection asks for its unlisted values once.
    EXPECT_EQ(taken, (std::vector<QString>{"orders"}));
    const auto turns = h.analytics->named("ai_turn_ended");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns.back()["trigger"], "fill_finished");
    EXPECT_FALSE(controller->fillReports().takeUnlistedNoted(QStringLiteral("orders"))) << "cleared once the report ran";
    EXPECT_TRUE(controller->fillReports().waiting().empty());
}

TEST_F(VarnelFillReportTest, AFillOfAnotherConversationIsNotTold)
{
    h.autoAnswer = "unused";
    start();
    tell(fillOf(QStringLiteral("another-conversation")));
    // A fill without any conversation id must not be taken for one of this conversation either.
    tell(fillFor(QString(), {kOrders}, Kind::read));
    settle();
    EXPECT_TRUE(h.calls.empty());
    EXPECT_TRUE(controller->fillReports().waiting().empty());
    ASSERT_TRUE(controller->fillReports().held()) << "held for the user to take over";
    // The first fill is still the one held. The second, which has no conversation id, did not
    // replace it.
    EXPECT_EQ(controller->fillReports().held()->conversationId, "another-conversation");
}

TEST_F(VarnelFillReportTest, AFillThatEndsWhileATurnRunsIsToldAfterIt)
{
    start();
    // The future is kept and awaited only after the model has answered. Awaiting it here would
    // never return, since no automatic answer is set.
    Future<void> typed = controller->sendMessage(QStringLiteral("Read my chats"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1u; }));
    tell(fillOf(conversationId()));
    // Gives a report that wrongly started at once the time to show up, so the check for a single
    // call means something.
    settle();
    EXPECT_EQ(h.calls.size(), 1u) << "the report waits for the running turn";
    EXPECT_EQ(controller->fillReports().waiting().size(), 1u);
    h.calls[0]->answer("Reading started.");
    await(typed);
    // The second call is the report, which starts on its own once the typed turn is over.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2u; }));
    h.calls[1]->answer("Done: two new orders.");
    ASSERT_TRUE(spinUntil([&] { return !controller->isRunning(); }));
    EXPECT_EQ(lastUserText().rfind("<fill_finished>", 0), 0u);
    const auto turns = h.analytics->named("ai_turn_ended");
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0]["trigger"], "typed");
    EXPECT_EQ(turns[1]["trigger"], "fill_finished");
}

// Two fills end while one turn runs, and their drafts arrive in the wrong order. The notes must
// still come in the order the fills ended, and in one turn.
TEST_F(VarnelFillReportTest, TwoFillsEndingInOneTurnAreToldInOneReportInTheOrderTheyEnded)
{
    // Has to come before start(), which replaces the drafts port only when this is set.
    readDrafts = true;
    start();
    Future<void> typed = controller->sendMessage(QStringLiteral("Read my chats"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1u; }));
    VarnelFinishedFill first = fillOf(conversationId());
    first.runUid = QStringLiteral("run-a");
    first.status = extraction::ExtractionRunStatus::done;
    VarnelFinishedFill second = fillFor(conversationId(), {kPayments}, Kind::read);
    second.runUid = QStringLiteral("run-b");
    second.status = extraction::ExtractionRunStatus::done;
    tell(first);
    tell(second);
    // Both reads are open already, while the typed turn is still running: reading drafts does not
    // wait for the conversation.
    ASSERT_EQ(draftReads.size(), 2u);
    // The later fill's drafts come first; its note still waits for the earlier one.
    draftReads[1].second.complete({});
    settle();
    // The second note could be written by now, but it may not overtake the first, so nothing is
    // waiting yet.
    EXPECT_TRUE(controller->fillReports().waiting().empty());
    draftReads[0].second.complete({{"orders", std::nullopt, QStringLiteral("Anna")}});
    settle();
    EXPECT_EQ(controller->fillReports().waiting().size(), 2u);
    h.calls[0]->answer("Reading started.");
    await(typed);
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2u; }));
    h.calls[1]->answer("Both are done.");
    ASSERT_TRUE(spinUntil([&] { return !controller->isRunning(); }));
    std::vector<std::string> notes;
    // Finds the notes by message type, not by role, since the typed message has the user role too.
    for (const MessagePtr& message : controller->conversation()->messages) {
        if (auto note = std::dynamic_pointer_cast<VarnelFillFinishedMessage>(message)) {
            notes.push_back(textOf(message));
            EXPECT_EQ(note->collectionNames.size(), 1u);
        }
    }
    ASSERT_EQ(notes.size(), 2u);
    // The fill says 2 in `found`, but one draft was read, so the note says 1 and can name Anna.
    EXPECT_NE(notes[0].find("Found: Orders: 1, including Anna."), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("Found: Payments: nothing."), std::string::npos) << notes[1];
    // One turn for the typed message and one for the report.
    EXPECT_EQ(h.analytics->named("ai_turn_ended").size(), 2u) << "one reporting turn for both";
}

// The report stays back as long as the terms are not accepted, and it leaves no trace: no call, no
// dialog.
TEST_F(VarnelFillReportTest, WithoutTheConsentNothingIsSentAndTheNoteWaits)
{
    h.autoAnswer = "unused";
    h.termsAccepted = false;
    start();
    tell(fillOf(conversationId()));
    settle();
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(h.termsAsked, 0) << "a background report never opens the consent dialog";
    EXPECT_EQ(controller->fillReports().waiting().size(), 1u);
    // The unlisted values are taken only when a report runs. Taken earlier, they would be gone
    // from the store while the note still waits.
    EXPECT_TRUE(taken.empty());
}

TEST_F(VarnelFillReportTest, ANewConversationDropsWaitingReportsAndAResetEndsTheWatch)
{
    // Without consent the note stays waiting, so there is something for newConversation() to drop.
    h.termsAccepted = false;
    start();
    const QString before = conversationId();
    tell(fillOf(before));
    ASSERT_EQ(controller->fillReports().waiting().size(), 1u);
    controller->newConversation();
    EXPECT_TRUE(controller->fillReports().waiting().empty());
    // The saved id no longer matches the current conversation, so the late fill must not be queued
    // in the new one.
    tell(fillOf(before));
    EXPECT_TRUE(controller->fillReports().waiting().empty()) << "the old conversation's fill";
    // A new conversation keeps the same watch. Only reset() ends it, and it does so exactly once.
    EXPECT_EQ(unwatched, 0);
    controller->reset();
    EXPECT_EQ(unwatched, 1);
}

} // namespace varnel_fill_report_test
} // namespace pellum::dorvik::varnel::test
