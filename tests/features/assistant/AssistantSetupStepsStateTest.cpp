// The set-up steps of the transcript: a step's row while it is open, locked, closed or
// parked, and nothing once a later version settled it; the expansion keys; one rebuild for
// a burst of changes; a step shown once in the transcript of a call whose answers led to
// it twice.
#include "features/assistant/state/AssistantSetupStepsState.h"
#include "features/assistant/state/AssistantSetupSummaries.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/features/assistant/SetupFixtures.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace pellum::assistant::test {
namespace assistant_setup_steps_state_test {

using namespace dorvik;
using namespace dorvik::varnel;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using ::pellum::test::spinUntil;
using Part = VarnelSetupPart;
using Rule = extraction::ExtractionWatchRule;

// The expected texts come from the same table through text(), so rewording an entry breaks no
// assertion here, while a row that uses the wrong key does.
const AssistantTexts kTexts{[](const QString& key) { return tableText(key); },
                            [](const QString& key, qint64 count) { return tablePlural(key, count); },
                            {}};

QString text(const char* key)
{
    return tableText(QString::fromLatin1(key));
}

//! The texts of \a row's details of \a kind.
QStringList detailTexts(const AssistantRow& row, const char* kind)
{
    // Keeps the order of the details, which the checks on the last lines of a folded row depend
    // on. A detail of another kind is skipped, so a row without the kind gives an empty list.
    QStringList out;
    for (const QVariant& detail : row.details) {
        const QVariantMap map = detail.toMap();
        if (map.value(QStringLiteral("kind")).toString() == QLatin1String(kind))
            out << map.value(QStringLiteral("text")).toString();
    }
    return out;
}

// GoogleTest makes a new fixture for each test, so expansion keys and the rebuild count never
// carry over from one test to the next.
class AssistantSetupStepsStateTest : public ::testing::Test
{
protected:
    // Both callbacks look at the fixture when they are called, so a test can insert a key between
    // two rowOf calls and see the second row change.
    AssistantSetupStepsState state{{[this](const QString& key) { return expanded.count(key) > 0; }, [this] { ++rebuilds; }, kTexts, {}, {}}};
    std::set<QString> expanded;
    int rebuilds = 0;
};

TEST_F(AssistantSetupStepsStateTest, AStepsRowFollowsWhetherItIsOpenLockedClosedOrParked)
{
    struct Case
    {
        const char* name;
        bool isChange;
        std::vector<Part> parts;
        // Goes to Orders alone; Leads is never kept. One kept collection is therefore enough to
        // bring the caution.
        bool keeps;
        // Runs between make and rowOf, so the row is built from a step that has already reached
        // its final state.
        std::function<void(VarnelSetupStep&)> then;
        const char* state;
        bool body;
        bool caution;
        // Compared for folded rows only, just as body and caution are compared only for rows that
        // are not folded.
        const char* suffix;
    };
    const auto nothing = [](VarnelSetupStep&) {};
    // The caution needs three things together: a change, the keeping part and a kept collection.
    // The first set-up fails the first, the change of the files the second and the change kept by
    // none the third. Locking takes neither the body nor the caution away.
    const std::vector<Case> cases{
        {"a first set-up, open", false, {Part::chats, Part::keeping}, true, nothing, "open", false, false, ""},
        {"a change kept updated, open", true, {Part::chats, Part::keeping}, true, nothing, "open", true, true, ""},
        {"a change kept by none", true, {Part::chats, Part::keeping}, false, nothing, "open", true, false, ""},
        {"a change of the files", true, {Part::reading}, true, nothing, "open", true, false, ""},
        {"locked while its answer runs", true, {Part::chats, Part::keeping}, true, [](VarnelSetupStep& s) { s.lock(); },
         "locked", true, true, ""},
        {"closed", false, {Part::chats, Part::keeping}, true, [](VarnelSetupStep& s) { s.close(); }, "folded", false, false, ""},
        {"parked by the user's own words", false, {Part::chats, Part::keeping}, true,
         [](VarnelSetupStep& s) { s.close(true); }, "folded", false, false, " · not saved yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, 100, {}, c.keeps}, {"Leads", Rule::groups, 0, {}, false}});
        const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, c.parts, nullptr, c.isChange);
        c.then(*step);
        const std::optional<AssistantRow> row = state.rowOf(step);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->kind, QStringLiteral("setup"));
        EXPECT_EQ(row->state, QString::fromLatin1(c.state));
        if (row->state == QLatin1String("folded")) {
            // A folded row is compared with what the summary functions give for the same step;
            // their wording is pinned in AssistantSetupSummariesTest. What is tested here is that
            // the row carries both, plus the suffix that tells a parked step from a closed one.
            EXPECT_EQ(detailTexts(*row, "line"), varnelSetupDetails(*step, kTexts));
            EXPECT_EQ(row->text, varnelSetupSummary(*step, kTexts) + QString::fromUtf8(c.suffix));
            continue;
        }
        EXPECT_EQ(row->text, text(c.isChange ? "varnel.setup.change_heading" : "varnel.setup.heading"));
        EXPECT_EQ(row->answer, c.body ? text("varnel.setup.change_body") : QString());
        // Open: the first set-up card, or one card per collection, then the caution.
        QStringList cards;
        // Gathers every kind in order, so a surplus detail, or a caution placed before the cards,
        // fails the comparison too.
        for (const QVariant& detail : row->details)
            cards << detail.toMap().value(QStringLiteral("kind")).toString();
        // The set-up has two collections, so a change gives two cards; a first set-up gives a
        // single card for the same two.
        QStringList expected = c.isChange ? QStringList{"collection", "collection"} : QStringList{"first"};
        if (c.caution)
            expected << QStringLiteral("caution");
        EXPECT_EQ(cards, expected);
        EXPECT_EQ(detailTexts(*row, "caution"), c.caution ? QStringList{text("varnel.setup.keep_caution")} : QStringList{});
    }
}

