// The plan and change cards' state and the set-up steps' state through the host: a plan's
// card with its collections, fields and state, and each planned collection's set-up choices,
// which take changes until the plan is decided; the rows of a change beside what it
// replaces, and a planned field's tags and option chips.
#include "services/dorvik/varnel/VarnelTool.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"

namespace pellum::assistant::test {
namespace assistant_plan_cards_state_test {

using namespace assistant_host_fixture;
using AssistantPlanCardsStateTest = AssistantHostTest;

// The plan is built by hand, shown through the host and then read back from the transcript model's
// rows: first as proposed with two collections, then again after the same plan object is marked
// failed.
TEST_F(AssistantPlanCardsStateTest, APlanShowsItsCollectionsWithTheirFieldsAndItsState)
{
    // The test keeps a shared pointer to the plan it shows, so writing to the plan later and
    // refreshing the host is enough to change the card; the plan is not shown a second time.
    auto plan = std::make_shared<CollectionPlan>();
    // The description holds a line break, and the note detail checked below must carry it
    // unchanged as one entry rather than two.
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Customer orders"),
                             QStringLiteral("One order a customer places.\nAdd when: they ask for goods."), std::nullopt);
    ParsedFieldSpec customer;
    customer.name = QStringLiteral("Customer");
    customer.type = collection::FieldType::text;
    // This flag gives the Customer row its single tag. Amount leaves it unset and is expected to
    // have no tags.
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

    // planRow points into the list the model owns, so it is read before the next host->refresh()
    // rebuilds the rows. After that refresh the loop looks the row up again instead of reusing the
    // pointer.
    const AssistantRow* planRow = nullptr;
    bool messageShown = false;
    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind == QLatin1String("plan"))
            planRow = &row;
        messageShown = messageShown || (row.kind == QLatin1String("text") && row.text.contains(QLatin1String("order chats")));
    }
    EXPECT_TRUE(messageShown) << "the plan's message shows above it";
    ASSERT_NE(planRow, nullptr);
    // In this host a text comes out as its key, and a counted text as the key, a # and the count.
    // Two planned collections therefore give the suffix #2, with no dependence on the wording of a
    // language.
    EXPECT_EQ(planRow->text, QStringLiteral("varnel.collection.plan.proposed#2"));
    EXPECT_EQ(planRow->state, QStringLiteral("proposed"));
    EXPECT_TRUE(planRow->expanded);
    QStringList details;
    for (const QVariant& entry : planRow->details)
        details << entry.toMap().value(QStringLiteral("kind")).toString() + QLatin1Char(':')
                       + entry.toMap().value(QStringLiteral("text")).toString();
    // The last plan shown opens its numbered entries by itself.
    EXPECT_EQ(details, (QStringList{"entry:1. Customer orders", "section:varnel.collection.plan.rule_section",
                                    "note:One order a customer places.\nAdd when: they ask for goods.",
                                    "section:varnel.collection.plan.fields_section", "field:Customer", "field:Amount",
                                    "entry:2. Payments", "section:varnel.collection.plan.rule_section", "note:A payment."}));
    // The positions used from here on follow the list just compared: 0 is the header of Customer
    // orders, 1 and 2 its rule section and note, 3 the fields section, 4 Customer and 5 Amount. A
    // new kind of detail before the fields shifts 4 and 5.
    const QVariantMap first = planRow->details.front().toMap();
    // The header counts the collection's own fields, here Customer and Amount, so the 2 is
    // unrelated to the two collections counted in the card's title.
    EXPECT_EQ(first.value(QStringLiteral("count")).toString(), QStringLiteral("varnel.collection.plan.fields_count#2"));
    EXPECT_TRUE(first.value(QStringLiteral("expanded")).toBool());
    // The updated text is empty because this collection was not marked as changed; the next test
    // covers the marked case.
    EXPECT_EQ(first.value(QStringLiteral("updated")).toString(), QString());
    // A field's row names its kind in the text table's words, under the kind's glyph; the
    // primary one carries the primary tag.
    const QVariantMap customerRow = planRow->details.at(4).toMap();
    EXPECT_EQ(customerRow.value(QStringLiteral("icon")).toString(), QStringLiteral("notes"));
    EXPECT_EQ(customerRow.value(QStringLiteral("kindLabel")).toString(), QStringLiteral("collections.field_types.text"));
    // The size is asserted, not just expected, because the next check takes element 0 of the list
    // and must not run on an empty one.
    ASSERT_EQ(customerRow.value(QStringLiteral("tags")).toList().size(), 1);
    EXPECT_EQ(customerRow.value(QStringLiteral("tags")).toList()[0].toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("varnel.collection.plan.primary_field"));
    EXPECT_EQ(planRow->details.at(5).toMap().value(QStringLiteral("icon")).toString(), QStringLiteral("tag"));
    EXPECT_TRUE(planRow->details.at(5).toMap().value(QStringLiteral("tags")).toList().isEmpty());

    // Status and error are written straight to the shared plan. The card picks them up at the
    // refresh: the state becomes failed, while the error text must not turn up in the row's
    // answer.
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
        // The list starts anew at each plan row, so what is left at the end belongs to the last
        // plan. A transcript without a plan row gives an empty list.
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
    // The first collection is marked as changed and the second is not, so one card covers both the
    // folding of a single entry and the presence and absence of the updated tag.
    auto plan = std::make_shared<CollectionPlan>();
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order."), std::nullopt);
    // The mark is set before push_back because the plan stores its own copy of the collection;
    // setting it on the local afterwards would not reach the card.
    orders.changed = true;
    plan->collections.push_back(orders);
    plan->collections.push_back(PlannedCollection(QStringLiteral("p2"), QStringLiteral("Payments"), QStringLiteral("A payment."),
                                                  std::nullopt));
    showPlan(plan, std::nullopt);
    const QString rule = QStringLiteral("section:varnel.collection.plan.rule_section");
    const QStringList open{"entry:1. Orders", rule, "note:An order.", "entry:2. Payments", rule, "note:A payment."};
    // Both entries must be open to begin with, since the toggles below flip whatever state they
    // find. Without this start, the folded and open lists would be compared in the wrong order.
    ASSERT_EQ(lastPlanDetails(*host->transcript()->model()), open);

    // A folded entry keeps its header and loses its rule section and note, so the six details come
    // down to four while Payments stays as it was.
    const QStringList folded{"entry:1. Orders", "entry:2. Payments", rule, "note:A payment."};
    // The same arguments fold the entry here and open it again further down, so the final true is
    // not the state being asked for. The call flips the entry's state, and the refresh after it
    // makes the rows show the result.
    host->planCards()->toggleEntry(plan->id, QStringLiteral("p1"), true);
    host->refresh();
    EXPECT_EQ(lastPlanDetails(*host->transcript()->model()), folded);
    host->refresh();
    EXPECT_EQ(lastPlanDetails(*host->transcript()->model()), folded) << "a rebuild keeps the fold";
    host->planCards()->toggleEntry(plan->id, QStringLiteral("p1"), true);
    host->refresh();
    EXPECT_EQ(lastPlanDetails(*host->transcript()->model()), open);

    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind != QLatin1String("plan"))
            continue;
        EXPECT_EQ(row.details.at(0).toMap().value(QStringLiteral("updated")).toString(), QStringLiteral("varnel.collection.plan.updated"));
        // Orders is open again at this point, so its header, section and note take 0 to 2 and the
        // Payments header stands at 3. With Orders folded that header would be at 1.
        EXPECT_EQ(row.details.at(3).toMap().value(QStringLiteral("updated")).toString(), QString());
    }
}

