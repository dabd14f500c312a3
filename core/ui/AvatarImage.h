#pragma once

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace pellum::ui {

class AvatarImageLoader;

//! \brief A remote avatar picture, scaled to cover the item and clipped to a circle.
//!
//! `headers` reach the server only when the address is on a trusted origin
//! (AvatarImageLoader). `status` tells QML when to show the initials instead. The picture
//! is fetched by the loader its engine was given, once it has started; an engine given none
//! fetches nothing and the picture fails.
class AvatarImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QVariantMap headers READ headers WRITE setHeaders NOTIFY headersChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool circular READ circular WRITE setCircular NOTIFY circularChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit AvatarImage(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    QVariantMap headers() const { return m_headers; }
    void setHeaders(const QVariantMap& headers);
    Status status() const { return m_status; }
    bool circular() const { return m_circular; }
    void setCircular(bool circular);

    void paint(QPainter* painter) override;
    void componentComplete() override;

signals:
    void sourceChanged();
    void headersChanged();
    void statusChanged();
    void circularChanged();

private:
    void reload();
    void onFinished(const QUrl& url, bool ok);
    void setStatus(Status status);

    QPointer<AvatarImageLoader> m_loader;
    bool m_complete = false;
    QUrl m_source;
    QVariantMap m_headers;
    QImage m_image;
    Status m_status = Null;
    bool m_circular = true;
};

} // namespace pellum::ui
