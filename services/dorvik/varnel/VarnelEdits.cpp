// Changing existing collections: the edit entry's schema and its building against the
// stored collection and the latest proposal, the update_collection and inspect_collection
// tools, the count of what a proposal touches, the confirm and file-fit cards, and applying.
#include "services/dorvik/varnel/VarnelEdits.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/service/SchemaSavedRemotelyError.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"
#include "services/extraction/models/ExtractionRefillTarget.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {

namespace varnel_edits_local {

using collection::Collection;
using collection::FieldSelectOption;
using collection::FieldType;
using collection::SchemaField;
using collection::SchemaFieldPtr;

//! The edit conflict: the collection changed after the proposal was built.
class EditConflict : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string s(const QString& text)
{
    return text.toStdString();
}

std::string typeName(const SchemaField& field)
{
    return s(collection::storedValue(field.type()));
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString namesOf(const std::vector<CollectionEditPtr>& edits)
{
    QStringList names;
    for (const CollectionEditPtr& edit : edits)
        names << edit->collectionName;
    return names.join(QStringLiteral(", "));
}

bool isPerson(FieldType type)
{
    return type == FieldType::person || type == FieldType::multiPerson;
}

const std::vector<std::string>& fullKeys()
{
    static const std::vector<std::string> keys{"collection",   "rename",        "extraction_rule",
                                               "rule_unchanged_because", "add_fields", "remove_fields",
                                               "primary_field", "update_fields", "start_over"};
    return keys;
}

const std::vector<std::string>& planKeys()
{
    static const std::vector<std::string> keys{"collection", "extraction_rule", "add_fields", "update_fields", "reason"};
    return keys;
}

extraction::ExtractionRefillTarget refillTargetOf(const CollectionEdit& edit)
{
    QStringList fields;
    for (const SchemaFieldPtr& field : edit.added) {
        if (edit.fillBlank().contains(field->uid()))
            fields << field->uid();
    }
    extraction::ExtractionRefillTarget::StaleOptions stale;
    for (const auto& [uid, options] : edit.fillStale())
        stale[uid] = options;
    return extraction::ExtractionRefillTarget(edit.collectionUid, fields, stale);
}

//! A field equal to \a stored in the sense of the collection model (uid, place, key, name,
//! type, description, unique flag and options).
bool sameStored(const SchemaFieldPtr& current, const SchemaFieldPtr& stored)
{
    return current && stored && *current == *stored;
}

const std::vector<SchemaFieldPtr>::const_iterator findUid(const std::vector<SchemaFieldPtr>& fields, const QString& uid)
{
    return std::find_if(fields.begin(), fields.end(), [&](const SchemaFieldPtr& f) { return f->uid() == uid; });
}

Future<VarnelAfterWords> afterWordsOf(Future<VarnelDone> done)
{
    VarnelDone result = co_await done;
    co_return VarnelAfterWords(std::move(result));
}

Future<VarnelNext> nextOf(Future<VarnelDone> done)
{
    VarnelDone result = co_await done;
    co_return VarnelNext(std::move(result));
}

Future<VarnelAfterWords> afterWordsOfNext(Future<VarnelNext> next)
{
    VarnelNext result = co_await next;
    co_return std::visit([](auto value) { return VarnelAfterWords(std::move(value)); }, std::move(result));
}

} // namespace varnel_edits_local

VarnelEdits::VarnelEdits(VarnelEditsPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelEdits", {{"conversation", bool(m_ports.conversation)},
                                 {"offered", bool(m_ports.offered)},
                                 {"notify", bool(m_ports.notify)},
                                 {"setProgress", bool(m_ports.setProgress)},
                                 {"ask", bool(m_ports.ask)},
                                 {"isInspected", bool(m_ports.isInspected)},
                                 {"noteInspected", bool(m_ports.noteInspected)},
                                 {"takeUnlistedNoted", bool(m_ports.takeUnlistedNoted)},
                                 {"settleHeardAbout", bool(m_ports.settleHeardAbout)},
                                 {"collectionNamesLine", bool(m_ports.collectionNamesLine)}});
}

VarnelEdits::~VarnelEdits() = default;

void VarnelEdits::resetConversation()
{
    m_edits.clear();
    m_editExpanded.clear();
}

QString VarnelEdits::textOf(const char* key) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.text ? m_ports.text(k) : k;
}

QString VarnelEdits::pluralOf(const char* key, qint64 count) const
{
    const QString k = QString::fromLatin1(key);
    return m_ports.plural ? m_ports.plural(k, count) : k;
}

utils::JsonSchema VarnelEdits::editSchema(bool forPlan) const
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    auto text = [](std::string description, bool required = false) {
        return JsonSchema(JsonParameterType::String,
                          JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
    };
    auto flag = [](std::string description) {
        return JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withDescription(std::move(description)));
    };
    auto enumOf = [](const QStringList& values) {
        std::vector<JsonSchema::Json> out;
        for (const QString& value : values)
            out.emplace_back(value.toStdString());
        return out;
    };
    const JsonSchema option(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"label", text("The value as the user would write it.", true)},
            {"color", JsonSchema(JsonParameterType::String,
                                 JsonSchema::Fields()
                                     .withDescription("Colour for this value, different from the field's other values.")
                                     .withRequired()
                                     .withEnum(enumOf(varnelOptionColours())))},
        }));
    std::vector<utils::JsonSchemaProperty> update{{"field", text("The exact name of an existing field.", true)}};
    if (!forPlan)
        update.emplace_back("rename", text("A new name for the field. Its values stay as they are."));
    update.emplace_back("description", text("The complete new description, edited from the current one: every detail "
                                            "that still holds is kept."));
    update.emplace_back(
        "add_options",
        JsonSchema::array(option, JsonSchema::ArrayFields().withDescription(
                                      "Options to add to a select, multi_select or status field. Existing options stay as "
                                      "they are. When the user or the chats give the words people use for a new option, add "
                                      "them to this field's `description` in the same entry.")));
    if (!forPlan) {
        update.emplace_back("remove_options",
                            JsonSchema::array(JsonSchema(JsonParameterType::String),
                                              JsonSchema::ArrayFields().withDescription(
                                                  "Exact labels of options to remove from a select, multi_select or status "
                                                  "field. Records holding one keep it as plain text until they are filled "
                                                  "again. A select or status field keeps at least one option.")));
        update.emplace_back("currency", text("Price only: the new currency symbol or code. Values records hold are not "
                                             "converted."));
        update.emplace_back("unit", text("Number only: the new unit, or an empty string for a plain count. Values records "
                                         "hold are not converted."));
        update.emplace_back("date_type", JsonSchema(JsonParameterType::String,
                                                    JsonSchema::Fields()
                                                        .withDescription("Date only: \"date\" or \"datetime\".")
                                                        .withEnum(enumOf({QStringLiteral("date"), QStringLiteral("datetime")}))));
        update.emplace_back("file_type",
                            JsonSchema(JsonParameterType::String,
                                       JsonSchema::Fields()
                                           .withDescription("File only: which kind of file it holds. \"other\" accepts anything.")
                                           .withEnum(enumOf(varnelFileKinds()))));
        update.emplace_back("multiple", flag("File only: true when a record can hold several files."));
    }
    const JsonSchema updateSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(std::move(update)));

    std::vector<utils::JsonSchemaProperty> keys{{"collection", text("The exact name of the collection to change.", true)}};
    if (!forPlan)
        keys.emplace_back("rename", text("A new name for the collection. Leave out to keep it."));
    keys.emplace_back("extraction_rule",
                      text("The complete new collection description, edited from the current one (or from your last "
                           "proposal). Only when what counts as a record changes, or when the user gives a standing "
                           "instruction for every new record: then edit only the \"For every new record:\" line (add it if "
                           "missing) and keep every other line. Never to mention fields. Leave out otherwise."));
    if (!forPlan)
        keys.emplace_back("rule_unchanged_because",
                          text("Required when you add, remove or reword fields or options and leave `extraction_rule` out: "
                               "one short sentence on why what counts as a record is unchanged."));
    keys.emplace_back("add_fields",
                      JsonSchema::array(varnelFieldSpecSchema(),
                                        JsonSchema::ArrayFields().withDescription(
                                            forPlan ? "New fields to add to the collection. Fields it already has cannot be "
                                                      "changed here, and none can be primary."
                                                    : "New fields to add to the collection. A name already in your last "
                                                      "proposal replaces that proposed field. Mark one `primary` only when it "
                                                      "becomes the primary field.")));
    if (!forPlan) {
        keys.emplace_back("remove_fields",
                          JsonSchema::array(JsonSchema(JsonParameterType::String),
                                            JsonSchema::ArrayFields().withDescription(
                                                "Exact names of fields to remove. Every value records hold in them is "
                                                "deleted for good. A field proposed and not yet applied is simply dropped.")));
        keys.emplace_back("primary_field",
                          text("The exact name of the field, existing or added here, that becomes the primary field: the "
                               "title each record is shown by. Required when the current primary field is removed. One of "
                               "these types: "
                               + varnelTypeList(varnelPrimaryCapableTypes()).toStdString() + "."));
    }
    keys.emplace_back("update_fields",
                      JsonSchema::array(updateSchema,
                                        JsonSchema::ArrayFields().withDescription(
                                            forPlan ? "Changes to fields the collection already has. Only a reworded "
                                                      "description, or extra options on a select, multi_select or status "
                                                      "field."
                                                    : "Changes to fields the collection already has: a new name, a reworded "
                                                      "description, options added or removed, or its currency, unit, date "
                                                      "type or file settings. Never its type.")));
    if (!forPlan)
        keys.emplace_back("start_over", flag("Optional. True drops your last proposal for this collection and proposes "
                                             "only this call. Leave out to build on it."));
    else
        keys.emplace_back("reason",
                          text("One plain sentence on what changes for the user, shown under \"Also updating\".", true));
    return JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(std::move(keys)));
}

