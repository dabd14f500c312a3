#pragma once

#include "features/collection/filters/FilterPorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;
class FilterConfigPageState;
class FilterFieldPickerState;

//! \brief The strip of active filters above the records: one chip per filter (its field's
//! name and display text), the page of a chip's filter in a popover, the field picker of
//! the add button, and where the arrows scroll the chips to. It changes no filter itself:
//! the pages it opens do, through the scope.
class ActiveFilterBarState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE("features/collection/filters/FilterConfigPageState.h")
    Q_MOC_INCLUDE("features/collection/filters/FilterFieldPickerState.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY chipsChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(pellum::collection::FilterConfigPageState* chipPage READ chipPage NOTIFY popoverChanged)
    Q_PROPERTY(pellum::collection::FilterFieldPickerState* picker READ picker NOTIFY popoverChanged)

public:
    static constexpr double kScrollStep = 200;

    explicit ActiveFilterBarState(QObject* parent = nullptr);
    ActiveFilterBarState(CollectionScopeState* scope, FilterPorts ports, QObject* parent = nullptr);
    ~ActiveFilterBarState() override;

    CollectionFeatureHost* host() const { return m_host; }
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);

    //! While at least one filter is active.
    bool shown() const;
    //! { name, display, text, icon } of every active filter in order; the pseudo-filter shows the
    //! yes/no glyph.
    QVariantList chips() const;
    FilterConfigPageState* chipPage() const { return m_chipPage; }
    FilterFieldPickerState* picker() const { return m_picker; }

    //! The page of the chip at \a index, for its popover.
    Q_INVOKABLE pellum::collection::FilterConfigPageState* openChip(int index);
    //! A new field picker for the add popover.
    Q_INVOKABLE pellum::collection::FilterFieldPickerState* openPicker();
    //! The popover went: its page or picker goes too, whatever it applied stays.
    Q_INVOKABLE void popoverClosed();
    //! Where the chip row moves for an arrow: \a offset plus \a distance within 0 and
    //! \a maxExtent; none before the row is laid out.
    //! The field name, and ":  " and the display text when there is one.
    static QString chipText(const QString& name, const QString& display);
    Q_INVOKABLE static double scrollTarget(double offset, double distance, double maxExtent, bool laidOut);

signals:
    void hostChanged();
    void scopeChanged();
    void chipsChanged();
    void popoverChanged();
    //! The chip's page asked to leave: its popover closes.
    void closeRequested();

private:
    CollectionFeatureHost* m_host = nullptr;
    QPointer<CollectionScopeState> m_scope;
    std::optional<FilterPorts> m_ports;
    QMetaObject::Connection m_watch;
    QPointer<FilterConfigPageState> m_chipPage;
    QPointer<FilterFieldPickerState> m_picker;
};

} // namespace pellum::collection
