/*
 * Checks the property sets and events that CollectionAnalytics builds from collections and
 * records. The static draftEdits and describe return their properties, which the tests read
 * directly. The other calls go through a RecordingCollectionAnalytics, and events() and
 * propertiesOf() then show what was reported, in call order. The helpers at the top build
 * collection c-1 and records created at a fixed instant, so a test that passes its own "now" can
 * expect an exact age. The tests name fields by literal uids, which follow from the type and index
 * given to fieldJson.
 */
#include "tests/support/AnalyticsChecks.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/collection/CollectionFixtures.h"
#include "tests/services/collection/StoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pellum::test {
namespace collection_analytics_test {

using namespace collection;
using namespace std::chrono_literals;

// A fixed start, so ages come out as plain differences: a call made at kCreated + 5h + 59min sees
// a record that is 5 whole hours old.
const utils::Instant kCreated = utils::Instant{} + 1000h;

//! Orders with a text "Client" and a number "Amount"; \a extraTexts more text fields.
Collection orders(int extraTexts = 0)
{
    // The uids become f-text-0 and f-number-1, and the tests spell them out. Changing the type,
    // index or order here breaks those literals as well as textOf and amountOf.
    std::vector<SchemaFieldPtr> fields{readField(fieldJson("text", "Client", 0)),
                                       readField(fieldJson("number", "Amount", 1))};
    // Extra fields continue at index 2, so orders(1) adds f-text-2 and orders(78) has 80 fields.
    for (int i = 0; i < extraTexts; ++i)
        fields.push_back(readField(fieldJson("text", "Note " + std::to_string(i), 2 + i)));
    return makeCollection(QStringLiteral("c-1"), QStringLiteral("org-1"), std::move(fields));
}

// Relies on the text field being first in the collection. The value is made for record r1,
// whichever record it is later put in.
FieldValuePtr textOf(const Collection& c, const QString& text)
{
    return std::make_shared<TextFieldValue>(FieldValue::fresh(c.fields()[0], "r1"), text);
}

FieldValuePtr amountOf(const Collection& c, double amount)
{
    // Takes the second field, which orders() makes the number field.
    return std::make_shared<NumberFieldValue>(FieldValue::fresh(c.fields()[1], "r1"), amount, std::nullopt);
}

// The defaults describe an accepted record that came from run-1. Passing false makes it a draft,
// and passing std::nullopt as the run makes it a record entered by hand.
Record record(std::vector<FieldValuePtr> values, bool reviewed = true, std::optional<QString> run = QStringLiteral("run-1"),
              QString uid = QStringLiteral("r1"))
{
    Record::Make make;
    make.collection = QStringLiteral("c-1");
    make.uid = std::move(uid);
    make.organisationId = QStringLiteral("org-1");
    make.values = std::move(values);
    make.createdAt = kCreated;
    make.reviewed = reviewed;
    make.run = std::move(run);
    return Record::make(std::move(make));
}

//! Every run is the autopilot's: it started in no assistant conversation.
std::optional<AnalyticsRun> autopilotRun(const QString&)
{
    return AnalyticsRun{};
}

// Each row compares the draft as it was opened with the record as it was accepted, and gives the
// expected counts and types. A field with a value on both sides can be edited, one that loses its
// value is cleared and one that gains a value is filled.
TEST(CollectionAnalyticsEdits, ADraftsEditsAreCountedByWhatHappenedToEachFieldsText)
{
    const Collection c = orders();
    const TestCollectionEnvironment environment;
    struct Case
    {
        const char* name;
        std::vector<FieldValuePtr> opened;
        std::vector<FieldValuePtr> accepted;
        int edited, cleared, filled;
        std::string types;
    };
    // In the third row the text "Anna" disappears (cleared 1) and the amount 3 appears (filled 1).
    // Both fields count as changed, so the types read "number,text", although the text field comes
    // first in the collection. In the last row an empty text turns into no value at all, and
    // nothing is counted.
    const std::vector<Case> cases = {
        {"unchanged", {textOf(c, "Anna")}, {textOf(c, "Anna")}, 0, 0, 0, ""},
        {"one field edited", {textOf(c, "Anna"), amountOf(c, 5)}, {textOf(c, "Anna"), amountOf(c, 7)}, 1, 0, 0, "number"},
        {"cleared and filled", {textOf(c, "Anna")}, {amountOf(c, 3)}, 0, 1, 1, "number,text"},
        {"an empty text is no value", {textOf(c, "")}, {}, 0, 0, 0, ""},
    };
    for (const Case& k : cases) {
        const auto figures = CollectionAnalytics::draftEdits(record(k.opened), record(k.accepted), c,
                                                             environment.environment());
        // The total counts the collection's fields, not the values held: it is 2 even in the first
        // row, where the record has one value.
        EXPECT_EQ(figures.value("fields_total"), 2) << k.name;
        EXPECT_EQ(figures.value("fields_edited"), static_cast<long long>(k.edited)) << k.name;
        EXPECT_EQ(figures.value("fields_cleared"), static_cast<long long>(k.cleared)) << k.name;
        EXPECT_EQ(figures.value("fields_filled"), static_cast<long long>(k.filled)) << k.name;
        EXPECT_EQ(figures.value("edited_field_types"), k.types) << k.name;
    }
}

TEST(CollectionAnalyticsEdits, AnAcceptedAiRecordEditedTwiceIsReportedOnceAndAHandMadeOneNever)
{
    const Collection c = orders();
    RecordingCollectionAnalytics analytics;
    const Record accepted = record({textOf(c, "Anna")});
    // Neither call may leave an event: the first record is not reviewed yet, and the second has no
    // run behind it.
    analytics.aiRecordEdited(record({}, false), {QStringLiteral("f-text-0")}, autopilotRun);
    analytics.aiRecordEdited(record({}, true, std::nullopt, QStringLiteral("hand")), {QStringLiteral("f-text-0")},
                             autopilotRun);
    EXPECT_TRUE(analytics.events().empty()) << "a draft, and a record made by hand";

    // This first edit is the one that gets reported, so the event shows its two fields and its
    // age: 5 h 59 min counts as 5.
    analytics.aiRecordEdited(accepted, {QStringLiteral("f-text-0"), QStringLiteral("f-number-1")}, autopilotRun,
                             kCreated + 5h + 59min);
    // Same record, later and with one field. Had it replaced or joined the first report,
    // field_count or the number of events would differ.
    analytics.aiRecordEdited(accepted, {QStringLiteral("f-text-0")}, autopilotRun, kCreated + 9h);
    const auto edited = analytics.propertiesOf("ai_record_edited");
    // Asserted rather than expected, because the lines below index into the result.
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].value("source"), "autopilot");
    EXPECT_EQ(edited[0].value("$ai_session_id"), "run-1") << "an autopilot record's session is its run";
    EXPECT_EQ(edited[0].value("extraction_run_id"), "run-1");
    EXPECT_EQ(edited[0].value("collection_id"), "c-1");
    EXPECT_EQ(edited[0].value("field_count"), 2);
    EXPECT_EQ(edited[0].value("age_h"), 5) << "whole hours, rounded down";

    // The memory of what was reported belongs to the analytics object, so a new object knows
    // nothing of r1.
    RecordingCollectionAnalytics restarted;
    restarted.aiRecordEdited(accepted, {QStringLiteral("f-text-0")}, autopilotRun);
    EXPECT_EQ(restarted.propertiesOf("ai_record_edited").size(), 1u) << "a new run of the program reports it again";
}

