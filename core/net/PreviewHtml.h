#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace pellum::net {

//! \brief The preview metadata of one HTML page, as read from its markup.
struct PageMetadata
{
    std::optional<QString> title;       //!< first og:title / title meta, else the title element
    std::optional<QString> description; //!< first og:description / description meta
    std::optional<QString> imageAddress; //!< og:image, else first img, else an icon link
    bool declaredImage = false;          //!< the page named an og:image
    std::optional<int> imageWidth;       //!< og:image:width
    std::optional<int> imageHeight;      //!< og:image:height
};

//! Parses \a body (bytes of any encoding quality; malformed UTF-8 is replaced) as an
//! HTML document and reads its preview metadata. Safe on any input; thread-safe.
PageMetadata parsePreviewHtml(const QByteArray& body);

} // namespace pellum::net
