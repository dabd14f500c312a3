// The typed and picker editors over their states: number and price edit texts, parsing,
// units and currencies; the date editor's display, 12-hour time and picker; the choice
// editors' chips, overflow, drafts and saves; the person editors.
#include "core/async/Clock.h"
#include "features/collection/field_editors/ChoiceChips.h"
#include "features/collection/field_editors/DateWidgetState.h"
#include "features/collection/field_editors/MultiSelectWidgetState.h"
#include "features/collection/field_editors/NumberEditText.h"
#include "features/collection/field_editors/NumberWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TeamMembersWidgetState.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/database/AppDatabase.h"
#include "services/database/service/DatabaseService.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/services/collection/StoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace pellum::test {
namespace field_editors_test {

using namespace collection;
using namespace std::chrono_literals;

// Stands in for the host: it keeps the values an editor saves, in order, and does not hand them
// back to the editor. The callback points at this object, so the sink must outlive its editors,
// which can still save while they are being destroyed. The fixture owns it and the tests create
// their editors as locals, which gives that order.
class RecordingSink
{
public:
    NumberWidgetState::OnChanged callback()
    {
        return [this](FieldValuePtr value) { saved.push_back(std::move(value)); };
    }
    // At least one value must have been saved, because back() on an empty vector is undefined. The
    // cast to a reference throws std::bad_cast when the editor saved another kind of value, so a
    // wrong type fails the test instead of being read as the expected one.
    template<typename T>
    const T& last() const
    {
        return dynamic_cast<const T&>(*saved.back());
    }
    std::vector<FieldValuePtr> saved;
};

// A lookup with two units of the type "mass". An unknown id gives no unit and an unknown type
// gives an empty list, which the tests use for fields without a usable unit.
class FixedUnits : public UnitsLookup
{
public:
    std::optional<Unit> getUnit(const QString& id) const override
    {
        for (const Unit& unit : units)
            if (unit.id == id)
                return unit;
        return std::nullopt;
    }
    std::vector<Unit> getUnitsByType(const QString& key) const override
    {
        std::vector<Unit> out;
        for (const Unit& unit : units)
            if (unit.unitTypeKey == key)
                out.push_back(unit);
        return out;
    }
    // The order matters: a new number without a default unit takes the first unit of its type,
    // which the tests expect to be "kg".
    std::vector<Unit> units{{QStringLiteral("kg"), QStringLiteral("mass"), QStringLiteral("Kilogram"), QStringLiteral("kg")},
                            {QStringLiteral("g"), QStringLiteral("mass"), QStringLiteral("Gram"), QStringLiteral("g")}};
};

// A lookup that knows one country and one currency. Other countries give no code, which is how the
// price test reaches the fallback currency.
class FixedCurrencies : public CurrencyLookup
{
public:
    std::optional<QString> currencyCodeForCountry(const QString& country) const override
    {
        // The country is trimmed and put in upper case before it is compared, so " de " still
        // finds EUR.
        if (country.trimmed().toUpper() == QStringLiteral("DE"))
            return QStringLiteral("EUR");
        return std::nullopt;
    }
    std::optional<QString> currencySymbol(const QString& code) const override
    {
        if (code.trimmed().toUpper() == QStringLiteral("EUR"))
            return QStringLiteral("€");
        return std::nullopt;
    }
    // This comparison is exact, unlike the two lookups above: "eur" or " EUR" is not found here.
    bool hasCurrency(const QString& code) const override { return code == QStringLiteral("EUR"); }
};

// The ports are lambdas that read the fixture's members when they are called, not copies taken in
// SetUp. A test can therefore set country or members in its body, and an editor created afterwards
// sees the new value.
class FieldEditorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process and affects how numbers and dates are
        // written. It is fixed here so that the expected texts do not depend on the machine, and
        // TearDown sets it to the C locale for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        auto env = std::make_shared<CollectionEnvironment>();
        env->units = std::make_shared<FixedUnits>();
        // The same member list feeds the environment and the editor ports, so the two cannot
        // disagree about who is a member.
        env->members = [this] { return members; };
        ports.environment = std::move(env);
        ports.currencies = std::make_shared<FixedCurrencies>();
        ports.workspaceCountry = [this] { return country; };
        ports.loadWorkspaces = [this] { ++workspaceLoads; };
        ports.members = [this] { return members; };
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
    }

    // The suffix is "kg" whatever the unit arguments are. That lets a test tell the field's own
    // suffix from the unit stored with a value.
    static SchemaFieldPtr numberField(bool hasUnit, std::optional<QString> unitType, std::optional<QString> defaultUnit)
    {
        QuantitySchemaField::Settings settings;
        settings.hasUnit = hasUnit;
        settings.unitTypeKey = std::move(unitType);
        // The default unit is passed as a JSON object with an "id", and is left unset when the
        // caller gives none.
        if (defaultUnit)
            settings.defaultUnit = std::make_shared<const Json>(Json{{"id", defaultUnit->toStdString()}});
        settings.suffix = QStringLiteral("kg");
        return std::make_shared<NumberSchemaField>(editorFieldCommon(QStringLiteral("weight")), settings);
    }
    static SchemaFieldPtr priceField()
    {
        QuantitySchemaField::Settings settings;
        settings.prefix = QStringLiteral("€");
        return std::make_shared<PriceSchemaField>(editorFieldCommon(QStringLiteral("price")), settings);
    }
    static SchemaFieldPtr dateField(DateType type)
    {
        return std::make_shared<DateSchemaField>(editorFieldCommon(QStringLiteral("when")), type);
    }
    // Option i has the uid "oi", the label "Option i" and a third text "vi". With a count of 2
    // that gives o0 and o1, labelled "Option 0" and "Option 1".
    static std::vector<FieldSelectOption> options(int count)
    {
        std::vector<FieldSelectOption> out;
        for (int i = 0; i < count; ++i)
            out.push_back({QStringLiteral("o%1").arg(i), QStringLiteral("Option %1").arg(i), QStringLiteral("v%1").arg(i),
                           std::nullopt, std::nullopt});
        return out;
    }
    // Starts from a fresh value of record r1 and gives it the id 7. The tests recognise a changed
    // copy of a stored value by that id, since a newly made value has none.
    static FieldValue::Common stored(const SchemaFieldPtr& field)
    {
        FieldValue::Common common = FieldValue::fresh(field, QStringLiteral("r1"));
        common.id = 7;
        common.updatedAt = common.createdAt;
        return common;
    }
    // Without a name the member still counts as one, but the person editors have to fall back to
    // the label they were given.
    static user::OrganisationUser member(const QString& uid, std::optional<QString> name)
    {
        user::OrganisationUser m;
        m.user = uid;
        m.users.fullName = std::move(name);
        return m;
    }

    FieldEditorPorts ports;
    std::optional<QString> country = QStringLiteral("de");
    int workspaceLoads = 0;
    std::vector<user::OrganisationUser> members;
    // Time moves when a test advances this clock, so waits of half a second cost no real time.
    async::FakeClock clock;
    RecordingSink sink;
};

