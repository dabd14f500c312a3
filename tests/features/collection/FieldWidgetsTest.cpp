/*
 * Pins down how collection field values and built-in record fields turn into table cells, editors,
 * display text, file icons and sync states. Most tests take a field from the fixture's collection,
 * pair it with a value and ask the static helpers of FieldWidgets or SystemFieldText what a reader
 * would see. The checkbox test instead drives a stateful editor through taps and watches what
 * reaches its save callback. Record tests fill one Record::Make step by step and build a new
 * Record for each expectation, so the order of the assignments is part of each case.
 */
#include "features/collection/enums/RecordSyncStatus.h"
#include "features/collection/extensions/RecordDisplay.h"
#include "features/collection/field_editors/CheckboxWidgetState.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "features/collection/field_editors/FileIcon.h"
#include "features/collection/field_editors/SystemFieldText.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "tests/services/collection/StoreFixture.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace field_widgets_test {

using namespace collection;

class FieldWidgetsTest : public EveryKindStoreTest
{
protected:
    // Stands in for translation by wrapping the key in angle brackets, so an assertion can tell a
    // looked-up text from plain data: "common.empty" gives "<common.empty>", while a record number
    // stays "42".
    QString text(const QString& key) const { return QStringLiteral("<") + key + QStringLiteral(">"); }
};

TEST_F(FieldWidgetsTest, EveryKindDispatchesAndOnlyItsExactValueClassIsHandedOn)
{
    for (const SchemaFieldPtr& field : m_collection->fields()) {
        const FieldValuePtr own = sampleValue(field, QStringLiteral("r1"));
        EXPECT_TRUE(FieldWidgets::isValueOf(field->type(), *own)) << storedValue(field->type()).toStdString();
        // Comparing shared pointers checks identity, so handing on an equal copy would fail here.
        EXPECT_EQ(FieldWidgets::handedOn(*field, own), own);
    }
    const SchemaFieldPtr text = fieldOfType(FieldType::text);
    // The value itself is valid and non-null; only its class does not fit the text field. That
    // separates a type mismatch from a missing value.
    const FieldValuePtr number = sampleValue(fieldOfType(FieldType::number), QStringLiteral("r1"));
    EXPECT_EQ(FieldWidgets::handedOn(*text, number), nullptr) << "a number value for a text field is no value";
    // The cell must treat the mismatched value as absent, giving the empty flag and no text,
    // rather than printing the number in a text column.
    const FieldCell cell = FieldWidgets::cell(*text, number, m_environment->environment(), true, false, false);
    EXPECT_TRUE(cell.empty);
    EXPECT_TRUE(cell.text.isEmpty());
    EXPECT_EQ(FieldWidgets::editorFor(FieldType::multiPerson), FieldEditor::teamMembers);
    EXPECT_EQ(FieldWidgets::editorFor(FieldType::multiContact), FieldEditor::contact);
    const FieldCell shown = FieldWidgets::cell(*text, sampleValue(text, QStringLiteral("r1")), m_environment->environment(), false, false,
                                                  false);
    EXPECT_FALSE(shown.empty);
    EXPECT_EQ(shown.maxLines, 2) << "text takes two lines unless the host is one line";
}

TEST_F(FieldWidgetsTest, TheYesNoBoxStartsFromTheDefaultAndSavesOnlyRealChanges)
{
    SchemaField::Common common;
    common.uid = QStringLiteral("flag");
    common.collection = QStringLiteral("c1");
    common.name = QStringLiteral("Flag");
    const auto ticked = std::make_shared<BooleanSchemaField>(common, true);
    // Declared before the editor because the callback holds a reference to it and must not outlive
    // it.
    std::vector<FieldValuePtr> saved;
    // The null value means nothing is stored yet, so the box takes its start from the field's
    // default of true. The first tap is therefore a change to false.
    CheckboxWidgetState editor(ticked, nullptr, [&saved](FieldValuePtr v) { saved.push_back(v); },
                               QStringLiteral("r1"));
    EXPECT_TRUE(editor.checked());
    editor.tap();
    EXPECT_FALSE(editor.checked());
    // Must be an ASSERT, since calling front() on an empty vector below would be undefined
    // behaviour.
    ASSERT_EQ(saved.size(), 1u);
    // The saved value has to be a BooleanValue carrying the new state and the record uid. It has
    // no id because there was no stored value to start from.
    const auto* made = dynamic_cast<const BooleanValue*>(saved.front().get());
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->flag());
    EXPECT_FALSE(made->id().has_value());
    EXPECT_EQ(made->entity(), "r1");

    CheckboxWidgetState readOnly(ticked, nullptr, {}, std::nullopt);
    readOnly.tap();
    EXPECT_TRUE(readOnly.checked()) << "a read-only box ignores taps";

    // Editable but with no record to make a value for: nothing is handed on, nothing throws.
    std::vector<FieldValuePtr> none;
    CheckboxWidgetState orphan(ticked, nullptr, [&none](FieldValuePtr v) { none.push_back(v); }, std::nullopt);
    EXPECT_NO_THROW(orphan.tap());
    EXPECT_TRUE(none.empty());

    // A tick the host has not echoed stays when the same value comes back.
    const FieldValuePtr stored = std::make_shared<BooleanValue>(FieldValue::fresh(ticked, "r1"), true);
    CheckboxWidgetState echoed(ticked, stored, [](FieldValuePtr) {}, QStringLiteral("r1"));
    echoed.tap();
    // The state goes true from the stored value, false after the tap, then receives the same
    // stored true again. Resetting on every setInputs call would undo the user's tick here.
    echoed.setInputs(ticked, stored);
    EXPECT_FALSE(echoed.checked());
    // Unlike a text field, a yes/no field without a value is not an empty cell, because its
    // default is still something to show.
    const FieldCell cell = FieldWidgets::cell(*ticked, nullptr, m_environment->environment(), true, false, false);
    EXPECT_TRUE(cell.checked) << "the table shows the default without a value";
    EXPECT_FALSE(cell.empty) << "the box always shows";
}

