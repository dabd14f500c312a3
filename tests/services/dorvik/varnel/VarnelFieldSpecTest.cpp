// The model's field descriptions, the extraction rule layout, the edit model's comparisons, outline and schema
// signature.
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_field_spec_test {

using Json = utils::JsonSchema::Json;
using collection::FieldType;

// Twelve names in the order the parser prints them in its "is not supported" sentence. The
// sentences are compared as whole strings, so a new type, a moved name or a different separator
// has to be changed here too. The schema test further down counts the same twelve.
const std::string kTypes =
    "text, number, price, boolean, select, multi_select, status, date, location, contact, multi_contact, file";
// All lower case, and the match is exact: the cases below have "Red" refused although "red" is in
// the list.
const std::string kColours = "red, orange, amber, yellow, lime, emerald, teal, cyan, blue, magenta, pink, charcoal";

// One call of the parser: the JSON text given, the exact sentences expected back, and how many
// specs still come out. The last two are kept apart because a sentence does not always cost the
// field its spec.
struct SpecCase
{
    const char* name;
    const char* specs;
    std::vector<std::string> problems;
    // Not the number of faultless fields. A price field without its prefix is reported and still
    // counted, while a field of an unsupported type, or one without a name and description, is
    // left out.
    std::size_t parsed;
};

// Carries the parameter only. The instantiation prefix makes the suite
// "Cases/VarnelParseFieldSpecs", so the plain TEST that uses the same name further down is a
// separate suite and does not break gtest's rule of one fixture class per suite.
class VarnelParseFieldSpecs : public ::testing::TestWithParam<SpecCase>
{
};

TEST_P(VarnelParseFieldSpecs, GivesTheSentencesInStepOrder)
{
    const SpecCase& c = GetParam();
    // Without a second argument the sentences locate a field as `fields[i]`, counted from zero.
    const ParsedFieldSpecs out = varnelParseFieldSpecs(Json::parse(c.specs));
    // The whole vector is compared, so a sentence too many, one missing or two swapped fail just
    // like a wrong word.
    EXPECT_EQ(out.problems, c.problems);
    EXPECT_EQ(out.specs.size(), c.parsed);
}

// How the checks lean on each other: with "select" the colour "Red" is refused, no usable option
// is left, and so "needs `options`" follows. With "Select" the type itself is unknown, so the
// colour is still checked but the options sentence does not come. Names are compared trimmed and
// without case, so " price " repeats "Price". The sentence quotes the trimmed name, and both specs
// are kept. The case names become test names and must therefore be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarnelParseFieldSpecs,
    ::testing::Values(
        SpecCase{"Empty", "[]", {}, 0},
        SpecCase{"DuplicateNameOnTheSecond",
                 R"([{"name":"Price","type":"price","description":"d","prefix":"$"},
                     {"name":" price ","type":"price","description":"d","prefix":"$"}])",
                 {"`fields[1]` (\"price\"): `price` is listed more than once in this call — name each field once."},
                 2},
        SpecCase{"CapitalTypeListsTheTypesWithoutNeedsOptions",
                 R"([{"name":"Stage","type":"Select","description":"d","options":[{"label":"A","color":"Red"}]}])",
                 {"`fields[0]` (\"Stage\"): field type `Select` is not supported. Use one of: " + kTypes + ".",
                  "`fields[0]` (\"Stage\"): `Red` is not a colour. Use one of: " + kColours + "."},
                 0},
        SpecCase{"BadColourThenNeedsOptions",
                 R"([{"name":"Stage","type":"select","description":"d","options":[{"label":"A","color":"Red"}]}])",
                 {"`fields[0]` (\"Stage\"): `Red` is not a colour. Use one of: " + kColours + ".",
                  "`fields[0]` (\"Stage\"): a select field needs `options`."},
                 1},
        SpecCase{"MultiContactWithoutOptionsContactWithMultiple",
                 R"([{"name":"People","type":"multi_contact","description":"d"},
                     {"name":"Buyer","type":"contact","description":"d","multiple":true}])",
                 {"`fields[1]` (\"Buyer\"): `multiple` only applies to a file field. For several contacts, use the "
                  "multi_contact type."},
                 2},
        SpecCase{"AffixHints",
                 R"([{"name":"Rooms","type":"number","description":"d","prefix":"#"},
                     {"name":"Rent","type":"price","description":"d","prefix":"$","suffix":"pm"},
                     {"name":"Fee","type":"price","description":"d","prefix":"   "}])",
                 {"`fields[0]` (\"Rooms\"): `prefix` only applies to a price field, where it is the currency. A number "
                  "takes its unit as `suffix`.",
                  "`fields[1]` (\"Rent\"): `suffix` only applies to a number field, where it is the unit. A price takes "
                  "its currency as `prefix`.",
                  "`fields[2]` (\"Fee\"): a price field needs `prefix` — the currency symbol or code the business writes "
                  "prices in, e.g. \"₹\" or \"AED\"."},
                 3},
        SpecCase{"FileWithTextMultiple",
                 R"([{"name":"Scans","type":"file","description":"d","file_type":"document","multiple":"true"}])",
                 {"`fields[0]` (\"Scans\"): a file field needs `multiple`: true when one record can hold several files, "
                  "false when it holds one."},
                 1},
        SpecCase{"TwoPrimariesAndAPrimaryBoolean",
                 R"([{"name":"Title","type":"text","description":"d","primary":true},
                     {"name":"Paid","type":"boolean","description":"d","primary":true},
                     {"name":"Code","type":"text","description":"d","primary":true}])",
                 {"`fields[1]` (\"Paid\"): a boolean field cannot be the primary field. Use one of: text, number, price, "
                  "date, select, status, contact — usually the text field that names the record.",
                  "`fields[2]` (\"Code\"): `Title` is already marked primary in this call — a collection has exactly one "
                  "primary field."},
                 3},
        SpecCase{"NotAnObjectNoNameNoDescriptionUnitKeys",
                 R"([3, {"type":"number","suffix":"kg","has_unit":true}])",
                 {"`fields[0]` must be an object describing one field.", "`fields[1]`: a field needs a `name`.",
                  "`fields[1]`: a field needs a `description`: what it holds, then how it is read from the chats where "
                  "that could go wrong. The user reads it on the plan, and the app reads it each time it fills or searches "
                  "the column.",
                  "`fields[1]`: `has_unit` and `unit_type` are not supported — express the unit as `suffix`, e.g. suffix: "
                  "\"sqft\"."},
                 0},
        SpecCase{"UniqueOnADate",
                 R"([{"name":"Day","type":"date","description":"d","unique":true}])",
                 {"`fields[0]` (\"Day\"): a date field cannot be unique. Only text, number, price, contact fields can."}, 1}),
    [](const ::testing::TestParamInfo<SpecCase>& info) { return std::string(info.param.name); });

