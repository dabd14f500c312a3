#pragma once

#include <QtCore/QUrl>

namespace pellum::ui {

//! \brief Opens addresses in the system's browser; tests install a recorder instead.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    virtual void open(const QUrl& url) = 0;

    //! The desktop's browser unless a test installed another opener.
    static UrlOpener& instance();
    //! Not owned; nullptr restores the desktop's.
    static void setInstance(UrlOpener* opener);
};

//! \brief Opens a coordinate as a web map search in the browser.
class MapLauncher
{
public:
    static QUrl searchUrl(double latitude, double longitude);
    //! Asks the browser to open the search; one retry when opening throws.
    static void launch(double latitude, double longitude);
};

} // namespace pellum::ui
