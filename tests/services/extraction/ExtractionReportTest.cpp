/*
 * Checks how the JSON arguments of a tool call become an ExtractionReport, how the report answers
 * digest and open-item lookups, and how it is written back as JSON. Most cases send a raw literal
 * through read() and compare the getters with expected texts. Blank texts mostly count as absent,
 * a top-level text of another type is ignored, and a wrong shape inside a list throws FormatError.
 * attributedTo and withUnmatched return new reports, so their source is checked again afterwards.
 * The final case reads a recorded call, writes it and reads the output once more.
 */
#include "services/extraction/models/ExtractionReport.h"

#include "core/errors/Errors.h"
#include "tests/services/extraction/ExtractionTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <fstream>
#include <string>

namespace pellum::extraction {
namespace report_test {


// Parsing runs before the report is built, so a typo in a test literal surfaces as a JSON parse
// error and not as a FormatError.
ExtractionReport read(const char* arguments)
{
    return ExtractionReport::fromToolCall(Json::parse(arguments));
}

std::vector<QString> texts(std::initializer_list<const char*> values)
{
    std::vector<QString> out;
    for (const char* v : values)
        out.push_back(QString::fromUtf8(v));
    return out;
}

// EXPECT_TRUE does not stop the function: with a missing fixture the failure is recorded first,
// then parsing the unreadable stream throws and ends the test.
Json recordedArguments()
{
    std::ifstream in(std::string(PELLUM_EXTRACTION_FIXTURE_DIR) + "/report-arguments.json");
    EXPECT_TRUE(in.good());
    return Json::parse(in);
}

TEST(ExtractionReport, NoArgumentsGiveTheEmptyReport)
{
    // Json() is a null value, not an empty object. Null is accepted as "no arguments", while an
    // array is rejected in WrongShapesFailNamingTheKey.
    const ExtractionReport report = ExtractionReport::fromToolCall(Json());
    EXPECT_EQ(report.outcome(), ReportOutcome::unknown);
    EXPECT_TRUE(report.windowSummary().isEmpty());
    EXPECT_TRUE(report.roomSummaries().isEmpty());
    EXPECT_TRUE(report.roomDigests().isEmpty());
    EXPECT_TRUE(report.collectionDigests().empty());
    EXPECT_TRUE(report.openItems().empty());
    EXPECT_TRUE(report.unmatched().empty());
    EXPECT_FALSE(report.stoppedAfter());
    EXPECT_EQ(report, ExtractionReport());
}

TEST(ExtractionReport, OnlyAnOutcomeWritesTheFourAlwaysPresentKeys)
{
    const ExtractionReport report = read(R"({"outcome":"done"})");
    EXPECT_EQ(report.outcome(), ReportOutcome::done);
    // Comparing the dumped text pins the key order as well. The order is not alphabetical, so Json
    // has to keep keys as they were inserted.
    EXPECT_EQ(report.toJson().dump(), R"({"outcome":"done","window_summary":"","collections":[],"open_items":[]})");
}

TEST(ExtractionReport, OutcomesMatchExactly)
{
    // The first member is a raw JSON fragment with its own quotes, which lets the number 1 and
    // null go in beside strings. Neither case nor surrounding blanks are forgiven: " done" and
    // "Done" both give unknown.
    const std::pair<const char*, ReportOutcome> cases[] = {
        {R"("done")", ReportOutcome::done},       {R"("partial")", ReportOutcome::partial},
        {R"("blocked")", ReportOutcome::blocked}, {R"(" done")", ReportOutcome::unknown},
        {R"("Done")", ReportOutcome::unknown},    {R"("finished")", ReportOutcome::unknown},
        {"1", ReportOutcome::unknown},            {"null", ReportOutcome::unknown},
    };
    for (const auto& [outcome, expected] : cases) {
        const std::string arguments = std::string(R"({"outcome":)") + outcome + "}";
        EXPECT_EQ(ExtractionReport::fromToolCall(Json::parse(arguments)).outcome(), expected) << outcome;
    }
}

TEST(ExtractionReport, TopLevelTextsAreTrimmedAndOtherTypesCountAsAbsent)
{
    EXPECT_FALSE(read(R"({"stopped_after":"   "})").stoppedAfter());
    EXPECT_EQ(read(R"({"stopped_after":" $e9 "})").stoppedAfter(), QStringLiteral("$e9"));
    // A number here is dropped, not turned into "9"; message ids follow another rule, where 12 is
    // read as "12".
    EXPECT_FALSE(read(R"({"stopped_after":9})").stoppedAfter());
    EXPECT_EQ(read(R"({"note":"  why  "})").note(), QStringLiteral("why"));
    EXPECT_TRUE(read(R"({"note":["why"]})").note().isEmpty());
    EXPECT_TRUE(read(R"({"window_summary":{"a":1},"digest":false})").windowSummary().isEmpty());
}

TEST(ExtractionReport, RoomlessSummariesFormTheWindowSummaryUnlessOneIsGiven)
{
    // A blank room counts as no room, so the first two entries are both general. Their trimmed
    // texts are joined with one space, and the blank third entry adds neither text nor a trailing
    // space.
    const ExtractionReport joined =
        read(R"({"summaries":[{"summary":" First. "},{"room":" ","summary":"Second."},{"summary":"  "}]})");
    EXPECT_EQ(joined.windowSummary(), QStringLiteral("First. Second."));
    EXPECT_TRUE(joined.roomSummaries().isEmpty());

    // A given window summary replaces the general entries entirely; "First." is not appended to
    // it.
    const ExtractionReport given = read(R"({"window_summary":" Whole. ","summaries":[{"summary":"First."}]})");
    EXPECT_EQ(given.windowSummary(), QStringLiteral("Whole."));
    // A blank window summary falls back to the general entries.
    EXPECT_EQ(read(R"({"window_summary":"  ","summaries":[{"summary":"First."}]})").windowSummary(),
              QStringLiteral("First."));
}

TEST(ExtractionReport, TheDigestComesFromTheKeyOrTheFirstGeneralEntry)
{
    EXPECT_EQ(read(R"({"digest":" Top. ","summaries":[{"digest":"General."}]})").digest(), QStringLiteral("Top."));
    // Blank digests are skipped and the first real one wins: " " is passed over, "General." is
    // taken and "Later." is ignored. Unlike summaries, digests are not joined.
    EXPECT_EQ(read(R"({"summaries":[{"digest":" "},{"digest":"General."},{"digest":"Later."}]})").digest(),
              QStringLiteral("General."));
    // A digest of another type is absent, not an error.
    EXPECT_TRUE(read(R"({"summaries":[{"digest":5}]})").digest().isEmpty());
}

TEST(ExtractionReport, RoomEntriesGiveSummariesAndDigestsSeparately)
{
    // Summary and digest are stored independently per room. The third entry replaces the summary
    // of !a but carries no digest, so "A chat." from the first entry stays. The blank summary of
    // !b creates no summary entry, yet its digest is kept.
    const ExtractionReport report = read(R"({"summaries":[
        {"room":" !a ","summary":" A first. ","digest":"A chat."},
        {"room":"!b","summary":"   ","digest":" B chat. "},
        {"room":"!a","summary":"A again."}]})");
    ASSERT_EQ(report.roomSummaries().entries().size(), 1u);
    EXPECT_EQ(*report.roomSummaries().find("!a"), QStringLiteral("A again."));
    EXPECT_FALSE(report.roomSummaries().contains("!b"));
    EXPECT_EQ(*report.roomDigests().find("!a"), QStringLiteral("A chat."));
    EXPECT_EQ(*report.roomDigests().find("!b"), QStringLiteral("B chat."));
}

