// The texts of the record search: the status its tools answer, the report and the
// not-searched report of the tool, the found records and the prompt's values.
#include "services/dorvik/agents/AgentSearchRecord.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/dorvik/agents/AgentSearchRecord_p.h"
#include "services/dorvik/agents/RecordLookups.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace pellum::dorvik {

using collection::FieldType;

namespace agent_search_record_report_local {

// Puts the separator between parts and not after the last one, so {"a", "b"} with "; " gives "a;
// b", one part comes back unchanged and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string lines(const std::vector<std::string>& parts)
{
    return joined(parts, "\n");
}

//! \a text trimmed and cut to \a limit characters: back to its last blank when that lies
//! past half the limit, never inside a surrogate pair, then "…"; none when blank.
std::optional<QString> capped(const QString& text, int limit)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.size() <= limit)
        return trimmed;
    // The limit counts UTF-16 units. With a limit of 200 and the first half of a pair at index
    // 199, the cut keeps 199 units, because half a pair is not a valid character.
    int end = limit;
    if (trimmed.at(end - 1).isHighSurrogate())
        --end;
    QString cut = trimmed.left(end);
    // With a limit of 200, a last blank at 150 cuts the text there, while one at 80 is ignored and
    // the full 200 units stay, so that one long word cannot cost more than half of the text. The
    // ellipsis is added on top of the limit.
    const int blank = cut.lastIndexOf(QLatin1Char(' '));
    if (blank > limit / 2)
        cut = cut.left(blank);
    return cut + QStringLiteral("…");
}

//! Two decimals for an amount with a fractional part, none for a whole one.
std::string amountText(double amount)
{
    // A whole amount equals its own floor, so 12.0 reads "12" and 12.5 reads "12.50". The test
    // runs before rounding, which is why 12.999 reads "13.00" and not "13".
    if (amount == std::floor(amount))
        return QString::number(amount, 'f', 0).toStdString();
    return QString::number(amount, 'f', 2).toStdString();
}

// Prices and numbers are formatted here through amountText, so both follow the same rule for
// decimals; other values use their own display text. None means there is nothing to show, and
// renderRecord then skips the value.
std::optional<std::string> shownValue(const collection::FieldValue& value,
                                      const collection::CollectionEnvironment& environment)
{
    if (const auto* price = dynamic_cast<const collection::PriceValue*>(&value))
        return price->currency().toStdString() + " " + amountText(price->amount());
    if (const auto* number = dynamic_cast<const collection::NumberFieldValue*>(&value)) {
        std::string text = amountText(number->number());
        // The suffix belongs to the field's settings and not to the value, hence the second cast.
        // With the suffix " km " the number 12.5 reads "12.50 km"; a blank suffix, or a field of
        // another class, leaves the bare number.
        if (const auto* field = dynamic_cast<const collection::NumberSchemaField*>(value.field().get())) {
            const std::optional<QString>& suffix = field->settings().suffix;
            if (suffix && !suffix->trimmed().isEmpty())
                text += " " + suffix->trimmed().toStdString();
        }
        return text;
    }
    // The cap keeps one long text value from filling the answer, since a record's values share a
    // line.
    if (const std::optional<QString> display = capped(value.display(environment), 200))
        return display->toStdString();
    return std::nullopt;
}

std::string records(int count)
{
    return count == 1 ? "record" : "records";
}

} // namespace agent_search_record_report_local

// Applied and dropped filters are both written through this function, so the same filter reads the
// same in the status and in the reports.
std::string writtenFilter(const collection::FieldValue& filter, const collection::CollectionEnvironment& environment)
{
    return filter.toLlmValue(environment).dump();
}

// This and isLocationFilter have the plain function signature that hasFilterOf takes as its
// argument, so a change to one signature has to be made in all three.
bool isDateFilter(const collection::FieldValue& filter)
{
    return dynamic_cast<const collection::DateFieldFilter*>(&filter) != nullptr;
}

bool isLocationFilter(const collection::FieldValue& filter)
{
    return dynamic_cast<const collection::LocationFieldFilter*>(&filter) != nullptr;
}

// notSearchedReason depends on this list: dropping a filter on one of these four types stops the
// search from being shown, while dropping one on another type is only reported in the audit.
bool isStatedKind(const collection::SchemaField& field)
{
    const FieldType type = field.type();
    return type == FieldType::date || type == FieldType::number || type == FieldType::price
           || type == FieldType::location;
}

