#include "services/dorvik/agents/RecordSearch.h"

#include "services/dorvik/agents/RecordLookups.h"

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

} // namespace pellum::dorvik