// Follows one spec all the way: parsed under another parameter name, reported, and then turned
// into a real schema field from what was kept.
TEST(VarnelParseFieldSpecs, ParamNamesTheLocationAndSpecsBecomeRealFields)
{
    // "S" and "s" count as the same option. The sentence quotes the later spelling, and the
    // earlier option stays with its colour.
    const ParsedFieldSpecs out = varnelParseFieldSpecs(
        Json::parse(R"([{"name":"Size","type":"select","description":"d","options":[{"label":"S","color":"red"},
                        {"label":"s","color":"blue"}]}])"),
        "add_fields");
    // Fatal checks, because the lines after them index into the vectors.
    ASSERT_EQ(out.problems.size(), 1u);
    EXPECT_EQ(out.problems[0], "`add_fields[0]` (\"Size\"): the option `s` is listed more than once — name each value once.");
    ASSERT_EQ(out.specs.size(), 1u);
    // The cache is handed to varnelFieldOfSpec along with the collection uid and the position 4,
    // which is read back below as the field's index.
    collection::FieldKeyCache keys;
    const collection::SchemaFieldPtr field = varnelFieldOfSpec(out.specs[0], QStringLiteral("c1"), 4, keys);
    // A plain pointer into the object that `field` owns, so `field` has to stay alive until the
    // last check.
    const auto* select = dynamic_cast<const collection::SelectSchemaField*>(field.get());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->key(), QStringLiteral("size"));
    EXPECT_EQ(select->index(), 4);
    // Two options went in and one comes out: red from the first "S", not blue from the repeated
    // "s".
    ASSERT_EQ(select->options().size(), 1u);
    EXPECT_EQ(select->options()[0].color, QStringLiteral("red"));
    // The JSON gives no uid, so one has to be made here. The comparison of two versions of a field
    // matches options by uid and could not work with empty ones.
    EXPECT_FALSE(select->options()[0].uid.isEmpty());
}