TEST(CollectionAnalyticsEdits, AChangeWithDroppedFieldsNamesHowManyAndTheirTypes)
{
    // One extra text field gives three fields to propose: f-text-0, f-number-1 and f-text-2.
    const Collection c = orders(1);
    RecordingCollectionAnalytics analytics;
    const ReviewedItem change{QStringLiteral("c-1"), QStringLiteral("run-2"), "update", "autopilot",
                              std::string("run-2"), kCreated};
    const std::vector<QString> proposed{QStringLiteral("f-text-0"), QStringLiteral("f-number-1"),
                                        QStringLiteral("f-text-2")};
    // The third argument holds the fields that were kept, not the dropped ones. Here it equals the
    // proposal, so there is nothing to report.
    analytics.updateFieldsRejected(change, proposed, {proposed.begin(), proposed.end()}, c);
    EXPECT_TRUE(analytics.events().empty()) << "every proposed field kept";

    // Three fields proposed and one kept leaves 3 - 1 = 2 rejected, f-number-1 and f-text-2, hence
    // the types "number,text".
    analytics.updateFieldsRejected(change, proposed, {QStringLiteral("f-text-0")}, c);
    const auto rejected = analytics.propertiesOf("update_fields_rejected");
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].value("source"), "autopilot");
    EXPECT_EQ(rejected[0].value("$ai_session_id"), "run-2");
    EXPECT_EQ(rejected[0].value("extraction_run_id"), "run-2");
    EXPECT_EQ(rejected[0].value("collection_id"), "c-1");
    EXPECT_EQ(rejected[0].value("fields_proposed"), 3);
    EXPECT_EQ(rejected[0].value("fields_rejected"), 2);
    EXPECT_EQ(rejected[0].value("rejected_field_types"), "number,text");
}

