#include "core/ui/ImageFileState.h"

#include "core/errors/Errors.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtQml/QQmlInfo>

namespace pellum::ui {

ImageFileState::ImageFileState(QObject* parent)
    : QObject(parent)
{
}

ImageFileState::~ImageFileState()
{
    ++m_generation;
}

void ImageFileState::checkFileType(const QString& fileType)
{
    if (fileType != QLatin1String("image"))
        throw ArgumentError("Invalid argument (image.fileType): ImageFileView only supports FileType.image: " + fileType.toStdString());
}

void ImageFileState::setFileId(const QString& id)
{
    if (id == m_fileId)
        return;
    m_fileId = id;
    emit fileIdChanged();
    if (m_complete)
        show();
}

void ImageFileState::setFileType(const QString& type)
{
    if (type == m_fileType)
        return;
    m_fileType = type;
    emit fileTypeChanged();
    if (m_complete)
        show();
}

void ImageFileState::componentComplete()
{
    m_complete = true;
    show();
}

std::optional<QString> ImageFileState::existingPath() const
{
    if (!RemoteFiles::instance() || m_fileId.isEmpty())
        return std::nullopt;
    const auto path = RemoteFiles::instance()->existingPath(m_fileId);
    if (path && QFileInfo(*path).isFile())
        return path;
    return std::nullopt;
}

void ImageFileState::show()
{
    ++m_generation;
    try {
        checkFileType(m_fileType);
        m_invalid = false;
    } catch (const ArgumentError& error) {
        qmlWarning(this) << error.what();
        m_invalid = true;
        m_path.clear();
        m_downloading = false;
        emit stateChanged();
        return;
    }
    m_path = existingPath().value_or(QString());
    m_downloading = false;
    emit stateChanged();
    if (m_path.isEmpty())
        download();
}

void ImageFileState::download()
{
    if (m_invalid || m_downloading || !RemoteFiles::instance() || m_fileId.isEmpty())
        return;
    m_downloading = true;
    emit stateChanged();
    const unsigned generation = m_generation;
    QPointer<ImageFileState> self(this);
    async::Future<void> done = RemoteFiles::instance()->download(m_fileId);
    done.onComplete([self, generation] {
        // A view that went away or moved on leaves the finished file for the next view.
        if (!self || self->m_generation != generation)
            return;
        self->m_downloading = false;
        self->m_path = self->existingPath().value_or(QString());
        emit self->stateChanged();
    });
}

} // namespace pellum::ui
