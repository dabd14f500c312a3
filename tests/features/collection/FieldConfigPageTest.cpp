// The configuration of one field of the every-kind collection on a fake clock: the naming
// rules, the checks and their errors, a new field's add, an existing field's automatic
// save, the kind settings, the file question, duplicate, delete, primary and the fill offer.
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/settings/FieldConfigPageState.h"
#include "features/collection/settings/FieldKindEdits.h"
#include "features/collection/settings/FieldNaming.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {
namespace field_config_page_test {

using namespace collection;
using namespace std::chrono_literals;
using Properties = CollectionListPorts::Properties;

// Builds a field with index 0 in collection c1. The name goes in through copyWith(). A fixed uid
// can't be set that way here, so the field's common part is copied, given the uid and rebuilt with
// fromStored(), whose last two arguments stay null. With an empty uid the field keeps the one
// create() gave it.
SchemaFieldPtr named(FieldType type, const QString& name, const QString& uid = {})
{
    SchemaField::Changes changes;
    changes.name = name;
    SchemaFieldPtr field = SchemaField::create(type, QStringLiteral("c1"), 0)->copyWith(changes);
    if (uid.isEmpty())
        return field;
    SchemaField::Common common = field->common();
    common.uid = uid;
    return SchemaField::fromStored(type, common, nullptr, nullptr);
}

// Text fields in the order of the names, standing in the naming tests for the fields a collection
// already has. An empty list means that no name is taken.
std::vector<SchemaFieldPtr> namedFields(const QStringList& names)
{
    std::vector<SchemaFieldPtr> out;
    for (const QString& name : names)
        out.push_back(named(FieldType::text, name));
    return out;
}

// Both naming rules run over one table. Names are compared trimmed and without regard to case, so
// "number" and "  NUMBER 2 " block "Number" and "Number 2" and the result is "Number 3".
TEST(FieldNamingTest, NewAndCopiedFieldsTakeTheFirstFreeNumberedName)
{
    struct Case
    {
        // Chooses the function under test in the loop below: "unique" calls
        // resolveUniqueFieldName(), any other text calls resolveDuplicateFieldName().
        const char* rule;
        QString name;
        QStringList taken;
        QString expected;
    };
    // A unique name stays as it is when free, while a copy moves on even then: "Free" gives "Free
    // 2". A copy counts on from a trailing number, with or without a space before it, so "Item10"
    // gives "Item 11". The last two rows sit at the limit of a signed 64-bit number: ...806 can
    // still be raised by one, but ...807 can't, so it is kept as part of the name and " 2" is
    // added.
    const std::vector<Case> cases = {
        {"unique", QStringLiteral(" Number "), {}, QStringLiteral("Number")},
        {"unique", QStringLiteral("Number"), {QStringLiteral("number"), QStringLiteral("  NUMBER 2 ")}, QStringLiteral("Number 3")},
        {"unique", QStringLiteral("Phone"), {QStringLiteral("Phone")}, QStringLiteral("Phone 2")},
        {"duplicate", QStringLiteral("Phone"), {QStringLiteral("Phone")}, QStringLiteral("Phone 2")},
        {"duplicate", QStringLiteral("Phone"), {QStringLiteral("Phone"), QStringLiteral("phone 2")}, QStringLiteral("Phone 3")},
        {"duplicate", QStringLiteral("Phone 2"), {QStringLiteral("Phone 2")}, QStringLiteral("Phone 3")},
        {"duplicate", QStringLiteral("Item10"), {}, QStringLiteral("Item 11")},
        {"duplicate", QStringLiteral("Free"), {}, QStringLiteral("Free 2")},
        {"duplicate", QStringLiteral("Big 9223372036854775806"), {}, QStringLiteral("Big 9223372036854775807")},
        {"duplicate", QStringLiteral("Top 9223372036854775807"), {}, QStringLiteral("Top 9223372036854775807 2")},
    };
    for (const Case& c : cases) {
        const auto fields = namedFields(c.taken);
        const QString got = QLatin1String(c.rule) == QLatin1String("unique") ? resolveUniqueFieldName(c.name, fields)
                                                                             : resolveDuplicateFieldName(c.name, fields);
        EXPECT_EQ(got, c.expected) << c.rule << " " << c.name.toStdString();
    }
}

// The rule is checked from two sides for each kind: what canBeUnique() answers and what the field
// does itself. Asking a date field for withUnique(true) gives back a field whose unique() is still
// false, so a caller can't force the flag onto a kind that doesn't allow it.
TEST(FieldKindEditsTest, OnlyTextNumberPriceAndOneContactMayBeUnique)
{
    const std::vector<std::pair<FieldType, bool>> cases = {
        {FieldType::text, true},    {FieldType::number, true},       {FieldType::price, true},
        {FieldType::contact, true}, {FieldType::multiContact, false}, {FieldType::date, false},
        {FieldType::select, false}, {FieldType::file, false},         {FieldType::person, false},
    };
    for (const auto& [type, unique] : cases) {
        const SchemaFieldPtr field = SchemaField::create(type, QStringLiteral("c1"), 0);
        EXPECT_EQ(field_kind_edits::canBeUnique(*field), unique) << storedValue(type).toStdString();
        EXPECT_EQ(field->withUnique(true)->unique(), unique) << storedValue(type).toStdString();
    }
    EXPECT_TRUE(field_kind_edits::canBeFilled(*SchemaField::create(FieldType::contact, QStringLiteral("c1"), 0)));
    EXPECT_FALSE(field_kind_edits::canBeFilled(*SchemaField::create(FieldType::multiPerson, QStringLiteral("c1"), 0)));
}

TEST(FieldKindEditsTest, OptionsCycleTheTwelveColoursAndKeepTheirUidWhenRenamed)
{
    namespace edits = field_kind_edits;
    std::vector<FieldSelectOption> options;
    // Fourteen options go two past the twelve colours, enough to see the cycle start again. The
    // place is the list's size before the add: place 12 gives the first colour and place 13 the
    // second.
    for (int i = 0; i < 14; ++i) {
        auto saved = edits::savedOption(options, std::nullopt, QStringLiteral(" Option %1 ").arg(i),
                                        edits::startingColour(std::nullopt, qint64(options.size())));
        ASSERT_TRUE(saved);
        // savedOption() hands back the whole new list and not just the option, so each pass must
        // take the result over before the next one counts the size.
        options = *saved;
    }
    EXPECT_EQ(options[0].label, QStringLiteral("Option 0")) << "trimmed";
    EXPECT_EQ(options[0].color, QStringLiteral("red"));
    EXPECT_EQ(options[12].color, QStringLiteral("red")) << "the thirteenth starts the colours again";
    EXPECT_EQ(options[13].color, QStringLiteral("orange"));

    EXPECT_FALSE(edits::savedOption(options, std::nullopt, QStringLiteral("   "), QStringLiteral("red")))
        << "a blank name adds nothing";
    // The rename below changes label, value and colour together, which leaves the uid as the one
    // thing that still tells it is the same option.
    const QString uid = options[3].uid;
    auto renamed = edits::savedOption(options, 3, QStringLiteral("Done"), QStringLiteral("emarald"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ((*renamed)[3].uid, uid);
    EXPECT_EQ((*renamed)[3].label, QStringLiteral("Done"));
    EXPECT_EQ((*renamed)[3].value, QStringLiteral("Done"));
    EXPECT_EQ((*renamed)[3].color, QStringLiteral("emerald")) << "the old spelling is written back right";
    EXPECT_EQ(edits::startingColour(QStringLiteral("emarald"), 5), QStringLiteral("emerald"));
    EXPECT_EQ(edits::startingColour(QStringLiteral("purple"), 1), QStringLiteral("orange")) << "unknown: its place's";
    // Place 99 doesn't exist among the 14 options, so the edit turns into an add and the result
    // has 15. The size is compared with the original list, which the rename above left as it was.
    auto outside = edits::savedOption(options, 99, QStringLiteral("Late"), QStringLiteral("blue"));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->size(), options.size() + 1) << "an edit of a gone position adds";
}

TEST(FieldKindEditsTest, DomainsAreTrimmedJoinedAndSplitAgain)
{
    namespace edits = field_kind_edits;
    // The common start of all cases: a text field whose validation is a URL with no domain limit,
    // written "url:".
    const SchemaFieldPtr url = edits::withDomains(SchemaField::create(FieldType::text, QStringLiteral("c1"), 0,
                                                                      ValidationScheme::parse(QStringLiteral("url:"))),
                                                  {});
    // Blank rows are dropped and the others trimmed, then joined with "|" after "url:". When no
    // row is left the format is the bare "url:" again, so the field stays a URL field without a
    // limit.
    const struct
    {
        QStringList rows;
        QString format;
    } cases[] = {
        {{QString(), QStringLiteral(" shop.example ")}, QStringLiteral("url:shop.example")},
        {{QStringLiteral("a.example|b.example")}, QStringLiteral("url:a.example|b.example")},
        {{QStringLiteral("  ")}, QStringLiteral("url:")},
    };
    for (const auto& c : cases) {
        const SchemaFieldPtr limited = edits::withDomains(url, c.rows);
        const auto& validation = static_cast<const TextSchemaField&>(*limited).settings().validation;
        ASSERT_TRUE(validation);
        EXPECT_EQ(validation->toFormatString(), c.format);
    }
    // A row that itself holds "|" can't be told from two rows once joined, so one row typed as
    // "a.example|b.example" is read back as two domains.
    EXPECT_EQ(edits::domainsOf(*edits::withDomains(url, {QStringLiteral("a.example|b.example")})),
              (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
}

//! The open collection c1 with a settings navigator and recorded field stores: a store
//! that succeeds changes the collection and tells the scope.
class FieldConfigPageTest : public ScopeTest
{
protected:
    // Replaces the settings ports with recorders before the host is built. Creating, updating or
    // deleting a field and editing the collection also change m_collection, so a page under test
    // sees its own saves come back through the scope, as it would see a change made elsewhere.
    void SetUp() override
    {
        ScopeTest::SetUp();
        m_scope = openScope();
        ASSERT_TRUE(eventually([&] { return m_scope->hasCollection(); }));
        // The call needs this-> because the new local variable has the same name and already hides
        // the base's ports() in its own initializer.
        CollectionFeatureHost::Ports ports = onlineHostPorts(this->ports());
        // A reference into the local ports, so each port set through it is still there when the
        // whole set is moved into the host at the end.
        auto& s = ports.settings;
        // As the service does, the changes apply to the collection as stored by then.
        s.editCollection = [this](QString uid, Collection::Changes changes) -> Future<Collection> {
            EXPECT_EQ(uid, m_collection->uid());
            const Collection c = m_collection->copyWith(changes);
            m_collectionSaves.push_back(c);
            changeElsewhere(c);
            return Future<Collection>::ready(c);
        };
        // The field is recorded before the failure is decided, so m_created lists attempts and not
        // successes. Only a successful call appends the field to the collection.
        s.createField = [this](SchemaFieldPtr f) -> Future<SchemaFieldPtr> {
            m_created.push_back(f);
            if (m_fail)
                return Future<SchemaFieldPtr>::failed(std::make_exception_ptr(RecoverableError("offline")));
            std::vector<SchemaFieldPtr> fields = m_collection->fields();
            fields.push_back(f);
            storeFields(fields);
            return Future<SchemaFieldPtr>::ready(f);
        };
        // Records the attempt first, as createField does. On success the field with the same uid
        // is replaced in its place, so the order stays; a uid the collection doesn't hold changes
        // nothing.
        s.updateField = [this](SchemaFieldPtr f) -> Future<SchemaFieldPtr> {
            m_updated.push_back(f);
            if (m_fail)
                return Future<SchemaFieldPtr>::failed(std::make_exception_ptr(RecoverableError("offline")));
            std::vector<SchemaFieldPtr> fields = m_collection->fields();
            for (SchemaFieldPtr& field : fields)
                if (field->uid() == f->uid())
                    field = f;
            storeFields(fields);
            return Future<SchemaFieldPtr>::ready(f);
        };
        s.deleteField = [this](QString uid) -> Future<void> {
            m_deletedFields << uid;
            std::vector<SchemaFieldPtr> fields = m_collection->fields();
            std::erase_if(fields, [&](const SchemaFieldPtr& f) { return f->uid() == uid; });
            storeFields(fields);
            return Future<void>::ready();
        };
        // Ignores which field is asked about and answers with the test's m_misfits. The counter
        // tells a change that was looked up and found harmless from one that needed no lookup.
        s.holdingMisfitFiles = [this](QString, std::shared_ptr<const FileSchemaField>) {
            ++m_misfitQuestions;
            return Future<QSet<QString>>::ready(m_misfits);
        };
        s.trimFiles = [this](std::shared_ptr<const FileSchemaField> f, QSet<QString> records) {
            m_trims.emplace_back(f, records);
            return Future<void>::ready();
        };
        // Flattens an offer into one line, such as "c1 blank=u1 options=", so a test compares
        // collection, blank fields and fields with changed options in one go. Both labels are
        // there even when their list is empty.
        s.addFillFields = [this](QString collection, QStringList blank, QStringList options) {
            m_fillOffers << collection + QStringLiteral(" blank=") + blank.join(QLatin1Char(','))
                                + QStringLiteral(" options=") + options.join(QLatin1Char(','));
            return Future<void>::ready();
        };
        s.pendingFill = [this](Collection, QString) { return Future<int>::ready(m_pendingFill); };
        // The uid is noted before the refusal, so m_fillStarts also holds starts that failed. The
        // failure is an ExtractionStartException, the kind the page is expected to report with its
        // own text.
        s.startFill = [this](Collection, QString uid) -> Future<bool> {
            m_fillStarts << uid;
            if (m_fillUnreachable)
                return Future<bool>::failed(std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
            return Future<bool>::ready(true);
        };
        s.showError = [this](QString text) { m_errors << text; };
        s.showInfo = [this](QString text) { m_infos << text; };
        // Reads m_collection at the time of the call, so the list follows the changes the
        // recorders make during a test.
        ports.list.collections = [this] { return std::vector<Collection>{*m_collection}; };
        ports.list.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& properties) {
            // Events are kept under their wire names, so the tests compare the text that is sent
            // and not the enum value.
            const std::string event = analytics::wireName(tracked).toStdString();
            m_events.emplace_back(event, properties);
        };
        // Must come after all ports are set: the move empties the local variable, and a port
        // assigned later wouldn't reach the host.
        m_host = std::make_unique<CollectionFeatureHost>(std::move(ports));
        m_controller = std::make_unique<CollectionSettingsController>(CollectionStep(CollectionStep::Kind::fields));
    }
    // Controller and scope are let go before the base cleans up. A page is a local variable of its
    // test's body and is already destroyed here, which matters because it holds plain pointers to
    // host, scope and controller.
    void TearDown() override
    {
        m_controller.reset();
        m_scope.reset();
        ScopeTest::TearDown();
    }

    // Swaps the collection's whole field list, so a caller must pass all the fields and not just
    // the changed one. The change takes the same way as one made elsewhere.
    void storeFields(std::vector<SchemaFieldPtr> fields)
    {
        Collection::Changes changes;
        changes.fields = std::move(fields);
        changeElsewhere(m_collection->copyWith(changes));
    }

    //! The page of \a field, opened as the navigator's newest step.
    std::unique_ptr<FieldConfigPageState> openPage(SchemaFieldPtr field)
    {
        // The step has to exist before the page is set up, because the page finds its field by the
        // step index, taken below as the last one.
        m_controller->navigateTo(CollectionStep::editField(std::move(field)));
        auto page = std::make_unique<FieldConfigPageState>();
        page->setHost(m_host.get());
        page->setScope(m_scope.get());
        page->setController(m_controller.get());
        page->setStepIndex(m_controller->count() - 1);
        // Checked once host, scope, controller and step index have all been given to the page.
        EXPECT_TRUE(page->started());
        return page;
    }
    // Two steps are left once the step pushed by openPage() has been closed again.
    bool wentBack() const { return m_controller->count() == 2; }
    //! The field of \a type with a description, so that it can be saved.
    SchemaFieldPtr describedOfType(FieldType type) const
    {
        // The description is put on a copy. The collection keeps its field as it was, so the page
        // opens with a field that already differs from the stored one.
        const SchemaFieldPtr f = fieldOfType(type);
        return field_kind_edits::withDescription(f, QStringLiteral("About it"));
    }

    std::unique_ptr<CollectionScopeState> m_scope;
    std::unique_ptr<CollectionFeatureHost> m_host;
    std::unique_ptr<CollectionSettingsController> m_controller;
    std::vector<Collection> m_collectionSaves;
    // The fields of all create calls in order, failed ones included; m_updated does the same for
    // updates.
    std::vector<SchemaFieldPtr> m_created;
    std::vector<SchemaFieldPtr> m_updated;
    QStringList m_deletedFields;
    std::vector<std::pair<std::shared_ptr<const FileSchemaField>, QSet<QString>>> m_trims;
    // The record uids the file question is answered with. Empty means that all stored files still
    // fit.
    QSet<QString> m_misfits;
    int m_misfitQuestions = 0;
    QStringList m_fillOffers;
    QStringList m_fillStarts;
    // How many records a fill would read; 0 means there is nothing to fill.
    int m_pendingFill = 0;
    bool m_fillUnreachable = false;
    std::vector<std::pair<std::string, Properties>> m_events;
    QStringList m_errors;
    QStringList m_infos;
    // Makes creating and updating a field fail while set. Deleting a field and editing the
    // collection succeed all the same.
    bool m_fail = false;
};

TEST_F(FieldConfigPageTest, ANewFieldIsNamedAfterItsKindAndAddedOnlyOnceValid)
{
    // Puts the kind's label, which shows up here as its translation key, and the same label with "
    // 2" into the collection, the second in capitals and with spaces around it. The new number
    // field must therefore be called "... 3".
    storeFields([&] {
        auto fields = m_collection->fields();
        fields.push_back(named(FieldType::text, QStringLiteral("collections.field_types.number"), QStringLiteral("x1")));
        fields.push_back(named(FieldType::text, QStringLiteral(" COLLECTIONS.FIELD_TYPES.NUMBER 2 "), QStringLiteral("x2")));
        return fields;
    }());
    // Made before the page opens, so the page's waits run on it and pass only through advance().
    async::FakeClock clock;
    auto page = openPage(SchemaField::create(FieldType::number, QStringLiteral("c1"), 16));
    EXPECT_TRUE(page->isCreating());
    EXPECT_EQ(page->name(), QStringLiteral("collections.field_types.number 3"));
    EXPECT_TRUE(page->descriptionError().isEmpty()) << "a new field's errors wait for the add button";
    page->setAffix(QStringLiteral(" kg "));
    EXPECT_EQ(page->affix(), QStringLiteral("kg"));
    // Twice the 500 ms after which an existing field would be stored, so an automatic save would
    // have shown by now.
    clock.advance(1s);
    settle();
    EXPECT_TRUE(m_created.empty()) << "a new field is never saved by itself";

    // The first try has no description yet. It creates nothing, but from now on the error is
    // shown.
    page->add();
    settle();
    EXPECT_TRUE(m_created.empty());
    EXPECT_EQ(page->descriptionError(), QStringLiteral("collections.field_description_required"));
    EXPECT_FALSE(wentBack());

    // There is no stored field to point to yet, so the page keeps the choice and add() stores it
    // after the field.
    page->setAsPrimary();
    EXPECT_TRUE(page->isPrimary()) << "chosen before the field exists";
    page->setDescription(QStringLiteral("Weight of the parcel"));
    page->add();
    settle();
    ASSERT_EQ(m_created.size(), 1u);
    EXPECT_EQ(static_cast<const NumberSchemaField&>(*m_created[0]).settings().suffix, QStringLiteral("kg"));
    // The one collection save is the primary field; the field itself went through createField.
    ASSERT_EQ(m_collectionSaves.size(), 1u);
    ASSERT_TRUE(m_collectionSaves[0].primaryFieldUid());
    EXPECT_EQ(*m_collectionSaves[0].primaryFieldUid(), m_created[0]->uid()) << "the pending primary, once it exists";
    const auto& saved = m_collectionSaves[0].fields();
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const SchemaFieldPtr& f) { return f->uid() == m_created[0]->uid(); }))
        << "the collection is read again after the add, so storing the primary keeps the new field";
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].first, "collection_field_added");
    EXPECT_EQ(m_events[0].second.value("field_type"), "number");
    // The collection starts with 14 fields, and x1 and x2 make it 16. The added one would be the
    // seventeenth.
    EXPECT_EQ(m_events[0].second.value("field_count"), 16) << "the collection as it was before the field";
    EXPECT_FALSE(m_events[0].second.contains("field_name")) << "a field's name is the user's own words";
    // A new field is offered as a blank one, since no record has a value for it yet.
    EXPECT_EQ(m_fillOffers, QStringList{QStringLiteral("c1 blank=") + m_created[0]->uid() + QStringLiteral(" options=")});
    EXPECT_TRUE(wentBack());
}

