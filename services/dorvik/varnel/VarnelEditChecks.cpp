// Changing existing collections, the checks: the schema of an edit entry as the model
// writes it, and building a proposal from it against the stored collection and the latest
// proposal for it.
#include "services/dorvik/varnel/VarnelEdits.h"
#include "services/dorvik/varnel/VarnelEdits_p.h"

#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"


namespace pellum::dorvik::varnel {

namespace varnel_edit_checks_local {

using collection::Collection;
using collection::FieldSelectOption;
using collection::FieldType;
using collection::SchemaField;
using collection::SchemaFieldPtr;
using varnel_edits_local::s;
using varnel_edits_local::sameText;

// The type as it is stored, which is also how the messages to the model spell it.
std::string typeName(const SchemaField& field)
{
    return s(collection::storedValue(field.type()));
}

// Person fields are left out of the fields a fill could go through, both when they are added and
// when they change.
bool isPerson(FieldType type)
{
    return type == FieldType::person || type == FieldType::multiPerson;
}

// The keys an entry may have outside a plan. They have to match the top-level keys
// `editSchema(false)` offers: `buildEdit` rejects whatever is not listed here, so a key added only
// to the schema would be offered and then refused.
const std::vector<std::string>& fullKeys()
{
    static const std::vector<std::string> keys{"collection",   "rename",        "extraction_rule",
                                               "rule_unchanged_because", "add_fields", "remove_fields",
                                               "primary_field", "update_fields", "start_over"};
    return keys;
}

// The same for `editSchema(true)`. `reason` exists only here; renaming, removing, the primary
// field and starting over exist only in the full list.
const std::vector<std::string>& planKeys()
{
    static const std::vector<std::string> keys{"collection", "extraction_rule", "add_fields", "update_fields", "reason"};
    return keys;
}

} // namespace varnel_edit_checks_local

// Describes one edit entry to the model in two sizes. A plan gets the reduced form, which only
// adds or rewords; the full form also renames, removes and changes settings. What is left out here
// is also refused or skipped in `buildEdit`, so a change to one mode has to be made in both
// methods and in the key lists above.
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
    // Turns a Qt list into the JSON values an enum needs, so the schema offers the very lists the
    // rest of the code works with.
    auto enumOf = [](const QStringList& values) {
        std::vector<JsonSchema::Json> out;
        for (const QString& value : values)
            out.emplace_back(value.toStdString());
        return out;
    };
    // Label and colour are both required, and the colours come from the same list `buildEdit`
    // checks against.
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
    // The properties of one `update_fields` item. Only `field` is required; each other key stands
    // for one independent change.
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
    // From here to the end of the block come the changes a plan may not make to a field.
    if (!forPlan) {
        update.emplace_back("remove_options",
                            JsonSchema::array(JsonSchema(JsonParameterType::String),
                                              JsonSchema::ArrayFields().withDescription(
                                                  "Exact labels of options to remove from a select, multi_select or status "
                                                  "field. Records holding one keep it as plain text until they are filled "
                                                  "again. A select or status field keeps at least one option.")));
        update.emplace_back("currency", text("Price only: the new currency symbol or code. Values records hold are not "
                                             "converted."));
        // An empty string means something here, a plain count, whereas an empty `currency` is
        // answered with a problem.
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

    // The top-level keys, in the order the model sees them. Additions here also belong in
    // `fullKeys()` or `planKeys()`.
    std::vector<utils::JsonSchemaProperty> keys{{"collection", text("The exact name of the collection to change.", true)}};
    if (!forPlan)
        keys.emplace_back("rename", text("A new name for the collection. Leave out to keep it."));
    keys.emplace_back("extraction_rule",
                      text("The complete new collection description, edited from the current one (or from your last "
                           "proposal). Only when what counts as a record changes, or when the user gives a standing "
                           "instruction for every new record: then edit only the \"For every new record:\" line (add it if "
                           "missing) and keep every other line. Never to mention fields. Leave out otherwise."));
    // Described as required but not marked so in the schema, since it depends on the other keys.
    // `buildEdit` enforces it by asking again when it is missing.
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
        // The types named in the text come from `varnelPrimaryCapableTypes()`, the list the chosen
        // field is checked against later, so the two cannot drift apart.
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
    // The two modes end differently: a plan has no earlier proposal to drop, but it needs a
    // sentence to show the user.
    if (!forPlan)
        keys.emplace_back("start_over", flag("Optional. True drops your last proposal for this collection and proposes "
                                             "only this call. Leave out to build on it."));
    else
        keys.emplace_back("reason",
                          text("One plain sentence on what changes for the user, shown under \"Also updating\".", true));
    return JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(std::move(keys)));
}

