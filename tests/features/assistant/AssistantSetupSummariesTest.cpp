// The line a settled set-up step folds into and its details per collection, over real
// set-ups and the English text table.
#include "features/assistant/state/AssistantSetupSummaries.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "tests/features/assistant/SetupFixtures.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace pellum::assistant::test {
namespace assistant_setup_summaries_test {

using namespace dorvik::varnel;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using extraction::ExtractionCadence;
using Rule = extraction::ExtractionWatchRule;
using Part = VarnelSetupPart;

// The first flag is the one for photos, as the expected texts below show; all three off reads as
// no files.
const collection::MediaPolicy kNoFiles{false, false, false};
const collection::MediaPolicy kPhotos{true, false, false};

const AssistantTexts kTexts{[](const QString& key) { return tableText(key); },
                            [](const QString& key, qint64 count) { return tablePlural(key, count); }};

// The step is made as a change and never closed, so the summary is taken from its choices while it
// is still open.
QString summaryOf(const VarnelSetupPtr& setup, std::vector<Part> parts)
{
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, std::move(parts), nullptr, true);
    return varnelSetupSummary(*step, kTexts);
}

TEST(AssistantSetupSummaries, TheFoldedLineSaysWhatEachPartOfTheStepSetUp)
{
    struct Case
    {
        const char* name;
        // A function rather than a ready set-up: each case builds its own when its turn comes, and
        // some add origins to it before handing it over.
        std::function<VarnelSetupPtr()> setup;
        std::vector<Part> parts;
        // Written out in full instead of looked up by key, so these cases pin the English wording,
        // the joining of names and the choice between singular and plural.
        const char* expected;
    };
    // The chats get one shared description only when rule, catch-up and picked rooms agree across
    // the collections. Room order does not count, so g1, g2 equals g2, g1, but a catch-up of 50
    // against 100 falls back to naming the collections. A catch-up of 0 reads as only new
    // messages. Keeping names just the kept ones, two of three in the first case, and files name
    // just the collections that read some.
    const std::vector<Case> cases{
        {"two of three kept every 6 hours, chats alike",
         [] { return setupOf({{"Orders", Rule::all, 100, {}, true}, {"Leads", Rule::all, 100, {}, true}, {"Invoices"}}); },
         {Part::chats, Part::keeping},
         "Reading the last 100 messages in each of your chats · Keeping Orders & Leads updated, every 6 hours"},
        {"none kept: counted by the collections",
         [] { return setupOf({{"Orders"}, {"Leads"}, {"Invoices"}}); }, {Part::keeping}, "Not keeping them updated"},
        {"one collection, not kept", [] { return setupOf({{"Orders"}}); }, {Part::keeping}, "Not keeping it updated"},
        {"picked rooms in another order are alike",
         [] { return setupOf({{"Orders", Rule::selected, 50, {"g1", "g2"}}, {"Leads", Rule::selected, 50, {"g2", "g1"}}}); },
         {Part::chats}, "Reading the last 50 messages in each of 2 chats"},
        {"another catch-up is not alike",
         [] { return setupOf({{"Orders", Rule::all, 50}, {"Leads", Rule::all, 100}}); }, {Part::chats},
         "Reading chats for Orders & Leads"},
        {"one picked chat by its name", [] { return setupOf({{"Orders", Rule::selected, 0, {"g1"}}}); }, {Part::chats},
         "Reading only new messages in Suppliers"},
        {"one picked chat without a name", [] { return setupOf({{"Orders", Rule::selected, 0, {"x9"}}}); }, {Part::chats},
         "Reading only new messages in 1 chat"},
        {"excluded chats", [] { return setupOf({{"Orders", Rule::except, 0, {"g1", "g2", "g3"}}}); }, {Part::chats},
         "Reading only new messages in every chat but 3"},
        {"one from records beside chats alike",
         [] {
             VarnelSetupPtr setup = setupOf({{"Orders"}, {"Leads"}});
             // Collections are keyed by position, c0 being Orders. Orders now takes its messages
             // from Leads while Leads still reads chats, so no shared description fits and both
             // are named, although their chat choices are equal.
             setup->origins.emplace(QStringLiteral("c0"), setup->collections[1]);
             return setup;
         },
         {Part::chats}, "Reading chats for Orders & Leads"},
        {"every one from records, each source once",
         [] {
             VarnelSetupPtr setup = setupOf({{"Orders"}, {"Leads"}});
             // Both collections point at the same source, so the line must say Leads once and not
             // join the name to itself.
             setup->origins.emplace(QStringLiteral("c0"), setup->collections[1]);
             setup->origins.emplace(QStringLiteral("c1"), setup->collections[1]);
             return setup;
         },
         {Part::chats}, "Reading the messages your Leads came from"},
        {"photos alike", [] { return setupOf({{"Orders", Rule::all, 0, {}, false, false, kPhotos}, {"Leads", Rule::all, 0, {}, false, false, kPhotos}}); },
         {Part::reading}, "Looking inside photos"},
        {"photos and nothing", [] { return setupOf({{"Orders", Rule::all, 0, {}, false, false, kPhotos}, {"Leads", Rule::all, 0, {}, false, false, kNoFiles}}); },
         {Part::reading}, "Looking inside files for Orders"},
        {"every kind", [] { return setupOf({{"Orders"}}); }, {Part::reading}, "Looking inside voice notes, photos & documents"},
        {"no files", [] { return setupOf({{"Orders", Rule::all, 0, {}, false, false, kNoFiles}}); }, {Part::reading},
         "Not looking inside files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fromUtf8 is needed because the expected line can hold the middle dot, which is not
        // ASCII.
        EXPECT_EQ(summaryOf(c.setup(), c.parts), QString::fromUtf8(c.expected));
    }
}

TEST(AssistantSetupSummaries, TheDetailsGiveEachCollectionsChoicesForTheStepsParts)
{
    // The two collections differ in every choice, so a value taken from the wrong one shows up.
    // Orders reads photos from group chats, catches up on 100 messages and is kept with automatic
    // adding; Leads reads no files, has two picked chats, catches up on nothing and is not kept.
    const VarnelSetupPtr setup = setupOf({{"Orders", Rule::groups, 100, {}, true, true, kPhotos},
                                          {"Leads", Rule::selected, 0, {"g1", "g2"}, false, false, kNoFiles}},
                                         ExtractionCadence::every1Hour);
    const VarnelSetupStepPtr step = VarnelSetupStep::make(setup, {Part::reading, Part::chats, Part::keeping}, nullptr, true);
    const QString dot = QStringLiteral(" · ");
    const auto plural = [](const char* key, int count) { return tablePlural(QString::fromLatin1(key), count); };
    const auto text = [](const char* key) { return tableText(QString::fromLatin1(key)); };
    // One line per collection, in the set-up's order: name, files, chats, catch-up, keeping. The
    // number of picked chats appears only for Leads, and the cadence and automatic adding only for
    // Orders, the one that is kept. The hourly cadence is the plural text with a count of 1.
    const QStringList expected{
        QStringList{"Orders", text("varnel.setup.photos"), text("collections.autopilot.group_chats"),
                    text("collections.autopilot.past_messages_per_chat").replace("{}", "100"), plural("varnel.setup.every", 1),
                    text("varnel.setup.add_auto")}
            .join(dot),
        QStringList{"Leads", text("varnel.setup.no_files"), text("collections.autopilot.picked_chats"),
                    plural("collections.autopilot.picked_selected", 2), text("collections.autopilot.past_messages_none"),
                    text("varnel.setup.not_kept")}
            .join(dot),
    };
    EXPECT_EQ(varnelSetupDetails(*step, kTexts), expected);

    // A collection from records names its source before its chats.
    setup->origins.emplace(QStringLiteral("c1"), setup->collections[0]);
    // A new step with the chats part alone, so the line holds neither files nor keeping. The
    // origin was added to the shared set-up before it was made.
    const VarnelSetupStepPtr chats = VarnelSetupStep::make(setup, {Part::chats}, nullptr, true);
    // Index 1 is Leads, the second collection. Its source, Orders, follows its name, and the
    // catch-up text it had in the list above is no longer expected, though its catch-up is still
    // 0.
    EXPECT_EQ(varnelSetupDetails(*chats, kTexts).at(1),
              QStringList({"Leads", text("varnel.setup.from_records").replace("{}", "Orders"),
                           text("collections.autopilot.picked_chats"), plural("collections.autopilot.picked_selected", 2)})
                  .join(dot));
}

} // namespace assistant_setup_summaries_test
} // namespace pellum::assistant::test
