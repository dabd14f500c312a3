#include "core/ui/MapLauncher.h"

#include "core/logging/LogCategories.h"
#include "core/ui/MapCamera.h"

#include <QtGui/QDesktopServices>

#include <exception>

namespace pellum::ui {

namespace {

class DesktopUrlOpener : public UrlOpener
{
public:
    bool canOpen(const QUrl& url) const override { return url.isValid() && url.scheme() == QLatin1String("https"); }
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

UrlOpener* s_opener = nullptr;

void launchWeb(double latitude, double longitude)
{
    const QUrl url = MapLauncher::searchUrl(latitude, longitude);
    UrlOpener& opener = UrlOpener::instance();
    if (opener.canOpen(url))
        opener.open(url);
}

} // namespace

UrlOpener& UrlOpener::instance()
{
    static DesktopUrlOpener desktop;
    return s_opener ? *s_opener : desktop;
}

void UrlOpener::setInstance(UrlOpener* opener)
{
    s_opener = opener;
}

QUrl MapLauncher::searchUrl(double latitude, double longitude)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.google.com"));
    url.setPath(QStringLiteral("/maps/search/"));
    url.setQuery(QStringLiteral("api=1&query=") + MapCamera::shortestDecimal(latitude) + QLatin1Char(',') + MapCamera::shortestDecimal(longitude));
    return url;
}

void MapLauncher::launch(double latitude, double longitude)
{
    try {
        launchWeb(latitude, longitude);
    } catch (const std::exception& error) {
        qCCritical(lcUi) << "MAP LAUNCHER: Error launching maps" << error.what();
        launchWeb(latitude, longitude);
    }
}

} // namespace pellum::ui