TEST(VarnelFieldSpecSchema, EnumsFollowTheParserLists)
{
    const Json schema = varnelFieldSpecSchema().toJson();
    // Only the size is checked here. It has to grow together with kTypes when a type is added.
    EXPECT_EQ(schema["properties"]["type"]["enum"].size(), 12u);
    // JSON arrays are equal only when their order is equal too, so this fixes the order of the
    // file types as well as their names.
    EXPECT_EQ(schema["properties"]["file_type"]["enum"], Json::parse(R"(["image","video","audio","document","other"])"));
    // In JSON Schema this refuses keys that the schema does not name.
    EXPECT_EQ(schema["additionalProperties"], false);
}

// One rule text and the sentence it should get. An empty `problem` means that the layout passes.
struct RuleCase
{
    const char* name;
    const char* rule;
    // Picks the looser check: a free paragraph is enough, and only the "Examples:" block with an
    // "Add:" and a "Skip:" line is still required.
    bool legacy;
    std::string problem;
};

class VarnelRuleProblem : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(VarnelRuleProblem, ChecksTheLayout)
{
    // The texts are UTF-8 literals and are decoded as such. Several faults come back as one
    // string, joined by a blank, so their order counts.
    EXPECT_EQ(varnelRuleProblem(QString::fromUtf8(GetParam().rule), GetParam().legacy), GetParam().problem);
}

// Kept in a string at namespace scope because the WellFormed case stores only its c_str(). The
// pointer has to stay valid until the tests have run.
const std::string kGood = "One order.\nAdd when: a customer orders.\nSkip when: a question.\nWhen unsure: leave it out\n"
                          "Examples:\nAdd: Mina orders a chair.\nSkip: Omar asks.";

