#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace pellum::ui {

class MpvVideoPlayer;

//! \brief Draws the frames of a video player, fitted inside with black bars, and pauses
//! playback when the application leaves the foreground (it does not resume on return).
class VideoSurfaceItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoSurface)
    //! A player made by `MpvVideoPlayer`; any other object draws nothing.
    Q_PROPERTY(QObject* player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit VideoSurfaceItem(QQuickItem* parent = nullptr);

    QObject* player() const;
    void setPlayer(QObject* player);
    void paint(QPainter* painter) override;

signals:
    void playerChanged();

private:
    QPointer<MpvVideoPlayer> m_player;
    QImage m_frame;
};

} // namespace pellum::ui
