/*
 * Reads the backend's answer to a commit into typed results and selects the rows to mirror
 * locally. AiCommitResult::fromJson runs on small helpers that treat a missing or mistyped key as
 * absent, while a malformed count throws. Outcome texts are defined once, in wireValue, and
 * reading an outcome searches for the enumerator whose text matches. The row selectors then use
 * the parsed outcomes to decide which rows count.
 */
#include "services/extraction/models/AiCommitResult.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace pellum::extraction {

namespace commit_result {

// The outcomes an answer can be matched to. A new enumerator needs an entry here as well as in
// wireValue, otherwise its text reads as unknown.
constexpr AiRecordOutcome kRecordOutcomes[] = {AiRecordOutcome::created,        AiRecordOutcome::autoAccepted,
                                               AiRecordOutcome::exists,         AiRecordOutcome::deleted,
                                               AiRecordOutcome::collectionGone, AiRecordOutcome::conflict};
constexpr AiUpdateOutcome kUpdateOutcomes[] = {AiUpdateOutcome::amended, AiUpdateOutcome::changePending,
                                               AiUpdateOutcome::gone};

// Compares the text with the wireValue of each candidate in turn, so "exists" matches on the third
// record outcome. The match is exact and case-sensitive: "Exists" gives the fallback.
template<typename Outcome, std::size_t N>
Outcome outcomeOf(const Json& value, const Outcome (&outcomes)[N], Outcome fallback)
{
    if (!value.is_string())
        return fallback;
    const QString text = QString::fromStdString(value.get<std::string>());
    for (Outcome outcome : outcomes)
        if (wireValue(outcome) == text)
            return outcome;
    return fallback;
}

std::shared_ptr<const Json> objectAt(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_object())
        return nullptr;
    // A copy, so the result does not depend on the lifetime of the parsed answer.
    return std::make_shared<const Json>(*it);
}

// Does not convert: a uid sent as the number 7 counts as missing, and fromJson then drops that
// element.
std::optional<QString> textAt(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

//! The elements of the list under \a key that are objects; none when it is not a list.
std::vector<std::shared_ptr<const Json>> objectsAt(const Json& json, const char* key)
{
    std::vector<std::shared_ptr<const Json>> out;
    const auto it = json.find(key);
    if (it == json.end() || !it->is_array())
        return out;
    // Letting objects alone through also protects fromJson, whose calls to value() would throw on
    // any other type.
    for (const Json& element : *it)
        if (element.is_object())
            out.push_back(std::make_shared<const Json>(element));
    return out;
}

int countAt(const Json& counts, const char* key)
{
    const auto it = counts.find(key);
    if (it == counts.end() || it->is_null())
        return 0;
    if (!it->is_number())
        throw FormatError(std::string("The commit count \"") + key + "\" must be a number");
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Text such as "3" has already thrown
    // above.
    return static_cast<int>(std::trunc(it->get<double>()));
}

} // namespace commit_result

