/*
 * Walks the collection creation form through its steps by calling the methods its pages would
 * call, and checks the state, the service calls and the analytics events that follow.
 * FakeCreateWorld supplies the form's ports: each lambda writes to or reads from the world's maps
 * and logs, so a test acts on the form and then inspects the world. The form reaches back into the
 * world even while it is destroyed, since leaving it unfinished reports a cancelled flow, so the
 * world has to outlive the form. Later tests put a field configuration page, first as a plain
 * object and then in QML, over a form that already has a field being edited or picked. A step has
 * to be reached in order: name, build method, field list, picker, field page.
 */
#include "tests/support/AnalyticsChecks.h"
#include "features/collection/create/CreateCollectionFormState.h"

#include "core/errors/Errors.h"
#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/settings/FieldConfigPageState.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/features/collection/CollectionFeatureFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/features/collection/ScopeFixture.h"

#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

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
    // Read afresh on each port call, so a test can reset or restore it while the form is alive and
    // the next submitName sees the change.
    std::optional<QString> organisation = QStringLiteral("org-1");
    // Keyed by uid, so storing the same collection twice replaces the entry. The size therefore
    // counts distinct collections, which is how the retry test detects a duplicate.
    std::map<QString, Collection> stored;
    // Iterates in uid order, not in the order the fields were created or positioned.
    std::map<QString, SchemaFieldPtr> fields;
    // Number of upcoming createCollection calls to refuse. It counts down by itself, so a test
    // sets it once and later calls succeed.
    int refuseCreates = 0;
    int refuseFields = 0;
    // Attempts in the order they were made, refused ones included, because each port logs before
    // it decides. Entries read "collection <uid>", "field <name>" or "update <primary uid> with
    // <field count>".
    std::vector<QString> calls;
    std::vector<QString> opened;
    std::vector<QString> prompts;
    QStringList offered;
    std::vector<TrackedEvent> events;
    std::vector<QString> errors;

    // The lambdas capture this world's address, so the returned ports are usable while the world
    // stays alive and in place. The futures they return are already settled when handed back.
    CreateCollectionPorts ports()
    {
        CreateCollectionPorts p;
        p.currentOrganisation = [this] { return organisation; };
        p.createCollection = [this](Collection c) -> Future<Collection> {
            calls.push_back(QStringLiteral("collection ") + c.uid());
            // With a count of 1, the comparison passes and the decrement yields the old value 1,
            // so this call fails and leaves 0. The next call stops at the comparison; without it
            // the decrement would go below zero and keep refusing, as negative values count as
            // true.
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
            // Makes the order of calls matter: a field sent before its collection, or carrying
            // another collection's uid, is refused. The tests rely on this to show that the fields
            // belong to the collection that was created.
            if (!stored.count(f->collection()))
                return Future<SchemaFieldPtr>::failed(std::make_exception_ptr(StateError("No stored collection")));
            fields.insert_or_assign(f->uid(), f);
            return Future<SchemaFieldPtr>::ready(f);
        };
        p.updateCollection = [this](Collection c) -> Future<Collection> {
            // Logs how many fields the collection carries at this moment, so a test can tell an
            // update made with the stored schema from one made with an empty one.
            calls.push_back(QStringLiteral("update ") + c.primaryFieldUid().value_or(QString()) + " with "
                            + QString::number(c.fields().size()));
            stored.insert_or_assign(c.uid(), c);
            return Future<Collection>::ready(c);
        };
        // Joins the two maps: the collection comes from one and its fields from the other, matched
        // by collection uid. An unknown uid gives nullopt.
        p.cachedCollection = [this](QString uid) -> std::optional<Collection> {
            const auto found = stored.find(uid);
            if (found == stored.end())
                return std::nullopt;
            std::vector<SchemaFieldPtr> own;
            for (const auto& [fuid, f] : fields)
                if (f->collection() == uid)
                    own.push_back(f);
            Collection::Changes changes;
            // Replaces whatever fields the stored collection held with those that really passed
            // createSchemaField, so a refused field does not show up here.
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
        p.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& properties) {
            // Events are kept under their wire name, so the tests compare the strings that would
            // be sent and not the enum values.
            const std::string event = analytics::wireName(tracked).toStdString();
            events.push_back({event, properties});
        };
        p.showError = [this](QString text) { errors.push_back(text); };
        // Every text is its own key, so the expected labels and errors below are keys. Two tests
        // depend on other behaviour and say so.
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
    // Searches from the newest event back and gives null when none has the name. The pointer goes
    // into the events vector, so a further tracked event may invalidate it.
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
    // The three calls have to come in this order: open the picker, choose the kind, save the page.
    // The description is built from the name, for example "Address of the delivery", so the
    // required description check passes. A failed assertion returns from this helper and not from
    // the calling test.
    form.addFields();
    form.pickKind(int(kind), variant);
    ASSERT_TRUE(form.saveField(name, name + " of the delivery", primary));
}

} // namespace

