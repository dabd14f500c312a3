#include "services/dorvik/agents/RecordSearch.h"

#include "services/dorvik/agents/RecordLookups.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::dorvik {

Future<RecordSearch> RecordSearch::create(std::shared_ptr<SeenRecords> seen, std::shared_ptr<RecordLookups> lookups,
                                          collection::Collection collection, std::string instructions,
                                          std::vector<collection::FieldValuePtr> filters, std::vector<std::string> notes,
                                          std::string id, std::optional<QString> textQuery)
{
    auto data = std::make_shared<Data>(Data{std::move(seen), std::move(lookups), std::move(collection),
                                            std::move(instructions), std::move(filters), std::move(notes),
                                            std::move(id), std::move(textQuery), 0, true, std::nullopt});
    data->count = co_await data->lookups->countRecords(data->collection, data->filters, data->textQuery);
    co_return RecordSearch(std::move(data));
}

RecordSearch RecordSearch::notSearched(std::shared_ptr<SeenRecords> seen, std::shared_ptr<RecordLookups> lookups,
                                       collection::Collection collection, std::string instructions,
                                       std::vector<std::string> notes, std::string id)
{
    return RecordSearch(std::make_shared<Data>(Data{std::move(seen), std::move(lookups), std::move(collection),
                                                    std::move(instructions), {}, std::move(notes), std::move(id),
                                                    std::nullopt, 0, false, std::nullopt}));
}

Future<std::vector<collection::Record>> RecordSearch::sample()
{
    const std::shared_ptr<Data> data = m_d;
    if (!data->sample) {
        std::vector<collection::Record> loaded;
        if (data->searched)
            loaded = co_await data->lookups->fetchRecords(data->collection, data->filters, data->textQuery, 0, kSampleSize);
        // Two callers may both have waited for the first load; the first answer stays.
        if (!data->sample) {
            for (const collection::Record& record : loaded)
                data->seen->insert_or_assign(record.uid(), record);
            data->sample = std::move(loaded);
        }
    }
    co_return *data->sample;
}

std::optional<std::vector<collection::Record>> RecordSearch::loadedPreview() const
{
    if (!m_d->sample)
        return std::nullopt;
    const auto& sample = *m_d->sample;
    return std::vector<collection::Record>(sample.begin(), sample.begin() + std::min<std::ptrdiff_t>(kPreviewSize, std::ssize(sample)));
}

Future<std::vector<collection::Record>> RecordSearch::preview()
{
    RecordSearch self = *this;
    co_await self.sample();
    co_return *self.loadedPreview();
}

QStringList RecordSearch::filteredFieldIds() const
{
    QStringList uids;
    for (const collection::FieldValuePtr& filter : m_d->filters) {
        if (filter && filter->field() && !uids.contains(filter->field()->uid()))
            uids << filter->field()->uid();
    }
    return uids;
}

QString RecordSearch::appliedCriteria(const collection::CollectionEnvironment& environment) const
{
    QStringList parts;
    for (const collection::FieldValuePtr& filter : m_d->filters) {
        if (!filter)
            continue;
        const QString key = filter->field() ? filter->field()->key() : QString();
        parts << key + QLatin1Char(' ') + QString::fromStdString(filter->toLlmValue(environment).dump());
    }
    if (m_d->textQuery)
        parts << QStringLiteral("text \"") + *m_d->textQuery + QLatin1Char('"');
    return parts.join(QStringLiteral("; "));
}

QString RecordSearch::summary(const collection::CollectionEnvironment& environment) const
{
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
    return QString::number(m_d->count) + (m_d->count == 1 ? QStringLiteral(" match in ") : QStringLiteral(" matches in "))
           + m_d->collection.name() + QStringLiteral(" for ")
           + (criteria.isEmpty() ? QStringLiteral("every record") : criteria);
}

} // namespace pellum::dorvik