CollectionEditPtr VarnelEdits::buildEdit(const Json& entry, bool forPlan) const
{
    using namespace varnel_edits_local;
    std::vector<std::string> problems;
    const std::vector<Collection> collections = m_ports.collections.types ? m_ports.collections.types()
                                                                          : std::vector<Collection>{};

    // Keys outside the vocabulary of the mode.
    const std::vector<std::string>& allowed = forPlan ? planKeys() : fullKeys();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end())
            continue;
        problems.push_back(
            "`" + it.key() + "` is not something this tool can do. "
            + (forPlan ? "A design only adds fields and options, rewords descriptions and edits the rule of collections "
                         "that already exist. Renaming or removing fields or options, renaming a collection, changing a "
                         "field's settings or the primary field happen in chat once this design is settled; a collection "
                         "is deleted in its settings. Do not look for another way: say plainly where it is done."
                       : "You cannot change a field's type, whether a field already there is unique, rename an option, or "
                         "delete a collection: records hold values that depend on them. Do not look for another way. Tell "
                         "the user plainly that you cannot change that; a type is changed by removing the field and adding "
                         "a new one, whether a field is unique is changed in that column's settings, and a collection is "
                         "deleted in its settings."));
    }

    // The collection, read in this conversation.
    const QString wanted = varnelTextAt(entry, "collection");
    const Collection* found = nullptr;
    for (const Collection& c : collections) {
        if (c.name().toLower() == wanted.toLower()) {
            found = &c;
            break;
        }
    }
    if (!found)
        throw ToolValidationException(
            {"Collection `" + s(wanted) + "` does not exist. Existing collections: " + s(m_ports.collectionNamesLine())});
    const Collection& target = *found;
    const QString name = target.name();
    if (!m_ports.isInspected(target.uid()))
        throw ToolValidationException({"Call " + wireName(VarnelTool::inspectCollection) + " on \"" + s(name)
                                       + "\" first, so what you change is written against what is there."});

    // The proposal this entry builds on.
    CollectionEditPtr previous;
    if (!forPlan) {
        const auto stored = m_edits.find(target.uid());
        const bool startOver = entry.contains("start_over") && entry["start_over"].is_boolean()
                               && entry["start_over"].get<bool>();
        if (stored != m_edits.end() && stored->second->status == CollectionEditStatus::proposed && !startOver)
            previous = stored->second;
    }
    const QString description = target.description().trimmed();

    // Rename.
    std::optional<QString> rename = previous ? previous->rename : std::nullopt;
    if (!forPlan && varnelPresent(entry, "rename")) {
        const QString value = varnelTextAt(entry, "rename");
        bool taken = false;
        for (const Collection& other : collections)
            taken = taken || (other.uid() != target.uid() && sameText(other.name(), value));
        if (value.isEmpty())
            problems.push_back("`rename` is empty. Leave it out to keep the name " + s(name) + ".");
        else if (value == name)
            rename.reset();
        else if (taken)
            problems.push_back("`rename`: another collection is already called " + s(value)
                               + ". Pick a name no other collection has.");
        else
            rename = value;
    }

    // Rule.
    std::optional<QString> rule = previous ? previous->rule : std::nullopt;
    if (varnelPresent(entry, "extraction_rule")) {
        const QString value = varnelTextAt(entry, "extraction_rule");
        if (value.isEmpty())
            problems.emplace_back("`extraction_rule` is empty. Leave it out to keep the current description.");
        else if (value == description)
            rule.reset();
        else {
            rule = value;
            const std::string problem = varnelRuleProblem(value, !target.description().contains(QLatin1String("Add when:")));
            if (!problem.empty())
                problems.push_back(problem);
        }
    }

    // Whether the record itself changes: asked before any field change is proposed.
    const Json emptyList = Json::array();
    auto listAt = [&](const char* key) -> const Json& {
        return entry.contains(key) && entry[key].is_array() ? entry[key] : emptyList;
    };
    const Json& add = listAt("add_fields");
    const Json& remove = forPlan ? emptyList : listAt("remove_fields");
    const Json& update = listAt("update_fields");
    bool touches = !add.empty() || !remove.empty();
    for (const Json& item : update) {
        touches = touches
                  || (item.is_object()
                      && (varnelPresent(item, "description") || varnelPresent(item, "add_options")
                          || varnelPresent(item, "remove_options")));
    }
    if (!forPlan && problems.empty() && touches && !varnelPresent(entry, "extraction_rule")
        && varnelTextAt(entry, "rule_unchanged_because").isEmpty()) {
        const QString reads = previous && previous->rule ? *previous->rule : description;
        throw ToolValidationException(
            {"Before proposing field changes to " + s(name)
                 + ", decide whether they change what counts as a record there. Its description reads:\n" + s(reads),
             "It says what a record is and what to skip, not which fields it has, so new, removed or reworded fields and "
             "options almost never change it. Only if the request moves that line — a new kind of thing to add or skip, a "
             "different stage, side or lookalike — call again with the edited `extraction_rule`, without mentioning the "
             "fields. Otherwise call again with the same fields and `rule_unchanged_because`, one short sentence."});
    }

    // The working state.
    const std::vector<SchemaFieldPtr>& fields = target.fields();
    std::vector<SchemaFieldPtr> planned = fields;
    if (previous)
        planned.insert(planned.end(), previous->added.begin(), previous->added.end());
    QSet<QString> existing;
    for (const SchemaFieldPtr& field : fields)
        existing.insert(field->uid());
    std::map<QString, FieldChange> changes;
    std::map<QString, SchemaFieldPtr> removals;
    if (previous) {
        for (const FieldChange& change : previous->changed)
            changes.insert_or_assign(change.before()->uid(), change);
        for (const SchemaFieldPtr& field : previous->removed)
            removals[field->uid()] = field;
    }
    auto versionOf = [&](const SchemaFieldPtr& field) {
        const auto change = changes.find(field->uid());
        return change == changes.end() ? field : change->second.after();
    };
    std::vector<std::pair<SchemaFieldPtr, QString>> currentNames;
    QStringList listed;
    for (const SchemaFieldPtr& field : fields) {
        if (removals.count(field->uid()))
            continue;
        currentNames.emplace_back(field, versionOf(field)->name());
        listed << currentNames.back().second;
    }
    const std::string fieldsList = s(listed.join(QStringLiteral(", ")));
    auto fieldCalled = [&](const QString& text) -> SchemaFieldPtr {
        for (const auto& [field, current] : currentNames) {
            if (sameText(current, text))
                return field;
        }
        for (const SchemaFieldPtr& field : fields) {
            if (sameText(field->name(), text))
                return field;
        }
        return nullptr;
    };

    // Removals.
    for (std::size_t i = 0; i < remove.size(); ++i) {
        const QString text = remove[i].is_string() ? QString::fromStdString(remove[i].get<std::string>()).trimmed() : QString();
        if (const SchemaFieldPtr field = fieldCalled(text)) {
            removals[field->uid()] = field;
            continue;
        }
        const auto proposed = std::find_if(planned.begin(), planned.end(), [&](const SchemaFieldPtr& f) {
            return !existing.contains(f->uid()) && sameText(f->name(), text);
        });
        if (proposed != planned.end()) {
            planned.erase(proposed);
            continue;
        }
        problems.push_back("`remove_fields[" + std::to_string(i) + "]`: " + s(name) + " has no field called " + s(text)
                           + ". Its fields: " + fieldsList + ".");
    }

    // Updates.
    const std::string colours = s(varnelOptionColours().join(QStringLiteral(", ")));
    QSet<QString> handled;
    for (std::size_t i = 0; i < update.size(); ++i) {
        const Json& item = update[i];
        const std::string at = "`update_fields[" + std::to_string(i) + "]`";
        if (!item.is_object()) {
            problems.push_back(at + " must be an object.");
            continue;
        }
        const QString targetName = varnelTextAt(item, "field");
        const std::string loc = at + " (\"" + s(targetName) + "\")";
        auto problem = [&](const std::string& text) { problems.push_back(loc + ": " + text); };
        const SchemaFieldPtr field = fieldCalled(targetName);
        if (!field) {
            problem(s(name) + " has no field called " + s(targetName) + ". Its fields: " + fieldsList + ".");
            continue;
        }
        if (removals.count(field->uid())) {
            problem(s(field->name()) + " is being removed. Leave it out of `update_fields`, or out of `remove_fields` to "
                                       "keep it.");
            continue;
        }
        if (handled.contains(field->uid())) {
            problem(s(field->name()) + " is listed more than once — put everything for a field in one entry.");
            continue;
        }
        handled.insert(field->uid());
        SchemaFieldPtr working = versionOf(field);
        const std::string type = typeName(*field);
        if (!forPlan && varnelPresent(item, "rename")) {
            const QString value = varnelTextAt(item, "rename");
            if (value.isEmpty())
                problem("`rename` is empty. Leave it out to keep the name.");
            else
                working = working->copyWith(SchemaField::Changes{value, std::nullopt, std::nullopt});
        }
        if (varnelPresent(item, "description")) {
            const QString value = varnelTextAt(item, "description");
            if (value.isEmpty())
                problem("`description` is empty. Leave it out to keep the current one.");
            else
                working = working->copyWith(SchemaField::Changes{std::nullopt, std::optional<QString>(value), std::nullopt});
        }
        const Json& addOptions = item.contains("add_options") && item["add_options"].is_array() ? item["add_options"] : emptyList;
        const Json& removeOptions = !forPlan && item.contains("remove_options") && item["remove_options"].is_array()
                                        ? item["remove_options"]
                                        : emptyList;
        if (!addOptions.empty() || !removeOptions.empty()) {
            const auto* options = dynamic_cast<const collection::OptionsSchemaField*>(working.get());
            if (!varnelHasOptions(field->type()) || !options) {
                problem("only select, multi_select and status fields have options, and " + s(field->name()) + " is a "
                        + type + " field.");
            } else {
                std::vector<FieldSelectOption> copy = options->options();
                QStringList workingLabels;
                for (const FieldSelectOption& option : copy)
                    workingLabels << option.label;
                const std::vector<FieldSelectOption>& stored = varnelOptionsOf(*field);
                QSet<QString> removedLabels;
                for (std::size_t j = 0; j < removeOptions.size(); ++j) {
                    const QString label = removeOptions[j].is_string()
                                              ? QString::fromStdString(removeOptions[j].get<std::string>()).trimmed()
                                              : QString();
                    if (removeOptions[j].is_string())
                        removedLabels.insert(label.toLower());
                    const auto hit = std::find_if(copy.begin(), copy.end(),
                                                  [&](const FieldSelectOption& o) { return sameText(o.label, label); });
                    if (hit != copy.end())
                        copy.erase(hit);
                    else
                        problem("`remove_options[" + std::to_string(j) + "]`: " + s(field->name()) + " has no option \""
                                + s(label) + "\". Its options: " + s(workingLabels.join(QStringLiteral(", "))) + ".");
                }
                for (std::size_t j = 0; j < addOptions.size(); ++j) {
                    const Json& option = addOptions[j];
                    const QString label = option.is_object() ? varnelTextAt(option, "label") : QString();
                    const QString colour = option.is_object() ? varnelTextAt(option, "color") : QString();
                    if (label.isEmpty() || !varnelOptionColours().contains(colour)) {
                        problem("`add_options[" + std::to_string(j) + "]` needs a `label` and a `color` from: " + colours
                                + ".");
                        continue;
                    }
                    auto labelled = [&](const FieldSelectOption& o) { return sameText(o.label, label); };
                    const auto storedHit = std::find_if(stored.begin(), stored.end(), labelled);
                    if (removedLabels.contains(label.toLower())) {
                        problem("\"" + s(label)
                                + "\" is in both `add_options` and `remove_options`. To keep it, leave it out of both. An "
                                  "option cannot be renamed: to change its wording, remove it and add the new label; "
                                  "records holding the old one keep it until they are filled again.");
                    } else if (std::any_of(copy.begin(), copy.end(), labelled)) {
                        if (storedHit != stored.end())
                            problem(s(field->name()) + " already has the option \"" + s(label) + "\".");
                    } else if (storedHit != stored.end()) {
                        const std::size_t place = static_cast<std::size_t>(storedHit - stored.begin());
                        copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(std::min(place, copy.size())), *storedHit);
                    } else {
                        copy.push_back(FieldSelectOption::create(colour, label, label));
                    }
                }
                if (copy.empty() && field->type() != FieldType::multiSelect)
                    problem("a " + type + " field keeps at least one option. Add the one that replaces them in the same "
                                          "entry.");
                working = options->copyWith(SchemaField::Changes{}, std::move(copy));
            }
        }
        if (!forPlan && varnelPresent(item, "currency")) {
            const QString value = varnelTextAt(item, "currency");
            if (const auto* price = dynamic_cast<const collection::PriceSchemaField*>(working.get())) {
                if (value.isEmpty()) {
                    const std::optional<QString>& current = price->settings().prefix;
                    problem("a price field needs a currency. Leave `currency` out to keep "
                            + (current && !current->isEmpty() ? s(*current) : std::string("the current one")) + ".");
                } else {
                    working = price->copyWith(SchemaField::Changes{}, std::nullopt, value);
                }
            } else {
                problem("`currency` only applies to a price field, and " + s(field->name()) + " is a " + type + " field.");
            }
        }
        if (!forPlan && varnelPresent(item, "unit")) {
            if (const auto* number = dynamic_cast<const collection::NumberSchemaField*>(working.get()))
                working = number->copyWith(SchemaField::Changes{}, std::nullopt, varnelTextAt(item, "unit"));
            else
                problem("`unit` only applies to a number field, and " + s(field->name()) + " is a " + type + " field."
                        + (field->type() == FieldType::price ? " A price takes `currency`." : ""));
        }
        if (!forPlan && varnelPresent(item, "date_type")) {
            if (const auto* date = dynamic_cast<const collection::DateSchemaField*>(working.get()))
                working = date->copyWith(SchemaField::Changes{}, collection::dateTypeFromValue(varnelTextAt(item, "date_type")));
            else
                problem("`date_type` only applies to a date field, and " + s(field->name()) + " is a " + type + " field.");
        }
        if (!forPlan && (varnelPresent(item, "file_type") || varnelPresent(item, "multiple"))) {
            if (const auto* file = dynamic_cast<const collection::FileSchemaField*>(working.get())) {
                const std::optional<files::FileType> kind =
                    varnelPresent(item, "file_type")
                        ? std::optional<files::FileType>(files::fileTypeFromString(varnelTextAt(item, "file_type")))
                        : std::nullopt;
                const std::optional<bool> multiple = item.contains("multiple") && item["multiple"].is_boolean()
                                                         ? std::optional<bool>(item["multiple"].get<bool>())
                                                         : std::nullopt;
                working = file->copyWith(SchemaField::Changes{}, kind, multiple);
            } else {
                problem("`file_type` and `multiple` only apply to a file field, and " + s(field->name()) + " is a " + type
                        + " field.");
            }
        }
        FieldChange change = varnelFieldChange(field, working);
        if (change.changesAnything())
            changes.insert_or_assign(field->uid(), std::move(change));
        else
            changes.erase(field->uid());
    }

    // What stays.
    for (const auto& [uid, field] : removals)
        changes.erase(uid);
    std::vector<SchemaFieldPtr> kept;
    for (const SchemaFieldPtr& field : fields) {
        if (!removals.count(field->uid()))
            kept.push_back(versionOf(field));
    }
    QSet<QString> keptNames;
    for (const SchemaFieldPtr& field : kept)
        keptNames.insert(field->name().toLower());
    std::erase_if(planned, [&](const SchemaFieldPtr& f) { return existing.contains(f->uid()); });
    planned.insert(planned.begin(), kept.begin(), kept.end());

    // Additions.
    std::optional<QString> primaryName = previous ? previous->primaryName : std::nullopt;
    if (!add.empty()) {
        ParsedFieldSpecs parsed = varnelParseFieldSpecs(add, "add_fields");
        problems.insert(problems.end(), parsed.problems.begin(), parsed.problems.end());
        for (const ParsedFieldSpec& spec : parsed.specs) {
            const std::string at = "`add_fields` (\"" + s(spec.name) + "\"): ";
            if (keptNames.contains(spec.name.toLower()))
                problems.push_back(at + s(name) + " already has a field called " + s(spec.name)
                                   + ", and an existing field cannot be replaced. To change it, use `update_fields`; to "
                                     "start it over, remove it in `remove_fields` and add it under another name.");
            else if (spec.primary && forPlan)
                problems.push_back(at + "the primary field of an existing collection cannot be changed. Leave out "
                                        "`primary`.");
            else if (spec.primary)
                primaryName = spec.name;
        }
        if (problems.empty()) {
            collection::FieldKeyCache keys;
            QStringList taken;
            int nextIndex = 0;
            for (const SchemaFieldPtr& field : planned) {
                taken << field->key();
                nextIndex = std::max(nextIndex, field->index() + 1);
            }
            keys.reserve(taken);
            for (const ParsedFieldSpec& spec : parsed.specs) {
                const auto same = std::find_if(planned.begin(), planned.end(),
                                               [&](const SchemaFieldPtr& f) { return sameText(f->name(), spec.name); });
                if (same != planned.end()) {
                    // Takes the place of the proposed field it replaces; the same name
                    // (without case) gives it the same key.
                    collection::FieldKeyCache fresh;
                    *same = varnelFieldOfSpec(spec, target.uid(), (*same)->index(), fresh);
                } else {
                    planned.push_back(varnelFieldOfSpec(spec, target.uid(), nextIndex++, keys));
                }
            }
        }
    }

    // The new fields, and names given twice.
    std::vector<SchemaFieldPtr> added;
    for (const SchemaFieldPtr& field : planned) {
        if (!existing.contains(field->uid()))
            added.push_back(field);
    }
    {
        QSet<QString> seen;
        std::vector<SchemaFieldPtr> all = kept;
        all.insert(all.end(), added.begin(), added.end());
        for (const SchemaFieldPtr& field : all) {
            if (seen.contains(field->name().toLower()))
                problems.push_back("Two fields of " + s(name) + " would both be called " + s(field->name())
                                   + ". Give each a name of its own.");
            seen.insert(field->name().toLower());
        }
    }

    // The primary field.
    if (!forPlan && varnelPresent(entry, "primary_field")) {
        const QString value = varnelTextAt(entry, "primary_field");
        if (value.isEmpty())
            problems.emplace_back("`primary_field` is empty. Leave it out to keep the current primary field.");
        else
            primaryName = value;
    }
    std::optional<QString> primaryUid;
    std::optional<QString> newPrimaryName;
    if (primaryName) {
        SchemaFieldPtr chosen;
        for (const std::vector<SchemaFieldPtr>* list : {&kept, &added}) {
            for (const SchemaFieldPtr& field : *list) {
                if (!chosen && sameText(field->name(), *primaryName))
                    chosen = field;
            }
        }
        if (!chosen) {
            for (const SchemaFieldPtr& field : fields) {
                if (!chosen && !removals.count(field->uid()) && sameText(field->name(), *primaryName))
                    chosen = versionOf(field);
            }
        }
        const auto& capable = varnelPrimaryCapableTypes();
        if (!chosen)
            problems.push_back("`primary_field`: " + s(name) + " would have no field called " + s(*primaryName) + ".");
        else if (std::find(capable.begin(), capable.end(), chosen->type()) == capable.end())
            problems.push_back("`primary_field`: a " + typeName(*chosen) + " field cannot be the primary field. Use one of: "
                               + s(varnelTypeList(capable)) + " — usually the text field that names the record.");
        else if (chosen->uid() != target.primaryFieldUid().value_or(QString())) {
            primaryUid = chosen->uid();
            newPrimaryName = chosen->name();
        }
    }
    if (const SchemaFieldPtr primary = target.primaryField(); primary && removals.count(primary->uid()) && !primaryUid)
        problems.push_back(s(primary->name()) + " is the primary field of " + s(name)
                           + ". Give `primary_field` to say which field takes its place.");

    // What a fill could go through, and the rest.
    QSet<QString> fillFields;
    for (const SchemaFieldPtr& field : added) {
        if (!isPerson(field->type()))
            fillFields.insert(field->uid());
    }
    std::vector<FieldChange> changed;
    std::vector<SchemaFieldPtr> removed;
    for (const SchemaFieldPtr& field : fields) {
        if (const auto change = changes.find(field->uid()); change != changes.end()) {
            if (!change->second.removedOptions().empty() && !isPerson(field->type()))
                fillFields.insert(field->uid());
            changed.push_back(change->second);
        }
        if (removals.count(field->uid()))
            removed.push_back(field);
    }
    CollectionEdit::Make make;
    make.collectionUid = target.uid();
    make.collectionName = name;
    make.rename = rename;
    make.ruleBefore = description;
    make.rule = rule;
    if (forPlan) {
        const QString reason = varnelTextAt(entry, "reason");
        if (!reason.isEmpty())
            make.reason = reason;
    }
    make.added = std::move(added);
    make.changed = std::move(changed);
    make.removed = std::move(removed);
    make.primaryBefore = target.primaryFieldUid();
    make.primaryUid = primaryUid;
    make.primaryName = newPrimaryName;
    make.fillFields = std::move(fillFields);
    auto edit = std::make_shared<CollectionEdit>(std::move(make));
    if (problems.empty() && edit->isEmpty())
        problems.emplace_back("There is nothing to change: everything given matches the collection as it is.");
    if (!problems.empty())
        throw ToolValidationException(std::move(problems));
    return edit;
}

