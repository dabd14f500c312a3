#pragma once

#include "core/ui/UrlOpener.h"

#include <QtCore/QUrl>

namespace pellum::ui {

//! \brief Opens a coordinate as a web map search in the browser.
class MapLauncher
{
public:
    static QUrl searchUrl(double latitude, double longitude);
    //! Asks \a opener to open the search; one retry when opening throws.
    static void launch(UrlOpener& opener, double latitude, double longitude);
};

} // namespace pellum::ui
