#pragma once

#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::collection {

class Collection;

//! \brief The unreviewed pseudo-filter: a yes/no filter over a field no collection stores
//! (uid and key "unreviewed"). It never reaches the record query; it picks the review
//! scope of the page instead.
class UnreviewedFilter
{
public:
    static constexpr const char* kFieldUid = "unreviewed";
    static constexpr const char* kEntity = "filter_unreviewed";

    //! The pseudo-field of \a collection, named \a name (the text of
    //! "collections.review.unreviewed").
    static SchemaFieldPtr field(const Collection& collection, const QString& name);
    //! The filter on that field expecting yes.
    static FieldValuePtr of(const Collection& collection, const QString& name);
    static bool matches(const SchemaField& field) { return field.uid() == QLatin1String(kFieldUid); }
    //! Whether \a filter is the pseudo-filter (by its field or its entity).
    static bool isPseudo(const FieldValue& filter);
    //! The expected value of the first pseudo-filter of \a filters; none without one.
    static std::optional<bool> valueIn(const std::vector<FieldValuePtr>& filters);
    //! ReviewedOnly without \a me; OwnPending when \a ownPendingOnly or the filter is yes;
    //! ReviewedOnly when it is no; else WithMine.
    static ReviewScope scopeFor(bool ownPendingOnly, std::optional<bool> value, const std::optional<QString>& me,
                                const QString& organisation);
};

} // namespace pellum::collection