TEST_F(FieldConfigPageTest, AnInvalidNameOrDescriptionIsShownAndBlocksEverySave)
{
    async::FakeClock clock;
    auto page = openPage(describedOfType(FieldType::price));
    // The name of another field than the one on the page. The second case writes it in capitals
    // with spaces around it and it still counts as taken.
    const QString taken = fieldOfType(FieldType::text)->name();
    const struct
    {
        QString name;
        QString description;
        QString nameError;
        QString descriptionError;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("About"), QStringLiteral("common.validation.required"), QString()},
        {QStringLiteral("  ") + taken.toUpper() + QStringLiteral(" "), QStringLiteral("About"),
         QStringLiteral("collections.field_already_exists"), QString()},
        {QStringLiteral("Amount"), QStringLiteral("   "), QString(), QStringLiteral("collections.field_description_required")},
    };
    for (const auto& c : cases) {
        // Both values are set in each pass because the page keeps those of the case before. In the
        // third case the page is valid for a moment, between the new name and the blank
        // description, and even then no save may be left waiting.
        page->setName(c.name);
        page->setDescription(c.description);
        EXPECT_EQ(page->nameError(), c.nameError) << "an existing field shows its errors at once";
        EXPECT_EQ(page->descriptionError(), c.descriptionError);
        EXPECT_FALSE(page->savePending());
        // Longer than the 500 ms wait, so a save that had slipped through would reach m_updated.
        clock.advance(600ms);
        settle();
    }
    // Leaving stores a change that is still waiting, so this is the last way an invalid field
    // could get out.
    page->leave();
    settle();
    EXPECT_TRUE(m_updated.empty()) << "the stored field keeps its last valid state";
}

