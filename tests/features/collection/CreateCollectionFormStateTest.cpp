#include "features/collection/create/CreateCollectionFormState.h"

#include "core/errors/Errors.h"
#include "features/collection/create/CollectionFieldItem.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/features/collection/CollectionFeatureFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test::collection_feature {

using collection::Collection;
using collection::FieldType;
using collection::SchemaFieldPtr;
using collection::CreateCollectionFormState;
using Step = CreateCollectionFormState::Step;

namespace {

//! A collection service that keeps what it is given by uid (as the real one upserts) and
//! can refuse its next calls.
struct FakeCreateWorld
{
    std::optional<QString> organisation = QStringLiteral("org-1");
    std::map<QString, Collection> stored;
    std::map<QString, SchemaFieldPtr> fields;
    int refuseCreates = 0;
    int refuseFields = 0;
    std::vector<QString> calls;
    std::vector<QString> opened;
    std::vector<QString> prompts;
    QStringList offered;
    std::vector<TrackedEvent> events;
    std::vector<QString> errors;

    CreateCollectionPorts ports()
    {
        CreateCollectionPorts p;
        p.currentOrganisation = [this] { return organisation; };
        p.createCollection = [this](Collection c) -> Future<Collection> {
            calls.push_back(QStringLiteral("collection ") + c.uid());
            if (refuseCreates > 0 && refuseCreates--)
                return Future<Collection>::failed(
                    std::make_exception_ptr(supabase::BackendNetworkError("connection refused")));
            stored.insert_or_assign(c.uid(), c);
            return Future<Collection>::ready(c);
        };
        p.createSchemaField = [this](SchemaFieldPtr f) -> Future<SchemaFieldPtr> {
            calls.push_back(QStringLiteral("field ") + f->name());
            if (refuseFields > 0 && refuseFields--)
                return Future<SchemaFieldPtr>::failed(std::make_exception_ptr(StateError("refused")));
            if (!stored.count(f->collection()))
                return Future<SchemaFieldPtr>::failed(std::make_exception_ptr(StateError("No stored collection")));
            fields.insert_or_assign(f->uid(), f);
            return Future<SchemaFieldPtr>::ready(f);
        };
        p.updateCollection = [this](Collection c) -> Future<Collection> {
            calls.push_back(QStringLiteral("update ") + c.primaryFieldUid().value_or(QString()) + " with "
                            + QString::number(c.fields().size()));
            stored.insert_or_assign(c.uid(), c);
            return Future<Collection>::ready(c);
        };
        p.cachedCollection = [this](QString uid) -> std::optional<Collection> {
            const auto found = stored.find(uid);
            if (found == stored.end())
                return std::nullopt;
            std::vector<SchemaFieldPtr> own;
            for (const auto& [fuid, f] : fields)
                if (f->collection() == uid)
                    own.push_back(f);
            Collection::Changes changes;
            changes.fields = own;
            return found->second.copyWith(changes);
        };
        p.addFillOffer = [this](QStringList uids) {
            offered << uids;
            return Future<void>::ready();
        };
        p.open = [this](QString location) { opened.push_back(location); };
        p.sendAssistantPrompt = [this](QString prompt) {
            prompts.push_back(prompt);
            return Future<void>::ready();
        };
        p.track = [this](const std::string& event, const CreateCollectionPorts::Properties& properties) {
            events.push_back({event, properties});
        };
        p.showError = [this](QString text) { errors.push_back(text); };
        p.text = [](QString key) { return key; };
        return p;
    }
    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const TrackedEvent& e : events)
            names.push_back(e.name);
        return names;
    }
    const TrackedEvent* last(const std::string& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
};

//! Adds a field of \a kind named \a name through the picker and the draft page.
void addField(CreateCollectionFormState& form, FieldType kind, const QString& name, bool primary = false,
              const QString& variant = {})
{
    form.addFields();
    form.pickKind(int(kind), variant);
    ASSERT_TRUE(form.saveField(name, name + " of the delivery", primary));
}

} // namespace

