// fill_records: names found ignoring case and spaces, every problem told at once, the
// refill started for the conversation a turn runs in, and a waiting refill told when its
// turn came.

#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/dorvik/varnel/VarnelRefills.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_refills_test {

using ::pellum::test::await;
using extraction::ExtractionFillStart;
using extraction::ExtractionRefillTarget;

//! Orders with a person field, Owner, after its seeded fields.
collection::Collection ordersWithOwner()
{
    // The seeded collection is copied member by member into a `Make`, with the same uid and
    // primary field, so anything that finds Orders by uid or name still works and only the field
    // list grows.
    const collection::Collection orders = ordersCollection();
    collection::Collection::Make make;
    make.uid = orders.uid();
    make.organisation = orders.organisation();
    make.name = orders.name();
    make.fields = orders.fields();
    // The count comes from `orders`, not from the list being extended, so it is the number of
    // seeded fields. The expected error text names seven of them before Owner, which makes it 7.
    make.fields.push_back(makeField(collection::FieldType::person, QStringLiteral("f-owner"), orders.uid(),
                                    static_cast<int>(orders.fields().size()), QStringLiteral("Owner")));
    make.primaryFieldUid = orders.primaryFieldUid();
    return collection::Collection::make(std::move(make));
}

// Replaces each port with a recorder or a canned answer. The port lambdas capture `this`, so the
// `VarnelRefills` made here must not outlive the fixture; every test holds it in a local, which is
// destroyed first.
class VarnelRefillsTest : public ::testing::Test
{
public:
    std::vector<collection::Collection> collections{ordersWithOwner()};
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("system");
    // Collection uid and field uids of each target lookup, in the order the fields were passed.
    // Being empty proves that a call stopped before the lookup.
    std::vector<std::pair<QString, QStringList>> targets;
    struct Started
    {
        ExtractionRefillTarget target;
        QString conversationId;
        std::optional<QString> instructions;
    };
    std::vector<Started> started;
    //! What the next start answers; unset: fails as the server being out of reach.
    std::optional<ExtractionFillStart> answer = ExtractionFillStart{};
    struct Noted
    {
        ConversationPtr conversation;
        QString filling;
        // Kept without being awaited, so a test can leave the refill waiting while it checks what
        // was noted.
        Future<ExtractionFillStart> queued;
    };
    std::vector<Noted> noted;