TEST_F(AssistantSetupStepsStateTest, AVersionSettledByALaterOneShowsNothingAndTheLaterOneCarriesTheRounds)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, 100, {}, true}});
    const VarnelSetupStepPtr first = VarnelSetupStep::make(setup, {Part::chats, Part::keeping});
    // The words are set before the step is parked; they come back as a line of the later version
    // once that one closes.
    first->words = QStringLiteral("Only the suppliers' chat");
    first->close(true);
    // make is handed the set-up but not the parked step, so the link checked next is one it found
    // by itself.
    const VarnelSetupStepPtr second = VarnelSetupStep::make(setup, {Part::chats, Part::keeping}, nullptr, false,
                                                           QStringLiteral("Then only Suppliers."));
    ASSERT_EQ(second->earlier, first);

    // While the newer version waits, the parked one stays as its line.
    ASSERT_TRUE(state.rowOf(first).has_value());
    EXPECT_EQ(state.rowOf(first)->state, QStringLiteral("folded"));
    EXPECT_EQ(state.rowOf(second)->state, QStringLiteral("open"));

    // Closed without the parked flag, this version settles the earlier one as well: the first
    // step's row goes from folded to none.
    second->close();
    EXPECT_FALSE(state.rowOf(first).has_value());
    const std::optional<AssistantRow> settled = state.rowOf(second);
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->state, QStringLiteral("folded"));
    const QStringList lines = detailTexts(*settled, "line");
    // Guards the mid call below, which needs two lines to take. Only the last two are compared,
    // the user's words and then the reply that answered them, so the number of lines before them
    // is left open.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2),
              QStringList({text("varnel.setup.you_wrote").replace(QStringLiteral("{}"), QStringLiteral("Only the suppliers' chat")),
                           QStringLiteral("Then only Suppliers.")}));
}