TEST(NumberEditText, EditTextsAndParsing)
{
    // Whole numbers are written without a fraction, so 12.0 becomes "12" and not "12.0".
    EXPECT_EQ(numbertext::editText(12.0), QStringLiteral("12"));
    EXPECT_EQ(numbertext::editText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(numbertext::editText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(numbertext::editText(-3.0), QStringLiteral("-3"));

    struct Case
    {
        const char* text;
        std::optional<double> number;
    };
    // The accepted form has a dot for the decimals, with optional sign, exponent and surrounding
    // spaces. Commas are refused because "1,500" could mean 1.5 or 1500. A number too large for a
    // double, such as "1e999", is refused too, so that infinity is not stored.
    const Case cases[] = {
        {"1.5e3", 1500.0}, {"  42 ", 42.0},     {"-0.25", -0.25},     {"+7", 7.0},          {".5", 0.5},
        {"5.", 5.0},       {"2E-2", 0.02},      {"1,5", std::nullopt}, {"1,500", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt}, {"1e", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e999", std::nullopt}, {"-1e999", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"0x10", std::nullopt}, {"1 000", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = numbertext::parse(QString::fromUtf8(c.text));
        // First the two sides must agree on whether there is a number. The values are compared
        // after that, and only when both exist, so a mismatch is reported without reading an empty
        // optional.
        EXPECT_EQ(parsed.has_value(), c.number.has_value()) << c.text;
        if (parsed && c.number) {
            EXPECT_DOUBLE_EQ(*parsed, *c.number) << c.text;
        }
    }
    // Every edit text reads back to its number.
    for (double n : {12.0, 12.5, 0.1, 1.0 / 3.0, 1e21, -7.25e-8})
        EXPECT_EQ(numbertext::parse(numbertext::editText(n)), n) << n;
}

TEST_F(FieldEditorsTest, NumberEditingSavesParsedTextsOnlyWhenTheNumberChanges)
{
    const SchemaFieldPtr field = numberField(true, QStringLiteral("mass"), std::nullopt);
    // The stored unit is "g" while the field's suffix is "kg", so the checks below can tell which
    // of the two the editor uses in each place.
    const auto value = std::make_shared<NumberFieldValue>(stored(field), 12.0, QStringLiteral("g"));
    NumberWidgetState editor(field, value, sink.callback(), QStringLiteral("r1"), ports);
    EXPECT_FALSE(editor.editing());
    // The adornment beside the box comes from the field's suffix and not from the unit of the
    // stored value.
    EXPECT_EQ(editor.adornment(), QStringLiteral("kg"));
    EXPECT_FALSE(editor.adornmentBefore());
    editor.startEditing();
    EXPECT_TRUE(editor.editing());
    EXPECT_EQ(editor.editText(), QStringLiteral("12"));

    struct Step
    {
        const char* typed;
        bool saves;
    };
    // "12" again, a comma, an empty box and an overflow save nothing; the stored number stays.
    for (const Step& step : {Step{"12", false}, Step{"1,5", false}, Step{"", false}, Step{"1e999", false},
                             Step{"1.5e3", true}}) {
        // The count is taken before each step because the sink keeps its values across the whole
        // loop.
        const std::size_t before = sink.saved.size();
        // The editor must be in edit mode at this point, which is why editing starts once before
        // the loop and again at the end of each pass. "12" parses to the stored 12.0 and is
        // dropped, while "1.5e3" parses to 1500 and is saved.
        editor.setEditText(QString::fromUtf8(step.typed));
        editor.finishEditing();
        EXPECT_FALSE(editor.editing()) << step.typed;
        EXPECT_EQ(sink.saved.size(), before + (step.saves ? 1 : 0)) << step.typed;
        editor.startEditing();
    }
    const auto& saved = sink.last<NumberFieldValue>();
    EXPECT_EQ(saved.number(), 1500.0);
    EXPECT_EQ(saved.unitId(), QStringLiteral("g")) << "a copy keeps its unit";
    EXPECT_EQ(saved.id(), 7) << "a copy keeps the stored id";
    // The editor does not adopt what it has just saved. Its stored value stays 12 until the host
    // hands over a new one through setInputs, and this test does not do so.
    EXPECT_EQ(editor.editText(), QStringLiteral("12")) << "the box starts again from the stored value";
}

TEST_F(FieldEditorsTest, TypingSavesHalfASecondAfterTheLastKeyAndOnceMoreWhenTheEditorGoes)
{
    const SchemaFieldPtr field = numberField(false, std::nullopt, std::nullopt);
    {
        // The inner block ends the editor's life while the sink and the clock live on, so the save
        // made on destruction can be checked afterwards.
        NumberWidgetState editor(field, nullptr, sink.callback(), QStringLiteral("r1"), ports);
        editor.startEditing();
        editor.setEditText(QStringLiteral("4"));
        // Traced in milliseconds: "4" is typed at 0 and "42" at 300. At 700 the last key is 400
        // old and nothing is saved. At 800 it is 500 old and 42 is saved, so the "4" never reaches
        // the sink.
        clock.advance(300ms);
        editor.setEditText(QStringLiteral("42"));
        clock.advance(400ms);
        EXPECT_TRUE(sink.saved.empty()) << "each key restarts the wait";
        clock.advance(100ms);
        ASSERT_EQ(sink.saved.size(), 1u);
        EXPECT_TRUE(editor.editing()) << "a timed save stays in edit mode";
        EXPECT_EQ(sink.last<NumberFieldValue>().number(), 42.0);
        EXPECT_FALSE(sink.last<NumberFieldValue>().id().has_value()) << "a new value has no id";
        // This text is not given its half second. The save of 43 found below comes from the
        // editor's destruction.
        editor.setEditText(QStringLiteral("43"));
    }
    ASSERT_EQ(sink.saved.size(), 2u) << "going away while editing saves what was typed";
    EXPECT_EQ(sink.last<NumberFieldValue>().number(), 43.0);
    // The wait begun by the last key must have ended with the editor. A timer still running would
    // fire within this second and add a third save.
    clock.advance(1s);
    EXPECT_EQ(sink.saved.size(), 2u);
}

TEST_F(FieldEditorsTest, ANewNumberTakesTheDefaultUnitElseTheFirstOfItsType)
{
    struct Case
    {
        SchemaFieldPtr field;
        std::optional<QString> unit;
    };
    // The default "g" wins although "kg" comes first in the lookup. Without a default the first
    // unit of the type is taken. A field with no type, or with the type "length" that the lookup
    // lacks, gives no unit. The last case has a type and a default but no units switched on, so
    // both are ignored.
    const Case cases[] = {
        {numberField(true, QStringLiteral("mass"), QStringLiteral("g")), QStringLiteral("g")},
        {numberField(true, QStringLiteral("mass"), std::nullopt), QStringLiteral("kg")},
        {numberField(true, std::nullopt, std::nullopt), std::nullopt},
        {numberField(true, QStringLiteral("length"), std::nullopt), std::nullopt},
        {numberField(false, QStringLiteral("mass"), QStringLiteral("g")), std::nullopt},
    };
    for (const Case& c : cases) {
        NumberWidgetState editor(c.field, nullptr, sink.callback(), QStringLiteral("r1"), ports);
        editor.startEditing();
        editor.setEditText(QStringLiteral("3"));
        editor.finishEditing();
        ASSERT_FALSE(sink.saved.empty());
        EXPECT_EQ(sink.last<NumberFieldValue>().unitId(), c.unit);
        // A new value belongs to the record whose uid the editor was given.
        EXPECT_EQ(sink.last<NumberFieldValue>().entity(), QStringLiteral("r1"));
    }
}

TEST_F(FieldEditorsTest, APriceTakesTheWorkspaceCurrencyOrINRAndAnExistingPriceKeepsItsOwn)
{
    const SchemaFieldPtr field = priceField();
    struct Case
    {
        std::optional<QString> country;
        const char* currency;
    };
    for (const Case& c : {Case{QStringLiteral(" de "), "EUR"}, Case{std::nullopt, "INR"}, Case{QStringLiteral("ZZ"), "INR"}}) {
        // The country is set before the editor is made, and the port reads it from the fixture. "
        // de " leads to EUR, while a missing country and the unknown "ZZ" both end at INR.
        country = c.country;
        NumberWidgetState editor(field, nullptr, sink.callback(), QStringLiteral("r1"), ports);
        EXPECT_TRUE(editor.adornmentBefore());
        // With no stored price the adornment is the field's prefix, so it stays "€" even in the
        // two cases whose price is saved in INR.
        EXPECT_EQ(editor.adornment(), QStringLiteral("€"));
        editor.startEditing();
        editor.setEditText(QStringLiteral("9.99"));
        editor.finishEditing();
        ASSERT_FALSE(sink.saved.empty());
        EXPECT_EQ(sink.last<PriceValue>().currency(), QString::fromLatin1(c.currency));
        EXPECT_DOUBLE_EQ(sink.last<PriceValue>().amount(), 9.99);
    }
    // The three editors of the loop account for one load each. The count is checked here because a
    // further price editor is created below.
    EXPECT_EQ(workspaceLoads, 3) << "a price editor starts loading the workspaces";

    // With this country a new price would be in EUR. If the stored price came back in EUR after an
    // edit, its own currency would have been lost.
    country = QStringLiteral("DE");
    const auto value = std::make_shared<PriceValue>(stored(field), 5.0, QStringLiteral("USD"));
    NumberWidgetState editor(field, value, sink.callback(), QStringLiteral("r1"), ports);
    // FixedCurrencies has no symbol for USD, so the "$" does not come from that lookup. It also
    // takes the place of the field's "€" prefix.
    EXPECT_EQ(editor.displayText(), QStringLiteral("$5")) << "a price in another currency shows its own symbol";
    EXPECT_EQ(editor.adornment(), QStringLiteral("$")) << "and edits beside it";
    const std::size_t before = sink.saved.size();
    editor.startEditing();
    EXPECT_EQ(editor.editText(), QStringLiteral("5"));
    // Amounts are compared as numbers and not as texts: "5.0" and "5" are the same 5.0, so nothing
    // changes.
    editor.setEditText(QStringLiteral("5.0"));
    editor.finishEditing();
    EXPECT_EQ(sink.saved.size(), before) << "the same amount saves nothing";
    editor.startEditing();
    editor.setEditText(QStringLiteral("6"));
    editor.finishEditing();
    EXPECT_EQ(sink.last<PriceValue>().currency(), QStringLiteral("USD"));
}

TEST_F(FieldEditorsTest, AReadOnlyNumberNeverEditsAndANewValueFromTheHostIsShownAtOnce)
{
    const SchemaFieldPtr field = numberField(false, std::nullopt, std::nullopt);
    // Without a save callback there is nowhere for an edit to go, so startEditing leaves the
    // editor as it was.
    NumberWidgetState readOnly(field, nullptr, {}, std::nullopt, ports);
    EXPECT_TRUE(readOnly.empty());
    readOnly.startEditing();
    EXPECT_FALSE(readOnly.editing());

    NumberWidgetState editor(field, std::make_shared<NumberFieldValue>(stored(field), 1.0, std::nullopt),
                             sink.callback(), QStringLiteral("r1"), ports);
    editor.startEditing();
    editor.setEditText(QStringLiteral("8"));
    // The host replaces 1 with 2 while "8" is in the box. The shown text follows the host at once,
    // but the typed text must survive, or a refresh would wipe out what the user is entering.
    editor.setInputs(field, std::make_shared<NumberFieldValue>(stored(field), 2.0, std::nullopt));
    EXPECT_EQ(editor.editText(), QStringLiteral("8")) << "the box keeps what was typed";
    EXPECT_EQ(editor.displayText(), QStringLiteral("2 kg"));
    editor.finishEditing();
    // Finishing still saves 8, as it differs from the host's new value 2.
    EXPECT_EQ(sink.last<NumberFieldValue>().number(), 8.0);
}

// Adds a fixed present and conversions between QDateTime and the stored instant. dateValue and
// savedTime both go through local time in milliseconds, so expected and saved moments are compared
// on the same terms.
class DateEditorTest : public FieldEditorsTest
{
protected:
    // The seconds are zero. The editor's time consists of hours and minutes, so this moment can be
    // saved and compared exactly.
    QDateTime now{QDate(2025, 3, 20), QTime(9, 41)};
    DateWidgetState::Now clockNow() const
    {
        return [this] { return now; };
    }
    // The value has the id 7 from stored(), so a later save can be recognised as a copy of it.
    FieldValuePtr dateValue(const SchemaFieldPtr& field, const QDateTime& time) const
    {
        return std::make_shared<DateFieldValue>(stored(field),
                                                utils::Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
    }
    static QDateTime savedTime(const FieldValue& value)
    {
        const auto& date = dynamic_cast<const DateFieldValue&>(value);
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(date.date().time_since_epoch()).count());
    }
};

TEST_F(DateEditorTest, DatesAndTimesAreShownInTheirPatterns)
{
    const QDateTime march5(QDate(2025, 3, 5), QTime(14, 7));
    const SchemaFieldPtr dayField = dateField(DateType::date);
    const SchemaFieldPtr timeField = dateField(DateType::datetime);
    // A field of the plain date type shows the day alone, although the stored moment has the time
    // 14:07.
    EXPECT_EQ(DateWidgetState(dayField, dateValue(dayField, march5), {}, std::nullopt).displayText(),
              QStringLiteral("05/03/2025"));
    DateWidgetState withTime(timeField, dateValue(timeField, march5), sink.callback(), QStringLiteral("r1"));
    EXPECT_EQ(withTime.displayText(), QStringLiteral("05/03/2025 2:07 PM"));
    // 14:07 gives the hour box "02" with a leading zero, while the display text above writes the
    // same hour as "2".
    EXPECT_EQ(withTime.hourText(), QStringLiteral("02"));
    EXPECT_EQ(withTime.minuteText(), QStringLiteral("07"));
    EXPECT_FALSE(withTime.am());
    DateWidgetState empty(timeField, nullptr, {}, std::nullopt);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.displayText().isEmpty());
    // An empty field has an empty display text, but its header shows the pattern of the date
    // instead.
    EXPECT_EQ(empty.headerText(), QStringLiteral("DD/MM/YYYY"));
}

TEST_F(DateEditorTest, TheTimeEditorCombinesTwelveHourTimesWithThePickedDay)
{
    struct Case
    {
        const char* hour;
        const char* minute;
        bool am;
        QTime expected;
        int dayShift;
    };
    // The minutes are added to the hour, not capped at 59: 1 PM with "75" is 13:00 plus 75
    // minutes, so 14:15. 11 PM with "90" is 23:00 plus 90 minutes and ends at 00:30 the next day,
    // hence the day shift of 1. Texts that are empty or no number count as 0, so "ab" with PM
    // becomes 12:05. The hour 12 is midnight with AM and noon with PM.
    const Case cases[] = {
        {"12", "30", true, QTime(0, 30), 0}, {"12", "30", false, QTime(12, 30), 0},
        {"1", "75", false, QTime(14, 15), 0}, {"01", "00", false, QTime(13, 0), 0},
        {"", "", true, QTime(0, 0), 0},      {"ab", "5", false, QTime(12, 5), 0},
        {"11", "90", false, QTime(0, 30), 1},
    };
    const SchemaFieldPtr field = dateField(DateType::datetime);
    for (const Case& c : cases) {
        DateWidgetState editor(field, nullptr, sink.callback(), QStringLiteral("r1"), clockNow());
        // The picker is opened first, since opening sets the selected day from the stored value or
        // from today. The day and the time texts are then set over that, and confirm joins them.
        editor.openPicker();
        editor.selectDay(QDate(2025, 3, 10));
        editor.setHourText(QString::fromUtf8(c.hour));
        editor.setMinuteText(QString::fromUtf8(c.minute));
        editor.setAm(c.am);
        const std::size_t before = sink.saved.size();
        editor.confirm();
        ASSERT_EQ(sink.saved.size(), before + 1) << c.hour << ":" << c.minute;
        EXPECT_EQ(savedTime(*sink.saved.back()), QDateTime(QDate(2025, 3, 10).addDays(c.dayShift), c.expected))
            << c.hour << ":" << c.minute << (c.am ? " AM" : " PM");
    }
}

// The clock is passed in, so "today" is the fixture's fixed day and not the day the test runs.
TEST_F(DateEditorTest, AnEmptyFieldOpensOnTodayAndOkSavesTodayAtTheEditorsTime)
{
    const SchemaFieldPtr field = dateField(DateType::datetime);
    DateWidgetState editor(field, nullptr, sink.callback(), QStringLiteral("r1"), clockNow());
    editor.openPicker();
    EXPECT_EQ(editor.selectedDate(), now.date());
    EXPECT_EQ(editor.headerText(), QStringLiteral("20/03/2025"));
    EXPECT_EQ(editor.hourText(), QStringLiteral("09"));
    EXPECT_TRUE(editor.am());
    editor.confirm();
    ASSERT_EQ(sink.saved.size(), 1u);
    // No day and no time was chosen, so the saved moment is the one the picker opened with, 20
    // March 2025 at 9:41.
    EXPECT_EQ(savedTime(*sink.saved[0]), now);
}

TEST_F(DateEditorTest, ClearAndATapOutsideSaveNothingAndPutTheStoredDayBack)
{
    const SchemaFieldPtr field = dateField(DateType::date);
    // The stored moment is exactly midnight, the time at which a plain date field saves its days.
    // Picking the same day again therefore gives an equal moment, and confirm has nothing to save.
    const FieldValuePtr value = dateValue(field, QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    DateWidgetState editor(field, value, sink.callback(), QStringLiteral("r1"), clockNow());
    editor.openPicker();
    EXPECT_EQ(editor.selectedDate(), QDate(2025, 3, 5));
    editor.selectDay(QDate(2025, 3, 9));
    EXPECT_EQ(editor.headerText(), QStringLiteral("09/03/2025")) << "the header follows the calendar";
    // Dismissing drops the 9th that was chosen in the calendar. The header has to go back to the
    // 5th, because it had followed the choice.
    editor.dismiss();
    EXPECT_TRUE(sink.saved.empty());
    EXPECT_EQ(editor.headerText(), QStringLiteral("05/03/2025"));
    // Opening again starts from the stored 5th and not from the dismissed 9th. Otherwise this
    // confirm would save.
    editor.openPicker();
    editor.confirm();
    EXPECT_TRUE(sink.saved.empty()) << "the stored midnight day picked again saves nothing";
    editor.openPicker();
    editor.selectDay(QDate(2025, 3, 9));
    editor.confirm();
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(savedTime(*sink.saved[0]), QDateTime(QDate(2025, 3, 9), QTime(0, 0)));
    EXPECT_EQ(sink.saved[0]->id(), 7);
}

TEST_F(DateEditorTest, ANewValueFromTheHostMovesTheHeaderTimeAndAnOpenCalendar)
{
    const SchemaFieldPtr field = dateField(DateType::datetime);
    const FieldValuePtr first = dateValue(field, QDateTime(QDate(2025, 3, 5), QTime(14, 7)));
    DateWidgetState editor(field, first, sink.callback(), QStringLiteral("r1"), clockNow());
    editor.openPicker();
    editor.setHourText(QStringLiteral("04"));
    // This is a new object with an equal moment. The editor compares the moments and not the
    // pointers, so a refresh by the host does not undo the hour being typed.
    editor.setInputs(field, dateValue(field, QDateTime(QDate(2025, 3, 5), QTime(14, 7))));
    EXPECT_EQ(editor.hourText(), QStringLiteral("04")) << "the same moment changes nothing";
    editor.selectDay(QDate(2025, 3, 12));
    // Here the moment does differ, so the host wins: the 12th chosen in the calendar and the typed
    // hour "04" are both replaced, although the picker is still open.
    editor.setInputs(field, dateValue(field, QDateTime(QDate(2025, 4, 1), QTime(8, 30))));
    EXPECT_EQ(editor.selectedDate(), QDate(2025, 4, 1));
    EXPECT_EQ(editor.headerText(), QStringLiteral("01/04/2025"));
    EXPECT_EQ(editor.hourText(), QStringLiteral("08"));
    EXPECT_EQ(editor.minuteText(), QStringLiteral("30"));
    EXPECT_TRUE(editor.am());
    EXPECT_EQ(editor.displayText(), QStringLiteral("01/04/2025 8:30 AM"));
    EXPECT_TRUE(sink.saved.empty());
}

TEST_F(DateEditorTest, AStoredDayOutsideTheCalendarOpensOnItsNearestEnd)
{
    const SchemaFieldPtr field = dateField(DateType::date);
    DateWidgetState editor(field, dateValue(field, QDateTime(QDate(1850, 6, 1), QTime(0, 0))), sink.callback(),
                           QStringLiteral("r1"), clockNow());
    editor.openPicker();
    // The expected day is read from the class, so the test does not fix where the calendar begins.
    // It requires that a day before that limit opens on the limit.
    EXPECT_EQ(editor.selectedDate(), DateWidgetState::firstDate());
}

// Checks how many chips a row draws and what its badge says for a given count, with and without
// the single-line and show-all settings.
TEST(ChoiceChipRow, OverflowRules)
{
    // Chip i is labelled "Li", so the expected tooltip "L3, L4" tells exactly which chips were
    // left out.
    auto chips = [](int n) {
        std::vector<ChoiceChip> out;
        for (int i = 0; i < n; ++i)
            out.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("L%1").arg(i), i, {}, {}, false});
        return out;
    };
    struct Case
    {
        int count;
        bool singleLine;
        bool showAll;
        int shown;
        const char* badge;
        const char* tooltip;
    };
    // In the normal row four chips fit, but five are cut to three with "+2". On a single line two
    // fit, and three are cut to two with "+1". Show-all lifts the limit for seven chips, yet the
    // last case shows that single line wins when both are set: five chips give two and "+3".
    const Case cases[] = {
        {5, false, false, 3, "+2", "L3, L4"}, {4, false, false, 4, "", ""},  {3, true, false, 2, "+1", "L2"},
        {2, true, false, 2, "", ""},         {7, false, true, 7, "", ""},   {0, false, false, 0, "", ""},
        {5, true, true, 2, "+3", "L2, L3, L4"},
    };
    for (const Case& c : cases) {
        const ChoiceChipRow row = ChoiceChipRow::of(chips(c.count), c.singleLine, c.showAll);
        EXPECT_EQ(row.chips.size(), c.shown) << c.count << c.singleLine << c.showAll;
        EXPECT_EQ(row.badgeText, QString::fromUtf8(c.badge));
        EXPECT_EQ(row.badgeTooltip, QString::fromUtf8(c.tooltip));
        // The row asks for tooltips on its chips, and gives up the fixed chip width, when it shows
        // them all on more than one line. The two checks must use the same condition.
        EXPECT_EQ(row.tooltips, c.showAll && !c.singleLine);
        EXPECT_EQ(row.chipWidth, c.showAll && !c.singleLine ? -1 : ChoiceChipRow::kDenseChipWidth);
    }
}

TEST_F(FieldEditorsTest, SingleSelectAndStatusSaveOnePickAndDrawUnknownUidsAsNothing)
{
    auto opts = options(3);
    // The colour is a plain text that the chip hands on unchanged, and the check below expects
    // this very spelling.
    opts[1].color = QStringLiteral("emarald");
    const auto select = std::make_shared<SelectSchemaField>(editorFieldCommon(QStringLiteral("kind")), opts);
    const auto status = std::make_shared<StatusSchemaField>(editorFieldCommon(QStringLiteral("state")), opts);

    SelectWidgetState picked(select, std::make_shared<SelectFieldValue>(stored(select), QStringLiteral("o1")),
                             sink.callback(), QStringLiteral("r1"));
    ASSERT_TRUE(picked.resolved());
    EXPECT_EQ(picked.chip().label, QStringLiteral("Option 1"));
    EXPECT_EQ(picked.chip().index, 1);
    EXPECT_EQ(picked.chip().color, QStringLiteral("emarald"));
    EXPECT_TRUE(picked.options()[1].ticked);
    EXPECT_FALSE(picked.options()[0].ticked);
    picked.choose(QStringLiteral("o1"));
    // An empty uid means that no option was chosen, and it must not clear the stored one.
    picked.choose(QString());
    EXPECT_TRUE(sink.saved.empty()) << "the stored option again, or no option, saves nothing";
    picked.choose(QStringLiteral("o2"));
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.last<SelectFieldValue>().text(), QStringLiteral("o2"));
    EXPECT_EQ(sink.last<SelectFieldValue>().id(), 7);
    // Choosing saves a value but does not change the editor's own. The chip shows "o1" until the
    // host passes the new value in.
    EXPECT_EQ(picked.chip().uid, QStringLiteral("o1")) << "the chip changes when the host hands the value";

    // The uid "gone" matches no option, as when an option was deleted after the value was stored.
    // The editor reports it as unresolved and ticks nothing, but a new pick can still replace it.
    SelectWidgetState deleted(status, std::make_shared<StatusValue>(stored(status), QStringLiteral("gone")),
                              sink.callback(), QStringLiteral("r1"));
    EXPECT_FALSE(deleted.resolved());
    EXPECT_TRUE(deleted.status());
    for (const ChoiceChip& option : deleted.options())
        EXPECT_FALSE(option.ticked);
    deleted.choose(QStringLiteral("o0"));
    EXPECT_EQ(sink.last<StatusValue>().text(), QStringLiteral("o0"));
    EXPECT_EQ(sink.last<StatusValue>().id(), 7) << "replacing a deleted option keeps the value's id";

    // With no stored value there is nothing to copy, so the saved value is made for the record r9
    // and has no id.
    SelectWidgetState fresh(status, nullptr, sink.callback(), QStringLiteral("r9"));
    fresh.choose(QStringLiteral("o2"));
    EXPECT_EQ(sink.last<StatusValue>().entity(), QStringLiteral("r9"));
    EXPECT_FALSE(sink.last<StatusValue>().id().has_value());

    // Without a callback the pick is ignored, so the count in the shared sink must stay where it
    // was.
    SelectWidgetState readOnly(select, nullptr, {}, std::nullopt);
    const std::size_t before = sink.saved.size();
    readOnly.choose(QStringLiteral("o2"));
    EXPECT_EQ(sink.saved.size(), before);
    const auto noOptions = std::make_shared<SelectSchemaField>(editorFieldCommon(QStringLiteral("bare")),
                                                               std::vector<FieldSelectOption>{});
    EXPECT_TRUE(SelectWidgetState(noOptions, nullptr, sink.callback(), QStringLiteral("r1")).options().isEmpty());
}

