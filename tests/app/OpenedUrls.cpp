/*
 * Takes over three URL schemes from QDesktopServices on construction, records what arrives, and
 * gives the schemes back on destruction.
 */
#include "tests/app/OpenedUrls.h"

#include <QtGui/QDesktopServices>

namespace pellum::test::walkthrough {

namespace {
constexpr const char* kSchemes[] = {"file", "http", "https"};
}

OpenedUrls::OpenedUrls()
{
    // Qt looks `opened` up by name at run time, so it must stay a slot.
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "opened");
}

OpenedUrls::~OpenedUrls()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void OpenedUrls::opened(const QUrl& url)
{
    urls << url;
}

} // namespace pellum::test::walkthrough
