#include "core/net/LinkPreviewFetcher.h"

#include "core/async/Async.h"
#include "core/net/AddressPolicy.h"
#include "core/net/ImageShrinker.h"
#include "core/net/PreviewHtml.h"
#include "core/net/SafeHttp_p.h"

#include <QtCore/QUrl>

namespace pellum::net {

namespace {

using detail::BodyKind;
using detail::HttpResponse;

struct PreviewImage
{
    QByteArray bytes;
    QString mimeType;
};

bool isEmpty(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return isEmpty(text) ? std::nullopt : text;
}

//! The favicon of the page's own origin, port included.
QString faviconAddress(const QUrl& link)
{
    QUrl icon;
    icon.setScheme(link.scheme());
    icon.setHost(link.host());
    icon.setPort(link.port());
    icon.setPath(QStringLiteral("/favicon.ico"));
    return icon.toString();
}

//! Absent when there is no usable image; fails (ending the whole preview) on an
//! unparsable address, a network failure or a time-out.
Future<std::optional<PreviewImage>> fetchImage(QUrl address)
{
    if (!address.isValid())
        throw FormatError("unparsable image address");
    if (address.host().isEmpty() || AddressPolicy::isPrivateHostText(address.host()))
        co_return std::nullopt;
    auto request = detail::checkedGet(address, BodyKind::image);
    const std::optional<HttpResponse> response = co_await request;
    if (!response || !response->bodyRead || response->overLimit || response->body.isEmpty())
        co_return std::nullopt;
    const bool png = response->contentType.contains(QStringLiteral("png"));
    co_return PreviewImage{response->body, png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")};
}

// Every awaited future is a named local made in a statement of its own: GCC 12 destroys
// temporaries of a full-expression that holds co_await twice (lambdas, arguments).
Future<std::optional<LinkPreview>> fetchOrThrow(QString url)
{
    const QUrl link(url);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || link.host().isEmpty() || AddressPolicy::isPrivateHostText(link.host()))
        co_return std::nullopt;

    auto request = detail::checkedGet(link, BodyKind::page);
    const std::optional<HttpResponse> page = co_await request;
    if (!page || !page->bodyRead || page->overLimit)
        co_return std::nullopt;

    const QByteArray body = page->body;
    auto parse = [body]() { return parsePreviewHtml(body); };
    auto parsing = async::runOnWorker(parse);
    const PageMetadata meta = co_await parsing;
    if (isEmpty(meta.title) && isEmpty(meta.description))
        co_return std::nullopt;

    LinkPreview preview;
    preview.url = url;
    preview.title = nonEmpty(meta.title);
    preview.description = nonEmpty(meta.description);

    // Relative image addresses belong to the page that was actually read, which after a
    // redirect is not the link that was shared.
    const QString imageText = meta.imageAddress.value_or(faviconAddress(link));
    const QUrl imageAddress = page->url.resolved(QUrl(imageText));
    bool shrunk = false;
    auto imageFetch = fetchImage(imageAddress);
    const std::optional<PreviewImage> image = co_await imageFetch;
    if (image) {
        preview.imageBytes = image->bytes;
        preview.imageMimeType = image->mimeType;
        auto shrinking = ImageShrinker::shrink(image->bytes);
        const std::optional<QByteArray> small = co_await shrinking;
        if (small) {
            preview.imageBytes = *small;
            preview.imageMimeType = QStringLiteral("image/jpeg");
            shrunk = true;
        }
    }
    if (meta.declaredImage && !shrunk) {
        preview.imageWidth = meta.imageWidth;
        preview.imageHeight = meta.imageHeight;
    }
    co_return preview;
}

} // namespace

Future<std::optional<LinkPreview>> LinkPreviewFetcher::fetch(QString url)
{
    try {
        auto fetching = fetchOrThrow(std::move(url));
        co_return co_await fetching;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace pellum::net
