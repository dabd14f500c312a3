// Unique values: comparison keys, lookup filters and clashes found among the known
// records first and then through at most one lookup per field.

#include "DraftingFixtures.h"
#include "FakeRecordLookups.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/dorvik/drafting/UniqueValues.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {

namespace unique_values_test {

using collection::FieldValuePtr;
using collection::Json;
using collection::Record;

// Extra options for a field in the collection below. A field declared without them, like Note, is
// not checked for clashes.
const Json kUnique = Json::parse(R"({"unique": true})");

// Shared helpers and a small collection. The test framework builds a new object for each test, so
// recorded fetches and a planted failure do not carry over to the next one.
class UniqueValuesTest : public ::testing::Test
{
protected:
    // Turns the comparison key into UTF-8 text that can be compared with the literals of the
    // table. No key stays nullopt, which differs from an empty key.
    std::optional<std::string> keyOf(const FieldValuePtr& value) const
    {
        const std::optional<QString> key = UniqueValues::normalise(*value);
        return key ? std::optional<std::string>(key->toStdString()) : std::nullopt;
    }

    // By default keysToCheck is absent, which means every unique field, whereas an empty set means
    // none. keysToSkip is empty by default, so nothing is left out.
    std::vector<std::string> clashFields(const Record& draft, const std::vector<Record>& known,
                                         std::optional<std::set<QString>> keysToCheck = std::nullopt,
                                         std::set<QString> keysToSkip = {})
    {
        const auto clashes = ::pellum::test::await(
            UniqueValues::findClashes(draft, clients, known, std::move(keysToCheck), std::move(keysToSkip), lookups));
        // Writes each clash as "field=uid", for example "name=k1", in the order reported. Tests
        // can then check field, record and order with one comparison.
        std::vector<std::string> out;
        for (const UniqueClash& clash : clashes)
            out.push_back(clash.field->key().toStdString() + "=" + clash.other.uid().toStdString());
        return out;
    }

    // The entity is the uid of the record that will hold the value; the tests pass the same uid
    // here and to recordOf.
    FieldValuePtr name(const std::string& entity, const std::string& text) const
    {
        return test::textValue(test::fieldNamed(clients, "name"), entity, text);
    }

    // Supplies the environment that summary() asks for when a row of the key table fails.
    test::DraftingEnvironment workspace;
    //! name, fee, weight and account unique; note not.
    collection::Collection clients = test::collectionOf(
        "clients", "Clients",
        {{"text", "Name", kUnique}, {"text", "Note"}, {"price", "Fee", kUnique}, {"number", "Weight", kUnique},
         {"contact", "Account", kUnique}},
        0);
    // Stands in for the real lookups: it answers with the records set by a test, notes each fetch,
    // and throws the failure if one is set.
    std::shared_ptr<test::FakeRecordLookups> lookups = std::make_shared<test::FakeRecordLookups>();
};

} // namespace unique_values_test

using namespace unique_values_test;

