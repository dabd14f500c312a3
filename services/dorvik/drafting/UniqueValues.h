#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::dorvik {

class RecordLookups;

//! \brief A unique field of a draft whose value another record already holds.
struct UniqueClash
{
    collection::SchemaFieldPtr field;
    collection::Record other;
};

//! \brief Whether a drafted record repeats a unique value of another record of its
//! collection, compared by a key that ignores case, blanks and punctuation in texts and
//! compares numbers and prices at two decimals. No state.
class UniqueValues
{
public:
    //! How many candidates one field's lookup asks for.
    static constexpr int kCandidates = 50;

    //! The clashes of \a record, in the order of the collection's fields. Only unique
    //! fields are compared, none whose key is in \a keysToSkip, and with \a keysToCheck
    //! only those it holds. The records the run knows are searched first; only a field
    //! without a clash among them is looked up, once, for at most kCandidates records.
    //! A failed lookup fails the whole call.
    static Future<std::vector<UniqueClash>> findClashes(collection::Record record, collection::Collection collection,
                                                        std::vector<collection::Record> known,
                                                        std::optional<std::set<QString>> keysToCheck,
                                                        std::set<QString> keysToSkip,
                                                        std::shared_ptr<RecordLookups> lookups);

    //! The comparison key of \a value: a text lower-cased without its runs of characters
    //! other than letters and digits (none when fewer than 3 are left); a price or number
    //! at two fixed decimals, "|" and its currency or unit; a contact's uid; none for the
    //! other kinds.
    static std::optional<QString> normalise(const collection::FieldValue& value);

    //! The longest run of letters and digits of \a text; of runs of equal length the later.
    static QString _longestRun(const QString& text);
    //! The lookup filter that narrows the candidates for \a value of \a field; null for
    //! the pairs that are not looked up.
    static collection::FieldValuePtr _filterFor(const collection::SchemaFieldPtr& field,
                                                const collection::FieldValue& value, const QString& collectionUid);
};

} // namespace pellum::dorvik