TEST_F(FieldWidgetsTest, BuiltInFieldsShowNumbersChatCountsAndMembers)
{
    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
    const auto texts = [this](const QString& key) { return text(key); };
    EXPECT_TRUE(SystemFieldText::of(SystemField::recordId, Record::make(make), texts, m_environment->environment()).isEmpty());
    EXPECT_TRUE(SystemFieldText::of(SystemField::updatedBy, Record::make(make), texts, m_environment->environment()).isEmpty());
    EXPECT_TRUE(SystemFieldText::of(SystemField::updatedTime, Record::make(make), texts, m_environment->environment()).isEmpty());
    // A record without chats does not give blank text as the fields above do; it gets a muted
    // placeholder.
    const SystemFieldText chats = SystemFieldText::of(SystemField::chats, Record::make(make), texts, m_environment->environment());
    EXPECT_TRUE(chats.muted);
    EXPECT_EQ(chats.text, "<common.empty>");
    make.seqNo = 42;
    // A uid that matches no member must show the fallback text, never the raw uid.
    make.updatedByUid = QStringLiteral("not-a-member");
    RecordChat chat;
    make.chats = {chat};
    EXPECT_EQ(SystemFieldText::of(SystemField::recordId, Record::make(make), texts, m_environment->environment()).text, "42");
    EXPECT_EQ(SystemFieldText::of(SystemField::updatedBy, Record::make(make), texts, m_environment->environment()).text, "<common.unknown_user>");
    EXPECT_EQ(SystemFieldText::of(SystemField::chats, Record::make(make), texts, m_environment->environment()).text,
              "<collections.record_chats.messages_count_single>");
    make.chats = {chat, chat, chat};
    // The bracketing helper has no placeholder to fill, so this translator returns a pattern with
    // {} for the plural key. Three chats then turn "{} messages" into "3 messages", proving that
    // the count is inserted.
    const auto many = [](const QString& key) {
        return key == QLatin1String("collections.record_chats.messages_count_multiple") ? QStringLiteral("{} messages")
                                                                                       : key;
    };
    EXPECT_EQ(SystemFieldText::of(SystemField::chats, Record::make(make), many, m_environment->environment()).text, "3 messages");
}

