#pragma once

#include "features/collection/filters/FilterPorts.h"
#include "services/collection/models/FieldValue.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pellum::collection {

class CollectionScopeState;

//! \brief One step of the settings panel's filter pages: the list of active filters, or
//! the configuration of one filter (an active one, the draft of a new one, or none).
struct FilterSettingsStep
{
    enum class Kind { list, config };
    Kind kind = Kind::list;
    FieldValuePtr filter;

    static FilterSettingsStep list() { return {}; }
    static FilterSettingsStep config(FieldValuePtr filter = nullptr) { return {Kind::config, std::move(filter)}; }
};

//! \brief The list of the open collection's active filters in the settings panel: the
//! add row, the hint when every field is filtered, and one row per active filter, the
//! unreviewed pseudo-filter included. A collection without active filters goes straight
//! to a new filter, once per page.
class FilterPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings panel")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showHint READ showHint NOTIFY changed)

public:
    using Step = std::function<void(FilterSettingsStep)>;

    FilterPageState(CollectionScopeState* scope, FilterPorts ports, Step navigate, Step replace,
                    QObject* parent = nullptr);

    //! { name, description, icon, unreviewed } of every active filter, in the list's order.
    QVariantList rows() const;
    bool showHint() const;
    bool redirected() const { return m_redirected; }

    //! After the first frame: to a new filter when nothing is filtered and a field is left.
    Q_INVOKABLE void firstFrameDrawn();
    //! The add row: a new filter, or the hint when every field is filtered.
    Q_INVOKABLE void addFilter();
    //! The row at \a index: that filter's page.
    Q_INVOKABLE void openFilter(int index);

signals:
    void changed();

private:
    bool anyFieldLeft() const;

    QPointer<CollectionScopeState> m_scope;
    FilterPorts m_ports;
    Step m_navigate;
    Step m_replace;
    bool m_redirected = false;
    bool m_showHint = false;
};

} // namespace pellum::collection
