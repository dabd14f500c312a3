// The plan and change cards' state and the set-up steps' state through the host: a plan's
// card with its collections, fields and state, and each planned collection's set-up choices,
// which take changes until the plan is decided.
#include "tests/features/assistant/AssistantHostFixture.h"

namespace pellum::assistant::test {
namespace assistant_plan_cards_state_test {

using namespace assistant_host_fixture;
using AssistantPlanCardsStateTest = AssistantHostTest;

TEST_F(AssistantPlanCardsStateTest, APlanShowsItsCollectionsWithTheirFieldsAndItsState)
{
    auto plan = std::make_shared<CollectionPlan>();
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Customer orders"),
                             QStringLiteral("One order a customer places.\nAdd when: they ask for goods."), std::nullopt);
    ParsedFieldSpec customer;
    customer.name = QStringLiteral("Customer");
    customer.type = collection::FieldType::text;
    customer.primary = true;
    customer.raw = Json::object();
    orders.addField(customer);
    ParsedFieldSpec amount;
    amount.name = QStringLiteral("Amount");
    amount.type = collection::FieldType::number;
    amount.raw = Json::object();
    orders.addField(amount);
    plan->collections.push_back(orders);
    plan->collections.push_back(PlannedCollection(QStringLiteral("p2"), QStringLiteral("Payments"), QStringLiteral("A payment."),
                                                  std::nullopt));

    showPlan(plan, QStringLiteral("Two collections from your order chats."));

    const AssistantRow* planRow = nullptr;
    bool messageShown = false;
    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind == QLatin1String("plan"))
            planRow = &row;
        messageShown = messageShown || (row.kind == QLatin1String("text") && row.text.contains(QLatin1String("order chats")));
    }
    EXPECT_TRUE(messageShown) << "the plan's message shows above it";
    ASSERT_NE(planRow, nullptr);
    EXPECT_EQ(planRow->text, QStringLiteral("varnel.collection.plan.proposed#2"));
    EXPECT_EQ(planRow->state, QStringLiteral("proposed"));
    EXPECT_TRUE(planRow->expanded);
    QStringList details;
    for (const QVariant& entry : planRow->details)
        details << entry.toMap().value(QStringLiteral("kind")).toString() + QLatin1Char(':')
                       + entry.toMap().value(QStringLiteral("text")).toString();
    // The last plan shown opens its numbered entries by itself.
    EXPECT_EQ(details, (QStringList{"entry:1. Customer orders", "note:One order a customer places.",
                                    "line:Customer · collections.field_types.text · varnel.collection.plan.primary_field",
                                    "line:Amount · collections.field_types.number",
                                    "entry:2. Payments", "note:A payment."}));
    const QVariantMap first = planRow->details.front().toMap();
    EXPECT_EQ(first.value(QStringLiteral("count")).toString(), QStringLiteral("varnel.collection.plan.fields_count#2"));
    EXPECT_TRUE(first.value(QStringLiteral("expanded")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("updated")).toString(), QString());
    // A field's line names its kind in the text table's words, under the kind's glyph.
    EXPECT_EQ(planRow->details.at(2).toMap().value(QStringLiteral("icon")).toString(), QStringLiteral("notes"));
    EXPECT_EQ(planRow->details.at(3).toMap().value(QStringLiteral("icon")).toString(), QStringLiteral("tag"));

    plan->status = CollectionPlanStatus::failed;
    plan->error = QStringLiteral("the backend refused");
    host->refresh();
    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind == QLatin1String("plan")) {
            EXPECT_EQ(row.state, QStringLiteral("failed"));
            // The backend's own words stay off the card.
            EXPECT_EQ(row.answer, QStringLiteral("varnel.collection.plan.failed"));
        }
    }
}

//! The kinds and texts of the details of the last plan card the transcript shows.
QStringList lastPlanDetails(const AssistantTranscriptModel& model)
{
    QStringList out;
    for (const AssistantRow& row : model.rows()) {
        if (row.kind != QLatin1String("plan"))
            continue;
        out.clear();
        for (const QVariant& entry : row.details)
            out << entry.toMap().value(QStringLiteral("kind")).toString() + QLatin1Char(':')
                       + entry.toMap().value(QStringLiteral("text")).toString();
    }
    return out;
}

