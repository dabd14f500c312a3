#pragma once

#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"

namespace pellum::test {

//! A still theme (no animations) installed for the views for as long as it lives.
struct ScopedTheme
{
    ScopedTheme()
    {
        theme.setAnimated(false);
        ui::ThemeForeign::setInstance(&theme);
    }
    ~ScopedTheme() { ui::ThemeForeign::setInstance(nullptr); }
    ScopedTheme(const ScopedTheme&) = delete;
    ScopedTheme& operator=(const ScopedTheme&) = delete;

    themes::Theme theme;
};

} // namespace pellum::test