Future<void> VarnelEdits::countEditEffects(CollectionEditPtr edit)
{
    using namespace varnel_edits_local;
    const VarnelCollectionPorts& ports = m_ports.collections;
    auto counting = [](VarnelCollectionPorts ports, CollectionEditPtr edit) -> Future<void> {
        const QString uid = edit->collectionUid;
        if (!edit->removed.empty() && ports.countHolding) {
            QStringList removed;
            for (const SchemaFieldPtr& field : edit->removed)
                removed << field->uid();
            Future<std::map<QString, int>> holding = ports.countHolding(uid, removed);
            edit->valuesHeld = co_await holding;
        }
        if (ports.countHoldingOption) {
            for (const FieldChange& change : edit->changed) {
                for (const FieldSelectOption& option : change.removedOptions()) {
                    Future<int> holders = ports.countHoldingOption(uid, change.before()->uid(), option.uid);
                    edit->optionHolders[option.uid] = co_await holders;
                }
            }
        }
        if (edit->primaryUid && ports.countEntities) {
            Future<int> all = ports.countEntities(uid);
            const int total = co_await all;
            int held = 0;
            const bool isNew = std::any_of(edit->added.begin(), edit->added.end(),
                                           [&](const SchemaFieldPtr& f) { return f->uid() == *edit->primaryUid; });
            if (!isNew && ports.countHolding) {
                Future<std::map<QString, int>> holding = ports.countHolding(uid, QStringList{*edit->primaryUid});
                const std::map<QString, int> counts = co_await holding;
                const auto it = counts.find(*edit->primaryUid);
                held = it == counts.end() ? 0 : it->second;
            }
            edit->untitled = total - held;
        }
        edit->refillCount = 0;
        if (edit->refillable() && ports.refillPending) {
            Future<int> pending = ports.refillPending(refillTargetOf(*edit));
            edit->refillCount = co_await pending;
        }
        if (ports.holdingMisfitFiles) {
            for (const FieldChange& change : edit->changed) {
                const auto before = std::dynamic_pointer_cast<const collection::FileSchemaField>(change.before());
                const auto after = std::dynamic_pointer_cast<const collection::FileSchemaField>(change.after());
                if (!before || !after)
                    continue;
                const bool fewer = before->multiple() && !after->multiple();
                const bool otherKind = after->fileType() != before->fileType() && after->fileType() != files::FileType::other;
                if (!fewer && !otherKind)
                    continue;
                Future<QSet<QString>> misfits = ports.holdingMisfitFiles(uid, after);
                edit->misfits[before->uid()] = co_await misfits;
            }
        }
    };
    Future<void> counted = counting(ports, edit);
    try {
        co_await guarded(this, counted);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        edit->countFailed = true;
        qCWarning(lcVarnel).noquote() << "VARNEL: Counting what a change of" << edit->collectionName
                                      << "touches failed:" << QString::fromStdString(errorText(std::current_exception()));
        if (m_ports.reportError)
            m_ports.reportError(std::current_exception());
    }
}

