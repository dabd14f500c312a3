/*
 * Presents the review state as a boolean pseudo field, so it can travel among ordinary field
 * filters, and turns the value found there into a ReviewScope.
 */
#include "features/collection/models/UnreviewedFilter.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"

namespace pellum::collection {

// Built anew on each call; uid and key share one constant, and only the name comes from the
// caller.
SchemaFieldPtr UnreviewedFilter::field(const Collection& collection, const QString& name)
{
    SchemaField::Common common;
    common.uid = QString::fromLatin1(kFieldUid);
    common.collection = collection.uid();
    common.index = -1;
    common.key = QString::fromLatin1(kFieldUid);
    common.name = name;
    common.createdAt = collection.createdAt();
    return std::make_shared<BooleanSchemaField>(std::move(common), false);
}

FieldValuePtr UnreviewedFilter::of(const Collection& collection, const QString& name)
{
    const SchemaFieldPtr pseudo = field(collection, name);
    return std::make_shared<BooleanFieldFilter>(filterCommon(pseudo, QString::fromLatin1(kEntity)), true);
}

bool UnreviewedFilter::isPseudo(const FieldValue& filter)
{
    return matches(*filter.field()) || filter.entity() == QLatin1String(kEntity);
}

// The first filter on the pseudo field decides. If it is not a boolean filter the answer is none,
// and later filters are not tried.
std::optional<bool> UnreviewedFilter::valueIn(const std::vector<FieldValuePtr>& filters)
{
    for (const FieldValuePtr& filter : filters) {
        if (!filter || !matches(*filter->field()))
            continue;
        if (const auto* flag = dynamic_cast<const BooleanFieldFilter*>(filter.get()))
            return flag->equals();
        return std::nullopt;
    }
    return std::nullopt;
}

ReviewScope UnreviewedFilter::scopeFor(bool ownPendingOnly, std::optional<bool> value, const std::optional<QString>& me,
                                       const QString& organisation)
{
    // Without a user there are no own drafts to include, so this comes before the dereferences of
    // me below.
    if (!me)
        return ReviewScope::reviewedOnly();
    // ownPendingOnly wins even over a value of false. An empty value equals neither true nor
    // false, so it falls through to withMine.
    if (ownPendingOnly || value == true)
        return ReviewScope::ownPending(*me, organisation);
    if (value == false)
        return ReviewScope::reviewedOnly();
    return ReviewScope::withMine(*me);
}

} // namespace pellum::collection
