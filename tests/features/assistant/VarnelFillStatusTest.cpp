// The fill card's texts: the messages a run planned and read (the read count kept within
// 0 and the planned one), the chats and messages line, the title by kind and state, the
// status line while running and once ended, and the waiting line of one conversation.
#include "features/assistant/state/VarnelFillFinishedState.h"
#include "features/assistant/state/VarnelFillStatus.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace varnel_fill_status_test {

using dorvik::varnel::test::collectionNamed;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using extraction::ExtractionRunStatus;

// Each test feeds hand-made facts or runs to the text functions and compares the result with a
// string built from the same text table. The expectations therefore pin the key, the arguments and
// the order of the parts, while the wording itself may change in the table. Runs come from small
// JSON progress texts or a filled-in make struct, and the cards' facts are varied copies of one
// running fill. One test drives a stateful card, whose run lookup and change listener are lambdas
// over local variables.
const AssistantTexts kTexts{[](const QString& key) { return tableText(key); },
                            [](const QString& key, qint64 count) { return tablePlural(key, count); },
                            {}};

QString text(const char* key, const QStringList& args = {})
{
    return kTexts.t(QString::fromLatin1(key), args);
}

// Calls the table directly instead of going through kTexts; kTexts wraps the same function, so
// both give the same string for a key and count.
QString plural(const char* key, qint64 count)
{
    return tablePlural(QString::fromLatin1(key), count);
}

// The progress must be valid JSON text, since parse throws on anything else. The text "null" is
// valid and gives a run whose progress holds no counts.
extraction::ExtractionRun runWith(const char* progress)
{
    extraction::ExtractionRunMake make;
    make.organisation = QStringLiteral("org");
    make.progress = extraction::Json::parse(progress);
    return extraction::ExtractionRun(std::move(make), extraction::systemWallClock());
}