// Covers both the static prefixOf, with names whose characters span several code units, and the
// prefix that a submitted name gives the draft.
TEST(CreateCollectionForm, ThePrefixIsTheFirstTwoUserPerceivedCharactersInUpperCase)
{
    struct Case
    {
        QString name;
        QString prefix;
    };
    // A name of one character gives a prefix of one, without padding. Some literals are split
    // after a hex escape because the escape takes every hex digit that follows: "\x81a" would be
    // read as one number and not as a byte followed by the letter a.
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
    // The spaces are trimmed before the prefix is taken; otherwise the two leading blanks would
    // become the prefix. "  a  " gives the name "a" and the prefix "A".
    form.submitName(QStringLiteral("  a  "));
    ASSERT_TRUE(form.draft());
    EXPECT_EQ(form.draft()->name(), "a");
    EXPECT_EQ(form.draft()->prefix(), "A");
}

// The same form is submitted three times, with a blank name, without an organisation and then
// correctly, to show that a refusal keeps it on the first step and that success clears the earlier
// error.
TEST(CreateCollectionForm, TheNameStepChecksTheNameAndTheWorkspace)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("   "));
    EXPECT_EQ(form.nameError(), "collections.name_required");
    EXPECT_EQ(form.step(), Step::CreateStep);
    world.organisation.reset();
    form.submitName(QStringLiteral("Leads"));
    // This message is plain text and not a text key, unlike the blank name's error.
    EXPECT_EQ(form.nameError(), "No organisation selected");
    EXPECT_FALSE(form.draft());
    world.organisation = QStringLiteral("org-1");
    form.submitName(QStringLiteral("Leads"));
    EXPECT_TRUE(form.nameError().isEmpty());
    EXPECT_EQ(form.step(), Step::BuildMethodStep);
    EXPECT_EQ(form.draft()->organisation(), "org-1");
    // Only the name step has been passed, so the draft exists with an empty description and no
    // fields.
    EXPECT_TRUE(form.draft()->description().isEmpty());
    EXPECT_TRUE(form.draft()->fields().empty());
}

// Walks forward and back through every step and afterwards compares the whole walk with the step
// events it left behind.
TEST(CreateCollectionForm, StepsAndTheirBackTargets)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    EXPECT_FALSE(form.canGoBack());
    // On the first step there is nothing to go back to, so the call changes nothing. It also adds
    // no entry to the step events checked at the end.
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
    // The title joins two texts with a space, the kind's label and the word for field. Both appear
    // as keys here because the text port returns its input.
    EXPECT_EQ(form.title(), "collections.field_types.number collections.field");
    // Backing out of a new field leaves the list as it was.
    form.back();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_EQ(form.fieldCount(), 0);
    // From the field list, back leads to the build method and not to the picker that was visited
    // last: the targets are fixed per step and are not a history.
    form.back();
    EXPECT_EQ(form.step(), Step::BuildMethodStep);
    // Each step is reported once, in order.
    std::vector<std::string> steps;
    // Other events are skipped. A step event without a text value would add an empty string and
    // fail the comparison, so it cannot slip through unnoticed.
    for (const TrackedEvent& e : world.events)
        if (e.name == "flow_step_viewed")
            steps.push_back(e.properties.value("step").text().value_or(QString()).toStdString());
    // Eleven entries: the first "create" comes from constructing the form, and each of the ten
    // moves that changed the step adds one. A step visited again is reported again.
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "build_method", "create", "build_method", "fields",
                                               "field_picker", "fields", "field_picker", "field_config", "fields",
                                               "build_method"}));
    // The flow's start precedes the first step event, and its entry point is the second
    // constructor argument.
    EXPECT_EQ(world.events.front().name, "flow_started");
    EXPECT_EQ(world.events.front().properties.value("entry_point"), "list");
}

