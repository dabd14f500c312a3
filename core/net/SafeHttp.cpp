/*
 * Fetches one URL over HTTP(S) while making sure that the address that was checked is the address
 * that is contacted. checkedGet() drives a loop: it vets the URL, has checkedAddress() resolve and
 * judge the host, then runs one Exchange against that address, and repeats all of it for a
 * redirect target. An Exchange is driven by reply and timer signals and ends exactly once, through
 * succeed() or fail(). The resolver and the exempt addresses are process-wide statics that the
 * test hooks replace.
 */
#include "core/net/SafeHttp_p.h"

#include "core/async/Async.h"
#include "core/net/AddressPolicy.h"
#include "core/net/LinkPreviewFetcher.h"
#include "core/net/PreviewTestHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace pellum::net {

namespace {

// An empty function stands for the system resolver; checkedAddress() tests for that on each
// lookup.
testing::Resolver& resolverHook()
{
    static testing::Resolver s_resolver;
    return s_resolver;
}

QList<QHostAddress>& exemptAddresses()
{
    static QList<QHostAddress> s_exempt;
    return s_exempt;
}

} // namespace

void testing::setResolver(Resolver resolver)
{
    resolverHook() = std::move(resolver);
}

void testing::setExemptAddresses(QList<QHostAddress> addresses)
{
    exemptAddresses() = std::move(addresses);
}

void testing::resetHooks()
{
    resolverHook() = nullptr;
    exemptAddresses().clear();
}

namespace detail {

namespace {

// A type of its own, so that checkedGet() can turn a refusal into an absent result while lookup
// failures and time-outs still reach its caller as errors.
class RefusedHost : public RecoverableError
{
public:
    RefusedHost() : RecoverableError("host refused") {}
};

Future<QList<QHostAddress>> systemResolve(const QString& host)
{
    // Shared with the callback, because this function returns before the lookup has answered.
    auto completer = std::make_shared<Completer<QList<QHostAddress>>>();
    QHostInfo::lookupHost(host, QCoreApplication::instance(), [completer](const QHostInfo& info) {
        if (completer->isCompleted())
            return;
        if (info.error() != QHostInfo::NoError)
            completer->completeError(RecoverableError("host lookup failed"));
        else
            completer->complete(info.addresses());
    });
    return completer->future();
}

//! The one address to connect to for \a host; throws RefusedHost when any of its
//! addresses is blocked, so a name cannot hide an internal address behind a public one.
Future<QHostAddress> checkedAddress(QString host)
{
    QList<QHostAddress> addresses;
    QHostAddress literal;
    // A literal address needs no lookup, so the resolver hook never sees it.
    if (literal.setAddress(host))
        addresses = {literal};
    else {
        // Named futures: see LinkPreviewFetcher.cpp on GCC 12 and co_await temporaries.
        Future<QList<QHostAddress>> lookup = resolverHook() ? resolverHook()(host) : systemResolve(host);
        Future<QList<QHostAddress>> bounded = async::withTimeout(lookup, LinkPreviewFetcher::kWaitLimit);
        addresses = co_await bounded;
    }
    if (addresses.isEmpty())
        throw RecoverableError("host has no address");
    for (const QHostAddress& a : addresses) {
        // An exemption lifts only this test. checkedGet() has already refused blocked literals by
        // their text, so an exempt loopback address is reachable only through a host name that
        // resolves to it.
        if (AddressPolicy::isBlocked(a) && !exemptAddresses().contains(a))
            throw RefusedHost();
    }
    co_return addresses.first();
}

// The Host value for the original URL, since the request itself is addressed to a bare IP. The
// port appears only when it is not the scheme's default: http on 8080 gives "example.com:8080",
// https on 443 just "example.com". An IPv6 literal gets its brackets back.
QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port();
    const int standard = url.scheme() == QStringLiteral("https") ? 443 : 80;
    if (port != -1 && port != standard)
        host += ':' + QByteArray::number(port);
    return host;
}

// Expects a lower-case content type and searches within it, so "text/html; charset=utf-8" passes.
// A missing type matches nothing, and the body is then not read.
bool wantsBody(BodyKind kind, int status, const QString& contentType)
{
    if (status < 200 || status > 299)
        return false;
    if (kind == BodyKind::page)
        return contentType.contains(QStringLiteral("text/html"));
    return contentType.contains(QStringLiteral("jpeg")) || contentType.contains(QStringLiteral("png"));
}

//! One request, one response; owns its access manager and removes it when done.
class Exchange : public std::enable_shared_from_this<Exchange>
{
public:
    Exchange(BodyKind kind, QUrl url)
        : m_kind(kind),
          m_limit(kind == BodyKind::page ? LinkPreviewFetcher::kMaxPageBytes : LinkPreviewFetcher::kMaxImageBytes)
    {
        m_response.url = std::move(url);
    }

