/*
 * Shows a remote picture by following its source through the Null, Loading, Ready and Error
 * states. Nothing is fetched until componentComplete() has found the loader; from then on each new
 * source runs reload(), which takes the picture from the loader's cache or asks for a fetch. The
 * loader answers through onFinished(), and paint() draws whatever m_image holds.
 */
#include "core/ui/AvatarImage.h"

#include "core/ui/AvatarImageLoader.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

AvatarImage::AvatarImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AvatarImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    m_loader = QmlProgramObjects::provided<AvatarImageLoader>(qmlEngine(this));
    if (m_loader)
        connect(m_loader, &AvatarImageLoader::finished, this, &AvatarImage::onFinished);
    m_complete = true;
    reload();
}

void AvatarImage::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    reload();
}

// New headers wait for the next load; they do not start one.
void AvatarImage::setHeaders(const QVariantMap& headers)
{
    if (headers == m_headers)
        return;
    m_headers = headers;
    emit headersChanged();
}

void AvatarImage::setCircular(bool circular)
{
    if (circular == m_circular)
        return;
    m_circular = circular;
    emit circularChanged();
    update();
}

void AvatarImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void AvatarImage::reload()
{
    // Its loader is known once it has started.
    if (!m_complete)
        return;
    // Dropped first, so the previous source's picture is not shown while the new one loads.
    m_image = QImage();
    update();
    if (m_source.isEmpty() || m_source.toString().trimmed().isEmpty()) {
        setStatus(Null);
        return;
    }
    if (!m_loader) {
        setStatus(Error);
        return;
    }
    m_image = m_loader->cached(m_source);
    if (!m_image.isNull()) {
        setStatus(Ready);
        return;
    }
    // Set before load(), which can emit finished before it returns, as it does for a scheme it
    // does not fetch; onFinished() ignores results in any other state.
    setStatus(Loading);
    m_loader->load(m_source, m_headers);
}

void AvatarImage::onFinished(const QUrl& url, bool ok)
{
    // The loader is shared, so results for other addresses arrive here too, as do late ones for a
    // source since replaced.
    if (url != m_source || m_status != Loading)
        return;
    m_image = ok && m_loader ? m_loader->cached(url) : QImage();
    setStatus(m_image.isNull() ? Error : Ready);
    update();
}

void AvatarImage::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    // Cover: scale until both sides fill the box, centre, and cut off the rest.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_circular) {
        QPainterPath clip;
        clip.addEllipse(box);
        painter->setClipPath(clip);
    }
    painter->drawImage(target, m_image);
}

} // namespace pellum::ui
