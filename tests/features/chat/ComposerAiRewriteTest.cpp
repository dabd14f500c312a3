// The composer's rewrite row apart from its screen, on the fake clock with scripted
// drafting: how each way a row ends is reported (exactly once), the prompts it sends, the
// error replies shown as results, accept, and a late answer after a cancel.
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "features/chat/composer/AiComposerDrafting.h"
#include "features/chat/composer/ComposerAiRewrite.h"
#include "services/dorvik/services/DorvikService.h"
#include "features/chat/composer/ComposerContextSource.h"
#include "features/chat/composer/ScriptedComposerDrafting.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QObject>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pellum;
using namespace pellum::test;
using chatui::ComposerAiAction;
using chatui::ComposerAiRewrite;
using chatui::ScriptedComposerDrafting;
using Reply = ScriptedComposerDrafting::Reply;
using std::chrono::milliseconds;

namespace {

// Drives the rewrite row with no window. The row tests script a reply, start a row, move the fake
// clock by hand and settle the event loop before they read its phase, text, signals or reports.
// The fixture's ports join the row to what the tests own: the drafting that answers it and the
// list that takes its reports. A reply has to be scripted before the run starts, and an accept
// counts only once the answer has arrived. The last test leaves the fixture's ports aside and
// checks the program's own drafting with no service behind it.
const QString kAiDraft = QStringLiteral("i has sent the minutes yesterday");

//! A chat window that hands out two text messages as context.
class ContextWindow : public QObject, public chatui::ComposerContextSource
{
public:
    // The order is fixed, $b before $a, so the context test can tell that the row hands the list
    // on without turning it round.
    std::vector<chat::ChatEvent> lastTextMessages() const override
    {
        return {message(QStringLiteral("$b"), 20), message(QStringLiteral("$a"), 10)};
    }
};

// Holds what the rows of one test share. The two port functions capture the fixture itself, so a
// row must not outlive it; the tests keep their rows in local pointers, which go first.
class ComposerAiRewriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reads the member at each call instead of capturing the pointer, so a test can put in a
        // new drafting between two rows. The ending table relies on this.
        ports.drafting = [this]() -> std::shared_ptr<chatui::ComposerDrafting> { return drafting; };
        ports.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& properties) {
            const std::string event = analytics::wireName(tracked).toStdString();
            // "event key=value ...", keys in the order sent, a text as it is and others as JSON.
            QString line = QString::fromStdString(event);
            // Keys and their order become part of the line, so a report that gains, loses or
            // reorders a property no longer equals the expected text. A number such as 1200 and a
            // bool such as false print bare.
            for (const auto& [key, value] : properties)
                line += QLatin1Char(' ') + key + QLatin1Char('=') + value.text().value_or(QString::fromUtf8(value.toJson()));
            reports.push_back(line);
        };
    }

    // Starts a row and lets the event loop turn, so a fixed action has already sent its prompt
    // when this returns, and a reply scripted without a delay has already arrived. Compose stops
    // at its instruction and sends nothing. The action and draft are set before start(), which
    // puts them to use.
    std::unique_ptr<ComposerAiRewrite> shown(ComposerAiAction action)
    {
        auto row = std::make_unique<ComposerAiRewrite>(ports);
        row->setAction(action);
        row->setDraft(kAiDraft);
        row->start();
        settle();
        return row;
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedComposerDrafting> drafting = std::make_shared<ScriptedComposerDrafting>();
    QStringList reports;
    //! The rows' scripted drafting and recorded reports.
    ComposerAiRewrite::Ports ports;
};

// The dash is an escape in a narrow string, so the text has to be read with fromUtf8 before it is
// compared.
const char* const kProofreadInstruction =
    "Act as a professional proofreader. Fix all grammar, spelling, and punctuation. Do not change the writing style "
    "or vocabulary\u2014only fix the errors to make it technically perfect.";