// Date fields are asked first because the stored type name does not say whether a time belongs to
// the date. Every date type other than `date` reads as "date and time".
std::string fieldKindText(const collection::SchemaField& field)
{
    if (const auto* date = dynamic_cast<const collection::DateSchemaField*>(&field))
        return date->dateType() == collection::DateType::date ? "date only" : "date and time";
    return collection::storedValue(field.type()).replace(QLatin1Char('_'), QLatin1Char(' ')).toStdString();
}

// The keys are left out and the order of first use is kept. Both the count in status and the final
// search take their filters from here, so they work on the same list.
std::vector<collection::FieldValuePtr> AgentSearchRecord::State::filterValues() const
{
    std::vector<collection::FieldValuePtr> values;
    for (const auto& entry : filters.entries())
        values.push_back(entry.second);
    return values;
}

// Status and report share this list, and both take an empty result to mean that neither a filter
// nor a text query is set. A new kind of criterion therefore has to be added here too, or the
// texts would claim that nothing was applied.
std::vector<std::string> AgentSearchRecord::State::applied() const
{
    std::vector<std::string> out;
    for (const auto& [key, filter] : filters.entries())
        out.push_back(key.toStdString() + " " + writtenFilter(*filter, *services.environment));
    if (textQuery)
        out.push_back("text \"" + textQuery->toStdString() + "\"");
    return out;
}

// Stops at the first filter that matches and answers false for an empty list. The stored pointers
// are dereferenced unchecked, so a null filter must not be put into the list.
bool AgentSearchRecord::State::hasFilterOf(bool (*kind)(const collection::FieldValue&)) const
{
    for (const auto& entry : filters.entries()) {
        if (kind(*entry.second))
            return true;
    }
    return false;
}

Future<std::string> AgentSearchRecord::State::status()
{
    using namespace agent_search_record_report_local;
    // Everything the call changes is in place before this first wait.
    const std::vector<std::string> shown = applied();
    // The name, the date flag and the applied list are copied before the count is awaited, and the
    // text afterwards uses only these copies. The sentence and the number thus describe the same
    // filters, even if another call changes the state during the wait.
    const std::string name = collection.name().toStdString();
    const bool dated = hasFilterOf(&isDateFilter);
    const int count = co_await services.lookups->countRecords(collection, filterValues(), textQuery);
    std::string text = shown.empty() ? "Nothing applied yet — that is every record in " + name + "."
                                     : "Applied: " + joined(shown, "; ") + ".";
    if (dated)
        text += " Date bounds are inclusive, in the timezone under TODAY.";
    text += " " + std::to_string(count) + " matching records in " + name + ".";
    // The advice needs at least one criterion: an empty collection with nothing applied also
    // counts 0, but then there is no filter to check.
    if (count == 0 && !shown.empty())
        text += " Zero matches: check each filter against the description — the field, the range order, the "
                "currency. The year comes from TODAY unless the user gave one; never shift it to find matches. Only "
                "names, references, keywords and select or status values may move to set_text_query. A place "
                "searched as text may be tried as another spelling or a shorter word, never dropped. A stated date, "
                "number, price or location filter stays as it is — then 0 is the answer.";
    co_return text;
}

// The checks run from the most specific reason to the most general, and the first hit wins. A
// dropped date filter stops the search even when a text query and other filters are still in
// place. The number of matches plays no part.
std::optional<std::string> AgentSearchRecord::State::notSearchedReason() const
{
    for (const auto& entry : dropped.entries()) {
        if (isStatedKind(*entry.second->field()))
            return "a date, number, price or location filter was dropped to find matches";
    }
    // The kinds are compared as text, so these literals have to match what is stored in
    // `NotApplied::kind`. A criterion of another kind does not stop the search here; it is only
    // listed in the audit.
    for (const NotApplied& entry : notApplied) {
        if (entry.kind == "date_time" || entry.kind == "number" || entry.kind == "price" || entry.kind == "location")
            return "a stated date, number, price or location could not be applied";
    }
    // A search without filter or text passes only when all records were asked for, nothing was
    // touched and nothing was left unapplied. With `allRecords` set and one unapplied criterion,
    // the result would be every record although the user had asked for fewer, so a reason is
    // returned.
    if (!filters.empty() || textQuery || (allRecords && !touched && notApplied.empty()))
        return std::nullopt;
    return failure ? "none of the criteria could be expressed" : "no filter or text query was applied";
}