TEST(CreateCollectionForm, ThePrefixIsTheFirstTwoUserPerceivedCharactersInUpperCase)
{
    struct Case
    {
        QString name;
        QString prefix;
    };
    for (const Case& c : {Case{QStringLiteral("Leads"), QStringLiteral("LE")},
                          Case{QStringLiteral("x"), QStringLiteral("X")},
                          // "é" as e and a combining accent stays one character.
                          Case{QString::fromUtf8("e\xcc\x81" "a-list"), QString::fromUtf8("E\xcc\x81" "A")},
                          Case{QString::fromUtf8("\xc3\xa9" "a"), QString::fromUtf8("\xc3\x89" "A")},
                          // A family emoji (four people joined) is one character, not seven code units.
                          Case{QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
                                                 "\xe2\x80\x8d\xf0\x9f\x91\xa6" "Family"),
                               QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
                                                 "\xe2\x80\x8d\xf0\x9f\x91\xa6" "F")}}) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(CreateCollectionFormState::prefixOf(c.name), c.prefix);
    }
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("  a  "));
    ASSERT_TRUE(form.draft());
    EXPECT_EQ(form.draft()->name(), "a");
    EXPECT_EQ(form.draft()->prefix(), "A");
}

TEST(CreateCollectionForm, TheNameStepChecksTheNameAndTheWorkspace)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("   "));
    EXPECT_EQ(form.nameError(), "collections.name_required");
    EXPECT_EQ(form.step(), Step::CreateStep);
    world.organisation.reset();
    form.submitName(QStringLiteral("Leads"));
    EXPECT_EQ(form.nameError(), "No organisation selected");
    EXPECT_FALSE(form.draft());
    world.organisation = QStringLiteral("org-1");
    form.submitName(QStringLiteral("Leads"));
    EXPECT_TRUE(form.nameError().isEmpty());
    EXPECT_EQ(form.step(), Step::BuildMethodStep);
    EXPECT_EQ(form.draft()->organisation(), "org-1");
    EXPECT_TRUE(form.draft()->description().isEmpty());
    EXPECT_TRUE(form.draft()->fields().empty());
}

TEST(CreateCollectionForm, StepsAndTheirBackTargets)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    EXPECT_FALSE(form.canGoBack());
    form.back();
    EXPECT_EQ(form.step(), Step::CreateStep);
    form.submitName(QStringLiteral("Leads"));
    form.back();
    EXPECT_EQ(form.step(), Step::CreateStep);
    form.submitName(QStringLiteral("Leads"));
    form.buildManually();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_EQ(form.title(), "collections.build_collection");
    form.addFields();
    EXPECT_EQ(form.step(), Step::FieldPickerStep);
    EXPECT_EQ(form.title(), "collections.add_new_fields");
    form.back();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    form.addFields();
    form.pickKind(int(FieldType::number), {});
    EXPECT_EQ(form.step(), Step::FieldCreationStep);
    EXPECT_EQ(form.title(), "collections.field_types.number collections.field");
    // Backing out of a new field leaves the list as it was.
    form.back();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_EQ(form.fieldCount(), 0);
    form.back();
    EXPECT_EQ(form.step(), Step::BuildMethodStep);
    // Each step is reported once, in order.
    std::vector<std::string> steps;
    for (const TrackedEvent& e : world.events)
        if (e.name == "flow_step_viewed")
            steps.push_back(e.properties.at("step"));
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "build_method", "create", "build_method", "fields",
                                               "field_picker", "fields", "field_picker", "field_config", "fields",
                                               "build_method"}));
    EXPECT_EQ(world.events.front().name, "flow_started");
    EXPECT_EQ(world.events.front().properties.at("entry_point"), "list");
}