TEST_F(FieldConfigPageTest, AnExistingFieldIsStored500msAfterItsLastChangeAndWhenThePageGoes)
{
    async::FakeClock clock;
    auto page = openPage(describedOfType(FieldType::text));
    EXPECT_FALSE(page->isCreating());
    page->setName(QStringLiteral("Full"));
    // Still inside the first wait. The second name comes at 300 ms, so the save is due at 800 ms
    // and not at 500: the 499 ms below end at 799, and one more reaches it.
    clock.advance(300ms);
    page->setName(QStringLiteral("Full name"));
    EXPECT_TRUE(page->savePending());
    clock.advance(499ms);
    settle();
    EXPECT_TRUE(m_updated.empty()) << "each change starts the wait again";
    clock.advance(1ms);
    settle();
    ASSERT_EQ(m_updated.size(), 1u);
    EXPECT_EQ(m_updated[0]->name(), QStringLiteral("Full name"));
    EXPECT_FALSE(page->savePending());
    EXPECT_EQ(m_controller->current().field()->name(), QStringLiteral("Full name")) << "kept as the step's draft";
    EXPECT_FALSE(wentBack()) << "an existing field stays on its page";

    // A failed store keeps the change pending; leaving stores it once more.
    m_fail = true;
    // The second attempt is recorded and fails, so the page reports it and still has something to
    // save.
    page->setUnique(true);
    clock.advance(500ms);
    settle();
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("common.error_occurred")});
    EXPECT_TRUE(page->savePending());
    m_fail = false;
    // Destroying the page is enough to store the waiting change; leave() isn't called. The store
    // runs on after the page is gone, so settle() is needed before the check.
    page.reset();
    settle();
    // One good save, one failed and the one made on the way out.
    ASSERT_EQ(m_updated.size(), 3u);
    EXPECT_TRUE(m_updated.back()->unique());
}

