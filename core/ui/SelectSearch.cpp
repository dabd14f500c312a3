/*
 * Filters select rows by label. Typed text waits for the debounce timer before apply stores it as
 * the query, while new items are filtered at once with the query already in force.
 */
#include "core/ui/SelectSearch.h"

#include <QtCore/QVariantMap>

#include <chrono>

namespace pellum::ui {

SelectSearch::SelectSearch(QObject* parent) : QObject(parent) {}

void SelectSearch::setItems(const QVariantList& items)
{
    m_items = items;
    emit itemsChanged();
    refilter();
}

void SelectSearch::search(const QString& text)
{
    // The text is captured by value because the caller's string may be gone when the timer fires.
    m_debounce.start(std::chrono::milliseconds(kDebounceMs), [this, text] { apply(text); });
}

QList<int> SelectSearch::matching(const QStringList& labels, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    QList<int> out;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (needle.isEmpty() || labels.at(i).toLower().contains(needle))
            out.append(static_cast<int>(i));
    }
    return out;
}

void SelectSearch::apply(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Counted even when the query is unchanged, and before refilter, whose filteredItemsChanged
    // also announces searchCount.
    ++m_searchCount;
    if (trimmed != m_query) {
        m_query = trimmed;
        emit queryChanged();
    }
    refilter();
}

void SelectSearch::refilter()
{
    QStringList labels;
    labels.reserve(m_items.size());
    // Labels keep the order of m_items, so a matching index addresses the same row in both lists;
    // a missing label counts as empty text.
    for (const QVariant& item : m_items)
        labels.append(item.toMap().value(QStringLiteral("label")).toString());
    QVariantList filtered;
    for (const int i : matching(labels, m_query))
        filtered.append(m_items.at(i));
    m_filtered = filtered;
    emit filteredItemsChanged();
}

} // namespace pellum::ui
