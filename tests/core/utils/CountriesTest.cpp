/*
 * Checks how the country list is loaded and searched, how the current country is detected, how
 * phone numbers are judged, and how a text formatter capitalises words. The fixture writes a small
 * list to a temporary file and points CountriesUtil at it, then gives CountryDetector fixed locale
 * sources. Both keep their state in statics, so each test depends on SetUp to start afresh. The
 * synchronous lookups find nothing until a load has finished, so most tests await load() or
 * another asynchronous call first.
 */
#include "core/errors/Errors.h"
#include "core/utils/CapitalizeWordsInputFormatter.h"
#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "core/utils/Validators.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::utils;

namespace {

//! A small country list with the codes the tests need: 1 twice, 1264, 44.
constexpr const char* kFixture = R"([
  {"code": " ca ", "name": "Canada", "dial_code": "+1", "flag": "CA-flag"},
  {"code": "US", "name": "United States", "dial_code": "+1", "flag": "US-flag", "currency": "USD"},
  {"code": "AI", "name": "Anguilla", "dial_code": "+1264", "flag": null},
  {"code": "GB", "name": "United Kingdom", "dial_code": "+44", "flag": "GB-flag"},
  {"code": "XN", "name": null, "dial_code": "+999"},
  {"code": "XX", "dial_code": null}
])";

