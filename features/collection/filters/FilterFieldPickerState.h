#pragma once

#include "features/collection/filters/FilterPorts.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

class CollectionScopeState;
class FilterConfigPageState;

//! \brief The add-filter popover of the filter bar: a search over the collection's own
//! filterable fields that no active filter uses yet, and, once one is chosen, the compact
//! configuration page of a new filter on it, which applies at every change.
class FilterFieldPickerState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/filters/FilterConfigPageState.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the filter bar")
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool hasCandidates READ hasCandidates NOTIFY changed)
    Q_PROPERTY(QVariantList shownFields READ shownFieldsForQml NOTIFY changed)
    Q_PROPERTY(pellum::collection::FilterConfigPageState* page READ page NOTIFY changed)

public:
    FilterFieldPickerState(CollectionScopeState* scope, FilterPorts ports, QObject* parent = nullptr);
    ~FilterFieldPickerState() override;

    const QString& query() const { return m_query; }
    //! The filterable schema fields in schema order that no active filter uses.
    std::vector<SchemaFieldPtr> candidates() const;
    bool hasCandidates() const { return !candidates().empty(); }
    //! The candidates whose lower-case name holds the trimmed, lower-case query.
    std::vector<SchemaFieldPtr> shownFields() const;
    FilterConfigPageState* page() const { return m_page; }

    Q_INVOKABLE void setQuery(const QString& text);
    //! The field at \a index of the shown fields: its new filter's page.
    Q_INVOKABLE void chooseField(int index);
    //! From the chosen field back to the list; the query stays.
    Q_INVOKABLE void backToList();

signals:
    void changed();

private:
    QVariantList shownFieldsForQml() const;

    QPointer<CollectionScopeState> m_scope;
    FilterPorts m_ports;
    QString m_query;
    QPointer<FilterConfigPageState> m_page;
};

} // namespace pellum::collection