// An entry folds and opens from its header through the controller, so it stays as the user
// left it when the transcript is built again; a changed collection carries the updated tag.
TEST_F(AssistantPlanCardsStateTest, APlanEntryFoldsAndOpensFromItsHeaderAndAChangedOneIsTaggedUpdated)
{
    auto plan = std::make_shared<CollectionPlan>();
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order."), std::nullopt);
    orders.changed = true;
    plan->collections.push_back(orders);
    plan->collections.push_back(PlannedCollection(QStringLiteral("p2"), QStringLiteral("Payments"), QStringLiteral("A payment."),
                                                  std::nullopt));
    showPlan(plan, std::nullopt);
    const QStringList open{"entry:1. Orders", "note:An order.", "entry:2. Payments", "note:A payment."};
    ASSERT_EQ(lastPlanDetails(*host->transcript()->model()), open);

    host->planCards()->toggleEntry(plan->id, QStringLiteral("p1"), true);
    host->refresh();
    EXPECT_EQ(lastPlanDetails(*host->transcript()->model()), (QStringList{"entry:1. Orders", "entry:2. Payments", "note:A payment."}));
    host->refresh();
    EXPECT_EQ(lastPlanDetails(*host->transcript()->model()), (QStringList{"entry:1. Orders", "entry:2. Payments", "note:A payment."}))
        << "a rebuild keeps the fold";
    host->planCards()->toggleEntry(plan->id, QStringLiteral("p1"), true);
    host->refresh();
    EXPECT_EQ(lastPlanDetails(*host->transcript()->model()), open);

    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind != QLatin1String("plan"))
            continue;
        EXPECT_EQ(row.details.at(0).toMap().value(QStringLiteral("updated")).toString(), QStringLiteral("varnel.collection.plan.updated"));
        EXPECT_EQ(row.details.at(2).toMap().value(QStringLiteral("updated")).toString(), QString());
    }
}

// A newer plan's entries open by themselves; an older plan's stay folded.
TEST_F(AssistantPlanCardsStateTest, OnlyTheLastPlansEntriesOpenByThemselves)
{
    auto older = std::make_shared<CollectionPlan>();
    older->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order."),
                                                   std::nullopt));
    auto newer = std::make_shared<CollectionPlan>();
    newer->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order, paid."),
                                                   std::nullopt));
    showPlan(older, std::nullopt);
    showPlan(newer, std::nullopt);
    QList<QStringList> cards;
    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind != QLatin1String("plan"))
            continue;
        QStringList details;
        for (const QVariant& entry : row.details)
            details << entry.toMap().value(QStringLiteral("text")).toString();
        cards << details;
    }
    EXPECT_EQ(cards, (QList<QStringList>{{"1. Orders"}, {"1. Orders", "An order, paid."}}));
}

// A plan that also changes an existing collection keeps that change in its proposal: its
// card under the plan opens at first and folds and opens again from its own button.
TEST_F(AssistantPlanCardsStateTest, AChangeUnderAPlansCardFoldsAndOpensFromItsButton)
{
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Payments"), QStringLiteral("A payment."),
                                                  std::nullopt));
    dorvik::varnel::CollectionEdit::Make make;
    make.collectionUid = QStringLiteral("c-clients");
    make.collectionName = QStringLiteral("Clients");
    make.rule = QStringLiteral("One client per chat.");
    const auto edit = std::make_shared<dorvik::varnel::CollectionEdit>(make);
    plan->edits.push_back(edit);
    showPlan(plan, QStringLiteral("Payments, and Clients changed."));

    const auto expanded = [&]() -> std::optional<bool> {
        for (const AssistantRow& row : host->transcript()->model()->rows())
            if (row.kind == QLatin1String("edit") && row.itemId == edit->id)
                return row.expanded;
        return std::nullopt;
    };
    ASSERT_EQ(expanded(), std::optional<bool>(true)) << "the change's card shows open under the plan";
    for (const bool open : {false, true}) {
        host->planCards()->toggleEdit(edit->id);
        host->refresh();
        EXPECT_EQ(expanded(), std::optional<bool>(open));
    }

    // A change that failed says so in the text table's words, not the check's.
    edit->status = CollectionEditStatus::failed;
    edit->error = QStringLiteral("Clients changed since: its field Amount is gone.");
    host->refresh();
    bool shown = false;
    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind == QLatin1String("edit") && row.itemId == edit->id) {
            shown = true;
            EXPECT_EQ(row.state, QStringLiteral("failed"));
            EXPECT_EQ(row.answer, QStringLiteral("varnel.collection.edit.failed"));
        }
    }
    EXPECT_TRUE(shown);
}

