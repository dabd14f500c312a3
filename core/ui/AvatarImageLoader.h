#pragma once

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

class QNetworkAccessManager;
class QNetworkReply;

namespace pellum::ui {

//! \brief Fetches and caches avatar pictures, sending request headers only to trusted origins.
//!
//! Avatar addresses come from other people's profiles and rooms, so a caller's
//! authorisation headers go only to the homeserver's or the backend's own origin (scheme,
//! host and port); any other address is fetched without them.
//!
//! The program builds one and gives it to its window's QML engine
//! (`QmlProgramObjects::provide<AvatarImageLoader>`); the avatar pictures QML makes take it
//! from their engine when they start.
class AvatarImageLoader : public QObject
{
    Q_OBJECT

public:
    //! Sends the caller's headers only to \a credentialOrigins (homeserver, backend).
    explicit AvatarImageLoader(QList<QUrl> credentialOrigins, QObject* parent = nullptr);

    //! The origins (homeserver, backend) that may receive the caller's headers.
    QList<QUrl> credentialOrigins() const { return m_origins; }
    //! \a headers when \a url is on one of \a origins, else none.
    static QVariantMap headersFor(const QUrl& url, const QVariantMap& headers, const QList<QUrl>& origins);
    static bool sameOrigin(const QUrl& a, const QUrl& b);

    //! The cached picture of \a url, or a null image.
    QImage cached(const QUrl& url) const;
    //! Starts a fetch unless one is running; `finished` reports it.
    void load(const QUrl& url, const QVariantMap& headers);

    //! Replaces the network access (tests point it at a local server).
    void setNetworkAccessManager(QNetworkAccessManager* manager);

signals:
    void finished(const QUrl& url, bool ok);

private:
    void onReply(QNetworkReply* reply, const QUrl& url);

    QNetworkAccessManager* m_network = nullptr;
    QCache<QUrl, QImage> m_cache{200};
    QHash<QUrl, QNetworkReply*> m_running;
    QList<QUrl> m_origins;
};

} // namespace pellum::ui
