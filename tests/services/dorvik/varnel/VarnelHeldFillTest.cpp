// A fill that ends while the user is in another conversation: it shows as running
// elsewhere, is held once it has finished, survives a new conversation, and is taken over
// into the current one with continueFill, through the fill runner's own queue.
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/runner/ExtractionFillWatch.h"
#include "tests/services/dorvik/varnel/HeldFillQueue.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_held_fill_test {

using ::pellum::test::await;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

// Runs the controller and the fill queue together, with sessions that a test ends by hand. start()
// wires the queue into the controller's ports, begin() starts a read tagged with a conversation
// id, and ending its session makes the queue report the fill to the controller. The controller
// compares that id with its current conversation and either queues a note there or holds the fill
// for continueFill(). The tests call start() before begin(), and wait with spinUntil after ending
// a session, because the report arrives asynchronously.
class VarnelHeldFillTest : public ::testing::Test
{
protected:
    void SetUp() override { queue = heldFillQueue(sessions); }

    void TearDown() override
    {
        // The ports capture this fixture and read the queue, so the controller goes first and the
        // work it left pending runs out while the queue, the sessions and the harness still exist.
        controller.reset();
        settle();
    }

    void start()
    {
        VarnelControllerPorts p = h.ports();
        // The queue reports its own fill type. The wrapper turns it into a VarnelFinishedFill
        // before the controller's callback sees it.
        p.watchFinishedFills = [this](std::function<void(const VarnelFinishedFill&)> onFinished) {
            return extraction::watchFinishedFills(*queue, [onFinished](const extraction::ExtractionFillPtr& fill) {
                onFinished(VarnelFinishedFill::of(fill));
            });
        };
        // Asked anew at each call, so a fill begun later replaces the earlier one as the runner's
        // current fill.
        p.currentFill = [this] { return queue->current().value(); };
        // Gives one draft per run, with the run id in its uid: run "run-1" yields
        // "draft-of-run-1", which a test later looks up among the known records.
        p.draftsOfRun = [](const QString& run) {
            collection::Record::Make make;
            make.collection = QStringLiteral("orders");
            make.uid = QStringLiteral("draft-of-") + run;
            make.organisationId = QStringLiteral("org");
            auto record = std::make_shared<const collection::Record>(collection::Record::make(std::move(make)));
            return Future<std::vector<VarnelDraftSummary>>::ready(
                {{"orders", std::nullopt, QStringLiteral("Anna's tulips"), std::move(record)}});
        };
        controller = std::make_unique<VarnelController>(std::move(p));
        await(controller->initialize());
    }

    //! Starts a read of Orders for \a conversation; its fill runs until ended.
    extraction::ExtractionFillPtr begin(const QString& conversation)
    {
        // The conversation id is what makes a fill count as this conversation's own or as one
        // running elsewhere.
        extraction::ExtractionFillRequest request{.agent = extraction::ExtractionAgent(
                                                      QStringLiteral("org"), QStringLiteral("user"), {},
                                                      [] { return utils::nowInstant(); }),
                                                  .collections = {collectionNamed("orders", "Orders")},
                                                  .conversationId = conversation};
        const extraction::ExtractionFillStart started = await(queue->begin(std::move(request)));
        return started.fill;
    }

    QString here() const { return QString::fromStdString(controller->conversation()->id); }
    VarnelFillReports& reports() const { return controller->fillReports(); }

    // Counts the finished-fill notes by message type in the current conversation, so notes of a
    // conversation left behind do not count.
    int notes() const
    {
        int n = 0;
        for (const MessagePtr& message : controller->conversation()->messages)
            n += std::dynamic_pointer_cast<VarnelFillFinishedMessage>(message) ? 1 : 0;
        return n;
    }

    VarnelHarness h;
    std::unique_ptr<extraction::ExtractionFillQueue> queue;
    std::vector<std::shared_ptr<HeldSession>> sessions;
    std::unique_ptr<VarnelController> controller;
};