// A newer plan's entries open by themselves; an older plan's stay folded.
TEST_F(AssistantPlanCardsStateTest, OnlyTheLastPlansEntriesOpenByThemselves)
{
    // Both plans use the uid p1 for their collection. The two cards can differ only if an entry's
    // open state depends on the plan as well as on the collection's uid.
    auto older = std::make_shared<CollectionPlan>();
    older->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order."),
                                                   std::nullopt));
    auto newer = std::make_shared<CollectionPlan>();
    newer->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order, paid."),
                                                   std::nullopt));
    // The order of these two calls decides the outcome: the plan shown second is the last one and
    // opens its entry.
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
    // The older card is down to its header, while the newer one has its header, the rule section's
    // title and the rule. The rules also differ in wording, so the text proves which plan the open
    // card belongs to.
    EXPECT_EQ(cards, (QList<QStringList>{{"1. Orders"}, {"1. Orders", "varnel.collection.plan.rule_section", "An order, paid."}}));
}

// A plan that also changes an existing collection keeps that change in its proposal: its
// card under the plan opens at first and folds and opens again from its own button.
TEST_F(AssistantPlanCardsStateTest, AChangeUnderAPlansCardFoldsAndOpensFromItsButton)
{
    // The plan holds one new collection and, in its edits, one change to a collection that exists
    // already. The change gets a row of its own of the kind edit, which is found by the change's
    // id.
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Payments"), QStringLiteral("A payment."),
                                                  std::nullopt));
    dorvik::varnel::CollectionEdit::Make make;
    make.collectionUid = QStringLiteral("c-clients");
    make.collectionName = QStringLiteral("Clients");
    make.rule = QStringLiteral("One client per chat.");
    // The plan and the test share this object, so the status and error set near the end of the
    // test show on the card after a refresh.
    const auto edit = std::make_shared<dorvik::varnel::CollectionEdit>(make);
    plan->edits.push_back(edit);
    showPlan(plan, QStringLiteral("Payments, and Clients changed."));

    // The answer is optional so that a missing card is told apart from a folded one: no row gives
    // nullopt, a folded card gives false. A plain bool would let a vanished card pass as folded.
    const auto expanded = [&]() -> std::optional<bool> {
        for (const AssistantRow& row : host->transcript()->model()->rows())
            if (row.kind == QLatin1String("edit") && row.itemId == edit->id)
                return row.expanded;
        return std::nullopt;
    };
    ASSERT_EQ(expanded(), std::optional<bool>(true)) << "the change's card shows open under the plan";
    // The card starts open, so the first toggle must give false and the second true. Swapping the
    // two values would fail on the first pass.
    for (const bool open : {false, true}) {
        host->planCards()->toggleEdit(edit->id);
        host->refresh();
        EXPECT_EQ(expanded(), std::optional<bool>(open));
    }

    // A change that failed says so in the text table's words, not the check's.
    edit->status = CollectionEditStatus::failed;
    edit->error = QStringLiteral("Clients changed since: its field Amount is gone.");
    host->refresh();
    // The checks sit inside a loop that may match no row. This flag makes the test fail if the
    // change's card has gone instead of passing with nothing compared.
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

