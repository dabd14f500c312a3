#include "core/ui/QmlTypes.h"

#include "core/themes/FontLoader.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

namespace pellum::ui {

themes::Theme* ThemeForeign::create(QQmlEngine*, QJSEngine* js)
{
    themes::FontLoader::loadApplicationFonts();
    if (auto* given = QmlProgramObjects::provided<themes::Theme>(js)) {
        QJSEngine::setObjectOwnership(given, QJSEngine::CppOwnership);
        return given;
    }
    // No theme given (tests, tools): the engine keeps a theme of its own, one for every
    // singleton that asks, so the styles read the theme QML sets.
    if (js)
        if (auto* kept = js->property("pellumTheme").value<themes::Theme*>())
            return kept;
    auto* theme = new themes::Theme(js);
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    if (js)
        js->setProperty("pellumTheme", QVariant::fromValue(theme));
    return theme;
}

} // namespace pellum::ui
