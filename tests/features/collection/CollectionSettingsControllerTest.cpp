// The settings navigator's history: where it starts, what back, replace and drafts do,
// the copies it hands out, and the add-field pick.
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/create/CreateCollectionFormState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "tests/features/collection/ScopeFixture.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {
namespace collection_settings_controller_test {

using namespace collection;
using Kind = CollectionStep::Kind;

// Drives the settings navigator's moves and reads back the history, the notifications and the
// titles. The kinds helper flattens the history to its kinds, root first, so one expectation
// compares a whole stack. The first tests need a controller alone. The field-pick tests also open
// a collection through the scope fixture, because a picked field takes its index and its
// collection from there, and they wait until the scope has that collection before they pick.
std::vector<Kind> kinds(const CollectionSettingsController& controller)
{
    std::vector<Kind> out;
    for (const CollectionStep& step : controller.historyStack())
        out.push_back(step.kind());
    return out;
}

TEST(CollectionSettingsControllerTest, BackAlwaysLeadsToTheSettingsRoot)
{
    // Starting on a step other than the settings puts the settings root beneath it, so one back is
    // possible at once. Starting on the settings adds no second root, as the count of 1 below
    // shows.
    CollectionSettingsController filter{CollectionStep(Kind::filter)};
    EXPECT_EQ(kinds(filter), (std::vector<Kind>{Kind::settings, Kind::filter}));
    EXPECT_TRUE(filter.canPop());
    filter.navigateBack();
    EXPECT_EQ(kinds(filter), std::vector<Kind>{Kind::settings});

    CollectionSettingsController root{CollectionStep(Kind::settings)};
    EXPECT_EQ(root.count(), 1);
    EXPECT_FALSE(root.canPop());
}

TEST(CollectionSettingsControllerTest, BackOnOneStepChangesNothingAndSendsNothing)
{
    CollectionSettingsController controller;
    // The spy is attached after construction, so it counts moves alone. Its count is read with no
    // event loop turn in between, so the signal has to be emitted inside the move.
    QSignalSpy changed(&controller, &CollectionSettingsController::historyChanged);
    controller.navigateBack();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(controller.count(), 1);
    controller.navigateTo(CollectionStep(Kind::layout));
    EXPECT_EQ(changed.count(), 1) << "moves notify within the move";
    EXPECT_EQ(controller.current().kind(), Kind::layout);
}

TEST(CollectionSettingsControllerTest, ReplaceTakesTheLastEntrysPlace)
{
    CollectionSettingsController root;
    root.navigateReplace(CollectionStep(Kind::fields));
    EXPECT_EQ(kinds(root), std::vector<Kind>{Kind::fields}) << "on one step the root itself is replaced";

    CollectionSettingsController filter{CollectionStep(Kind::filter)};
    QSignalSpy changed(&filter, &CollectionSettingsController::historyChanged);
    // Replace swaps filter for filterConfig and leaves the settings under it: two steps before,
    // two after, one notification. A push would leave filter in between, and the back below would
    // land there.
    filter.navigateReplace(CollectionStep::filterConfig(nullptr));
    EXPECT_EQ(kinds(filter), (std::vector<Kind>{Kind::settings, Kind::filterConfig}));
    EXPECT_EQ(changed.count(), 1);
    filter.navigateBack();
    EXPECT_EQ(filter.current().kind(), Kind::settings) << "back from a new filter returns to the settings";
}

TEST(CollectionSettingsControllerTest, ADraftChangesTheCurrentStepWithoutANotification)
{
    // Both fields have the same collection and index but are separate objects, so the pointer
    // comparisons below tell which of them a step holds.
    const SchemaFieldPtr first = SchemaField::create(FieldType::text, QStringLiteral("c1"), 0);
    const SchemaFieldPtr edited = SchemaField::create(FieldType::number, QStringLiteral("c1"), 0);
    CollectionSettingsController controller;
    controller.navigateTo(CollectionStep::editField(first));
    const std::vector<CollectionStep> before = controller.historyStack();
    QSignalSpy changed(&controller, &CollectionSettingsController::historyChanged);
    controller.updateCurrentDraft(CollectionStep::editField(edited));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(controller.current().field(), edited);
    EXPECT_EQ(before.back().field(), first) << "a copy taken before keeps what it had";

    controller.navigateTo(CollectionStep(Kind::layout));
    EXPECT_EQ(before.size(), 2u) << "later moves do not reach a copy";
}

TEST(CollectionSettingsControllerTest, TitlesAndNamesOfTheSteps)
{
    CollectionSettingsController controller;
    // Nine known names go on top of the root and the unknown one adds nothing, hence ten steps.
    // The indexes below follow this order: 0 is the root, 3 allFields, 4 recordId, 7 export and 9
    // aiAutopilot.
    for (const char* name : {"layout", "fields", "allFields", "recordId", "visibility", "shareFormat", "export",
                             "filter", "aiAutopilot"})
        controller.navigateToNamed(QString::fromLatin1(name));
    controller.navigateToNamed(QStringLiteral("nothing like it"));
    EXPECT_EQ(controller.count(), 10);
    EXPECT_EQ(controller.titleAt(0), QStringLiteral("collections.settings_menu.settings"));
    EXPECT_EQ(controller.titleAt(3), QStringLiteral("collections.settings_menu.fields"));
    EXPECT_EQ(controller.titleAt(4), QStringLiteral("Record ID"));
    EXPECT_EQ(controller.titleAt(7), QStringLiteral("collections.settings_menu.export.title"));
    EXPECT_EQ(controller.titleAt(9), QStringLiteral("collections.autopilot.title"));
    EXPECT_EQ(controller.nameAt(4), QStringLiteral("recordId"));

    // Restart drops the ten steps. A known name gives the root with that step on it, an unknown
    // one the root alone.
    controller.restart(QStringLiteral("allFields"));
    EXPECT_EQ(kinds(controller), (std::vector<Kind>{Kind::settings, Kind::allFields}));
    controller.restart(QStringLiteral("unknown"));
    EXPECT_EQ(kinds(controller), std::vector<Kind>{Kind::settings});
}

class FieldPickTest : public ScopeTest
{
};

TEST_F(FieldPickTest, APickedKindBecomesAFieldAtTheEndOfTheCollectionsFields)
{
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return scope->hasCollection(); }));
    const int fields = scope->fieldCount();
    ASSERT_GT(fields, 0);
    CollectionSettingsController controller{CollectionStep(Kind::allFields)};
    // The stack starts as settings and allFields, and each of the three picks in this test pushes
    // one editor step, which makes the count of 5 at the end.
    controller.pickFieldKind(scope.get(), int(FieldType::text), QStringLiteral("email"));
    ASSERT_EQ(controller.current().kind(), Kind::editField);
    const SchemaFieldPtr field = controller.current().field();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->type(), FieldType::text);
    EXPECT_EQ(field->index(), fields);
    EXPECT_EQ(field->collection(), QStringLiteral("c1"));
    const auto* email = dynamic_cast<const TextSchemaField*>(field.get());
    ASSERT_TRUE(email);
    EXPECT_TRUE(email->isEmail());

    controller.pickFieldKind(scope.get(), int(FieldType::text), QStringLiteral("url"));
    // The raw pointer outlives the temporary because the current step in the history still holds
    // the field.
    const auto* url = dynamic_cast<const TextSchemaField*>(controller.current().field().get());
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isUrl());
    controller.pickFieldKind(scope.get(), int(FieldType::text), QString());
    const auto* plain = dynamic_cast<const TextSchemaField*>(controller.current().field().get());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isEmail() || plain->isUrl());
    EXPECT_EQ(controller.count(), 5);
}

