/*
 * Loads the English table at start and answers the views' lookups from it. t() sorts its loosely
 * typed arguments into positional and named ones, then calls plural() or tr().
 */
#include "app/localization/LocalizationService.h"

#include "core/errors/Errors.h"

#include <QtCore/QVariantList>

namespace pellum::app {

Future<void> LocalizationService::onInitialize()
{
    auto table = TextTable::load(QStringLiteral("en"));
    if (!table)
        throw StateError("LocalizationService: no text table for the start locale");
    m_table = std::move(*table);
    co_return;
}

QString TextLookup::t(const QString& key, const QVariant& args, const QVariant& count) const
{
    QStringList positional;
    QVariantMap named;
    // Lists are ruled out by type first, so [a, b] fills by position.
    if (args.canConvert<QVariantMap>() && args.typeId() != QMetaType::QVariantList && args.typeId() != QMetaType::QStringList)
        named = args.toMap();
    else if (args.isValid())
        for (const QVariant& v : args.toList())
            positional << v.toString();
    // A count of 0 still selects a plural form; only a missing or null count leads to tr().
    if (count.isValid() && !count.isNull())
        return m_service.table().plural(key, count.toLongLong(), positional, named);
    return m_service.table().tr(key, positional, named);
}

} // namespace pellum::app
