// The pending-change banner over a record view of a stored record and a fake change: its
// rows against the record (stale only where the base value moved on), the last field that
// stays, undo back to the change as it came (accepted without saving edits), and an
// accept after a drop that saves the edited change first.
#include "features/collection/state/CollectionScope.h"
#include "features/collection/views/PendingChangeBannerState.h"
#include "features/collection/views/RecordViewState.h"
#include "services/collection/models/FieldType.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace pending_change_banner_test {

using namespace collection;
using extraction::AiRecordChange;
using extraction::Json;

class PendingChangeBannerTest : public ScopeTest
{
protected:
    //! A change of r1 proposing \a values, drafted against \a base.
    std::shared_ptr<const AiRecordChange> change(std::vector<FieldValuePtr> values, Json base) const
    {
        // The change is written as a row and parsed by fromJson, so the banner works on a parsed
        // change and not on one put together by hand. Each value goes in in its remote form under
        // its field's uid; the base values sit beside the record and are keyed by field uid.
        const CollectionEnvironment environment;
        Json entries = Json::array();
        for (const auto& value : values)
            entries.push_back({{"field", value->fieldUid().toStdString()},
                               {"entity", "r1"},
                               {"created_at", "2024-02-01T10:00:00.000Z"},
                               {"value", value->toRemoteJson(environment)}});
        const Json row = {{"uid", "ch1"},        {"organisation", "org-1"}, {"collection", "c1"},
                          {"record_uid", "r1"},  {"status", "pending"},     {"created_at", "2024-02-01T10:00:00.000Z"},
                          {"base_values", base}, {"record", {{"collection_record_field_values", entries}}}};
        return std::make_shared<const AiRecordChange>(AiRecordChange::fromJson(row));
    }
};

// One scenario, because each step rests on the one before: two proposed fields, two drops, the
// undo, an accept without edits, then a drop and an accept with an edit.
TEST_F(PendingChangeBannerTest, RowsDropsUndoAndTheAcceptOfTheChangeAsEdited)
{
    std::vector<FieldValuePtr> values;
    for (const SchemaFieldPtr& f : m_collection->fields())
        values.push_back(sampleValue(f, QStringLiteral("r1")));
    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"), values);
    make.seqNo = 1;
    make.id = 1;
    make.reviewed = true;
    const Record stored = Record::make(std::move(make));
    storeRecord(stored);
    const SchemaFieldPtr text = fieldOfType(FieldType::text);
    const SchemaFieldPtr number = fieldOfType(FieldType::number);
    ASSERT_TRUE(text && number);
    // The text was something else when the change was drafted; the number has no base.
    const Json base = {{text->uid().toStdString(), sampleValue(text, "r1", 1)->toRemoteJson(CollectionEnvironment())}};
    // sampleValue's last argument picks a variant. The base holds variant 1 of the text, the
    // record was stored with the default one and the proposal has variant 2, so for this field the
    // record no longer matches what the draft was based on.
    const auto proposed = change({sampleValue(text, "r1", 2), sampleValue(number, "r1", 1)}, base);

    CollectionScopePorts scopePorts = ports();
    scopePorts.pendingChanges = [proposed] { return CollectionScopePorts::ChangeMap{{QStringLiteral("r1"), proposed}}; };
    CollectionFeatureHost::Ports hostPorts = onlineHostPorts(scopePorts);
    // Saves and accepts write to one list, so the order between them is checked and not just that
    // both happened.
    std::vector<QString> calls;
    std::optional<AiRecordChange> saved;
    RecordViewPorts& view = hostPorts.recordView;
    view.visible = [stored](QString) { return Future<std::optional<Record>>::ready(stored); };
    view.stateOf = [](QString) { return Future<std::optional<RecordReviewState>>::ready(std::nullopt); };
    view.save = [](Record record, QSet<QString>) { return Future<Record>::ready(record); };
    view.deleteRecord = [](Record) { return Future<void>::ready(); };
    view.setCollectionListener = [](const std::string&, std::function<void()>) {};
    // Answers false, an accept that did not go through, which is why the change and its edits are
    // still there for the second half of the test.
    view.review.acceptAll = [&calls](ReviewRequest request) {
        calls.push_back("accept " + request.changeUids.join(","));
        return Future<bool>::ready(false);
    };
    view.review.decline = [](ReviewRequest) { return Future<bool>::ready(false); };
    view.review.saveEdits = [&calls, &saved](QString uid, AiRecordChange edited) {
        calls.push_back("save " + uid);
        saved = edited;
        return Future<bool>::ready(true);
    };
    CollectionFeatureHost host(std::move(hostPorts));
    CollectionScope scope;
    // A QML engine would call classBegin before and componentComplete after setting the
    // properties. Here the test does it, with the collection and the host set in between.
    scope.classBegin();
    scope.setCollectionId(QStringLiteral("c1"));
    scope.setHost(&host);
    scope.componentComplete();
    RecordViewState record;
    record.setScope(&scope);
    record.setRecordUid(QStringLiteral("r1"));
    // The record, its pending change and the collection all have to be there before the banner
    // gets the view; the row checks below follow without any further waiting.
    ASSERT_TRUE(eventually([&] {
        return record.loaded() && !record.pendingChangeUid().isEmpty() && scope.state() && scope.state()->hasCollection();
    }));

    PendingChangeBannerState banner;
    banner.setViewState(&record);
    ASSERT_EQ(banner.fieldUids(), (QStringList{text->uid(), number->uid()}));
    EXPECT_TRUE(banner.stale());
    EXPECT_TRUE(banner.row(text->uid()).value<ChangeRowView>().stale);
    EXPECT_TRUE(banner.row(text->uid()).value<ChangeRowView>().isText);
    EXPECT_FALSE(banner.row(number->uid()).value<ChangeRowView>().stale) << "no base entry: never stale";
    EXPECT_TRUE(banner.editorFor(number->uid())) << "the proposed value has its editor";

    banner.drop(number->uid());
    EXPECT_EQ(banner.fieldUids(), QStringList{text->uid()});
    // With one field left a drop is ignored, so the change cannot become empty. The earlier drop
    // can still be undone.
    banner.drop(text->uid());
    EXPECT_EQ(banner.fieldUids(), QStringList{text->uid()}) << "the last field stays";
    EXPECT_TRUE(banner.canUndo());
    banner.undo();
    EXPECT_FALSE(banner.canUndo());
    EXPECT_EQ(banner.fieldUids().size(), 2);

    banner.accept();
    settle();
    EXPECT_EQ(calls, std::vector<QString>{"accept ch1"}) << "everything undone: no edits saved";

    calls.clear();
    // A real edit this time: the edited change is saved first and accepted second, and the saved
    // copy holds one value, the text.
    banner.drop(number->uid());
    banner.accept();
    settle();
    EXPECT_EQ(calls, (std::vector<QString>{"save ch1", "accept ch1"}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->valuesIn(*m_collection).size(), 1u);
    EXPECT_TRUE(banner.canUndo()) << "the accept failed: the edits stay";
}

} // namespace pending_change_banner_test
} // namespace pellum::test
