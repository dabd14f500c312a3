#include "services/dorvik/agents/AgentSearchRecord.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/database/convert/FtsQuery.h"
#include "services/dorvik/agents/AgentSearchLocation.h"
#include "services/dorvik/agents/AgentSearchRecord_p.h"
#include "services/dorvik/agents/PromptAssets.h"

#include <QtCore/QRegularExpression>

namespace pellum::dorvik {

using collection::FieldType;

namespace agent_search_record_local {

using utils::JsonParameterType;
using utils::JsonSchema;

bool leftOut(FieldType type)
{
    return type == FieldType::file || type == FieldType::contact || type == FieldType::multiContact
           || type == FieldType::person || type == FieldType::multiPerson;
}

JsonSchema textSchema(std::string description, bool required)
{
    return JsonSchema(JsonParameterType::String,
                      JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
}

//! The text form of a value the model sent where a text belongs.
std::string asText(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string textOf(const Json& object, const char* key, const std::string& fallback)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? fallback : asText(*it);
}

bool isTrue(const std::optional<Json>& arguments, const char* key)
{
    if (!arguments || !arguments->is_object())
        return false;
    const auto it = arguments->find(key);
    return it != arguments->end() && it->is_boolean() && it->get<bool>();
}

Future<ToolAnswer> statusAnswer(std::shared_ptr<AgentSearchRecord::State> state, std::string tail = {})
{
    std::string text = co_await state->status();
    co_return ToolAnswer{text + tail, {}};
}

Future<ToolAnswer> setFilter(std::shared_ptr<AgentSearchRecord::State> state, std::optional<Json> arguments,
                             ToolPreviewCallback preview)
{
    showProgress(preview, *state->services.environment, "varnel.progress.finding_matches");
    const KeyedList<collection::SchemaFieldPtr>& fields = state->fields();
    std::vector<std::pair<QString, collection::FieldValuePtr>> parsed;
    if (arguments && arguments->is_object()) {
        for (const auto& [name, value] : arguments->items()) {
            if (value.is_null())
                continue;
            const QString key = QString::fromStdString(name);
            const collection::SchemaFieldPtr* field = fields.find(key);
            if (!field)
                throw ToolValidationException({"Unknown field `" + name + "`."});
            std::string error;
            try {
                collection::FieldValuePtr filter =
                    (*field)->parseLlmValue(value, QStringLiteral("filter_") + (*field)->uid(), *state->services.environment, true);
                const Json shown = filter ? filter->toLlmValue(*state->services.environment) : Json::object();
                if (!filter || (shown.is_object() && shown.empty()))
                    error = "Invalid argument(s): nothing to filter on";
                else
                    parsed.emplace_back(key, std::move(filter));
            } catch (...) {
                error = errorText(std::current_exception());
            }
            if (!error.empty())
                throw ToolValidationException({"`" + name + "`: " + error + ". Re-read the field schema and retry."});
        }
    }
    for (auto& [key, filter] : parsed) {
        const collection::FieldValuePtr* previous = state->filters.find(key);
        if (!previous)
            previous = state->dropped.find(key);
        if (previous) {
            const std::string before = writtenFilter(**previous, *state->services.environment);
            const std::string after = writtenFilter(*filter, *state->services.environment);
            if (before != after)
                state->changes.push_back(key.toStdString() + " " + before + " → " + after);
        }
        state->filters.put(key, std::move(filter));
        state->dropped.take(key);
        state->touched = true;
    }
    return statusAnswer(state);
}

Future<ToolAnswer> removeFilter(std::shared_ptr<AgentSearchRecord::State> state, std::optional<Json> arguments,
                                ToolPreviewCallback preview)
{
    showProgress(preview, *state->services.environment, "varnel.progress.broadening_search");
    if (arguments && arguments->is_object()) {
        const auto names = arguments->find("field_names");
        if (names != arguments->end() && names->is_array()) {
            for (const Json& name : *names) {
                if (!name.is_string())
                    continue;
                const QString key = QString::fromStdString(name.get<std::string>());
                if (std::optional<collection::FieldValuePtr> filter = state->filters.take(key))
                    state->dropped.put(key, std::move(*filter));
            }
        }
    }
    return statusAnswer(state);
}

Future<ToolAnswer> setTextQuery(std::shared_ptr<AgentSearchRecord::State> state, std::optional<Json> arguments,
                                ToolPreviewCallback preview)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression dateTerm(QStringLiteral("^\\d{4}-\\d{2}(-\\d{2})?$"));
    QString query;
    if (arguments && arguments->is_object()) {
        const auto it = arguments->find("query");
        if (it != arguments->end() && it->is_string())
            query = QString::fromStdString(it->get<std::string>()).trimmed();
    }
    if (query.isEmpty()) {
        showProgress(preview, *state->services.environment, "varnel.progress.clearing_text_search");
        state->textQuery.reset();
        return statusAnswer(state);
    }
    for (const QString& term : query.split(blanks, Qt::SkipEmptyParts)) {
        if (dateTerm.match(term).hasMatch())
            throw ToolValidationException({"Dates are not searched as text — set a filter on a date field instead."});
    }
    const database::FtsQuery terms = database::buildFtsQuery(query);
    if (!terms.match && terms.shortTerms.isEmpty())
        throw ToolValidationException({"`query` contains nothing searchable — use letters or digits."});
    showProgress(preview, *state->services.environment, "varnel.progress.searching_text", {{"query", query.toStdString()}});
    state->textQuery = query;
    state->touched = true;
    return statusAnswer(state, terms.match ? std::string()
                                           : std::string(" Every term is under 3 characters, so this is a plain "
                                                         "substring match rather than an indexed search."));
}

Future<ToolAnswer> finish(std::shared_ptr<AgentSearchRecord::State> state, std::optional<Json> arguments,
                          ToolPreviewCallback preview)
{
    showProgress(preview, *state->services.environment, "varnel.progress.wrapping_up");
    state->notApplied.clear();
    if (arguments && arguments->is_object()) {
        const auto list = arguments->find("not_applied");
        if (list != arguments->end() && list->is_array()) {
            for (const Json& entry : *list) {
                if (entry.is_object())
                    state->notApplied.push_back(NotApplied{textOf(entry, "criterion", ""), textOf(entry, "kind", "other"),
                                                           textOf(entry, "reason", "")});
            }
        }
    }
    state->allRecords = isTrue(arguments, "all_records");
    state->failure = isTrue(arguments, "failure");
    state->feedback.clear();
    if (arguments && arguments->is_object()) {
        const auto feedback = arguments->find("feedback");
        if (feedback != arguments->end() && !feedback->is_null())
            state->feedback = QString::fromStdString(asText(*feedback)).trimmed().toStdString();
    }
    state->finished = true;
    return Future<ToolAnswer>::ready(ToolAnswer{"Done.", {}});
}

using Run = Future<ToolAnswer> (*)(std::shared_ptr<AgentSearchRecord::State>, std::optional<Json>, ToolPreviewCallback);

DorvikLlmTool::Handler handlerOf(std::shared_ptr<AgentSearchRecord::State> state, Run run)
{
    return [state, run](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
                        const ConversationPtr&) { return run(state, arguments, preview); };
}

DorvikLlmTool finishTool(std::shared_ptr<AgentSearchRecord::State> state)
{
    std::vector<Json> kinds{"date_time", "number", "price", "location", "other"};
    const JsonSchema entry(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"criterion", textSchema("The criterion, in the user's words.", true)},
            {"kind", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withEnum(std::move(kinds)).withRequired())},
            {"reason", textSchema("Why it could not be applied.", true)},
        }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"not_applied", JsonSchema::array(entry, JsonSchema::ArrayFields().withDescription(
                                                     "Every criterion from the description that no filter or text "
                                                     "query expresses."))},
        {"all_records", JsonSchema(JsonParameterType::Boolean,
                                   JsonSchema::Fields().withDescription("True only when the description asks for every "
                                                                        "record in the collection, with no criteria at "
                                                                        "all."))},
        {"failure", JsonSchema(JsonParameterType::Boolean,
                               JsonSchema::Fields().withDescription("True only when none of the criteria could be "
                                                                    "expressed as a filter or a text query."))},
        {"feedback", textSchema("The date field and range chosen and the year assumed, and anything else the main agent "
                                "should know. The applied filters are reported for you.",
                                false)},
    };
    options.stopAfterCall = true;
    options.ignoreUnknownArguments = true;
    return DorvikLlmTool("finish", "Report what could not be applied and end the task. Call exactly once.",
                         handlerOf(std::move(state), &finish), std::move(options));
}

} // namespace agent_search_record_local

