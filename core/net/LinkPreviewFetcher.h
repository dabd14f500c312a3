#pragma once

#include "core/async/Future.h"
#include "core/net/LinkPreview.h"

#include <QtCore/QString>

#include <chrono>
#include <optional>

namespace pellum::net {

//! \brief Loads a web page and one image for a link preview.
//!
//! Every host on the way (the link's, each redirect's, the image's) is resolved first and
//! refused when any of its addresses is one that AddressPolicy blocks; the request then
//! goes to the checked address itself, with the name kept in the Host header and for TLS.
//! Redirects are followed by hand, at most five. Waits are bounded (8 s for the response
//! head and for each chunk of the page, 8 s for a whole image response), the page is
//! capped at 2 MiB and the image at 10 MiB.
class LinkPreviewFetcher
{
public:
    static constexpr std::chrono::milliseconds kWaitLimit{8000};
    static constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;
    static constexpr const char* kUserAgent = "Pellum/1.0 (link preview)";

    //! The preview of \a url, or absent on any failure. Never fails.
    static Future<std::optional<LinkPreview>> fetch(QString url);
};

} // namespace pellum::net