// Builds a proposal without storing it. The stored collection and, outside a plan, the latest open
// proposal form a working state; the entry is applied to it in the order removals, updates,
// additions, primary field. The result holds the whole difference from the stored collection, not
// just what this call added. Most problems are collected and thrown together at the end, so the
// model can correct them in one go.
CollectionEditPtr VarnelEdits::buildEdit(const Json& entry, bool forPlan) const
{
    using namespace varnel_edit_checks_local;
    // Once this holds anything, no edit is returned. Later steps may therefore go on with a
    // half-right working state just to find more problems.
    std::vector<std::string> problems;
    // Without a source of collections the list is empty, and the entry ends at the "does not
    // exist" answer below. The list must live as long as the method runs: `found` and `target`
    // point into it.
    const std::vector<Collection> collections = m_ports.collections.types ? m_ports.collections.types()
                                                                          : std::vector<Collection>{};

    // Keys outside the vocabulary of the mode.
    const std::vector<std::string>& allowed = forPlan ? planKeys() : fullKeys();
    // Looks only at the entry's own top-level keys. Keys inside `update_fields` items are handled
    // where they are read.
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
    // Thrown at once rather than collected: without a target, nothing that follows could be
    // checked.
    if (!found)
        throw ToolValidationException(
            {"Collection `" + s(wanted) + "` does not exist. Existing collections: " + s(m_ports.collectionNamesLine())});
    const Collection& target = *found;
    const QString name = target.name();
    // Refuses a collection that was not inspected, since `extraction_rule` and `description`
    // replace the whole text and must be written from the current one.
    if (!m_ports.isInspected(target.uid()))
        throw ToolValidationException({"Call " + wireName(VarnelTool::inspectCollection) + " on \"" + s(name)
                                       + "\" first, so what you change is written against what is there."});

    // The proposal this entry builds on.
    CollectionEditPtr previous;
    // Only a proposal still in the state `proposed` is built on. With `start_over` set to true, or
    // with a stored edit in another state, the entry is applied to the stored collection alone. A
    // plan entry does not look at earlier proposals at all.
    if (!forPlan) {
        const auto stored = m_edits.find(target.uid());
        const bool startOver = entry.contains("start_over") && entry["start_over"].is_boolean()
                               && entry["start_over"].get<bool>();
        if (stored != m_edits.end() && stored->second->status == CollectionEditStatus::proposed && !startOver)
            previous = stored->second;
    }
    // Trimmed once here, so that comparing it with a new rule and keeping it as `ruleBefore` use
    // the same text.
    const QString description = target.description().trimmed();

    // Rename.
    std::optional<QString> rename = previous ? previous->rename : std::nullopt;
    if (!forPlan && varnelPresent(entry, "rename")) {
        // Giving the stored name again takes back a rename proposed earlier. The collection itself
        // is not counted as taken, so changing only the case of its own name works: "orders" can
        // become "Orders".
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
        // As with the name, repeating the stored description withdraws a rule proposed earlier,
        // while leaving the key out keeps that proposal.
        const QString value = varnelTextAt(entry, "extraction_rule");
        if (value.isEmpty())
            problems.emplace_back("`extraction_rule` is empty. Leave it out to keep the current description.");
        else if (value == description)
            rule.reset();
        else {
            // Set before the check and left set if the check fails, which has no effect because
            // the problem prevents an edit from being returned.
            rule = value;
            const std::string problem = varnelRuleProblem(value, !target.description().contains(QLatin1String("Add when:")));
            if (!problem.empty())
                problems.push_back(problem);
        }
    }

    // Whether the record itself changes: asked before any field change is proposed.
    const Json emptyList = Json::array();
    // The return type is spelled out to return a reference; a plain lambda would copy the list. A
    // key that is missing or not an array counts as an empty list.
    auto listAt = [&](const char* key) -> const Json& {
        return entry.contains(key) && entry[key].is_array() ? entry[key] : emptyList;
    };
    const Json& add = listAt("add_fields");
    const Json& remove = forPlan ? emptyList : listAt("remove_fields");
    const Json& update = listAt("update_fields");
    // True when the entry adds, removes or rewords fields or options. Renaming a field or changing
    // its currency, unit, date type or file settings does not count, so those go through without a
    // word about the rule.
    bool touches = !add.empty() || !remove.empty();
    for (const Json& item : update) {
        touches = touches
                  || (item.is_object()
                      && (varnelPresent(item, "description") || varnelPresent(item, "add_options")
                          || varnelPresent(item, "remove_options")));
    }
    // Asked only while nothing else is wrong, and thrown alone, so the model decides about the
    // rule before its field changes are looked at. The answer is not kept: the next call that
    // touches fields without a rule needs a reason again, even when it builds on the same
    // proposal.
    if (!forPlan && problems.empty() && touches && !varnelPresent(entry, "extraction_rule")
        && varnelTextAt(entry, "rule_unchanged_because").isEmpty()) {
        // Shows the proposed rule if there is one, as that is the text a further edit has to start
        // from.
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
    // Starts as stored fields plus the ones proposed earlier. The stored ones are replaced by
    // their final versions further down, before anything is added.
    std::vector<SchemaFieldPtr> planned = fields;
    if (previous)
        planned.insert(planned.end(), previous->added.begin(), previous->added.end());
    // The uids of the stored fields. This is how the rest of the method tells a stored field from
    // a proposed one, which a name could not do after a rename.
    QSet<QString> existing;
    for (const SchemaFieldPtr& field : fields)
        existing.insert(field->uid());
    // Both maps are keyed by the uid of the stored field and start with what the earlier proposal
    // changed and removed, so this entry adds to them or overrides them.
    std::map<QString, FieldChange> changes;
    std::map<QString, SchemaFieldPtr> removals;
    if (previous) {
        for (const FieldChange& change : previous->changed)
            changes.insert_or_assign(change.before()->uid(), change);
        for (const SchemaFieldPtr& field : previous->removed)
            removals[field->uid()] = field;
    }
    // The field as proposed so far, or as stored if nothing changed. It reads `changes` at the
    // time of the call, so it also sees updates made further down.
    auto versionOf = [&](const SchemaFieldPtr& field) {
        const auto change = changes.find(field->uid());
        return change == changes.end() ? field : change->second.after();
    };
    // The names as they stood before this entry, and not refreshed while it is applied. That lets
    // one entry swap two names: after "Client" becomes "Owner", the item for "Owner" still finds
    // the field that had that name at the start.
    std::vector<std::pair<SchemaFieldPtr, QString>> currentNames;
    QStringList listed;
    for (const SchemaFieldPtr& field : fields) {
        if (removals.count(field->uid()))
            continue;
        currentNames.emplace_back(field, versionOf(field)->name());
        listed << currentNames.back().second;
    }
    // Used in messages only. Fields the earlier proposal removed are not in it, and neither are
    // proposed additions.
    const std::string fieldsList = s(listed.join(QStringLiteral(", ")));
    // Finds a stored field by name, and returns null for proposed additions. The current names are
    // tried first: if "Client" was renamed to "Owner" and "Status" to "Client", then "Client"
    // means the former "Status".
    auto fieldCalled = [&](const QString& text) -> SchemaFieldPtr {
        for (const auto& [field, current] : currentNames) {
            if (sameText(current, text))
                return field;
        }
        // Falls back to the stored names, so a renamed field is still found under its old one.
        // This also finds fields already removed, which lets an update say that the field is being
        // removed rather than that it does not exist.
        for (const SchemaFieldPtr& field : fields) {
            if (sameText(field->name(), text))
                return field;
        }
        return nullptr;
    };

    // Removals.
    for (std::size_t i = 0; i < remove.size(); ++i) {
        // An item that is not a string becomes an empty name and, unless a field has such a name,
        // is reported with its position.
        const QString text = remove[i].is_string() ? QString::fromStdString(remove[i].get<std::string>()).trimmed() : QString();
        if (const SchemaFieldPtr field = fieldCalled(text)) {
            // Removing a field twice has no further effect, since the map holds it once by its
            // uid.
            removals[field->uid()] = field;
            continue;
        }
        // No stored field has the name, so it may be one that was only proposed. That one is
        // dropped from the working list and does not show up as a removal, because no record holds
        // values in it.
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
    // Fields already updated by this entry, by uid, so that listing a field once under its old and
    // once under its new name is still noticed.
    QSet<QString> handled;
    for (std::size_t i = 0; i < update.size(); ++i) {
        const Json& item = update[i];
        const std::string at = "`update_fields[" + std::to_string(i) + "]`";
        if (!item.is_object()) {
            problems.push_back(at + " must be an object.");
            continue;
        }
        const QString targetName = varnelTextAt(item, "field");
        // Names the item by position and by the field name given, so the model can find it among
        // several.
        const std::string loc = at + " (\"" + s(targetName) + "\")";
        auto problem = [&](const std::string& text) { problems.push_back(loc + ": " + text); };
        const SchemaFieldPtr field = fieldCalled(targetName);
        if (!field) {
            problem(s(name) + " has no field called " + s(targetName) + ". Its fields: " + fieldsList + ".");
            continue;
        }
        // Covers removals from this entry and from the earlier proposal alike.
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
        // Each change below replaces `working` with a changed copy, so several changes in one item
        // add up, on top of what was proposed before. The stored field stays untouched for the
        // comparison at the end.
        SchemaFieldPtr working = versionOf(field);
        const std::string type = typeName(*field);
        if (!forPlan && varnelPresent(item, "rename")) {
            const QString value = varnelTextAt(item, "rename");
            // The new name is not compared with other fields here: whether two fields clash is
            // only known once all items are applied, and is checked after the additions.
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
        // The key check at the top does not look inside items, so plan mode is kept here, by
        // treating the list as empty.
        const Json& removeOptions = !forPlan && item.contains("remove_options") && item["remove_options"].is_array()
                                        ? item["remove_options"]
                                        : emptyList;
        if (!addOptions.empty() || !removeOptions.empty()) {
            // Points into `working` and is good only until `working` is assigned again at the end
            // of this block.
            const auto* options = dynamic_cast<const collection::OptionsSchemaField*>(working.get());
            if (!varnelHasOptions(field->type()) || !options) {
                problem("only select, multi_select and status fields have options, and " + s(field->name()) + " is a "
                        + type + " field.");
            } else {
                // The options as proposed so far. Say New, Paid and Sent are stored, and an
                // earlier proposal removed Paid and added Late: this list is New, Sent, Late,
                // while `stored` below still has the first three.
                std::vector<FieldSelectOption> copy = options->options();
                QStringList workingLabels;
                // Taken before any removal, so the messages list the options the entry started
                // from.
                for (const FieldSelectOption& option : copy)
                    workingLabels << option.label;
                const std::vector<FieldSelectOption>& stored = varnelOptionsOf(*field);
                // Kept apart from the list itself, in lower case, so that an option named in both
                // lists is noticed after it has been taken out.
                QSet<QString> removedLabels;
                for (std::size_t j = 0; j < removeOptions.size(); ++j) {
                    const QString label = removeOptions[j].is_string()
                                              ? QString::fromStdString(removeOptions[j].get<std::string>()).trimmed()
                                              : QString();
                    // Recorded even when no such option is found, so adding the same label still
                    // gets the answer about being in both lists.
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
                    // An item that is not an object has neither value and ends here too. The
                    // colour must match the list exactly.
                    if (label.isEmpty() || !varnelOptionColours().contains(colour)) {
                        problem("`add_options[" + std::to_string(j) + "]` needs a `label` and a `color` from: " + colours
                                + ".");
                        continue;
                    }
                    auto labelled = [&](const FieldSelectOption& o) { return sameText(o.label, label); };
                    // Looked up in the stored options, not the working ones, to tell a stored
                    // option from one that was only proposed.
                    const auto storedHit = std::find_if(stored.begin(), stored.end(), labelled);
                    if (removedLabels.contains(label.toLower())) {
                        problem("\"" + s(label)
                                + "\" is in both `add_options` and `remove_options`. To keep it, leave it out of both. An "
                                  "option cannot be renamed: to change its wording, remove it and add the new label; "
                                  "records holding the old one keep it until they are filled again.");
                    } else if (std::any_of(copy.begin(), copy.end(), labelled)) {
                        // Only a stored option is reported. Repeating one from the earlier
                        // proposal, Late in the example, is accepted and changes nothing.
                        if (storedHit != stored.end())
                            problem(s(field->name()) + " already has the option \"" + s(label) + "\".");
                    } else if (storedHit != stored.end()) {
                        // The option is stored but was removed by the earlier proposal, so adding
                        // it takes the removal back. It returns as stored, at its old place, and
                        // the colour given is not used. Paid has place 1, which turns New, Sent,
                        // Late into New, Paid, Sent, Late. The minimum keeps the position inside a
                        // list that has become shorter.
                        const std::size_t place = static_cast<std::size_t>(storedHit - stored.begin());
                        copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(std::min(place, copy.size())), *storedHit);
                    } else {
                        copy.push_back(FieldSelectOption::create(colour, label, label));
                    }
                }
                // Checked after the additions, so every option can be swapped for new ones in one
                // entry. Only a multi_select may end up without options.
                if (copy.empty() && field->type() != FieldType::multiSelect)
                    problem("a " + type + " field keeps at least one option. Add the one that replaces them in the same "
                                          "entry.");
                working = options->copyWith(SchemaField::Changes{}, std::move(copy));
            }
        }
        if (!forPlan && varnelPresent(item, "currency")) {
            const QString value = varnelTextAt(item, "currency");
            // The type is tested on the working copy. The description and option steps above keep
            // the kind of field, so the answer is the same as for the stored one.
            if (const auto* price = dynamic_cast<const collection::PriceSchemaField*>(working.get())) {
                if (value.isEmpty()) {
                    // Only for the message: it names the currency to keep when the field has one.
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
            // The text is passed on even when empty, as that stands for a plain count.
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
                // Each of the two settings is passed only if the entry gives it, so changing one
                // does not need the other. A `multiple` that is not a boolean is treated as not
                // given.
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
        // Compared with the stored field, not with the earlier proposal. If that proposal renamed
        // "Client" to "Customer" and this item renames it back, nothing differs any more and the
        // field drops out of the changes.
        FieldChange change = varnelFieldChange(field, working);
        if (change.changesAnything())
            changes.insert_or_assign(field->uid(), std::move(change));
        else
            changes.erase(field->uid());
    }

    // What stays.
    for (const auto& [uid, field] : removals)
        changes.erase(uid);
    // The stored fields that remain, in stored order and in their final versions. Changes to
    // removed fields were dropped just before, so a field is not listed as both changed and
    // removed.
    std::vector<SchemaFieldPtr> kept;
    for (const SchemaFieldPtr& field : fields) {
        if (!removals.count(field->uid()))
            kept.push_back(versionOf(field));
    }
    // The final names, so after "Client" was renamed a new field may be called "Client".
    QSet<QString> keptNames;
    for (const SchemaFieldPtr& field : kept)
        keptNames.insert(field->name().toLower());
    // Swaps the stored fields for their final versions in front of the proposed ones. Without
    // this, the keys and indexes handed out below would also count removed fields.
    std::erase_if(planned, [&](const SchemaFieldPtr& f) { return existing.contains(f->uid()); });
    planned.insert(planned.begin(), kept.begin(), kept.end());

    // Additions.
    std::optional<QString> primaryName = previous ? previous->primaryName : std::nullopt;
    if (!add.empty()) {
        // The parser reports its own problems, and the specs it did return are still checked here,
        // so both kinds reach the model together.
        ParsedFieldSpecs parsed = varnelParseFieldSpecs(add, "add_fields");
        problems.insert(problems.end(), parsed.problems.begin(), parsed.problems.end());
        for (const ParsedFieldSpec& spec : parsed.specs) {
            const std::string at = "`add_fields` (\"" + s(spec.name) + "\"): ";
            // Looks at the remaining stored fields only. A name that belongs to a proposed
            // addition is allowed and replaces that addition below.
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
        // Fields are built only while nothing is wrong in the whole entry, so from here on no spec
        // has the name of a remaining stored field.
        if (problems.empty()) {
            collection::FieldKeyCache keys;
            QStringList taken;
            // One past the highest index in use, not the number of fields: with indexes 0, 1 and 4
            // the next new field gets 5 and the one after it 6.
            int nextIndex = 0;
            for (const SchemaFieldPtr& field : planned) {
                taken << field->key();
                nextIndex = std::max(nextIndex, field->index() + 1);
            }
            // Has to come before the first new field is built, so that its key is chosen with the
            // keys in use already known.
            keys.reserve(taken);
            for (const ParsedFieldSpec& spec : parsed.specs) {
                // A match can only be a proposed field here, as the names of remaining stored
                // fields were refused above. The replacement takes over its index and so its
                // place.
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
    // What is not stored is new: additions from the earlier proposal and from this entry, in that
    // order, except that a replaced one keeps its place.
    for (const SchemaFieldPtr& field : planned) {
        if (!existing.contains(field->uid()))
            added.push_back(field);
    }
    {
        // Catches what the check on `add_fields` cannot: two stored fields renamed to the same
        // name, or a stored field renamed to the name of an earlier addition. Names differing only
        // in case count as the same.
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
        // Comes last and so wins over a `primary` mark in `add_fields`, which in turn wins over
        // the choice in the earlier proposal.
        const QString value = varnelTextAt(entry, "primary_field");
        if (value.isEmpty())
            problems.emplace_back("`primary_field` is empty. Leave it out to keep the current primary field.");
        else
            primaryName = value;
    }
    // Both stay empty unless the primary field really changes. The choice is carried from proposal
    // to proposal by name and turned into a uid anew each time.
    std::optional<QString> primaryUid;
    std::optional<QString> newPrimaryName;
    if (primaryName) {
        SchemaFieldPtr chosen;
        // Remaining stored fields go before additions, and the first match is kept.
        for (const std::vector<SchemaFieldPtr>* list : {&kept, &added}) {
            for (const SchemaFieldPtr& field : *list) {
                if (!chosen && sameText(field->name(), *primaryName))
                    chosen = field;
            }
        }
        if (!chosen) {
            // Second try with the stored names, so a field renamed here or earlier can still be
            // given by its old name. Removed fields are skipped, as they cannot become primary.
            for (const SchemaFieldPtr& field : fields) {
                if (!chosen && !removals.count(field->uid()) && sameText(field->name(), *primaryName))
                    chosen = versionOf(field);
            }
        }
        const auto& capable = varnelPrimaryCapableTypes();
        // Tested on the final version of the field, and only one of these outcomes applies.
        if (!chosen)
            problems.push_back("`primary_field`: " + s(name) + " would have no field called " + s(*primaryName) + ".");
        else if (std::find(capable.begin(), capable.end(), chosen->type()) == capable.end())
            problems.push_back("`primary_field`: a " + typeName(*chosen) + " field cannot be the primary field. Use one of: "
                               + s(varnelTypeList(capable)) + " — usually the text field that names the record.");
        else if (chosen->uid() != target.primaryFieldUid().value_or(QString())) {
            // Reached only if the field is not the primary one already. Naming the current primary
            // field is no error and takes back another choice proposed earlier.
            primaryUid = chosen->uid();
            newPrimaryName = chosen->name();
        }
    }
    // A removed primary field needs a successor that passed the checks above. A rejected choice
    // leaves `primaryUid` empty, so this is then reported as well.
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
    // Goes through the stored fields rather than the maps, so changes and removals are listed in
    // the collection's order and not sorted by uid.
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
    // Uid and name are those of the stored collection; a new name travels separately in `rename`.
    make.collectionUid = target.uid();
    make.collectionName = name;
    make.rename = rename;
    make.ruleBefore = description;
    make.rule = rule;
    if (forPlan) {
        // Set only when there is text. A plan entry without a reason is not turned away here.
        const QString reason = varnelTextAt(entry, "reason");
        if (!reason.isEmpty())
            make.reason = reason;
    }
    make.added = std::move(added);
    make.changed = std::move(changed);
    make.removed = std::move(removed);
    // The primary field before the edit, next to the new one, so the edit can be understood
    // without the collection at hand.
    make.primaryBefore = target.primaryFieldUid();
    make.primaryUid = primaryUid;
    make.primaryName = newPrimaryName;
    make.fillFields = std::move(fillFields);
    auto edit = std::make_shared<CollectionEdit>(std::move(make));
    // Asked only if nothing else is wrong. It is also the answer when an entry takes back all that
    // the earlier proposal had changed.
    if (problems.empty() && edit->isEmpty())
        problems.emplace_back("There is nothing to change: everything given matches the collection as it is.");
    if (!problems.empty())
        throw ToolValidationException(std::move(problems));
    return edit;
}

} // namespace pellum::dorvik::varnel