// LookupsByCode expects an empty list right after SetUp, so setting the asset path must also drop
// a list that an earlier test loaded. The file is read at the first load, which lets a test
// rewrite it before that.
class CountriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeFixture(kFixture);
        CountriesUtil::setAssetPathForTesting(fixturePath());
        // Makes the current country GB on any machine: no preference, region GB, and a process
        // locale "C" that names no country.
        CountryDetector::setSources({.preferredCountry = {},
                                     .systemRegion = [] { return QStringLiteral("GB"); },
                                     .processLocaleName = [] { return QStringLiteral("C"); }});
    }

    void TearDown() override
    {
        // Path and sources are static and outlive the fixture, while the temporary directory is
        // deleted with it, so the path must not go on pointing there.
        CountriesUtil::setAssetPathForTesting(QString::fromLatin1(CountriesUtil::kAssetPath));
        CountryDetector::setSources({});
    }

    QString fixturePath() const { return m_dir.filePath(QStringLiteral("countries.json")); }

    // Replaces the whole file, and the QFile closes it on return, so a load started afterwards
    // reads the full content. A failed ASSERT leaves this helper but not the test that called it.
    void writeFixture(const QByteArray& content) const
    {
        QFile file(fixturePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Waits for the asynchronous validator. The label "Phone" begins every message, and nullopt
    // means the value is accepted.
    static std::optional<QString> validate(const char* value, bool required = true)
    {
        return test::await(Validators::validatePhoneNumber(QString::fromUtf8(value), QStringLiteral("Phone"), required));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CountriesTest, BundledAssetListsEveryCountryOnce)
{
    CountriesUtil::setAssetPathForTesting(QString::fromLatin1(CountriesUtil::kAssetPath));
    const auto countries = test::await(CountriesUtil::getCountries());
    EXPECT_EQ(countries.size(), 249);
    QSet<QString> codes;
    for (const auto& c : countries) {
        EXPECT_EQ(c.code.size(), 2) << c.code.toStdString();
        EXPECT_TRUE(c.name && c.flag && c.phoneCode && c.phoneCode->startsWith(u'+')) << c.code.toStdString();
        EXPECT_FALSE(c.maxPhoneLength); // the loader reads only code, name, dial code and flag
        codes.insert(c.code);
    }
    EXPECT_EQ(codes.size(), countries.size());
    const auto gb = CountriesUtil::findByCode(QStringLiteral("gb"));
    ASSERT_TRUE(gb);
    EXPECT_EQ(gb->phoneCode, QStringLiteral("+44"));
    // The flag is a pair of regional indicator symbols, G and B.
    EXPECT_EQ(gb->flag, QStringLiteral("\U0001F1EC\U0001F1E7"));
}

TEST_F(CountriesTest, ParseKeepsOrderAndNormalisesCodes)
{
    // Entries stay in file order, with codes trimmed and upper-cased (" ca " becomes "CA"). A null
    // or absent name, flag or dial code becomes nullopt, and the "currency" key of the US entry is
    // ignored.
    const auto countries = CountriesUtil::parse(kFixture);
    ASSERT_EQ(countries.size(), 6);
    EXPECT_EQ(countries[0].code, QStringLiteral("CA"));
    EXPECT_EQ(countries[2].flag, std::nullopt);
    EXPECT_EQ(countries[4].name, std::nullopt);
    EXPECT_EQ(countries[5].phoneCode, std::nullopt);
    EXPECT_FALSE(countries[1].currencyCode);
    EXPECT_FALSE(countries[1].draft);
    // One bad entry makes the whole parse throw instead of being skipped: here a top level that is
    // no array, an entry that is no object, a missing or non-text code, and broken or empty text.
    for (const char* bad : {"{}", "[1]", R"([{"name":"x"}])", R"([{"code":5}])", "[", ""})
        EXPECT_THROW(CountriesUtil::parse(bad), FormatError) << bad;
}

TEST_F(CountriesTest, LookupsByCode)
{
    EXPECT_FALSE(CountriesUtil::findByCode(QStringLiteral("GB"))); // nothing loaded yet
    test::await(CountriesUtil::load());
    const auto gb = CountriesUtil::findByCode(QStringLiteral("  gb "));
    ASSERT_TRUE(gb);
    EXPECT_EQ(gb->name, QStringLiteral("United Kingdom"));
    EXPECT_FALSE(CountriesUtil::findByCode(QString()));
    EXPECT_FALSE(CountriesUtil::findByCode(std::nullopt));

    // An unknown code still gives a record, holding just the upper-cased code, where findByCode
    // would return nothing.
    CountryInfoModel bare;
    bare.code = QStringLiteral("ZZ");
    EXPECT_EQ(CountriesUtil::getCountryByCodeSync(QStringLiteral("zz")), bare);
    EXPECT_EQ(test::await(CountriesUtil::getCountryByCode(QStringLiteral("gb"))), *gb);
    EXPECT_EQ(test::await(CountriesUtil::getCurrentCountry()), *gb);
    EXPECT_EQ(CountriesUtil::digitsOf(u"+44 (0) 20-7946 \u0661"), QStringLiteral("440207946")); // Arabic-Indic digit dropped
}

TEST_F(CountriesTest, CountryRecordJsonEqualityAndText)
{
    test::await(CountriesUtil::load());
    const auto gb = CountriesUtil::findByCode(QStringLiteral("GB"));
    ASSERT_TRUE(gb);
    // A listed country writes exactly its asset's keys, in order, and "draft" last.
    EXPECT_EQ(gb->toJson(), QByteArray(R"({"name":"United Kingdom","code":"GB","phone_code":"+44","flag":"GB-flag","draft":false})"));
    EXPECT_EQ(gb->toString(), QStringLiteral("CountryInfoModel(id: null, code: GB, name: United Kingdom)"));

    // Two records for a code the list lacks are equal, and differ from the list's own.
    const CountryInfoModel missing = CountriesUtil::getCountryByCodeSync(QStringLiteral(" zz"));
    EXPECT_EQ(missing, CountriesUtil::getCountryByCodeSync(QStringLiteral("ZZ ")));
    EXPECT_EQ(missing.toJson(), QByteArray(R"({"code":"ZZ","draft":false})"));
    EXPECT_EQ(qHash(missing), qHash(CountriesUtil::getCountryByCodeSync(QStringLiteral("zz"))));
    const CountryInfoModel bareGb = CountriesUtil::getCountryByCodeSync(QStringLiteral("QQ"));
    // Sharing a code is not enough for equality: the listed GB record also has a name, a dial code
    // and a flag.
    CountryInfoModel codeOnly;
    codeOnly.code = QStringLiteral("GB");
    EXPECT_NE(codeOnly, *gb);
    EXPECT_NE(bareGb, missing);

    // Letter headers: equal for the same letter; the id takes no part; every field shows.
    CountryInfoModel header;
    header.name = QStringLiteral("U");
    // A null QString inside the optional still counts as set, so toJson writes "phone_code":"".
    // After reset() the optional is empty and the records differ. The length 0 is likewise set,
    // and is written.
    header.phoneCode = QString();
    header.maxPhoneLength = 0;
    CountryInfoModel sameHeader = header;
    sameHeader.id = 7;
    EXPECT_EQ(header, sameHeader);
    EXPECT_EQ(qHash(header), qHash(sameHeader));
    EXPECT_EQ(header.toJson(), QByteArray(R"({"name":"U","code":"","phone_code":"","max_phone_length":0,"draft":false})"));
    CountryInfoModel unsetDial = header;
    unsetDial.phoneCode.reset();
    EXPECT_NE(unsetDial, header);
}

TEST_F(CountriesTest, FailedLoadIsForgottenAndRetried)
{
    writeFixture("not json");
    // The second call comes while the first load is not yet awaited and gets the same future, so
    // one read serves both callers.
    auto first = CountriesUtil::load();
    auto second = CountriesUtil::load();
    EXPECT_TRUE(first.sameAs(second));
    EXPECT_THROW(test::await(first), FormatError);
    EXPECT_THROW(test::await(CountriesUtil::getCountries()), FormatError);

    // No reset is needed after mending the file, because a failed load is not kept. A successful
    // one is, so load() below is ready at once.
    writeFixture(kFixture);
    EXPECT_EQ(test::await(CountriesUtil::getCountries()).size(), 6);
    EXPECT_TRUE(CountriesUtil::load().isReady());
}

TEST_F(CountriesTest, PhoneCountryTakesTheLongestCode)
{
    EXPECT_FALSE(CountriesUtil::countryForPhoneSync(u"+1264 555 1234")); // not loaded yet
    test::await(CountriesUtil::load());
    // "+1 264 555 1234" begins with both 1 and 1264, and the longer code wins. Dial code 1 is
    // listed twice, and CA answers because it comes first in the file. Spaces and the plus sign do
    // not matter, and the entry whose dial code is null never matches.
    const std::pair<const char*, const char*> cases[] = {
        {"+1 264 555 1234", "AI"}, {"1 415 555 0100", "CA"}, {"+44 20 7946 0000", "GB"}, {"+9991", "XN"},
    };
    for (const auto& [phone, code] : cases) {
        const auto sync = CountriesUtil::countryForPhoneSync(QString::fromUtf8(phone));
        ASSERT_TRUE(sync) << phone;
        EXPECT_EQ(sync->code, QString::fromUtf8(code)) << phone;
        EXPECT_EQ(test::await(CountryDetector::detectCountryFromPhoneNumber(QString::fromUtf8(phone))).code,
                  QString::fromUtf8(code))
            << phone;
    }
    EXPECT_FALSE(CountriesUtil::countryForPhoneSync(u"+33 1 23"));
    EXPECT_FALSE(CountriesUtil::countryForPhoneSync(u"no digits"));
    // Without a matching code, and without digits, the current country (GB here) answers.
    EXPECT_EQ(test::await(CountryDetector::detectCountryFromPhoneNumber(QStringLiteral("+33 1 23"))).code, u"GB");
    EXPECT_EQ(test::await(CountryDetector::detectCountryFromPhoneNumber(QStringLiteral("abc"))).code, u"GB");
}

TEST_F(CountriesTest, CurrentCountryChain)
{
    struct Case
    {
        const char* name;
        CountryDetector::Sources sources;
        const char* code;
        const char* line;
    };
    const auto none = [] { return QString(); };
    // The order is preference, system region, process locale, then US. A blank or empty answer
    // passes to the next source, and one that throws is logged and passed over. The preference is
    // trimmed but keeps its case (" fr " gives "fr"). Withdrawn region codes are replaced, DD by
    // DE and ZR by CD, and "de_AT.UTF-8@euro" gives the part after the underscore, AT.
    const Case cases[] = {
        {"preferred", {[] { return std::optional<QString>(QStringLiteral(" fr ")); }, none, none}, "fr",
         "CountryDetector: Using preferred country from local repo: fr"},
        {"blank preferred", {[] { return std::optional<QString>(QStringLiteral("  ")); }, [] { return QStringLiteral("IT"); }, none},
         "IT", "CountryDetector: Found country from system locale: IT"},
        {"settings not ready", {[]() -> std::optional<QString> { throw StateError("not initialised"); }, [] { return QStringLiteral("DD"); }, none},
         "DE", "CountryDetector: Error reading preferred country: not initialised"},
        {"legacy region", {{}, [] { return QStringLiteral("ZR"); }, none}, "CD",
         "CountryDetector: Found country from system locale: CD"},
        {"process locale", {{}, none, [] { return QStringLiteral("de_AT.UTF-8@euro"); }}, "AT",
         "CountryDetector: Found country from Intl locale: AT"},
        {"process locale fails", {{}, none, []() -> QString { throw FormatError("no locale"); }}, "US",
         "CountryDetector: Error getting locale from Intl: no locale"},
        {"fallback", {{}, none, [] { return QStringLiteral("C"); }}, "US", "CountryDetector: Defaulting to US for iOS/macOS"},
    };
    for (const auto& c : cases) {
        // Needed for each case, since a detected locale is kept until new sources are installed.
        // The log capture must exist before the call that prints.
        CountryDetector::setSources(c.sources);
        test::LogCapture log;
        EXPECT_EQ(CountryDetector::getCurrentCountryCode(), QString::fromUtf8(c.code)) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.line))) << c.name << ": " << log.lines().join(u'|').toStdString();
    }
    // The list is not loaded in this test, so this also shows that the code alone comes back.
    CountryDetector::setSources({{}, none, none});
    EXPECT_EQ(CountryDetector::getCurrentCountryInfoSync().code, u"US");
}

