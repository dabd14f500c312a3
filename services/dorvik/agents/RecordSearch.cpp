/*
 * Represents one search over a collection: its criteria, its match count and the records loaded
 * from it on demand. The state sits in one shared Data block, which the coroutines hold on to
 * while they wait. The count is taken once at creation and bounds later paging; the sample is
 * loaded at most once for keeping and also serves the preview. The text methods describe the same
 * state in words.
 */
#include "services/dorvik/agents/RecordSearch.h"

#include "services/dorvik/agents/RecordLookups.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::dorvik {

Future<RecordSearch> RecordSearch::create(std::shared_ptr<KnownRecords> known, std::shared_ptr<RecordLookups> lookups,
                                          collection::Collection collection, std::string instructions,
                                          std::vector<collection::FieldValuePtr> filters, std::vector<std::string> notes,
                                          std::string id, std::optional<QString> textQuery)
{
    auto data = std::make_shared<Data>(Data{std::move(known), std::move(lookups), std::move(collection),
                                            std::move(instructions), std::move(filters), std::move(notes),
                                            std::move(id), std::move(textQuery), 0, true, std::nullopt});
    // The count replaces the initial 0 before the object exists, since paging relies on it. If
    // counting fails, the error leaves through the future and no RecordSearch is made.
    data->count = co_await data->lookups->countRecords(data->collection, data->filters, data->textQuery);
    co_return RecordSearch(std::move(data));
}

RecordSearch RecordSearch::notSearched(std::shared_ptr<KnownRecords> known, std::shared_ptr<RecordLookups> lookups,
                                       collection::Collection collection, std::string instructions,
                                       std::vector<std::string> notes, std::string id)
{
    // The searched flag is false and the count stays 0, so items returns empty without asking the
    // look-ups, and summary reports the notes instead of a count.
    return RecordSearch(std::make_shared<Data>(Data{std::move(known), std::move(lookups), std::move(collection),
                                                    std::move(instructions), {}, std::move(notes), std::move(id),
                                                    std::nullopt, 0, false, std::nullopt}));
}

Future<std::vector<RecordSearch::RecordPtr>> RecordSearch::items(int offset, int limit)
{
    // A copy of the pointer in the coroutine keeps the state alive during the wait, even if this
    // RecordSearch is destroyed meanwhile.
    const std::shared_ptr<Data> data = m_d;
    // Compares with the count taken at creation: with 12 matches, offset 10 is fetched and offset
    // 12 gives an empty page without a fetch.
    if (offset < 0 || limit < 1 || offset >= data->count)
        co_return std::vector<RecordPtr>{};
    Future<std::vector<collection::Record>> fetching =
        data->lookups->fetchRecords(data->collection, data->filters, data->textQuery, offset, limit);
    std::vector<collection::Record> loaded = co_await fetching;
    std::vector<RecordPtr> out;
    out.reserve(loaded.size());
    for (collection::Record& record : loaded) {
        auto held = std::make_shared<const collection::Record>(std::move(record));
        // The known records and the returned page are given the same shared record, so every
        // record handed out here has also been passed to known under its uid.
        data->known->insert(held->uid(), held);
        out.push_back(std::move(held));
    }
    co_return out;
}

namespace {

// Hands out copies, so callers may change or cut their list without touching the shared sample.
// Fewer records than atMost simply give a shorter list.
std::vector<collection::Record> copiesOf(const std::vector<RecordSearch::RecordPtr>& records, std::size_t atMost)
{
    std::vector<collection::Record> out;
    for (std::size_t i = 0; i < records.size() && i < atMost; ++i)
        out.push_back(*records[i]);
    return out;
}

} // namespace