// Each group adds a line only when it has entries, so a search that went straight through yields
// an empty list and adds nothing to the reports.
std::vector<std::string> AgentSearchRecord::State::audit() const
{
    using namespace agent_search_record_report_local;
    std::vector<std::string> out;
    if (!changes.empty())
        out.push_back("Changed while searching: " + joined(changes, "; ") + ".");
    if (!dropped.empty()) {
        std::vector<std::string> parts;
        // `dropped` holds the complete filter values, so the line can state the bounds or options
        // that were given up and not just the field key.
        for (const auto& [key, filter] : dropped.entries())
            parts.push_back(key.toStdString() + " " + writtenFilter(*filter, *services.environment));
        out.push_back("Dropped while searching: " + joined(parts, "; ") + ".");
    }
    if (!notApplied.empty()) {
        std::vector<std::string> parts;
        for (const NotApplied& entry : notApplied)
            parts.push_back(entry.criterion + " (" + entry.reason + ")");
        out.push_back("Not applied: " + joined(parts, "; ") + ".");
    }
    return out;
}

// The count and id come from the search, but the criteria come from this state, so the search must
// have been created from the same filters and text query. Call it only after notSearchedReason has
// returned none.
std::string AgentSearchRecord::State::report(const RecordSearch& search,
                                             const std::vector<collection::Record>& shown) const
{
    using namespace agent_search_record_report_local;
    const std::string name = collection.name().toStdString();
    const int count = search.count();
    std::vector<std::string> out;
    out.push_back("Searched " + name + ": " + std::to_string(count) + " matching " + records(count) + " (search_id `"
                  + search.id() + "`).");
    const std::vector<std::string> criteria = applied();
    // An empty list can only mean that every record was asked for, because notSearchedReason holds
    // back the other searches without criteria.
    out.push_back(criteria.empty() ? std::string("Applied: nothing — every record, as asked.")
                                   : "Applied: " + joined(criteria, "; ") + ".");
    if (hasFilterOf(&isDateFilter))
        out.push_back("Date bounds are inclusive and in the user's local time.");
    for (std::string& line : audit())
        out.push_back(std::move(line));
    if (!shown.empty()) {
        // The label is derived from the filters alone and the records are printed in the order
        // they arrive. If the order of the sample changes, this wording has to change with it.
        const std::string order = hasFilterOf(&isLocationFilter) ? "nearest first" : "newest first";
        out.push_back("Matches (" + order + "), showing " + std::to_string(shown.size()) + " of "
                      + std::to_string(count)
                      + ". The user already sees these on a card: work from them to answer what was asked and to "
                        "resolve a record_uid, but never re-list or enumerate them in your reply.");
        // The flag is collected over the whole list so that the explanation of drafts appears once
        // after the records, however many drafts there are.
        bool drafts = false;
        for (const collection::Record& record : shown) {
            out.push_back(renderRecord(collection, record, *services.environment));
            drafts = drafts || !record.data().reviewed;
        }
        if (drafts)
            out.push_back("A DRAFT is the user's own record that has not been checked yet. Update it with its "
                          "record_uid rather than drafting a duplicate.");
        // With 45 matches and 20 shown, this reports the other 25. It is left out when the sample
        // already covers the count.
        if (static_cast<int>(shown.size()) < count)
            out.push_back("The other " + std::to_string(count - static_cast<int>(shown.size()))
                          + " are on the card the user sees. Don't list or total beyond these as if they were all.");
    }
    if (!feedback.empty())
        out.push_back("Search agent notes: " + feedback);
    return lines(out);
}

// Not const, because fields() builds its list on first use and keeps it in the state.
std::string AgentSearchRecord::State::notSearchedReport(const std::string& reason)
{
    using namespace agent_search_record_report_local;
    const std::string name = collection.name().toStdString();
    std::vector<std::string> out;
    out.push_back("Nothing was searched in " + name + ", and no results were shown to the user: " + reason + ".");
    for (std::string& line : audit())
        out.push_back(std::move(line));
    // Listing the keys with their kinds lets the assistant explain what the collection can be
    // filtered by, not only that the search failed.
    std::vector<std::string> searchable;
    for (const auto& [key, field] : fields().entries())
        searchable.push_back(key.toStdString() + " (" + fieldKindText(*field) + ")");
    out.push_back("Filterable fields in " + name + ": " + joined(searchable, ", ") + ".");
    if (!feedback.empty())
        out.push_back("Search agent notes: " + feedback);
    out.push_back("Tell the user what couldn't be searched. Don't retry with the same instructions.");
    return lines(out);
}

