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
    // No application instance (tests, tools): the engine owns a theme of its own, one for
    // every singleton that asks, so the styles read the theme QML sets.
    if (js)
        if (auto* kept = js->property("pellumTheme").value<themes::Theme*>())
            return kept;
    auto* theme = new themes::Theme(js);
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    if (js)
        js->setProperty("pellumTheme", QVariant::fromValue(theme));
    return theme;
}

void ThemeForeign::setInstance(themes::Theme* theme) { s_instance = theme; }

} // namespace pellum::ui