TEST_F(AssistantPlanCardsStateTest, APlanCardShowsEachCollectionsSetUpChoicesAndTakesChangesUntilItIsDecided)
{
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Customer orders"),
                                                  QStringLiteral("An order."), std::nullopt));
    const extraction::WallClock now = extraction::systemWallClock();
    extraction::ExtractionAgent agent(QStringLiteral("org"), QStringLiteral("user"), extraction::ExtractionAgent::Make{}, now);
    agent = extraction::AutopilotEdits::turnOff(
        extraction::AutopilotEdits::turnOn(agent, QStringLiteral("p1"), {}, {QStringLiteral("!g1")}, now), QStringLiteral("p1"), {});
    agent = extraction::AutopilotEdits::withCatchUp(agent, QStringLiteral("p1"), {}, {QStringLiteral("!g1")}, 100, now);
    VarnelSetup::Make make;
    make.collections = {plan->collections.front().toCollection(std::nullopt, QStringLiteral("org"))};
    make.groups = {QStringLiteral("!g1")};
    make.media[QStringLiteral("p1")] = collection::MediaPolicy{}.copyWith(false, false, true);
    make.fresh = {QStringLiteral("p1")};
    make.keep = std::map<QString, bool>{{QStringLiteral("p1"), false}};
    const VarnelSetupPtr setup = VarnelSetup::make(agent, std::move(make));
    controller->setPlanSetup(plan->id, setup);

    showPlan(plan, std::nullopt);

    const auto shownSetup = [&]() -> QVariantMap {
        for (const AssistantRow& row : host->transcript()->model()->rows()) {
            if (row.kind != QLatin1String("plan"))
                continue;
            for (const QVariant& entry : row.details)
                if (entry.toMap().value(QStringLiteral("kind")) == QLatin1String("setup"))
                    return entry.toMap();
        }
        return {};
    };
    const auto selected = [](const QVariantMap& entry, const char* part) {
        QStringList out;
        for (const QVariant& choice : entry.value(QString::fromLatin1(part)).toList())
            if (choice.toMap().value(QStringLiteral("selected")).toBool())
                out << choice.toMap().value(QStringLiteral("value")).toString();
        return out;
    };
    QVariantMap entry = shownSetup();
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("Customer orders"));
    EXPECT_TRUE(entry.value(QStringLiteral("editable")).toBool());
    EXPECT_EQ(selected(entry, "chats"), QStringList{QStringLiteral("all")});
    EXPECT_EQ(selected(entry, "reads"), QStringList{QStringLiteral("100")});
    EXPECT_EQ(selected(entry, "files"), QStringList{QStringLiteral("pdf")});
    EXPECT_FALSE(entry.value(QStringLiteral("keep")).toBool());

    host->setup()->setPlanChats(plan->id, QStringLiteral("p1"), QStringLiteral("groups"));
    host->setup()->setPlanFirstRead(plan->id, QStringLiteral("p1"), 500);
    host->setup()->setPlanFiles(plan->id, QStringLiteral("p1"), QStringLiteral("image"), true);
    host->setup()->setPlanKeep(plan->id, QStringLiteral("p1"), true);
    // What the card does not offer changes nothing.
    host->setup()->setPlanChats(plan->id, QStringLiteral("p1"), QStringLiteral("selected"));
    host->setup()->setPlanFirstRead(plan->id, QStringLiteral("p1"), 77);
    host->setup()->setPlanFiles(plan->id, QStringLiteral("p1"), QStringLiteral("video"), true);
    host->setup()->setPlanKeep(plan->id, QStringLiteral("elsewhere"), true);
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).rule(), extraction::ExtractionWatchRule::groups);
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).catchUp(), 500);
    EXPECT_EQ(setup->media.at(QStringLiteral("p1")), (collection::MediaPolicy{}.copyWith(false, true, true)));
    EXPECT_TRUE(setup->keeps(QStringLiteral("p1")));
    entry = shownSetup();
    EXPECT_EQ(selected(entry, "chats"), QStringList{QStringLiteral("groups")});
    EXPECT_EQ(selected(entry, "reads"), QStringList{QStringLiteral("500")});
    EXPECT_EQ(selected(entry, "files"), (QStringList{QStringLiteral("image"), QStringLiteral("pdf")}));

    // Once decided, the card's choices stay as they were.
    plan->status = CollectionPlanStatus::created;
    host->refresh();
    entry = shownSetup();
    EXPECT_FALSE(entry.value(QStringLiteral("editable")).toBool());
    // Only what was chosen shows on a decided plan.
    EXPECT_EQ(entry.value(QStringLiteral("chats")).toList().size(), 1);
    EXPECT_EQ(selected(entry, "chats"), QStringList{QStringLiteral("groups")});
    EXPECT_EQ(entry.value(QStringLiteral("files")).toList().size(), 2);
    host->setup()->setPlanKeep(plan->id, QStringLiteral("p1"), false);
    host->setup()->setPlanChats(plan->id, QStringLiteral("p1"), QStringLiteral("all"));
    EXPECT_TRUE(setup->keeps(QStringLiteral("p1")));
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).rule(), extraction::ExtractionWatchRule::groups);
}

} // namespace assistant_plan_cards_state_test
} // namespace pellum::assistant::test