TEST_F(FieldEditorsTest, MultiSelectKeepsADraftWhileOpenAndSavesOnceOnCloseWhenTheSetChanged)
{
    const auto field = std::make_shared<MultiSelectSchemaField>(editorFieldCommon(QStringLiteral("tags")), options(6));
    // The middle uid belongs to no option. It is not drawn, so three uids give two chips, but it
    // must not get lost when the user changes something else.
    const auto value = std::make_shared<MultiSelectFieldValue>(
        stored(field), std::vector<QString>{QStringLiteral("o0"), QStringLiteral("gone"), QStringLiteral("o1")});
    MultiSelectWidgetState editor(field, value, sink.callback(), QStringLiteral("r1"), false, false);
    EXPECT_EQ(editor.row().chips.size(), 2) << "a deleted option is not drawn";
    EXPECT_TRUE(editor.row().badgeText.isEmpty());

    // Three rounds follow that end with the same set as stored: no change, o3 ticked and unticked,
    // and o0 unticked and ticked again. The third changes the order to gone, o1, o0, so the
    // comparison on closing has to ignore order.
    editor.opened();
    editor.closed();
    editor.opened();
    editor.toggle(QStringLiteral("o3"));
    editor.toggle(QStringLiteral("o3"));
    editor.closed();
    editor.opened();
    editor.toggle(QStringLiteral("o0"));
    editor.toggle(QStringLiteral("o0"));
    EXPECT_EQ(editor.draft(), (std::vector<QString>{QStringLiteral("gone"), QStringLiteral("o1"), QStringLiteral("o0")}))
        << "a re-ticked option moves to the end";
    editor.closed();
    EXPECT_TRUE(sink.saved.empty()) << "opening, toggling back and order alone save nothing";

    editor.opened();
    // Opening starts again from the stored order o0, gone, o1. The toggles add o2, o3, o4 and o5
    // and remove o1, leaving o0, gone, o2, o3, o4, o5. Five of these six are drawable, which gives
    // three chips and "+2".
    for (const char* uid : {"o2", "o3", "o4", "o1", "o5"})
        editor.toggle(QString::fromLatin1(uid));
    EXPECT_EQ(editor.row().chips.size(), 3) << "the chips follow each toggle";
    EXPECT_EQ(editor.row().badgeText, QStringLiteral("+2"));
    EXPECT_TRUE(editor.options()[2].ticked);
    EXPECT_FALSE(editor.options()[1].ticked);
    // A value from the caller while the list is open leaves the ticks alone.
    editor.setInputs(field, std::make_shared<MultiSelectFieldValue>(stored(field), std::vector<QString>{}));
    // The host has just passed an empty list. The ticks remain because the draft is what counts
    // while the list is open.
    EXPECT_TRUE(editor.options()[2].ticked);
    // The original value is put back before closing, so the draft is compared with the list it was
    // started from.
    editor.setInputs(field, value);
    editor.closed();
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.last<MultiSelectFieldValue>().uids(),
              (std::vector<QString>{QStringLiteral("o0"), QStringLiteral("gone"), QStringLiteral("o2"),
                                    QStringLiteral("o3"), QStringLiteral("o4"), QStringLiteral("o5")}))
        << "the deleted option's uid stays in the saved list";
    EXPECT_EQ(sink.last<MultiSelectFieldValue>().id(), 7);

    const auto after = std::make_shared<MultiSelectFieldValue>(stored(field), std::vector<QString>{QStringLiteral("o5")});
    // With the list closed there is no draft to protect, so the editor takes over the host's value
    // at once.
    editor.setInputs(field, after);
    EXPECT_EQ(editor.draft(), std::vector<QString>{QStringLiteral("o5")}) << "closed, the next value is drawn";
}

