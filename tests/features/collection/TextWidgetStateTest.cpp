/*
 * Checks how the text of a field is validated, turned into a link, edited and saved, and which
 * configuration tags fields of several kinds show. The rules are tested as tables of calls that
 * take a field and a text. The editing tests drive a box through startEditing, textChanged and
 * stopEditing, and read its effects from two vectors that its callbacks fill. A fake clock
 * replaces waiting, so the delay of the typing save can be checked to the millisecond.
 */
#include "core/async/Clock.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/collection/models/ValidationScheme.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::test {
namespace text_widget_state_test {

using namespace collection;
using namespace std::chrono_literals;

// The format is given in its stored form, a kind and a colon with an optional argument, and parsed
// on the way in. Without a value the field has no format and takes free text.
std::shared_ptr<TextSchemaField> textField(const std::optional<QString>& format, std::optional<QString> prefix = {},
                                           std::optional<QString> suffix = {})
{
    SchemaField::Common common;
    common.uid = QStringLiteral("ft");
    common.collection = QStringLiteral("c1");
    common.name = QStringLiteral("Text");
    return std::make_shared<TextSchemaField>(
        common, TextSchemaField::Settings{ValidationScheme::parse(format), std::move(prefix), std::move(suffix)});
}

// Belongs to record r1, the same entity that the fixture's editors are given.
FieldValuePtr textValue(const SchemaFieldPtr& field, const QString& text)
{
    return std::make_shared<TextFieldValue>(FieldValue::fresh(field, QStringLiteral("r1")), text);
}

// The cast is unchecked, so the value must be a non-null TextFieldValue. The callers make sure
// that something was saved before they read it.
QString savedText(const FieldValuePtr& value)
{
    return static_cast<const TextFieldValue&>(*value).text();
}

TEST(TextFieldRulesTest, ChecksTheWholeTextByTheFieldsFormat)
{
    struct Case
    {
        std::optional<QString> format;
        QString text;
        // No value means that the text is accepted.
        std::optional<QString> message;
    };
    const QString mail = QStringLiteral("Invalid email address");
    const QString domain = QStringLiteral("URL must be from an allowed domain");
    const std::vector<Case> cases = {
        {QStringLiteral("mail:"), QStringLiteral("a.b-c@x.io"), std::nullopt},
        {QStringLiteral("mail:"), QStringLiteral("a@b.c"), mail},
        {QStringLiteral("mail:"), QStringLiteral("a@bc"), mail},
        {QStringLiteral("mail:"), QStringLiteral("a+b@x.io"), mail},
        {QStringLiteral("mail:"), QStringLiteral("a@x.io trailing"), mail},
        {QStringLiteral("mail:"), QString(), std::nullopt},
        {QStringLiteral("mail:corp.com"), QStringLiteral("me@other.org"), std::nullopt},
        {QStringLiteral("url:example.com"), QStringLiteral("https://example.com"), std::nullopt},
        {QStringLiteral("url:example.com"), QStringLiteral("http://www.example.com/p"), std::nullopt},
        {QStringLiteral("url:example.com"), QStringLiteral("example.com"), domain},
        {QStringLiteral("url:example.com"), QStringLiteral("https://sub.example.com"), domain},
        {QStringLiteral("url:example.com"), QStringLiteral("https://example.com?q"), domain},
        {QStringLiteral("url:example.com"), QStringLiteral("https://Example.com"), domain},
        {QStringLiteral("url:"), QStringLiteral("anything at all"), std::nullopt},
        {QStringLiteral("reg:^\\d+$"), QStringLiteral("letters"), std::nullopt},
        {std::nullopt, QStringLiteral("free text"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFieldRules::validate(*textField(c.format), c.text), c.message)
            << c.format.value_or(QStringLiteral("none")).toStdString() << " " << c.text.toStdString();
}

// What may be opened is decided apart from validation: a text can be stored in a field and still
// give no link.
TEST(TextFieldRulesTest, OpensOnlyTheAddressOrAWebAddress)
{
    struct Case
    {
        std::optional<QString> format;
        QString text;
        std::optional<QString> opened;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("url:"), QStringLiteral("example.com"), QStringLiteral("https://example.com")},
        {QStringLiteral("url:"), QStringLiteral(" http://example.com/a?b=c "), QStringLiteral("http://example.com/a?b=c")},
        {QStringLiteral("mail:"), QStringLiteral("x@y.io"), QStringLiteral("mailto:x@y.io")},
        {QStringLiteral("mail:"), QStringLiteral("mailto:x@y.io"), QStringLiteral("mailto:x@y.io")},
        {QStringLiteral("mail:"), QStringLiteral("x@y.io?attach=/etc/passwd&body=hi"), QStringLiteral("mailto:x@y.io")},
        {QStringLiteral("mail:"), QStringLiteral("x y@y.io"), QStringLiteral("mailto:x%20y@y.io")},
        {QStringLiteral("url:"), QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("url:"), QStringLiteral("javascript:alert(1)"), std::nullopt},
        {QStringLiteral("url:"), QString(), std::nullopt},
        {std::nullopt, QStringLiteral("example.com"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> target = TextFieldRules::linkTarget(*textField(c.format), c.text);
        // Compared in the fully encoded form, because the default form of QUrl::toString would
        // show the "%20" of the address with a space as a plain space.
        const std::optional<QString> shown =
            target ? std::optional(target->toString(QUrl::FullyEncoded)) : std::nullopt;
        EXPECT_EQ(shown, c.opened) << c.text.toStdString();
    }
}

class TextWidgetStateTest : public ::testing::Test
{
protected:
    // The callbacks hold a pointer to the fixture, so an editor must not outlive it; the tests
    // keep theirs in locals. The entity r1 is passed beside the value so that a box without a
    // stored value still knows which record its first save belongs to.
    std::unique_ptr<TextWidgetState> editor(const std::shared_ptr<TextSchemaField>& field, FieldValuePtr value)
    {
        return std::make_unique<TextWidgetState>(
            field, std::move(value), [this](FieldValuePtr v) { m_saved.push_back(v); }, QStringLiteral("r1"),
            [this](QUrl url) { m_opened.push_back(url); }, std::make_shared<const CollectionEnvironment>());
    }

    // Not handed to the editors, yet advancing it runs their delayed saves.
    async::FakeClock m_clock;
    // In the order of the saves, so the size also shows whether something was saved twice.
    std::vector<FieldValuePtr> m_saved;
    std::vector<QUrl> m_opened;
};

// Leaving the box checks the text first. An invalid one is not saved, its message appears and edit
// mode stays on, so the typed text is not lost.
TEST_F(TextWidgetStateTest, AnInvalidAddressKeepsTheBoxOpenUntilItIsCorrected)
{
    const auto field = textField(QStringLiteral("mail:"));
    auto state = editor(field, nullptr);
    state->startEditing();
    ASSERT_TRUE(state->editing());
    state->textChanged(QStringLiteral("not-an-address"));
    state->stopEditing();
    EXPECT_TRUE(state->editing());
    EXPECT_EQ(state->errorText(), QStringLiteral("Invalid email address"));
    EXPECT_TRUE(m_saved.empty());
    // Typing a correct text does not clear the message at once: both the message and the save wait
    // for the typing delay of 500 ms.
    state->textChanged(QStringLiteral("me@corp.io"));
    // One millisecond short of the delay, the old message must still be there.
    m_clock.advance(499ms);
    EXPECT_FALSE(state->errorText().isEmpty());
    m_clock.advance(1ms);
    EXPECT_TRUE(state->errorText().isEmpty());
    ASSERT_EQ(m_saved.size(), 1u) << "the typing save runs half a second after the last key";
    EXPECT_EQ(savedText(m_saved[0]), QStringLiteral("me@corp.io"));
    // There was no earlier value to copy the entity from, so it comes from the one given to the
    // editor.
    EXPECT_EQ(m_saved[0]->entity(), QStringLiteral("r1"));
    EXPECT_TRUE(state->editing()) << "a save while typing does not leave edit mode";
}

TEST_F(TextWidgetStateTest, SavesOnlyAChangedTextAndKeepsAnEmptyOne)
{
    const auto field = textField(std::nullopt);
    struct Case
    {
        const char* name;
        QString stored;
        // When false, the editor gets a null value, and the stored text of the row is not used.
        bool hasValue;
        QString typed;
        // No value means that no save took place, while an empty text means that an empty text was
        // saved. Clearing "full" must give the second, and leaving a box without a value empty the
        // first.
        std::optional<QString> saved;
    };
    const std::vector<Case> cases = {
        {"unchanged", QStringLiteral("same"), true, QStringLiteral("same"), std::nullopt},
        {"cleared", QStringLiteral("full"), true, QString(), QString()},
        {"empty left empty", QString(), false, QString(), std::nullopt},
        {"several lines", QString(), false, QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo")},
    };
    for (const Case& c : cases) {
        // The rows share the fixture's vector, so a save of the row before would otherwise be read
        // as this one's.
        m_saved.clear();
        auto state = editor(field, c.hasValue ? textValue(field, c.stored) : nullptr);
        state->startEditing();
        state->textChanged(c.typed);
        // Saves at once: the clock is not advanced in this test, so a save seen below can't come
        // from the typing delay.
        state->stopEditing();
        EXPECT_FALSE(state->editing()) << c.name;
        EXPECT_EQ(m_saved.empty() ? std::nullopt : std::optional(savedText(m_saved[0])), c.saved) << c.name;
    }
}

TEST_F(TextWidgetStateTest, GoingAwayWhileEditingSavesAValidTextAndDropsAnInvalidOne)
{
    const auto field = textField(QStringLiteral("mail:"));
    auto valid = editor(field, nullptr);
    valid->startEditing();
    valid->textChanged(QStringLiteral("a@b.io"));
    // Destroying the editor in the middle of an edit has to save by itself, since neither
    // stopEditing nor the delay has run.
    valid.reset();
    ASSERT_EQ(m_saved.size(), 1u);
    auto invalid = editor(field, nullptr);
    invalid->startEditing();
    invalid->textChanged(QStringLiteral("nope"));
    // Disposed and not destroyed, so that its message can still be read afterwards.
    invalid->dispose();
    EXPECT_TRUE(invalid->errorText().isEmpty()) << "nothing is shown while going away";
    // Well past the typing delay. The count staying at 1 shows that the invalid text has no save
    // pending and that the first box did not save a second time.
    m_clock.advance(1000ms);
    EXPECT_EQ(m_saved.size(), 1u);
}

// The prefix and suffix belong to the display only. Were they in the box, they would end up in the
// saved text.
TEST_F(TextWidgetStateTest, TheBoxHoldsTheBareTextAndTheLinkOpensIt)
{
    const auto field = textField(QStringLiteral("url:"), QStringLiteral("see "), QStringLiteral(" now"));
    auto state = editor(field, textValue(field, QStringLiteral("example.com/page")));
    EXPECT_EQ(state->displayText(), QStringLiteral("see example.com/page now"));
    // Works without entering edit mode, and the scheme that the stored text lacks is added on the
    // way.
    state->openLink();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], QUrl(QStringLiteral("https://example.com/page")))
        << "the link is the value, not its prefix and suffix";
    state->startEditing();
    EXPECT_EQ(state->bufferText(), QStringLiteral("example.com/page"));
    EXPECT_EQ(state->keyboard(), QStringLiteral("url"));
    EXPECT_FALSE(state->multiline());
}

TEST_F(TextWidgetStateTest, ANewValueFromTheHostKeepsWhatWasTypedAndTheSaveBuildsOnIt)
{
    const auto field = textField(std::nullopt);
    auto state = editor(field, textValue(field, QStringLiteral("first")));
    state->startEditing();
    state->textChanged(QStringLiteral("typed"));
    // Carries the id 7, by which the save below can be told from one built on the first value.
    auto newer = std::make_shared<TextFieldValue>(
        FieldValue::Common{std::int64_t(7), QStringLiteral("r1"), field, {}, std::nullopt}, QStringLiteral("newer"));
    // Arrives in the middle of an edit, as when the host reloads the record. The display follows
    // the new value while the buffer keeps the typed text.
    state->setValue(newer);
    EXPECT_EQ(state->bufferText(), QStringLiteral("typed"));
    EXPECT_EQ(state->displayText(), QStringLiteral("newer"));
    state->stopEditing();
    ASSERT_EQ(m_saved.size(), 1u);
    // The save takes the typed text but the identity of the latest value. Built on the first one,
    // it would not carry the id 7.
    EXPECT_EQ(m_saved[0]->id(), std::optional<std::int64_t>(7));
    // Without a save callback, an entity or an opener there is nothing to save to, and
    // startEditing has no effect.
    auto readOnly = std::make_unique<TextWidgetState>(field, nullptr, TextWidgetState::OnChanged{}, std::nullopt,
                                                      TextWidgetState::Opener{},
                                                      std::make_shared<const CollectionEnvironment>());
    readOnly->startEditing();
    EXPECT_FALSE(readOnly->editing());
}

TEST(SchemaFieldUiExtensionTest, TagsNameTheConfigurationOfNumbersPricesDatesAndFiles)
{
    SchemaField::Common common;
    common.uid = QStringLiteral("f");
    common.collection = QStringLiteral("c1");
    // Replaces the translations: it returns the key with its arguments in parentheses, so "kg"
    // gives "…unit(kg)" and a row checks both the chosen key and what is passed to it.
    const SchemaFieldUiExtension::Text text = [](const QString& key, const QStringList& args) {
        return args.isEmpty() ? key : key + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    };
    // A number's unit is read from the suffix and a price's currency from the prefix, although
    // both kinds share one settings type.
    QuantitySchemaField::Settings unit;
    unit.suffix = QStringLiteral("kg");
    QuantitySchemaField::Settings currency;
    currency.prefix = QStringLiteral("EUR");
    struct Case
    {
        const char* name;
        SchemaFieldPtr field;
        QStringList tags;
    };
    // A file field gives two tags in a fixed order, first the kind of file and then whether it
    // takes several. A number without a unit and a text field give none, even when the text has a
    // format.
    const std::vector<Case> cases = {
        {"number without unit", std::make_shared<NumberSchemaField>(common, QuantitySchemaField::Settings{}), {}},
        {"number in kg", std::make_shared<NumberSchemaField>(common, unit), {QStringLiteral("varnel.collection.plan.unit(kg)")}},
        {"price in EUR", std::make_shared<PriceSchemaField>(common, currency),
         {QStringLiteral("varnel.collection.plan.currency(EUR)")}},
        {"date and time", std::make_shared<DateSchemaField>(common, DateType::datetime),
         {QStringLiteral("varnel.collection.plan.date_time")}},
        {"date only", std::make_shared<DateSchemaField>(common, DateType::date),
         {QStringLiteral("varnel.collection.plan.date_only")}},
        {"several images", std::make_shared<FileSchemaField>(common, files::FileType::image, true),
         {QStringLiteral("varnel.collection.plan.file_images"), QStringLiteral("collections.multiple")}},
        {"one file of any kind", std::make_shared<FileSchemaField>(common, files::FileType::other, false),
         {QStringLiteral("varnel.collection.plan.file_all"), QStringLiteral("collections.single")}},
        {"text", textField(QStringLiteral("mail:")), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchemaFieldUiExtension::uiConfigTags(*c.field, text), c.tags) << c.name;
    EXPECT_EQ(SchemaFieldUiExtension::layoutLabel(CollectionLayout::gallery, text),
              QStringLiteral("collections.settings_menu.layout.gallery"));
}

} // namespace text_widget_state_test
} // namespace pellum::test
