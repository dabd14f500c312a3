// The extraction service against the backend stand-in: a chunk commit that proposes a
// change to a reviewed record leaves it pending; a person's accept saves the record's new
// values and the change with its reviewer, and an automatic step accepts only the run's own
// changes in the collections its scope lists. The backend's tables are then read with
// @supabase/postgrest-js.
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/extraction/scheduler/ExtractionAutoApply.h"
#include "tests/services/extraction/PostgrestReadBack.h"
#include "tests/services/extraction/ServiceStandInFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QUuid>

#include <gtest/gtest.h>

namespace pellum::test {
namespace extraction_accept_stand_in_test {

using namespace extraction;
using collection::Record;

using ExtractionAcceptStandInTest = ExtractionServiceStandInTest;

//! A text value of "f-name" as the program's record push stores it.
nlohmann::json nameValue(const char* text)
{
    // The text goes under both "string" and "value", so "Ada" gives field f-name, string Ada and
    // value Ada. The tests compare the whole object, which means a missing or additional key fails
    // them too.
    return {{"field", "f-name"}, {"string", text}, {"value", text}};
}

TEST_F(ExtractionAcceptStandInTest, AnAcceptedPendingChangeIsReadBackSavedWithItsReviewerAndTheRecordsNewValues)
{
    // The record has to be reviewed before the commit, since that is what turns the rename into a
    // pending change instead of a direct write.
    const Record ada = reviewedRecord(QStringLiteral("Ada"));
    const ExtractionRunPtr run = startedRun();
    const ExtractionCommitOutcome outcome = await(commit(run, {renamed(ada, QStringLiteral("Ada Lovelace"))}));
    ASSERT_EQ(outcome.pending, QStringList{ada.uid()}) << "a reviewed record takes a change, not the values";
    // A fatal assertion, because front() on an empty list below would be undefined.
    ASSERT_EQ(outcome.changes.size(), 1);
    const QString change = outcome.changes.front();
    ASSERT_TRUE(service().change(change).has_value()) << "the service reloaded as the commit landed";
    EXPECT_EQ(service().change(change)->status(), AiRecordChangeStatus::pending);
    EXPECT_EQ(changeStatus(change), "pending");
    // Parsed before the comparison, so key order and spacing in the stored text make no
    // difference.
    EXPECT_EQ(nlohmann::json::parse(backendText("SELECT value FROM collection_record_field_values WHERE entity = '"
                                                + ada.uid().toStdString() + "' AND field = 'f-name'")),
              nameValue("Ada"))
        << "the record keeps its values until the change is accepted";

    // The same uid is passed twice on purpose: the counts below still show a single change, and
    // the records are told once.
    const ExtractionService::AcceptCounts counts = await(service().acceptAll({change, change}));

    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{0, 1, 0}));
    EXPECT_EQ(m_told, 1) << "the records were told once and pushed";
    EXPECT_EQ(service().change(change)->status(), AiRecordChangeStatus::saved);
    EXPECT_EQ(service().change(change)->reviewedBy(), m_member);
    // The accept's sync runs in the background; the saved change reaches the backend.
    ASSERT_TRUE(spinUntil([&] { return changeStatus(change) == "saved"; })) << changeStatus(change);

    // Reads the result back through the client library, with the member's access token. A person's
    // accept shows as reviewed_by holding the member together with auto_accepted false; the
    // automatic step in the next test leaves the opposite pair.
    expectReadByPostgrestJs(
        *m_server, m_backend->session()->accessToken,
        nlohmann::json::array(
            {{{"table", "ai_record_changes"},
              {"eq", {{"uid", change.toStdString()}}},
              {"rows", {{{"status", "saved"}, {"reviewed_by", m_member->toStdString()}, {"auto_accepted", false}}}}},
             {{"table", "collection_record_field_values"},
              {"eq", {{"entity", ada.uid().toStdString()}, {"field", "f-name"}}},
              {"rows", {{{"value", nameValue("Ada Lovelace")}}}}}}));
}

