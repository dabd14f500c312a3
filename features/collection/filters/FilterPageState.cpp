/*
 * Builds the rows of active filters from the scope on each read and turns presses into steps
 * handed to two callbacks, one that pushes and one that replaces. Whether a field is still free is
 * asked afresh each time and decides between a new filter and the hint. The scope's filter changes
 * are passed on as this page's own change signal.
 */
#include "features/collection/filters/FilterPageState.h"

#include "features/collection/enums/FilterCondition.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QVariantMap>

namespace pellum::collection {

FilterPageState::FilterPageState(CollectionScopeState* scope, FilterPorts ports, Step navigate, Step replace,
                                 QObject* parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_navigate(std::move(navigate)),
      m_replace(std::move(replace))
{
    // rows() hands this function on without a check, so an unset text port falls back to showing
    // the key itself.
    if (!m_ports.text)
        m_ports.text = [](const QString& key) { return key; };
    if (m_scope)
        connect(m_scope, &CollectionScopeState::filtersChanged, this, &FilterPageState::changed);
}

bool FilterPageState::anyFieldLeft() const
{
    return m_scope && !FilterConfigPageState::availableFields(*m_scope, m_ports).empty();
}

QVariantList FilterPageState::rows() const
{
    QVariantList out;
    if (!m_scope)
        return out;
    for (const FieldValuePtr& filter : m_scope->filters()) {
        const bool pseudo = UnreviewedFilter::isPseudo(*filter);
        out.append(QVariantMap{{QStringLiteral("name"), filter->field()->name()},
                               {QStringLiteral("description"), describeFilter(*filter, m_ports.text, *m_ports.environment)},
                               {QStringLiteral("icon"), SchemaFieldUiExtension::uiIcon(*filter->field())},
                               {QStringLiteral("unreviewed"), pseudo}});
    }
    return out;
}

// The flag stays set once raised: freeing a field hides the hint, and using up the fields shows it
// again.
bool FilterPageState::showHint() const
{
    return m_showHint && !anyFieldLeft();
}

void FilterPageState::firstFrameDrawn()
{
    // A call that finds active filters leaves the flag unset, so a later call can still redirect.
    if (m_redirected || !m_scope)
        return;
    if (m_scope->filters().empty() && anyFieldLeft()) {
        // Set before the callback, which may put another page in this one's place.
        m_redirected = true;
        if (m_replace)
            m_replace(FilterSettingsStep::config());
    }
}

void FilterPageState::addFilter()
{
    if (anyFieldLeft()) {
        if (m_navigate)
            m_navigate(FilterSettingsStep::config());
        return;
    }
    if (!m_showHint) {
        m_showHint = true;
        emit changed();
    }
}

// With three filters, 0 to 2 open a page, while 3 or -1 does nothing.
void FilterPageState::openFilter(int index)
{
    if (!m_scope || index < 0 || index >= int(m_scope->filters().size()))
        return;
    if (m_navigate)
        m_navigate(FilterSettingsStep::config(m_scope->filters()[std::size_t(index)]));
}

} // namespace pellum::collection
