/*
 * Parses content URIs and prepares the download request for them. The constructor of MxcUri is
 * private, so new values come from parse, which runs both validity checks first.
 * MediaDownload::forHomeserver then builds the path from those checked parts and adds the headers,
 * without sending anything.
 */
#include "services/chat/models/MxcUri.h"

#include <QtCore/QRegularExpression>

namespace pellum::chat {

namespace {

const QString kScheme = QStringLiteral("mxc://");

bool isIpv4(const QString& host)
{
    static const QRegularExpression kIpv4(
        QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])){3}$"));
    return kIpv4.match(host).hasMatch();
}

bool isDnsName(const QString& host)
{
    // Labels of letters, digits and "-", separated by single dots: no empty label, so ".."
    // and a leading or trailing dot are refused.
    static const QRegularExpression kDns(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    return host.size() <= 255 && kDns.match(host).hasMatch();
}

bool isIpv6Literal(const QString& host)
{
    static const QRegularExpression kIpv6(QStringLiteral("^\\[[0-9A-Fa-f:.]{2,45}\\]$"));
    return kIpv6.match(host).hasMatch();
}

} // namespace

MxcUri::MxcUri(QString serverName, QString mediaId)
    : m_serverName(std::move(serverName)), m_mediaId(std::move(mediaId))
{
}

bool MxcUri::isValidServerName(const QString& serverName)
{
    QString host = serverName;
    // The port needs digits at the end, so colons inside a bracketed address are not mistaken for
    // one: "[::1]:8448" gives the host "[::1]", and "[::1]" alone stays whole.
    static const QRegularExpression kPort(QStringLiteral(":([0-9]{1,5})$"));
    const auto port = kPort.match(serverName);
    if (port.hasMatch() && !serverName.endsWith(QLatin1Char(']'))) {
        // Five digits can reach 99999, so the range needs its own test.
        if (port.captured(1).toInt() > 65535)
            return false;
        host = serverName.left(port.capturedStart());
    }
    // A text such as ":8448" leaves nothing in front of the port.
    if (host.isEmpty())
        return false;
    return isIpv6Literal(host) || isIpv4(host) || isDnsName(host);
}

bool MxcUri::isValidMediaId(const QString& mediaId)
{
    static const QRegularExpression kMediaId(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return kMediaId.match(mediaId).hasMatch();
}

std::optional<MxcUri> MxcUri::parse(const QString& text)
{
    if (!text.startsWith(kScheme))
        return std::nullopt;
    const auto parts = text.mid(kScheme.size()).split(QLatin1Char('/'));
    if (parts.size() != 2 || !isValidServerName(parts[0]) || !isValidMediaId(parts[1]))
        return std::nullopt;
    return MxcUri(parts[0], parts[1]);
}

QString MxcUri::toString() const
{
    return kScheme + m_serverName + QLatin1Char('/') + m_mediaId;
}

MediaDownload MediaDownload::forHomeserver(const QUrl& homeserver, const std::optional<QString>& accessToken,
                                           const MxcUri& uri)
{
    // Both parts passed the grammar, so each is one path segment as it stands; the
    // encoding is a second guard should that grammar ever widen.
    const QString path = QStringLiteral("/_matrix/client/v1/media/download/")
        + QString::fromLatin1(QUrl::toPercentEncoding(uri.serverName(), "[]:"))
        + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(uri.mediaId()));
    MediaDownload download;
    QUrl relative;
    // The path is percent-encoded already; DecodedMode would encode its percent signs a second
    // time.
    relative.setPath(path, QUrl::StrictMode);
    download.url = homeserver.resolved(relative);
    if (accessToken)
        download.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + accessToken->toUtf8()});
    download.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    return download;
}

QByteArray MediaDownload::header(const QByteArray& name) const
{
    // The first match wins. A header present with an empty value looks the same to the caller as
    // an absent one.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace pellum::chat