TEST_F(VarnelHeldFillTest, AFillOfAnotherConversationShowsElsewhereIsHeldAndTakenOverOnceFinished)
{
    h.autoAnswer = "Your Orders read is done: one new order.";
    start();
    const extraction::ExtractionFillPtr fill = begin(QStringLiteral("an earlier conversation"));
    ASSERT_TRUE(fill);
    EXPECT_EQ(reports().fillElsewhere(), fill) << "running for another conversation";
    EXPECT_FALSE(reports().continueFill()) << "a fill still running cannot be taken over";
    EXPECT_FALSE(reports().held());

    // Created after the fill has begun, so it counts just the signals from the finish onwards.
    ChangeCounter changes(*controller);
    sessions[0]->end();
    ASSERT_TRUE(spinUntil([&] { return reports().held().has_value(); }));
    EXPECT_GT(changes.count, 0) << "the screens are told of the held fill";
    EXPECT_EQ(reports().fillElsewhere(), fill) << "finished and held";
    EXPECT_FALSE(reports().isWaitingToReport(fill));
    // Lets pending work run first; otherwise the two checks for absence could pass merely because
    // a wrong call had not happened yet.
    settle();
    EXPECT_TRUE(h.calls.empty()) << "nothing is told in this conversation yet";
    EXPECT_EQ(notes(), 0);

    ASSERT_TRUE(reports().continueFill());
    // Taking over rewrites the id on the fill itself, so the usual path for a conversation's own
    // fill then delivers the note and calls the model.
    EXPECT_EQ(fill->conversationId(), here()) << "it reports here from now on";
    EXPECT_FALSE(reports().held());
    EXPECT_EQ(reports().fillElsewhere(), nullptr);
    // Waits for the end of the run as well as for the call, since the call is recorded before its
    // answer has been dealt with.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1u && !controller->isRunning(); }));
    EXPECT_EQ(notes(), 1);
    EXPECT_FALSE(reports().continueFill()) << "taken over once";
}

TEST_F(VarnelHeldFillTest, ANewConversationHoldsTheUntoldFinishedFillAndContinueTellsItThere)
{
    h.termsAccepted = false; // the note waits unsent in the first conversation
    start();
    const extraction::ExtractionFillPtr fill = begin(here());
    EXPECT_EQ(reports().fillElsewhere(), nullptr) << "this conversation's own fill";
    sessions[0]->end();
    ASSERT_TRUE(spinUntil([&] { return reports().isWaitingToReport(fill); }));

    EXPECT_TRUE(knownRecord(*controller->kept().knownRecords, QStringLiteral("draft-of-run-1")))
        << "the drafts of a fill reported here are known by uid";
    // Moves the untold fill from the waiting list to the held one, together with the drafts
    // already fetched for it.
    controller->newConversation();
    EXPECT_TRUE(reports().waiting().empty());
    ASSERT_TRUE(reports().held());
    // The held entry refers to its fill weakly, so it has to be locked before it can be compared.
    EXPECT_EQ(reports().held()->source.lock(), fill);
    ASSERT_TRUE(reports().held()->drafts);
    EXPECT_EQ(reports().held()->drafts->size(), 1u) << "its drafts go with it";
    EXPECT_EQ(reports().fillElsewhere(), fill);

    h.termsAccepted = true;
    h.autoAnswer = "One new order came in.";
    ASSERT_TRUE(reports().continueFill());
    EXPECT_TRUE(knownRecord(*controller->kept().knownRecords, QStringLiteral("draft-of-run-1")));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1u && !controller->isRunning(); }));
    // Asserted before the loop, which would otherwise pass without checking a text if there were
    // no note.
    ASSERT_EQ(notes(), 1);
    for (const MessagePtr& message : controller->conversation()->messages) {
        if (std::dynamic_pointer_cast<VarnelFillFinishedMessage>(message)) {
            EXPECT_NE(textOf(message).find("Orders: 1, including Anna's tulips"), std::string::npos)
                << textOf(message);
        }
    }
}

TEST_F(VarnelHeldFillTest, ANewConversationDropsAHeldFillOnceTheRunnerHasMovedOn)
{
    h.autoAnswer = "ok";
    start();
    begin(QStringLiteral("an earlier conversation"));
    sessions[0]->end();
    ASSERT_TRUE(spinUntil([&] { return reports().held().has_value(); }));
    // A second fill makes the held one stale: it stays held but can no longer be continued, and
    // the next new conversation drops it instead of carrying it over.
    const extraction::ExtractionFillPtr next = begin(QStringLiteral("yet another conversation"));
    EXPECT_EQ(reports().fillElsewhere(), next) << "the runner's current fill is the new one";
    EXPECT_FALSE(reports().continueFill()) << "the held fill is no longer the runner's";
    controller->newConversation();
    EXPECT_FALSE(reports().held());
}

} // namespace varnel_held_fill_test
} // namespace pellum::dorvik::varnel::test