// A screen of formatted numbers asks for the country thousands of times: the locale is read
// and printed once, the preference on every call, and new sources start afresh.
TEST_F(CountriesTest, CurrentCountryDetectsTheLocaleOnce)
{
    int regionReads = 0;
    std::optional<QString> preference;
    int preferenceReads = 0;
    // These sources refer to local variables, so they must be replaced before the test returns.
    // The setSources calls further down do that, and the last one captures nothing.
    CountryDetector::setSources({[&] { return ++preferenceReads, preference; }, [&] { return ++regionReads, QStringLiteral("NL"); },
                                 [] { return QStringLiteral("C"); }});
    test::LogCapture log;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(CountryDetector::getCurrentCountryCode(), u"NL");
    EXPECT_EQ(regionReads, 1);
    EXPECT_EQ(preferenceReads, 1000);
    EXPECT_EQ(log.count(QStringLiteral("CountryDetector: Found country from system locale: NL")), 1);

    // A preference set later wins at once, is printed once, and the kept locale answers again
    // when it is cleared.
    preference = QStringLiteral(" se ");
    EXPECT_EQ(CountryDetector::getCurrentCountryCode(), u"se");
    EXPECT_EQ(CountryDetector::getCurrentCountryCode(), u"se");
    EXPECT_EQ(log.count(QStringLiteral("CountryDetector: Using preferred country from local repo: se")), 1);
    preference.reset();
    EXPECT_EQ(CountryDetector::getCurrentCountryCode(), u"NL");
    EXPECT_EQ(regionReads, 1);

    // The fallback is kept as well; installing sources detects again.
    int nameReads = 0;
    CountryDetector::setSources({{}, [] { return QString(); }, [&] { return ++nameReads, QStringLiteral("C"); }});
    EXPECT_EQ(CountryDetector::getCurrentCountryCode(), u"US");
    EXPECT_EQ(CountryDetector::getCurrentCountryCode(), u"US");
    EXPECT_EQ(nameReads, 1);
    CountryDetector::setSources({{}, [] { return QStringLiteral("PT"); }, {}});
    EXPECT_EQ(CountryDetector::getCurrentCountryCode(), u"PT");
}