TEST_F(FieldEditorsTest, MultiSelectEmptyHintAndNewValues)
{
    const auto field = std::make_shared<MultiSelectSchemaField>(editorFieldCommon(QStringLiteral("tags")), options(3));
    // The single stored uid matches no option, so nothing can be drawn and the editor counts as
    // empty although its value is not.
    const auto ghosts = std::make_shared<MultiSelectFieldValue>(stored(field), std::vector<QString>{QStringLiteral("x")});
    EXPECT_TRUE(MultiSelectWidgetState(field, ghosts, {}, std::nullopt, true, false).empty());
    MultiSelectWidgetState editor(field, nullptr, sink.callback(), QStringLiteral("r2"), true, false);
    EXPECT_TRUE(editor.empty());
    editor.opened();
    editor.toggle(QStringLiteral("o2"));
    editor.toggle(QStringLiteral("o0"));
    editor.closed();
    ASSERT_EQ(sink.saved.size(), 1u);
    // The uids are saved in the order they were ticked, o2 before o0, and not in the order of the
    // field's options.
    EXPECT_EQ(sink.last<MultiSelectFieldValue>().uids(), (std::vector<QString>{QStringLiteral("o2"), QStringLiteral("o0")}));
    EXPECT_EQ(sink.last<MultiSelectFieldValue>().entity(), QStringLiteral("r2"));

    // This editor has a callback but no record uid and no stored value. A new value needs a record
    // to belong to, so closing saves nothing.
    MultiSelectWidgetState orphan(field, nullptr, sink.callback(), std::nullopt, false, false);
    orphan.opened();
    orphan.toggle(QStringLiteral("o1"));
    orphan.closed();
    EXPECT_EQ(sink.saved.size(), 1u) << "without a record nothing can be made";
}

