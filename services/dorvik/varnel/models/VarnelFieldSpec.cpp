/*
 * Defines how a proposed collection field is written as JSON, checks such proposals and turns them
 * into stored fields. One schema describes the shape, the parser gathers typed specs together with
 * readable problems, and a builder makes a SchemaField from a single spec. A repair step can
 * rewrite two known slips in a whole plan, and the wording of extraction rules has a check of its
 * own. The lists of types, colours and file kinds feed the schema, the checks and the messages
 * alike, so a change to a list reaches all three. Problems come back as text, but a non-text value
 * where text is expected throws std::invalid_argument.
 */
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"

#include "services/collection/models/FieldKeyCache.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

namespace pellum::dorvik::varnel {

namespace field_spec_local {

using collection::FieldType;
using Json = utils::JsonSchema::Json;

std::string s(const QString& text)
{
    return text.toStdString();
}

std::string type(FieldType t)
{
    return s(collection::storedValue(t));
}

bool in(const std::vector<FieldType>& types, FieldType t)
{
    return std::find(types.begin(), types.end(), t) != types.end();
}

// Finds numbers that look like a phone number, reference or code anywhere in a line: "1234567" and
// "98765 43210" match, while "123456", "12,500" and "2024-06-03" don't. The second form is needed
// because a space or hyphen splits the digits into runs too short for the first.
const QRegularExpression& longDigits()
{
    static const QRegularExpression re(QStringLiteral("[0-9]{7,}|[0-9]{5}[ -][0-9]{5}"));
    return re;
}

// Accepts the two allowed answers in any letter case. The closing word boundary keeps "When
// unsure: add items" from passing as "add it", while words after the answer are allowed.
const QRegularExpression& unsure()
{
    static const QRegularExpression re(QStringLiteral("^When unsure:\\s*(leave it out|add it)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Recognises a line that opens with a label instead of describing the record. Unlike unsure() it
// is case-sensitive. It also knows "For every new record:", a label varnelRuleProblem never asks
// for but doesn't accept as the first line.
const QRegularExpression& ruleLabel()
{
    static const QRegularExpression re(QStringLiteral("^(Add when|Skip when|When unsure|For every new record):"));
    return re;
}

} // namespace field_spec_local

// The types a proposal may name. One left out here is refused by varnelParseFieldSpecs even if
// FieldType has it. The order is the one shown in the schema and in the messages.
const std::vector<collection::FieldType>& varnelOfferedFieldTypes()
{
    using collection::FieldType;
    static const std::vector<FieldType> types{FieldType::text,     FieldType::number,      FieldType::price,
                                              FieldType::boolean,  FieldType::select,      FieldType::multiSelect,
                                              FieldType::status,   FieldType::date,        FieldType::location,
                                              FieldType::contact,  FieldType::multiContact, FieldType::file};
    return types;
}

const std::vector<collection::FieldType>& varnelPrimaryCapableTypes()
{
    using collection::FieldType;
    static const std::vector<FieldType> types{FieldType::text, FieldType::number, FieldType::price, FieldType::date,
                                              FieldType::select, FieldType::status, FieldType::contact};
    return types;
}

// Each type here is also offered and able to be primary. The parser checks against this list, but
// varnelFieldOfSpec asks canBeUnique, so a type added here has its flag stored only if that
// function accepts it too.
const std::vector<collection::FieldType>& varnelUniqueCapableTypes()
{
    using collection::FieldType;
    static const std::vector<FieldType> types{FieldType::text, FieldType::number, FieldType::price, FieldType::contact};
    return types;
}

// Proposals must use these names exactly as written, apart from surrounding spaces: "Red" is
// refused.
const QStringList& varnelOptionColours()
{
    static const QStringList colours{QStringLiteral("red"),     QStringLiteral("orange"),   QStringLiteral("amber"),
                                     QStringLiteral("yellow"),  QStringLiteral("lime"),     QStringLiteral("emerald"),
                                     QStringLiteral("teal"),    QStringLiteral("cyan"),     QStringLiteral("blue"),
                                     QStringLiteral("magenta"), QStringLiteral("pink"),     QStringLiteral("charcoal")};
    return colours;
}

// "other" has to stay in this list: varnelFieldOfSpec stores it for a kind it doesn't find here,
// and the schema offers it as the kind that accepts anything.
const QStringList& varnelFileKinds()
{
    static const QStringList kinds{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("audio"),
                                   QStringLiteral("document"), QStringLiteral("other")};
    return kinds;
}

QString varnelTypeList(const std::vector<collection::FieldType>& types)
{
    QStringList names;
    for (collection::FieldType t : types)
        names << collection::storedValue(t);
    return names.join(QStringLiteral(", "));
}

// The same three types share a case in varnelFieldOfSpec, which writes their options; a new type
// with options has to be added in both places.
bool varnelHasOptions(collection::FieldType type)
{
    using collection::FieldType;
    return type == FieldType::select || type == FieldType::multiSelect || type == FieldType::status;
}

// A missing key, a null and a value that isn't an object all read as empty text, and so does a
// string of spaces because of the trim. Callers can therefore test for emptiness alone to find a
// required text that wasn't given.
QString varnelTextAt(const utils::JsonSchema::Json& json, const char* key)
{
    if (!json.is_object())
        return {};
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return {};
    // A number or list under the key, such as {"name": 5}, throws instead of counting as empty.
    // varnelParseFieldSpecs doesn't catch this, so its callers must be ready for the exception as
    // well as for the list of problems.
    if (!it->is_string())
        throw std::invalid_argument(std::string("`") + key + "` must be text");
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// Null counts as absent, but false and empty text count as present. That is how the parser notices
// "multiple": false on a field that isn't a file.
bool varnelPresent(const utils::JsonSchema::Json& json, const char* key)
{
    if (!json.is_object())
        return false;
    const auto it = json.find(key);
    return it != json.end() && !it->is_null();
}

utils::JsonSchema varnelFieldSpecSchema()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    using Json = JsonSchema::Json;
    auto text = [](const char* description, bool required = false) {
        return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(description).withRequired(required));
    };
    auto flag = [](const char* description) {
        return JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withDescription(description));
    };
    auto enumOf = [](const QStringList& values) {
        std::vector<Json> out;
        for (const QString& value : values)
            out.emplace_back(value.toStdString());
        return out;
    };
    // The enum is built from the offered types, so the schema and the parser accept the same
    // names.
    QStringList typeNames;
    for (collection::FieldType t : varnelOfferedFieldTypes())
        typeNames << collection::storedValue(t);
    const JsonSchema option(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"label", text("The value as the user would write it, e.g. \"In progress\"", true)},
            {"color", JsonSchema(JsonParameterType::String,
                                 JsonSchema::Fields()
                                     .withDescription("Colour this value is shown in. Required. Give each value in a field a "
                                                      "different one, and let the colour carry meaning where it can.")
                                     .withRequired()
                                     .withEnum(enumOf(varnelOptionColours())))},
        }));
    // One object shape serves every type, so only name, type and description are marked required.
    // What depends on the type, such as `prefix` on a price or `options` on a select, stands in
    // the descriptions and is enforced by varnelParseFieldSpecs.
    return JsonSchema(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"name", text("Field label, e.g. \"Price\"", true)},
            {"type", JsonSchema(JsonParameterType::String,
                                JsonSchema::Fields().withDescription("Field type").withRequired().withEnum(enumOf(typeNames)))},
            {"description",
             text("What this column holds, in the business's words, then, only where the app could take the wrong value, "
                  "how it is read from the chats: which figure, date or person; the words people use for each option; "
                  "when it stays empty. One or two sentences, as documentation, not orders. The user reads it on the plan "
                  "and the app reads it each time it fills or searches the column. Leave out unit, currency and date "
                  "form: the column carries them.",
                  true)},
            {"options", JsonSchema::array(option, JsonSchema::ArrayFields().withDescription(
                                                      "Required for select/multi_select/status: the values this field can "
                                                      "hold, each with a colour."))},
            {"primary", flag("Exactly one field per collection must be primary. Its value is the record's identifier: the "
                             "title on a record card in gallery view, the heading when a record is opened, and the first "
                             "thing shown wherever a record is referenced. Pick the field a person would use to tell "
                             "records apart — usually the text field holding the name or title, never a stage, status or "
                             "date.")},
            {"unique", flag("Optional. True when no two records can hold the same value here, because it names exactly one "
                            "of them: a transaction ID, an order, invoice or PO number, a registration; a phone or the "
                            "contact on a list of customers. Never a name, title, amount or date. Text, number, price or "
                            "contact only. A repeated value is then checked before a second record is made with it.")},
            {"prefix", text("Price only. This is how currency is handled: the currency symbol or code the business writes "
                            "prices in, as the chats show it; the ISO code (such as USD) when the symbol is shared by "
                            "several countries, as $ is. Shown before every amount. Required on price; not accepted on "
                            "any other type.")},
            {"suffix", text("Number only. This is how units are handled: the unit the business measures in (kg, km, hours, "
                            "sqft), shown after every value. Set it for every measured quantity and leave it out only for "
                            "plain counts such as \"Rooms\". Not accepted on any other type.")},
            {"date_type", JsonSchema(JsonParameterType::String,
                                     JsonSchema::Fields()
                                         .withDescription("For date: \"date\" or \"datetime\"")
                                         .withEnum(enumOf({QStringLiteral("date"), QStringLiteral("datetime")})))},
            {"file_type", JsonSchema(JsonParameterType::String,
                                     JsonSchema::Fields()
                                         .withDescription("Required for file: which kind of file this field holds. \"other\" "
                                                          "accepts anything.")
                                         .withEnum(enumOf(varnelFileKinds())))},
            {"multiple", flag("Required for file: true when one record can hold several files, false when it holds exactly "
                              "one. (For contacts, use the multi_contact type instead.)")},
        }));
}

