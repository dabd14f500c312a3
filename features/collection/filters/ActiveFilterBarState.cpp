/*
 * Builds the chips from the scope's filters and owns what the popover shows, a filter page or a
 * field picker but not both. Nothing about the filters is cached: the scope's filtersChanged is
 * passed on as chipsChanged, and chips() and shown() then read the scope again. Opening either
 * popover needs a scope and ports, and drops the earlier one through popoverClosed() first.
 */
#include "features/collection/filters/ActiveFilterBarState.h"

#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/filters/FilterFieldPickerState.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/TableColumns.h"

#include <QtCore/QVariantMap>

#include <algorithm>

namespace pellum::collection {

ActiveFilterBarState::ActiveFilterBarState(QObject* parent) : QObject(parent) {}

ActiveFilterBarState::ActiveFilterBarState(CollectionScopeState* scope, FilterPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    setScope(scope);
}

ActiveFilterBarState::~ActiveFilterBarState() = default;

void ActiveFilterBarState::setHost(CollectionFeatureHost* host)
{
    // The host is taken once; later calls change nothing. Its ports replace those given to the
    // constructor.
    if (m_host || !host)
        return;
    m_host = host;
    m_ports = FilterPorts::of(*host);
    emit hostChanged();
    // The display texts depend on the environment in the ports, so the chips are read again.
    emit chipsChanged();
}

void ActiveFilterBarState::setScope(CollectionScopeState* scope)
{
    if (m_scope == scope)
        return;
    disconnect(m_watch);
    // An open page or picker was made for the old scope, so it goes before the new one is set.
    popoverClosed();
    m_scope = scope;
    if (m_scope)
        m_watch = connect(m_scope, &CollectionScopeState::filtersChanged, this, &ActiveFilterBarState::chipsChanged);
    emit scopeChanged();
    emit chipsChanged();
}

bool ActiveFilterBarState::shown() const
{
    return m_scope && !m_scope->filters().empty();
}

QVariantList ActiveFilterBarState::chips() const
{
    QVariantList out;
    if (!m_scope)
        return out;
    // Before a host is set, the chips are still drawn, with a stand-alone environment.
    const std::shared_ptr<const CollectionEnvironment> environment =
        m_ports ? m_ports->environment : environmentOf(nullptr);
    for (const FieldValuePtr& filter : m_scope->filters()) {
        const bool pseudo = UnreviewedFilter::isPseudo(*filter);
        out.append(QVariantMap{
            {QStringLiteral("name"), filter->field()->name()},
            {QStringLiteral("display"), filter->display(*environment)},
            {QStringLiteral("text"), chipText(filter->field()->name(), filter->display(*environment))},
            {QStringLiteral("icon"), pseudo ? TableColumn::kindIcon(FieldType::boolean) : SchemaFieldUiExtension::uiIcon(*filter->field())}});
    }
    return out;
}

FilterConfigPageState* ActiveFilterBarState::openChip(int index)
{
    // A bad index returns before popoverClosed(), so a popover already open stays.
    if (!m_scope || !m_ports || index < 0 || index >= int(m_scope->filters().size()))
        return nullptr;
    popoverClosed();
    FilterConfigPageParams params;
    params.filter = m_scope->filters()[std::size_t(index)];
    params.compact = true;
    m_chipPage = new FilterConfigPageState(m_scope, *m_ports, std::move(params), this);
    // Queued, so that the page's method that emitted back() has returned before the popover closes
    // and drops the page.
    connect(m_chipPage, &FilterConfigPageState::back, this, &ActiveFilterBarState::closeRequested,
            Qt::QueuedConnection);
    emit popoverChanged();
    return m_chipPage;
}

FilterFieldPickerState* ActiveFilterBarState::openPicker()
{
    if (!m_scope || !m_ports)
        return nullptr;
    popoverClosed();
    m_picker = new FilterFieldPickerState(m_scope, *m_ports, this);
    emit popoverChanged();
    return m_picker;
}

void ActiveFilterBarState::popoverClosed()
{
    if (!m_chipPage && !m_picker)
        return;
    // Deletion waits for the event loop, as the call may come from the page's own signal. The
    // pointers are cleared at once, so the view sees null before that.
    if (m_chipPage)
        m_chipPage->deleteLater();
    if (m_picker)
        m_picker->deleteLater();
    m_chipPage = nullptr;
    m_picker = nullptr;
    emit popoverChanged();
}

QString ActiveFilterBarState::chipText(const QString& name, const QString& display)
{
    // "Status" and "Open" give "Status:  Open".
    return display.isEmpty() ? name : name + QStringLiteral(":  ") + display;
}

double ActiveFilterBarState::scrollTarget(double offset, double distance, double maxExtent, bool laidOut)
{
    if (!laidOut)
        return offset;
    // With a maximum of 600, 500 plus 200 stops at 600 and 150 minus 200 stops at 0. The inner max
    // keeps the upper limit from falling below the lower one, which std::clamp requires.
    return std::clamp(offset + distance, 0.0, std::max(0.0, maxExtent));
}

} // namespace pellum::collection
