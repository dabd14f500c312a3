/*
 * Checks the field vocabulary of the collection service and the ISO time helpers by comparing
 * results with literal expected values. Much of it is table driven: a loop builds a fresh object
 * per row, runs it and prints the failing row. Stored strings, generated keys, JSON text and
 * pattern sources are pinned character by character, so changing one means changing the
 * expectation here too. Key generation depends on earlier calls to the same cache, so call order
 * matters there. The validation tests go from parse to toRegExp and then run the check form of
 * mail patterns in Qt's regex engine.
 */
#include "core/errors/Errors.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/ValidationScheme.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <cstring>

using namespace pellum;
using namespace pellum::collection;

TEST(FieldTypeTest, StoredValuesGoBothWays)
{
    // Position matters: entry i is the stored string of kAllFieldTypes[i], so "price" belongs to
    // the type with value 2. The loop below is bounded by kAllFieldTypes, so a new type needs its
    // string added here at the same index.
    const char* expected[] = {"text",     "number", "price", "boolean", "select",        "multi_select", "status",
                              "date",     "location", "file", "contact", "multi_contact", "person",       "multi_person"};
    for (std::size_t i = 0; i < kAllFieldTypes.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kAllFieldTypes[i]), i);
        EXPECT_EQ(storedValue(kAllFieldTypes[i]), QString::fromLatin1(expected[i]));
        EXPECT_EQ(fieldTypeFromValue(QString::fromLatin1(expected[i])), kAllFieldTypes[i]);
    }
    // Lookup is case-sensitive and takes the snake_case form, and the try variant yields an empty
    // result instead of throwing.
    EXPECT_FALSE(tryFieldTypeFromValue(QStringLiteral("Text")));
    EXPECT_FALSE(tryFieldTypeFromValue(QStringLiteral("multiSelect")));
}

TEST(FieldTypeTest, UnknownTypeFailsWithItsMessage)
{
    try {
        fieldTypeFromValue(QStringLiteral("chart"));
        // Reached if nothing was thrown; FAIL returns from the test at once. An exception of
        // another type would pass the catch and be reported by gtest.
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unknown FieldType: \"chart\". This field type is not supported.");
    }
}

TEST(FieldTypeTest, OnlyFourKindsCanBeUnique)
{
    for (FieldType type : kAllFieldTypes) {
        // contact may be unique while multi_contact may not.
        const bool expected = type == FieldType::text || type == FieldType::number || type == FieldType::price
                              || type == FieldType::contact;
        EXPECT_EQ(canBeUnique(type), expected) << storedValue(type).toStdString();
    }
}

TEST(DateTypeTest, OnlyExactDatetimeIsDatetime)
{
    EXPECT_EQ(dateTypeFromValue(QStringLiteral("datetime")), DateType::datetime);
    EXPECT_EQ(dateTypeFromValue(QStringLiteral("date")), DateType::date);
    // Unrecognised text does not fail here, unlike field types: wrong case and a null string both
    // fall back to date.
    EXPECT_EQ(dateTypeFromValue(QStringLiteral("Datetime")), DateType::date);
    EXPECT_EQ(dateTypeFromValue(QString()), DateType::date);
    EXPECT_EQ(storedValue(DateType::datetime), QStringLiteral("datetime"));
}