TEST_F(UniqueValuesTest, ComparisonKeysByKind)
{
    const auto text = test::fieldNamed(clients, "name");
    const auto fee = test::fieldNamed(clients, "fee");
    const auto weight = test::fieldNamed(clients, "weight");
    const auto account = test::fieldNamed(clients, "account");
    // Text keeps lower-cased letters and digits and needs at least three of them: " a-b " leaves
    // "ab" and has no key, "A.B.C" leaves "abc" and has one. Accents are kept, so "Café Olé" and
    // "cafe ole" differ. Quantities become two decimals, a bar, and the unit or currency. 2.005
    // gives 2.00 because the nearest double lies just below it, 1234567.125 is exact and rounds up
    // to .13, and -0.004 loses its minus sign. An empty contact and a boolean have no key.
    const std::pair<FieldValuePtr, std::optional<std::string>> cases[] = {
        {test::textValue(text, "r", "ACME Ltd."), "acmeltd"},
        {test::textValue(text, "r", "acme-ltd"), "acmeltd"},
        {test::textValue(text, "r", "AB"), std::nullopt},
        {test::textValue(text, "r", " a-b "), std::nullopt},
        {test::textValue(text, "r", "A.B.C"), "abc"},
        {test::textValue(text, "r", "Café Olé"), "caféolé"},
        {test::textValue(text, "r", "cafe ole"), "cafeole"},
        {test::textValue(text, "r", "Ωμέγα 7"), "ωμέγα7"},
        {test::priceValue(fee, "r", 12.5, "EUR"), "12.50|EUR"},
        {test::priceValue(fee, "r", 12.50, "USD"), "12.50|USD"},
        {test::priceValue(fee, "r", 2.005, "EUR"), "2.00|EUR"},
        {test::priceValue(fee, "r", 2.01, "EUR"), "2.01|EUR"},
        {test::priceValue(fee, "r", -0.004, "EUR"), "0.00|EUR"},
        {test::numberValue(weight, "r", 3, "kg"), "3.00|kg"},
        {test::numberValue(weight, "r", 3), "3.00|"},
        {test::numberValue(weight, "r", 2.004), "2.00|"},
        {test::numberValue(weight, "r", 2.0), "2.00|"},
        {test::numberValue(weight, "r", 1234567.125), "1234567.13|"},
        {test::contactValue(account, "r", "c1"), "c1"},
        {test::contactValue(account, "r", ""), std::nullopt},
        {std::make_shared<collection::BooleanValue>(collection::FieldValue::fresh(text, "r"), true), std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(keyOf(value), expected) << value->summary(workspace.environment()).toStdString();
}

TEST_F(UniqueValuesTest, TheLongestRunIsTheLaterOfEqualOnes)
{
    // A run is an unbroken stretch of letters and digits. "Block 12-B, unit 7" splits into Block,
    // 12, B, unit and 7, of which Block is longest. In "ab-cd" both have two characters and the
    // later one wins. Text without such characters gives an empty run.
    const std::pair<const char*, const char*> cases[] = {
        {"Block 12-B, unit 7", "Block"}, {"ab-cd", "cd"}, {"x", "x"}, {"--", ""}, {"Olé 2024", "2024"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UniqueValues::_longestRun(QString::fromUtf8(text)).toStdString(), expected) << text;
}

TEST_F(UniqueValuesTest, TheLookupFilterNarrowsByKindAndOnlyForTheRightValue)
{
    const auto text = test::fieldNamed(clients, "name");
    const auto fee = test::fieldNamed(clients, "fee");
    const auto weight = test::fieldNamed(clients, "weight");
    const auto account = test::fieldNamed(clients, "account");

    // The filter searches for the longest run only, so it finds more records than really clash.
    // Candidates still have to be compared by key afterwards.
    const auto contains = std::dynamic_pointer_cast<const collection::TextFieldFilter>(
        UniqueValues::_filterFor(text, *test::textValue(text, "r", "Block 12-B, unit 7"), "clients"));
    ASSERT_TRUE(contains);
    EXPECT_EQ(contains->contains(), std::optional<QString>("Block"));
    // An exact match would miss other spellings of the same key, such as a different separator, so
    // equals has to stay unset.
    EXPECT_FALSE(contains->equals());
    EXPECT_EQ(contains->fieldUid(), text->uid());

    // Price and number share the same range: half a cent either way around 12.5, which covers the
    // values that round to the same two decimals. Currency and unit are left to the key
    // comparison.
    for (const auto& [field, value] : {std::pair{fee, test::priceValue(fee, "r", 12.5, "EUR")},
                                       std::pair{weight, test::numberValue(weight, "r", 12.5, "kg")}}) {
        const auto range = std::dynamic_pointer_cast<const collection::QuantityFieldFilter>(
            UniqueValues::_filterFor(field, *value, "clients"));
        // A failed cast or a missing filter gives null, and the lines below would dereference it.
        ASSERT_TRUE(range) << field->key().toStdString();
        EXPECT_DOUBLE_EQ(*range->min(), 12.495);
        EXPECT_DOUBLE_EQ(*range->max(), 12.505);
    }
    // The price filter also passed the cast to the general quantity filter in the loop above, so a
    // price field gets its own kind of filter with the same range.
    EXPECT_TRUE(std::dynamic_pointer_cast<const collection::PriceFieldFilter>(
        UniqueValues::_filterFor(fee, *test::priceValue(fee, "r", 1, "EUR"), "clients")));

    const auto holder = std::dynamic_pointer_cast<const collection::ContactFieldFilter>(
        UniqueValues::_filterFor(account, *test::contactValue(account, "r", "c1"), "clients"));
    ASSERT_TRUE(holder);
    // A contact is looked up by its exact id, since its key is the id unchanged.
    EXPECT_EQ(holder->equals(), std::optional<QString>("c1"));

    EXPECT_FALSE(UniqueValues::_filterFor(text, *test::numberValue(weight, "r", 1), "clients")) << "a number in a text field";
    // A boolean has no comparison key, so there is nothing a lookup could narrow down.
    EXPECT_FALSE(UniqueValues::_filterFor(
        text, collection::BooleanValue(collection::FieldValue::fresh(text, "r"), true), "clients"));
}

TEST_F(UniqueValuesTest, AKnownClashIsFoundWithoutAnyLookup)
{
    // Both spellings reduce to "acmeltd", so the known record settles the field and the database
    // is not asked.
    const Record draft = test::recordOf("clients", "draft", {name("draft", "ACME Ltd.")});
    const Record known = test::recordOf("clients", "k1", {name("k1", "acme-ltd")});
    EXPECT_EQ(clashFields(draft, {known}), (std::vector<std::string>{"name=k1"}));
    EXPECT_TRUE(lookups->fetches.empty());
}

TEST_F(UniqueValuesTest, ALookupAsksOncePerFieldForFiftyCandidatesWithItsFilter)
{
    const auto fee = test::fieldNamed(clients, "fee");
    const auto weight = test::fieldNamed(clients, "weight");
    // The values are given as weight, name, fee, while the collection declares name, fee, weight.
    // The expected clashes follow the collection, so the order within the record must not matter.
    const Record draft = test::recordOf(
        "clients", "draft",
        {test::numberValue(weight, "draft", 3, "kg"), name("draft", "Block 12-B"), test::priceValue(fee, "draft", 12.5, "EUR")});
    // The first record has the draft's own uid and is passed over. s1 fails on "block12c" and on
    // USD. s2 matches the name "block12b", but its weight key "3.00|" has no unit. s3 would match
    // the name too, yet s2 comes first; it supplies the fee "12.50|EUR" and the weight, since
    // 3.001 kg rounds to "3.00|kg".
    lookups->records = {
        test::recordOf("clients", "draft", {name("draft", "Block 12-B")}),
        test::recordOf("clients", "s1", {name("s1", "Block 12 C"), test::priceValue(fee, "s1", 12.5, "USD")}),
        test::recordOf("clients", "s2", {name("s2", "block-12-b"), test::numberValue(weight, "s2", 3)}),
        test::recordOf("clients", "s3", {name("s3", "BLOCK 12 B"), test::priceValue(fee, "s3", 12.50, "EUR"),
                                          test::numberValue(weight, "s3", 3.001, "kg")}),
    };
    EXPECT_EQ(clashFields(draft, {}), (std::vector<std::string>{"name=s2", "fee=s3", "weight=s3"}))
        << "in field order, the first candidate that holds the value, never the draft itself";
    // One fetch for each of the three unique fields the draft fills. Account is unique too, but
    // the draft has no value for it.
    ASSERT_EQ(lookups->fetches.size(), 3u);
    for (const auto& fetch : lookups->fetches) {
        EXPECT_EQ(fetch.collection, "clients");
        EXPECT_EQ(fetch.filters.size(), 1u);
        EXPECT_FALSE(fetch.textQuery);
        EXPECT_EQ(fetch.offset, 0);
        EXPECT_EQ(fetch.limit, 50);
    }
    // Lookups also start in collection order, so the first one belongs to the name.
    EXPECT_EQ(lookups->fetches[0].filters[0]->fieldUid(), test::fieldNamed(clients, "name")->uid());
}

TEST_F(UniqueValuesTest, NeitherTheRecordItselfNorOtherCollectionsClash)
{
    const Record draft = test::recordOf("clients", "same", {name("same", "ACME Ltd.")});
    // Same uid and same collection as the draft, as when a stored record is edited; it must not
    // clash with itself.
    const Record itself = test::recordOf("clients", "same", {name("same", "ACME Ltd.")});
    const Record elsewhere = test::recordOf("suppliers", "s9", {name("s9", "ACME Ltd.")});
    // The fake holds no records here, so the lookup that follows finds nothing either.
    EXPECT_TRUE(clashFields(draft, {itself, elsewhere}).empty());
    ASSERT_EQ(lookups->fetches.size(), 1u) << "nothing known held it, so the field was looked up";
}

TEST_F(UniqueValuesTest, TheKeysToCheckAndToSkipChooseTheFields)
{
    const auto account = test::fieldNamed(clients, "account");
    const auto note = test::fieldNamed(clients, "note");
    // All three values agree with the known record below, so what is reported depends on the
    // choice of fields alone. The id "c1" has only two characters, which is enough for a contact:
    // the minimum of three applies to text.
    const Record draft = test::recordOf("clients", "d",
                                        {name("d", "ACME"), test::contactValue(account, "d", "c1"), test::textValue(note, "d", "same note")});
    const Record known = test::recordOf("clients", "k", {name("k", "acme"), test::contactValue(account, "k", "c1"),
                                                         test::textValue(note, "k", "same note")});
    EXPECT_EQ(clashFields(draft, {known}), (std::vector<std::string>{"name=k", "account=k"})) << "absent: every unique field";
    EXPECT_TRUE(clashFields(draft, {known}, std::set<QString>{}).empty()) << "empty: none";
    // Asking for note does not make it unique, so only account is reported.
    EXPECT_EQ(clashFields(draft, {known}, std::set<QString>{"account", "note"}), (std::vector<std::string>{"account=k"}));
    // Skipping works on top of the absent set: of the two unique fields filled here, name drops
    // out.
    EXPECT_EQ(clashFields(draft, {known}, std::nullopt, {"name"}), (std::vector<std::string>{"account=k"}));
    // In each call above the known record settled the fields that were checked, so no lookup was
    // left to do.
    EXPECT_TRUE(lookups->fetches.empty());
}

TEST_F(UniqueValuesTest, AValueWithoutAKeyIsNeverComparedAndAFailedLookupFailsTheCall)
{
    const Record shortName = test::recordOf("clients", "d", {name("d", "AB")});
    // "AB" and "ab" would be equal after lower-casing, but two characters give no key. The field
    // is then neither compared nor looked up.
    EXPECT_TRUE(clashFields(shortName, {test::recordOf("clients", "k", {name("k", "ab")})}).empty());
    EXPECT_TRUE(lookups->fetches.empty());

    // Planted only now, because the part above must not reach the lookups at all.
    lookups->failure = std::make_exception_ptr(std::runtime_error("database closed"));
    const Record draft = test::recordOf("clients", "d", {name("d", "ACME")});
    // The name has a key and no known record holds it, so the lookup runs and its exception comes
    // out of the await. A failed lookup must not pass for "no clash".
    EXPECT_THROW(clashFields(draft, {}), std::runtime_error);
}

} // namespace pellum::dorvik
