/*
 * Finds the opener held by an object's QML engine, and implements the one that hands addresses to
 * the desktop.
 */
#include "core/ui/UrlOpener.h"

#include "core/ui/QmlProgramObjects.h"

#include <QtGui/QDesktopServices>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

UrlOpener* UrlOpener::of(const QObject* user)
{
    return user ? QmlProgramObjects::provided<UrlOpener>(qmlEngine(user)) : nullptr;
}

bool DesktopUrlOpener::canOpen(const QUrl& url) const
{
    // QUrl stores schemes in lower case, so an address typed with HTTPS matches too.
    return url.isValid() && url.scheme() == QLatin1String("https");
}

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace pellum::ui