VarnelQuestionPtr VarnelEdits::editQuestion(std::vector<CollectionEditPtr> edits, bool updateDrafts)
{
    using namespace varnel_edits_local;
    const QString names = namesOf(edits);
    int lost = 0;
    int toFill = 0;
    bool destructive = false;
    bool uncounted = false;
    for (const CollectionEditPtr& edit : edits) {
        lost += edit->valuesLost();
        toFill += edit->refillCount;
        destructive = destructive || edit->isDestructive();
        uncounted = uncounted || (edit->countFailed && edit->isDestructive());
    }
    auto question = std::make_shared<VarnelQuestion>();
    if (lost >= 1)
        question->title = pluralOf("varnel.collection.edit.confirm_destructive", lost).replace(QStringLiteral("{name}"), names);
    else if (uncounted)
        // The count failed: the change still deletes values, only how many is not known.
        question->title = textOf("varnel.collection.edit.confirm_destructive_uncounted").replace(QStringLiteral("{name}"), names);
    else
        question->title = textOf("varnel.collection.edit.confirm").replace(QStringLiteral("{}"), names);
    VarnelOption apply(textOf("varnel.collection.edit.apply"));
    apply.primary = toFill == 0;
    apply.description = textOf("varnel.collection.edit.apply_does").replace(QStringLiteral("{}"), names);
    apply.destructive = destructive && toFill == 0;
    question->options.push_back(apply);
    if (toFill > 0) {
        VarnelOption fill(pluralOf("varnel.collection.edit.apply_and_fill", toFill));
        fill.primary = true;
        fill.description = textOf("varnel.collection.edit.apply_and_fill_does");
        fill.destructive = destructive;
        question->options.push_back(fill);
    }
    question->hint = textOf("varnel.collection.edit.hint");
    question->pointerText = textOf("varnel.question.pointer_change");
    question->canSkip = true;
    question->skipLabel = textOf("varnel.collection.edit.discard");
    question->skipDoes = textOf("varnel.collection.edit.discard_does").replace(QStringLiteral("{}"), names);

    QPointer<VarnelEdits> self(this);
    std::weak_ptr<VarnelQuestion> weak = question;
    question->onReply = [self, edits, names, updateDrafts, weak](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (!self)
            return Future<VarnelAfterWords>::ready(VarnelDone{"The assistant is gone.", {}});
        if (const auto* picked = std::get_if<VarnelPicked>(&reply)) {
            const bool fill = picked->index == 1;
            QSet<QString> misfits;
            for (const CollectionEditPtr& edit : edits)
                misfits.unite(edit->misfitRecords());
            if (misfits.isEmpty()) {
                return afterWordsOf(self->applyAll(edits, updateDrafts, fill, false));
            }
            auto then = [self, edits, updateDrafts, fill](bool trim) -> Future<VarnelNext> {
                if (!self)
                    return Future<VarnelNext>::ready(VarnelDone{"The assistant is gone.", {}});
                return nextOf(self->applyAll(edits, updateDrafts, fill, trim));
            };
            VarnelQuestionPtr files = self->filesQuestion(edits, static_cast<int>(misfits.size()), then, weak.lock());
            return Future<VarnelAfterWords>::ready(VarnelFollowUp{std::move(files), {}});
        }
        for (const CollectionEditPtr& edit : edits)
            edit->status = CollectionEditStatus::rejected;
        self->m_ports.notify();
        return Future<VarnelAfterWords>::ready(
            VarnelDone{"The user discarded these proposed changes to " + s(names) + ". Nothing was changed.", edits});
    };
    const QString applyLabel = apply.label;
    const QString fillLabel = toFill > 0 ? question->options.back().label : QString();
    question->onWords = [edits, names, toFill, applyLabel, fillLabel, weak](const QString& words) -> Future<VarnelAfterWords> {
        VarnelHeard heard;
        heard.words = words;
        heard.about = QStringLiteral("the changes proposed to ") + names + QStringLiteral(", waiting to be applied");
        QStringList outlines;
        for (const CollectionEditPtr& edit : edits)
            outlines << edit->outline();
        heard.state = QStringLiteral("Nothing is changed yet. Proposed:\n") + outlines.join(QLatin1Char('\n'));
        if (toFill > 0)
            heard.state += QStringLiteral("\n\n\"") + fillLabel + QStringLiteral("\" also fills ") + QString::number(toFill)
                           + QStringLiteral(" records from the chats they came from; \"") + applyLabel
                           + QStringLiteral("\" only saves the changes: go on with `option` \"") + applyLabel
                           + QStringLiteral("\" unless they asked for the records to be filled.");
        heard.otherTools.emplace_back(
            VarnelTool::updateCollection,
            QStringLiteral("They want something more or different, here or in another collection (an entry in `edits` for "
                           "every collection it touches, with just what is new: it builds on what is proposed; only "
                           "`collection` for one that stays as it is)"));
        heard.showAgain = [weak]() -> Future<VarnelNext> {
            return Future<VarnelNext>::ready(VarnelFollowUp{weak.lock(), {}});
        };
        return Future<VarnelAfterWords>::ready(std::move(heard));
    };
    return question;
}