// Follows three fields through adding, refusal, editing and deletion, then looks at the rows the
// list shows for what is left.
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
    // Clashes with "Address" because names are compared trimmed and without regard to case. A
    // refused save leaves the field page open, so the next attempts need no new pick.
    EXPECT_FALSE(form.saveField(QStringLiteral(" address "), QStringLiteral("x"), false));
    EXPECT_EQ(form.fieldNameError(), "collections.field_already_exists");
    // Both checks run on the same save, so the two errors appear together instead of one after the
    // other.
    EXPECT_FALSE(form.saveField(QStringLiteral(""), QStringLiteral(""), false));
    EXPECT_EQ(form.fieldNameError(), "collections.field_name_required");
    EXPECT_EQ(form.fieldDescriptionError(), "collections.field_description_required");
    ASSERT_TRUE(form.saveField(QStringLiteral("Contact e-mail"), QStringLiteral("Who to write to"), false));
    ASSERT_EQ(form.fieldCount(), 3);
    // The "email" variant still makes a text field; the variant shows in isEmail() and not in a
    // class of its own.
    const auto* email = dynamic_cast<const collection::TextSchemaField*>(form.fields()[2].get());
    ASSERT_TRUE(email);
    EXPECT_TRUE(email->isEmail());
    // Positions count from zero, so the third field gets 2. The two refused saves used up no
    // position.
    EXPECT_EQ(email->index(), 2);

    // Editing keeps the place and the uid; its own name is no clash.
    const QString weightUid = form.fields()[1]->uid();
    form.editField(weightUid);
    EXPECT_EQ(form.editingName(), "Weight");
    // "weight" equals "Weight" when case is ignored, so the clash check has to leave out the field
    // being edited. The last argument makes it the primary field.
    ASSERT_TRUE(form.saveField(QStringLiteral("weight"), QStringLiteral("In kilograms"), true));
    EXPECT_EQ(form.fields()[1]->uid(), weightUid);
    EXPECT_EQ(form.fields()[1]->name(), "weight");
    EXPECT_EQ(form.primaryField(), weightUid);

    // Deleting the primary field clears it.
    form.deleteField(weightUid);
    // The primary is held as a uid, which would otherwise name a field that is gone.
    EXPECT_FALSE(form.primaryField());
    EXPECT_EQ(form.fieldCount(), 2);

    // The list: draft rows, then the six system rows, greyed as "System".
    const QVariantList rows = form.fieldRows();
    // Address and the e-mail field remain after the deletion, which makes 2 + 6 = 8 rows: the
    // system rows are 2 to 7.
    ASSERT_EQ(rows.size(), 8);
    const auto row = [&](int i) { return rows[i].value<collection::CollectionFieldRow>(); };
    EXPECT_EQ(row(0).label, "Address");
    // The row shows the variant's label, not that of the plain text kind.
    EXPECT_EQ(row(1).typeLabel, "collections.field_types.email");
    EXPECT_TRUE(row(2).system);
    EXPECT_EQ(row(2).label, "Record ID");
    EXPECT_EQ(row(7).label, "Updated time");
    EXPECT_EQ(row(7).typeLabel, "System");
}

TEST(CreateCollectionForm, FieldItemListOrdersSchemaFieldsByPositionBetweenTheSystemOnes)
{
    // The last argument is the position. The fields are listed as 2, 0, 1 so that neither list
    // order nor its reverse gives the right answer.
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
    // By position the fields come out as entry 1, entry 2, entry 0. They stand after the record id
    // and before the other five system items, unlike the form's own list, where all the system
    // rows follow the drafts.
    EXPECT_EQ(keys, (std::vector<QString>{"recordId", fields[1]->uid(), fields[2]->uid(), fields[0]->uid(), "chats",
                                          "createdBy", "updatedBy", "createdTime", "updatedTime"}));
    // A field without a name is labelled with its kind.
    EXPECT_EQ(items[1].label([](const QString& key) { return key; }), "collections.field_types.number");
    // Items 5 and 6 are the two "by" items and share an icon, as do 7 and 8, the two time items.
    // The record id and the chats differ.
    EXPECT_EQ(items[5].icon(), items[6].icon());
    EXPECT_EQ(items[7].icon(), items[8].icon());
    EXPECT_NE(items[0].icon(), items[4].icon());
}

// Tries create twice: first with neither a description nor a field, then with a field but a blank
// description. In both cases nothing may reach the service.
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
    // A description made of spaces counts as missing. The field added next removes the other
    // obstacle, so the second refusal can come from the description alone.
    form.setDescription(QStringLiteral("   "));
    addField(form, FieldType::text, QStringLiteral("Address"));
    form.create();
    settle();
    EXPECT_TRUE(world.calls.empty());
}

