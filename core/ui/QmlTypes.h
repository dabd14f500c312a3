#pragma once

//! \file
//! QML names of the design system's C++ types, which live in core/themes and core/painting.

#include "core/painting/DashedBorderItem.h"
#include "core/painting/SmoothRectItem.h"
#include "core/themes/Theme.h"

#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace pellum::ui {

//! \brief `Theme`: the theme the program gave the engine (`QmlProgramObjects::provide`), else
//! one the engine keeps for itself.
struct ThemeForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::themes::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

public:
    //! The theme \a js's views read; C++ that restyles a window asks with the window's engine.
    static pellum::themes::Theme* create(QQmlEngine* engine, QJSEngine* js);
};

struct ThemeColorsForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::themes::ThemeColors)
    QML_NAMED_ELEMENT(ThemeColors)
    QML_UNCREATABLE("Read Theme.colors")
};

struct ThemeTypographyForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::themes::ThemeTypography)
    QML_NAMED_ELEMENT(ThemeTypography)
    QML_UNCREATABLE("Read Theme.typography")
};

struct ThemeMetricsForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::themes::ThemeMetrics)
    QML_NAMED_ELEMENT(ThemeMetrics)
    QML_UNCREATABLE("Read Theme.metrics")
};

struct TextStyleForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::themes::TextStyle)
    QML_ANONYMOUS
};

struct AccentColorRoleForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::themes::AccentColorRole)
    QML_ANONYMOUS
};

struct SmoothRectForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::painting::SmoothRectItem)
    QML_NAMED_ELEMENT(SmoothRect)
};

struct DashedBorderForeign
{
    Q_GADGET
    QML_FOREIGN(pellum::painting::DashedBorderItem)
    QML_NAMED_ELEMENT(DashedBorder)
};

} // namespace pellum::ui
