// What screens show of values and filters, and their one-line summaries, in a pinned
// country (US) and time zone (Europe/Berlin, set by the value test support).

#include "CollectionFixtures.h"

#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pellum;
using namespace pellum::collection;

namespace {

// Gives each test a fresh environment filled with fakes, plus builders for the fields and value
// headers the tables use. Since SetUp runs before every test, a test may alter its environment
// without affecting the next one.
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<test::TestCollectionEnvironment>();
        // u2 is a member whose name is absent, which the tables expect to show as "Unknown User",
        // the same text as for a uid that belongs to nobody. The fakes also supply the contacts:
        // the tables count on c1 being Anna and c2 showing as a phone number.
        env->useFakes({test::member("u1", QStringLiteral("Ben Ito")), test::member("u2", std::nullopt),
                        test::member("u3", QStringLiteral("Cai Ro")), test::member("u4", QStringLiteral("Dee"))});
    }

    // Builds a field through the JSON reader, so its configuration takes the same route as a
    // stored one. The uid becomes "f-" plus the type, and that is what the expected summaries
    // start with: a "text" field sums up as "f-text: ...". Two calls with one type give separate
    // field objects with the same uid. Without a config the reader gets a JSON null; a config that
    // is not valid JSON makes the parse throw.
    SchemaFieldPtr field(const std::string& type, const char* config = nullptr)
    {
        Json json = test::fieldJson(type, type, 0, config ? Json::parse(config) : Json());
        json["uid"] = "f-" + type;
        // The key cache lives for one call, so a field built earlier cannot influence the keys of
        // this one.
        FieldKeyCache keys;
        return SchemaField::fromJson(json, keys);
    }

    // Builds a choice field with four options, one more than the three names a filter shows before
    // it shortens the list. The tables use uids outside this list, such as "gone", "x" and "y",
    // for options that no longer exist, so adding those here would change what these rows check.
    SchemaFieldPtr options(const std::string& type)
    {
        return field(type, R"({"options":[{"uid":"o-1","label":"Open","value":"open"},
            {"uid":"o-2","label":"Won","value":"won"},{"uid":"o-3","label":"Lost","value":"lost"},
            {"uid":"o-4","label":"Later","value":"later"}]})");
    }

    // The record is the same for all values, because neither the display nor the summary is
    // expected to mention it.
    FieldValue::Common common(const SchemaFieldPtr& f) { return FieldValue::fresh(f, QStringLiteral("r1")); }

    std::unique_ptr<test::TestCollectionEnvironment> env;
};

// Reads the text as wall-clock time in the process's time zone, so an expected display repeats the
// digits given here: 14:07 on 5 March is 13:07 UTC in Berlin, and is shown as 14:07 again. The
// text has to match the pattern fully, milliseconds included, or Qt returns an invalid date-time.
utils::Instant local(const char* text)
{
    return utils::Instant(std::chrono::milliseconds(
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toMSecsSinceEpoch()));
}

// Builds a file that has a stored address whenever it has a path. With both arguments empty it has
// neither a name nor an address, which is how the files row gets an entry that is counted but not
// shown.
files::RemoteFile file(const char* name, const char* path)
{
    files::RemoteFile f;
    f.name = QString::fromLatin1(name);
    f.path = QString::fromLatin1(path);
    if (!f.path.isEmpty())
        f.storedUrl = QStringLiteral("https://files.example/") + f.path;
    return f;
}

// One table row. Filters fit into the value pointer as well, because they derive from the value
// type, so both tables share this struct and its check.
struct Shown
{
    std::string what;
    FieldValuePtr value;
    std::string display;
    std::string summary;
};

// Compares both texts of each row. The checks are EXPECT, so one wrong row does not hide the rows
// after it, and the row's description says which one failed.
void expectShown(const std::vector<Shown>& cases, const CollectionEnvironment& environment)
{
    for (const Shown& c : cases) {
        EXPECT_EQ(c.value->display(environment).toStdString(), c.display) << c.what;
        EXPECT_EQ(c.value->summary(environment).toStdString(), c.summary) << c.what;
    }
}

} // namespace