// Sets two pending changes against each other in one collection and one run: Ada's, which the
// run's commit produced, and Bo's, which is written into the backend under another creator. The
// step names both, and Ada's alone may be saved.
TEST_F(ExtractionAcceptStandInTest, AnAutomaticStepSavesTheRunsOwnChangeWithoutAReviewerAndLeavesAnotherMembersPending)
{
    const Record ada = reviewedRecord(QStringLiteral("Ada"));
    const Record bo = reviewedRecord(QStringLiteral("Bo"));
    const ExtractionRunPtr run = startedRun();
    const ExtractionCommitOutcome outcome = await(commit(run, {renamed(ada, QStringLiteral("Ada Lovelace"))}));
    ASSERT_EQ(outcome.changes.size(), 1);
    const QString mine = outcome.changes.front();

    // Another member's pending change in the same collection, as the pull brings it.
    const QString theirs = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The outer braces make a JSON array with one row, and the pairs inside make that row an
    // object. Dropping a level would give a bare object instead of a list of rows.
    const nlohmann::json values = {{{"field", "f-name"},
                                    {"entity", bo.uid().toStdString()},
                                    {"created_at", "2024-05-01T10:00:00.000000+00:00"},
                                    {"value", nameValue("Bo Diddley")}}};
    const nlohmann::json body = {{"collection_record_field_values", values}, {"chats", nlohmann::json::array()}};
    // The row carries this run's uid and collection c1, so neither of those can be the reason it
    // is held back. What sets it apart is its created_by, and that it did not come from the commit
    // above.
    m_server->seed("INSERT INTO ai_record_changes (uid, organisation, collection, run, record_uid, record, base_values, "
                   "status, auto_accepted, created_by, created_at, updated_at) VALUES ('"
                   + theirs.toStdString() + "', '" + m_org.toStdString() + "', 'c1', '" + run->uid().toStdString() + "', '"
                   + bo.uid().toStdString() + "', '" + body.dump() + "', '{}', 'pending', 0, "
                   + "'00000000-0000-4000-8000-00000000beef', strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now'), "
                   + "strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now'))");
    // The row went straight into the backend, so it has to be synced to the local store first and
    // reloaded into the service second; in the other order change(theirs) would still find
    // nothing.
    await(service().sync());
    await(service().reload());
    ASSERT_TRUE(service().change(theirs).has_value()) << "the other member's change was pulled";

    ExtractionRunResult step;
    step.run = run->uid();
    // Lists the foreign change as if the run had made it, so that leaving it out has to happen
    // inside onStep and not through the list it is given.
    step.changes = {mine, theirs};
    auto collections = std::make_shared<collection::RecordingCollectionAnalytics>();
    ExtractionAutoApply::Ports ports = ExtractionAutoApply::over(
        service(), [this](QString uid) { return Future<std::optional<Record>>::ready(heldRecord(uid)); }, collections);

    const ExtractionAutoStep applied = await(ExtractionAutoApply::onStep(step, m_member, run, ports));

    // One change applied and none failed: the other member's change is passed over, not tried and
    // refused.
    EXPECT_EQ(applied.changes, 1);
    EXPECT_EQ(applied.failed, 0);
    // Waits for the run's own change first. The check on the other one then looks at a backend
    // that has already received the step's result, so a wrongly saved change has had its chance to
    // show.
    ASSERT_TRUE(spinUntil([&] { return changeStatus(mine) == "saved"; })) << changeStatus(mine);
    EXPECT_EQ(changeStatus(theirs), "pending");
    EXPECT_EQ(service().change(theirs)->status(), AiRecordChangeStatus::pending);
    EXPECT_FALSE(service().change(mine)->reviewedBy().has_value());

    // Bo's value is checked as well as the status: it has to remain "Bo", since "Bo Diddley" would
    // mean that the pending change had reached the record. Ada's row shows the new name with no
    // reviewer and auto_accepted true.
    expectReadByPostgrestJs(
        *m_server, m_backend->session()->accessToken,
        nlohmann::json::array({{{"table", "ai_record_changes"},
                                {"eq", {{"uid", mine.toStdString()}}},
                                {"rows", {{{"status", "saved"}, {"auto_accepted", true}, {"reviewed_by", nullptr}}}}},
                               {{"table", "ai_record_changes"},
                                {"eq", {{"uid", theirs.toStdString()}}},
                                {"rows", {{{"status", "pending"}, {"auto_accepted", false}}}}},
                               {{"table", "collection_record_field_values"},
                                {"eq", {{"entity", ada.uid().toStdString()}, {"field", "f-name"}}},
                                {"rows", {{{"value", nameValue("Ada Lovelace")}}}}},
                               {{"table", "collection_record_field_values"},
                                {"eq", {{"entity", bo.uid().toStdString()}, {"field", "f-name"}}},
                                {"rows", {{{"value", nameValue("Bo")}}}}}}));
}

} // namespace extraction_accept_stand_in_test
} // namespace pellum::test