TEST_F(ComposerAiRewriteTest, TheMenuOffersTheFiveActionsInOrderWithTheirFixedInstructions)
{
    EXPECT_EQ(ComposerAiRewrite::actionNames(),
              (QStringList{"compose", "proofread", "friendly", "professional", "shorten"}));
    // Compose has no fixed instruction because the user types it into the row.
    EXPECT_TRUE(ComposerAiRewrite::instructionOf(ComposerAiAction::compose).isEmpty());
    EXPECT_EQ(ComposerAiRewrite::instructionOf(ComposerAiAction::proofread), QString::fromUtf8(kProofreadInstruction));
    // Exactly one dash character shows that it came through as one character and not as several
    // wrongly decoded ones.
    EXPECT_EQ(ComposerAiRewrite::instructionOf(ComposerAiAction::proofread).count(QChar(0x2014)), 1);
    EXPECT_EQ(ComposerAiRewrite::instructionOf(ComposerAiAction::friendly),
              QStringLiteral("Rewrite the same message in a friendly, warm, and conversational tone. Keep it in the first "
                             "person and do not add reactions, commentary, or responses."));
    EXPECT_EQ(ComposerAiRewrite::instructionOf(ComposerAiAction::professional),
              QStringLiteral("Refine this text for a professional business context. Make it sound polished, "
                             "respectful, and authoritative. Ensure the language is formal and the intent is clear."));
    EXPECT_EQ(ComposerAiRewrite::instructionOf(ComposerAiAction::shorten),
              QStringLiteral("Condense this text. Remove any wordiness, fluff, or repetitive phrases. Make it as brief "
                             "as possible while ensuring no key information or essential context is lost."));
}

// How each row ends -> the one report it sends.
struct EndingCase
{
    const char* name;
    ComposerAiAction action;
    Reply reply;
    // Runs on a row that has been started and settled, so a fixed action is already waiting for
    // its answer and compose is waiting for its instruction.
    std::function<void(ComposerAiRewrite&, async::FakeClock&)> end;
    // The whole line as the track port writes it. A row that got an answer or a failure carries
    // wait_ms; one cancelled earlier carries the step it was in instead.
    QString report;
};

// Does what typing and then pressing the button does: the field's text goes in with both positions
// at its end, 14 and 14 for "Make it formal", and then the run starts with that text.
void instructAndRun(ComposerAiRewrite& row, const QString& instruction)
{
    row.updateField(instruction, int(instruction.size()), int(instruction.size()));
    row.run(instruction);
}

// Moves the clock by the 1200 ms that both of its cases script. With a shorter step the row would
// still be waiting and accept() would do nothing.
void answerAndAccept(ComposerAiRewrite& row, async::FakeClock& clock)
{
    clock.advance(milliseconds(1200));
    settle();
    row.accept();
}