TEST(CollectionAnalyticsDescription, EightyFieldsAreCountedWithAllTheirTypesAndTheMediaRead)
{
    Collection c = orders(78);
    Collection::Changes changes;
    changes.name = QStringLiteral("   ");
    changes.media = MediaPolicy{true, false, true};
    // copyWith returns the changed collection, so the result has to be assigned back.
    c = c.copyWith(changes);
    const auto described = CollectionAnalytics::describe(c);
    EXPECT_EQ(described.value("field_count"), 80);
    // 79 text fields and one number field: a type is named once, however many fields have it.
    EXPECT_EQ(described.value("field_types"), "number,text");
    EXPECT_EQ(described.value("collection_name_length"), 0) << "a name of spaces is no name";
    EXPECT_EQ(described.value("reads_images"), true);
    EXPECT_EQ(described.value("reads_voice"), false);
    EXPECT_EQ(described.value("reads_documents"), true);
}

TEST(CollectionAnalyticsReviews, DraftsOfOneConversationGroupTogetherAndMixedKindsSaySo)
{
    RecordingCollectionAnalytics analytics;
    // The fifth member is the session the drafts are grouped by. Three items share room-1 but come
    // from two runs and mix "create" with "update"; the two autopilot items have their own run as
    // session and stay apart.
    const std::vector<ReviewedItem> items = {
        {QStringLiteral("c-1"), QStringLiteral("run-a"), "create", "ask_ai_extraction", std::string("room-1"), kCreated},
        {QStringLiteral("c-1"), QStringLiteral("run-b"), "update", "ask_ai_extraction", std::string("room-1"), kCreated + 2h},
        {QStringLiteral("c-1"), QStringLiteral("run-b"), "create", "ask_ai_extraction", std::string("room-1"), kCreated},
        {QStringLiteral("c-1"), QStringLiteral("run-c"), "create", "autopilot", std::string("run-c"), kCreated},
        {QStringLiteral("c-1"), QStringLiteral("run-d"), "create", "autopilot", std::string("run-d"), kCreated},
    };
    // The clock stands 3 h 30 min after the oldest draft, which gives an age of 3 for room-1. Its
    // draft from kCreated + 2h would give 1. The extra review_ms is passed through to the event.
    analytics.draftsReviewed(items, "accepted", "accept_all", {{"review_ms", 120}}, kCreated + 3h + 30min);
    const auto reviewed = analytics.propertiesOf("record_draft_reviewed");
    ASSERT_EQ(reviewed.size(), 3u) << "one conversation, then two autopilot runs";
    EXPECT_EQ(reviewed[0].value("draft_count"), 3);
    EXPECT_EQ(reviewed[0].contains("extraction_run_id"), 0u) << "two runs in the group";
    EXPECT_EQ(reviewed[0].value("kind"), "mixed");
    EXPECT_EQ(reviewed[0].value("draft_age_h"), 3) << "the oldest draft";
    EXPECT_EQ(reviewed[0].value("review_ms"), 120);
    EXPECT_EQ(reviewed[1].value("extraction_run_id"), "run-c");
    EXPECT_EQ(reviewed[2].value("extraction_run_id"), "run-d");
    // Accepting drafts also counts as saving records, yet three groups with four new records
    // between them report the first save once.
    EXPECT_EQ(analytics.propertiesOf("record_first_saved").size(), 1u);
}