// Goes through the whole list and gathers every problem it can, so that a caller can have them all
// mended in one round. A spec with a name and a known type is returned even when problems were
// found for it, so callers must look at `problems` before using `specs`. A value that isn't an
// array gives an empty result without a problem, just like an empty list.
ParsedFieldSpecs varnelParseFieldSpecs(const utils::JsonSchema::Json& list, const std::string& param)
{
    using namespace field_spec_local;
    ParsedFieldSpecs out;
    if (!list.is_array())
        return out;
    const std::string colours = s(varnelOptionColours().join(QStringLiteral(", ")));
    QSet<QString> seenNames;
    std::optional<QString> primaryName;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& spec = list[i];
        const std::string at = "`" + param + "[" + std::to_string(i) + "]`";
        if (!spec.is_object()) {
            out.problems.push_back(at + " must be an object describing one field.");
            continue;
        }
        const QString name = varnelTextAt(spec, "name");
        // Problems lead with the position and, where there is one, the name: with "fields" as
        // `param`, the second entry reads `fields[1]` ("Price"). The position keeps nameless or
        // repeated fields apart.
        const std::string loc = name.isEmpty() ? at : at + " (\"" + s(name) + "\")";
        auto problem = [&](const std::string& text) { out.problems.push_back(loc + ": " + text); };
        // Names are compared in lower case, so "Price" and "price" clash. The set covers this one
        // call; fields a collection already has aren't known here.
        if (name.isEmpty())
            problem("a field needs a `name`.");
        else if (seenNames.contains(name.toLower()))
            problem("`" + s(name) + "` is listed more than once in this call — name each field once.");
        else
            seenNames.insert(name.toLower());

        const QString typeText = varnelTextAt(spec, "type");
        // Stays none for a missing or unknown type. The checks that depend on the type test it
        // first, both because they dereference it and so that a wrong type isn't followed by
        // complaints that rest on it.
        std::optional<FieldType> found;
        for (FieldType t : varnelOfferedFieldTypes()) {
            if (collection::storedValue(t) == typeText)
                found = t;
        }
        if (varnelTextAt(spec, "description").isEmpty())
            problem("a field needs a `description`: what it holds, then how it is read from the chats where that could "
                    "go wrong. The user reads it on the plan, and the app reads it each time it fills or searches the "
                    "column.");
        if (typeText.isEmpty())
            problem("a field needs a `type`.");
        else if (!found)
            problem("field type `" + s(typeText) + "` is not supported. Use one of: "
                    + s(varnelTypeList(varnelOfferedFieldTypes())) + ".");

        std::vector<std::pair<QString, QString>> options;
        QSet<QString> seenLabels;
        const Json empty = Json::array();
        // Anything but an array counts as no options, which a type that needs them reports further
        // down. `empty` is a named variable so that both branches are const lvalues and `given`
        // refers to the list without a copy. The presence test has to come first, since reading a
        // missing key of a const object isn't allowed.
        const Json& given = varnelPresent(spec, "options") && spec["options"].is_array() ? spec["options"] : empty;
        for (std::size_t k = 0; k < given.size(); ++k) {
            const Json& option = given[k];
            const std::string ok = "`options[" + std::to_string(k) + "]`";
            if (!option.is_object()) {
                problem(ok + " must be an object with a `label`.");
                continue;
            }
            const QString label = varnelTextAt(option, "label");
            if (label.isEmpty()) {
                problem(ok + " needs a `label`.");
                continue;
            }
            if (seenLabels.contains(label.toLower())) {
                problem("the option `" + s(label) + "` is listed more than once — name each value once.");
                continue;
            }
            // The label is noted before its colour is checked, so a second use is reported even
            // when the first had a bad colour. Only a label with a valid colour reaches `options`.
            seenLabels.insert(label.toLower());
            const QString colour = varnelTextAt(option, "color");
            if (colour.isEmpty())
                problem("the option `" + s(label) + "` needs a `color`. Use one of: " + colours + ".");
            else if (!varnelOptionColours().contains(colour))
                problem("`" + s(colour) + "` is not a colour. Use one of: " + colours + ".");
            else
                options.emplace_back(label, colour);
        }
        // Counts the options that passed, so a select whose options all failed gets this problem
        // on top of those for each option. Options on any other type raise none, and
        // varnelFieldOfSpec doesn't read them there.
        if (found && varnelHasOptions(*found) && options.empty())
            problem("a " + s(typeText) + " field needs `options`.");
        if (found && *found != FieldType::file) {
            if (varnelPresent(spec, "file_type"))
                problem("`file_type` only applies to a file field, not a " + s(typeText) + " one.");
            if (varnelPresent(spec, "multiple"))
                problem(std::string("`multiple` only applies to a file field.")
                        + (*found == FieldType::contact ? " For several contacts, use the multi_contact type." : ""));
        }
        if (found && *found == FieldType::file) {
            // Only a missing kind is reported. One that isn't in the list passes here and is
            // stored as "other" by varnelFieldOfSpec.
            if (varnelTextAt(spec, "file_type").isEmpty())
                problem("a file field needs `file_type` — one of: " + s(varnelFileKinds().join(QStringLiteral(", "))) + ".");
            // `multiple` must be given outright as true or false; a missing value isn't taken as
            // false. The key is looked up first because indexing a const object needs it to exist.
            if (!spec.contains("multiple") || !spec["multiple"].is_boolean())
                problem("a file field needs `multiple`: true when one record can hold several files, false when it holds "
                        "one.");
        }
        if (varnelPresent(spec, "has_unit") || varnelPresent(spec, "unit_type"))
            problem("`has_unit` and `unit_type` are not supported — express the unit as `suffix`, e.g. suffix: \"sqft\".");
        if (found && *found == FieldType::price && varnelTextAt(spec, "prefix").isEmpty())
            problem("a price field needs `prefix` — the currency symbol or code the business writes prices in, e.g. "
                    "\"₹\" or \"AED\".");
        if (found && *found != FieldType::price && varnelPresent(spec, "prefix"))
            problem(std::string("`prefix` only applies to a price field, where it is the currency.")
                    + (*found == FieldType::number ? " A number takes its unit as `suffix`." : ""));
        if (found && *found != FieldType::number && varnelPresent(spec, "suffix"))
            problem(std::string("`suffix` only applies to a number field, where it is the unit.")
                    + (*found == FieldType::price ? " A price takes its currency as `prefix`." : ""));
        // Only a JSON true sets these flags. Text such as "true" or the number 1 reads as false,
        // and no problem is raised.
        const bool primary = spec.contains("primary") && spec["primary"].is_boolean() && spec["primary"].get<bool>();
        const bool unique = spec.contains("unique") && spec["unique"].is_boolean() && spec["unique"].get<bool>();
        if (primary) {
            // The first field marked primary takes the place and later ones are reported against
            // its name. A field whose type can't be primary doesn't take it: with a file and then
            // a text field both marked, only the file field is reported. A field of unknown type
            // does take it, since its type can't be judged. A list with no primary at all isn't
            // reported here.
            if (found && !in(varnelPrimaryCapableTypes(), *found))
                problem("a " + s(typeText) + " field cannot be the primary field. Use one of: "
                        + s(varnelTypeList(varnelPrimaryCapableTypes())) + " — usually the text field that names the record.");
            else if (!primaryName)
                primaryName = name;
            else
                problem("`" + s(*primaryName)
                        + "` is already marked primary in this call — a collection has exactly one primary field.");
        }
        if (unique && found && !in(varnelUniqueCapableTypes(), *found))
            problem("a " + s(typeText) + " field cannot be unique. Only " + s(varnelTypeList(varnelUniqueCapableTypes()))
                    + " fields can.");
        // A field without a name or known type can't be built, so it leaves only its problems.
        // `raw` keeps the whole JSON because varnelFieldOfSpec reads the description, prefix,
        // suffix, date type and file settings from it.
        if (!name.isEmpty() && found) {
            ParsedFieldSpec parsed;
            parsed.name = name;
            parsed.options = std::move(options);
            parsed.primary = primary;
            parsed.raw = spec;
            parsed.type = *found;
            parsed.unique = unique;
            out.specs.push_back(std::move(parsed));
        }
    }
    return out;
}

