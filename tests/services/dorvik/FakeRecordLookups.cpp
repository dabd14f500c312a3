#include "FakeRecordLookups.h"

namespace pellum::dorvik::test {

std::vector<collection::Record> FakeRecordLookups::ofCollection(const QString& uid) const
{
    std::vector<collection::Record> out;
    for (const collection::Record& record : records) {
        if (record.collectionUid() == uid)
            out.push_back(record);
    }
    return out;
}

Future<std::vector<RankedRecord>> FakeRecordLookups::findRanked(collection::Collection, std::optional<utils::Instant>,
                                                                std::optional<double>, std::optional<QString>)
{
    if (rankFailure)
        return Future<std::vector<RankedRecord>>::failed(rankFailure);
    return Future<std::vector<RankedRecord>>::ready(ranked);
}

Future<std::vector<collection::Record>> FakeRecordLookups::fetchRecords(collection::Collection collection,
                                                                        std::vector<collection::FieldValuePtr> filters,
                                                                        std::optional<QString> textQuery, int offset,
                                                                        int limit)
{
    fetches.push_back({collection.uid(), filters, textQuery, offset, limit});
    if (failure)
        return Future<std::vector<collection::Record>>::failed(failure);
    const std::vector<collection::Record> all = ofCollection(collection.uid());
    std::vector<collection::Record> page;
    for (std::size_t i = static_cast<std::size_t>(offset); i < all.size() && page.size() < static_cast<std::size_t>(limit); ++i)
        page.push_back(all[i]);
    return Future<std::vector<collection::Record>>::ready(std::move(page));
}

Future<int> FakeRecordLookups::countRecords(collection::Collection collection, std::vector<collection::FieldValuePtr>,
                                            std::optional<QString>)
{
    ++counts;
    return Future<int>::ready(static_cast<int>(ofCollection(collection.uid()).size()));
}

Future<std::map<QString, int>> FakeRecordLookups::countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>)
{
    return Future<std::map<QString, int>>::ready(pins);
}

} // namespace pellum::dorvik::test