TEST(CollectionAnalyticsReviews, TheFirstSavedRecordIsReportedOnlyWhenTheFlagCanBeReadAndIsUnset)
{
    // Three states matter: no value means the flag cannot be read, false means nothing was
    // reported yet, true means it was. The callbacks hold references to these two variables, so
    // they are declared before the analytics object and outlive it.
    std::optional<bool> stored;
    int marks = 0;
    RecordingCollectionAnalytics analytics;
    analytics.setFirstSaveFlag({.reported = [&stored] { return stored; }, .mark = [&] { ++marks; stored = true; }});
    analytics.recordSaved("manual");
    EXPECT_TRUE(analytics.events().empty()) << "the settings are not open";
    stored = false;
    // The flag now reads false, so this save is reported and mark() sets it to true. The manual
    // save after it finds the flag set and adds nothing.
    analytics.recordSaved("autopilot");
    analytics.recordSaved("manual");
    const auto saved = analytics.propertiesOf("record_first_saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].value("source"), "autopilot");
    EXPECT_TRUE(test::setOnceTime(saved[0], "first_record_saved_at")) << "an object with the time";
    // One mark in total also shows that the save made while the flag was unreadable did not use it
    // up.
    EXPECT_EQ(marks, 1);
}

TEST(CollectionAnalyticsReviews, TheAutopilotsAcceptedRecordsAreDraftsAcceptedAutomatically)
{
    const Collection c = orders();
    RecordingCollectionAnalytics analytics;
    // Two records of the same run, with different uids, end up in one event with a draft_count of
    // 2.
    analytics.recordsAutoAccepted({record({textOf(c, "Anna")}), record({}, true, QStringLiteral("run-1"), "r2")},
                                  autopilotRun);
    const auto reviewed = analytics.propertiesOf("record_draft_reviewed");
    ASSERT_EQ(reviewed.size(), 1u);
    EXPECT_EQ(reviewed[0].value("decision"), "accepted");
    EXPECT_EQ(reviewed[0].value("method"), "auto");
    EXPECT_EQ(reviewed[0].value("source"), "autopilot");
    EXPECT_EQ(reviewed[0].value("draft_count"), 2);
    EXPECT_EQ(reviewed[0].value("kind"), "create");
}

TEST(CollectionAnalyticsSends, ASentRecordCarriesItsContextAndAFailureOnlyItsCategory)
{
    RecordingCollectionAnalytics analytics;
    const CollectionAnalytics::Properties context{{"method", "picker"}, {"surface", "record_view"},
                                                  {"source", "manual"}, {"collection_id", "c-1"}};
    analytics.recordSent(context, 2, true, true);
    analytics.recordSendFailed(context, "network", 0, false);
    // The second argument is free text here instead of a known category, so the event must fall
    // back to "unknown".
    analytics.recordSendFailed(context, "Connection refused by 10.0.0.1", 1, false);
    const auto sent = analytics.propertiesOf("record_sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("surface"), "record_view");
    EXPECT_EQ(sent[0].value("chat_type"), "dm");
    EXPECT_EQ(sent[0].value("file_count"), 2);
    EXPECT_EQ(sent[0].value("text_edited"), true);
    const auto failed = analytics.propertiesOf("record_send_failed");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].value("chat_type"), "group");
    EXPECT_EQ(failed[0].value("error_type"), "network");
    EXPECT_EQ(failed[1].value("error_type"), "unknown") << "never the error's own text";
}

} // namespace collection_analytics_test
} // namespace pellum::test
