/*
 * Makes the page for one filter step and, for the settings navigator, ties that page to one entry
 * of the controller's history. A changed input leads to build(), which releases the old page,
 * translates the entry into a filter step and hands the page callbacks that translate back. The
 * page's moves go to the controller's history and count only while this entry is the last one.
 */
#include "features/collection/filters/FilterStepState.h"

#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

namespace pellum::collection {

namespace filter_step {

//! The filter step of the navigator's entry \a step; none for another kind of step.
std::optional<FilterSettingsStep> filterStepOf(const CollectionStep& step)
{
    switch (step.kind()) {
    case CollectionStep::Kind::filter: return FilterSettingsStep::list();
    case CollectionStep::Kind::filterConfig: return FilterSettingsStep::config(step.filter());
    // Other navigator steps have no filter page; build() then leaves both page pointers null.
    default: return std::nullopt;
    }
}

CollectionStep navigatorStepOf(const FilterSettingsStep& step)
{
    return step.kind == FilterSettingsStep::Kind::list ? CollectionStep(CollectionStep::Kind::filter)
                                                       : CollectionStep::filterConfig(step.filter);
}

} // namespace filter_step

FilterStepPage FilterStepPage::make(CollectionScopeState* scope, const FilterPorts& ports, const FilterSettingsStep& step,
                                    FilterStepMoves moves, QObject* owner)
{
    FilterStepPage page;
    if (step.kind == FilterSettingsStep::Kind::list) {
        // The list page calls these moves directly, from inside its own methods, so whoever
        // replaces it must not delete it at once.
        page.list = new FilterPageState(scope, ports, std::move(moves.navigate), std::move(moves.replace), owner);
        return page;
    }
    FilterConfigPageParams params;
    params.filter = step.filter;
    params.canReplace = true;
    params.onDraftChanged = std::move(moves.keepDraft);
    page.config = new FilterConfigPageState(scope, ports, std::move(params), owner);
    // Queued, so the page's signal has finished before the move replaces the page. With the owner
    // as context, the call is dropped if the owner is gone by then.
    QObject::connect(page.config, &FilterConfigPageState::back, owner, std::move(moves.back), Qt::QueuedConnection);
    QObject::connect(
        page.config, &FilterConfigPageState::replaceWithList, owner,
        [replace = std::move(moves.replace)] { replace(FilterSettingsStep::list()); }, Qt::QueuedConnection);
    return page;
}

void FilterStepPage::release()
{
    if (list)
        list->deleteLater();
    if (config)
        config->deleteLater();
    // Cleared now, since the pages live on until the event loop deletes them and must no longer be
    // reported as current.
    list = nullptr;
    config = nullptr;
}

FilterStepState::FilterStepState(QObject* parent) : QObject(parent) {}

FilterStepState::FilterStepState(CollectionScopeState* scope, FilterPorts ports, CollectionSettingsController* controller,
                                 int stepIndex, QObject* parent)
    : QObject(parent), m_scope(scope), m_controller(controller), m_ports(std::move(ports)), m_stepIndex(stepIndex)
{
    build();
}

FilterStepState::~FilterStepState() = default;

CollectionScopeState* FilterStepState::scope() const
{
    return m_scope;
}

CollectionSettingsController* FilterStepState::controller() const
{
    return m_controller;
}

FilterConfigPageState* FilterStepState::configPage() const
{
    return m_page.config;
}

void FilterStepState::setHost(CollectionFeatureHost* host)
{
    // The first host stays; later ones and null are ignored.
    if (m_host || !host)
        return;
    m_host = host;
    m_ports = FilterPorts::of(*host);
    emit inputsChanged();
    build();
}

void FilterStepState::setScope(CollectionScopeState* scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    emit inputsChanged();
    build();
}

void FilterStepState::setController(CollectionSettingsController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit inputsChanged();
    build();
}

void FilterStepState::setStepIndex(int index)
{
    if (m_stepIndex == index)
        return;
    m_stepIndex = index;
    emit inputsChanged();
    build();
}

bool FilterStepState::isCurrent() const
{
    // With three entries index 2 is current; after a push the count is 4 and 2 no longer matches.
    // A deleted controller also gives false, so the moves need no check of their own.
    return m_controller && m_stepIndex == m_controller->count() - 1;
}

void FilterStepState::build()
{
    // The old page may be the sender of the signal that got here.
    m_page.release();
    // The index starts at -1 and the inputs may arrive in any order, so an incomplete set just
    // leaves no page.
    if (!m_scope || !m_ports || !m_controller || m_stepIndex < 0 || m_stepIndex >= m_controller->count()) {
        emit pageChanged();
        return;
    }
    const std::optional<FilterSettingsStep> step =
        filter_step::filterStepOf(m_controller->historyStack()[std::size_t(m_stepIndex)]);
    if (!step) {
        emit pageChanged();
        return;
    }
    // Only the navigator's current step moves it: a page left behind by a move does not.
    FilterStepMoves moves;
    moves.navigate = [this](FilterSettingsStep next) {
        if (isCurrent())
            m_controller->navigateTo(filter_step::navigatorStepOf(next));
    };
    moves.replace = [this](FilterSettingsStep next) {
        if (isCurrent())
            m_controller->navigateReplace(filter_step::navigatorStepOf(next));
    };
    moves.back = [this] {
        if (isCurrent())
            m_controller->navigateBack();
    };
    // Only the history entry is updated here; build() reads it again when the page is next made.
    moves.keepDraft = [this](FieldValuePtr draft) {
        if (isCurrent())
            m_controller->updateCurrentDraft(CollectionStep::filterConfig(std::move(draft)));
    };
    m_page = FilterStepPage::make(m_scope, *m_ports, *step, std::move(moves), this);
    emit pageChanged();
}

} // namespace pellum::collection
