/*
 * Tests choosing a country and entering a phone number on top of the real country list. Country
 * rows are sorted, grouped under letter headers and searched, while the number state splits a full
 * number into country and local digits and joins them again after each edit. Loading is
 * asynchronous, so tests wait for it before they check anything. The fixture fixes the detected
 * country to GB, which is what the number state falls back to without a number.
 */
#include "core/ui/CountryRows.h"
#include "core/ui/PhoneNumberState.h"
#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace pellum;
using ui::CountryRows;
using ui::PhoneNumberState;
using utils::CountryInfoModel;

// The name is optional because an entry may lack one, and the row builders have to cope with that.
CountryInfoModel country(const char* code, std::optional<QString> name, const char* dial = "+1")
{
    CountryInfoModel c;
    c.code = QString::fromLatin1(code);
    c.name = std::move(name);
    c.phoneCode = QString::fromLatin1(dial);
    return c;
}

class CountryInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::await(utils::CountriesUtil::load());
        // The sources are static and would otherwise depend on the machine. The first yields
        // nothing, so detection goes on to the second, which says GB.
        utils::CountryDetector::setSources({[] { return std::optional<QString>(); }, [] { return QStringLiteral("GB"); },
                                            [] { return QString(); }});
    }
    void TearDown() override
    {
        // Pending work is finished while the replaced sources are still set; only then are they
        // reset for the next test.
        test::settle();
        utils::CountryDetector::setSources({});
    }
    QList<CountryInfoModel> all() { return CountryRows::sorted(test::await(utils::CountriesUtil::getCountries())); }
};

QStringList labels(const QList<ui::CountryRow>& rows)
{
    QStringList out;
    // Brackets mark the headers, so one list of strings can show both the order and the kind of
    // the rows.
    for (const auto& r : rows)
        out << (r.isHeader ? QStringLiteral("[") + r.label + QStringLiteral("]") : r.label);
    return out;
}

TEST_F(CountryInputTest, LetterHeadersComeBeforeEachNewInitial)
{
    // XK has neither name nor dial code, so its label shrinks to " ()" and it sorts first, under X
    // in the picker and U in the phone rows. The lower-case brazil shares the header B with
    // Belgium, so initials are compared without case.
    const QList<CountryInfoModel> list = {country("BE", QStringLiteral("Belgium"), "+32"),
                                          country("BR", QStringLiteral("brazil"), "+55"),
                                          country("AT", QStringLiteral("Austria"), "+43"), country("XK", std::nullopt, "")};
    EXPECT_EQ(labels(CountryRows::pickerRows(list)),
              (QStringList{"[X]", " ()", "[A]", "Austria (+43)", "[B]", "Belgium (+32)", "brazil (+55)"}));
    EXPECT_EQ(labels(CountryRows::phoneRows(list)).first(), QStringLiteral("[U]"));
    EXPECT_TRUE(CountryRows::pickerRows({}).isEmpty());
}

TEST_F(CountryInputTest, TheSheetFindsByNameCodeOrDialCode)
{
    const auto countries = all();
    struct Case
    {
        const char* query;
        const char* mustFind;
    };
    const Case cases[] = {
        {"gb", "GB"},       // the code, though no name contains "gb"
        {"  GERM ", "DE"},  // part of the name, any case, trimmed
        {"44", "GB"},       // digits of the dial code
        {"+49", "DE"},
    };
    for (const Case& c : cases) {
        const auto found = CountryRows::search(countries, QString::fromLatin1(c.query));
        const bool has = std::any_of(found.begin(), found.end(), [&](const CountryInfoModel& m) { return m.code == c.mustFind; });
        EXPECT_TRUE(has) << c.query;
        // A search that returned the whole list would pass the check above, so the result must
        // also be smaller.
        EXPECT_LT(found.size(), countries.size()) << c.query;
    }
    // A query of blanks is trimmed to nothing and filters nothing out, unlike one that matches no
    // country.
    EXPECT_EQ(CountryRows::search(countries, QStringLiteral("   ")).size(), countries.size());
    EXPECT_TRUE(CountryRows::search(countries, QStringLiteral("zzzz")).isEmpty());
}