TEST(CreateCollectionForm, TheDraftFieldPageChecksNameAndDescriptionAndSavesInPlace)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    form.buildManually();
    addField(form, FieldType::text, QStringLiteral("Address"));
    addField(form, FieldType::number, QStringLiteral("Weight"));
    form.addFields();
    form.pickKind(int(FieldType::text), QStringLiteral("email"));
    EXPECT_FALSE(form.saveField(QStringLiteral(" address "), QStringLiteral("x"), false));
    EXPECT_EQ(form.fieldNameError(), "collections.field_already_exists");
    EXPECT_FALSE(form.saveField(QStringLiteral(""), QStringLiteral(""), false));
    EXPECT_EQ(form.fieldNameError(), "collections.field_name_required");
    EXPECT_EQ(form.fieldDescriptionError(), "collections.field_description_required");
    ASSERT_TRUE(form.saveField(QStringLiteral("Contact e-mail"), QStringLiteral("Who to write to"), false));
    ASSERT_EQ(form.fieldCount(), 3);
    const auto* email = dynamic_cast<const collection::TextSchemaField*>(form.fields()[2].get());
    ASSERT_TRUE(email);
    EXPECT_TRUE(email->isEmail());
    EXPECT_EQ(email->index(), 2);

    // Editing keeps the place and the uid; its own name is no clash.
    const QString weightUid = form.fields()[1]->uid();
    form.editField(weightUid);
    EXPECT_EQ(form.editingName(), "Weight");
    ASSERT_TRUE(form.saveField(QStringLiteral("weight"), QStringLiteral("In kilograms"), true));
    EXPECT_EQ(form.fields()[1]->uid(), weightUid);
    EXPECT_EQ(form.fields()[1]->name(), "weight");
    EXPECT_EQ(form.primaryField(), weightUid);

    // Deleting the primary field clears it.
    form.deleteField(weightUid);
    EXPECT_FALSE(form.primaryField());
    EXPECT_EQ(form.fieldCount(), 2);

    // The list: draft rows, then the six system rows, greyed as "System".
    const QVariantList rows = form.fieldRows();
    ASSERT_EQ(rows.size(), 8);
    const auto row = [&](int i) { return rows[i].value<collection::CollectionFieldRow>(); };
    EXPECT_EQ(row(0).label, "Address");
    EXPECT_EQ(row(1).typeLabel, "collections.field_types.email");
    EXPECT_TRUE(row(2).system);
    EXPECT_EQ(row(2).label, "Record ID");
    EXPECT_EQ(row(7).label, "Updated time");
    EXPECT_EQ(row(7).typeLabel, "System");
}

TEST(CreateCollectionForm, FieldItemListOrdersSchemaFieldsByPositionBetweenTheSystemOnes)
{
    std::vector<SchemaFieldPtr> fields{collection::SchemaField::create(FieldType::text, "c", 2),
                                       collection::SchemaField::create(FieldType::number, "c", 0),
                                       collection::SchemaField::create(FieldType::date, "c", 1)};
    Collection::Changes changes;
    changes.fields = fields;
    const Collection c = makeCollection("c", "C").copyWith(changes);
    const auto items = collection::CollectionFieldItem::buildList(c);
    std::vector<QString> keys;
    for (const auto& item : items)
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<QString>{"recordId", fields[1]->uid(), fields[2]->uid(), fields[0]->uid(), "chats",
                                          "createdBy", "updatedBy", "createdTime", "updatedTime"}));
    // A field without a name is labelled with its kind.
    EXPECT_EQ(items[1].label([](const QString& key) { return key; }), "collections.field_types.number");
    EXPECT_EQ(items[5].icon(), items[6].icon());
    EXPECT_EQ(items[7].icon(), items[8].icon());
    EXPECT_NE(items[0].icon(), items[4].icon());
}

TEST(CreateCollectionForm, CreateShowsItsErrorsUntilThereIsADescriptionAndAField)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    form.buildManually();
    form.create();
    settle();
    EXPECT_TRUE(form.showErrors());
    EXPECT_TRUE(world.calls.empty());
    form.setDescription(QStringLiteral("   "));
    addField(form, FieldType::text, QStringLiteral("Address"));
    form.create();
    settle();
    EXPECT_TRUE(world.calls.empty());
}