// Pins the two texts of each kind of value. The display follows the field's configuration
// (affixes, date type, option labels), while the summary starts with the field's uid and stays
// closer to the stored value: 12345.678 is displayed as "12,345.68" and summed up as "f-number:
// 12345.678".
TEST_F(DisplayTest, ValuesTable)
{
    const auto text = field("text", R"({"prefix":"#","suffix":"!"})");
    // The displayed suffix comes from the field and the summary's unit from the value. A value in
    // "pc", which has no symbol, is therefore still displayed as "5 kg" but summed up as a bare
    // "5".
    const auto number = field("number", R"({"hasUnit":true,"unitType":"weight","suffix":"kg"})");
    // A suffix that brings its own blank gets no second one: " pcs" gives "2.5 pcs", while "kg"
    // above is set off with an added blank and gives "5 kg".
    const auto spaced = field("number", R"({"suffix":" pcs"})");
    // Plain numbers are grouped from 10000 on, so 9999.5 stays ungrouped. Prices follow another
    // rule and already group 1234 as "1,234".
    const auto plain = field("number");
    // A price keeps its short form on display ("€12.5"), whereas the summary pads a fraction to
    // two places ("EUR 12.50") and leaves a whole amount without any ("USD 1234").
    const auto price = field("price", R"({"prefix":"€"})");
    const auto noPrefix = field("price");
    // The date type decides whether the display carries a time. The summary gives the day alone
    // for both date fields.
    const auto datetime = field("date", R"({"dateType":"datetime"})");
    const auto date = field("date");
    const auto select = options("select");
    // A multi-select leaves out unknown uids as long as one is known: o-2, x, o-1 shows "Won,
    // Open", in the value's order and not the field's. If none is known, the uids themselves are
    // shown, so the text does not become empty.
    const auto multi = options("multi_select");
    const auto status = options("status");
    using S = std::vector<QString>;
    // A blank contact uid counts as no contact: both texts are empty, without even the field's uid
    // in the summary. An unknown uid is different and shows "Unknown User". In a list the blanks
    // are skipped and the unknown ones keep their place.
    expectShown({
        {"text with affixes", std::make_shared<TextFieldValue>(common(text), "Deal"), "#Deal!", "f-text: \"Deal\""},
        {"text without affixes", std::make_shared<TextFieldValue>(common(field("text")), "Deal"), "Deal", "f-text: \"Deal\""},
        {"grouped from 10000", std::make_shared<NumberFieldValue>(common(plain), 12345.678, std::nullopt), "12,345.68",
         "f-number: 12345.678"},
        {"ungrouped below 10000", std::make_shared<NumberFieldValue>(common(plain), 9999.5, std::nullopt), "9999.5",
         "f-number: 9999.5"},
        {"suffix after a blank, unit symbol in the summary",
         std::make_shared<NumberFieldValue>(common(number), 5, QStringLiteral("kg")), "5 kg", "f-number: 5 kg"},
        {"unit without symbol", std::make_shared<NumberFieldValue>(common(number), 5, QStringLiteral("pc")), "5 kg",
         "f-number: 5"},
        {"suffix that starts with a blank", std::make_shared<NumberFieldValue>(common(spaced), 2.5, std::nullopt),
         "2.5 pcs", "f-number: 2.5"},
        {"price with prefix", std::make_shared<PriceValue>(common(price), 12.5, "EUR"), "€12.5", "f-price: EUR 12.50"},
        {"price grouped always", std::make_shared<PriceValue>(common(noPrefix), 1234, "USD"), "1,234", "f-price: USD 1234"},
        {"boolean", std::make_shared<BooleanValue>(common(field("boolean")), false), "false", "f-boolean: false"},
        {"select label", std::make_shared<SelectFieldValue>(common(select), "o-2"), "Won", "f-select: Won"},
        {"select lost option", std::make_shared<SelectFieldValue>(common(select), "gone"), "gone", "f-select: gone"},
        {"status shows the label, sums up the uid", std::make_shared<StatusValue>(common(status), "o-1"), "Open",
         "f-status: o-1"},
        {"multi-select labels found", std::make_shared<MultiSelectFieldValue>(common(multi), S{"o-2", "x", "o-1"}),
         "Won, Open", "f-multi_select: Won, Open"},
        {"multi-select none found", std::make_shared<MultiSelectFieldValue>(common(multi), S{"x", "y"}), "x, y",
         "f-multi_select: x, y"},
        {"date-time", std::make_shared<DateFieldValue>(common(datetime), local("2024-03-05 14:07:00.000")),
         "05/03/2024 14:07", "f-date: 2024-03-05"},
        {"date", std::make_shared<DateFieldValue>(common(date), local("2024-03-05 00:00:00.000")), "05/03/2024",
         "f-date: 2024-03-05"},
        {"location", std::make_shared<LocationValue>(common(field("location")), 1.5, 2.5, "Quay 1", nullptr), "Quay 1",
         "f-location: Quay 1"},
        {"files by name, else URL",
         std::make_shared<FileValue>(common(field("file")),
                                     std::vector{file("a.png", "o/a.png"), file("", "o/b.pdf"), file("", "")}),
         "a.png, https://files.example/o/b.pdf", "f-file: 3 file(s)"},
        {"contact", std::make_shared<ContactValue>(common(field("contact")), "c1"), "Anna", "f-contact: Anna"},
        {"unknown contact", std::make_shared<ContactValue>(common(field("contact")), "zz"), "Unknown User",
         "f-contact: Unknown User"},
        {"blank contact", std::make_shared<ContactValue>(common(field("contact")), "  "), "", ""},
        {"multi-contact skips blanks",
         std::make_shared<MultiContactValue>(common(field("multi_contact")), S{"c1", " ", "zz", "c2"}),
         "Anna, Unknown User, +49 30 1234", "f-multi_contact: Anna, Unknown User, +49 30 1234"},
        {"multi-contact all blank", std::make_shared<MultiContactValue>(common(field("multi_contact")), S{" "}), "", ""},
        {"member", std::make_shared<TeamMemberValue>(common(field("person")), "u1"), "Ben Ito", "f-person: Ben Ito"},
        {"member without a name", std::make_shared<TeamMemberValue>(common(field("person")), "u2"), "Unknown User",
         "f-person: Unknown User"},
        {"members", std::make_shared<MultiPersonFieldValue>(common(field("multi_person")), S{"u1", "nobody"}),
         "Ben Ito, Unknown User", "f-multi_person: Ben Ito, Unknown User"},
    }, env->environment());
}

namespace {

//! The reference data's symbols: EUR and CHF have one, SEK has none.
class FakeCurrencies : public CurrencyLookup
{
public:
    // The price tests do not depend on a country's currency, so there is none to report.
    std::optional<QString> currencyCodeForCountry(const QString&) const override { return std::nullopt; }
    // An empty result means that the reference data has no symbol, which sends the display on to
    // the symbol that locales write. USD takes that way here just as SEK does, since neither is
    // listed below.
    std::optional<QString> currencySymbol(const QString& code) const override
    {
        // Symbols are found regardless of case and surrounding blanks, unlike hasCurrency() below,
        // which compares the code exactly.
        const QString wanted = code.trimmed().toUpper();
        if (wanted == QStringLiteral("EUR"))
            return QStringLiteral("€");
        if (wanted == QStringLiteral("CHF"))
            return QStringLiteral("Fr.");
        return std::nullopt;
    }
    // SEK is known here although it has no symbol, which separates "known currency" from "has a
    // symbol". The table expects such a price to fall back to the locales' "kr".
    bool hasCurrency(const QString& code) const override
    {
        return code == QStringLiteral("EUR") || code == QStringLiteral("CHF") || code == QStringLiteral("SEK");
    }
};

} // namespace

// A field names its currency only through its prefix text. The prefix is kept when it agrees with
// the symbol or code of the value's currency; otherwise the price shows its own symbol, or its
// code followed by a blank. On a "$" field, 45 USD gives "$45" and 45 EUR gives "€45".
TEST_F(DisplayTest, APriceShowsItsOwnCurrencyWhenItIsNotItsFields)
{
    env->change([](CollectionEnvironment& e) { e.currencies = std::make_shared<FakeCurrencies>(); });
    const auto dollars = field("price", R"({"prefix":"$"})");
    const auto euros = field("price", R"({"prefix":"€"})");
    // This prefix is a code and not a symbol, so "usd" agrees with it by name. The prefix is then
    // printed as configured, with no blank: "USD45", unlike the "XQZ 45" of a foreign code.
    const auto coded = field("price", R"({"prefix":"USD"})");
    // This prefix agrees with CHF through the symbol that FakeCurrencies returns.
    const auto francs = field("price", R"({"prefix":"Fr."})");
    const auto noPrefix = field("price");
    // A prefix of blanks counts as none. Such a field shows the bare amount even when the value
    // has a currency.
    const auto blankPrefix = field("price", R"({"prefix":"  "})");
    struct Case
    {
        const char* what;
        SchemaFieldPtr field;
        double amount;
        const char* currency;
        const char* display;
    };
    // The last rows show what turns the comparison off: without a usable prefix, or without a
    // usable currency on the value, there is nothing to disagree with, and the field's own form
    // stays. Grouping and rounding are the same on either path, as 12345.678 EUR on the dollar
    // field shows with "€12,345.68".
    const Case cases[] = {
        {"same currency, by the locales' symbol", dollars, 45, "USD", "$45"},
        {"same currency, by the reference symbol", francs, 45, "CHF", "Fr.45"},
        {"same currency, by its code in any case", coded, 45, "usd", "USD45"},
        {"same currency, grouped always", euros, 1234.5, "EUR", "€1,234.5"},
        {"other currency with a symbol", dollars, 45, "EUR", "€45"},
        {"other currency, grouped always", dollars, 12345.678, "EUR", "€12,345.68"},
        {"other currency the reference data has no symbol of, by the locales' symbol", euros, 45, "SEK", "kr45"},
        {"other currency without any symbol shows its code", euros, 45, "XQZ", "XQZ 45"},
        {"another code than the field's", coded, 45, "CHF", "Fr.45"},
        {"field without a prefix", noPrefix, 45, "EUR", "45"},
        {"field with a blank prefix", blankPrefix, 45, "EUR", "45"},
        {"value without a currency", dollars, 45, "", "$45"},
        {"value with a blank currency", dollars, 45, "  ", "$45"},
    };
    for (const Case& c : cases) {
        // The currency is read as UTF-8, and an empty or blank text reaches the value unchanged,
        // so it is the display that has to treat it as no currency.
        const PriceValue value(common(c.field), c.amount, QString::fromUtf8(c.currency));
        EXPECT_EQ(value.display(env->environment()).toStdString(), c.display) << c.what;
    }

    // Without reference data (the workspace's has not arrived yet) a known symbol still
    // agrees, and another currency shows the symbol its locales write.
    env->change([](CollectionEnvironment& e) { e.currencies = nullptr; });
    EXPECT_EQ(PriceValue(common(euros), 45, "EUR").display(env->environment()).toStdString(), "€45");
    EXPECT_EQ(PriceValue(common(dollars), 45, "EUR").display(env->environment()).toStdString(), "€45");
    // No locale writes a symbol for this code, so even without reference data the code itself
    // remains as the last resort.
    EXPECT_EQ(PriceValue(common(dollars), 45, "XQZ").display(env->environment()).toStdString(), "XQZ 45");
    EXPECT_EQ(PriceValue(common(dollars), 45, "EUR").summary(env->environment()).toStdString(), "f-price: EUR 45")
        << "the summary always names the value's currency";
}

// A file without a name is listed by an address: the one it was stored with if it has one,
// otherwise one built from the storage endpoint and its path. If neither can be had, the file is
// left out together with its separator.
TEST_F(DisplayTest, ANamelessFileShowsItsPublicAddressAtTheEnvironmentsStorage)
{
    // Has a path but neither a name nor a stored address, so what is shown for it depends entirely
    // on the environment passed in.
    files::RemoteFile unstored;
    unstored.path = QStringLiteral("o/scan 1.pdf");
    const FileValue value(common(field("file")), std::vector{unstored, file("", "o/b.pdf")});

    // Works on a copy, so the fixture's environment stays without an endpoint and can serve for
    // the second check on the same value.
    CollectionEnvironment withStorage = env->environment();
    withStorage.storageEndpoint = QStringLiteral("http://backend/storage/v1");
    // The blank in the path has to come out percent-encoded, as "%20". The second file keeps its
    // stored address although an endpoint is now available.
    EXPECT_EQ(value.display(withStorage).toStdString(),
              "http://backend/storage/v1/object/public/organisations/o/scan%201.pdf, https://files.example/o/b.pdf");
    // Without a storage address only the address a file was stored with can be shown.
    EXPECT_EQ(value.display(env->environment()).toStdString(), "https://files.example/o/b.pdf");
}

// Pins how filters read. The display is the short text and names one condition, while the summary
// lists them all: a select with equals o-1 and any of o-2 and "gone" shows "Open" but sums up as
// "equals(Open) AND any(Won, gone)". A filter with no condition shows nothing and sums up as the
// field's uid alone.
TEST_F(DisplayTest, FiltersTable)
{
    auto fc = [](const SchemaFieldPtr& f) { return filterCommon(f); };
    const auto datetime = field("date", R"({"dateType":"datetime"})");
    const auto date = field("date");
    // A null bound leaves that side open. The instants go to the filter as they are, so a row that
    // means a whole day has to spell out its last millisecond itself.
    auto bounds = [&](const SchemaFieldPtr& f, const char* start, const char* end) {
        return std::make_shared<DateFieldFilter>(fc(f), start ? std::optional(local(start)) : std::nullopt,
                                                 end ? std::optional(local(end)) : std::nullopt);
    };
    using L = QStringList;
    const auto select = options("select");
    const auto status = options("status");
    const auto multi = options("multi_select");
    // Lists of names are cut after three, with the rest as a count: four options end in "+1" and
    // five people in "+2", while the summary names them all. Numbers keep a decimal place ("5.0"),
    // and an equals value hides the range. A day's first and last moment collapse to one date, but
    // a start at 10:30 on a date-time field keeps its time and shows as a range.
    expectShown({
        {"text equals before contains",
         std::make_shared<TextFieldFilter>(fc(field("text")), QStringLiteral("abc"), QStringLiteral("b")), "abc",
         "f-text: equals(\"abc\") AND contains(\"b\")"},
        {"text contains", std::make_shared<TextFieldFilter>(fc(field("text")), QString(), QStringLiteral("b")), "b",
         "f-text: contains(\"b\")"},
        {"text open", std::make_shared<TextFieldFilter>(fc(field("text")), std::nullopt, std::nullopt), "", "f-text"},
        {"number equals", std::make_shared<NumberFieldFilter>(fc(field("number")), 5, 1, 9), "5.0", "f-number: 5.0"},
        {"number range", std::make_shared<NumberFieldFilter>(fc(field("number")), std::nullopt, 3, 10.5), "3.0 - 10.5",
         "f-number: 3.0 - 10.5"},
        {"number min", std::make_shared<NumberFieldFilter>(fc(field("number")), std::nullopt, 3, std::nullopt),
         "\u2265 3.0", "f-number: \u2265 3.0"},
        {"price max", std::make_shared<PriceFieldFilter>(fc(field("price")), std::nullopt, std::nullopt, 0.1),
         "\u2264 0.1", "f-price: \u2264 0.1"},
        {"boolean checked", std::make_shared<BooleanFieldFilter>(fc(field("boolean")), true), "Checked",
         "f-boolean: true"},
        {"boolean unchecked", std::make_shared<BooleanFieldFilter>(fc(field("boolean")), false), "Unchecked",
         "f-boolean: false"},
        {"boolean open", std::make_shared<BooleanFieldFilter>(fc(field("boolean")), std::nullopt), "", "f-boolean"},
        {"select shows equals, sums up both",
         std::make_shared<SelectFieldFilter>(fc(select), QStringLiteral("o-1"), L{"o-2", "gone"}), "Open",
         "f-select: equals(Open) AND any(Won, gone)"},
        {"select three in full", std::make_shared<SelectFieldFilter>(fc(select), std::nullopt, L{"o-1", "o-2", "o-3"}),
         "Open, Won, Lost", "f-select: any(Open, Won, Lost)"},
        {"select four with +1",
         std::make_shared<SelectFieldFilter>(fc(select), std::nullopt, L{"o-1", "o-2", "o-3", "o-4"}),
         "Open, Won, Lost, +1", "f-select: any(Open, Won, Lost, Later)"},
        {"status uids in the summary", std::make_shared<StatusFieldFilter>(fc(status), QStringLiteral("o-1")), "Open",
         "f-status: o-1"},
        {"status any", std::make_shared<StatusFieldFilter>(fc(status), std::nullopt, L{"o-1", "o-2"}), "Open, Won",
         "f-status: any(o-1, o-2)"},
        {"status open", std::make_shared<StatusFieldFilter>(fc(status), std::nullopt), "", "f-status"},
        {"multi-select any before all", std::make_shared<MultiSelectFieldFilter>(fc(multi), L{"o-1"}, L{"o-2", "o-3"}),
         "Open", "f-multi_select: any(Open) AND all(Won, Lost)"},
        {"multi-select all", std::make_shared<MultiSelectFieldFilter>(fc(multi), L{}, L{"o-2"}), "Won",
         "f-multi_select: all(Won)"},
        {"person unknown", std::make_shared<PersonFieldFilter>(fc(field("person")), QStringLiteral("zz"), std::nullopt),
         "Unknown User", "f-person: equals(Unknown User)"},
        {"person any, five names as three and +2",
         std::make_shared<PersonFieldFilter>(fc(field("person")), std::nullopt, L{"u1", "u2", "u3", "u4", "zz"}),
         "Ben Ito, Unknown User, Cai Ro, +2", "f-person: any(Ben Ito, Unknown User, Cai Ro, Dee, Unknown User)"},
        {"multi-person", std::make_shared<MultiPersonFieldFilter>(fc(field("multi_person")), std::nullopt, L{"u3"}),
         "Cai Ro", "f-multi_person: all(Cai Ro)"},
        {"contact blank", std::make_shared<ContactFieldFilter>(fc(field("contact")), QStringLiteral(" "), std::nullopt),
         "", "f-contact: equals()"},
        {"contact any", std::make_shared<ContactFieldFilter>(fc(field("contact")), std::nullopt, L{"c1", "c2"}),
         "Anna, +49 30 1234", "f-contact: any(Anna, +49 30 1234)"},
        {"multi-contact", std::make_shared<MultiContactFieldFilter>(fc(field("multi_contact")), L{"zz"}, std::nullopt),
         "Unknown User", "f-multi_contact: any(Unknown User)"},
        {"single day on a date-time field",
         bounds(datetime, "2024-03-05 00:00:00.000", "2024-03-05 23:59:59.999"), "05 Mar 2024",
         "f-date: 2024-03-05 to 2024-03-05"},
        {"single day on a date field", bounds(date, "2024-03-05 00:00:00.000", "2024-03-05 00:00:00.000"),
         "05 Mar 2024", "f-date: 2024-03-05 to 2024-03-05"},
        {"a start with a time", bounds(datetime, "2024-03-05 10:30:00.000", "2024-03-05 23:59:59.999"),
         "05 Mar 2024 10:30 - 05 Mar 2024", "f-date: 2024-03-05 to 2024-03-05"},
        {"times count only on date-time fields", bounds(date, "2024-03-05 10:30:00.000", nullptr), "05 Mar 2024",
         "f-date: from 2024-03-05"},
        {"until", bounds(datetime, nullptr, "2024-12-31 08:00:00.000"), "31 Dec 2024 08:00", "f-date: until 2024-12-31"},
        {"location address", std::make_shared<LocationFieldFilter>(fc(field("location")), 1.5, 2, QStringLiteral("Quay")),
         "Quay", "f-location: 1.5, 2.0 - Quay"},
        {"location point", std::make_shared<LocationFieldFilter>(fc(field("location")), 1.5, 2, QString()), "1.5, 2.0",
         "f-location: 1.5, 2.0 - "},
    }, env->environment());
}
