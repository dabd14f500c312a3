#pragma once

#include "features/collection/filters/FilterPageState.h"
#include "features/collection/filters/FilterPorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;
class CollectionSettingsController;
class FilterConfigPageState;

//! \brief How a filter step's page moves its host's history.
struct FilterStepMoves
{
    //! Pushes a step.
    FilterPageState::Step navigate;
    //! Puts a step in the page's place.
    FilterPageState::Step replace;
    //! One step back (a configuration page after apply or delete).
    std::function<void()> back;
    //! Keeps the draft of a new filter in the page's step.
    std::function<void(FieldValuePtr)> keepDraft;
};

//! \brief The page of one filter step: the list of filters, or one filter's configuration.
struct FilterStepPage
{
    QPointer<FilterPageState> list;
    QPointer<FilterConfigPageState> config;

    //! The page of \a step over \a scope, owned by \a owner, which also receives the
    //! configuration page's moves (queued: the page may be their sender).
    static FilterStepPage make(CollectionScopeState* scope, const FilterPorts& ports, const FilterSettingsStep& step,
                               FilterStepMoves moves, QObject* owner);
    //! Deletes the pages once control returns to the event loop.
    void release();
};

//! \brief A filter step of the collection settings navigator: the page of the history
//! entry at `stepIndex` of `controller` (the "filter" step: the list of filters; the
//! "filterConfig" step: one filter's configuration, a new filter's draft kept in the entry
//! through `updateCurrentDraft`). Its moves are the navigator's; the page is made once the
//! host, the scope, the controller and the index are given.
class FilterStepState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE("features/collection/settings/CollectionSettingsController.h")
    Q_MOC_INCLUDE("features/collection/filters/FilterConfigPageState.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::CollectionSettingsController* controller READ controller WRITE setController
                   NOTIFY inputsChanged)
    Q_PROPERTY(int stepIndex READ stepIndex WRITE setStepIndex NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::FilterPageState* listPage READ listPage NOTIFY pageChanged)
    Q_PROPERTY(pellum::collection::FilterConfigPageState* configPage READ configPage NOTIFY pageChanged)

public:
    explicit FilterStepState(QObject* parent = nullptr);
    //! Over \a scope with \a ports (tests, and owners made in C++).
    FilterStepState(CollectionScopeState* scope, FilterPorts ports, CollectionSettingsController* controller,
                    int stepIndex, QObject* parent = nullptr);
    ~FilterStepState() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const;
    void setScope(CollectionScopeState* scope);
    CollectionSettingsController* controller() const;
    void setController(CollectionSettingsController* controller);
    int stepIndex() const { return m_stepIndex; }
    void setStepIndex(int index);

    FilterPageState* listPage() const { return m_page.list; }
    FilterConfigPageState* configPage() const;

signals:
    void inputsChanged();
    void pageChanged();

private:
    //! Makes the page of the entry at the index, when everything is given and that entry
    //! is a filter step.
    void build();
    //! This step is the navigator's current one.
    bool isCurrent() const;

    CollectionFeatureHost* m_host = nullptr;
    QPointer<CollectionScopeState> m_scope;
    QPointer<CollectionSettingsController> m_controller;
    std::optional<FilterPorts> m_ports;
    int m_stepIndex = -1;
    FilterStepPage m_page;
};

} // namespace pellum::collection