TEST_F(CountryInputTest, CatalogRowsCarryTheirCountryAndTheSelectedRowIsFoundByCode)
{
    ui::CountryCatalog catalog;
    // The catalogue loads in the background. If it does not finish, the check on the number of
    // rows stops the test.
    test::spinUntil([&] { return catalog.loaded(); });
    const QVariantList rows = catalog.pickerRows();
    ASSERT_GT(rows.size(), 2);
    const QVariantMap header = rows.at(0).toMap();
    const QVariantMap first = rows.at(1).toMap();
    EXPECT_TRUE(header.value(QStringLiteral("isHeader")).toBool());
    // A header has the same shape as a country row but an empty code, so code that reads the value
    // need not treat it differently.
    EXPECT_TRUE(header.value(QStringLiteral("value")).toMap().value(QStringLiteral("code")).toString().isEmpty());
    EXPECT_EQ(first.value(QStringLiteral("value")).toMap().value(QStringLiteral("code")), first.value(QStringLiteral("code")));
    EXPECT_EQ(first.value(QStringLiteral("leading")), first.value(QStringLiteral("flag")));

    struct Case
    {
        const char* code;
        bool orFirstCountry;
        const char* expected; // "" when no row
    };
    const QString firstCode = first.value(QStringLiteral("code")).toString();
    // The code is trimmed and matched without case. An empty one must not match a header, whose
    // code is empty too, so without the fallback it finds no row.
    const Case cases[] = {
        {" de ", false, "DE"}, {"ke", true, "KE"}, {"", false, ""}, {"", true, nullptr}, {"ZZ", false, ""}, {"ZZ", true, nullptr},
    };
    for (const Case& c : cases) {
        const QVariant found = catalog.rowWithCode(rows, QString::fromLatin1(c.code), c.orFirstCountry);
        // nullptr: the first country row, skipping the header before it.
        const QString expected = c.expected ? QString::fromLatin1(c.expected) : firstCode;
        EXPECT_EQ(found.toMap().value(QStringLiteral("code")).toString(), expected) << c.code << c.orFirstCountry;
        // The result is an invalid QVariant exactly when no row was found, and callers can test
        // for that.
        EXPECT_EQ(found.isValid(), !expected.isEmpty()) << c.code << c.orFirstCountry;
    }
    // Without rows even the fallback has nothing to offer.
    EXPECT_FALSE(catalog.rowWithCode({}, QStringLiteral("DE"), true).isValid());
}