TEST_F(FieldConfigPageTest, AChangedOptionValueJoinsTheFillOfferAndAnAddedOptionDoesNot)
{
    async::FakeClock clock;
    auto page = openPage(describedOfType(FieldType::select));
    const QString uid = page->fieldUid();
    // Place -1 stands for a new option, both for the save and for its colour.
    page->saveOption(-1, QStringLiteral("Brand new"), page->optionColour(-1));
    // The wait ends between the two edits, so they become two stores. Stored together, the added
    // option and the changed one couldn't be told apart in the offer.
    clock.advance(500ms);
    settle();
    ASSERT_EQ(m_updated.size(), 1u);
    EXPECT_TRUE(m_fillOffers.isEmpty());
    // The first option gets a new value, which records may already be using, so the field is
    // offered for filling again, this time under options and not under blank.
    page->saveOption(0, QStringLiteral("Renamed"), page->optionColour(0));
    clock.advance(500ms);
    settle();
    ASSERT_EQ(m_updated.size(), 2u);
    EXPECT_EQ(m_fillOffers, QStringList{QStringLiteral("c1 blank= options=") + uid});
    page->moveOption(0, 5);
    const QVariantList options = page->options();
    EXPECT_EQ(options.last().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Renamed"))
        << "a move past the end lands last";
}

TEST_F(FieldConfigPageTest, NarrowingAFileFieldAsksWhenStoredFilesWouldNoLongerFit)
{
    async::FakeClock clock;
    const auto file = std::static_pointer_cast<const FileSchemaField>(describedOfType(FieldType::file));
    // The wide form of the field: any file type and several files. An argument left as
    // std::nullopt in these copies keeps what the field has.
    const auto several = std::static_pointer_cast<const FileSchemaField>(file->copyWith({}, files::FileType::other, true));
    // The stored field is made equal to the one the page opens with, so the narrowing below starts
    // from the same state on both sides.
    storeFields([&] {
        auto fields = m_collection->fields();
        for (auto& f : fields)
            if (f->uid() == several->uid())
                f = several;
        return fields;
    }());
    auto page = openPage(several);
    const auto one = several->copyWith({}, std::nullopt, false);

    // Only to "any file": never asked.
    page->changeField(several->copyWith({}, files::FileType::other, std::nullopt));
    EXPECT_EQ(m_misfitQuestions, 0);

    // No misfits: applied without a question.
    QSignalSpy asked(page.get(), &FieldConfigPageState::fileQuestionAsked);
    page->changeField(one);
    settle();
    EXPECT_EQ(m_misfitQuestions, 1);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_FALSE(page->several());
    // Goes back to the wide form and lets it be stored, so the cases start without a waiting save.
    page->changeField(several);
    clock.advance(500ms);
    settle();

    // Answer 0 keeps the field as it was, 1 narrows it and trims the records that no longer fit, 2
    // narrows it and leaves them. The trimming case comes last because m_trims isn't cleared
    // between the passes and the other two expect it empty.
    const struct
    {
        int answer;
        bool applied;
        bool trimmed;
    } cases[] = {{0, false, false}, {2, true, false}, {1, true, true}};
    m_misfits = {QStringLiteral("r1"), QStringLiteral("r2")};
    for (const auto& c : cases) {
        // Widens the field again after a case that narrowed it. This raises no question even
        // though m_misfits is set, or the count below would be 2.
        page->changeField(several);
        clock.advance(500ms);
        settle();
        // Counted after the widening has been stored, so the one store expected on top of it
        // belongs to the trim.
        const std::size_t stores = m_updated.size();
        page->changeField(one);
        settle();
        ASSERT_EQ(asked.count(), 1) << c.answer;
        // Takes the signal out of the spy, so the next pass can expect a count of 1 again. The 2
        // is the number of records in m_misfits.
        EXPECT_EQ(asked.takeFirst().at(0).toInt(), 2);
        EXPECT_TRUE(page->several()) << "nothing changes before the answer";
        // The clock isn't moved after the answer, so a store seen right afterwards didn't wait for
        // the 500 ms.
        page->answerFileQuestion(c.answer);
        settle();
        EXPECT_EQ(!page->several(), c.applied) << c.answer;
        if (c.trimmed) {
            ASSERT_EQ(m_updated.size(), stores + 1) << "a trim stores the field at once";
            ASSERT_EQ(m_trims.size(), 1u);
            EXPECT_EQ(m_trims[0].second, m_misfits);
        } else {
            EXPECT_TRUE(m_trims.empty()) << c.answer;
        }
    }
}

TEST_F(FieldConfigPageTest, ACopyTakesTheNextNumberedNameAfterTheLastFieldAndADeleteAsksFirst)
{
    auto page = openPage(describedOfType(FieldType::contact));
    // The copy counts on from 10 and passes over the names in use: 11, 12 and 13 are taken, 14 is
    // free.
    EXPECT_EQ(page->name(), QStringLiteral("Field 10"));
    page->duplicate();
    settle();
    ASSERT_EQ(m_created.size(), 1u);
    EXPECT_EQ(m_created[0]->name(), QStringLiteral("Field 14")) << "Field 11 to 13 are taken";
    EXPECT_EQ(m_created[0]->index(), 14) << "after the highest index";
    EXPECT_NE(m_created[0]->uid(), page->fieldUid());
    EXPECT_FALSE(m_created[0]->unique());
    EXPECT_EQ(m_fillOffers, QStringList{QStringLiteral("c1 blank=") + m_created[0]->uid() + QStringLiteral(" options=")});
    EXPECT_TRUE(m_events.empty()) << "a copy sends no event";
    EXPECT_TRUE(wentBack());

    auto other = openPage(describedOfType(FieldType::location));
    // A refused question must leave both the field and the list of deletions alone. The uid
    // recorded further down can then come only from the second answer.
    other->answerDelete(false);
    settle();
    EXPECT_TRUE(m_deletedFields.isEmpty());
    other->answerDelete(true);
    settle();
    EXPECT_EQ(m_deletedFields, QStringList{other->fieldUid()});
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].first, "collection_field_deleted");
    // 14 fields, one more by the copy above and one less by this deletion.
    EXPECT_EQ(m_events[0].second.value("field_count"), 14) << "the collection read after the deletion";
    EXPECT_FALSE(m_events[0].second.contains("field_name"));
    EXPECT_TRUE(wentBack());
}