TEST(ExtractionReport, ItemsAreReadWithTheirTrimRules)
{
    // Trimming depends on the field. Rooms, digests and the unmatched texts are trimmed, and a
    // blank room or belongs_in becomes nullopt. Collection names and open-item summaries keep
    // their blanks, as " Orders " and " s " show. Collection entries with a missing or empty name
    // are dropped, which leaves one of three. Message ids that are not strings become their JSON
    // text, so true gives "true".
    const ExtractionReport report = read(R"({
        "collections":[{"room":" ","collection":" Orders ","digest":" d "},{"digest":"none"},{"collection":""}],
        "open_items":[{"room":" !a ","collection":" Orders","summary":" s ","message_ids":[12,"m2",true]}],
        "unmatched":[{"what_it_is":" advert ","why":" none ","belongs_in":"  ","message_ids":["m3"]}]})");
    // ASSERT ends the test here if the list is empty, before the next line indexes element 0.
    ASSERT_EQ(report.collectionDigests().size(), 1u);
    // The extra parentheses are required: the preprocessor would otherwise split the braced
    // initializer at its commas into several macro arguments.
    EXPECT_EQ(report.collectionDigests()[0], (ExtractionDigest{std::nullopt, " Orders ", "d"}));
    ASSERT_EQ(report.openItems().size(), 1u);
    EXPECT_EQ(report.openItems()[0], (ExtractionOpenItem{QStringLiteral("!a"), " Orders", " s ", texts({"12", "m2", "true"})}));
    ASSERT_EQ(report.unmatched().size(), 1u);
    EXPECT_EQ(report.unmatched()[0], (ExtractionUnmatched{std::nullopt, "advert", "none", std::nullopt, texts({"m3"})}));
}