TEST_F(CountryInputTest, CombiningKeepsOnlyDialAndLocalDigits)
{
    // The plus sign, the blank and the hyphen are dropped: 44 followed by 7911123.
    EXPECT_EQ(PhoneNumberState::combine(QStringLiteral("+44"), QStringLiteral("79 11-123")), QStringLiteral("447911123"));
    // With no local digit the result is empty and not the bare dial code, so an untouched field
    // does not look like a number.
    EXPECT_EQ(PhoneNumberState::combine(QStringLiteral("+1"), QStringLiteral("abc")), QString());
    EXPECT_EQ(PhoneNumberState::combine(std::nullopt, QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(PhoneNumberState::localPart(QStringLiteral("447911123"), QStringLiteral("+44")), QStringLiteral("7911123"));
    // The dial code is removed only where the number starts with it; 7911123 does not start with
    // 44 and comes back unchanged.
    EXPECT_EQ(PhoneNumberState::localPart(QStringLiteral("7911123"), QStringLiteral("+44")), QStringLiteral("7911123"));
}

TEST_F(CountryInputTest, TheCompleteNumberIsSplitIntoCountryAndLocalDigits)
{
    struct Case
    {
        const char* full;
        const char* country;
        const char* local;
    };
    // Blanks and the plus sign are ignored when the country is looked up. The empty number has no
    // dial code to go by, so the detected GB applies.
    const Case cases[] = {
        {"+91 98765 43210", "IN", "9876543210"},
        {"", "GB", ""},
        {"4915123456789", "DE", "15123456789"},
        {"+1 201 555 0123", "CA", "2015550123"}, // "+1" is shared; the list's first country wins
    };
    for (const Case& c : cases) {
        PhoneNumberState state;
        // Set before start, so the number is split as part of starting up; started() has to be
        // awaited before the parts are read.
        state.setFullNumber(QString::fromLatin1(c.full));
        state.start();
        test::await(state.started());
        EXPECT_FALSE(state.initializing()) << c.full;
        EXPECT_EQ(state.countryCode(), QString::fromLatin1(c.country)) << c.full;
        EXPECT_EQ(state.localNumber(), QString::fromLatin1(c.local)) << c.full;
    }
}

TEST_F(CountryInputTest, EditingWritesTheCombinedNumberAndRespectsTheLimit)
{
    PhoneNumberState state;
    // Attached before the first edit, so that no signal is missed by the count at the end.
    QSignalSpy edited(&state, &PhoneNumberState::edited);
    state.start();
    test::await(state.started());
    state.editLocal(QStringLiteral("79a11"));
    // The letter is dropped, and the full number gets the dial code of GB in front.
    EXPECT_EQ(state.localNumber(), QStringLiteral("7911"));
    EXPECT_EQ(state.fullNumber(), QStringLiteral("447911"));
    // The country list carries no per-country limit, so every country allows 15 digits.
    state.editLocal(QStringLiteral("79111234567890123")); // 17 digits
    // The first 15 digits are kept and the rest is cut off. The limit covers the local part alone,
    // which is why the full number below has 17 digits.
    EXPECT_EQ(state.localNumber(), QStringLiteral("791112345678901"));
    // The code is accepted in lower case. Changing the country swaps the dial code and leaves the
    // local digits as they are.
    state.chooseCountry(QStringLiteral("de"));
    EXPECT_EQ(state.fullNumber(), QStringLiteral("49791112345678901"));
    EXPECT_EQ(state.maxLength(), 15);
    state.editLocal(QString());
    // Clearing the local part clears the whole number; the dial code 49 does not remain.
    EXPECT_EQ(state.fullNumber(), QString());
    // Three local edits and one change of country must each be reported, and the last signal
    // carries the empty number.
    ASSERT_GE(edited.count(), 4);
    EXPECT_EQ(edited.last().at(0).toString(), QString());
}

TEST_F(CountryInputTest, ANumberSetFromOutsideIsSplitAgain)
{
    PhoneNumberState state;
    state.start();
    test::await(state.started());
    state.setFullNumber(QStringLiteral("+49 15123456789"));
    // Splitting a number set after the start may finish later, so the test waits for the country
    // before it reads the local digits.
    test::spinUntil([&] { return state.countryCode() == QStringLiteral("DE"); });
    EXPECT_EQ(state.localNumber(), QStringLiteral("15123456789"));
}

TEST_F(CountryInputTest, PhoneValidationCases)
{
    struct Case
    {
        const char* number;
        bool required;
        const char* message; // "" when valid
    };
    // The rows show the order of the checks: an empty number first, then one without digits, then
    // the length, then whether the number is valid. 491512345678901234 has 16 digits after the
    // dial code 49, one too many, and the message names the country found from that code. The last
    // two rows are short enough but still refused.
    const Case cases[] = {
        {"", true, "Phone is required"},
        {"", false, ""},
        {"abc", false, "Phone must contain at least one digit"},
        {"447911123456", true, ""},
        {"491512345678901234", true, "Phone must not exceed 15 digits for Germany"},
        {"919876543210123456", true, "Phone must not exceed 15 digits for India"},
        {"12015550123", true, ""},
        {"4915123456789", true, ""},
        {"4912345", true, "Phone is not a valid phone number"},
        {"440000000000", true, "Phone is not a valid phone number"},
    };
    for (const Case& c : cases) {
        const auto message = test::await(PhoneNumberState::validate(QString::fromLatin1(c.number), QStringLiteral("Phone"), c.required));
        // No message means the number is valid, so an empty optional is compared as "".
        EXPECT_EQ(message.value_or(QString()).toStdString(), c.message) << c.number;
    }
}

} // namespace