TEST_F(FieldEditorsTest, APersonIsSavedOnPickAndOnlyForAMember)
{
    // The second member has no name, so the editor draws it with the fallback label that is passed
    // to its constructor.
    members = {member(QStringLiteral("u1"), QStringLiteral("Ada Byron")), member(QStringLiteral("u2"), std::nullopt)};
    const auto field = std::make_shared<TeamMemberSchemaField>(editorFieldCommon(QStringLiteral("owner")));
    const auto value = std::make_shared<TeamMemberValue>(stored(field), QStringLiteral("u1"));
    TeamMembersWidgetState editor(field, value, sink.callback(), QStringLiteral("r1"), false, true, ports,
                                  QStringLiteral("Unknown user"));
    EXPECT_FALSE(editor.multi());
    ASSERT_EQ(editor.options().size(), 2);
    EXPECT_TRUE(editor.options()[0].ticked);
    EXPECT_EQ(editor.options()[1].label, QStringLiteral("Unknown user"));
    editor.opened();
    editor.pick(QStringLiteral("u1"));
    editor.closed();
    EXPECT_TRUE(sink.saved.empty()) << "the stored member again saves nothing";
    editor.opened();
    // "left" is not in the member list. The pick shows in the draft, but it is not saved, and
    // closing restores the stored u1.
    editor.pick(QStringLiteral("left"));
    EXPECT_EQ(editor.draft(), std::vector<QString>{QStringLiteral("left")});
    editor.closed();
    EXPECT_TRUE(sink.saved.empty()) << "a uid of no member saves nothing";
    EXPECT_EQ(editor.draft(), std::vector<QString>{QStringLiteral("u1")}) << "closing puts the stored member back";
    editor.opened();
    editor.pick(QStringLiteral("u2"));
    editor.closed();
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.last<TeamMemberValue>().text(), QStringLiteral("u2"));
    EXPECT_EQ(sink.last<TeamMemberValue>().id(), 7);

    TeamMembersWidgetState fresh(field, nullptr, sink.callback(), QStringLiteral("r5"), false, false, ports,
                                 QStringLiteral("Unknown user"));
    EXPECT_TRUE(fresh.empty());
    // Neither opened nor closed is called here, so the saved value comes from the pick itself. The
    // editor for several persons below waits for the close instead.
    fresh.pick(QStringLiteral("u1"));
    EXPECT_EQ(sink.last<TeamMemberValue>().entity(), QStringLiteral("r5"));
}

