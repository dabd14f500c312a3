#pragma once

#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"

namespace pellum::test {

//! A still theme (no animations) for the views of the engines it is given to; it must
//! outlive them.
struct ScopedTheme
{
    ScopedTheme() { theme.setAnimated(false); }
    //! The views of \a engine read this theme.
    void giveTo(QJSEngine& engine) { ui::QmlProgramObjects::provide(engine, &theme); }
    ScopedTheme(const ScopedTheme&) = delete;
    ScopedTheme& operator=(const ScopedTheme&) = delete;

    themes::Theme theme;
};

} // namespace pellum::test
