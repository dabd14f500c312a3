/*
 * Turns an input field's state and the theme's colours into a border, a fill colour and padding.
 * The methods callable from QML take plain ints and variants and convert them; border and padding
 * pass the result to static functions that depend on their arguments alone. Colours are read from
 * the theme on each call, so nothing here has to be refreshed when the theme changes.
 */
#include "core/ui/InputStyle.h"

#include "core/themes/Theme.h"
#include "core/themes/ThemeColors.h"
#include "core/ui/QmlTypes.h"

#include <QtQml/QQmlEngine>

namespace pellum::ui {

namespace {

QColor alpha(QColor color, int a)
{
    color.setAlpha(a);
    return color;
}

} // namespace

// The theme is borrowed, not owned: it must be non-null and outlive this object, because border
// and fill dereference it.
InputStyle::InputStyle(themes::Theme* theme, QObject* parent) : QObject(parent), m_theme(theme) {}

InputStyle* InputStyle::create(QQmlEngine* engine, QJSEngine* js)
{
    auto* style = new InputStyle(ThemeForeign::create(engine, js));
    // The style has no parent, so the JavaScript engine is made responsible for deleting it.
    QJSEngine::setObjectOwnership(style, QJSEngine::JavaScriptOwnership);
    return style;
}

// The first matching state picks the colour: error, focus, hover, the caller's colour, then the
// type's own. A field that is both focused and in error therefore gets the error colour with the
// focused width of 2.
InputBorder InputStyle::resolveBorder(const BorderQuery& query, const Palette& palette)
{
    InputBorder border;
    const bool focusShows = query.isFocused && query.highlightOnFocus;
    if (query.isError)
        border.color = palette.error;
    else if (focusShows)
        border.color = palette.primary;
    else if (query.isHovered && query.highlightOnHover)
        border.color = alpha(palette.onSurfaceVariant, 128);
    else if (query.borderColor.isValid())
        border.color = query.borderColor;
    else if (query.type != Fill)
        border.color = palette.outline;
    else
        border.color = palette.dark ? alpha(palette.outline, 77) : alpha(palette.outlineVariant, 128);
    border.width = focusShows ? 2 : 1;
    border.visible = query.type != Transparent;
    return border;
}

QSizeF InputStyle::contentPadding(InputDensity density, bool singleLine)
{
    if (density == Compact)
        return singleLine ? QSizeF(16, 12) : QSizeF(16, 16);
    return singleLine ? QSizeF(16, 17.6) : QSizeF(16, 24);
}

InputBorder InputStyle::border(int type, bool isError, bool isFocused, bool isHovered, bool highlightOnFocus,
                               bool highlightOnHover, const QVariant& borderColor) const
{
    const themes::ThemeColors& c = *m_theme->colors();
    const Palette palette{c.error(), c.primary(), c.onSurfaceVariant(), c.outline(), c.outlineVariant(),
                          m_theme->dark()};
    BorderQuery query;
    query.type = static_cast<InputType>(type);
    query.isError = isError;
    query.isFocused = isFocused;
    query.isHovered = isHovered;
    query.highlightOnFocus = highlightOnFocus;
    query.highlightOnHover = highlightOnHover;
    // Undefined or null from QML leaves query.borderColor invalid, which resolveBorder reads as no
    // colour given.
    if (borderColor.isValid() && !borderColor.isNull())
        query.borderColor = borderColor.value<QColor>();
    return resolveBorder(query, palette);
}

QColor InputStyle::fill(int type, bool enabled, const QVariant& fillColor) const
{
    // A caller's colour wins even over the disabled look, and the disabled look wins over the
    // type.
    if (fillColor.isValid() && !fillColor.isNull())
        return fillColor.value<QColor>();
    const themes::ThemeColors& c = *m_theme->colors();
    if (!enabled)
        return alpha(c.surfaceContainerHighest(), 128);
    if (type != Fill)
        return Qt::transparent;
    return m_theme->dark() ? alpha(c.surfaceContainerLow(), 179) : c.surfaceContainerLowest();
}

QSizeF InputStyle::padding(int density, bool singleLine) const
{
    return contentPadding(static_cast<InputDensity>(density), singleLine);
}

} // namespace pellum::ui
