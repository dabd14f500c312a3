#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pellum::collection {

struct CollectionEnvironment;
class FieldValue;

//! \brief What a filter asks of its field's value. A filter object carries only its bounds
//! and lists; its condition is read back from them (`conditionOfFilter`).
namespace FilterConditionNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(FilterCondition)
enum class FilterCondition {
    is_,
    contains,
    hasAny,
    hasAll,
    isBefore,
    isAfter,
    isBetween,
    greaterThan,
    lessThan,
    between,
    isTrue,
    isFalse,
    near,
};
Q_ENUM_NS(FilterCondition)
} // namespace FilterConditionNs

using FilterConditionNs::FilterCondition;

//! "collections.filter_config.is" and so on: the text-table key of the condition's label.
QString labelKey(FilterCondition condition);
//! "FilterCondition.is_" and so on.
QString toString(FilterCondition condition);

//! The condition \a filter stands for, by its kind and which of its bounds and lists are
//! set; `is_` for any value that is no filter.
FilterCondition conditionOfFilter(const FieldValue& filter);

//! The line under a filter's field name in the list of active filters: the condition's
//! label and the filter's display text; a lower or upper number bound by its display text
//! alone ("≥ 5"); a yes/no filter by its label alone. \a text turns a key into its text;
//! the display text names contacts and members by \a environment.
QString describeFilter(const FieldValue& filter, const std::function<QString(const QString&)>& text,
                       const CollectionEnvironment& environment);

} // namespace pellum::collection