VarnelQuestionPtr VarnelEdits::filesQuestion(std::vector<CollectionEditPtr> edits, int misfits,
                                                  std::function<Future<VarnelNext>(bool trim)> then,
                                                  VarnelQuestionPtr confirm)
{
    QStringList fieldNames;
    for (const CollectionEditPtr& edit : edits)
        fieldNames << edit->misfitFieldNames();
    const QString fields = fieldNames.join(QStringLiteral(", "));
    auto question = std::make_shared<VarnelQuestion>();
    question->title = pluralOf("varnel.collection.edit.files_question", misfits).replace(QStringLiteral("{fields}"), fields);
    VarnelOption trim(textOf("varnel.collection.edit.files_trim"));
    trim.description = textOf("varnel.collection.edit.files_trim_does");
    trim.destructive = true;
    VarnelOption keep(textOf("varnel.collection.edit.files_keep"));
    keep.description = textOf("varnel.collection.edit.files_keep_does");
    keep.primary = true;
    question->options = {trim, keep};
    question->pointerText = textOf("varnel.question.pointer_change");
    question->canSkip = true;
    question->skipLabel = textOf("varnel.collection.edit.files_back");
    question->skipDoes = textOf("varnel.collection.edit.files_back_does");
    // The confirm card holds no reference back, so this one may own it.
    question->onReply = [then, confirm](const VarnelReply& reply) -> Future<VarnelAfterWords> {
        if (const auto* picked = std::get_if<VarnelPicked>(&reply)) {
            return varnel_edits_local::afterWordsOfNext(then(picked->index == 0));
        }
        return Future<VarnelAfterWords>::ready(VarnelFollowUp{confirm, {}});
    };
    std::weak_ptr<VarnelQuestion> weak = question;
    question->onWords = [misfits, fields, weak](const QString& words) -> Future<VarnelAfterWords> {
        VarnelHeard heard;
        heard.words = words;
        heard.about = QStringLiteral("what happens to files on ") + QString::number(misfits) + QStringLiteral(" records that ")
                      + fields + QStringLiteral(" will no longer take, before the changes are applied");
        heard.state = QStringLiteral("Nothing is changed yet. \"Remove extra files\" keeps the first file that fits on each "
                                     "record; \"Keep current files\" leaves them as they are, and only new files follow "
                                     "the new setting.");
        heard.otherTools.emplace_back(VarnelTool::updateCollection,
                                      QStringLiteral("They want the change itself different, such as leaving the file "
                                                     "setting out"));
        heard.showAgain = [weak]() -> Future<VarnelNext> {
            return Future<VarnelNext>::ready(VarnelFollowUp{weak.lock(), {}});
        };
        return Future<VarnelAfterWords>::ready(std::move(heard));
    };
    return question;
}