TEST_F(ComposerAiRewriteTest, EachWayARowEndsIsReportedOnce)
{
    // The clock moves only when a case moves it, so wait_ms can be compared exactly with the
    // scripted delay.
    const std::vector<EndingCase> cases = {
        {"accepted", ComposerAiAction::proofread, Reply::answer("I sent the minutes yesterday.", milliseconds(1200)),
         answerAndAccept, "chat_draft_rewritten rewrite=proofread result=accepted wait_ms=1200 is_error_draft=false"},
        {"error reply accepted", ComposerAiAction::friendly,
         Reply::answer(chatui::ComposerDrafting::noResponseReply(), milliseconds(1200)), answerAndAccept,
         "chat_draft_rewritten rewrite=friendly result=accepted wait_ms=1200 is_error_draft=true"},
        {"dismissed in review", ComposerAiAction::professional, Reply::answer("Dear all,", milliseconds(300)),
         [](ComposerAiRewrite& row, async::FakeClock& clock) {
             clock.advance(milliseconds(300));
             settle();
             // The answer is already on show, so this cancel() is reported as dismissed with its
             // wait and not as cancelled.
             row.cancel();
         },
         "chat_draft_rewritten rewrite=professional result=dismissed wait_ms=300 is_error_draft=false"},
        {"cancelled while waiting", ComposerAiAction::shorten, Reply::answer("Sent.", milliseconds(5000)),
         [](ComposerAiRewrite& row, async::FakeClock& clock) {
             // Only 2000 of the 5000 ms have passed, so the answer is still out and the report
             // names the waiting step.
             clock.advance(milliseconds(2000));
             settle();
             row.cancel();
         },
         "chat_draft_rewritten rewrite=shorten result=cancelled step=waiting is_error_draft=false"},
        {"cancelled while instructing", ComposerAiAction::compose, Reply::answer("unused"),
         [](ComposerAiRewrite& row, async::FakeClock&) { row.cancel(); },
         "chat_draft_rewritten rewrite=compose result=cancelled step=instructing is_error_draft=false"},
        {"compose with an invalid draft dismissed", ComposerAiAction::compose,
         Reply::answer(chatui::ComposerDrafting::invalidDraftReply(), milliseconds(700)),
         [](ComposerAiRewrite& row, async::FakeClock& clock) {
             // Compose asks for nothing until it has an instruction, so the 700 ms start to count
             // only from here.
             instructAndRun(row, QStringLiteral("Make it formal"));
             clock.advance(milliseconds(700));
             settle();
             row.cancel();
         },
         "chat_draft_rewritten rewrite=compose result=dismissed wait_ms=700 is_error_draft=true"},
        {"failed", ComposerAiAction::shorten,
         Reply::failure(std::make_exception_ptr(TimeoutError("model timed out")), milliseconds(500)),
         [](ComposerAiRewrite&, async::FakeClock& clock) {
             // The failure ends the row by itself; the case calls nothing on it. The type of the
             // exception decides error_type, here timeout.
             clock.advance(milliseconds(500));
             settle();
         },
         "chat_draft_rewritten rewrite=shorten result=failed wait_ms=500 is_error_draft=false error_type=timeout"},
        {"failed reading the answer", ComposerAiAction::proofread,
         Reply::failure(std::make_exception_ptr(FormatError("not JSON")), milliseconds(40)),
         [](ComposerAiRewrite&, async::FakeClock& clock) {
             clock.advance(milliseconds(40));
             settle();
         },
         "chat_draft_rewritten rewrite=proofread result=failed wait_ms=40 is_error_draft=false error_type=format"},
        {"a failure after a cancel", ComposerAiAction::friendly,
         Reply::failure(std::make_exception_ptr(BackendError("502", 502)), milliseconds(900)),
         [](ComposerAiRewrite& row, async::FakeClock& clock) {
             // The cancel comes first and sends the report. The failure 900 ms later finds the row
             // already ended and must not add a second line with result=failed.
             row.cancel();
             clock.advance(milliseconds(900));
             settle();
         },
         "chat_draft_rewritten rewrite=friendly result=cancelled step=waiting is_error_draft=false"},
        {"gone while waiting", ComposerAiAction::professional, Reply::answer("late", milliseconds(900)),
         [](ComposerAiRewrite& row, async::FakeClock&) { row.leave(); },
         "chat_draft_rewritten rewrite=professional result=cancelled step=waiting is_error_draft=false"},
        {"gone in review", ComposerAiAction::proofread, Reply::answer("Fine.", milliseconds(10)),
         [](ComposerAiRewrite& row, async::FakeClock& clock) {
             clock.advance(milliseconds(10));
             settle();
             // Leaving follows the same rule as cancelling: dismissed once a result is on show,
             // cancelled while the answer is still awaited.
             row.leave();
         },
         "chat_draft_rewritten rewrite=proofread result=dismissed wait_ms=10 is_error_draft=false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so the lines of the case before must go or the comparison
        // below would see them too.
        reports.clear();
        // A new drafting for each case keeps replies and running drafts of earlier cases out of
        // this one's count.
        drafting = std::make_shared<ScriptedComposerDrafting>();
        drafting->script(c.reply);
        {
            // The inner block destroys the row before the reports are compared, so a report sent
            // on destruction would be caught as well.
            auto row = shown(c.action);
            c.end(*row, clock);
            // Whatever comes later (the answer, accept, cancel, going away) sends nothing more.
            clock.advance(milliseconds(10000));
            // The 10000 ms go past the longest scripted delay, 5000 ms, so each answer still
            // outstanding has come due by now.
            settle();
            row->accept();
            row->cancel();
        }
        // Comparing whole lists checks the number of reports together with the wording: none or
        // two fail just as a wrong line does.
        EXPECT_EQ(reports, QStringList{c.report});
        EXPECT_EQ(drafting->running(), 0);
    }
}

TEST_F(ComposerAiRewriteTest, AFixedActionSendsItsInstructionThenTheDraftWithTheChatAsContext)
{
    // The row gets a plain pointer to the window, so the window is declared first and is destroyed
    // after the row.
    ContextWindow window;
    drafting->script(Reply::answer("I sent the minutes yesterday."));
    // Built by hand because shown() settles before it returns, which would hide the state between
    // start() and the sending of the prompt, and it sets no context source.
    auto row = std::make_unique<ComposerAiRewrite>(ports);
    row->setAction(ComposerAiAction::proofread);
    row->setDraft(kAiDraft);
    row->setContextSource(&window);
    row->start();
    // The draft shimmers before the run starts, on the next turn of the event loop.
    EXPECT_EQ(row->phase(), chatui::AiPhase::loading);
    EXPECT_EQ(row->text(), kAiDraft);
    EXPECT_TRUE(drafting->calls().empty());
    settle();
    ASSERT_EQ(drafting->calls().size(), 1u);
    // Instruction and draft are parted by one blank line.
    EXPECT_EQ(drafting->calls()[0].prompt, QString::fromUtf8(kProofreadInstruction) + QStringLiteral("\n\n") + kAiDraft);
    ASSERT_EQ(drafting->calls()[0].context.size(), 2u);
    EXPECT_EQ(drafting->calls()[0].context[0].id(), QStringLiteral("$b"));
}

// One way to leave compose's instruction field, with the prompt that should follow from it.
struct PromptCase
{
    const char* name;
    QString typed;
    // True calls run() as the button does; false sends a Return key through handleKey(), which may
    // refuse it.
    bool byButton;
    // Empty: nothing is sent and the key goes to the field.
    QString prompt;
};

TEST_F(ComposerAiRewriteTest, ComposeSendsTheTypedInstructionThenTheDraftOrTheDraftAlone)
{
    const std::vector<PromptCase> cases = {
        {"instruction by Enter", QStringLiteral("Make it formal"), false,
         QStringLiteral("Make it formal\n\n") + kAiDraft},
        {"instruction by the button", QStringLiteral("Add a greeting"), true,
         QStringLiteral("Add a greeting\n\n") + kAiDraft},
        {"empty instruction by the button", QString(), true, kAiDraft},
        {"empty instruction by Enter", QString(), false, QString()},
        {"blank instruction by Enter", QStringLiteral("  \n "), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The drafting is shared by all cases here and its calls add up, so each case measures
        // against the count it started with.
        const std::size_t before = drafting->calls().size();
        drafting->script(Reply::answer("Done."));
        auto row = shown(ComposerAiAction::compose);
        EXPECT_EQ(row->phase(), chatui::AiPhase::instructing);
        EXPECT_TRUE(drafting->calls().size() == before) << "compose waits for its instruction";
        row->updateField(c.typed, int(c.typed.size()), int(c.typed.size()));
        // The two ways differ for an empty field: the button sends the draft alone, while Enter
        // sends nothing.
        if (c.byButton) {
            row->run(row->text());
        } else {
            const bool taken = row->handleKey(Qt::Key_Return, Qt::NoModifier);
            // The return value says whether the row used the key. For the blank text "  \n " it is
            // false, so the key is left to the field.
            EXPECT_EQ(taken, !c.prompt.isEmpty());
        }
        settle();
        if (c.prompt.isEmpty()) {
            EXPECT_EQ(drafting->calls().size(), before);
            EXPECT_EQ(row->phase(), chatui::AiPhase::instructing);
            row->cancel();
            continue;
        }
        ASSERT_EQ(drafting->calls().size(), before + 1);
        EXPECT_EQ(drafting->calls().back().prompt, c.prompt);
        // The reply has no delay, so the single settle above carries the row through loading to
        // the result.
        EXPECT_EQ(row->phase(), chatui::AiPhase::reviewing);
        EXPECT_EQ(row->text(), QStringLiteral("Done."));
    }
}

TEST_F(ComposerAiRewriteTest, ShiftEnterInTheInstructionIsLeftToTheField)
{
    drafting->script(Reply::answer("Short.", milliseconds(600)));
    auto row = shown(ComposerAiAction::compose);
    row->updateField(QStringLiteral("Shorter"), 7, 7);
    // False leaves the key to the field. A plain letter on the next line is refused in the same
    // way.
    EXPECT_FALSE(row->handleKey(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(row->handleKey(Qt::Key_A, Qt::NoModifier));
    // The keypad's Enter arrives with a modifier of its own, so the row cannot simply demand that
    // no modifier is set.
    EXPECT_TRUE(row->handleKey(Qt::Key_Enter, Qt::KeypadModifier));
    // The instruction stays in the row's text while the draft is made.
    EXPECT_EQ(row->phase(), chatui::AiPhase::loading);
    EXPECT_EQ(row->text(), QStringLiteral("Shorter"));
    clock.advance(milliseconds(600));
    settle();
    EXPECT_EQ(row->text(), QStringLiteral("Short."));
}

TEST_F(ComposerAiRewriteTest, TheErrorRepliesAreShownAsResultsAndAcceptedLikeAnyOther)
{
    for (const QString& reply : {chatui::ComposerDrafting::noResponseReply(), chatui::ComposerDrafting::invalidDraftReply()}) {
        SCOPED_TRACE(reply.toStdString());
        drafting->script(Reply::answer(reply, milliseconds(250)));
        auto row = shown(ComposerAiAction::friendly);
        // The spies are attached after the start, so they count only what the row sends from the
        // answer on.
        QSignalSpy accepted(row.get(), &ComposerAiRewrite::accepted);
        QSignalSpy closed(row.get(), &ComposerAiRewrite::closed);
        clock.advance(milliseconds(250));
        settle();
        EXPECT_EQ(row->phase(), chatui::AiPhase::reviewing);
        EXPECT_EQ(row->text(), reply);
        // The caret stands behind the last character of the new text.
        EXPECT_EQ(row->caret(), reply.size());
        EXPECT_TRUE(row->errorDraft());
        // An error reply is a result and not a failure: it stays on show until the user decides,
        // whereas a thrown error closes the row.
        EXPECT_EQ(closed.count(), 0);
        row->accept();
        ASSERT_EQ(accepted.count(), 1);
        // The first front() is the first signal caught, the second its first argument, the
        // accepted text.
        EXPECT_EQ(accepted.front().front().toString(), reply);
    }
}

TEST_F(ComposerAiRewriteTest, AcceptHandsOnTheResultAndOnlyInReview)
{
    drafting->script(Reply::answer("I sent the minutes yesterday.", milliseconds(800)));
    auto row = shown(ComposerAiAction::proofread);
    QSignalSpy accepted(row.get(), &ComposerAiRewrite::accepted);
    // Too early by 800 ms. The call must neither emit nor report, or the real accept below would
    // not be the row's only ending.
    row->accept();
    EXPECT_EQ(accepted.count(), 0) << "nothing to accept while waiting";
    EXPECT_TRUE(reports.isEmpty());
    clock.advance(milliseconds(800));
    settle();
    row->accept();
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted.front().front().toString(), QStringLiteral("I sent the minutes yesterday."));
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(ComposerAiRewriteTest, AnAnswerAfterACancelIsDroppedAndAFailureClosesTheRow)
{
    drafting->script(Reply::answer("late answer", milliseconds(3000)));
    auto row = shown(ComposerAiAction::shorten);
    QSignalSpy closed(row.get(), &ComposerAiRewrite::closed);
    clock.advance(milliseconds(1000));
    row->cancel();
    // The signal comes from within cancel(), with no turn of the event loop in between.
    EXPECT_EQ(closed.count(), 1);
    // Brings the total to 4000 ms, past the 3000 ms at which the answer is due.
    clock.advance(milliseconds(3000));
    settle();
    EXPECT_EQ(row->text(), kAiDraft) << "the late answer is not shown";
    // Cancelling does not move the row to another phase; it keeps the one it was in, and its owner
    // acts on the closed signal.
    EXPECT_EQ(row->phase(), chatui::AiPhase::loading);
    EXPECT_EQ(reports, QStringList{"chat_draft_rewritten rewrite=shorten result=cancelled step=waiting is_error_draft=false"});
    EXPECT_EQ(closed.count(), 1);

    drafting->script(Reply::failure(std::make_exception_ptr(BackendError("Bad gateway", 502)), milliseconds(100)));
    auto failing = shown(ComposerAiAction::professional);
    QSignalSpy failedClosed(failing.get(), &ComposerAiRewrite::closed);
    QSignalSpy accepted(failing.get(), &ComposerAiRewrite::accepted);
    clock.advance(milliseconds(100));
    settle();
    EXPECT_EQ(failedClosed.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
    // The list still holds the first row's cancelled line, so the failing row's report is the last
    // one.
    EXPECT_TRUE(reports.back().contains(QLatin1String("result=failed")));
    EXPECT_TRUE(reports.back().contains(QLatin1String("error_type=backend")));
}

TEST_F(ComposerAiRewriteTest, TheProgramsDraftingGoesThroughTheAiServiceAndFailsWithoutOne)
{
    // Counts the look-ups, so the test can tell when the service is asked for as well as how
    // often.
    int asked = 0;
    auto none = [&asked]() -> dorvik::DorvikService* {
        ++asked;
        return nullptr;
    };
    // This local drafting hides the fixture's scripted one: here the program's own ports are under
    // test.
    std::shared_ptr<chatui::ComposerDrafting> drafting = ComposerAiRewrite::Ports::program(none, {}).drafting();
    EXPECT_NE(dynamic_cast<chatui::AiComposerDrafting*>(drafting.get()), nullptr);
    EXPECT_EQ(asked, 0) << "the service is looked up when a run starts, not before";
    // The call itself does not throw without a service; the StateError comes out when the result
    // is awaited.
    auto drafted = drafting->draftMessage({}, kAiDraft, {});
    EXPECT_THROW(await(drafted), StateError);
    EXPECT_EQ(asked, 1);
}

} // namespace