    std::unique_ptr<VarnelRefills> refills()
    {
        VarnelRefillsPorts p;
        p.collections.types = [this] { return collections; };
        p.collections.refillTarget = [this](const QString& uid, const QStringList& fields, const QStringList&) {
            targets.emplace_back(uid, fields);
            // Hands the requested uid and fields straight back and never answers `nullopt`, so no
            // test here gets a missing target from this port.
            return Future<std::optional<ExtractionRefillTarget>>::ready(ExtractionRefillTarget(uid, fields));
        };
        p.collections.startRefill = [this](const ExtractionRefillTarget& target, const QString& id,
                                           const std::optional<QString>& instructions) {
            started.push_back({target, id, instructions});
            // The failure arrives through the future and is not thrown by the call itself. The
            // attempt is already in `started` by then, so failed starts are recorded too.
            if (!answer)
                return Future<ExtractionFillStart>::failed(
                    std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
            return Future<ExtractionFillStart>::ready(*answer);
        };
        p.conversation = [this] { return conversation; };
        p.noteQueued = [this](ConversationPtr c, std::vector<collection::Collection>, Future<ExtractionFillStart> queued,
                              QString filling) { noted.push_back({std::move(c), std::move(filling), std::move(queued)}); };
        p.collectionNamesLine = [] { return QStringLiteral("Orders"); };
        // Echoes the key, so a preview check pins which text was chosen and not its wording.
        p.text = [](const QString& key) { return QStringLiteral("text of ") + key; };
        return std::make_unique<VarnelRefills>(std::move(p));
    }

    //! What the tool answers \a arguments, with the preview it showed.
    std::pair<std::string, std::string> call(VarnelRefills& r, const Json& arguments)
    {
        // Stays empty unless the tool shows a preview, which is how tests see that none was shown.
        // The callback writes to it by reference, so the answer has to be awaited before this
        // function returns.
        std::string previewed;
        const ToolPreviewCallback preview = [&previewed](const std::string& text, const std::optional<std::string>&) {
            previewed = text;
        };
        const DorvikLlmTool tool = r.fillRecordsTool();
        Future<ToolAnswer> answering = tool.handler()("call-1", arguments, preview, conversation);
        try {
            // Braced values are evaluated left to right, so the wait ends before `previewed` is
            // copied and a preview shown during the wait is still included.
            return {await(answering).text, previewed};
        } catch (const ToolValidationException& e) {
            // Joins the errors into one string so that a single comparison checks their number,
            // order and wording: errors A and B become "invalid: A; B". Other exceptions are not
            // caught and fail the test.
            std::string joined;
            for (const std::string& line : e.errors())
                joined += (joined.empty() ? "" : "; ") + line;
            return {"invalid: " + joined, previewed};
        }
    }
};

TEST_F(VarnelRefillsTest, ArgumentsAreCheckedBeforeAnythingStarts)
{
    struct Case
    {
        const char* name;
        Json arguments;
        const char* answer;
    };
    // Names are matched without outer spaces or case: "orders" finds Orders, and " owner" is
    // reported as Owner. The second case holds two different faults and expects both in one
    // answer. Owner is still listed among the fields although it cannot be filled.
    const std::vector<Case> cases{
        {"unknown collection", {{"collection", " Invoices "}, {"fields", {"Weight"}}},
         "invalid: Collection `Invoices` does not exist. Existing collections: Orders"},
        {"unknown and person fields together", {{"collection", "orders"}, {"fields", {"Size", " owner"}}},
         "invalid: Orders has no field called Size. Its fields: Name, Colour, Amount, Stage, Weight, Photos, Tags, "
         "Owner.; Owner cannot be filled from chats."},
        {"a non-text item by its text form", {{"collection", "Orders"}, {"fields", {3}}},
         "invalid: Orders has no field called 3. Its fields: Name, Colour, Amount, Stage, Weight, Photos, Tags, Owner."},
    };
    auto r = refills();
    for (const Case& c : cases) {
        const auto [answer, previewed] = call(*r, c.arguments);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(previewed, "") << c.name;
    }
    // Even the target lookup must not run for a bad argument, not just the start.
    EXPECT_TRUE(targets.empty());
    EXPECT_TRUE(started.empty()) << "nothing starts while an argument is wrong";
}

TEST_F(VarnelRefillsTest, FieldsNamedInAnyCaseAreFilledOnceInSchemaOrder)
{
    // One record makes the expected answer use the singular, "1 Orders record".
    answer->records = 1;
    answer->fill = std::make_shared<extraction::ExtractionFill>(
        QStringLiteral("conv"), collections, extraction::ExtractionFillKind::refill, nullptr, 1, std::nullopt);
    auto r = refills();
    // From here `answer` is the tool's text and hides the fixture member of that name, so the
    // canned start has to be set up before this line.
    const auto [answer, previewed] =
        call(*r, {{"collection", " ORDERS "}, {"fields", {"weight", "Colour", " WEIGHT "}}, {"instructions", " in kg "}});
    ASSERT_EQ(targets.size(), 1u);
    // "weight" and " WEIGHT " collapse into one uid at the place of the first mention, so the
    // target keeps the order asked for. Schema order shows in the answer text, which says "Colour,
    // Weight".
    EXPECT_EQ(targets[0].second, (QStringList{"f-weight", "f-colour"})) << "each field once";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].conversationId, QString::fromStdString(conversation->id));
    // Unlike names, instructions are passed on with their outer spaces intact.
    EXPECT_EQ(started[0].instructions, QStringLiteral(" in kg "));
    EXPECT_EQ(previewed, "text of varnel.fill.starting");
    EXPECT_EQ(answer,
              "Filling Colour, Weight in the background on 1 Orders record, from the messages each came from. Their own "
              "drafts change in place; records already accepted get a change to accept. The user sees how far it has "
              "got. A note tells you when it is done, so do not check on it or call fill_records again.");
    EXPECT_TRUE(noted.empty());
}

