/*
 * Finds the local file for an id and requests a download when there is none. Setters only store
 * values until componentComplete(); from then on each change runs show(), which checks the type,
 * looks for the file and may call download(). m_generation ties a download to the show() run that
 * started it.
 */
#include "core/ui/ImageFileState.h"

#include "core/errors/Errors.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlInfo>

namespace pellum::ui {

ImageFileState::ImageFileState(QObject* parent)
    : QObject(parent), m_filesFromEngine(true)
{
}

// componentComplete() leaves this store in place, but must still be called before the setters
// trigger a lookup.
ImageFileState::ImageFileState(RemoteFiles* files, QObject* parent)
    : QObject(parent), m_files(files)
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
    // One that QML made knows its engine by now.
    if (m_filesFromEngine)
        m_files = QmlProgramObjects::provided<RemoteFiles>(qmlEngine(this));
    m_complete = true;
    show();
}

std::optional<QString> ImageFileState::existingPath() const
{
    if (!m_files || m_fileId.isEmpty())
        return std::nullopt;
    const auto path = m_files->existingPath(m_fileId);
    // A path from the store counts only if a regular file is there; otherwise the picture is
    // treated as not yet local.
    if (path && QFileInfo(*path).isFile())
        return path;
    return std::nullopt;
}

void ImageFileState::show()
{
    // If id A starts downloading at generation 3 and the id becomes B, the count is 4, and A's
    // completion, still holding 3, changes nothing.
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
    // Cleared even if an earlier download is still running, or download() would turn the new id
    // away.
    m_downloading = false;
    emit stateChanged();
    if (m_path.isEmpty())
        download();
}

void ImageFileState::download()
{
    if (m_invalid || m_downloading || !m_files || m_fileId.isEmpty())
        return;
    m_downloading = true;
    emit stateChanged();
    const unsigned generation = m_generation;
    QPointer<ImageFileState> self(this);
    async::Future<void> done = m_files->download(m_fileId);
    done.onComplete([self, generation] {
        // A view that went away or moved on leaves the finished file for the next view.
        if (!self || self->m_generation != generation)
            return;
        self->m_downloading = false;
        // The future carries no path, so the store is asked again. If it has none, the path stays
        // empty and nothing retries until the next show() or download().
        self->m_path = self->existingPath().value_or(QString());
        emit self->stateChanged();
    });
}

} // namespace pellum::ui