TEST(ExtractionReport, WrongShapesFailNamingTheKey)
{
    // Each input is paired with the exact message. The index counts from zero within the list: the
    // empty open item at 0 passes, so the error names "open_items"[1]. A room of 5 is an error,
    // although a digest of 5 in a summary entry is merely absent.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"summaries":{"room":"!a"}})", R"("summaries" must be a list)"},
        {R"({"open_items":["text"]})", R"("open_items"[0] must be an object)"},
        {R"({"summaries":[{"room":5}]})", R"("summaries"[0] "room" must be text)"},
        {R"({"summaries":[{"summary":["x"]}]})", R"("summaries"[0] "summary" must be text)"},
        {R"({"collections":[{"collection":7}]})", R"("collections"[0] "collection" must be text)"},
        {R"({"open_items":[{},{"message_ids":"m1"}]})", R"("open_items"[1] "message_ids" must be a list)"},
        {R"({"unmatched":[{"belongs_in":false}]})", R"("unmatched"[0] "belongs_in" must be text)"},
        {R"(["outcome"])", "The report's arguments must be an object"},
    };
    for (const auto& [arguments, message] : cases) {
        // A try block is used because the message is compared too. If read() returns normally,
        // ADD_FAILURE reports the input that was wrongly accepted.
        try {
            read(arguments);
            ADD_FAILURE() << "no error for " << arguments;
        } catch (const FormatError& error) {
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare
            // addresses.
            EXPECT_STREQ(error.what(), message) << arguments;
        }
    }
}

TEST(ExtractionReport, DigestForPrefersTheCollectionDigestOfTheRoom)
{
    // For a named room the lookup goes from the collection digest of that very room to the digest
    // of the room, and then gives nullopt. The general digest is used only when no room is asked
    // for.
    const ExtractionReport report = read(R"({"digest":"General.",
        "summaries":[{"room":"!a","summary":"s","digest":"Chat A."},{"room":"!b","summary":"s","digest":"Chat B."}],
        "collections":[{"room":"!b","collection":"Orders","digest":"Orders in B."},
                       {"room":"!c","collection":"Orders","digest":""},
                       {"collection":"Leads","digest":"Leads anywhere."}]})");
    EXPECT_EQ(report.digestFor("Orders", QStringLiteral("!b")), QStringLiteral("Orders in B."));
    EXPECT_EQ(report.digestFor("Orders", QStringLiteral("!a")), QStringLiteral("Chat A."));
    // The entry for !c has an empty digest and the room has no digest of its own, so nothing is
    // found; "General." is not lent to it.
    EXPECT_EQ(report.digestFor("Orders", QStringLiteral("!c")), std::nullopt);
    // Collection names are case-sensitive: "orders" misses the entry and falls back to the digest
    // of room !b.
    EXPECT_EQ(report.digestFor("orders", QStringLiteral("!b")), QStringLiteral("Chat B."));
    // Without a room, a collection digest that belongs to a particular room still matches.
    EXPECT_EQ(report.digestFor("Orders"), QStringLiteral("Orders in B."));
    // The roomless Leads digest does not answer for !a, so the room digest is returned.
    EXPECT_EQ(report.digestFor("Leads", QStringLiteral("!a")), QStringLiteral("Chat A."));
    EXPECT_EQ(report.digestFor("Visits"), QStringLiteral("General."));
    EXPECT_EQ(report.digestFor("Visits", QStringLiteral("!z")), std::nullopt);
}

TEST(ExtractionReport, OpenItemsForFiltersByCollectionAndRoom)
{
    const ExtractionReport report = read(R"({"open_items":[
        {"room":"!a","collection":"Orders","summary":"1"},{"collection":"Orders","summary":"2"},
        {"room":"!b","collection":"Orders","summary":"3"},{"room":"!a","collection":"Leads","summary":"4"}]})");
    // Joining the summaries into one string checks number, order and identity of the items in a
    // single comparison.
    auto summaries = [](const std::vector<ExtractionOpenItem>& items) {
        QStringList out;
        for (const auto& item : items)
            out << item.summary;
        return out.join(',');
    };
    EXPECT_EQ(summaries(report.openItemsFor("Orders")), QStringLiteral("1,2,3"));
    // Item 2 has no room. It appears when no room is asked for, but a query for !a leaves it out.
    EXPECT_EQ(summaries(report.openItemsFor("Orders", QStringLiteral("!a"))), QStringLiteral("1"));
    EXPECT_EQ(summaries(report.openItemsFor("Visits")), QString());
}