TEST_F(VarnelRefillsTest, AWaitingRefillIsToldWhenItsTurnComesAndAnUnreachableServerChangesNothing)
{
    // Left incomplete so the refill is still waiting while the answer and the note are checked;
    // the tool must therefore answer without waiting for its turn.
    Completer<ExtractionFillStart> turn;
    answer->queuedStart = turn.future();
    auto r = refills();
    EXPECT_EQ(call(*r, {{"collection", "Orders"}, {"fields", {"Weight"}}}).first,
              "Another read is already running on this device. Filling Weight on Orders records waits behind it and "
              "starts by itself when that one is done. Tell the user. A note tells you when it is done, so do not call "
              "fill_records again.");
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].conversation, conversation);
    EXPECT_EQ(noted[0].filling, "Weight");

    // With no answer set, the port fails every start from here on. The tool turns that failure
    // into text, while `startRefill` passes the exception to its caller.
    answer.reset();
    EXPECT_EQ(call(*r, {{"collection", "Orders"}, {"fields", {"Weight"}}}).first, kVarnelRefillUnreachable);
    EXPECT_THROW(await(r->startRefill(ExtractionRefillTarget(QStringLiteral("orders"), {QStringLiteral("f-weight")}))),
                 extraction::ExtractionStartException)
        << "the start's own callers see the failure";

    // No collection has the uid "gone". The port would still fail here, so getting an empty start
    // instead of an exception shows that the port was not reached.
    const ExtractionFillStart none = await(r->startRefill(ExtractionRefillTarget(QStringLiteral("gone"), {"f"})));
    EXPECT_FALSE(none.fill);
    EXPECT_FALSE(none.queued());
    EXPECT_EQ(await(r->fillRecords(ExtractionRefillTarget(QStringLiteral("gone"), {"f"}), std::nullopt)),
              kVarnelRefillGone);
    // Settles the future still held in `noted` before the test ends.
    turn.complete({});
}

TEST(VarnelQueuedRefillNote, SaysWhetherTheRecordsStillNeededItOnceItsTurnCame)
{
    const std::vector<collection::Collection> orders{ordersCollection()};
    // Neither a fill nor a queued start: the turn came and there was nothing left to do. The count
    // set next adds the sentence about chats that are not on this device.
    ExtractionFillStart nothing;
    nothing.notOnDevice = 2;
    EXPECT_EQ(varnelQueuedReadNote(orders, &nothing, nullptr, QStringLiteral("Weight")),
              "Filling Weight on Orders records, which was waiting behind another read, has had its turn: no Orders "
              "record needs it filled from its chats any more, so nothing was started. 2 came from chats that are not on "
              "this device, so they are left as they are. Tell the user in a line.");
    // A failed turn is passed as a null start with the exception beside it. Only the start
    // exception is worded as an unreachable server.
    EXPECT_EQ(varnelQueuedReadNote(orders, nullptr,
                                   std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("x"))),
                                   QStringLiteral("Weight")),
              "Filling Weight on Orders records, which was waiting behind another read, could not start: the app could "
              "not reach the server. Nothing was changed. Tell the user, and that they can ask again in a moment.");
    EXPECT_EQ(varnelQueuedReadNote(orders, nullptr, std::make_exception_ptr(std::runtime_error("other")),
                                   QStringLiteral("Weight")),
              "")
        << "another failure leaves no note";
    // A start that carries a fill is under way, so a note now would come before the one sent at
    // its end.
    ExtractionFillStart running;
    running.fill = std::make_shared<extraction::ExtractionFill>(QStringLiteral("conv"), orders,
                                                                extraction::ExtractionFillKind::refill, nullptr, 1,
                                                                std::nullopt);
    EXPECT_EQ(varnelQueuedReadNote(orders, &running, nullptr, QStringLiteral("Weight")), "")
        << "a started refill reports when it ends";
}

} // namespace varnel_refills_test
} // namespace pellum::dorvik::varnel::test
