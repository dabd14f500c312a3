#pragma once

#include "features/collection/filters/FilterPageState.h"
#include "features/collection/filters/FilterPorts.h"
#include "features/collection/filters/FilterStepState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;
class FilterConfigPageState;

//! \brief The filter steps of the collection settings panel: a history of steps that
//! starts on the list of filters, with the state of the step on top. Going forward pushes
//! a step, a replacement takes the top step's place, back pops it; a new filter's page
//! keeps its draft in its step, and a page built again on that step starts from it.
class FilterSettingsPanelState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE("features/collection/filters/FilterConfigPageState.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool onList READ onList NOTIFY stepChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stepChanged)
    Q_PROPERTY(pellum::collection::FilterPageState* listPage READ listPage NOTIFY stepChanged)
    Q_PROPERTY(pellum::collection::FilterConfigPageState* configPage READ configPage NOTIFY stepChanged)

public:
    explicit FilterSettingsPanelState(QObject* parent = nullptr);
    //! Over \a scope with \a ports (tests, and owners made in C++).
    FilterSettingsPanelState(CollectionScopeState* scope, FilterPorts ports, QObject* parent = nullptr);
    ~FilterSettingsPanelState() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);

    const std::vector<FilterSettingsStep>& steps() const { return m_steps; }
    bool onList() const { return m_steps.empty() || m_steps.back().kind == FilterSettingsStep::Kind::list; }
    int depth() const { return int(m_steps.size()); }
    FilterPageState* listPage() const { return m_page.list; }
    FilterConfigPageState* configPage() const { return m_page.config; }

    void navigate(FilterSettingsStep step);
    void replace(FilterSettingsStep step);
    //! One step back; at the first step the panel's own back (`closed`).
    Q_INVOKABLE void back();

signals:
    void hostChanged();
    void scopeChanged();
    void stepChanged();
    //! Back from the first step.
    void closed();

private:
    void start();
    void buildTop();

    CollectionFeatureHost* m_host = nullptr;
    QPointer<CollectionScopeState> m_scope;
    std::optional<FilterPorts> m_ports;
    std::vector<FilterSettingsStep> m_steps;
    FilterStepPage m_page;
};

} // namespace pellum::collection