TEST_F(FieldEditorsTest, SeveralPersonsSaveOnCloseOnlyCurrentMembersInMemberOrderWhenNew)
{
    for (int i = 0; i < 6; ++i)
        members.push_back(member(QStringLiteral("u%1").arg(i), QStringLiteral("Member %1").arg(i)));
    const auto field = std::make_shared<MultiTeamMemberSchemaField>(editorFieldCommon(QStringLiteral("team")));
    // The third uid belongs to no member. Unlike a deleted option of a multi-select, it still gets
    // a chip, so the row counts five persons: three chips and "+2", or two chips and "+3" on a
    // single line.
    const auto five = std::make_shared<MultiPersonFieldValue>(
        stored(field), std::vector<QString>{QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("gone"),
                                            QStringLiteral("u3"), QStringLiteral("u4")});
    TeamMembersWidgetState dense(field, five, {}, std::nullopt, false, false, ports, QStringLiteral("Unknown user"));
    EXPECT_EQ(dense.row().chips.size(), 3);
    EXPECT_EQ(dense.row().badgeText, QStringLiteral("+2"));
    EXPECT_EQ(dense.row().chips[2].label, QStringLiteral("Unknown user")) << "a former member still draws a chip";
    TeamMembersWidgetState line(field, five, {}, std::nullopt, true, false, ports, QStringLiteral("Unknown user"));
    EXPECT_EQ(line.row().chips.size(), 2);
    EXPECT_EQ(line.row().badgeText, QStringLiteral("+3"));

    TeamMembersWidgetState editor(field, five, sink.callback(), QStringLiteral("r1"), false, true, ports,
                                  QStringLiteral("Unknown user"));
    editor.opened();
    // Toggling u5 on and off returns to the stored set, so closing has nothing to save.
    editor.toggle(QStringLiteral("u5"));
    editor.toggle(QStringLiteral("u5"));
    editor.closed();
    EXPECT_TRUE(sink.saved.empty());
    editor.opened();
    // u1 is removed in its place and u5 is added at the end. The former member "gone" stays,
    // because editing an existing list must not drop persons the user did not touch.
    editor.toggle(QStringLiteral("u1"));
    editor.toggle(QStringLiteral("u5"));
    editor.closed();
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.last<MultiPersonFieldValue>().uids(),
              (std::vector<QString>{QStringLiteral("u0"), QStringLiteral("gone"), QStringLiteral("u3"),
                                    QStringLiteral("u4"), QStringLiteral("u5")}));

    TeamMembersWidgetState fresh(field, nullptr, sink.callback(), QStringLiteral("r2"), false, false, ports,
                                 QStringLiteral("Unknown user"));
    fresh.opened();
    // The toggles come in the order u4, left, u2. For a new value "left" is dropped, as it is no
    // member, and the rest is put in the order of the member list, which gives u2, u4.
    for (const char* uid : {"u4", "left", "u2"})
        fresh.toggle(QString::fromLatin1(uid));
    fresh.closed();
    EXPECT_EQ(sink.last<MultiPersonFieldValue>().uids(), (std::vector<QString>{QStringLiteral("u2"), QStringLiteral("u4")}));
    EXPECT_EQ(sink.last<MultiPersonFieldValue>().entity(), QStringLiteral("r2"));
}

} // namespace field_editors_test
} // namespace pellum::test