// The successful path from end to end: the order of the service calls, the values stored, the
// signals and navigation, and the event that reports it.
TEST(CreateCollectionForm, SubmitCreatesTheCollectionThenItsFieldsThenThePrimaryAndOpensIt)
{
    // Declared outside the inner block so that it can still be read once the form is gone, which
    // is when a cancelled flow would be reported.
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
        // One collection, two fields and one update for the primary. This is an ASSERT because the
        // lines below index into the log.
        ASSERT_EQ(world.calls.size(), 4u);
        EXPECT_EQ(world.calls[0], "collection " + uid);
        EXPECT_EQ(world.calls[1], "field Address");
        EXPECT_EQ(world.calls[2], "field Weight");
        // The primary goes with the stored fields, never with an empty schema.
        EXPECT_EQ(world.calls[3], "update " + form.fields()[0]->uid() + " with 2");
        // The description was typed with spaces at both ends and is stored trimmed.
        EXPECT_EQ(world.stored.at(uid).description(), "Parcels we send out");
        // The first flag of the policy is the one for images; the other two stay off because the
        // test did not set them.
        EXPECT_EQ(world.stored.at(uid).media(), (collection::MediaPolicy{true, false, false}));
        EXPECT_EQ(world.offered, QStringList{uid});
        // The signal carries the new collection's uid. Leaving for the assistant emits the same
        // signal with an empty string.
        EXPECT_EQ(closed, QStringList{uid});
        EXPECT_EQ(world.opened, std::vector<QString>{"/home/collections/" + uid});
        const TrackedEvent* event = world.last("collection_created");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->properties.value("method"), "manual");
        EXPECT_EQ(event->properties.value("entry_point"), "sidebar");
        EXPECT_EQ(event->properties.value("ai_option_tapped"), false);
        EXPECT_EQ(event->properties.value("field_count"), 2);
        EXPECT_TRUE(test::setOnceTime(event->properties, "first_collection_created_at"));
        // The once-only properties are a property map nested inside a value, so they have to be
        // taken out of the variant. get_if gives null when the value holds another type, hence the
        // assertion before it is used.
        const analytics::AnalyticsValue once = event->properties.value("$set_once");
        const auto* first = std::get_if<analytics::AnalyticsProperties>(&once.variant());
        ASSERT_TRUE(first) << "the once-only properties are an object";
        EXPECT_EQ(first->value("first_collection_method"), "manual");
        EXPECT_EQ(event->properties.keys().front(), "method") << "the event's own keys come first";
        // Looks for the typed name inside every value's JSON form, so it would also be found
        // within a longer text or a nested object.
        for (const auto& [key, value] : event->properties)
            EXPECT_FALSE(value.toJson().contains("Deliveries")) << key.toStdString();
    }
    // A completed flow is not reported as cancelled when the form goes.
    EXPECT_FALSE(world.last("flow_cancelled"));
}

// Submits one form three times: the collection is refused, then its field is refused, then
// everything passes.
TEST(CreateCollectionForm, AFailedCreateIsToldTheFormStaysAndTheNextPressMakesOneCollection)
{
    FakeCreateWorld world;
    world.refuseCreates = 1;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    form.buildManually();
    form.setDescription(QStringLiteral("Parcels"));
    addField(form, FieldType::text, QStringLiteral("Address"));
    // A failure resolves to an empty optional and is not thrown at the caller; the reason is left
    // in submitError() and passed to the showError port.
    EXPECT_FALSE(await(form.submit()));
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_FALSE(form.submitting());
    EXPECT_EQ(form.submitError(), "common.error_occurred");
    EXPECT_EQ(world.errors, std::vector<QString>{"common.error_occurred"});
    const TrackedEvent* failed = world.last("collection_create_failed");
    ASSERT_TRUE(failed);
    // The fake refuses with a network error, and that exception type is what becomes "network"
    // here.
    EXPECT_EQ(failed->properties.value("error_type"), "network");
    EXPECT_EQ(failed->properties.value("step"), "fields");
    EXPECT_TRUE(world.opened.empty());

    // A field failing after the collection was stored: the retry stores the same uid again.
    world.refuseFields = 1;
    // This attempt stores the collection and then fails at the field; the next one stores the
    // collection again. A fresh uid per attempt would leave two entries in the world, so the size
    // of 1 shows that the uid was kept. The page opens on the last attempt alone.
    EXPECT_FALSE(await(form.submit()));
    EXPECT_TRUE(await(form.submit()));
    EXPECT_EQ(world.stored.size(), 1u);
    EXPECT_EQ(world.fields.size(), 1u);
    EXPECT_EQ(world.opened.size(), 1u);
}

