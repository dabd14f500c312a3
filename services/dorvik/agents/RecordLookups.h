#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

//! \brief One record found by RecordLookups::findRanked, with what it matched.
struct RankedRecord
{
    collection::Record record;
    //! How many of the query's words found it.
    int words = 0;
    //! How many distinct words the query had.
    int wordsAsked = 0;
    //! The name of the first number or price field that matched the number.
    std::optional<QString> numberField;
    //! The name of the first date field that matched the date.
    std::optional<QString> dateField;
};

//! \brief The record lookups the agents and the drafting pipeline make in the user's
//! records. The assistant's reading tools own the implementation over collection storage.
//!
//! Query texts come from models and chat peers: an implementation hands them to the
//! database only as bound parameters, never inside a statement.
class RecordLookups
{
public:
    virtual ~RecordLookups() = default;

    //! The collection's records ranked by the words of \a query (each looked up by the
    //! record text search, at most 50 records a word), \a number (the number and price
    //! fields within 0.005 either way) and \a date (the date fields from the start of the
    //! day before to the end of the day after): words found plus one for a number match
    //! plus one for a date match, highest first, then the latest change first; at most 10.
    virtual Future<std::vector<RankedRecord>> findRanked(collection::Collection collection,
                                                         std::optional<utils::Instant> date,
                                                         std::optional<double> number,
                                                         std::optional<QString> query) = 0;
    //! One page of the collection's records matching every filter and the text query,
    //! among the signed-in user's reviewed records and own drafts, nearest first.
    virtual Future<std::vector<collection::Record>> fetchRecords(collection::Collection collection,
                                                                 std::vector<collection::FieldValuePtr> filters,
                                                                 std::optional<QString> textQuery, int offset,
                                                                 int limit) = 0;
    //! How many records match, among the user's own drafts and reviewed records
    //! (reviewed ones only when signed out).
    virtual Future<int> countRecords(collection::Collection collection, std::vector<collection::FieldValuePtr> filters,
                                     std::optional<QString> textQuery) = 0;
    //! By location field uid, how many records in the same scope have coordinates there.
    virtual Future<std::map<QString, int>> countPins(collection::Collection collection,
                                                     std::vector<collection::SchemaFieldPtr> locationFields) = 0;
};

//! `findRanked` made of \a lookups' own `fetchRecords`, one look-up after another (offset 0,
//! at most 50 records each): one per distinct lower-cased word of \a query, then one per
//! number or price field of \a collection in schema order (\a number within 0.005 either
//! way), then one per date field (from midnight UTC of the day before \a date's calendar
//! day through the last second of the day after). The first field in schema order that
//! matched is the one named. Ties on the score go to the latest change (update time, else
//! creation time). \a lookups must outlive the answer.
Future<std::vector<RankedRecord>> rankByFetches(RecordLookups& lookups, collection::Collection collection,
                                                std::optional<utils::Instant> date, std::optional<double> number,
                                                std::optional<QString> query);

//! Why \a query cannot be searched as text: a word of the form YYYY-MM or YYYY-MM-DD
//! ("Dates are not searched as text: put a date in `date`."), or nothing that makes a
//! search term ("`query` contains nothing searchable — use letters or digits."); none
//! when it can.
std::optional<std::string> textQueryRejection(const QString& query);

} // namespace pellum::dorvik
