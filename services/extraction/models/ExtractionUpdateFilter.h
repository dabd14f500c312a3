#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
class Record;
}

namespace pellum::extraction {

class ExtractionRefillTarget;

//! \brief What an edit draft may change in the record it targets.
struct ExtractionUpdateDiff
{
    //! The drafted values that change the record: not empty, not equal to its own, never
    //! of the person kinds, and for a refill only where the refill allows.
    std::vector<collection::FieldValuePtr> values;
    //! An object from the field uid of each of those values to the record's previous
    //! backend JSON of that field, or null where it held none; null for no entries.
    std::shared_ptr<const collection::Json> baseValues;
    //! The record's last-update time.
    std::optional<utils::Instant> baseUpdatedAt;
    //! The person and multi-person fields whose drafted value differs from the record's.
    std::vector<collection::SchemaFieldPtr> personFields;
};

//! \brief The rule that sorts an edit draft's values into what may change a record and
//! what AI work never changes: person kinds are never written, empty drafted values and
//! values equal to the record's are dropped, and a refill writes only what its target
//! allows.
class ExtractionUpdateFilter
{
public:
    //! \a environment gives the values' model-facing forms. Throws ArgumentError without it.
    explicit ExtractionUpdateFilter(std::shared_ptr<const collection::CollectionEnvironment> environment);
    virtual ~ExtractionUpdateFilter() = default;
    //! \a refill is null outside a refill.
    virtual ExtractionUpdateDiff diff(const collection::Record& drafted, const ExtractionRefillTarget* refill,
                                      const collection::Record& existing) const;
    const collection::CollectionEnvironment& environment() const { return *m_environment; }
    //! The same environment, for what keeps it beyond the filter (a commit's payload).
    const std::shared_ptr<const collection::CollectionEnvironment>& sharedEnvironment() const { return m_environment; }

    //! A blank contact reference, an empty contact list, a file value without files, or a
    //! model-facing form (with \a environment) that is a blank text or an empty list or map.
    static bool isEmptyValue(const collection::FieldValue& value, const collection::CollectionEnvironment& environment);
    //! False for the person kinds.
    static bool isUpdatable(collection::FieldType type);
    //! Contacts by reference (several as sets), locations by exact coordinates, files by
    //! their paths in order, anything else by its model-facing form with \a environment
    //! (lists ignoring order).
    static bool sameValue(const collection::FieldValue& stored, const collection::FieldValue& drafted,
                          const collection::CollectionEnvironment& environment);

private:
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
};

} // namespace pellum::extraction
