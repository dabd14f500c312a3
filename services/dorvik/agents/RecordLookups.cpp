/*
 * Decides whether a query can be searched as text, and ranks records by combining many small
 * look-ups. Ranking runs one fetch per word, then one per matching field, and gathers the hits by
 * record uid, so that a record found several ways becomes one entry with a higher score. Only
 * after all fetches are the entries sorted and cut to the final length.
 */
#include "services/dorvik/agents/RecordLookups.h"

#include "services/collection/models/FieldFilter.h"
#include "services/database/convert/FtsQuery.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <map>

namespace pellum::dorvik {

namespace record_lookups_local {

const QRegularExpression& blankRuns()
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return blanks;
}

} // namespace record_lookups_local

std::optional<std::string> textQueryRejection(const QString& query)
{
    const QRegularExpression& blanks = record_lookups_local::blankRuns();
    // The whole word must have the form: "2025-03" and "2025-03-14" are turned away, while "2025"
    // or "2025-3" go on to the next check.
    static const QRegularExpression dateWord(QStringLiteral("^\\d{4}-\\d{2}(-\\d{2})?$"));
    for (const QString& word : query.trimmed().split(blanks, Qt::SkipEmptyParts)) {
        if (dateWord.match(word).hasMatch())
            return "Dates are not searched as text: put a date in `date`.";
    }
    const database::FtsQuery terms = database::buildFtsQuery(query);
    // Short terms alone are enough to search with; the query is refused only if it gives neither a
    // match expression nor short terms.
    if (!terms.match && terms.shortTerms.isEmpty())
        return "`query` contains nothing searchable — use letters or digits.";
    return std::nullopt;
}

namespace record_lookups_local {

// Caps each single look-up, not their sum: several words and fields together can gather more
// records than this before the final cut.
constexpr int kPerLookUp = 50;
constexpr std::size_t kRanked = 10;

//! What the look-ups found, by record uid, in the order each record was first found.
struct Found
{
    std::vector<QString> order;
    std::map<QString, RankedRecord> entries;

    // Returns the one entry of the record's uid, creating it on first sight. Map nodes do not move
    // on insertion, so the reference stays valid while the caller updates the counters. A repeated
    // find replaces the record but keeps its counts, field names and place in the order.
    RankedRecord& add(collection::Record record)
    {
        // Copied out because the record is moved from below while the uid is still needed.
        const QString uid = record.uid();
        auto it = entries.find(uid);
        if (it == entries.end()) {
            order.push_back(uid);
            return entries.emplace(uid, RankedRecord{std::move(record), 0, 0, std::nullopt, std::nullopt}).first->second;
        }
        // The newest copy stands for the record.
        it->second.record = std::move(record);
        return it->second;
    }
};

std::vector<QString> distinctWords(const std::optional<QString>& query)
{
    std::vector<QString> words;
    for (const QString& piece : query.value_or(QString()).trimmed().split(blankRuns(), Qt::SkipEmptyParts)) {
        // Lower-casing comes before the duplicate check: "Blue blue car" gives "blue" and "car",
        // so one word cannot score twice.
        const QString word = piece.toLower();
        if (std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }
    return words;
}

utils::Instant lastChange(const collection::Record& record)
{
    const collection::Record::Make& data = record.data();
    // A record with neither time gets the default instant and so sorts behind later-dated ones of
    // the same score.
    return data.updatedAt.value_or(data.createdAt.value_or(utils::Instant{}));
}

//! One look-up by a field's filter; the first field that finds a record is named in
//! \a matched.
struct FieldLookUp
{
    collection::FieldValuePtr filter;
    QString name;
    // A pointer to member lets one loop fill either numberField or dateField, whichever the
    // look-up was made for.
    std::optional<QString> RankedRecord::*matched;
};

// A number or date adds one point however many fields matched it: two words found plus a number
// match gives 3.
int score(const RankedRecord& entry)
{
    return entry.words + (entry.numberField ? 1 : 0) + (entry.dateField ? 1 : 0);
}

} // namespace record_lookups_local

Future<std::vector<RankedRecord>> rankByFetches(RecordLookups& lookups, collection::Collection collection,
                                                std::optional<utils::Instant> date, std::optional<double> number,
                                                std::optional<QString> query)
{
    using namespace record_lookups_local;
    using collection::FieldType;
    const std::vector<QString> words = distinctWords(query);
    Found found;
    for (const QString& word : words) {
        Future<std::vector<collection::Record>> looking =
            lookups.fetchRecords(collection, {}, std::optional<QString>(word), 0, kPerLookUp);
        // Goes up once each time a word's look-up returns the record: found by both "blue" and
        // "car", it stands at 2.
        for (collection::Record& record : co_await looking)
            ++found.add(std::move(record)).words;
    }
    // Then one look-up per number or price field and per date field, each naming its field.
    std::vector<FieldLookUp> byField;
    if (number) {
        for (const collection::SchemaFieldPtr& field : collection.fields()) {
            const collection::FieldValue::Common common = collection::filterCommon(field);
            // The range spares an exact comparison of floating-point values: 12.5 asks for 12.495
            // to 12.505.
            if (field->type() == FieldType::number)
                byField.push_back({std::make_shared<collection::NumberFieldFilter>(common, std::nullopt, *number - 0.005,
                                                                                   *number + 0.005),
                                   field->name(), &RankedRecord::numberField});
            else if (field->type() == FieldType::price)
                byField.push_back({std::make_shared<collection::PriceFieldFilter>(common, std::nullopt, *number - 0.005,
                                                                                  *number + 0.005),
                                   field->name(), &RankedRecord::numberField});
        }
    }
    if (date) {
        // Cuts to the start of the UTC day. For 2025-03-14 15:30 the range runs from 2025-03-13
        // 00:00:00 to 2025-03-15 23:59:59, two days on less one second.
        const auto day = std::chrono::floor<std::chrono::days>(*date);
        const utils::Instant from = day - std::chrono::days(1);
        const utils::Instant to = day + std::chrono::days(2) - std::chrono::seconds(1);
        for (const collection::SchemaFieldPtr& field : collection.fields())
            if (field->type() == FieldType::date)
                byField.push_back({std::make_shared<collection::DateFieldFilter>(collection::filterCommon(field), from, to),
                                   field->name(), &RankedRecord::dateField});
    }
    for (const FieldLookUp& each : byField) {
        Future<std::vector<collection::Record>> looking =
            lookups.fetchRecords(collection, {each.filter}, std::nullopt, 0, kPerLookUp);
        for (collection::Record& record : co_await looking) {
            RankedRecord& entry = found.add(std::move(record));
            // Look-ups run in schema order and only an unset name is written, so a later field
            // never replaces the first match.
            if (!(entry.*each.matched))
                entry.*each.matched = each.name;
        }
    }
    std::vector<RankedRecord> ranked;
    ranked.reserve(found.order.size());
    for (const QString& uid : found.order) {
        // Each uid stands in the order list once, so no entry is read again after being moved out.
        RankedRecord entry = std::move(found.entries.at(uid));
        entry.wordsAsked = static_cast<int>(words.size());
        ranked.push_back(std::move(entry));
    }
    // With score and change time both equal, the stable sort keeps the order in which the records
    // were first found.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedRecord& a, const RankedRecord& b) {
        if (score(a) != score(b))
            return score(a) > score(b);
        return lastChange(a.record) > lastChange(b.record);
    });
    // The cut must follow the sort, or it would keep the first found instead of the best.
    if (ranked.size() > kRanked)
        ranked.erase(ranked.begin() + kRanked, ranked.end());
    co_return ranked;
}

} // namespace pellum::dorvik
