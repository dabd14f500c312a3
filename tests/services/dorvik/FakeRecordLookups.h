#pragma once

#include "services/dorvik/agents/RecordLookups.h"

#include <vector>

namespace pellum::dorvik::test {

//! \brief Record lookups over records held in memory, recording every ask.
//!
//! fetchRecords answers the held records of the asked collection in the order they were
//! added, a page at the offset and limit; it does not apply the filters, which only narrow
//! candidates: callers decide by their own comparison. countRecords counts the same.
class FakeRecordLookups final : public RecordLookups
{
public:
    struct Fetch
    {
        QString collection;
        std::vector<collection::FieldValuePtr> filters;
        std::optional<QString> textQuery;
        int offset = 0;
        int limit = 0;
    };

    std::vector<collection::Record> records;
    std::vector<RankedRecord> ranked;
    std::map<QString, int> pins;
    std::vector<Fetch> fetches;
    int counts = 0;
    //! When set, fetchRecords fails with it.
    std::exception_ptr failure;
    //! When set, findRanked fails with it.
    std::exception_ptr rankFailure;

    Future<std::vector<RankedRecord>> findRanked(collection::Collection collection, std::optional<utils::Instant> date,
                                                 std::optional<double> number, std::optional<QString> query) override;
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection collection,
                                                         std::vector<collection::FieldValuePtr> filters,
                                                         std::optional<QString> textQuery, int offset, int limit) override;
    Future<int> countRecords(collection::Collection collection, std::vector<collection::FieldValuePtr> filters,
                             std::optional<QString> textQuery) override;
    Future<std::map<QString, int>> countPins(collection::Collection collection,
                                             std::vector<collection::SchemaFieldPtr> locationFields) override;

private:
    std::vector<collection::Record> ofCollection(const QString& uid) const;
};

} // namespace pellum::dorvik::test