TEST(CreateCollectionForm, SubmitCreatesTheCollectionThenItsFieldsThenThePrimaryAndOpensIt)
{
    FakeCreateWorld world;
    {
        CreateCollectionFormState form(world.ports(), QStringLiteral("sidebar"));
        form.submitName(QStringLiteral("Deliveries"));
        form.buildManually();
        form.setDescription(QStringLiteral("  Parcels we send out  "));
        form.setReadImages(true);
        addField(form, FieldType::text, QStringLiteral("Address"), true);
        addField(form, FieldType::number, QStringLiteral("Weight"));
        QStringList closed;
        QObject::connect(&form, &CreateCollectionFormState::closeRequested, [&](const QString& uid) { closed << uid; });
        const auto created = await(form.submit());
        ASSERT_TRUE(created);
        const QString uid = form.draft()->uid();
        ASSERT_EQ(world.calls.size(), 4u);
        EXPECT_EQ(world.calls[0], "collection " + uid);
        EXPECT_EQ(world.calls[1], "field Address");
        EXPECT_EQ(world.calls[2], "field Weight");
        // The primary goes with the stored fields, never with an empty schema.
        EXPECT_EQ(world.calls[3], "update " + form.fields()[0]->uid() + " with 2");
        EXPECT_EQ(world.stored.at(uid).description(), "Parcels we send out");
        EXPECT_EQ(world.stored.at(uid).media(), (collection::MediaPolicy{true, false, false}));
        EXPECT_EQ(world.offered, QStringList{uid});
        EXPECT_EQ(closed, QStringList{uid});
        EXPECT_EQ(world.opened, std::vector<QString>{"/home/collections/" + uid});
        const TrackedEvent* event = world.last("collection_created");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->properties.at("method"), "manual");
        EXPECT_EQ(event->properties.at("entry_point"), "sidebar");
        EXPECT_EQ(event->properties.at("ai_option_tapped"), "false");
        EXPECT_EQ(event->properties.at("field_count"), "2");
        EXPECT_NE(event->properties.at("$set_once").find("first_collection_method\":\"manual"), std::string::npos);
        for (const auto& [key, value] : event->properties)
            EXPECT_EQ(value.find("Deliveries"), std::string::npos) << key;
    }
    // A completed flow is not reported as cancelled when the form goes.
    EXPECT_FALSE(world.last("flow_cancelled"));
}

