#include "core/ui/QmlTypes.h"

#include "core/themes/FontLoader.h"

#include <QtQml/QQmlEngine>

namespace pellum::ui {

themes::Theme* ThemeForeign::create(QQmlEngine*, QJSEngine* js)
{
    themes::FontLoader::loadApplicationFonts();
    if (s_instance) {
        QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
        return s_instance;
    }
    // No application instance (tests, tools): the engine owns a theme of its own.
    auto* theme = new themes::Theme;
    QJSEngine::setObjectOwnership(theme, QJSEngine::JavaScriptOwnership);
    Q_UNUSED(js);
    return theme;
}

void ThemeForeign::setInstance(themes::Theme* theme) { s_instance = theme; }

} // namespace pellum::ui