// Cases that mark the edges. Seven digits in a row, 5551234, are refused and six, 123456, pass,
// but "12345 67890" is refused although neither group reaches seven. "add it, then ask" passes
// while "add itx" does not, so the answer must end where the word ends. When the first line is
// itself "Add when:", it is taken as the description, and the label is reported missing as well.
// "when unsure:" is accepted in lower case, whereas "add when:" and "skip when:" are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarnelRuleProblem,
    ::testing::Values(
        RuleCase{"WellFormed", kGood.c_str(), false, ""},
        RuleCase{"FirstLineIsALabel",
                 "Add when: x\nSkip when: y\nWhen unsure: add it\nExamples:\nAdd: a\nSkip: b", false,
                 "The first line must say what one record is, in a sentence or two. A line starting \"Add when:\" is "
                 "missing."},
        RuleCase{"UnsureIgnoresCaseButLabelsDoNot",
                 "One order.\nadd when: x\nskip when: y\nwhen unsure: Leave it out\nExamples:\nAdd: a\nSkip: b", false,
                 "A line starting \"Add when:\" is missing. A line starting \"Skip when:\" is missing."},
        RuleCase{"UnsureWithoutTheColon",
                 "One order.\nAdd when: x\nSkip when: y\nWhen unsure leave it out\nExamples:\nAdd: a\nSkip: b", false,
                 "A line \"When unsure:\" must say \"leave it out\" or \"add it\"."},
        RuleCase{"AddItFollowedByLetters",
                 "One order.\nAdd when: x\nSkip when: y\nWhen unsure: add itx\nExamples:\nAdd: a\nSkip: b", false,
                 "A line \"When unsure:\" must say \"leave it out\" or \"add it\"."},
        RuleCase{"AddItAndAComma",
                 "One order.\nAdd when: x\nSkip when: y\nWhen unsure: add it, then ask\nExamples:\nAdd: a\nSkip: b", false, ""},
        RuleCase{"SevenDigits",
                 "One order.\nAdd when: x\nSkip when: y\nWhen unsure: add it\nExamples:\nAdd: call 5551234\nSkip: b", false,
                 "An example holds a phone number, reference or code. Make the example up without one."},
        RuleCase{"FiveBlankFive",
                 "One order.\nAdd when: x\nSkip when: y\nWhen unsure: add it\nExamples:\nAdd: a\nSkip: ref 12345 67890", false,
                 "An example holds a phone number, reference or code. Make the example up without one."},
        RuleCase{"SixDigitsPass",
                 "One order.\nAdd when: x\nSkip when: y\nWhen unsure: add it\nExamples:\nAdd: order 123456\nSkip: b", false, ""},
        RuleCase{"NoExamples", "One order.\nAdd when: x\nSkip when: y\nWhen unsure: add it", false,
                 "After those lines add \"Examples:\" and under it one line starting \"Add:\" and one starting \"Skip:\"."},
        RuleCase{"LegacyParagraphNeedsOnlyExamples", "Orders customers place with us, one per piece.", true,
                 "The extraction rule needs examples: after the paragraph, a line reading \"Examples:\" and under it at "
                 "least one line starting \"Add:\" and one starting \"Skip:\". Use made-up names and numbers in them."},
        RuleCase{"LegacyParagraphWithExamples", "Orders customers place.\nExamples:\nAdd: a chair\nSkip: a question", true,
                 ""}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The repair works on the raw plan JSON, before any field is parsed: one wrong type becomes two
// keys, and the callback is told in words what was changed.
TEST(VarnelRepairPlan, MovesDatetimeFieldsToDatesAndNotesIt)
{
    std::vector<std::string> notes;
    const auto repaired = varnelRepairPlan(
        Json::parse(R"({"edits":[{"collection":"Orders","add_fields":[{"name":"Due","type":"datetime"}]}]})"),
        [&](const std::string& note) { notes.push_back(note); });
    ASSERT_TRUE(repaired);
    EXPECT_EQ((*repaired)["edits"][0]["add_fields"][0]["type"], "date");
    EXPECT_EQ((*repaired)["edits"][0]["add_fields"][0]["date_type"], "datetime");
    // One field was moved, so exactly one note is expected.
    EXPECT_EQ(notes, std::vector<std::string>{"a date with a time is `type` \"date\" with `date_type` \"datetime\""});
}

// Looks a field up by uid and gives null when there is none. The tests use the result without
// checking it, so the uids they pass must exist in ordersCollection(). The returned pointer shares
// ownership, so the field outlives the collection if need be.
collection::SchemaFieldPtr fieldOf(const collection::Collection& c, const char* uid)
{
    for (const collection::SchemaFieldPtr& f : c.fields()) {
        if (f->uid() == QLatin1String(uid))
            return f;
    }
    return nullptr;
}

// Walks through what counts as a change between two versions of a field: options by their uid,
// then the settings of a price field and of a file field.
TEST(VarnelFieldChange, ComparesOptionsByUidAndSettings)
{
    const collection::Collection orders = ordersCollection();
    const auto colour = std::dynamic_pointer_cast<const collection::OptionsSchemaField>(fieldOf(orders, "f-colour"));
    std::vector<collection::FieldSelectOption> options = colour->options();
    options[0].label = QStringLiteral("Crimson"); // same uid: neither added nor removed
    // Takes out the option with uid "o-blue", as the check on removedOptions() below shows.
    options.erase(options.begin() + 1);
    // The new option is called Blue but is not the one with uid "o-blue". The result must
    // therefore be one added and one removed, not an unchanged option.
    options.push_back(collection::FieldSelectOption::create(QStringLiteral("blue"), QStringLiteral("Blue"), QStringLiteral("Blue")));
    // The empty first argument changes no common property, which is why newName() has nothing to
    // give below.
    const FieldChange change = varnelFieldChange(colour, colour->copyWith({}, options));
    ASSERT_EQ(change.addedOptions().size(), 1u);
    ASSERT_EQ(change.removedOptions().size(), 1u);
    EXPECT_EQ(change.removedOptions()[0].uid, QStringLiteral("o-blue"));
    EXPECT_FALSE(change.newName());

    const auto amount = std::dynamic_pointer_cast<const collection::PriceSchemaField>(fieldOf(orders, "f-amount"));
    // std::nullopt leaves a property as it is, while an empty QString is a value and clears the
    // currency. Passing nullopt in both places would give an unchanged field.
    const auto none = amount->copyWith({}, std::nullopt, QString());
    // The version without a currency is the "before" side, so the setting reads from "—", the mark
    // for no value, to "AED". Swapping the arguments would swap the two.
    EXPECT_EQ(varnelFieldChange(none, amount).settings(),
              (std::vector<FieldSetting>{{QStringLiteral("currency"), QStringLiteral("—"), QStringLiteral("AED")}}));

    const auto photos = std::dynamic_pointer_cast<const collection::FileSchemaField>(fieldOf(orders, "f-photos"));
    const auto single = photos->copyWith({}, std::nullopt, false);
    // Settings are compared and shown as text, so the flag appears as "false" and "true".
    EXPECT_EQ(varnelFieldChange(single, photos).settings(),
              (std::vector<FieldSetting>{{QStringLiteral("multiple"), QStringLiteral("false"), QStringLiteral("true")}}));
}

// Builds two edits from the same collection, one that only rewords a field and one that adds,
// renames, removes an option and fills, and checks what each derives from its parts.
TEST(VarnelCollectionEdit, DerivedValuesAndOutline)
{
    const collection::Collection orders = ordersCollection();
    const collection::SchemaFieldPtr name = fieldOf(orders, "f-name");
    const auto stage = std::dynamic_pointer_cast<const collection::OptionsSchemaField>(fieldOf(orders, "f-stage"));
    // Renames Stage to Status and keeps only its second option, so that New is lost.
    const auto staged = stage->copyWith(collection::SchemaField::Changes{QStringLiteral("Status"), std::nullopt, std::nullopt},
                                        std::vector<collection::FieldSelectOption>{stage->options()[1]});
    const collection::SchemaFieldPtr due = makeField(FieldType::date, QStringLiteral("f-due"), orders.uid(), 7,
                                                     QStringLiteral("Due date"), R"({"dateType":"date"})");

    // Make is filled member by member and then handed over. The edit works out its flags, names
    // and outline from it.
    CollectionEdit::Make reworded;
    reworded.collectionUid = orders.uid();
    reworded.collectionName = orders.name();
    reworded.changed.push_back(varnelFieldChange(
        name, name->copyWith(collection::SchemaField::Changes{std::nullopt, std::optional<QString>(QStringLiteral("Who.")),
                                                             std::nullopt})));
    const CollectionEdit onlyWords(reworded);
    EXPECT_FALSE(onlyWords.isEmpty());
    // New wording touches no stored value, so the edit is not empty but also not destructive. The
    // outline just says "updated Name".
    EXPECT_FALSE(onlyWords.isDestructive());
    EXPECT_EQ(onlyWords.outline(), QStringLiteral("- Orders — updated Name"));

    CollectionEdit::Make make;
    make.collectionUid = orders.uid();
    make.collectionName = orders.name();
    make.added = {due};
    make.changed = {varnelFieldChange(stage, staged)};
    // Fields to fill are given by uid. fillNames() turns them into names, taking "Due date" from
    // the added field and the new name "Status" for the renamed one.
    make.fillFields = {QStringLiteral("f-due"), QStringLiteral("f-stage")};
    const CollectionEdit edit(make);
    // The removed option alone makes the edit destructive. That does not wait for the counts,
    // which are still missing on the next line.
    EXPECT_TRUE(edit.isDestructive());
    EXPECT_EQ(edit.valuesLost(), 0) << "counts never filled";
    EXPECT_TRUE(edit.refillable());
    EXPECT_EQ(edit.fillNames(), (QStringList{QStringLiteral("Due date"), QStringLiteral("Status")}));
    // The parts follow a fixed order: new fields, fills, then updates. A renamed field is listed
    // under its old name followed by the new one, while the fill part already uses the new name.
    EXPECT_EQ(edit.outline(), QStringLiteral("- Orders — new fields: Due date; fills Due date, Status on existing records; "
                                             "updated Stage, renamed to Status, removed options New"));
    EXPECT_EQ(edit.status, CollectionEditStatus::proposed);
}

// Pins which differences the signature notices. A renamed field keeps it, but a renamed collection
// or a relabelled option must change it.
TEST(VarnelSignatureOf, IgnoresFieldRenamesOnly)
{
    const collection::Collection orders = ordersCollection();
    const QString before = varnelSignatureOf({orders});
    // A copy of the vector. copyWith gives a new field, so replacing entries here leaves `orders`
    // and its signature as they were.
    std::vector<collection::SchemaFieldPtr> fields = orders.fields();
    fields[0] = fields[0]->copyWith(collection::SchemaField::Changes{QStringLiteral("Customer"), std::nullopt, std::nullopt});
    collection::Collection::Changes renamedField;
    renamedField.fields = fields;
    EXPECT_EQ(varnelSignatureOf({orders.copyWith(renamedField)}), before);

    collection::Collection::Changes renamed;
    renamed.name = QStringLiteral("Sales");
    EXPECT_NE(varnelSignatureOf({orders.copyWith(renamed)}), before);

    const auto colour = std::dynamic_pointer_cast<const collection::OptionsSchemaField>(fields[1]);
    std::vector<collection::FieldSelectOption> options = colour->options();
    options[0].label = QStringLiteral("Crimson");
    // The first field still has its new name "Customer" at this point. The check above showed that
    // this does not move the signature, so the difference below comes from the option label.
    fields[1] = colour->copyWith({}, options);
    collection::Collection::Changes relabelled;
    relabelled.fields = fields;
    EXPECT_NE(varnelSignatureOf({orders.copyWith(relabelled)}), before);
}

} // namespace varnel_field_spec_test
} // namespace pellum::dorvik::varnel::test