TEST(CreateCollectionForm, AFailedCreateIsToldTheFormStaysAndTheNextPressMakesOneCollection)
{
    FakeCreateWorld world;
    world.refuseCreates = 1;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    form.buildManually();
    form.setDescription(QStringLiteral("Parcels"));
    addField(form, FieldType::text, QStringLiteral("Address"));
    EXPECT_FALSE(await(form.submit()));
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_FALSE(form.submitting());
    EXPECT_EQ(form.submitError(), "common.error_occurred");
    EXPECT_EQ(world.errors, std::vector<QString>{"common.error_occurred"});
    const TrackedEvent* failed = world.last("collection_create_failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->properties.at("error_type"), "network");
    EXPECT_EQ(failed->properties.at("step"), "fields");
    EXPECT_TRUE(world.opened.empty());

    // A field failing after the collection was stored: the retry stores the same uid again.
    world.refuseFields = 1;
    EXPECT_FALSE(await(form.submit()));
    EXPECT_TRUE(await(form.submit()));
    EXPECT_EQ(world.stored.size(), 1u);
    EXPECT_EQ(world.fields.size(), 1u);
    EXPECT_EQ(world.opened.size(), 1u);
}

TEST(CreateCollectionForm, ASecondPressWhileSubmittingDoesNothing)
{
    FakeCreateWorld world;
    Completer<Collection> pending;
    CreateCollectionPorts ports = world.ports();
    int creates = 0;
    ports.createCollection = [&](Collection c) {
        ++creates;
        world.stored.insert_or_assign(c.uid(), c);
        return pending.future();
    };
    CreateCollectionFormState form(ports, QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    form.buildManually();
    form.setDescription(QStringLiteral("Parcels"));
    addField(form, FieldType::text, QStringLiteral("Address"));
    Future<std::optional<Collection>> first = form.submit();
    EXPECT_TRUE(form.submitting());
    EXPECT_FALSE(await(form.submit()));
    pending.complete(*form.draft());
    EXPECT_TRUE(await(first));
    EXPECT_EQ(creates, 1);
}

TEST(CreateCollectionForm, ReturningToTheNameStepKeepsTheDraftsUidSoItsFieldsStillBelong)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    const QString uid = form.draft()->uid();
    form.buildManually();
    form.setDescription(QStringLiteral("Parcels"));
    addField(form, FieldType::text, QStringLiteral("Address"));
    form.back();
    form.back();
    EXPECT_EQ(form.step(), Step::CreateStep);
    form.submitName(QStringLiteral("Shipments"));
    EXPECT_EQ(form.draft()->uid(), uid);
    EXPECT_EQ(form.draft()->name(), "Shipments");
    EXPECT_EQ(form.draft()->prefix(), "SH");
    EXPECT_EQ(form.fieldCount(), 1);
    form.buildManually();
    ASSERT_TRUE(await(form.submit()));
    ASSERT_EQ(world.fields.size(), 1u);
    EXPECT_EQ(world.fields.begin()->second->collection(), uid);
    EXPECT_EQ(world.stored.at(uid).name(), "Shipments");
}

TEST(CreateCollectionForm, TheAssistantChoiceClosesOpensTheAssistantAndSendsThePromptOnce)
{
    EXPECT_EQ(CreateCollectionFormState::assistantPrompt(QStringLiteral(" Leads ")),
              "Help me create a collection named \"Leads\"");
    FakeCreateWorld world;
    {
        CreateCollectionFormState form(world.ports(), QStringLiteral("empty_state"));
        form.submitName(QStringLiteral("Leads"));
        QStringList closed;
        QObject::connect(&form, &CreateCollectionFormState::closeRequested, [&](const QString& uid) { closed << uid; });
        form.buildWithAssistant();
        form.buildWithAssistant();
        settle();
        EXPECT_EQ(closed, QStringList{QString()});
        EXPECT_EQ(world.opened, std::vector<QString>{"/home/ai"});
        EXPECT_EQ(world.prompts, std::vector<QString>{"Help me create a collection named \"Leads\""});
        EXPECT_TRUE(world.calls.empty());
    }
    const TrackedEvent* cancelled = world.last("flow_cancelled");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->properties.at("ai_option_tapped"), "true");
    EXPECT_EQ(cancelled->properties.at("field_count"), "0");
    EXPECT_EQ(cancelled->properties.at("step"), "build_method");
}

TEST(CreateCollectionForm, ClosingAfterThreeFieldsAndTheAssistantCancelsTheFlowWithBoth)
{
    FakeCreateWorld world;
    {
        CreateCollectionFormState form(world.ports(), QStringLiteral("sidebar"));
        form.submitName(QStringLiteral("Leads"));
        form.buildManually();
        addField(form, FieldType::text, QStringLiteral("Name"), true);
        addField(form, FieldType::number, QStringLiteral("Budget"));
        addField(form, FieldType::date, QStringLiteral("Met on"));
        ASSERT_EQ(form.fieldCount(), 3);
        form.back();
        form.buildWithAssistant();
        EXPECT_FALSE(world.last("flow_cancelled")) << "cancelled when the form goes, not before";
    }
    const TrackedEvent* cancelled = world.last("flow_cancelled");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->properties.at("ai_option_tapped"), "true");
    EXPECT_EQ(cancelled->properties.at("field_count"), "3");
    EXPECT_TRUE(world.calls.empty()) << "nothing was stored";
}

TEST(CreateCollectionForm, ThePickerListsTheKindsAndFiltersBySearch)
{
    FakeCreateWorld world;
    CreateCollectionPorts ports = world.ports();
    ports.text = [](QString key) { return key.section('.', -1); };
    CreateCollectionFormState form(ports, QStringLiteral("list"));
    EXPECT_EQ(form.fieldKinds().size(), 14);
    form.setFieldSearch(QStringLiteral("SELECT"));
    const QVariantList found = form.fieldKinds();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].value<collection::FieldKindEntry>().label, "single_select");
    EXPECT_EQ(found[1].value<collection::FieldKindEntry>().kind, int(FieldType::multiSelect));
}

} // namespace pellum::test::collection_feature