TEST_F(FieldPickTest, ANewFieldGoesAfterTheHighestIndexAndTheSearchIsNotTrimmed)
{
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return scope->hasCollection(); }));
    // Starting at -1 makes the first field of an empty collection get index 0. With indexes 0, 1
    // and 4 the new field would get 5, where the field count would give 3.
    int highest = -1;
    for (const SchemaFieldPtr& f : scope->collection().fields())
        highest = std::max(highest, f->index());
    CollectionSettingsController controller;
    controller.pickFieldKind(scope.get(), int(FieldType::number), QString());
    ASSERT_TRUE(controller.current().field());
    EXPECT_EQ(controller.current().field()->index(), highest + 1);

    controller.editFieldOf(scope.get(), field(2)->uid());
    EXPECT_EQ(controller.current().field(), scope->collection().fields()[2]);
    const int steps = controller.count();
    // An unknown uid opens no editor and leaves the history as it was.
    controller.editFieldOf(scope.get(), QStringLiteral("no such field"));
    EXPECT_EQ(controller.count(), steps);

    // The second argument stands in for the translation: it keeps the part of a key after its last
    // dot, so a key ending in ".email" is labelled "email". The search therefore runs on labels,
    // not on whole keys, and ignores case, as EMAIL shows.
    const auto labels = [](const QString& search) {
        QStringList out;
        for (const QVariant& entry : fieldKindEntries(search, [](QString key) { return key.section('.', -1); }))
            out << entry.value<FieldKindEntry>().label;
        return out;
    };
    EXPECT_EQ(labels(QString()).size(), 14);
    EXPECT_TRUE(labels(QStringLiteral(" text")).isEmpty()) << "a leading blank is part of the search";
    EXPECT_EQ(labels(QStringLiteral("EMAIL")), QStringList{QStringLiteral("email")});
    for (const QString& label : labels(QStringLiteral("e")))
        EXPECT_TRUE(label.contains(QLatin1Char('e'), Qt::CaseInsensitive)) << label.toStdString();
}

} // namespace collection_settings_controller_test
} // namespace pellum::test