TEST_F(FieldWidgetsTest, ValuesNamingRemovedOptionsAreEmptyAndSoAreBuiltInsWithNothingToShow)
{
    for (const FieldType type : {FieldType::select, FieldType::status, FieldType::multiSelect}) {
        const SchemaFieldPtr field = fieldOfType(type);
        ASSERT_NE(field, nullptr);
        const auto* options = dynamic_cast<const OptionsSchemaField*>(field.get());
        // Guards the front() call below, which needs at least one option.
        ASSERT_TRUE(options && !options->options().empty());
        const QString kept = options->options().front().uid;
        const FieldValue::Common common = FieldValue::fresh(field, QStringLiteral("r1"));
        FieldValuePtr gone, live;
        if (type == FieldType::select) {
            gone = std::make_shared<SelectFieldValue>(common, QStringLiteral("removed-option"));
            live = std::make_shared<SelectFieldValue>(common, kept);
        } else if (type == FieldType::status) {
            gone = std::make_shared<StatusValue>(common, QStringLiteral("removed-option"));
            live = std::make_shared<StatusValue>(common, kept);
        } else {
            gone = std::make_shared<MultiSelectFieldValue>(common, std::vector<QString>{QStringLiteral("removed-option")});
            // One surviving option is enough to make a multi-select non-empty, even beside a
            // removed one. The value above holds only the removed uid and so counts as empty.
            live = std::make_shared<MultiSelectFieldValue>(common,
                                                           std::vector<QString>{QStringLiteral("removed-option"), kept});
        }
        EXPECT_TRUE(FieldWidgets::isFieldValueEmpty(*field, *gone, m_environment->environment())) << storedValue(type).toStdString();
        EXPECT_FALSE(FieldWidgets::isFieldValueEmpty(*field, *live, m_environment->environment())) << storedValue(type).toStdString();
        EXPECT_TRUE(FieldWidgets::cell(*field, gone, m_environment->environment(), true, false, false).empty);
    }

    Record::Make make;
    make.uid = QStringLiteral("r1");
    make.collection = QStringLiteral("c1");
    make.organisationId = QStringLiteral("org-1");
    // Built before the assignments below, so it keeps only the three identifiers while the same
    // Make goes on to describe the full record.
    const Record bare = Record::make(make);
    make.createdByUid = QStringLiteral("u1");
    // An unknown uid still counts as filled: isSystemFieldEmpty receives no environment, so it has
    // no member list to check against.
    make.updatedByUid = QStringLiteral("nobody-knows");
    // A default-constructed Instant counts as a set time; presence matters, not the moment it
    // holds.
    make.updatedAt = make.createdAt = utils::Instant{};
    make.chats.push_back(RecordChat{});
    const Record full = Record::make(make);
    const struct
    {
        SystemField field;
        bool bareEmpty;
    } cases[] = {{SystemField::recordId, false},  {SystemField::chats, true},        {SystemField::createdBy, true},
                 {SystemField::updatedBy, true},  {SystemField::createdTime, false}, {SystemField::updatedTime, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(FieldWidgets::isSystemFieldEmpty(c.field, bare), c.bareEmpty) << toString(c.field).toStdString();
        EXPECT_FALSE(FieldWidgets::isSystemFieldEmpty(c.field, full)) << toString(c.field).toStdString();
    }
}

TEST(FileIconTest, TheMimeTypeDecidesFirstThenTheExtension)
{
    const QString sheet = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // The same .xlsx name gives document with this MIME type and table without one, so the
    // extension counts only when the type does not settle the matter.
    EXPECT_EQ(FileWidget::iconFor(sheet, QStringLiteral("a/x.xlsx")), FileIconKind::document);
    EXPECT_EQ(FileWidget::iconFor({}, QStringLiteral("a/x.xlsx")), FileIconKind::table);
    EXPECT_EQ(FileWidget::iconFor({}, QStringLiteral("a.tar.gz")), FileIconKind::archive);
    // With neither a type nor an extension, the generic icon is the fallback.
    EXPECT_EQ(FileWidget::iconFor({}, QStringLiteral("README")), FileIconKind::file);
    // Matching the MIME type ignores case.
    EXPECT_EQ(FileWidget::iconFor(QStringLiteral("Application/PDF"), {}), FileIconKind::pdf);
    EXPECT_EQ(FileWidget::iconFor(QStringLiteral("video/mp4"), QStringLiteral("x.png")), FileIconKind::video);
}

TEST_F(FieldWidgetsTest, TitleCoverAndSyncStatusOfARecord)
{
    Record::Make make = recordData(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("org-1"));
    make.seqNo = 42;
    // With no title value passed in, the title falls back to the record number.
    EXPECT_EQ(RecordDisplay::primaryTitle(Record::make(make), *m_collection, m_environment->environment()), "42");
    EXPECT_FALSE(RecordDisplay::coverFile(Record::make(make)).has_value());

    // The status depends on the creator, the id and the flag together. Without a creator the
    // record is synced; with a creator but no id, the flag picks syncing or offline; once an id is
    // set, it is synced even with the flag false.
    EXPECT_EQ(recordSyncStatusOf(Record::make(make), false), RecordSyncStatus::synced) << "no creator";
    make.createdByUid = QStringLiteral("u1");
    EXPECT_EQ(recordSyncStatusOf(Record::make(make), true), RecordSyncStatus::syncing);
    EXPECT_EQ(recordSyncStatusOf(Record::make(make), false), RecordSyncStatus::offline);
    make.id = 7;
    EXPECT_EQ(recordSyncStatusOf(Record::make(make), false), RecordSyncStatus::synced);
    EXPECT_EQ(toString(RecordSyncStatus::offline), "RecordSyncStatus.offline");
}

} // namespace field_widgets_test
} // namespace pellum::test