TEST(FieldKeyCacheTest, KeyTable)
{
    struct Case
    {
        const char* name;
        int index;
        QStringList before;
        QStringList reserved;
        const char* key;
    };
    // Letters are lowercased, runs of other characters become one underscore, and outer
    // underscores go: "  Due date (local) " gives due_date_local, and the two non-ASCII letters in
    // "Größe" collapse to gr_e. If nothing is left, the key is field_ plus the index. A taken key
    // gets the index as suffix, then a counter from 2: with name, name_3 and name_3_2 taken,
    // "Name" at index 3 ends as name_3_3.
    const Case cases[] = {
        {"Order #", 0, {}, {}, "order"},
        {"  Due date (local) ", 1, {}, {}, "due_date_local"},
        {"Größe", 2, {}, {}, "gr_e"},
        {"___", 0, {}, {}, "field_0"},
        {"!!!", 4, {}, {}, "field_4"},
        {"Price (USD)", 0, {}, {}, "price_usd"},
        {"Name", 5, {"Name"}, {}, "name_5"},
        {"Status", 2, {}, {"status"}, "status_2"},
        {"EMAIL", 2, {"Email"}, {}, "email_2"},
        // The suffixed key is itself taken by an earlier field's own name.
        {"Name", 3, {"Name 3", "Name"}, {}, "name_3_2"},
        {"Name", 3, {"Name 3", "Name", "Name 3 2"}, {}, "name_3_3"},
    };
    for (const Case& c : cases) {
        FieldKeyCache cache;
        cache.reserve(c.reserved);
        // Starts far above the indexes in the table, so a suffix produced by an earlier field
        // could not be mistaken for the one under test.
        int i = 100;
        for (const QString& earlier : c.before)
            cache.generateKey(earlier, i++);
        EXPECT_EQ(cache.generateKey(QString::fromUtf8(c.name), c.index), QString::fromUtf8(c.key)) << c.name;
    }
}

TEST(FieldKeyCacheTest, SameOrderGivesSameKeys)
{
    auto run = [] {
        FieldKeyCache cache;
        // A braced list evaluates its elements left to right, which fixes the order of the three
        // calls; function arguments would not guarantee that.
        return QStringList{cache.generateKey(QStringLiteral("Name"), 0), cache.generateKey(QStringLiteral("Name"), 5),
                           cache.generateKey(QStringLiteral("name"), 6)};
    };
    EXPECT_EQ(run(), run());
    EXPECT_EQ(run(), (QStringList{"name", "name_5", "name_6"}));
}

TEST(FieldSelectOptionTest, JsonIsStrict)
{
    const Json full = Json::parse(R"({"uid":"u1","label":"Open","value":"Open","category":"c","color":"red"})");
    const FieldSelectOption option = FieldSelectOption::fromJson(full);
    EXPECT_EQ(option.toJson().dump(), full.dump());

    const Json bare = Json::parse(R"({"uid":"u1","label":"Open","value":"open","category":null})");
    // A null category reads as absent and is left out on writing. The exact text also pins the
    // member order uid, label, value, which is not alphabetical.
    EXPECT_EQ(FieldSelectOption::fromJson(bare).toJson().dump(), R"({"uid":"u1","label":"Open","value":"open"})");

    // Each text is valid JSON, so the throw comes from fromJson. Null is refused for label
    // although category accepts it, and a bare string is refused because an object is needed.
    for (const char* bad : {R"({"uid":"u1","label":"Open"})", R"({"uid":1,"label":"Open","value":"Open"})",
                            R"({"uid":"u1","label":null,"value":"Open"})",
                            R"({"uid":"u1","label":"Open","value":"Open","color":3})", R"("Open")"}) {
        EXPECT_THROW(FieldSelectOption::fromJson(Json::parse(bad)), FormatError) << bad;
    }
}

TEST(FieldSelectOptionTest, CreateEqualityAndHash)
{
    const FieldSelectOption a = FieldSelectOption::create(QStringLiteral("blue"), QStringLiteral("Won"), QStringLiteral("Won"));
    EXPECT_EQ(QUuid::fromString(a.uid).version(), QUuid::Random);
    EXPECT_FALSE(a.category);
    // Equality is tested on a copy because uid is a random UUID, so a second create call would
    // yield a different option.
    FieldSelectOption b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The unary plus turns each captureless lambda into a plain function pointer. Without it every
    // lambda has its own type and the list has no common element type.
    for (auto change : {+[](FieldSelectOption& o) { o.color = QStringLiteral("red"); },
                        +[](FieldSelectOption& o) { o.category = QStringLiteral("x"); },
                        +[](FieldSelectOption& o) { o.value = QStringLiteral("won"); },
                        +[](FieldSelectOption& o) { o.label = QStringLiteral("W"); },
                        +[](FieldSelectOption& o) { o.uid = QStringLiteral("other"); }}) {
        FieldSelectOption c = a;
        change(c);
        EXPECT_NE(a, c);
        // Stricter than a hash must be in general, since unequal values may collide; here it shows
        // that each field feeds the hash.
        EXPECT_NE(qHash(a), qHash(c));
    }
}