TEST(VarnelFillStatus, TheMessagesOfARunComeFromItsPlannedAndRemainingCounts)
{
    using Messages = std::optional<std::pair<std::int64_t, std::int64_t>>;
    struct Case
    {
        const char* progress;
        Messages messages;
    };
    // The pair is planned, then read, with read = planned - remaining: 120 - 20 gives 100. With -5
    // remaining the sum would be 125, so it is cut to 120. Nothing planned, a missing half or a
    // count that is not a number gives no pair at all.
    const std::vector<Case> cases{
        {R"({"planned":{"messages":120},"remaining":{"messages":20}})", std::pair<std::int64_t, std::int64_t>{120, 100}},
        {R"({"planned":{"messages":0},"remaining":{"messages":0}})", std::nullopt},
        {R"({"planned":{"messages":120}})", std::nullopt},
        {R"({"planned":{"messages":"many"},"remaining":{"messages":3}})", std::nullopt},
        {"null", std::nullopt},
        // A re-planned run with more left than it planned reads nothing rather than less.
        {R"({"planned":{"messages":120},"remaining":{"messages":150}})", std::pair<std::int64_t, std::int64_t>{120, 0}},
        {R"({"planned":{"messages":120},"remaining":{"messages":-5}})", std::pair<std::int64_t, std::int64_t>{120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        // Compares the optionals themselves, so a pair of zeros would not pass where no value is
        // expected.
        EXPECT_EQ(varnelMessagesOf(runWith(c.progress)), c.messages);
    }
}

TEST(VarnelFillStatus, AFinishedFillsCardCountsByKindAndMarksARunThatStopped)
{
    struct Case
    {
        const char* name;
        std::optional<extraction::ExtractionRunMake> run;
        bool refill;
        QString title;
        QString status;
        QString line;
    };
    // Builds the make struct instead of a run, so a case can also hold no run at all. The kind
    // travels in the scope as JSON, the same place the text function has to find it.
    const auto made = [](const char* kind, ExtractionRunStatus status, const char* progress, int created, int updated) {
        extraction::ExtractionRunMake make;
        make.organisation = QStringLiteral("org");
        make.scope = {{"kind", kind}};
        make.status = status;
        make.progress = extraction::Json::parse(progress);
        make.draftsCreated = created;
        make.draftsUpdated = updated;
        return make;
    };
    const char* twelveRead = R"({"planned":{"messages":12},"remaining":{"messages":0}})";
    const QString stopped = QStringLiteral(" · ") + text("varnel.fill.stopped");
    const QStringList names{QStringLiteral("Orders"), QStringLiteral("Payments")};
    const QString readTitle = text("varnel.fill.card_title_done", {QStringLiteral("Orders, Payments")});
    const QString refillTitle = text("varnel.fill.refill_card_title_done", {QStringLiteral("Orders, Payments")});
    // Created and updated differ in the two finished cases, so a mix-up shows: the read has 3 and
    // 1 and must report 3, the refill has 2 and 5 and must report 5. The 12 in the line is 12
    // planned minus 0 remaining. Without counts the line falls back to the plain done text, and
    // any end other than done adds the stopped suffix.
    const std::vector<Case> cases{
        {"missing run", std::nullopt, false, readTitle, plural("varnel.fill.found_total", 0), text("varnel.fill.done")},
        {"read, done", made("read", ExtractionRunStatus::done, twelveRead, 3, 1), false, readTitle,
         plural("varnel.fill.found_total", 3), plural("varnel.fill.finished", 12)},
        {"refill, partial", made("refill", ExtractionRunStatus::partial, twelveRead, 2, 5), true, refillTitle,
         plural("varnel.fill.filled_total", 5), plural("varnel.fill.finished", 12) + stopped},
        {"no message count, cancelled", made("read", ExtractionRunStatus::cancelled, "null", 0, 0), false, readTitle,
         plural("varnel.fill.found_total", 0), text("varnel.fill.done") + stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the if, because the call below takes a pointer into it. A case without
        // a run leaves it empty and passes null.
        std::optional<extraction::ExtractionRun> run;
        if (c.run)
            run.emplace(*c.run, extraction::systemWallClock());
        const VarnelFillFinishedText shown = varnelFillFinishedText(run ? &*run : nullptr, names, kTexts);
        EXPECT_EQ(shown.refill, c.refill);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.status, c.status);
        EXPECT_EQ(shown.line, c.line);
    }
}

TEST(VarnelFillStatus, AFinishedFillsCardFollowsItsRunAsTheExtractionChanges)
{
    // Both variables are captured by reference and declared before the card, so they outlive it. A
    // null run stands for one the card cannot look up yet.
    std::shared_ptr<const extraction::ExtractionRun> known;
    std::function<void()> notify;
    VarnelFillFinishedState card({[&known](const QString&) { return known; },
                                  [&notify](std::function<void()> changed) {
                                      // Keeps the card's callback for the test to fire. The
                                      // returned function empties it again, which makes an empty
                                      // notify the sign that the card stopped following.
                                      notify = std::move(changed);
                                      return std::function<void()>([&notify] { notify = {}; });
                                  },
                                  kTexts});
    card.setRunUid(QStringLiteral("run-1"));
    card.setNames({QStringLiteral("Orders")});
    EXPECT_EQ(card.line(), text("varnel.fill.done")) << "not known yet";
    EXPECT_EQ(card.title(), text("varnel.fill.card_title_done", {QStringLiteral("Orders")}));
    extraction::ExtractionRunMake make;
    make.organisation = QStringLiteral("org");
    make.status = ExtractionRunStatus::partial;
    make.draftsCreated = 4;
    // Replaced before notify() runs, so that a lookup made from the callback already finds the new
    // run.
    known = std::make_shared<extraction::ExtractionRun>(make, extraction::systemWallClock());
    // Calling an empty std::function throws, so the test ends here if the card never registered.
    ASSERT_TRUE(bool(notify));
    notify();
    // The make names no scope, and the card then counts created drafts as for a read. It has no
    // progress either, hence the plain done text in the line below.
    EXPECT_EQ(card.status(), plural("varnel.fill.found_total", 4));
    EXPECT_EQ(card.line(), text("varnel.fill.done") + QStringLiteral(" · ") + text("varnel.fill.stopped"));
    card.stopFollowing();
    EXPECT_FALSE(bool(notify));
}

TEST(VarnelFillStatus, TheCardsLinesFollowTheFillsKindAndState)
{
    struct Case
    {
        const char* name;
        VarnelFillFacts fill;
        QString title;
        QString meta;
        QString status;
    };
    // The facts are built by copying, so the order of the blocks matters: stopped inherits ended
    // from done, and refilled inherits the refill's names and count.
    VarnelFillFacts running;
    running.names = {QStringLiteral("Orders"), QStringLiteral("Leads"), QStringLiteral("Payments")};
    running.runStatus = ExtractionRunStatus::running;
    // Planned comes first here, but the shown text takes the read count first, so {120, 100} is
    // expected as "100", "120".
    running.messages = std::pair<std::int64_t, std::int64_t>{120, 100};
    running.roomsPlanned = 3;
    running.found = 4;
    running.timeLeft = plural("varnel.fill.minutes_left", 2);
    VarnelFillFacts starting = running;
    starting.found = 0;
    starting.messages.reset();
    starting.roomsPlanned = 0;
    starting.timeLeft.clear();
    // The time left stays set in this copy, which lets the done case prove that an ended fill no
    // longer shows it.
    VarnelFillFacts done = running;
    done.ended = true;
    done.runStatus = ExtractionRunStatus::done;
    VarnelFillFacts stopped = done;
    stopped.runStatus = ExtractionRunStatus::cancelled;
    VarnelFillFacts refill = running;
    refill.names = {QStringLiteral("Orders")};
    refill.refill = true;
    // The found count of 4 is still there from running; a refill has to show 7 and ignore it.
    refill.filled = 7;
    VarnelFillFacts refilled = refill;
    refilled.ended = true;
    refilled.runStatus = ExtractionRunStatus::done;
    const QString names = QStringLiteral("Orders, Leads, Payments");
    const QString keepOpen = text("varnel.fill.keep_open");
    // Parts without a value drop out together with their separator: the starting fill has no meta
    // line and just the keep-open hint. Once ended, the meta line gives the 100 messages read
    // without the planned number, and a cancelled fill shows the stopped text in place of its
    // found count.
    const std::vector<Case> cases{
        {"running", running, text("varnel.fill.card_title", {names}),
         plural("varnel.fill.chats", 3) + " · " + text("varnel.fill.messages", {"100", "120"}),
         plural("varnel.fill.found_so_far", 4) + " · " + plural("varnel.fill.minutes_left", 2) + " · " + keepOpen},
        {"starting", starting, text("varnel.fill.card_title", {names}), QString(), keepOpen},
        {"done", done, text("varnel.fill.card_title_done", {names}),
         plural("varnel.fill.chats", 3) + " · " + plural("varnel.fill.messages_total", 100), plural("varnel.fill.found_total", 4)},
        {"stopped", stopped, text("varnel.fill.card_title_done", {names}),
         plural("varnel.fill.chats", 3) + " · " + plural("varnel.fill.messages_total", 100), text("varnel.fill.stopped")},
        {"a refill running", refill, text("varnel.fill.refill_card_title", {"Orders"}),
         plural("varnel.fill.chats", 3) + " · " + text("varnel.fill.messages", {"100", "120"}),
         plural("varnel.fill.filled_so_far", 7) + " · " + plural("varnel.fill.minutes_left", 2) + " · " + keepOpen},
        {"a refill done", refilled, text("varnel.fill.refill_card_title_done", {"Orders"}),
         plural("varnel.fill.chats", 3) + " · " + plural("varnel.fill.messages_total", 100), plural("varnel.fill.filled_total", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(varnelFillTitle(c.fill, kTexts), c.title);
        EXPECT_EQ(varnelFillMeta(c.fill, kTexts), c.meta);
        EXPECT_EQ(varnelFillCardStatus(c.fill, kTexts), c.status);
    }
    // The percentage is cut, not rounded: 0.379 is 37.9 and shows 37%. Values above 1 are held at
    // 100%.
    EXPECT_EQ(varnelFillPercent(0.379), QStringLiteral("37%"));
    EXPECT_EQ(varnelFillPercent(0), QStringLiteral("0%"));
    EXPECT_EQ(varnelFillPercent(1.2), QStringLiteral("100%"));
}

TEST(VarnelFillStatus, TheWaitingLineListsThisConversationsRequestsInQueueOrder)
{
    using extraction::ExtractionFillKind;
    // The requests of conv-1 stand on both sides of another conversation's, so the line must
    // filter by conversation and still keep the queue's order.
    const std::vector<extraction::ExtractionFillWaiting> waiting{
        {{collectionNamed("a", "Orders"), collectionNamed("b", "Leads")}, QStringLiteral("conv-1"), ExtractionFillKind::read},
        {{collectionNamed("c", "Clients")}, QStringLiteral("conv-2"), ExtractionFillKind::read},
        {{collectionNamed("d", "Payments")}, QStringLiteral("conv-1"), ExtractionFillKind::refill},
    };
    const QString separator = text("varnel.collection.plan.list_separator");
    // A request with two collections adds two names, while the refill's name is wrapped in its own
    // text before joining.
    EXPECT_EQ(varnelFillWaitingLine(waiting, QStringLiteral("conv-1"), kTexts),
              text("varnel.fill.waiting", {QStringList{"Orders", "Leads", text("varnel.fill.waiting_refill", {"Payments"})}.join(separator)}));
    // With nothing queued the line is empty, not the waiting sentence around an empty list.
    EXPECT_EQ(varnelFillWaitingLine(waiting, QStringLiteral("conv-3"), kTexts), QString());
}

} // namespace varnel_fill_status_test
} // namespace pellum::assistant::test