// Returns empty text for an accepted rule, else the problems as one line of sentences. The full
// form is a line saying what a record is, then "Add when:", "Skip when:" and "When unsure:" lines
// in any order, then "Examples:" with at least one "Add:" and one "Skip:" line below it. Blank
// lines and indentation don't matter, since lines are trimmed and empty ones dropped first.
std::string varnelRuleProblem(const QString& rule, bool legacy)
{
    using namespace field_spec_local;
    QStringList lines;
    for (const QString& line : rule.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    const qsizetype examplesAt = lines.indexOf(QStringLiteral("Examples:"));
    const QStringList ruleLines = examplesAt < 0 ? lines : lines.mid(0, examplesAt);
    const QStringList exampleLines = examplesAt < 0 ? QStringList() : lines.mid(examplesAt + 1);
    bool hasAdd = false;
    bool hasSkip = false;
    for (const QString& line : exampleLines) {
        hasAdd = hasAdd || line.startsWith(QLatin1String("Add:"));
        hasSkip = hasSkip || line.startsWith(QLatin1String("Skip:"));
    }
    const bool hasExamples = hasAdd && hasSkip;
    const auto anyStarts = [&](const QStringList& among, const QString& prefix) {
        for (const QString& line : among) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    };
    // A legacy rule is a free paragraph that needs only its examples, and it leaves here before
    // the check for long numbers. Once it has an "Add when:" line it is held to the full form,
    // even with `legacy` set.
    if (legacy && !anyStarts(ruleLines, QStringLiteral("Add when:"))) {
        if (hasExamples)
            return {};
        return "The extraction rule needs examples: after the paragraph, a line reading \"Examples:\" and under it at "
               "least one line starting \"Add:\" and one starting \"Skip:\". Use made-up names and numbers in them.";
    }
    std::vector<std::string> problems;
    // The emptiness test comes first because first() needs at least one line. A label in this
    // place means that the description of the record was left out.
    if (ruleLines.isEmpty() || ruleLabel().match(ruleLines.first()).hasMatch())
        problems.emplace_back("The first line must say what one record is, in a sentence or two.");
    // Labels are looked for below the first line, so a label there doesn't count as present and is
    // reported as missing too. For a rule of one line or none this list is empty.
    const QStringList after = ruleLines.mid(1);
    for (const QString& label : {QStringLiteral("Add when:"), QStringLiteral("Skip when:")}) {
        if (!anyStarts(after, label))
            problems.push_back("A line starting \"" + s(label) + "\" is missing.");
    }
    bool unsureLine = false;
    for (const QString& line : after)
        unsureLine = unsureLine || unsure().match(line).hasMatch();
    if (!unsureLine)
        problems.emplace_back("A line \"When unsure:\" must say \"leave it out\" or \"add it\".");
    if (!hasExamples)
        problems.emplace_back("After those lines add \"Examples:\" and under it one line starting \"Add:\" and one "
                              "starting \"Skip:\".");
    // Only example lines are searched, so a long number in the rule itself is allowed. One report
    // is enough however many lines match, hence the break.
    for (const QString& line : exampleLines) {
        if (longDigits().match(line).hasMatch()) {
            problems.emplace_back("An example holds a phone number, reference or code. Make the example up without one.");
            break;
        }
    }
    std::string joined;
    for (const std::string& problem : problems)
        joined += (joined.empty() ? "" : " ") + problem;
    return joined;
}

// Works on a copy and gives back the repaired arguments; none or a value that isn't an object
// comes back as it was. Only the two slips below are mended, and everything else is left for later
// checks. `note` may be empty; otherwise it is called at most once for each kind of slip, however
// many places were changed.
std::optional<utils::JsonSchema::Json> varnelRepairPlan(const std::optional<utils::JsonSchema::Json>& arguments,
                                                        const std::function<void(const std::string&)>& note)
{
    using Json = utils::JsonSchema::Json;
    if (!arguments || !arguments->is_object())
        return arguments;
    Json out = *arguments;
    bool moved = false;
    // Each key is tested before it is indexed, because indexing a non-const object with a missing
    // key would add a null entry to the plan.
    if (out.contains("collections") && out["collections"].is_array()) {
        for (Json& planned : out["collections"]) {
            if (!planned.is_object() || !planned.contains("setup_intro"))
                continue;
            // Taken out before the erase, which destroys the value in the collection.
            Json intro = planned["setup_intro"];
            planned.erase("setup_intro");
            moved = true;
            // An intro already beside the collections wins, and otherwise the first object found
            // inside one does. With intros in two collections the first moves up and the second is
            // dropped; one that isn't an object is removed without being moved.
            if (intro.is_object() && !out.contains("setup_intro"))
                out["setup_intro"] = std::move(intro);
        }
    }
    if (moved && note)
        note("`setup_intro` goes beside `collections`, never inside a collection");
    bool dated = false;
    auto repairFields = [&dated](Json& fields) {
        if (!fields.is_array())
            return;
        for (Json& field : fields) {
            // "datetime" isn't among the offered types, so varnelParseFieldSpecs would refuse the
            // field. It becomes a "date" with `date_type` "datetime", unless the field already
            // names a `date_type`, which is kept.
            if (!field.is_object() || !field.contains("type") || field["type"] != "datetime")
                continue;
            field["type"] = "date";
            if (!field.contains("date_type"))
                field["date_type"] = "datetime";
            dated = true;
        }
    };
    if (out.contains("collections") && out["collections"].is_array()) {
        for (Json& planned : out["collections"]) {
            if (planned.is_object() && planned.contains("fields"))
                repairFields(planned["fields"]);
        }
    }
    // These two lists hold new fields under `add_fields`, whereas planned collections hold theirs
    // under `fields`; the same repair serves both.
    for (const char* list : {"existing_changes", "edits"}) {
        if (!out.contains(list) || !out[list].is_array())
            continue;
        for (Json& entry : out[list]) {
            if (entry.is_object() && entry.contains("add_fields"))
                repairFields(entry["add_fields"]);
        }
    }
    if (dated && note)
        note("a date with a time is `type` \"date\" with `date_type` \"datetime\"");
    return out;
}

// Expects a spec from varnelParseFieldSpecs whose problems were dealt with, since it reports none
// itself: values that don't fit are left out or replaced by a default. Every call makes a new uid
// and creation time, so building the same spec twice gives two different fields. The caller picks
// `index`, which is stored unchecked.
collection::SchemaFieldPtr varnelFieldOfSpec(const ParsedFieldSpec& spec, const QString& collectionUid, int index,
                                             collection::FieldKeyCache& keys)
{
    using collection::FieldType;
    using Json = utils::JsonSchema::Json;
    collection::SchemaField::Common common;
    common.uid = QString::fromStdString(newUuidV4());
    common.collection = collectionUid;
    common.index = index;
    common.name = spec.name;
    const QString description = varnelTextAt(spec.raw, "description");
    // An empty description is left unset instead of being stored as empty text.
    if (!description.isEmpty())
        common.description = description;
    common.createdAt = utils::nowInstant();
    Json config = Json::object();
    // The flag is written only when true, so a field that isn't unique has no such key in its
    // config.
    if (spec.unique && canBeUnique(spec.type))
        config["unique"] = true;
    switch (spec.type) {
    case FieldType::select:
    case FieldType::multiSelect:
    case FieldType::status: {
        Json options = Json::array();
        // Options keep the order of the proposal.
        for (const auto& [label, colour] : spec.options)
            options.push_back(collection::FieldSelectOption::create(colour, label, label).toJson());
        config["options"] = std::move(options);
        break;
    }
    case FieldType::price:
        if (const QString prefix = varnelTextAt(spec.raw, "prefix"); !prefix.isEmpty())
            config["prefix"] = prefix.toStdString();
        break;
    case FieldType::number:
        // The parser doesn't read the suffix of a number field as text, so a value of another kind
        // throws here.
        if (const QString suffix = varnelTextAt(spec.raw, "suffix"); !suffix.isEmpty())
            config["suffix"] = suffix.toStdString();
        break;
    case FieldType::date:
        // Anything but "datetime", a missing value included, gives a plain date.
        config["dateType"] = varnelTextAt(spec.raw, "date_type") == QLatin1String("datetime") ? "datetime" : "date";
        break;
    case FieldType::file: {
        const QString kind = varnelTextAt(spec.raw, "file_type");
        config["fileType"] = (varnelFileKinds().contains(kind) ? kind : QStringLiteral("other")).toStdString();
        // Repeats the parser's test for a real boolean, so a missing or odd value is stored as
        // false and the key is always written for a file.
        config["multiple"] = spec.raw.contains("multiple") && spec.raw["multiple"].is_boolean()
                             && spec.raw["multiple"].get<bool>();
        break;
    }
    // The remaining types have no settings of their own, so their config is an empty object or
    // holds just `unique`.
    default:
        break;
    }
    return collection::SchemaField::fromStored(spec.type, std::move(common), &config, &keys);
}

} // namespace pellum::dorvik::varnel