std::string AgentSearchRecord::renderRecord(const collection::Collection& collection, const collection::Record& record,
                                            const collection::CollectionEnvironment& environment)
{
    using namespace agent_search_record_report_local;
    const std::optional<QString>& primary = collection.primaryFieldUid();
    std::optional<std::string> title;
    std::vector<std::string> others;
    // Values without display text are skipped before the primary check, so a blank primary value
    // does not take the title. Once a title is set, further values of the primary field are
    // dropped and do not appear among the others.
    for (const collection::FieldValuePtr& value : record.values()) {
        const std::optional<std::string> shown = shownValue(*value, environment);
        if (!shown)
            continue;
        if (primary && value->fieldUid() == *primary) {
            if (!title)
                title = shown;
            continue;
        }
        others.push_back(value->field()->name().toStdString() + ": " + *shown);
    }
    const collection::Record::Make& data = record.data();
    // The title falls back from the primary field to the reference, then to the sequence number (7
    // gives "#7") and last to "untitled". An empty reference counts as missing.
    if (!title && data.reference && !data.reference->isEmpty())
        title = data.reference->toStdString();
    if (!title && data.seqNo)
        title = "#" + std::to_string(*data.seqNo);
    std::string line = "- \"" + title.value_or("untitled") + "\" — record_uid `" + record.uid().toStdString() + "`";
    if (!data.reviewed)
        line += " · DRAFT, waiting to be checked";
    // The time point is reduced to milliseconds because QDateTime is built from those, and it is
    // then shown in the local time zone of the running process, to the minute.
    if (data.createdAt) {
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(data.createdAt->time_since_epoch()).count());
        line += " · created " + created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    }
    // The line break and indent are part of the returned string, so one record may take two lines
    // although the report adds it as a single entry.
    if (!others.empty())
        line += "\n  " + joined(others, " · ");
    return line;
}

PromptValues AgentSearchRecord::promptValues() const
{
    using namespace agent_search_record_report_local;
    // The state is reached through the pointer, so it stays changeable in this const method;
    // fields() needs that to build its list.
    State& state = *m_state;
    std::vector<std::string> fieldLines;
    for (const auto& [key, field] : state.fields().entries()) {
        std::string kind = fieldKindText(*field);
        // With 12 pins in 40 records the kind reads "location, 12 of 40 records have a pin", which
        // tells the model how much a location filter on this field can reach.
        if (field->type() == FieldType::location)
            kind += ", " + std::to_string(state.pinsOf(*field)) + " of " + std::to_string(state.recordCount)
                    + " records have a pin";
        std::string description;
        // The two built-in times are recognised by uid, which does not depend on how the field is
        // named, and their fixed wording takes precedence over a description of the field's own.
        if (field->uid() == QLatin1String(collection::DateSchemaField::kCreatedTimeUid))
            description = "when the record was saved";
        else if (field->uid() == QLatin1String(collection::DateSchemaField::kUpdatedTimeUid))
            description = "when the record was last edited; its created time if it never was";
        else if (field->description())
            description = field->description()->trimmed().toStdString();
        std::string line = "- `" + key.toStdString() + "` — \"" + field->name().toStdString() + "\" (" + kind + ")";
        if (!description.empty())
            line += ": " + description;
        fieldLines.push_back(std::move(line));
    }
    // These lists come from the collection's own fields and not from the searchable ones above. A
    // field lands in at most one of them, since the pin test runs only when the contact and person
    // test has failed.
    std::vector<std::string> textOnly;
    std::vector<std::string> pinless;
    for (const collection::SchemaFieldPtr& field : state.collection.fields()) {
        const FieldType type = field->type();
        if (type == FieldType::contact || type == FieldType::multiContact || type == FieldType::person
            || type == FieldType::multiPerson)
            textOnly.push_back("\"" + field->name().toStdString() + "\"");
        else if (state.isPinless(*field))
            pinless.push_back("\"" + field->name().toStdString() + "\"");
    }
    // A blank description and empty lists are replaced by words, so that the prompt states their
    // absence and does not leave a gap after a label.
    const QString description = state.collection.description().trimmed();
    return PromptValues{
        {"collectionName", state.collection.name().toStdString()},
        {"collectionDescription", description.isEmpty() ? std::string("no description") : description.toStdString()},
        {"fields", lines(fieldLines)},
        {"textOnlyFields", textOnly.empty() ? std::string("none") : joined(textOnly, ", ")},
        {"pinlessFields", pinless.empty() ? std::string("none") : joined(pinless, ", ")},
        {"now", promptNow(state.now)},
    };
}

} // namespace pellum::dorvik
