/*
 * Registers a fixed list of font files with Qt once per process and records which families were
 * loaded and which files were missing.
 */
#include "core/themes/FontLoader.h"

#include "core/logging/LogCategories.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontDatabase>

namespace pellum::themes {

QStringList FontLoader::fontFiles()
{
    const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-%1.otf");
    QStringList files;
    for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black"})
        files << inter.arg(QLatin1String(weight));
    files << QStringLiteral("/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf")
          << QStringLiteral("/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf")
          << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    return files;
}

FontLoader::Result FontLoader::loadApplicationFonts()
{
    // The lambda runs on the first call only, so that call must come after the QGuiApplication
    // exists; fonts installed later are not noticed until a restart.
    static const Result kResult = [] {
        Result result;
        for (const QString& file : fontFiles()) {
            // An absent file and a rejected one both end as -1 and share the warning path.
            const int id = QFileInfo::exists(file) ? QFontDatabase::addApplicationFont(file) : -1;
            if (id < 0) {
                qCWarning(lcThemes) << "font not available, using the platform fallback:" << file;
                result.missing << file;
                continue;
            }
            // Several weights can report the same family, hence the duplicate check.
            for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                if (!result.loaded.contains(family))
                    result.loaded << family;
        }
        return result;
    }();
    return kResult;
}

} // namespace pellum::themes