Future<std::vector<collection::Record>> RecordSearch::sample()
{
    const std::shared_ptr<Data> data = m_d;
    // Tests whether a sample was stored, not whether it has records: an empty result is kept too
    // and not fetched again. A failed load stores nothing, so the next call tries anew.
    if (!data->sample) {
        Future<std::vector<RecordPtr>> loading = items(0, kSampleSize);
        std::vector<RecordPtr> loaded = co_await loading;
        // Two callers may both have waited for the first load; the first answer stays.
        if (!data->sample)
            data->sample = std::move(loaded);
    }
    co_return copiesOf(*data->sample, kSampleSize);
}

Future<std::vector<collection::Record>> RecordSearch::preview()
{
    Future<std::vector<collection::Record>> loading = sample();
    std::vector<collection::Record> all = co_await loading;
    // Only this caller's copy is shortened; the stored sample keeps its full length.
    if (all.size() > static_cast<std::size_t>(kPreviewSize))
        all.erase(all.begin() + kPreviewSize, all.end());
    co_return all;
}

std::optional<std::vector<collection::Record>> RecordSearch::loadedPreview() const
{
    // None means that no sample has been loaded yet, while an empty list means that one was loaded
    // without records. This never starts a load.
    if (!m_d->sample)
        return std::nullopt;
    return copiesOf(*m_d->sample, kPreviewSize);
}

std::vector<QString> RecordSearch::filteredFieldIds() const
{
    std::vector<QString> out;
    for (const collection::FieldValuePtr& filter : m_d->filters) {
        // Several filters on one field, such as two ranges, give its uid once, at the place of the
        // first. Null filters and filters without a field are left out.
        if (filter && filter->field() && std::find(out.begin(), out.end(), filter->field()->uid()) == out.end())
            out.push_back(filter->field()->uid());
    }
    return out;
}

QString RecordSearch::toString(const collection::CollectionEnvironment& environment) const
{
    return QStringLiteral("RecordSearch(id: ") + QString::fromStdString(m_d->id) + QStringLiteral(", collection: ")
           + m_d->collection.name() + QStringLiteral(", searched: ")
           + (m_d->searched ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", criteria: ")
           + appliedCriteria(environment) + QStringLiteral(", count: ") + QString::number(m_d->count)
           + QLatin1Char(')');
}

QString RecordSearch::appliedCriteria(const collection::CollectionEnvironment& environment) const
{
    QStringList parts;
    for (const collection::FieldValuePtr& filter : m_d->filters) {
        if (!filter)
            continue;
        // A filter without a field still appears, with an empty key before its value.
        const QString key = filter->field() ? filter->field()->key() : QString();
        parts << key + QLatin1Char(' ') + QString::fromStdString(filter->toLlmValue(environment).dump());
    }
    // The text query comes last, after the filters: a search for blue alone reads text "blue".
    // Without filters or text the result is empty, which summary relies on.
    if (m_d->textQuery)
        parts << QStringLiteral("text \"") + *m_d->textQuery + QLatin1Char('"');
    return parts.join(QStringLiteral("; "));
}

QString RecordSearch::summary(const collection::CollectionEnvironment& environment) const
{
    // Must come before the count is used, because the 0 of a search that never ran would read as
    // "0 matches". Two notes a and b give "couldn't search Trips (a; b)".
    if (!m_d->searched) {
        QString out = QStringLiteral("couldn't search ") + m_d->collection.name();
        if (!m_d->notes.empty()) {
            QStringList notes;
            for (const std::string& note : m_d->notes)
                notes << QString::fromStdString(note);
            out += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + QLatin1Char(')');
        }
        return out;
    }
    const QString criteria = appliedCriteria(environment);
    // Only a count of exactly 1 takes the singular: "1 match in Trips for every record", but "0
    // matches in Trips".
    return QString::number(m_d->count) + (m_d->count == 1 ? QStringLiteral(" match in ") : QStringLiteral(" matches in "))
           + m_d->collection.name() + QStringLiteral(" for ")
           + (criteria.isEmpty() ? QStringLiteral("every record") : criteria);
}

} // namespace pellum::dorvik