// One set-up is attached to a plan and followed through three stages: as first drawn, after
// choices made through the steps' state, and after the plan is created. Both the card and the
// set-up object are checked, since a choice must reach both.
TEST_F(AssistantPlanCardsStateTest, APlanCardShowsEachCollectionsFilesAndChatsAndTakesChangesUntilItIsDecided)
{
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Customer orders"),
                                                  QStringLiteral("An order."), std::nullopt));
    const extraction::WallClock now = extraction::systemWallClock();
    extraction::ExtractionAgent agent(QStringLiteral("org"), QStringLiteral("user"), extraction::ExtractionAgent::Make{}, now);
    // The calls run from the inside out: watching is first turned on for p1 with the group !g1 and
    // then turned off. The uid p1 is the thread through the agent, the media policies, the fresh
    // list and the keep map.
    agent = extraction::AutopilotEdits::turnOff(
        extraction::AutopilotEdits::turnOn(agent, QStringLiteral("p1"), {}, {QStringLiteral("!g1")}, now), QStringLiteral("p1"), {});
    // The agent gets a catch-up, and the set-up further down a keep value, so the later check that
    // the chats card is unframed is made with both of them present.
    agent = extraction::AutopilotEdits::withCatchUp(agent, QStringLiteral("p1"), {}, {QStringLiteral("!g1")}, 100, now);
    VarnelSetup::Make make;
    make.collections = {plan->collections.front().toCollection(std::nullopt, QStringLiteral("org"))};
    make.groups = {QStringLiteral("!g1")};
    // The checks below show the positions: the second argument is image and the third is pdf. With
    // false, false, true the files card starts with pdf alone switched on.
    make.media[QStringLiteral("p1")] = collection::MediaPolicy{}.copyWith(false, false, true);
    make.fresh = {QStringLiteral("p1")};
    make.keep = std::map<QString, bool>{{QStringLiteral("p1"), false}};
    // The set-up takes over the contents of make, which must not be read after this line. The
    // pointer is kept so the test can look at the choices directly as well as through the card.
    const VarnelSetupPtr setup = VarnelSetup::make(agent, std::move(make));
    // The set-up is tied to the plan by its id and put in place before the plan is shown, so the
    // first drawing of the card already includes it.
    controller->setPlanSetup(plan->id, setup);

    showPlan(plan, std::nullopt);

    // Returns a copy of the first set-up detail found on a plan card, or an empty map if there is
    // none. Being a copy, it does not follow later choices and has to be fetched again after each
    // change.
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
    // The chats card's rule chip, and the files card's toggles that are on.
    const auto rule = [](const QVariantMap& entry) {
        for (const QVariant& section : entry.value(QStringLiteral("chats")).toMap().value(QStringLiteral("sections")).toList())
            for (const QVariant& chip : section.toMap().value(QStringLiteral("chips")).toList())
                if (chip.toMap().value(QStringLiteral("id")) == QLatin1String("rule"))
                    return chip.toMap().value(QStringLiteral("label")).toString();
        return QString();
    };
    // The kinds come out in the order the card lists its toggles, without sorting. The later
    // comparison therefore also fixes that image stands before pdf.
    const auto filesOn = [](const QVariantMap& entry) {
        QStringList out;
        for (const QVariant& section : entry.value(QStringLiteral("files")).toMap().value(QStringLiteral("sections")).toList())
            for (const QVariant& toggle : section.toMap().value(QStringLiteral("toggles")).toList())
                if (toggle.toMap().value(QStringLiteral("on")).toBool())
                    out << toggle.toMap().value(QStringLiteral("kind")).toString();
        return out;
    };
    QVariantMap entry = shownSetup();
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("Customer orders"));
    EXPECT_TRUE(entry.value(QStringLiteral("editable")).toBool());
    const QString key = entry.value(QStringLiteral("key")).toString();
    // This key is how the steps' state finds the set-up a choice is meant for. For a plan it is
    // the word plan, a colon and the plan's id, and each call to choose and setMedia below passes
    // it back.
    EXPECT_EQ(key, QStringLiteral("plan:") + plan->id);
    // Without frame: no catch-up chip and no keep switch on a plan's entry.
    EXPECT_FALSE(entry.value(QStringLiteral("chats")).toMap().value(QStringLiteral("framed")).toBool());
    EXPECT_EQ(rule(entry), QStringLiteral("collections.autopilot.all_chats"));
    EXPECT_EQ(filesOn(entry), QStringList{QStringLiteral("pdf")});

    AssistantSetupStepsState& steps = *host->setupSteps();
    steps.choose(key, QStringLiteral("p1"), QStringLiteral("rule"), QStringLiteral("groups"));
    steps.setMedia(key, QStringLiteral("p1"), QStringLiteral("image"), true);
    // What the card does not offer changes nothing.
    steps.choose(key, QStringLiteral("p1"), QStringLiteral("rule"), QStringLiteral("everyone"));
    steps.setMedia(key, QStringLiteral("p1"), QStringLiteral("video"), true);
    // This uid is not among the plan's collections, so the call must leave the policy of p1 alone
    // as well.
    steps.setMedia(key, QStringLiteral("elsewhere"), QStringLiteral("audio"), true);
    // The set-up object holds the new choices as soon as the calls return, so it is checked before
    // any waiting. The card catches up later, which is why the test then spins until two file
    // kinds are on.
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).rule(), extraction::ExtractionWatchRule::groups);
    EXPECT_EQ(setup->media.at(QStringLiteral("p1")), (collection::MediaPolicy{}.copyWith(false, true, true)));
    // The set-up's own notice draws the plan again.
    ::pellum::test::spinUntil([&] { return filesOn(shownSetup()).size() == 2; });
    // The earlier entry is a copy from before the choices, so it is fetched anew once the wait is
    // over.
    entry = shownSetup();
    EXPECT_EQ(rule(entry), QStringLiteral("collections.autopilot.group_chats"));
    EXPECT_EQ(filesOn(entry), (QStringList{QStringLiteral("image"), QStringLiteral("pdf")}));

    // Once decided, the card's choices stay as they were.
    plan->status = CollectionPlanStatus::created;
    // The status was written directly to the plan, so the test asks for the rebuild itself, unlike
    // the set-up's change above, which brings its own redraw.
    host->refresh();
    entry = shownSetup();
    EXPECT_FALSE(entry.value(QStringLiteral("editable")).toBool());
    // Both calls ask for the opposite of what is set, all instead of groups and image off instead
    // of on. If either went through after the decision, the two checks that follow would show it.
    steps.choose(key, QStringLiteral("p1"), QStringLiteral("rule"), QStringLiteral("all"));
    steps.setMedia(key, QStringLiteral("p1"), QStringLiteral("image"), false);
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).rule(), extraction::ExtractionWatchRule::groups);
    EXPECT_TRUE(setup->media.at(QStringLiteral("p1")).image);
}

} // namespace assistant_plan_cards_state_test
} // namespace pellum::assistant::test

