/*
 * Works out which condition a filter expresses and turns it into a label key, a debug-style name
 * or a full line of text. A filter does not store its condition, so conditionOfFilter derives it
 * from the filter's class and from which of its bounds or lists are set. describeFilter builds on
 * that result: it looks up the condition's label and, depending on the filter, adds the display
 * text, leaves it out or uses it alone.
 */
#include "features/collection/enums/FilterCondition.h"

#include "services/collection/models/FieldFilter.h"

#include <QtCore/QMetaEnum>

namespace pellum::collection {

namespace filter_condition_local {

// An optional that holds an empty string counts as unset, so such a text filter reads as is_ and
// not as contains.
bool filledText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

bool filledList(const std::optional<QStringList>& list)
{
    return list && !list->isEmpty();
}

} // namespace filter_condition_local

QString labelKey(FilterCondition condition)
{
    const char* name = "is";
    switch (condition) {
    case FilterCondition::is_: name = "is"; break;
    case FilterCondition::contains: name = "contains"; break;
    case FilterCondition::hasAny: name = "has_any"; break;
    case FilterCondition::hasAll: name = "has_all"; break;
    case FilterCondition::isBefore: name = "is_before"; break;
    case FilterCondition::isAfter: name = "is_after"; break;
    case FilterCondition::isBetween: name = "is_between"; break;
    case FilterCondition::greaterThan: name = "greater_than"; break;
    case FilterCondition::lessThan: name = "less_than"; break;
    case FilterCondition::between: name = "between"; break;
    case FilterCondition::isTrue: name = "is_true"; break;
    case FilterCondition::isFalse: name = "is_false"; break;
    case FilterCondition::near: name = "near"; break;
    }
    return QStringLiteral("collections.filter_config.") + QLatin1String(name);
}

// The name comes from Qt's meta-object data for the enum, so renaming an enumerator changes this
// string, while the keys built in labelKey are spelled out by hand and stay as they are.
QString toString(FilterCondition condition)
{
    const QMetaEnum meta = QMetaEnum::fromType<FilterCondition>();
    return QStringLiteral("FilterCondition.") + QLatin1String(meta.valueToKey(int(condition)));
}

// The order of the tests inside each branch decides the result, because several bounds can be set
// at once. A filter with nothing set still gets a condition: is_ for text, one-of, quantity and
// date filters, hasAny for many-of filters.
FilterCondition conditionOfFilter(const FieldValue& filter)
{
    using namespace filter_condition_local;
    if (const auto* text = dynamic_cast<const TextFieldFilter*>(&filter))
        return filledText(text->contains()) ? FilterCondition::contains : FilterCondition::is_;
    if (const auto* one = dynamic_cast<const OneOfFieldFilter*>(&filter))
        return filledList(one->hasAny()) ? FilterCondition::hasAny : FilterCondition::is_;
    if (const auto* quantity = dynamic_cast<const QuantityFieldFilter*>(&filter)) {
        // An exact value takes precedence over any bounds that are also set.
        if (quantity->equals())
            return FilterCondition::is_;
        // Both bounds must be tested before either one alone. With min 5 and max 10 this gives
        // between; if the min test came first, the same filter would read as greaterThan and its
        // upper bound would be lost from the label.
        if (quantity->min() && quantity->max())
            return FilterCondition::between;
        if (quantity->min())
            return FilterCondition::greaterThan;
        if (quantity->max())
            return FilterCondition::lessThan;
        return FilterCondition::is_;
    }
    if (const auto* many = dynamic_cast<const ManyOfFieldFilter*>(&filter))
        return filledList(many->hasAll()) ? FilterCondition::hasAll : FilterCondition::hasAny;
    if (dynamic_cast<const LocationFieldFilter*>(&filter))
        return FilterCondition::near;
    if (const auto* date = dynamic_cast<const DateFieldFilter*>(&filter)) {
        // Tested before the bounds, so a single-day filter reads as is_ even if it also carries a
        // start and an end.
        if (date->isSingleDay())
            return FilterCondition::is_;
        if (date->start() && date->end())
            return FilterCondition::isBetween;
        if (date->start())
            return FilterCondition::isAfter;
        if (date->end())
            return FilterCondition::isBefore;
        return FilterCondition::is_;
    }
    if (const auto* yesNo = dynamic_cast<const BooleanFieldFilter*>(&filter))
        return yesNo->equals() == true ? FilterCondition::isTrue : FilterCondition::isFalse;
    return FilterCondition::is_;
}

QString describeFilter(const FieldValue& filter, const std::function<QString(const QString&)>& text,
                       const CollectionEnvironment& environment)
{
    const FilterCondition condition = conditionOfFilter(filter);
    // One-sided number bounds return early because their display text already expresses the
    // comparison; a label in front would say it twice.
    if (dynamic_cast<const QuantityFieldFilter*>(&filter)
        && (condition == FilterCondition::greaterThan || condition == FilterCondition::lessThan))
        return filter.display(environment);
    const QString label = text(labelKey(condition));
    if (dynamic_cast<const BooleanFieldFilter*>(&filter))
        return label;
    return label + QLatin1Char(' ') + filter.display(environment);
}

} // namespace pellum::collection
