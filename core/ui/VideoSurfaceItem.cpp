/*
 * Paints a player's frames through one reusable image: each frameReady requests a repaint, and
 * paint() has the player render at the item's size in device pixels.
 */
#include "core/ui/VideoSurfaceItem.h"

#include "core/ui/MpvVideoPlayer.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>

namespace pellum::ui {

VideoSurfaceItem::VideoSurfaceItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    // Shown whenever paint() returns early, for example without a player.
    setFillColor(Qt::black);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_player)
            m_player->pause();
    });
}

QObject* VideoSurfaceItem::player() const
{
    return m_player.data();
}

void VideoSurfaceItem::setPlayer(QObject* player)
{
    auto* video = qobject_cast<MpvVideoPlayer*>(player);
    // An object of another type casts to null and so acts like clearing the player.
    if (video == m_player)
        return;
    // Without this the old player's frames would go on requesting repaints.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = video;
    if (m_player)
        connect(m_player, &MpvVideoPlayer::frameReady, this, [this] { update(); });
    m_frame = QImage();
    update();
    emit playerChanged();
}

void VideoSurfaceItem::paint(QPainter* painter)
{
    if (!m_player)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // An item of 320 by 180 at ratio 1.5 needs an image of 480 by 270; the ratio set on the image
    // below makes it cover 320 by 180 again when drawn.
    const QSize pixels = (size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_RGB32);
    if (!m_player->renderFrame(m_frame))
        return;
    m_frame.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), m_frame);
}

} // namespace pellum::ui