TEST_F(CountriesTest, PhoneValidationMessages)
{
    test::await(CountriesUtil::load());
    // The limit of 15 applies to the digits after the matched dial code. XN has no name in the
    // list, so its message says "this country". "+33 1234 5678 9012" matches no code, so nothing
    // is taken off and all 14 digits count.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"", "Phone is required"},
        {"   ", "Phone is required"},
        {"call me", "Phone must contain at least one digit"},
        {"+44 7911 123 456", std::nullopt},                                   // 10 after the code
        {"+44 7911 1234 5678 9012", "Phone must not exceed 15 digits for United Kingdom"}, // 16 after the code
        {"+44 7911 1234 5678 901", std::nullopt},                             // 15 after the code
        {"+999 1234 5678 9012 3456", "Phone must not exceed 15 digits for this country"},
        {"+33 1234 5678 9012", std::nullopt}, // no code matches: judged with GB's, which it does not start with
    };
    for (const auto& [value, message] : cases) {
        const auto result = validate(value);
        EXPECT_EQ(result, message ? std::optional<QString>(QString::fromUtf8(*message)) : std::nullopt) << value;
    }
    EXPECT_EQ(validate("", false), std::nullopt);
}

TEST_F(CountriesTest, PhoneValidationWithoutCountryListCountsDigits)
{
    // A list that cannot be read must not fail the validation. All digits are then counted, dial
    // code included, and 7 to 15 are accepted: "123 456" has 6, "+44 1234567" has 9.
    CountriesUtil::setAssetPathForTesting(m_dir.filePath(QStringLiteral("missing.json")));
    EXPECT_EQ(validate("123 456"), QStringLiteral("Phone must be at least 7 digits"));
    EXPECT_EQ(validate("+44 1234567"), std::nullopt);
    EXPECT_EQ(validate("1234567890123456"), QStringLiteral("Phone must not exceed 15 digits"));
    EXPECT_EQ(validate("x"), QStringLiteral("Phone must contain at least one digit"));
}

TEST(CapitalizeWordsInputFormatter, CapitalisesEachWord)
{
    // Only the first letter of a word changes: "aBc" gives "ABc", and repeated or outer spaces
    // stay. The last pair is a letter outside the basic plane, two UTF-16 units long, so it must
    // be upper-cased as a whole code point.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("hello  world"), QStringLiteral("Hello  World")},
        {QStringLiteral("aBc"), QStringLiteral("ABc")},
        {QStringLiteral(" émile zola "), QStringLiteral(" Émile Zola ")},
        {QStringLiteral("\U00010428x"), QStringLiteral("\U00010400x")},
    };
    const CapitalizeWordsInputFormatter formatter;
    for (const auto& [typed, shown] : cases) {
        // The cursor positions must pass through unchanged, which fits because the texts here keep
        // their length.
        const TextEditingValue in{typed, 3, 5};
        const auto out = formatter.formatEditUpdate({}, in);
        EXPECT_EQ(out.text, shown);
        EXPECT_EQ(out.selectionStart, 3);
        EXPECT_EQ(out.selectionEnd, 5);
    }
    const TextEditingValue empty{QString(), 0, 0};
    EXPECT_EQ(formatter.formatEditUpdate({}, empty), empty);
}