TEST(ExtractionReport, AttributedToFillsTheRoomWithoutOverwritingItsOwn)
{
    // Room !a has a summary but no digest, so attribution keeps "Own summary." and fills only the
    // digest with "General.". List entries without a room receive !a, while the Leads entry keeps
    // !x.
    const ExtractionReport report = read(R"({"window_summary":"Window.","digest":"General.",
        "summaries":[{"room":"!a","summary":"Own summary."}],
        "collections":[{"collection":"Orders","digest":"d"},{"room":"!x","collection":"Leads","digest":"e"}],
        "open_items":[{"collection":"Orders"}],"unmatched":[{"what_it_is":"w"}]})");
    const ExtractionReport toA = report.attributedTo(QStringLiteral("!a"));
    EXPECT_EQ(*toA.roomSummaries().find("!a"), QStringLiteral("Own summary."));
    EXPECT_EQ(*toA.roomDigests().find("!a"), QStringLiteral("General."));
    EXPECT_EQ(toA.collectionDigests()[0].room, QStringLiteral("!a"));
    EXPECT_EQ(toA.collectionDigests()[1].room, QStringLiteral("!x"));
    EXPECT_EQ(toA.openItems()[0].room, QStringLiteral("!a"));
    EXPECT_EQ(toA.unmatched()[0].room, QStringLiteral("!a"));

    // Room !b has no summary of its own, so here the window summary is taken over.
    const ExtractionReport toB = report.attributedTo(QStringLiteral("!b"));
    EXPECT_EQ(*toB.roomSummaries().find("!b"), QStringLiteral("Window."));
    EXPECT_EQ(report.attributedTo(std::nullopt), report);
    // The report itself is unchanged.
    EXPECT_FALSE(report.openItems()[0].room);
}

TEST(ExtractionReport, WithUnmatchedAppends)
{
    const ExtractionReport report = read(R"({"unmatched":[{"what_it_is":"first"}]})");
    // The new entry goes after the existing ones, so "second" is expected at index 1 while the
    // source report still holds one entry.
    const ExtractionReport more = report.withUnmatched({ExtractionUnmatched{std::nullopt, "second", "why", "Leads", {}}});
    ASSERT_EQ(more.unmatched().size(), 2u);
    EXPECT_EQ(more.unmatched()[1].whatItIs, QStringLiteral("second"));
    EXPECT_EQ(report.unmatched().size(), 1u);
}

TEST(ExtractionReport, ToJsonListsRoomsOfSummariesThenRoomsWithOnlyADigest)
{
    // Rooms with a summary come first in input order, here !b then !a, unsorted. !z has only a
    // digest and follows with an empty summary, although it was given first. A missing digest
    // omits its key, as for !b.
    const ExtractionReport report = read(R"({"outcome":"blocked","note":"No access.","stopped_after":"$e1",
        "summaries":[{"room":"!z","digest":"Z chat."},{"room":"!b","summary":"B."},{"room":"!a","summary":"A.","digest":"A chat."}]})");
    EXPECT_EQ(report.toJson().dump(),
              R"({"outcome":"blocked","stopped_after":"$e1","note":"No access.","window_summary":"",)"
              R"("summaries":[{"room":"!b","summary":"B."},{"room":"!a","summary":"A.","digest":"A chat."},)"
              R"({"room":"!z","summary":"","digest":"Z chat."}],"collections":[],"open_items":[]})");
}

TEST(ExtractionReport, RecordedToolCallMatchesTheGoldenAndReadsBackTheSame)
{
    const ExtractionReport report = ExtractionReport::fromToolCall(recordedArguments());
    const Json written = report.toJson();
    EXPECT_EQ(test::golden("report.json", written).dump(2), written.dump(2));

    // Writing a digest-only room with an empty summary survives this second reading, because a
    // blank summary creates no entry.
    const ExtractionReport again = ExtractionReport::fromToolCall(written);
    // The single parts are compared before the whole report so that a failure shows which part was
    // lost.
    EXPECT_EQ(again.roomSummaries(), report.roomSummaries());
    EXPECT_EQ(again.roomDigests(), report.roomDigests());
    EXPECT_EQ(again.windowSummary(), report.windowSummary());
    EXPECT_EQ(again.digest(), report.digest());
    EXPECT_EQ(again, report);
    EXPECT_EQ(again.toJson(), written);
}

} // namespace report_test
} // namespace pellum::extraction
