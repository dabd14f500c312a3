/*
 * Lists the fields that can still get a new filter, narrowed by a search text, and opens a
 * configuration page for the chosen one. Nothing is cached: the list is worked out from the
 * scope's filters and the query at each read, so `changed` is all a view needs to read it again.
 * At most one page is current, and closing it brings the list back.
 */
#include "features/collection/filters/FilterFieldPickerState.h"

#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QSet>
#include <QtCore/QVariantMap>

namespace pellum::collection {

FilterFieldPickerState::FilterFieldPickerState(CollectionScopeState* scope, FilterPorts ports, QObject* parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports))
{
    if (m_scope)
        connect(m_scope, &CollectionScopeState::filtersChanged, this, &FilterFieldPickerState::changed);
}

FilterFieldPickerState::~FilterFieldPickerState() = default;

std::vector<SchemaFieldPtr> FilterFieldPickerState::candidates() const
{
    std::vector<SchemaFieldPtr> out;
    if (!m_scope || !m_scope->hasCollection())
        return out;
    QSet<QString> filtered;
    for (const FieldValuePtr& filter : m_scope->filters())
        filtered.insert(filter->fieldUid());
    // Keeps the collection's field order; a field with an active filter is left out, so it cannot
    // be picked twice.
    for (const SchemaFieldPtr& field : m_scope->collection().fields())
        if (SchemaFieldUiExtension::isFilterable(*field) && !filtered.contains(field->uid()))
            out.push_back(field);
    return out;
}

std::vector<SchemaFieldPtr> FilterFieldPickerState::shownFields() const
{
    const QString wanted = m_query.trimmed().toLower();
    std::vector<SchemaFieldPtr> out;
    // `candidates()` returns a fresh vector, so its elements can be moved from. With fields Price
    // and Paid, the query " PA " becomes "pa" and keeps only Paid, which then has index 0.
    for (SchemaFieldPtr& field : candidates())
        if (wanted.isEmpty() || field->name().toLower().contains(wanted))
            out.push_back(std::move(field));
    return out;
}

QVariantList FilterFieldPickerState::shownFieldsForQml() const
{
    QVariantList out;
    for (const SchemaFieldPtr& field : shownFields())
        out.append(QVariantMap{{QStringLiteral("name"), field->name()},
                               {QStringLiteral("icon"), SchemaFieldUiExtension::uiIcon(*field)}});
    return out;
}

void FilterFieldPickerState::setQuery(const QString& text)
{
    if (text == m_query)
        return;
    m_query = text;
    emit changed();
}

void FilterFieldPickerState::chooseField(int index)
{
    const auto shown = shownFields();
    // Also covers a missing scope or collection, where the list is empty.
    if (index < 0 || index >= int(shown.size()))
        return;
    if (m_page)
        m_page->deleteLater();
    FilterConfigPageParams params;
    params.field = shown[std::size_t(index)];
    params.compact = true;
    params.canReplace = true;
    m_page = new FilterConfigPageState(m_scope, m_ports, std::move(params), this);
    // Queued, so the page's emitting method returns before `backToList` runs.
    connect(m_page, &FilterConfigPageState::back, this, &FilterFieldPickerState::backToList, Qt::QueuedConnection);
    connect(m_page, &FilterConfigPageState::replaceWithList, this, &FilterFieldPickerState::backToList,
            Qt::QueuedConnection);
    emit changed();
}

void FilterFieldPickerState::backToList()
{
    // A second queued signal finds no page and does nothing.
    if (!m_page)
        return;
    m_page->deleteLater();
    m_page = nullptr;
    emit changed();
}

} // namespace pellum::collection
