/*
 * Lists a collection's fields with their check marks for the table or the gallery, and lets the
 * user show, hide and reorder them. rebuild takes the items from the collection into m_fields, and
 * rows combines them with the scope's list of visible keys for the current layout. toggle writes
 * that list back to the scope and saves it. move changes m_fields at once and sends the new order;
 * until the latest move is answered, m_reordering keeps rebuild from replacing the order on
 * screen.
 */
#include "features/collection/settings/VisibilityPageState.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QVariantMap>

#include <algorithm>

namespace pellum::collection {

VisibilityPageState::VisibilityPageState(QObject* parent) : SettingsPageBase(parent) {}

void VisibilityPageState::inputsGiven()
{
    watch();
    rebuild();
}

void VisibilityPageState::watch()
{
    // inputsGiven can run more than once; if the old connections stayed, a signal of the same
    // scope would arrive twice. Without a scope none are left, and rebuild then empties the list.
    for (const QMetaObject::Connection& c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_scope)
        return;
    m_watches.push_back(connect(m_scope, &CollectionScopeState::collectionChanged, this, &VisibilityPageState::rebuild));
    m_watches.push_back(connect(m_scope, &CollectionScopeState::layoutChanged, this, &VisibilityPageState::rebuild));
    // The lists of visible fields affect only what rows reads afresh from the scope, so m_fields
    // need not be rebuilt for them.
    m_watches.push_back(connect(m_scope, &CollectionScopeState::visibleTableFieldsChanged, this, &VisibilityPageState::rowsChanged));
    m_watches.push_back(connect(m_scope, &CollectionScopeState::visibleGalleryFieldsChanged, this, &VisibilityPageState::rowsChanged));
}

void VisibilityPageState::rebuild()
{
    // While a reorder is on its way the collection may still hold the old order, and rebuilding
    // from it would make the moved row jump back. A change skipped here is picked up by the
    // rebuild that follows the save.
    if (m_reordering)
        return;
    m_fields = m_scope && m_scope->hasCollection() ? CollectionFieldItem::buildList(m_scope->collection())
                                                   : std::vector<CollectionFieldItem>();
    emit rowsChanged();
}

QStringList VisibilityPageState::keys() const
{
    QStringList out;
    for (const CollectionFieldItem& item : m_fields)
        out << item.key();
    return out;
}

bool VisibilityPageState::limitReached() const
{
    if (!m_scope || m_scope->layout() != CollectionLayout::gallery)
        return false;
    const QStringList& shown = m_scope->visibleGalleryFields();
    // recordId is left out of the count because rows shows it as checked in a gallery in any case,
    // so it uses up none of the limit.
    const auto others = std::count_if(shown.begin(), shown.end(), [](const QString& k) { return k != QLatin1String("recordId"); });
    return others >= kGalleryLimit;
}

QVariantList VisibilityPageState::rows() const
{
    QVariantList out;
    if (!m_scope)
        return out;
    const bool gallery = m_scope->layout() == CollectionLayout::gallery;
    const QStringList& shown = gallery ? m_scope->visibleGalleryFields() : m_scope->visibleTableFields();
    const bool limit = limitReached();
    const auto label = [this](const QString& key) { return screenText(key); };
    for (const CollectionFieldItem& item : m_fields) {
        const bool recordId = item.key() == QLatin1String("recordId");
        const bool checked = (gallery && recordId) || shown.contains(item.key());
        const bool editable = !(gallery && recordId);
        QVariantMap row;
        row[QStringLiteral("key")] = item.key();
        row[QStringLiteral("label")] = item.label(label);
        row[QStringLiteral("icon")] = item.icon();
        row[QStringLiteral("checked")] = checked;
        row[QStringLiteral("editable")] = editable;
        // At the limit only unchecked rows are locked. A checked one can still be cleared, which
        // makes room for another.
        row[QStringLiteral("canChange")] = editable && (checked || !limit);
        row[QStringLiteral("draggable")] = item.schemaField() != nullptr;
        out << row;
    }
    return out;
}

void VisibilityPageState::toggle(const QString& key, bool checked)
{
    if (!m_scope)
        return;
    const bool gallery = m_scope->layout() == CollectionLayout::gallery;
    if (gallery && key == QLatin1String("recordId"))
        return;
    QStringList next = gallery ? m_scope->visibleGalleryFields() : m_scope->visibleTableFields();
    // A key that is already shown is not added twice, and a new one goes to the end of the list.
    // The limit is tested here too, not only in rows, and applies to the gallery alone.
    if (checked && !next.contains(key)) {
        if (gallery && limitReached())
            return;
        next << key;
    } else if (!checked) {
        next.removeAll(key);
    }
    if (gallery)
        m_scope->setVisibleGalleryFields(next);
    else
        m_scope->setVisibleTableFields(next);
    m_scope->saveVisibility();
}

void VisibilityPageState::move(int from, int to)
{
    if (!m_scope || !m_scope->hasCollection())
        return;
    // The positions rely on the schema fields standing at 1 to n, behind one fixed item at 0. A
    // start outside that range is ignored, while the target is clamped: with n = 3, a target of 9
    // becomes 3.
    const int n = int(std::count_if(m_fields.begin(), m_fields.end(), [](const auto& f) { return f.schemaField() != nullptr; }));
    if (from < 1 || from > n)
        return;
    to = std::clamp(to, 1, n);
    CollectionFieldItem moved = m_fields[std::size_t(from)];
    m_fields.erase(m_fields.begin() + from);
    // The target is the final position, counted after the removal: with A, B and C at 1 to 3,
    // move(1, 3) gives B, C, A.
    m_fields.insert(m_fields.begin() + to, std::move(moved));
    QStringList order;
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        const SchemaFieldPtr& field = m_fields[std::size_t(i + 1)].schemaField();
        order << field->uid();
        changed = changed || field->index() != i;
    }
    emit rowsChanged();
    // A row dropped where it was causes no save. If the order did change but there is no port to
    // save it, rebuild brings back the collection's order.
    if (!changed || !m_host || !m_host->settingsPorts().reorderFields) {
        if (changed)
            rebuild();
        return;
    }
    m_reordering = true;
    emit rowsChanged();
    // Tells the answers of overlapping moves apart. With moves 1 and 2 under way, the answer to 1
    // is ignored, even a failure, and m_reordering stays set until 2 is answered.
    const quint64 generation = ++m_reorderGeneration;
    // The order, not copies of the fields, goes: a field changed elsewhere meanwhile keeps
    // that change.
    afterSave([reorder = m_host->settingsPorts().reorderFields, uid = m_scope->collection().uid(), order] {
                  return reorder(uid, order);
              },
              [this, generation](bool ok) {
                  if (generation != m_reorderGeneration)
                      return;
                  // Has to be cleared before rebuild, which would otherwise return at once and
                  // leave the local order in place.
                  m_reordering = false;
                  // After a failure the stored order is shown again.
                  if (!ok)
                      showSaveError();
                  rebuild();
              },
              "collection fields reorder");
}

} // namespace pellum::collection