TEST(FieldSelectOptionTest, ResolveByUid)
{
    // u1 appears twice on purpose: resolve must return the first match, index 0 with label A, not
    // C.
    const std::vector<FieldSelectOption> options{{"u1", "A", "A", {}, {}}, {"u2", "B", "B", {}, {}}, {"u1", "C", "C", {}, {}}};
    auto first = selectoptions::resolve(options, QStringLiteral("u1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, 0);
    EXPECT_EQ(first->second.label, QStringLiteral("A"));
    EXPECT_FALSE(selectoptions::resolve(options, QStringLiteral("x")));

    const auto all = selectoptions::resolveAll(options, {QStringLiteral("x"), QStringLiteral("u2")});
    // The unknown uid x is skipped without leaving a gap. The assertion stops the test before
    // all[0] could be read from an empty vector.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, 1);
    EXPECT_EQ(all[0].second.uid, QStringLiteral("u2"));
}

TEST(ValidationSchemeTest, SchemeTable)
{
    struct Case
    {
        const char* text;
        const char* kind;
        std::optional<const char*> argument;
        QStringList domains;
        std::optional<const char*> pattern;
        std::optional<const char*> description;
    };
    const char* plainMail = "^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$";
    // The kind is lowercased and the text splits at the first colon, so "reg:a:b" keeps a:b as
    // argument. Domains split at each bar and have their dots escaped; a trailing bar leaves an
    // empty last domain. "reg:(" does not compile, so it has no pattern but still has a
    // description.
    const Case cases[] = {
        {"mail:", "mail", {}, {}, plainMail, {}},
        {"  url:  ", "url", {}, {}, "^https?://.*$", {}},
        {"URL:a.com|b.org", "url", "a.com|b.org", {"a.com", "b.org"}, "^https?://(www\\.)?(a\\.com|b\\.org)(/.*)?$",
         "must be a URL on a.com or b.org"},
        {"mail:shop.de", "mail", "shop.de", {"shop.de"}, "^[\\w-\\.]+@([\\w-]+\\.)*(shop\\.de)$",
         "must be an email on shop.de"},
        {"reg:^[0-9]{4}$", "reg", "^[0-9]{4}$", {"^[0-9]{4}$"}, "^[0-9]{4}$", "must match pattern: ^[0-9]{4}$"},
        {"reg:(", "reg", "(", {"("}, {}, "must match pattern: ("},
        {"reg:", "reg", {}, {}, {}, {}},
        {"url:a.com|", "url", "a.com|", {"a.com", ""}, "^https?://(www\\.)?(a\\.com|)(/.*)?$", "must be a URL on a.com or "},
        {"reg:a:b", "reg", "a:b", {"a:b"}, "a:b", "must match pattern: a:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto scheme = ValidationScheme::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(scheme);
        EXPECT_EQ(scheme->kind(), QString::fromLatin1(c.kind));
        // Nothing after the colon, or only spaces, means no argument rather than an empty string.
        EXPECT_EQ(scheme->argument(), c.argument ? std::optional(QString::fromUtf8(*c.argument)) : std::nullopt);
        EXPECT_EQ(scheme->domains(), c.domains);
        EXPECT_EQ(scheme->hasConstraints(), !c.domains.isEmpty());
        const auto pattern = scheme->toRegExp();
        EXPECT_EQ(pattern ? std::optional(pattern->source) : std::nullopt,
                  c.pattern ? std::optional(std::string(*c.pattern)) : std::nullopt);
        EXPECT_EQ(scheme->constraintDescription(),
                  c.description ? std::optional(QString::fromUtf8(*c.description)) : std::nullopt);
        // Expected text is the trimmed input with its prefix swapped for the lowercase kind:
        // "URL:a.com|b.org" becomes "url:a.com|b.org".
        EXPECT_EQ(scheme->toFormatString(), QString::fromUtf8(c.text).trimmed().replace(0, int(std::strlen(c.kind)), QString::fromLatin1(c.kind)));
    }
    // Rejected for a space before the colon, an unknown kind, a missing colon, and blank or empty
    // text.
    for (const char* none : {"mail :x", "email:x", "reg", "   ", ""})
        EXPECT_FALSE(ValidationScheme::parse(QString::fromUtf8(none))) << none;
    EXPECT_FALSE(ValidationScheme::parse(std::nullopt));
}

TEST(ValidationSchemeTest, LongRegArgumentsAreNotCompiled)
{
    // A run of the letter a is a valid expression, so the length, one above the limit, is what
    // leaves the pattern empty.
    const auto scheme = ValidationScheme::parse(QStringLiteral("reg:") + QString(ValidationScheme::kMaxPatternLength + 1, QLatin1Char('a')));
    ASSERT_TRUE(scheme);
    EXPECT_FALSE(scheme->toRegExp());
}

namespace {

bool checks(const CheckingPattern& pattern, const char* text)
{
    const QRegularExpression re(QString::fromStdString(pattern.check));
    EXPECT_TRUE(re.isValid()) << pattern.check;
    // The match is a search, not a full match, so rejecting extra text relies on the anchors
    // inside the pattern.
    return re.match(QString::fromUtf8(text)).hasMatch();
}

} // namespace

TEST(ValidationSchemeTest, MailPatternsCheckLocallyWithTheEquivalentClass)
{
    const auto plain = ValidationScheme::parse(QStringLiteral("mail:"))->toRegExp();
    ASSERT_TRUE(plain);
    // The class as the model reads it does not compile here.
    EXPECT_FALSE(QRegularExpression(QString::fromStdString(plain->source)).isValid());
    EXPECT_TRUE(checks(*plain, "anna.k-l@mail.example.com"));
    // Fails for lack of a dot after the @; the next address fails because its last label has five
    // characters and the limit is four.
    EXPECT_FALSE(checks(*plain, "anna@example"));
    EXPECT_FALSE(checks(*plain, "anna@example.abcde"));

    const auto domain = ValidationScheme::parse(QStringLiteral("mail:shop.de"))->toRegExp();
    ASSERT_TRUE(domain);
    EXPECT_TRUE(checks(*domain, "a@shop.de"));
    EXPECT_TRUE(checks(*domain, "a@eu.shop.de"));
    // Subdomains must end in a dot, so "eu." is accepted before shop.de but a bare "x" is not. The
    // last case shows that the domain's dot is literal.
    EXPECT_FALSE(checks(*domain, "a@xshop.de"));
    EXPECT_FALSE(checks(*domain, "a@shop.dex"));
    EXPECT_FALSE(checks(*domain, "a@hop.de"));
    EXPECT_FALSE(checks(*domain, "a@shopxde"));
}

TEST(IsoTimeTest, ReadsAndWritesMicroseconds)
{
    using namespace std::chrono;
    const auto t = utils::parseIsoTime("2024-05-01T09:30:00.000250+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(utils::isoTimeText(*t), "2024-05-01T07:30:00.000250Z");
    EXPECT_EQ(utils::isoTimeText(*utils::parseIsoTime("2024-05-01T07:30:00Z")), "2024-05-01T07:30:00.000Z");
    // A space may replace the T, a missing zone reads as UTC, and the seventh digit is cut, since
    // rounding would give .123457.
    EXPECT_EQ(utils::isoTimeText(*utils::parseIsoTime("2024-05-01 07:30:00.1234567")), "2024-05-01T07:30:00.123456Z");
    // One microsecond before the epoch is a negative count, so seconds must be rounded down, not
    // toward zero, when it is split for printing.
    EXPECT_EQ(utils::isoTimeText(*utils::parseIsoTime("1969-12-31T23:59:59.999999Z")), "1969-12-31T23:59:59.999999Z");
    for (const char* bad : {"", "2024-05-01T", "2024-13-01T00:00:00Z", "2024-02-30", "2024-05-01T24:00:00Z",
                            "2024-05-01T07:30:00.Z", "yesterday", "2024-05-01T07:30:00+2"})
        EXPECT_FALSE(utils::parseIsoTime(bad)) << bad;
}
