#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace pellum::chat {

//! \brief A content URI ("mxc://server/media-id") whose parts are known to be safe to put
//! into a request path.
//!
//! The server name and media id come from received content and end up in an authenticated
//! request, so only the client-server grammar is accepted: a host name of dot-separated
//! labels, an IPv4 address or a bracketed IPv6 address, with an optional port; a media id
//! of letters, digits, "_" and "-". Anything else ("..", "?", "#", "%2F", NUL, extra
//! path segments) has no URI at all.
class MxcUri
{
public:
    static std::optional<MxcUri> parse(const QString& text);

    static bool isValidServerName(const QString& serverName);
    static bool isValidMediaId(const QString& mediaId);

    const QString& serverName() const { return m_serverName; }
    const QString& mediaId() const { return m_mediaId; }
    //! "mxc://<server>/<media id>".
    QString toString() const;

    bool operator==(const MxcUri&) const = default;

private:
    MxcUri(QString serverName, QString mediaId);

    QString m_serverName;
    QString m_mediaId;
};

//! \brief A prepared, not yet sent, authenticated download of one content URI.
//!
//! Readers use the address and headers (a media player) or hand it to the chat client to
//! fetch the bytes. The headers carry the access token: never log them.
struct MediaDownload
{
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;

    //! GET "<homeserver>/_matrix/client/v1/media/download/<server>/<media id>" with
    //! "Authorization: Bearer <token>" (left out without a token) and
    //! "Content-Type: application/json".
    static MediaDownload forHomeserver(const QUrl& homeserver, const std::optional<QString>& accessToken,
                                       const MxcUri& uri);

    //! The value of header \a name, empty when absent.
    QByteArray header(const QByteArray& name) const;
};

} // namespace pellum::chat
