#pragma once

#include <QtCore/QString>

namespace pellum::ui {

//! \brief Where map tiles come from and how the map credits their sources.
//!
//! Each value can be changed in the application settings under "map/"; a key that is not
//! set keeps the built-in value.
struct MapTileSettings
{
    //! Address template of the standard raster tiles; {z}, {x} and {y} are replaced.
    QString standardTiles;
    //! Address template of the terrain tiles, asked for a tile the standard source failed to give.
    QString terrainTiles;
    QString userAgent;
    QString standardAttribution;
    QString standardAttributionUrl;
    QString terrainAttribution;
    QString terrainAttributionUrl;

    static MapTileSettings defaults();
    //! The defaults overlaid with the values stored in the application settings.
    static MapTileSettings load();
    //! \a urlTemplate with the tile's numbers put in.
    static QString tileUrl(const QString& urlTemplate, int z, int x, int y);
};

} // namespace pellum::ui
