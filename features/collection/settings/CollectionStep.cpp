/*
 * Describes the panel's steps through one table that ties each kind to its QML name and its title
 * key. textOf() reads the table by kind for name() and titleKey(), and kindNamed() reads it by
 * name, so the two directions agree. The factories add the field or filter that a configuration
 * step carries.
 */
#include "features/collection/settings/CollectionStep.h"

#include <array>
#include <utility>

namespace pellum::collection {

namespace collection_step_local {

using Kind = CollectionStep::Kind;

struct StepText
{
    Kind kind;
    const char* name;
    const char* titleKey;
};

// Names must stay unique, because kindNamed() returns the first match; title keys may repeat, as
// the three field steps show. A new kind needs a row here and a larger array size.
constexpr std::array<StepText, 12> kSteps{{
    {Kind::settings, "settings", "collections.settings_menu.settings"},
    {Kind::layout, "layout", "collections.settings_menu.layout.title"},
    {Kind::fields, "fields", "collections.settings_menu.fields"},
    {Kind::allFields, "allFields", "collections.settings_menu.fields"},
    {Kind::editField, "editField", "collections.settings_menu.fields"},
    {Kind::recordIdConfig, "recordId", ""},
    {Kind::visibility, "visibility", "collections.settings_menu.visibility"},
    {Kind::shareFormat, "shareFormat", "collections.settings_menu.share_format"},
    {Kind::exportRecords, "export", "collections.settings_menu.export.title"},
    {Kind::filter, "filter", "collections.settings_menu.filter"},
    {Kind::filterConfig, "filterConfig", "collections.settings_menu.filter"},
    {Kind::aiAutopilot, "aiAutopilot", "collections.autopilot.title"},
}};

const StepText& textOf(Kind kind)
{
    for (const StepText& step : kSteps)
        if (step.kind == kind)
            return step;
    // A kind without a row would be shown under the texts of the first row, settings.
    return kSteps.front();
}

} // namespace collection_step_local

CollectionStep CollectionStep::editField(SchemaFieldPtr field)
{
    CollectionStep step(Kind::editField);
    step.m_field = std::move(field);
    return step;
}

CollectionStep CollectionStep::filterConfig(FieldValuePtr filter)
{
    CollectionStep step(Kind::filterConfig);
    step.m_filter = std::move(filter);
    return step;
}

QString CollectionStep::titleKey() const
{
    return QString::fromLatin1(collection_step_local::textOf(m_kind).titleKey);
}

std::optional<QString> CollectionStep::fixedTitle() const
{
    // This step has no key in the table, so callers ask for the fixed title before titleKey().
    if (m_kind == Kind::recordIdConfig)
        return QStringLiteral("Record ID");
    return std::nullopt;
}

QString CollectionStep::name() const
{
    return QString::fromLatin1(collection_step_local::textOf(m_kind).name);
}

std::optional<CollectionStep::Kind> CollectionStep::kindNamed(const QString& name)
{
    for (const collection_step_local::StepText& step : collection_step_local::kSteps)
        if (name == QLatin1String(step.name))
            return step.kind;
    // The caller picks the fallback: restart() opens settings, while the named moves do nothing.
    return std::nullopt;
}

} // namespace pellum::collection