TEST_F(AssistantSetupStepsStateTest, EachStepKeepsItsOwnExpansionKeyAndOpensUnderIt)
{
    const VarnelSetupPtr setup = setupOf({{"Orders"}});
    const VarnelSetupStepPtr one = VarnelSetupStep::make(setup, {Part::reading}, nullptr, true);
    // Same set-up, same part, same flags: the two steps differ in identity alone, so a key derived
    // from their content would collide here.
    const VarnelSetupStepPtr two = VarnelSetupStep::make(setup, {Part::reading}, nullptr, true);
    one->close();
    two->close();
    const QString key = state.keyOf(one);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^setup:[0-9]+$")).match(key).hasMatch()) << key.toStdString();
    EXPECT_NE(state.keyOf(two), key);
    // Asked again after the other step got its key, to show that a key stays put once given.
    // Expansion is remembered by key, so a changing one would fold an opened row.
    EXPECT_EQ(state.keyOf(one), key);
    EXPECT_EQ(state.rowOf(one)->itemId, key);

    EXPECT_FALSE(state.rowOf(one)->expanded);
    expanded.insert(key);
    EXPECT_TRUE(state.rowOf(one)->expanded);
    EXPECT_FALSE(state.rowOf(two)->expanded);
}

TEST_F(AssistantSetupStepsStateTest, ABurstOfChangesOfAShownStepAndItsSetUpRebuildsOnce)
{
    const VarnelSetupPtr setup = setupOf({{"Orders"}, {"Leads"}});
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats, Part::keeping});
    // This call is the only way the state learns of the step in this test, so the rebuilds counted
    // below follow from having asked for its row.
    ASSERT_TRUE(state.rowOf(step).has_value());
    for (int i = 0; i < 50; ++i) {
        // The value flips on each turn, true at 0 and false at 1, so the set-up really changes
        // each time. With tellChanged, the loop makes two changes a turn, a hundred in all.
        setup->setKeep(QStringLiteral("c0"), i % 2 == 0);
        step->tellChanged();
    }
    // Still zero because the rebuild is posted, not run inside the change. sendPostedEvents then
    // delivers it without an event loop.
    EXPECT_EQ(rebuilds, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rebuilds, 1);

    // A change after the delivered rebuild must post a new one. If the state went on believing
    // that one was pending, the count would stay at 1.
    step->lock();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rebuilds, 2);
}

//! The transcript over a controller: a call whose answers led to the same set-up step twice.
class SetupStepTranscriptTest : public assistant_host_fixture::AssistantHostTest
{
protected:
    void showStep(const VarnelSetupStepPtr& step)
    {
        // std::any gives back only the exact type it holds, so the pointer is converted to the
        // VarnelShownAgain base before it is stored.
        const std::any shown = std::shared_ptr<VarnelShownAgain>(step);
        showOutcome(std::any(VarnelOutcomeList{VarnelSaid{QStringLiteral("Here is how.")}, shown, shown}));
    }
    std::vector<AssistantRow> setupRows() const
    {
        std::vector<AssistantRow> out;
        for (const AssistantRow& row : host->transcript()->model()->rows())
            if (row.kind == QLatin1String("setup"))
                out.push_back(row);
        return out;
    }
};

TEST_F(SetupStepTranscriptTest, TheTranscriptShowsAStepOnceWithItsReplyAndFoldsItWhenItCloses)
{
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::all, 100, {}, true}});
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::chats, Part::keeping}, nullptr, false,
                                                         QStringLiteral("I will read **every** chat."));
    showStep(step);
    std::vector<AssistantRow> rows = setupRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, QStringLiteral("open"));
    // The reply passed to make is shown on the set-up row itself, as its blocks.
    EXPECT_FALSE(rows[0].blocks.isEmpty());

    // Closing the step redraws the transcript by itself.
    step->close();
    // No refresh is called here, so the fold can only come from the step's own notice. The empty
    // check comes first because the predicate indexes the first row.
    ASSERT_TRUE(spinUntil([&] { return !setupRows().empty() && setupRows()[0].state == QLatin1String("folded"); }));
    rows = setupRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, QStringLiteral("folded"));
    EXPECT_TRUE(rows[0].itemId.startsWith(QLatin1String("setup:"))) << rows[0].itemId.toStdString();

    // A tap opens it under its key, through the controller's expanded items.
    host->transcript()->toggleExpanded(rows[0].itemId);
    host->refresh();
    EXPECT_TRUE(setupRows()[0].expanded);
}

} // namespace assistant_setup_steps_state_test
} // namespace pellum::assistant::test
