#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace pellum::net {

//! \brief What a link-preview view shows for one link.
struct LinkPreview
{
    QString url; //!< the link exactly as it was passed in
    std::optional<QString> title;       //!< never empty
    std::optional<QString> description; //!< never empty
    std::optional<QByteArray> imageBytes;
    std::optional<QString> imageMimeType; //!< "image/jpeg" or "image/png", set with imageBytes
    std::optional<int> imageWidth;        //!< as declared by the page, only for an unshrunk og:image
    std::optional<int> imageHeight;

    friend bool operator==(const LinkPreview&, const LinkPreview&) = default;
};

} // namespace pellum::net
