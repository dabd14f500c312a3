#pragma once

#include "core/async/Future.h"
#include "core/net/LinkPreview.h"
#include "core/net/UrlMatch.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace pellum::net {

//! \brief Stateless functions over text and links: finding links in free text, their
//! short display forms, and link previews.
class UrlUtils
{
public:
    //! E-mail addresses, telephone numbers and web links in \a text, ordered by start,
    //! without overlaps. Never fails.
    static QList<UrlMatch> extractUrls(const QString& text);

    //! The web links of extractUrls(), in the same order.
    static QList<UrlMatch> extractWebUrls(const QString& text);

    //! Title, description and a small image of the page at \a url; absent when no
    //! preview can be made. Never fails. See LinkPreviewFetcher for the rules.
    static Future<std::optional<LinkPreview>> fetchPreview(const QString& url);

    //! The link without scheme, leading "www." and a lone trailing slash.
    static QString sanitizeForDisplay(const QString& url);

    //! The lower-case host of \a url without a leading "www.", or absent.
    static std::optional<QString> getDomain(const QString& url);

    //! Whether \a host, judged by its text alone, must not be contacted.
    static bool isPrivateHost(const QString& host);

    //! \a text without its trailing run of . , ; ! ? : ' " ) ] >
    static QString stripTrailing(const QString& text);

    //! Keeps, in order, each item that starts at or after the end of the last kept one.
    //! \a sorted must be ordered by start.
    static QList<UrlMatch> deduplicateOverlaps(const QList<UrlMatch>& sorted);
};

} // namespace pellum::net
