/*
 * Builds the rows of the fields page afresh from the scope's collection on each read, so nothing
 * is cached. A change of the host, the scope or the collection emits rowsChanged, upon which QML
 * reads rows() again.
 */
#include "features/collection/settings/FieldsPageState.h"

#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QVariantMap>

namespace pellum::collection {

void FieldsPageState::inputsGiven()
{
    // This runs for the host and again for the scope; without the disconnect one change would be
    // announced twice, and a former scope would still be heard.
    disconnect(m_collectionWatch);
    if (m_scope)
        m_collectionWatch = connect(m_scope, &CollectionScopeState::collectionChanged, this, &FieldsPageState::rowsChanged);
    emit rowsChanged();
}

QVariantList FieldsPageState::rows() const
{
    QVariantList out;
    const Collection* c = collection();
    if (!c)
        return out;
    // None means that the record ID is the primary field, so its row gets the tag instead.
    const SchemaFieldPtr primary = c->primaryField();
    const auto label = [this](const QString& key) { return screenText(key); };
    for (const CollectionFieldItem& item : CollectionFieldItem::buildList(*c)) {
        const bool recordId = item.key() == QLatin1String("recordId");
        const SchemaFieldPtr& field = item.schemaField();
        QStringList tags;
        if ((recordId && !primary) || (field && primary && field->uid() == primary->uid()))
            tags << screenText(QStringLiteral("collections.settings_menu.primary"));
        if (field && field->unique())
            tags << screenText(QStringLiteral("collections.settings_menu.unique"));
        QVariantMap row;
        row[QStringLiteral("key")] = item.key();
        row[QStringLiteral("label")] = item.label(label);
        row[QStringLiteral("icon")] = item.icon();
        row[QStringLiteral("tags")] = tags.join(QStringLiteral(" · "));
        row[QStringLiteral("step")] = recordId ? QStringLiteral("recordId") : field ? QStringLiteral("editField") : QString();
        out << row;
    }
    return out;
}

} // namespace pellum::collection