Future<VarnelDone> VarnelEdits::applyAll(std::vector<CollectionEditPtr> edits, bool updateDrafts, bool fill,
                                              bool trimFiles)
{
    using namespace varnel_edits_local;
    for (const CollectionEditPtr& edit : edits) {
        Future<void> applying = applyEdit(edit, trimFiles);
        co_await guarded(this, applying);
    }
    std::vector<std::string> fills;
    for (const CollectionEditPtr& edit : edits) {
        if (edit->status != CollectionEditStatus::applied || edit->refillCount <= 0)
            continue;
        if (fill && m_ports.collections.fillRecords) {
            const ConversationPtr conversation = m_ports.conversation();
            const QString conversationId = conversation ? QString::fromStdString(conversation->id) : QString();
            Future<std::string> filling = m_ports.collections.fillRecords(refillTargetOf(*edit), conversationId);
            fills.push_back(co_await guarded(this, filling));
        } else {
            std::string text = std::to_string(edit->refillCount) + " records of "
                               + s(edit->rename.value_or(edit->collectionName))
                               + " came from chats before these changes and could have "
                               + s(edit->fillNames().join(QStringLiteral(", "))) + " filled.";
            if (varnelOffers(m_ports.offered(), {VarnelTool::suggestNext, VarnelTool::fillRecords}))
                text += " Offer to fill them with " + wireName(VarnelTool::suggestNext) + ", naming how many records; call "
                        + wireName(VarnelTool::fillRecords) + " with those fields only when they say so.";
            fills.push_back(std::move(text));
        }
    }
    QSet<QString> misfits;
    bool anyApplied = false;
    for (const CollectionEditPtr& edit : edits) {
        if (edit->status == CollectionEditStatus::applied) {
            misfits.unite(edit->misfitRecords());
            anyApplied = true;
        }
    }
    std::vector<std::string> paragraphs;
    for (const CollectionEditPtr& edit : edits) {
        if (edit->status == CollectionEditStatus::applied)
            paragraphs.push_back("The user applied these changes to " + s(edit->collectionName) + ", and they are saved:\n"
                                 + s(edit->outline()));
        else
            paragraphs.push_back("The changes to " + s(edit->collectionName) + " were not saved: "
                                 + s(edit->error.value_or(QStringLiteral("something went wrong"))) + " If the user still "
                                 + "wants them, read the collection again with " + wireName(VarnelTool::inspectCollection)
                                 + " and propose them again.");
    }
    if (!misfits.isEmpty()) {
        const std::string m = std::to_string(misfits.size());
        paragraphs.push_back(trimFiles ? "On " + m + " records, files the changed file fields no longer take were removed, "
                                                     "keeping the first one that fits."
                                       : "The user chose to let " + m + " records keep files the changed file fields no "
                                                                        "longer take; only new files follow the new setting.");
    }
    paragraphs.insert(paragraphs.end(), fills.begin(), fills.end());
    if (updateDrafts && anyApplied && varnelOffers(m_ports.offered(), {VarnelTool::draftRecords}))
        paragraphs.push_back("Now set each new option on the drafts the first pass listed for it, with "
                             + wireName(VarnelTool::draftRecords) + " `updates`, and say in a line how many drafts have it.");
    std::string text;
    for (const std::string& paragraph : paragraphs)
        text += (text.empty() ? "" : "\n\n") + paragraph;
    co_return VarnelDone{std::move(text), edits};
}

