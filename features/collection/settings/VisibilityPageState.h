#pragma once

#include "features/collection/settings/SettingsPageBase.h"
#include "features/collection/create/CollectionFieldItem.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {


//! \brief The visibility page of a collection's settings: which fields the current layout
//! shows, and the order of the schema fields.
//!
//! Its rows are the record number, the schema fields by index and the five built-in
//! fields. In the gallery the record number is always shown and at most six other fields
//! are. A reorder renumbers the schema fields 0..n-1 in one write and one push of the
//! fields whose index changed; while it runs the page keeps its own order, and a failure
//! shows "common.error_occurred" and goes back to the stored order.
class VisibilityPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    //! One map per row: key, label, icon, checked, editable, canChange, draggable.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool reordering READ reordering NOTIFY rowsChanged)

public:
    //! Gallery fields besides the record number.
    static constexpr int kGalleryLimit = 6;

    explicit VisibilityPageState(QObject* parent = nullptr);

    QVariantList rows() const;
    bool reordering() const { return m_reordering; }
    //! The keys in the page's order.
    QStringList keys() const;
    bool limitReached() const;

    //! Shows or hides \a key in the current layout and stores both visible sets.
    Q_INVOKABLE void toggle(const QString& key, bool checked);
    //! Moves the row at \a from to \a to (counted once the row is taken out); only schema
    //! fields move, and only among themselves.
    Q_INVOKABLE void move(int from, int to);

signals:
    void rowsChanged();

private:
    void inputsGiven() override;
    void watch();
    void rebuild();

    std::vector<CollectionFieldItem> m_fields;
    bool m_reordering = false;
    quint64 m_reorderGeneration = 0;
    std::vector<QMetaObject::Connection> m_watches;
};

} // namespace pellum::collection
