/*
 * Supplies the tile sources, user agent and credits of the map, and fills tile numbers into an
 * address template. load starts from defaults and replaces the values that have a stored key.
 */
#include "core/ui/MapTileSettings.h"

#include <QtCore/QSettings>

namespace pellum::ui {

MapTileSettings MapTileSettings::defaults()
{
    // The values are matched to the struct's fields by position, so their order must follow the
    // declaration order.
    return {
        QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
        QStringLiteral("https://tile.opentopomap.org/{z}/{x}/{y}.png"),
        QStringLiteral("Pellum/1.0 (desktop map view)"),
        QStringLiteral("© OpenStreetMap contributors"),
        QStringLiteral("https://www.openstreetmap.org/copyright"),
        QStringLiteral("Map data: © OpenStreetMap contributors, SRTM | Map style: © OpenTopoMap (CC-BY-SA)"),
        QStringLiteral("https://opentopomap.org/about"),
    };
}

MapTileSettings MapTileSettings::load()
{
    MapTileSettings settings = defaults();
    // Uses the application's default settings location, so the organisation and application names
    // must be set before load is called.
    const QSettings stored;
    auto read = [&](const char* key, QString& value) {
        const QString full = QStringLiteral("map/") + QLatin1String(key);
        // The test is for the key's presence, so a stored empty text also replaces the default.
        if (stored.contains(full))
            value = stored.value(full).toString();
    };
    read("standardTiles", settings.standardTiles);
    read("terrainTiles", settings.terrainTiles);
    read("userAgent", settings.userAgent);
    read("standardAttribution", settings.standardAttribution);
    read("standardAttributionUrl", settings.standardAttributionUrl);
    read("terrainAttribution", settings.terrainAttribution);
    read("terrainAttributionUrl", settings.terrainAttributionUrl);
    return settings;
}

QString MapTileSettings::tileUrl(const QString& urlTemplate, int z, int x, int y)
{
    QString url = urlTemplate;
    // Replaces each occurrence. For tile 3/4/2, "{z}/{x}/{y}.png" becomes "3/4/2.png".
    url.replace(QLatin1String("{z}"), QString::number(z));
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(y));
    return url;
}

} // namespace pellum::ui
