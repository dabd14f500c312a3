#pragma once

#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief The rows a select popover shows for its search text, applied 300 ms after the
//! last edit.
//!
//! `items` are maps with at least `label` (and `isHeader` for group rows). A header stays
//! only when its own label matches; items under it do not keep it.
class SelectSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList filteredItems READ filteredItems NOTIFY filteredItemsChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(int searchCount READ searchCount NOTIFY filteredItemsChanged)

public:
    static constexpr int kDebounceMs = 300;

    explicit SelectSearch(QObject* parent = nullptr);

    QVariantList items() const { return m_items; }
    void setItems(const QVariantList& items);
    QVariantList filteredItems() const { return m_filtered; }
    QString query() const { return m_query; }
    //! How many searches have been applied (each edit burst counts once).
    int searchCount() const { return m_searchCount; }

    //! Schedules the search for \a text, replacing a pending one.
    Q_INVOKABLE void search(const QString& text);

    //! Indices of the labels that contain the trimmed \a query, ignoring case; all for a
    //! blank query.
    static QList<int> matching(const QStringList& labels, const QString& query);

signals:
    void itemsChanged();
    void filteredItemsChanged();
    void queryChanged();

private:
    void apply(const QString& text);
    void refilter();

    QVariantList m_items;
    QVariantList m_filtered;
    QString m_query;
    int m_searchCount = 0;
    PendingTimer m_debounce;
};

} // namespace pellum::ui