namespace pellum::assistant::test {
namespace assistant_plan_cards_rows_test {

using namespace dorvik;
using namespace dorvik::varnel;
using collection::FieldType;
using dorvik::varnel::test::makeField;
using dorvik::varnel::test::ordersCollection;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;

// The expected wording comes from the same table that the state under test gets through its ports,
// so rewording a text does not break these tests, while using a different key does.
QString text(const char* key)
{
    return tableText(QString::fromLatin1(key));
}

QString plural(const char* key, qint64 count)
{
    return tablePlural(QString::fromLatin1(key), count);
}

// Returns nullptr when no field has this uid. The callers read the field's description without a
// check, so they must pass a uid that ordersCollection() really has.
collection::SchemaFieldPtr ordersField(const char* uid)
{
    const collection::Collection orders = ordersCollection();
    for (const collection::SchemaFieldPtr& field : orders.fields())
        if (field->uid() == QLatin1String(uid))
            return field;
    return nullptr;
}

// Writes each option as label, position and look with slashes between. An option with no special
// look ends in a bare slash, such as Red/0/, while a struck one reads Blue/1/removed.
QStringList optionsOf(const QVariantMap& row)
{
    QStringList out;
    for (const QVariant& option : row.value(QStringLiteral("options")).toList()) {
        const QVariantMap map = option.toMap();
        out << map.value(QStringLiteral("label")).toString() + QLatin1Char('/') + map.value(QStringLiteral("index")).toString()
                   + QLatin1Char('/') + map.value(QStringLiteral("look")).toString();
    }
    return out;
}

//! The cards' state alone, over the English text table, with the old texts' toggles kept here.
class PlanCardRowsTest : public ::testing::Test
{
protected:
    // The state reaches the outside through these callbacks alone, so the tests need no host.
    // Changes and entries report themselves as open, which puts their details into the rows, and
    // their toggles do nothing.
    PlanCardRowsTest()
    {
        AssistantPlanCardsState::Ports ports;
        ports.messages = [] { return std::vector<MessagePtr>{}; };
        ports.isEditExpanded = [](const CollectionEdit&, bool) { return true; };
        ports.toggleEdit = [](const CollectionEdit&, bool) {};
        ports.isEntryExpanded = [](const QString&, const QString&, bool) { return true; };
        ports.toggleEntry = [](const QString&, const QString&, bool) {};
        ports.planSetup = [](const QString&) { return VarnelSetupPtr(); };
        ports.setupEntry = [](const CollectionPlan&, const QString&, const VarnelSetupPtr&) { return QVariantMap{}; };
        // Old texts are the exception to the fixed answers: a key counts as open while it is in
        // shownOld, so they start closed and a test can open them through the state.
        ports.isExpanded = [this](const QString& key) { return shownOld.contains(key); };
        // remove() returns false when the key was not in the set, and then it is inserted. One
        // call therefore opens a closed text and the next closes it again.
        ports.toggleExpanded = [this](const QString& key) {
            if (!shownOld.remove(key))
                shownOld.insert(key);
        };
        // A uid missing from present yields nullopt, which stands for a collection that is not
        // loaded and makes the state fall back on the names held by the change.
        ports.collectionName = [this](const QString& uid) {
            return present.contains(uid) ? std::optional<QString>(present.value(uid)) : std::nullopt;
        };
        ports.texts = AssistantTexts{[](const QString& key) { return tableText(key); },
                                     [](const QString& key, qint64 count) { return tablePlural(key, count); },
                                     {}};
        state = std::make_unique<AssistantPlanCardsState>(std::move(ports));
    }

