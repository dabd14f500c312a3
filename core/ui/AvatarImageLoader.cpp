/*
 * Downloads pictures over http or https, decodes them and keeps them in a cache keyed by address.
 * The finished signal carries only the address and the outcome, so a listener collects the picture
 * with cached(). Requests for an address already in m_running share the one reply.
 */
#include "core/ui/AvatarImageLoader.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace pellum::ui {
namespace {

constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

// Fills in the scheme's default port, so an https address without a port equals one with 443.
// Other schemes without a port give -1.
int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

} // namespace

AvatarImageLoader::AvatarImageLoader(QList<QUrl> credentialOrigins, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_origins(std::move(credentialOrigins))
{
}

bool AvatarImageLoader::sameOrigin(const QUrl& a, const QUrl& b)
{
    // Only a's host is tested for emptiness: an empty host in b cannot match it below.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

QVariantMap AvatarImageLoader::headersFor(const QUrl& url, const QVariantMap& headers, const QList<QUrl>& origins)
{
    for (const QUrl& origin : origins) {
        if (sameOrigin(url, origin))
            return headers;
    }
    return {};
}

QImage AvatarImageLoader::cached(const QUrl& url) const
{
    // The cache owns the object and may delete it on a later insert, so callers get a QImage of
    // their own, which shares the pixels.
    const QImage* image = m_cache.object(url);
    return image ? *image : QImage();
}

// Ownership is not taken: the manager must outlive its use here. Replies already running stay with
// the old one.
void AvatarImageLoader::setNetworkAccessManager(QNetworkAccessManager* manager)
{
    m_network = manager;
}

void AvatarImageLoader::load(const QUrl& url, const QVariantMap& headers)
{
    // The running fetch will report for this call too; the headers given here are not used.
    if (m_running.contains(url))
        return;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http") {
        emit finished(url, false);
        return;
    }
    QNetworkRequest request(url);
    // A redirect could carry the headers to another origin; follow only same-origin ones.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const QVariantMap sent = headersFor(url, headers, m_origins);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    QNetworkReply* reply = m_network->get(request);
    m_running.insert(url, reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { onReply(reply, url); });
}

void AvatarImageLoader::onReply(QNetworkReply* reply, const QUrl& url)
{
    // Deferred because this runs inside the reply's own signal. The address leaves m_running
    // before finished is emitted, so a listener may load it again at once.
    reply->deleteLater();
    m_running.remove(url);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->read(kMaxImageBytes);
        image.loadFromData(bytes);
    }
    if (image.isNull()) {
        emit finished(url, false);
        return;
    }
    // The cache takes ownership. Each entry has the default cost of 1, so the cache's limit counts
    // pictures, not bytes. Failures are not stored and can be tried again.
    m_cache.insert(url, new QImage(std::move(image)));
    emit finished(url, true);
}

} // namespace pellum::ui
