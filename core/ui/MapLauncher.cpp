/*
 * Builds a web map search address for a coordinate and hands it to a UrlOpener, trying a second
 * time if the first attempt throws.
 */
#include "core/ui/MapLauncher.h"

#include "core/logging/LogCategories.h"
#include "core/ui/MapCamera.h"

#include <exception>

namespace pellum::ui {

namespace {

void launchWeb(UrlOpener& opener, double latitude, double longitude)
{
    const QUrl url = MapLauncher::searchUrl(latitude, longitude);
    if (opener.canOpen(url))
        opener.open(url);
}

} // namespace

QUrl MapLauncher::searchUrl(double latitude, double longitude)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.google.com"));
    url.setPath(QStringLiteral("/maps/search/"));
    // Latitude 1 and longitude 2.5 give "api=1&query=1.0,2.5". The numbers ignore the system
    // locale, so a decimal comma can't be mistaken for the separator.
    url.setQuery(QStringLiteral("api=1&query=") + MapCamera::shortestDecimal(latitude) + QLatin1Char(',') + MapCamera::shortestDecimal(longitude));
    return url;
}

void MapLauncher::launch(UrlOpener& opener, double latitude, double longitude)
{
    try {
        launchWeb(opener, latitude, longitude);
    } catch (const std::exception& error) {
        qCCritical(lcUi) << "MAP LAUNCHER: Error launching maps" << error.what();
        // This attempt is outside the try block, so an exception from it reaches the caller.
        launchWeb(opener, latitude, longitude);
    }
}

} // namespace pellum::ui