TEST(CreateCollectionForm, ASecondPressWhileSubmittingDoesNothing)
{
    FakeCreateWorld world;
    // Keeps the first submit waiting until the test completes it, which the world's own ports
    // cannot do because their futures are settled at once.
    Completer<Collection> pending;
    CreateCollectionPorts ports = world.ports();
    int creates = 0;
    // Replaces one port on a copy; the others still write to the world. The collection is stored
    // here as well, since the field port refuses fields of a collection it does not know.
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
    // The second submit resolves empty although the first is still waiting. It has to be awaited
    // before the completer is used, or the form would no longer be busy when it is tested.
    EXPECT_FALSE(await(form.submit()));
    pending.complete(*form.draft());
    // The first submit is unaffected by the second and finishes with its collection.
    EXPECT_TRUE(await(first));
    EXPECT_EQ(creates, 1);
}

// Renames a draft that already has a field and checks that the field can still be stored with it.
TEST(CreateCollectionForm, ReturningToTheNameStepKeepsTheDraftsUidSoItsFieldsStillBelong)
{
    FakeCreateWorld world;
    CreateCollectionFormState form(world.ports(), QStringLiteral("list"));
    form.submitName(QStringLiteral("Deliveries"));
    const QString uid = form.draft()->uid();
    form.buildManually();
    form.setDescription(QStringLiteral("Parcels"));
    addField(form, FieldType::text, QStringLiteral("Address"));
    // Two steps back: from the field list to the build method, then to the name.
    form.back();
    form.back();
    EXPECT_EQ(form.step(), Step::CreateStep);
    form.submitName(QStringLiteral("Shipments"));
    // Submitting a name again changes the existing draft: name and prefix are new ("Shipments"
    // gives "SH"), while uid and fields stay.
    EXPECT_EQ(form.draft()->uid(), uid);
    EXPECT_EQ(form.draft()->name(), "Shipments");
    EXPECT_EQ(form.draft()->prefix(), "SH");
    EXPECT_EQ(form.fieldCount(), 1);
    form.buildManually();
    // The field was made under the old draft's uid, so a new uid would make the world refuse it
    // and this submit would fail. The description and the field are not entered again.
    ASSERT_TRUE(await(form.submit()));
    ASSERT_EQ(world.fields.size(), 1u);
    EXPECT_EQ(world.fields.begin()->second->collection(), uid);
    EXPECT_EQ(world.stored.at(uid).name(), "Shipments");
}

// Follows the assistant route, which leaves the form without storing anything and so ends as a
// cancelled flow.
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
        // Called twice in a row on purpose: the second call must not close, navigate or send
        // again.
        form.buildWithAssistant();
        form.buildWithAssistant();
        settle();
        // Exactly one signal with an empty uid, meaning that no collection was made. This differs
        // from an empty list, which would mean that no signal was sent.
        EXPECT_EQ(closed, QStringList{QString()});
        EXPECT_EQ(world.opened, std::vector<QString>{"/home/ai"});
        EXPECT_EQ(world.prompts, std::vector<QString>{"Help me create a collection named \"Leads\""});
        EXPECT_TRUE(world.calls.empty());
    }
    // Read after the block because the event is tracked when the form is destroyed. It reports the
    // step the form was on then.
    const TrackedEvent* cancelled = world.last("flow_cancelled");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->properties.value("ai_option_tapped"), true);
    EXPECT_EQ(cancelled->properties.value("field_count"), 0);
    EXPECT_EQ(cancelled->properties.value("step"), "build_method");
}

// Goes by the manual route first and the assistant second, so the one cancel event has to report
// both the fields and the assistant choice.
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
        // Back from the field list reaches the build method, where the assistant can be chosen.
        // The three fields stay in the draft, as the count in the event shows.
        form.back();
        form.buildWithAssistant();
        EXPECT_FALSE(world.last("flow_cancelled")) << "cancelled when the form goes, not before";
    }
    const TrackedEvent* cancelled = world.last("flow_cancelled");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->properties.value("ai_option_tapped"), true);
    EXPECT_EQ(cancelled->properties.value("field_count"), 3);
    EXPECT_TRUE(world.calls.empty()) << "nothing was stored";
}