TEST_F(FieldConfigPageTest, AnExistingFieldBecomesPrimaryAndKeepsItsLockedSettings)
{
    auto number = openPage(describedOfType(FieldType::number));
    const QString affix = number->affix();
    // The suffix can be set while a field is new, as the parcel weight test does, but here the
    // call is ignored without an error.
    number->setAffix(QStringLiteral("lbs"));
    EXPECT_EQ(number->affix(), affix) << "an existing number's suffix is fixed";
    EXPECT_FALSE(number->isPrimary());
    // The field exists, so the choice goes to the collection right away and needs no add().
    number->setAsPrimary();
    settle();
    ASSERT_EQ(m_collectionSaves.size(), 1u);
    EXPECT_EQ(m_collectionSaves[0].primaryFieldUid(), std::optional<QString>(number->fieldUid()));
    EXPECT_TRUE(number->isPrimary());
    number->leave();

    auto contact = openPage(describedOfType(FieldType::contact));
    contact->setSeveral(true);
    EXPECT_FALSE(contact->several()) << "one or several is fixed once the field exists";
}

TEST_F(FieldConfigPageTest, ANewContactSwitchedToSeveralAndBackIsNotUnique)
{
    // The index puts the field behind the stored ones. It isn't in the collection yet, which is
    // why one or several can still be switched.
    auto page = openPage(SchemaField::create(FieldType::contact, QStringLiteral("c1"), 16)->withUnique(true));
    EXPECT_TRUE(page->unique());
    const QString uid = page->fieldUid();
    // The switch turns the draft into another kind that can't be unique, so the flag is lost on
    // the way. Switching back doesn't bring it back, while the uid lives through both changes.
    page->setSeveral(true);
    EXPECT_EQ(page->kind(), int(FieldType::multiContact));
    EXPECT_FALSE(page->canBeUnique());
    page->setSeveral(false);
    EXPECT_EQ(page->kind(), int(FieldType::contact));
    EXPECT_FALSE(page->unique());
    EXPECT_EQ(page->fieldUid(), uid);
}

