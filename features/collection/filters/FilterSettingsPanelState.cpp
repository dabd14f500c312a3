/*
 * Keeps a stack of filter steps and one live page for the top entry. Each move changes the stack
 * first and then has buildTop() swap the page, with callbacks that lead back into the same moves.
 * Nothing is built until both scope and ports are there, whichever arrives first.
 */
#include "features/collection/filters/FilterSettingsPanelState.h"

#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"


namespace pellum::collection {

FilterSettingsPanelState::FilterSettingsPanelState(QObject* parent) : QObject(parent) {}

FilterSettingsPanelState::FilterSettingsPanelState(CollectionScopeState* scope, FilterPorts ports, QObject* parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports))
{
    start();
}

FilterSettingsPanelState::~FilterSettingsPanelState() = default;

void FilterSettingsPanelState::setHost(CollectionFeatureHost* host)
{
    if (m_host || !host)
        return;
    m_host = host;
    m_ports = FilterPorts::of(*host);
    emit hostChanged();
    start();
}

void FilterSettingsPanelState::setScope(CollectionScopeState* scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    emit scopeChanged();
    start();
}

void FilterSettingsPanelState::start()
{
    if (!m_scope || !m_ports)
        return;
    // Starting again drops the old history, drafts included.
    m_steps = {FilterSettingsStep::list()};
    buildTop();
}

void FilterSettingsPanelState::navigate(FilterSettingsStep step)
{
    m_steps.push_back(std::move(step));
    buildTop();
}

void FilterSettingsPanelState::replace(FilterSettingsStep step)
{
    if (m_steps.empty())
        m_steps.push_back(std::move(step));
    else
        m_steps.back() = std::move(step);
    buildTop();
}

void FilterSettingsPanelState::back()
{
    // The last step stays in place: at depth 1 only the signal goes out.
    if (m_steps.size() <= 1) {
        emit closed();
        return;
    }
    m_steps.pop_back();
    buildTop();
}

void FilterSettingsPanelState::buildTop()
{
    // The old page may be the sender of the signal that got here.
    m_page.release();
    if (m_steps.empty() || !m_scope || !m_ports) {
        emit stepChanged();
        return;
    }
    // A draft is tied to this depth, not to whatever is on top when it arrives.
    const std::size_t at = m_steps.size() - 1;
    FilterStepMoves moves;
    moves.navigate = [this](FilterSettingsStep step) { navigate(std::move(step)); };
    moves.replace = [this](FilterSettingsStep step) { replace(std::move(step)); };
    moves.back = [this] { back(); };
    // With a list and a configuration stacked, at is 1; after a step back the size is 1 and a late
    // draft is dropped. A list now at that place takes no draft either.
    moves.keepDraft = [this, at](FieldValuePtr draft) {
        if (at < m_steps.size() && m_steps[at].kind == FilterSettingsStep::Kind::config)
            m_steps[at].filter = std::move(draft);
    };
    m_page = FilterStepPage::make(m_scope, *m_ports, m_steps.back(), std::move(moves), this);
    emit stepChanged();
}

} // namespace pellum::collection