TEST(CreateCollectionForm, ThePickerListsTheKindsAndFiltersBySearch)
{
    FakeCreateWorld world;
    CreateCollectionPorts ports = world.ports();
    // Keeps the part after the last dot, so "collections.field_types.single_select" becomes
    // "single_select". With whole keys as labels, the search would also run over the shared
    // prefix.
    ports.text = [](QString key) { return key.section('.', -1); };
    CreateCollectionFormState form(ports, QStringLiteral("list"));
    EXPECT_EQ(form.fieldKinds().size(), 14);
    // The search ignores case, so it finds the single and the multiple select kind and drops the
    // other twelve.
    form.setFieldSearch(QStringLiteral("SELECT"));
    const QVariantList found = form.fieldKinds();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].value<collection::FieldKindEntry>().label, "single_select");
    EXPECT_EQ(found[1].value<collection::FieldKindEntry>().kind, int(FieldType::multiSelect));
}

// --- the field configuration in draft mode ---

//! A form past its build method, building by hand.
struct DraftFieldForm
{
    // Runs after both members are built and leaves the form on the field list, ready for
    // addFields() or editField().
    DraftFieldForm()
    {
        form.submitName(QStringLiteral("Deliveries"));
        form.buildManually();
    }
    // Has to stand before the form: members are built in this order, and the form's initialiser
    // calls ports() on the world. They are destroyed in reverse, so the form can still report its
    // cancelled flow.
    FakeCreateWorld world;
    CreateCollectionFormState form{world.ports(), QStringLiteral("list")};
};

//! The form's field configuration page over \a form, started as QML starts it.
std::unique_ptr<collection::FieldConfigPageState> draftPage(CreateCollectionFormState& form)
{
    // The page takes up the field the form is currently on, so editField() or pickKind() has to
    // come first. It works on the caller's form, which must outlive it.
    auto page = std::make_unique<collection::FieldConfigPageState>();
    page->setForm(&form);
    return page;
}

//! A window of 460 by 900 holding \a item (QML over the context property "testForm", which
//! is \a form); null with the component's errors in \a error when it cannot be made.
std::unique_ptr<QObject> showOverForm(QQmlEngine& engine, CreateCollectionFormState& form, const char* item,
                                      std::string& error)
{
    // Both the import path and the context property have to be in place before the component is
    // created, since its text imports the app's modules and names testForm. The engine must
    // outlive the returned object, so the callers declare it first.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testForm"), &form);
    QQmlComponent component(&engine);
    // The item's text takes the place of %1 inside the window. The URL names no real file; it is
    // the base for relative paths and the name shown in error messages.
    component.setData(QStringLiteral("import QtQuick\nimport Pellum.Ui\nimport Pellum.Features.Collection\n"
                                     "Window { width: 460; height: 900; visible: true\n%1\n}\n")
                          .arg(QString::fromUtf8(item))
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/create-form-test.qml")));
    // create() gives null when the text does not compile or an import is missing. The error is
    // copied out because the component ends with this function.
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        error = component.errorString().toStdString();
    return root;
}

// In the field-type picker each kind is a button named by its label, a Tab stop down the
// list that Enter or the accessible press picks as a tap does.
TEST(CreateCollectionForm, ThePickersKindsAreButtonsTheKeyboardPicks)
{
    // Brings up the real picker page, checks what assistive tools would read from the first two
    // kinds, then picks one with the keyboard.
    DraftFieldForm draft;
    CreateCollectionFormState& form = draft.form;
    QQmlEngine engine;
    std::string error;
    std::unique_ptr<QObject> root =
        showOverForm(engine, form, "FieldTypePickerPage { width: parent.width; form: testForm; t: (key) => key }", error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    // Key events and the active focus item depend on an active window, so the test waits for it
    // before it sends any key.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem* content = window->contentItem();
    const QVariantList kinds = form.fieldKinds();
    ASSERT_GE(kinds.size(), 2);
    const QString firstLabel = kinds[0].value<collection::FieldKindEntry>().label;
    const QString secondLabel = kinds[1].value<collection::FieldKindEntry>().label;
    QQuickItem* first = nullptr;
    // The rows may appear some time after the window, so the lookup is repeated until it succeeds,
    // and the predicate stores the item it found. The second row is then looked up once.
    ASSERT_TRUE(eventually([&] { return (first = findVisibleItem(content, QStringLiteral("fieldKind_") + firstLabel)) != nullptr; }));
    QQuickItem* second = findVisibleItem(content, QStringLiteral("fieldKind_") + secondLabel);
    ASSERT_NE(second, nullptr);
    for (const auto& [row, label] : {std::pair{first, firstLabel}, std::pair{second, secondLabel}}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), label);
        EXPECT_TRUE(node->state().focusable);
        EXPECT_EQ(node->childCount(), 0) << "its drawn label is not read again";
    }
    // Focus starts on the first row, so a single Tab has to land on the second. Return then acts
    // on whichever row has the focus.
    first->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), second);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(form.step(), Step::FieldCreationStep) << "Enter picks the kind";
}