    // Call once, on an object already held by a shared_ptr, as shared_from_this() requires.
    Future<HttpResponse> start(const QHostAddress& address)
    {
        QUrl target = m_response.url;
        // Putting the checked address into the URL prevents a second lookup, which could answer
        // differently from the one that was judged.
        target.setHost(address.toString());
        QNetworkRequest request(target);
        // Redirects must come back as plain responses so that checkedGet() can vet each target
        // before it is contacted.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // HTTP/2 would name the address, not the host, in its authority.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("Host", hostHeader(m_response.url));
        request.setRawHeader("User-Agent", LinkPreviewFetcher::kUserAgent);
        if (m_kind == BodyKind::image)
            request.setRawHeader("Accept", "image/*");
        // The certificate has to match the host name, not the address now in the URL.
        if (m_response.url.scheme() == QStringLiteral("https"))
            request.setPeerVerifyName(m_response.url.host());

        m_manager = std::make_unique<QNetworkAccessManager>();
        // Through a proxy, the connection to the host would be made elsewhere and not by this
        // process to the checked address.
        m_manager->setProxy(QNetworkProxy::NoProxy);
        m_reply = m_manager->get(request);
        m_timer.setSingleShot(true);
        m_timer.setInterval(LinkPreviewFetcher::kWaitLimit);

        auto self = shared_from_this(); // kept alive by the connections until finish()
        QObject::connect(&m_timer, &QTimer::timeout, m_reply, [self]() { self->fail("timed out"); });
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [self]() { self->onHead(); });
        QObject::connect(m_reply, &QIODevice::readyRead, m_reply, [self]() { self->onData(); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [self]() { self->onFinished(); });
        // Covers connecting and waiting for the head. For an image it is not restarted, so the
        // same 8 s also bound the body.
        m_timer.start();
        return m_completer.future();
    }

private:
    void onHead()
    {
        // Runs on metadata changes and again from onData(), so the head is taken in once only.
        if (m_headSeen)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status yet means the head is not complete; a later call tries again.
        if (!status.isValid())
            return;
        m_headSeen = true;
        m_response.status = status.toInt();
        m_response.contentType = QString::fromLatin1(m_reply->rawHeader("content-type")).toLower();
        m_location = m_reply->rawHeader("location");
        if (!wantsBody(m_kind, m_response.status, m_response.contentType)) {
            succeed(); // nothing of the body is wanted
            return;
        }
        m_response.bodyRead = true;
        if (m_kind == BodyKind::page)
            m_timer.start(); // from here on, the wait is per chunk
    }

    void onData()
    {
        // Makes sure the head is judged before any data is kept. It may end the exchange, hence
        // the test of m_done that follows.
        onHead();
        if (m_done || !m_response.bodyRead)
            return;
        m_response.body += m_reply->readAll();
        // Tested after appending, so a body of exactly the limit passes and a longer one is cut
        // off at once. This ends as a success with overLimit set, which callers have to check.
        if (m_response.body.size() > m_limit) {
            m_response.overLimit = true;
            succeed();
            return;
        }
        if (m_kind == BodyKind::page)
            m_timer.start();
    }

    void onFinished()
    {
        if (m_done)
            return;
        // Picks up a head or data that no earlier signal delivered; this can itself end the
        // exchange by passing the limit.
        onData();
        if (m_done)
            return;
        if (!m_headSeen) {
            fail("network error");
            return;
        }
        const auto error = m_reply->error();
        // Codes below ContentAccessDenied are connection and proxy failures, after which the body
        // may be only partly there.
        if (m_response.bodyRead && error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
            fail("body interrupted");
            return;
        }
        succeed();
    }

    void succeed()
    {
        if (m_done)
            return;
        if (m_response.status >= 300 && m_response.status <= 399) {
            m_response.url = m_location.isEmpty()
                ? QUrl()
                : m_response.url.resolved(QUrl(QString::fromUtf8(m_location)));
        }
        // Comes before the completion, so whatever that sets off finds the exchange already done
        // and detached from its reply.
        finish();
        m_completer.complete(std::move(m_response));
    }

    void fail(const char* what)
    {
        if (m_done)
            return;
        finish();
        m_completer.completeError(RecoverableError(what));
    }

    void finish()
    {
        m_done = true;
        m_timer.stop();
        QNetworkReply* reply = m_reply;
        // Dropping the connections also releases the shared references in their lambdas; otherwise
        // exchange and reply would keep each other alive.
        reply->disconnect();
        m_timer.disconnect();
        // Deleting the manager deletes the reply, which cancels what is still running;
        // done from the event loop, never from inside the reply's own signal.
        QNetworkAccessManager* manager = m_manager.release();
        manager->deleteLater();
    }

    BodyKind m_kind;
    qint64 m_limit;
    HttpResponse m_response;
    QByteArray m_location;
    bool m_headSeen = false;
    bool m_done = false;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Owned by m_manager, never deleted directly.
    QNetworkReply* m_reply = nullptr;
    QTimer m_timer;
    Completer<HttpResponse> m_completer;
};

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

} // namespace

Future<std::optional<HttpResponse>> checkedGet(QUrl url, BodyKind kind)
{
    // Every round repeats all checks on the new URL. Five redirects are followed, so at most six
    // requests are made; a sixth redirect gives an absent result.
    for (int redirects = 0;;) {
        if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()
            || AddressPolicy::isPrivateHostText(url.host()))
            co_return std::nullopt;
        QHostAddress address;
        try {
            auto checking = checkedAddress(url.host());
            address = co_await checking;
        } catch (const RefusedHost&) {
            co_return std::nullopt;
        }
        auto exchange = std::make_shared<Exchange>(kind, url);
        auto exchanging = exchange->start(address);
        const HttpResponse response = co_await exchanging;
        // Any status outside 3xx is handed back, error pages included; the caller tells them apart
        // by bodyRead.
        if (response.status < 300 || response.status > 399)
            co_return response;
        // A redirect: response.url is its target, empty without a location.
        if (redirects == LinkPreviewFetcher::kMaxRedirects || response.url.isEmpty())
            co_return std::nullopt;
        ++redirects;
        url = response.url;
    }
}

} // namespace detail

} // namespace pellum::net
