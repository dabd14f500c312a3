#include "tests/core/ui/GalleryMediaFakes.h"

#include "core/errors/Errors.h"

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace pellum::test {

GalleryMediaFakes::GalleryMediaFakes()
{
    m_picture = m_dir.filePath(QStringLiteral("sunset.png"));
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(0x2b, 0x3a, 0x67));
    sky.setColorAt(0.6, QColor(0xf2, 0x8c, 0x52));
    sky.setColorAt(1, QColor(0xf6, 0xd1, 0x6b));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xff, 0xe9, 0xa8));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(240, 250), 60, 60);
    painter.fillRect(QRect(0, 280, 480, 80), QColor(0x1d, 0x26, 0x40));
    painter.end();
    image.save(m_picture);
    ui::ChatMediaFiles::setInstance(this);
    ui::RemoteFiles::setInstance(this);
    ui::VoiceNotePlayer::setInstance(this);
}

GalleryMediaFakes::~GalleryMediaFakes()
{
    ui::ChatMediaFiles::setInstance(nullptr);
    ui::RemoteFiles::setInstance(nullptr);
    ui::VoiceNotePlayer::setInstance(nullptr);
}

std::optional<QString> GalleryMediaFakes::locallyCached(const ui::ChatMediaFile&) const
{
    return std::nullopt;
}

ui::ChatMediaFiles::PathFuture GalleryMediaFakes::cachedChatMedia(const ui::ChatMediaFile&)
{
    return PathFuture::ready(std::optional<QString>());
}

ui::ChatMediaFiles::PathFuture GalleryMediaFakes::resolveChatMedia(const ui::ChatMediaFile& file)
{
    if (file.contentUri.endsWith(QLatin1String("gallerySunset")))
        return PathFuture::ready(std::optional<QString>(m_picture));
    return PathFuture::ready(std::optional<QString>());
}

std::optional<QString> GalleryMediaFakes::existingPath(const QString& fileId) const
{
    if (fileId == QLatin1String("gallery-photo"))
        return m_picture;
    return std::nullopt;
}

async::Future<void> GalleryMediaFakes::download(const QString&)
{
    return async::Future<void>::failed(std::make_exception_ptr(BackendError("offline")));
}

} // namespace pellum::test