Future<void> VarnelEdits::applyEdit(CollectionEditPtr edit, bool trimFiles)
{
    using namespace varnel_edits_local;
    edit->status = CollectionEditStatus::applying;
    edit->error.reset();
    m_ports.notify();
    const VarnelCollectionPorts& ports = m_ports.collections;
    const QString conflictText = textOf("varnel.collection.edit.changed_since");
    auto writing = [](VarnelCollectionPorts ports, CollectionEditPtr edit, QString conflictText) -> Future<void> {
        const std::vector<Collection> collections = ports.types ? ports.types() : std::vector<Collection>{};
        const auto current = std::find_if(collections.begin(), collections.end(),
                                          [&](const Collection& c) { return c.uid() == edit->collectionUid; });
        if (current == collections.end())
            throw EditConflict(conflictText.toStdString());
        if (edit->rule && current->description().trimmed() != edit->ruleBefore)
            throw EditConflict(conflictText.toStdString());
        if (edit->rename) {
            bool taken = current->name() != edit->collectionName;
            for (const Collection& other : collections)
                taken = taken || (other.uid() != edit->collectionUid && sameText(other.name(), *edit->rename));
            if (taken)
                throw EditConflict(conflictText.toStdString());
        }
        if (edit->primaryUid && current->primaryFieldUid() != edit->primaryBefore)
            throw EditConflict(conflictText.toStdString());
        const std::vector<SchemaFieldPtr>& fields = current->fields();
        for (const SchemaFieldPtr& removed : edit->removed) {
            const auto at = findUid(fields, removed->uid());
            if (at == fields.end() || !sameStored(*at, removed))
                throw EditConflict(conflictText.toStdString());
        }
        for (const FieldChange& change : edit->changed) {
            const auto at = findUid(fields, change.before()->uid());
            if (at == fields.end() || !sameStored(*at, change.before()))
                throw EditConflict(conflictText.toStdString());
        }
        std::vector<SchemaFieldPtr> result;
        QStringList removedUids;
        for (const SchemaFieldPtr& removed : edit->removed)
            removedUids << removed->uid();
        for (const SchemaFieldPtr& field : fields) {
            if (removedUids.contains(field->uid()))
                continue;
            const auto change = std::find_if(edit->changed.begin(), edit->changed.end(),
                                             [&](const FieldChange& c) { return c.before()->uid() == field->uid(); });
            result.push_back(change == edit->changed.end() ? field : change->after());
        }
        result.insert(result.end(), edit->added.begin(), edit->added.end());
        QSet<QString> names;
        for (const SchemaFieldPtr& field : result) {
            if (names.contains(field->name().toLower()))
                throw EditConflict(conflictText.toStdString());
            names.insert(field->name().toLower());
        }
        Collection::Changes changes;
        if (edit->rename)
            changes.name = *edit->rename;
        if (edit->rule)
            changes.description = *edit->rule;
        if (edit->primaryUid)
            changes.primaryField = std::optional<QString>(*edit->primaryUid);
        std::vector<SchemaFieldPtr> after;
        for (const FieldChange& change : edit->changed)
            after.push_back(change.after());
        if (!ports.updateCollectionSchema)
            throw StateError("Collections cannot be changed here");
        Future<Collection> written =
            ports.updateCollectionSchema(current->copyWith(changes), edit->added, removedUids, std::move(after));
        co_await written;
    };
    Future<void> written = writing(ports, edit, conflictText);
    bool saved = false;
    bool localStale = false;
    try {
        co_await guarded(this, written);
        saved = true;
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (const EditConflict& conflict) {
        edit->status = CollectionEditStatus::failed;
        edit->error = QString::fromStdString(conflict.what());
    } catch (const collection::SchemaSavedRemotelyError& error) {
        // The backend holds the change; only this device's copy is behind.
        saved = true;
        localStale = true;
        qCWarning(lcVarnel).noquote() << "VARNEL: The change of" << edit->collectionName
                                      << "is saved, but this device's copy could not be written:" << error.what();
    } catch (...) {
        edit->status = CollectionEditStatus::failed;
        qCWarning(lcVarnel).noquote() << "VARNEL: Applying the change of" << edit->collectionName
                                      << "failed:" << QString::fromStdString(errorText(std::current_exception()));
        if (m_ports.reportError)
            m_ports.reportError(std::current_exception());
    }
    if (saved) {
        edit->status = CollectionEditStatus::applied;
        if (localStale && ports.refreshCollection) {
            Future<void> refreshing = ports.refreshCollection(edit->collectionUid);
            try {
                co_await guarded(this, refreshing);
                qCInfo(lcVarnel).noquote() << "VARNEL: Read" << edit->collectionName << "again from the server";
            } catch (const async::OwnerGoneError&) {
                throw;
            } catch (...) {
                qCWarning(lcVarnel).noquote() << "VARNEL: Reading" << edit->collectionName << "again failed:"
                                              << QString::fromStdString(errorText(std::current_exception()));
            }
        }
        if (trimFiles) {
            Future<void> trimming = trimEditFiles(edit);
            co_await guarded(this, trimming);
        }
        if (edit->refillable() && ports.addFillFields) {
            QStringList blank;
            for (const QString& uid : edit->fillBlank())
                blank << uid;
            QStringList options;
            for (const auto& [uid, stale] : edit->fillStale())
                options << uid;
            blank.sort();
            async::detach(ports.addFillFields(edit->collectionUid, blank, options), "VARNEL: add fields to the fill offer");
        }
    }
    m_ports.notify();
}

Future<void> VarnelEdits::trimEditFiles(CollectionEditPtr edit)
{
    if (!m_ports.collections.trimFiles)
        co_return;
    for (const FieldChange& change : edit->changed) {
        const auto found = edit->misfits.find(change.before()->uid());
        const auto field = std::dynamic_pointer_cast<const collection::FileSchemaField>(change.after());
        if (found == edit->misfits.end() || found->second.isEmpty() || !field)
            continue;
        Future<void> trimming = m_ports.collections.trimFiles(field, found->second);
        try {
            co_await guarded(this, trimming);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            qCWarning(lcVarnel).noquote() << "VARNEL: Trimming the files of" << field->name() << "failed:"
                                          << QString::fromStdString(errorText(std::current_exception()));
            if (m_ports.reportError)
                m_ports.reportError(std::current_exception());
        }
    }
}

bool VarnelEdits::isEditExpanded(const CollectionEdit& edit, bool ofLatestPlan) const
{
    if (const auto stored = m_editExpanded.find(edit.id); stored != m_editExpanded.end())
        return stored->second;
    if (ofLatestPlan)
        return true;
    for (const auto& [uid, held] : m_edits) {
        if (held.get() == &edit)
            return true;
    }
    return false;
}

void VarnelEdits::toggleEdit(const CollectionEdit& edit, bool ofLatestPlan)
{
    m_editExpanded[edit.id] = !isEditExpanded(edit, ofLatestPlan);
    m_ports.notify();
}

Future<ToolAnswer> VarnelEdits::updateCollectionCall(std::string callId, Json args, ConversationPtr conversation)
{
    using namespace varnel_edits_local;
    const Json edits = args.contains("edits") && args["edits"].is_array() ? args["edits"] : Json::array();
    if (edits.empty())
        throw ToolValidationException({"`edits` is empty. Give one entry for each collection to change."});
    std::vector<std::string> problems;
    std::vector<CollectionEditPtr> built;
    QSet<QString> seen;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Json& entry = edits[i];
        const std::string at = "`edits[" + std::to_string(i) + "]`";
        if (!entry.is_object()) {
            problems.push_back(at + " must be an object.");
            continue;
        }
        const QString name = varnelTextAt(entry, "collection");
        const std::string label = name.isEmpty() ? at : s(name);
        if (!name.isEmpty() && seen.contains(name.toLower())) {
            problems.push_back(s(name) + ": appears more than once in `edits`. Put everything for a collection in one "
                                         "entry.");
            continue;
        }
        seen.insert(name.toLower());
        try {
            built.push_back(buildEdit(entry));
        } catch (const ToolValidationException& failed) {
            for (const std::string& problem : failed.errors())
                problems.push_back(edits.size() > 1 ? label + ": " + problem : problem);
        }
    }
    if (!problems.empty()) {
        problems.emplace_back("Nothing was proposed. Fix every problem above and call again with all of the "
                              "collections, or tell the user what you cannot do.");
        throw ToolValidationException(std::move(problems));
    }
    m_ports.setProgress(textOf("varnel.progress.updating_collection").replace(QStringLiteral("{collection}"), namesOf(built)));
    m_ports.notify();
    for (const CollectionEditPtr& edit : built) {
        Future<void> counting = countEditEffects(edit);
        co_await guarded(this, counting);
    }
    m_ports.setProgress(std::nullopt);
    bool updateDrafts = args.contains("then_update_drafts") && args["then_update_drafts"].is_boolean()
                        && args["then_update_drafts"].get<bool>();
    for (const CollectionEditPtr& edit : built) {
        auto& held = m_edits[edit->collectionUid];
        if (held && held->status == CollectionEditStatus::proposed)
            held->status = CollectionEditStatus::changesRequested;
        held = edit;
        const bool unlisted = m_ports.takeUnlistedNoted(edit->collectionUid);
        updateDrafts = updateDrafts || unlisted;
    }
    m_ports.settleHeardAbout(VarnelTool::updateCollection);
    VarnelQuestionPtr question = editQuestion(built, updateDrafts);
    co_return ToolAnswer{m_ports.ask(callId, std::move(question), conversation), built};

}