    // The change is handed over as the result of a tool call whose arguments are an empty object,
    // so what the rows show comes from the result.
    std::vector<AssistantRow> rowsOf(const CollectionEditPtr& edit) const
    {
        DorvikLlmToolCall call("call-1", wireName(VarnelTool::updateCollection), "{}");
        call.result = std::vector<CollectionEditPtr>{edit};
        return state->editRows(call);
    }

    // Gives the change's own card, the first row. Without rows it returns a default row, so a
    // check fails on its values instead of reading past the end.
    AssistantRow rowOf(const CollectionEditPtr& edit) const
    {
        DorvikLlmToolCall call("call-1", wireName(VarnelTool::updateCollection), "{}");
        call.result = std::vector<CollectionEditPtr>{edit};
        const std::vector<AssistantRow> rows = state->editRows(call);
        return rows.empty() ? AssistantRow() : rows.front();
    }

    // Kind and text must both match, and the first match wins. If nothing matches the result is an
    // empty map, whose values read as empty text and false.
    static QVariantMap detail(const AssistantRow& row, const char* kind, const QString& text)
    {
        for (const QVariant& entry : row.details)
            if (entry.toMap().value(QStringLiteral("kind")) == QLatin1String(kind)
                && entry.toMap().value(QStringLiteral("text")) == text)
                return entry.toMap();
        return {};
    }