// These texts serve reading too, through outcomeOf, so changing one changes which answers are
// recognised.
QString wireValue(AiRecordOutcome outcome)
{
    switch (outcome) {
    case AiRecordOutcome::created:
        return QStringLiteral("created");
    case AiRecordOutcome::autoAccepted:
        return QStringLiteral("auto_accepted");
    case AiRecordOutcome::exists:
        return QStringLiteral("exists");
    case AiRecordOutcome::deleted:
        return QStringLiteral("deleted");
    case AiRecordOutcome::collectionGone:
        return QStringLiteral("collection_gone");
    case AiRecordOutcome::conflict:
        return QStringLiteral("conflict");
    case AiRecordOutcome::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString wireValue(AiUpdateOutcome outcome)
{
    switch (outcome) {
    case AiUpdateOutcome::amended:
        return QStringLiteral("amended");
    case AiUpdateOutcome::changePending:
        return QStringLiteral("change_pending");
    case AiUpdateOutcome::gone:
        return QStringLiteral("gone");
    case AiUpdateOutcome::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

AiRecordOutcome aiRecordOutcomeFromValue(const Json& value)
{
    return commit_result::outcomeOf(value, commit_result::kRecordOutcomes, AiRecordOutcome::unknown);
}

AiUpdateOutcome aiUpdateOutcomeFromValue(const Json& value)
{
    return commit_result::outcomeOf(value, commit_result::kUpdateOutcomes, AiUpdateOutcome::unknown);
}

AiCommitCounts AiCommitCounts::fromJson(const Json& json)
{
    AiCommitCounts counts;
    if (!json.is_object())
        return counts;
    counts.created = commit_result::countAt(json, "created");
    counts.autoAccepted = commit_result::countAt(json, "auto_accepted");
    counts.amended = commit_result::countAt(json, "amended");
    counts.changes = commit_result::countAt(json, "changes");
    counts.skipped = commit_result::countAt(json, "skipped");
    return counts;
}

// Uses the same keys as fromJson, so the written object reads back to equal counts.
Json AiCommitCounts::toJson() const
{
    Json out = Json::object();
    out["created"] = created;
    out["auto_accepted"] = autoAccepted;
    out["amended"] = amended;
    out["changes"] = changes;
    out["skipped"] = skipped;
    return out;
}

AiCommitCounts AiCommitCounts::operator+(const AiCommitCounts& other) const
{
    // The braces fill the struct by position. All members are int, so a swapped order would
    // compile and mix up the totals.
    return {created + other.created, autoAccepted + other.autoAccepted, amended + other.amended,
            changes + other.changes, skipped + other.skipped};
}

AiCommitResult AiCommitResult::fromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatError(std::string("Not a commit result: ") + json.type_name());
    AiCommitResult result;
    for (const auto& element : commit_result::objectsAt(json, "records")) {
        const std::optional<QString> uid = commit_result::textAt(*element, "uid");
        // Without a text uid the outcome cannot be tied to a record, so the element is dropped.
        if (!uid)
            continue;
        // Other gaps keep the element: a missing collection becomes empty, and a missing outcome
        // is passed on as null and reads as unknown.
        result.records.push_back({*uid, commit_result::textAt(*element, "collection").value_or(QString()),
                                  aiRecordOutcomeFromValue(element->value("outcome", Json())),
                                  commit_result::objectAt(*element, "record")});
    }
    for (const auto& element : commit_result::objectsAt(json, "updates")) {
        // Updates name their record under "record_uid", unlike the "uid" of the record results.
        const std::optional<QString> uid = commit_result::textAt(*element, "record_uid");
        if (!uid)
            continue;
        result.updates.push_back({*uid, aiUpdateOutcomeFromValue(element->value("outcome", Json())),
                                  commit_result::objectAt(*element, "record"),
                                  commit_result::objectAt(*element, "change")});
    }
    result.contacts = commit_result::objectsAt(json, "contacts");
    // Contacts stay raw JSON, whereas coverage and room states are parsed row by row, so one
    // unreadable row does not cost the others.
    result.coverage = readCommitRows(commit_result::objectsAt(json, "coverage"),
                                     [](const Json& row) { return ExtractionCoverage::fromJson(row); });
    result.roomStates = readCommitRows(commit_result::objectsAt(json, "room_states"),
                                       [](const Json& row) { return ExtractionRoomState::fromJson(row); });
    const auto counts = json.find("counts");
    // An absent key leaves the zeros. A count of the wrong type throws here and the whole result
    // is lost, including the lists already read.
    if (counts != json.end())
        result.counts = AiCommitCounts::fromJson(*counts);
    return result;
}

// Record results contribute their row whatever the outcome, so a conflict that carries a row is
// included. The list may hold the same record twice.
std::vector<std::shared_ptr<const Json>> AiCommitResult::recordRows() const
{
    std::vector<std::shared_ptr<const Json>> out;
    for (const AiCommitRecordResult& record : records)
        if (record.record)
            out.push_back(record.record);
    for (const AiCommitUpdateResult& update : updates)
        if (update.outcome == AiUpdateOutcome::amended && update.record)
            out.push_back(update.record);
    return out;
}

// Takes the uid from inside each row, not from the result around it; a row without a text "uid" is
// passed over.
QSet<QString> AiCommitResult::recordUids() const
{
    QSet<QString> out;
    for (const auto& row : recordRows())
        if (const auto uid = commit_result::textAt(*row, "uid"))
            out.insert(*uid);
    return out;
}

// Counterpart of recordRows for updates: an update has one outcome, so it feeds one of the two
// lists at most.
std::vector<std::shared_ptr<const Json>> AiCommitResult::changeRows() const
{
    std::vector<std::shared_ptr<const Json>> out;
    for (const AiCommitUpdateResult& update : updates)
        if (update.outcome == AiUpdateOutcome::changePending && update.change)
            out.push_back(update.change);
    return out;
}

} // namespace pellum::extraction