DorvikLlmTool VarnelEdits::updateCollectionTool()
{
    using namespace varnel_edits_local;
    using utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"edits", JsonSchema::array(editSchema(false), JsonSchema::ArrayFields()
                                                           .withDescription("One entry per collection to change.")
                                                           .withRequired())},
        {"then_update_drafts",
         JsonSchema(JsonParameterType::Boolean,
                    JsonSchema::Fields().withDescription("Optional. True when drafts of the first pass wait for the new "
                                                         "options, so they are set once the change is applied."))},
    };
    options.repairArguments = varnelRepairPlan;
    QPointer<VarnelEdits> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::updateCollection),
        "Propose changes to collections that already exist: rename one, edit its extraction rule, add, remove or change "
        "fields and options, or choose another primary field. Call inspect_collection on each first. Nothing is saved "
        "until the user applies it on the card this shows; their answer comes back as this call's result.",
        [self](const std::string& callId, const std::optional<Json>& arguments, const ToolPreviewCallback&,
               const ConversationPtr& conversation) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            return self->updateCollectionCall(callId, arguments.value_or(Json::object()), conversation);
        },
        std::move(options));
}

DorvikLlmTool VarnelEdits::inspectCollectionTool()
{
    using namespace varnel_edits_local;
    using utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collection", JsonSchema(JsonParameterType::String,
                                  JsonSchema::Fields().withDescription("The exact name of the collection.").withRequired())},
    };
    QPointer<VarnelEdits> self(this);
    return DorvikLlmTool(
        wireName(VarnelTool::inspectCollection),
        "Read a collection's full schema: its description (extraction rule), primary field and every field with its "
        "type, description, options and settings.",
        [self](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
               const ConversationPtr&) -> Future<ToolAnswer> {
            if (!self)
                return Future<ToolAnswer>::ready(ToolAnswer{"The assistant is gone.", {}});
            const QString wanted = arguments ? varnelTextAt(*arguments, "collection") : QString();
            const std::vector<Collection> collections =
                self->m_ports.collections.types ? self->m_ports.collections.types() : std::vector<Collection>{};
            for (const Collection& c : collections) {
                if (c.name().trimmed().toLower() != wanted.toLower() && c.uid() != wanted)
                    continue;
                self->m_ports.noteInspected(c.uid());
                Json fields = Json::array();
                for (const SchemaFieldPtr& field : c.fields()) {
                    Json f = field->toJson();
                    f.erase("uid");
                    f.erase("collection");
                    f.erase("index");
                    if (c.primaryFieldUid() == field->uid())
                        f["primary"] = true;
                    fields.push_back(std::move(f));
                }
                Json out = {{"name", s(c.name())}, {"description", s(c.description())}, {"fields", std::move(fields)}};
                return Future<ToolAnswer>::ready(ToolAnswer{out.dump(), {}});
            }
            return Future<ToolAnswer>::failed(std::make_exception_ptr(ToolErrorException(
                "Collection `" + s(wanted) + "` does not exist. Existing collections: " + s(self->m_ports.collectionNamesLine()))));
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
