#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pellum::supabase {
class HttpClient;
} // namespace pellum::supabase

namespace pellum::chat {

struct MediaDownload;

//! The result of a login: `success` when the reply holds an access token.
struct AuthResponse
{
    bool success = false;
    std::optional<QString> accessToken;
    std::optional<QString> userId;
    std::optional<QString> deviceId;
    std::optional<QString> error;
};

//! What the homeserver is told about this device at login.
struct DeviceInfo
{
    QString platform;
    QString deviceName;
};

//! \brief The program's own calls to the homeserver's client-server API (the sync is the
//! native core's). Every request reads the current access token when it is built.
class MatrixApi
{
public:
    using TokenSource = std::function<std::optional<QString>()>;

    MatrixApi(QUrl baseAddress, TokenSource token, std::shared_ptr<supabase::HttpClient> http);
    ~MatrixApi();

    const QUrl& homeserverUri() const { return m_base; }
    //! "Authorization": "Bearer <token>", or nothing without a stored token.
    std::map<QByteArray, QByteArray> headers() const;
    std::optional<QString> bearerToken() const { return m_token(); }
    supabase::HttpClient& httpClient() const { return *m_http; }

    //! The JWT login with the backend sign-in's token. An error reply is an unsuccessful
    //! AuthResponse; no HTTP answer fails with MatrixNetworkError.
    Future<AuthResponse> authenticate(QString loginToken, DeviceInfo device);
    //! The account of the stored token. A non-200 reply fails with MatrixException, no
    //! HTTP answer with MatrixNetworkError, a 200 that is no JSON object with FormatError.
    Future<QJsonObject> whoAmI();
    //! The user's display name on the homeserver; none when the profile has none. Fails
    //! as whoAmI does.
    Future<std::optional<QString>> displayName(QString userId);
    //! Sets the user's display name; the homeserver repeats it in the user's rooms, so
    //! the other members see it. Fails as whoAmI does.
    Future<void> setDisplayName(QString userId, QString name);

    //! Fraction of the bytes handed to the request body, from 0 to 1.
    using UploadProgress = std::function<void(double fraction)>;
    //! Streams \a bytes to the media repository in pieces of at most kUploadChunk bytes,
    //! reporting 0 first and then after each piece. The reply's "content_uri", or none
    //! when it names none. A non-200 reply fails with its MatrixException; anything else
    //! (no answer, a broken reply, a body that is no JSON object) with "M_UPLOAD_FAILED"
    //! and status 500.
    Future<std::optional<QString>> uploadMedia(QByteArray bytes, QString contentType, UploadProgress onProgress = {});
    static constexpr qint64 kUploadChunk = 32768;

    //! The authenticated download of \a contentUri, not yet sent. A URI outside the
    //! content-URI grammar fails at once with "M_DOWNLOAD_FAILED" and status 500.
    MediaDownload downloadMedia(const QString& contentUri) const;
    //! Sends \a download: the media bytes of a 2xx reply. Another status fails with its
    //! MatrixException, so an error body is never taken for the file; no answer fails with
    //! "M_DOWNLOAD_FAILED". The token goes only to this homeserver's origin.
    Future<QByteArray> fetchDownload(MediaDownload download);

private:
    //! One call with the stored token: the reply's JSON object for a 200; other statuses
    //! fail with their MatrixException, no answer with MatrixNetworkError, a 200 that is no
    //! JSON object with FormatError. \a what names the call in those errors.
    Future<QJsonObject> call(QByteArray method, QString path, QByteArray body, const char* what);

    QUrl m_base;
    TokenSource m_token;
    std::shared_ptr<supabase::HttpClient> m_http;
};

//! The homeserver of this build: the environment variable PELLUM_HOMESERVER_URL when set
//! (tests and local runs), else the build setting of that name.
QUrl configuredHomeserverUrl();

} // namespace pellum::chat