    QSet<QString> shownOld;
    //! The loaded collections' present names, by uid.
    QHash<QString, QString> present;
    // Members are destroyed in reverse order, so being declared last makes the state go before
    // shownOld and present, which its ports reach through this.
    std::unique_ptr<AssistantPlanCardsState> state;
};

// One change touches the rule, the fields and the primary field at once, so a single card shows
// each kind of section. The counts of records are set on the change itself, as no records are
// loaded here.
TEST_F(PlanCardRowsTest, AChangesCardShowsEveryChangeBesideWhatItReplaces)
{
    const collection::Collection orders = ordersCollection();
    CollectionEdit::Make make;
    make.collectionUid = orders.uid();
    make.collectionName = orders.name();
    make.ruleBefore = QStringLiteral("One order a customer places.");
    make.rule = QStringLiteral("One order a customer places and pays for.");
    make.reason = QStringLiteral("Orders now also track payment.");
    const collection::SchemaFieldPtr due = makeField(FieldType::date, QStringLiteral("f-due"), orders.uid(), 9, QStringLiteral("Due date"));
    make.added = {due};
    // Colour loses Blue and gains Charcoal; Amount changes its currency.
    const collection::SchemaFieldPtr colour =
        makeField(FieldType::select, QStringLiteral("f-colour"), orders.uid(), 1, QStringLiteral("Colour"),
                  R"({"options":[{"uid":"o-red","label":"Red","value":"Red","color":"red"},)"
                  R"({"uid":"o-green","label":"Green","value":"Green","color":"emerald"},)"
                  R"({"uid":"o-charcoal","label":"Charcoal","value":"Charcoal"}]})",
                  ordersField("f-colour")->description().value_or(QString()));
    const collection::SchemaFieldPtr amount = makeField(FieldType::price, QStringLiteral("f-amount"), orders.uid(), 2, QStringLiteral("Amount"),
                                                        R"({"prefix":"USD"})", ordersField("f-amount")->description().value_or(QString()));
    // The old field goes first and the new one second. Both new fields take over the old
    // description, so the differences left to show are the options of Colour and the currency of
    // Amount.
    make.changed = {varnelFieldChange(ordersField("f-colour"), colour), varnelFieldChange(ordersField("f-amount"), amount)};
    make.removed = {ordersField("f-weight"), ordersField("f-photos")};
    make.primaryUid = due->uid();
    make.primaryName = due->name();
    const auto edit = std::make_shared<CollectionEdit>(make);
    // Photos gets a count and Weight deliberately has no entry, which later gives the two
    // different notes on removed fields.
    edit->valuesHeld[QStringLiteral("f-photos")] = 3;
    // Holders are counted by the option's uid, and o-blue is the option absent from the new Colour
    // field, so its count feeds the line on held options.
    edit->optionHolders[QStringLiteral("o-blue")] = 3;
    edit->untitled = 12;

    AssistantRow row = rowOf(edit);
    EXPECT_EQ(row.text, QStringLiteral("Orders"));
    const QString separator = text("varnel.collection.plan.list_separator");
    // The summary names the new description and then counts the fields: one added (Due date), two
    // updated (Colour and Amount) and two removed (Weight and Photos), joined by the table's own
    // separator.
    EXPECT_EQ(row.lines.value(0), QStringList({text("varnel.collection.edit.description"), plural("varnel.collection.edit.new_fields_count", 1),
                                               plural("varnel.collection.edit.updated_fields_count", 2),
                                               plural("varnel.collection.edit.removed_fields_count", 2)})
                                      .join(separator));
    QStringList kinds;
    for (const QVariant& entry : row.details)
        kinds << entry.toMap().value(QStringLiteral("kind")).toString();
    // After the reason come the sections in order: the rule, one added field, two changed fields,
    // two removed fields, and last the primary field's line with the note on untitled records. The
    // check at index 2 below relies on this order.
    EXPECT_EQ(kinds, QStringList({"reason", "section", "newText", "section", "field", "section", "change", "change", "section",
                                  "removed", "removed", "section", "line", "note"}));

    // The new description offers the old one behind its toggle, keyed by the change.
    const QVariantMap rule = row.details[2].toMap();
    EXPECT_EQ(rule.value(QStringLiteral("old")).toString(), QStringLiteral("One order a customer places."));
    EXPECT_FALSE(rule.value(QStringLiteral("open")).toBool());
    // The toggle goes through the port into shownOld. The row in hand was built before it and does
    // not change, so rowOf() has to build a new one.
    state->toggleOld(QStringLiteral("old:") + edit->id);
    row = rowOf(edit);
    EXPECT_TRUE(row.details[2].toMap().value(QStringLiteral("open")).toBool());
    EXPECT_EQ(row.details[2].toMap().value(QStringLiteral("toggleLabel")).toString(), text("varnel.collection.edit.hide_old"));

    // Old options in order, the lost one struck; the new one after them, its index going on.
    const QVariantMap colourRow = detail(row, "change", QStringLiteral("Colour"));
    // The old options are Red 0, Blue 1 and Green 2; the new field has Red, Green and Charcoal.
    // Green keeps 2 although it is now second, and Charcoal gets 3 although it is now third, so no
    // two chips share a position while the lost one is still shown.
    EXPECT_EQ(optionsOf(colourRow), QStringList({"Red/0/", "Blue/1/removed", "Green/2/", "Charcoal/3/added"}));
    EXPECT_EQ(colourRow.value(QStringLiteral("heldLine")).toString(), plural("varnel.collection.edit.removed_option_held", 3));
    // Its description did not change: no toggle.
    EXPECT_EQ(colourRow.value(QStringLiteral("newText")).toMap().value(QStringLiteral("old")).toString(), QString());
    // The old currency comes from the orders collection and the new one from the field above. Both
    // must be in the text, while the order and wording around them are left open.
    const QString setting = detail(row, "change", QStringLiteral("Amount")).value(QStringLiteral("setting")).toString();
    EXPECT_TRUE(setting.contains(QLatin1String("AED")) && setting.contains(QLatin1String("USD"))) << setting.toStdString();

    // A removed field no record holds says so in muted words; one held gives the count.
    EXPECT_EQ(detail(row, "removed", QStringLiteral("Weight")).value(QStringLiteral("note")).toString(), text("varnel.collection.edit.no_values"));
    EXPECT_FALSE(detail(row, "removed", QStringLiteral("Weight")).value(QStringLiteral("held")).toBool());
    EXPECT_EQ(detail(row, "removed", QStringLiteral("Photos")).value(QStringLiteral("note")).toString(),
              plural("varnel.collection.edit.removed_values", 3));
    EXPECT_TRUE(detail(row, "removed", QStringLiteral("Photos")).value(QStringLiteral("held")).toBool());
    EXPECT_EQ(detail(row, "note", plural("varnel.collection.edit.untitled", 12)).isEmpty(), false);
}

TEST_F(PlanCardRowsTest, ARenameAloneHasItsTitleAndNeitherSummaryNorBodyAndTheStatusLineFollowsTheChange)
{
    CollectionEdit::Make make;
    make.collectionUid = QStringLiteral("orders");
    make.collectionName = QStringLiteral("Orders");
    make.rename = QStringLiteral("Sales");
    make.ruleBefore = QStringLiteral("An order.");
    // Only white space differs: no old text to show.
    make.rule = QStringLiteral("  An order.  ");
    const auto edit = std::make_shared<CollectionEdit>(make);
    AssistantRow row = rowOf(edit);
    EXPECT_EQ(row.text, QStringLiteral("Orders → Sales"));
    // The rule is still given, so its section heading and its text make two details. The text at
    // index 1 offers nothing old, because the two versions are equal once trimmed.
    EXPECT_EQ(row.details.size(), 2);
    EXPECT_EQ(row.details.value(1).toMap().value(QStringLiteral("old")).toString(), QString());

    struct Case
    {
        CollectionEditStatus status;
        QString line;
    };
    // Proposed and applied changes have an empty status line; the other four have a text of their
    // own. The same change object is reused, and rowOf() builds its row afresh for each status.
    for (const Case& c : {Case{CollectionEditStatus::proposed, QString()}, Case{CollectionEditStatus::applying, text("varnel.collection.edit.applying")},
                          Case{CollectionEditStatus::applied, QString()}, Case{CollectionEditStatus::rejected, text("varnel.collection.edit.discarded")},
                          Case{CollectionEditStatus::changesRequested, text("varnel.collection.edit.changes_requested")},
                          Case{CollectionEditStatus::failed, text("varnel.collection.edit.failed")}}) {
        edit->status = c.status;
        // The error is set for each status, including failed, so the comparison also proves that
        // the server's words do not get into the line.
        edit->error = QStringLiteral("the server said no");
        EXPECT_EQ(rowOf(edit).answer, c.line);
    }
}

// The name on the extra card is chosen in steps: the loaded collection's present name, else the
// change's rename, else the name the change recorded. The three applied cases give Sales 2027,
// Sales and Orders in turn.
TEST_F(PlanCardRowsTest, OnlyAnAppliedChangeIsFollowedByTheCardOfItsCollectionUnderItsPresentName)
{
    struct Case
    {
        const char* name;
        CollectionEditStatus status;
        std::optional<QString> rename;
        std::optional<QString> present;
        //! The created card's name; none: no card.
        std::optional<QString> card;
    };
    const std::vector<Case> cases{
        {"proposed", CollectionEditStatus::proposed, QStringLiteral("Sales"), QStringLiteral("Orders"), std::nullopt},
        {"applying", CollectionEditStatus::applying, std::nullopt, QStringLiteral("Orders"), std::nullopt},
        {"failed", CollectionEditStatus::failed, std::nullopt, QStringLiteral("Orders"), std::nullopt},
        {"rejected", CollectionEditStatus::rejected, std::nullopt, QStringLiteral("Orders"), std::nullopt},
        {"applied, renamed since", CollectionEditStatus::applied, QStringLiteral("Sales"), QStringLiteral("Sales 2027"),
         QStringLiteral("Sales 2027")},
        {"applied, not loaded, renamed", CollectionEditStatus::applied, QStringLiteral("Sales"), std::nullopt, QStringLiteral("Sales")},
        {"applied, not loaded", CollectionEditStatus::applied, std::nullopt, std::nullopt, QStringLiteral("Orders")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionEdit::Make make;
        make.collectionUid = QStringLiteral("orders");
        make.collectionName = QStringLiteral("Orders");
        make.rename = c.rename;
        const auto edit = std::make_shared<CollectionEdit>(make);
        edit->status = c.status;
        // The fixture lives through the whole loop, so names must be cleared for each case.
        // Otherwise Sales 2027 from the first applied case would still count as loaded in the two
        // cases after it.
        present.clear();
        if (c.present)
            present.insert(QStringLiteral("orders"), *c.present);
        const std::vector<AssistantRow> rows = rowsOf(edit);
        // The size is asserted because rows[1] is read below. A mismatch ends the whole test, and
        // the trace above names the case that caused it.
        ASSERT_EQ(rows.size(), c.card ? 2U : 1U);
        EXPECT_EQ(rows[0].kind, QStringLiteral("edit"));
        if (!c.card)
            continue;
        EXPECT_EQ(rows[1].kind, QStringLiteral("created"));
        EXPECT_EQ(rows[1].text, *c.card);
        // The extra card carries the collection's uid, not the id of the change, so it refers to
        // the collection itself.
        EXPECT_EQ(rows[1].itemId, QStringLiteral("orders"));
    }
}

TEST_F(PlanCardRowsTest, APlannedFieldShowsItsTagsAndOptionsAndThePrimaryNamedInAnyCase)
{
    auto plan = std::make_shared<CollectionPlan>();
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Orders"), QStringLiteral("An order."), std::nullopt);
    // The primary field is given by name and in lower case, while the field is called Reference.
    // The primary tag below appears only if the two are matched without regard to case.
    orders.primaryName = QStringLiteral("reference");
    orders.fields = {makeField(FieldType::text, QStringLiteral("f-ref"), QStringLiteral("p1"), 0, QStringLiteral("Reference"), R"({"unique":true})", QString()),
                     makeField(FieldType::number, QStringLiteral("f-weight"), QStringLiteral("p1"), 1, QStringLiteral("Weight"), R"({"suffix":"kg"})"),
                     makeField(FieldType::select, QStringLiteral("f-colour"), QStringLiteral("p1"), 2, QStringLiteral("Colour"),
                               R"({"options":[{"uid":"o1","label":"Red","value":"Red","color":"nocolour"},{"uid":"o2","label":"Blue","value":"Blue"}]})"),
                     makeField(FieldType::select, QStringLiteral("f-empty"), QStringLiteral("p1"), 3, QStringLiteral("Size"), "{}")};
    plan->collections.push_back(orders);
    // Entries report themselves as open through the ports, so the plan's row already contains the
    // field details that the checks look up.
    const std::vector<AssistantRow> rows = state->planRows(*plan, true);
    ASSERT_FALSE(rows.empty());
    // An accented tag gets a star after its label, so one list comparison covers the labels, their
    // order and which of them stand out.
    const auto tagsOf = [](const QVariantMap& row) {
        QStringList out;
        for (const QVariant& tag : row.value(QStringLiteral("tags")).toList())
            out << tag.toMap().value(QStringLiteral("label")).toString() + (tag.toMap().value(QStringLiteral("accent")).toBool() ? "*" : "");
        return out;
    };
    const QVariantMap reference = detail(rows[0], "field", QStringLiteral("Reference"));
    EXPECT_EQ(tagsOf(reference), QStringList({text("varnel.collection.plan.primary_field") + "*", text("varnel.collection.plan.unique_field") + "*"}));
    EXPECT_EQ(reference.value(QStringLiteral("description")).toString(), QString());
    // The table's unit text has {} where the unit goes, so the expected label is that text with kg
    // filled in. It has no star: the unit tag is plain, unlike primary and unique.
    EXPECT_EQ(tagsOf(detail(rows[0], "field", QStringLiteral("Weight"))),
              QStringList{text("varnel.collection.plan.unit").replace(QStringLiteral("{}"), QStringLiteral("kg"))});
    // Options keep their position, which colours those without a colour of their own.
    EXPECT_EQ(optionsOf(detail(rows[0], "field", QStringLiteral("Colour"))), QStringList({"Red/0/", "Blue/1/"}));
    // A select field with empty settings has neither options nor tags, and both lists must come
    // out empty. The field's own row is still expected to be there.
    EXPECT_TRUE(detail(rows[0], "field", QStringLiteral("Size")).value(QStringLiteral("options")).toList().isEmpty());
    EXPECT_TRUE(detail(rows[0], "field", QStringLiteral("Size")).value(QStringLiteral("tags")).toList().isEmpty());
}

} // namespace assistant_plan_cards_rows_test
} // namespace pellum::assistant::test