TEST_F(FieldConfigPageTest, FillingFromChatsCountsAsksAndStarts)
{
    auto page = openPage(describedOfType(FieldType::text));
    EXPECT_TRUE(page->canFill());
    // m_pendingFill is still 0, so the page says there is nothing to fill and starts nothing.
    page->offerFill();
    settle();
    EXPECT_EQ(m_infos, QStringList{QStringLiteral("collections.settings_menu.fill.nothing")});

    QSignalSpy asked(page.get(), &FieldConfigPageState::fillAsked);
    m_pendingFill = 3;
    // With three records waiting the page first asks, passing on the number; the start comes with
    // answerFill(true).
    page->offerFill();
    settle();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().at(0).toInt(), 3);
    page->answerFill(true);
    settle();
    EXPECT_EQ(m_fillStarts, QStringList{page->fieldUid()});
    EXPECT_EQ(m_infos.last(), QStringLiteral("collections.settings_menu.fill.started"));

    // The three records are still waiting, so the offer asks again and it is the start itself that
    // fails. The page must turn that into an error text of its own.
    m_fillUnreachable = true;
    page->offerFill();
    settle();
    page->answerFill(true);
    settle();
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("collections.settings_menu.fill.failed")});

    auto members = openPage(describedOfType(FieldType::person));
    EXPECT_FALSE(members->canFill()) << "chat reads never write team members";
}

} // namespace field_config_page_test
} // namespace pellum::test