const KeyedList<collection::SchemaFieldPtr>& AgentSearchRecord::State::fields()
{
    if (!m_fields) {
        KeyedList<collection::SchemaFieldPtr> built;
        for (const bool updated : {false, true}) {
            const collection::SchemaFieldPtr time = collection::DateSchemaField::recordTime(collection, updated, *services.environment);
            built.put(time->key(), time);
        }
        for (const collection::SchemaFieldPtr& field : collection.fields()) {
            if (agent_search_record_local::leftOut(field->type()) || isPinless(*field))
                continue;
            built.put(field->key(), field);
        }
        m_fields = std::move(built);
    }
    return *m_fields;
}

int AgentSearchRecord::State::pinsOf(const collection::SchemaField& field) const
{
    const auto it = pinCounts.find(field.uid());
    return it == pinCounts.end() ? 0 : it->second;
}

bool AgentSearchRecord::State::isPinless(const collection::SchemaField& field) const
{
    return field.type() == FieldType::location && pinsOf(field) <= 0;
}

AgentSearchRecord::AgentSearchRecord(collection::Collection collection, Services services, QDateTime now,
                                     std::map<QString, int> pinCounts, int recordCount)
    : m_state(std::make_shared<State>(std::move(collection), std::move(services), std::move(now), std::move(pinCounts),
                                      recordCount))
{
    if (!m_state->services.lookups)
        throw ArgumentError("AgentSearchRecord needs the record lookups");
    if (!m_state->services.environment)
        throw ArgumentError("AgentSearchRecord needs the collection environment");
}