// Edits a field that is already in the form: valid changes are written through at once, and
// invalid ones are held on the page.
TEST(CreateCollectionFormDraftField, AFormFieldTakesEachValidChangeAtOnceAndLeavesOnlyThroughSaveOrBack)
{
    DraftFieldForm draft;
    FakeCreateWorld& world = draft.world;
    CreateCollectionFormState& form = draft.form;
    addField(form, FieldType::text, QStringLiteral("Address"));
    addField(form, FieldType::select, QStringLiteral("Stage"));
    const QString stage = form.fields()[1]->uid();
    form.editField(stage);
    auto page = draftPage(form);
    ASSERT_TRUE(page->started());
    EXPECT_TRUE(page->draft());
    EXPECT_FALSE(page->isCreating());
    EXPECT_FALSE(page->canFill()) << "nothing stored to fill yet";

    // A rename and an option reach the form at once; the page stays.
    page->setName(QStringLiteral("Stage of the parcel"));
    // The index -1 stands for an option that does not exist yet, so this adds one; its colour is
    // asked for with the same index.
    page->saveOption(-1, QStringLiteral("Packed"), page->optionColour(-1));
    EXPECT_EQ(form.step(), Step::FieldCreationStep);
    ASSERT_EQ(form.fieldCount(), 2);
    EXPECT_EQ(form.fields()[1]->uid(), stage);
    EXPECT_EQ(form.fields()[1]->name(), "Stage of the parcel");
    EXPECT_EQ(page->options().size(), 1);
    const auto* select = dynamic_cast<const collection::SelectSchemaField*>(form.fields()[1].get());
    ASSERT_TRUE(select);
    EXPECT_EQ(select->options().size(), 1u);

    // An invalid change (the other field's name, any case; a blank one) stays on the page only.
    for (const QString& bad : {QStringLiteral(" address "), QStringLiteral("  ")}) {
        // " address " clashes with the first field once trimmed and compared without case, and two
        // spaces count as blank. Each time the form keeps the last valid name.
        page->setName(bad);
        EXPECT_FALSE(page->nameError().isEmpty()) << bad.toStdString();
        EXPECT_EQ(form.fields()[1]->name(), "Stage of the parcel") << bad.toStdString();
    }
    // The page still holds the blank name from the loop, so the save is refused and the step does
    // not change.
    page->add();
    EXPECT_EQ(form.step(), Step::FieldCreationStep) << "an invalid field does not leave";

    // Made primary through the form; copied, deleted and stored never.
    page->setName(QStringLiteral("Stage"));
    page->setAsPrimary();
    EXPECT_EQ(form.primaryField(), stage);
    EXPECT_TRUE(page->isPrimary());
    // Neither a copy nor a confirmed deletion takes effect on a form's field: there are still two
    // fields, and no service call was made.
    page->duplicate();
    page->answerDelete(true);
    EXPECT_EQ(form.fieldCount(), 2);
    EXPECT_TRUE(world.calls.empty());

    // For a field already in the form this button only leaves the page, as the name had been
    // written through when it was typed.
    page->add();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_EQ(form.fields()[1]->name(), "Stage");
}