std::vector<DorvikLlmTool> AgentSearchRecord::tools() const
{
    using namespace agent_search_record_local;
    const std::shared_ptr<State> state = m_state;
    std::vector<DorvikLlmTool> tools;
    const KeyedList<collection::SchemaFieldPtr>& fields = state->fields();
    bool hasLocation = false;
    DorvikLlmTool::Properties filterProperties;
    std::vector<Json> keys;
    for (const auto& [key, field] : fields.entries()) {
        hasLocation = hasLocation || field->type() == FieldType::location;
        filterProperties.emplace_back(key.toStdString(), field->toJsonSchema(true).copyWith(std::nullopt, false));
        keys.emplace_back(key.toStdString());
    }
    if (hasLocation) {
        const Services& services = state->services;
        tools.push_back(AgentSearchLocation::asTool(services.dorvikService, services.locationService,
                                                    services.subAgentCache, services.environment));
    }
    DorvikLlmTool::Options filterOptions;
    filterOptions.parameters = std::move(filterProperties);
    tools.emplace_back("set_filter",
                       "Set one or more field filters. Pass field keys with their filter values; a key that is already "
                       "set is replaced.",
                       handlerOf(state, &setFilter), std::move(filterOptions));

    DorvikLlmTool::Options removeOptions;
    removeOptions.parameters = DorvikLlmTool::Properties{
        {"field_names",
         JsonSchema::array(JsonSchema(JsonParameterType::String, JsonSchema::Fields().withEnum(std::move(keys))),
                           JsonSchema::ArrayFields().withDescription("Keys of the filters to remove"))}};
    tools.emplace_back("remove_filter",
                       "Remove filters by their field keys. Removed filters are reported to the main agent.",
                       handlerOf(state, &removeFilter), std::move(removeOptions));

    DorvikLlmTool::Options textOptions;
    textOptions.parameters = DorvikLlmTool::Properties{
        {"query", textSchema("Distinctive keywords, a name or a reference. Terms of 3+ characters use the index; "
                             "shorter terms fall back to a plain substring match. Empty string clears.",
                             true)}};
    tools.emplace_back("set_text_query",
                       "Search record text — reference, text fields, multi-select options, contact and team-member "
                       "names, and attached file names — for 1–3 distinctive words; all must appear. Dates, numbers "
                       "and prices are never searched here: use a field filter. Replaces any previous text query; "
                       "pass an empty string to clear it. Returns the number of records matching the text query AND "
                       "the current filters.",
                       handlerOf(state, &setTextQuery), std::move(textOptions));
    tools.push_back(finishTool(state));
    return tools;
}

Future<std::string> AgentSearchRecord::systemPrompt()
{
    return renderPrompt(agent_templates::kSearchRecord, promptValues());
}

} // namespace pellum::dorvik