// In contrast to an existing field, a new one is kept on the page with all its settings until it
// is added, and is dropped when cancelled.
TEST(CreateCollectionFormDraftField, ANewFieldJoinsTheFormOnlyThroughTheAddButton)
{
    DraftFieldForm draft;
    FakeCreateWorld& world = draft.world;
    CreateCollectionFormState& form = draft.form;
    // Without a text table a kind's label is its key.
    const QString label = QStringLiteral("collections.field_types.files");
    // Gives the first field the very name a new file field would get by default, so that the page
    // has to choose another one.
    addField(form, FieldType::text, label);
    form.addFields();
    form.pickKind(int(FieldType::file), QString());
    auto page = draftPage(form);
    ASSERT_TRUE(page->started());
    EXPECT_TRUE(page->isCreating());
    EXPECT_EQ(page->name(), label + " 2") << "named after its kind past the form's names";

    // Several files, then one: no question about stored files, none are.
    page->setSeveral(true);
    page->setSeveral(false);
    page->setFileType(QStringLiteral("image"));
    page->setAsPrimary();
    EXPECT_EQ(form.fieldCount(), 1) << "a new field waits for its add button";
    // The choice of primary waits with the field; otherwise the form would point to a field it
    // does not have.
    EXPECT_NE(form.primaryField(), page->fieldUid());

    // The name is filled in by default but the description is empty, so the first attempt shows
    // that one error and stays on the page.
    page->add();
    EXPECT_TRUE(page->errorsShown());
    EXPECT_EQ(page->descriptionError(), "collections.field_description_required");
    EXPECT_EQ(form.fieldCount(), 1);
    EXPECT_EQ(form.step(), Step::FieldCreationStep);

    page->setDescription(QStringLiteral("A photo of the parcel"));
    // Now everything set earlier arrives together: a single file, of the image type, made primary.
    page->add();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    ASSERT_EQ(form.fieldCount(), 2);
    const auto* file = dynamic_cast<const collection::FileSchemaField*>(form.fields()[1].get());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->multiple());
    EXPECT_EQ(file->fileType(), files::FileType::image);
    EXPECT_EQ(form.primaryField(), file->uid()) << "the primary chosen before the add";
    EXPECT_TRUE(world.calls.empty()) << "nothing is stored before the form's create";

    // Cancelled, a new field leaves the form as it was.
    form.addFields();
    form.pickKind(int(FieldType::number), QString());
    // A new page per field, since a page is started for the one the form is on. Cancelling goes
    // back to the list and drops the draft.
    auto another = draftPage(form);
    another->setDescription(QStringLiteral("In kilograms"));
    another->cancel();
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_EQ(form.fieldCount(), 2);
}

// Runs the QML page over an existing field and checks which controls it shows, then edits and
// saves through them.
TEST(CreateCollectionFormDraftField, TheFormsConfigurationPageOffersSaveAndNoStoredFieldsRows)
{
    DraftFieldForm draft;
    CreateCollectionFormState& form = draft.form;
    addField(form, FieldType::text, QStringLiteral("Address"));
    addField(form, FieldType::number, QStringLiteral("Weight"));
    const QString weight = form.fields()[1]->uid();
    form.editField(weight);

    QQmlEngine engine;
    std::string error;
    std::unique_ptr<QObject> root =
        showOverForm(engine, form, "FieldSettingsPage { anchors.fill: parent; form: testForm }", error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();
    QQuickItem* save = nullptr;
    // Waiting for this button also matters for the absence checks below: before the page is up,
    // every lookup would give null and they would pass without proving anything.
    ASSERT_TRUE(eventually([&] { return (save = findVisibleItem(content, QStringLiteral("fieldAddButton"))) != nullptr; }));
    // The same button serves new and existing fields; for an existing one its text is save.
    EXPECT_EQ(save->property("text").toString(), QStringLiteral("common.save"));
    for (const char* absent : {"fieldCancelButton", "fieldDuplicate", "fieldDelete"})
        EXPECT_EQ(findVisibleItem(content, QString::fromLatin1(absent)), nullptr) << absent;
    EXPECT_NE(findVisibleItem(content, QStringLiteral("fieldSetAsPrimary")), nullptr);

    // A typed name is the form's at once; the page stays until save.
    QQuickItem* name = findVisibleItem(content, QStringLiteral("fieldNameInput"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Weight"));
    name->setProperty("text", QStringLiteral("Weight in kg"));
    // Setting the text from code is not the same as a user's typing, so the signal is emitted by
    // hand with the new text to pass the change on.
    QMetaObject::invokeMethod(name, "edited", Q_ARG(QString, QStringLiteral("Weight in kg")));
    EXPECT_EQ(form.fields()[1]->name(), "Weight in kg");
    EXPECT_EQ(form.step(), Step::FieldCreationStep);
    // Calls the button's own press method by name, so no window focus or mouse position is needed.
    QMetaObject::invokeMethod(save, "press");
    EXPECT_EQ(form.step(), Step::FieldViewStep);
    EXPECT_EQ(form.fields()[1]->uid(), weight);
}

} // namespace pellum::test::collection_feature
