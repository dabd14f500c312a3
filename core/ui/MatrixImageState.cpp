/*
 * Works out which local file to show for a picture and publishes it as path, loading, failed and
 * needsTap, which change together in apply. componentComplete starts the first lookup; later input
 * changes are gathered by inputChanged into one queued reload. Both try showImmediate, which needs
 * no waiting, and fall back to resolve, which may ask the file store and continue in onAnswer. The
 * generation counter ties each answer to the lookup that asked for it.
 */
#include "core/ui/MatrixImageState.h"

#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QFileInfo>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

MatrixImageState::MatrixImageState(QObject* parent)
    : QObject(parent), m_filesFromEngine(true)
{
}

MatrixImageState::MatrixImageState(ChatMediaFiles* files, QObject* parent)
    : QObject(parent), m_files(files)
{
}

MatrixImageState::~MatrixImageState()
{
    ++m_generation;
}

void MatrixImageState::setContentUri(const QString& uri)
{
    if (uri == m_file.contentUri)
        return;
    m_file.contentUri = uri;
    inputChanged();
}

void MatrixImageState::setFileName(const QString& name)
{
    if (name == m_file.name)
        return;
    m_file.name = name;
    inputChanged();
}

void MatrixImageState::setFileSize(double size)
{
    // All negative sizes become "unknown", so going from -1 to -5 counts as no change.
    const std::optional<qint64> value = size < 0 ? std::nullopt : std::optional<qint64>(qint64(size));
    if (value == m_file.size)
        return;
    m_file.size = value;
    inputChanged();
}

void MatrixImageState::setHasFile(bool hasFile)
{
    if (hasFile == m_hasFile)
        return;
    m_hasFile = hasFile;
    inputChanged();
}

void MatrixImageState::setLocalPath(const QString& path)
{
    if (path == m_localPath)
        return;
    m_localPath = path;
    inputChanged();
}

void MatrixImageState::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    inputChanged();
}

QString MatrixImageState::identity() const
{
    return m_file.contentUri.isEmpty() ? m_file.name : m_file.contentUri;
}

// The file is checked on disk at each call, so a path whose file has gone falls through to the
// next place instead of being shown.
std::optional<QString> MatrixImageState::directSource() const
{
    // Only files this program is sending are shown straight from their path.
    if (!m_localPath.isEmpty() && OwnMediaPaths::isOwn(m_localPath) && QFileInfo(m_localPath).isFile())
        return m_localPath;
    if (m_hasFile && m_files) {
        const auto cached = m_files->locallyCached(m_file);
        if (cached && QFileInfo(*cached).isFile())
            return cached;
    }
    return std::nullopt;
}

void MatrixImageState::apply(const std::optional<QString>& path, bool loading, bool failed, bool needsTap)
{
    m_path = path.value_or(QString());
    m_loading = loading;
    m_failed = failed;
    m_needsTap = needsTap;
    emit stateChanged();
}

bool MatrixImageState::showImmediate()
{
    if (const auto direct = directSource()) {
        apply(direct, false, false);
        return true;
    }
    if (m_hasFile && !m_file.contentUri.isEmpty() && m_files) {
        // The outer optional tells whether a result is remembered at all, the inner one whether it
        // was a file. A remembered failure therefore shows as failed at once, without another
        // download.
        if (const auto hit = m_files->imageResolutions().take(m_file.contentUri)) {
            apply(*hit, false, !hit->has_value());
            return true;
        }
    }
    return false;
}

void MatrixImageState::componentComplete()
{
    // One that QML made knows its engine by now.
    if (m_filesFromEngine)
        m_files = QmlProgramObjects::provided<ChatMediaFiles>(qmlEngine(this));
    m_complete = true;
    m_shownIdentity = identity();
    m_shownLocalPath = m_localPath;
    m_shownPending = m_pending;
    if (!showImmediate())
        resolve();
}

void MatrixImageState::inputChanged()
{
    emit inputsChanged();
    if (!m_complete || m_reloadQueued)
        return;
    // Several inputs usually change together; look at them once they have all been set.
    m_reloadQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_reloadQueued = false;
        // Only a change of identity, local path or pending restarts the lookup. The queued flag is
        // cleared first, so changes made by slots during the reload can queue another.
        if (identity() == m_shownIdentity && m_localPath == m_shownLocalPath && m_pending == m_shownPending)
            return;
        m_shownIdentity = identity();
        m_shownLocalPath = m_localPath;
        m_shownPending = m_pending;
        // Needed here as well as in resolve: when showImmediate succeeds, resolve does not run,
        // and an older answer could otherwise replace the new picture.
        ++m_generation;
        m_downloadRequested = false;
        apply(std::nullopt, true, false);
        if (!showImmediate())
            resolve();
    }, Qt::QueuedConnection);
}

void MatrixImageState::resolve()
{
    const unsigned generation = ++m_generation;
    if (const auto direct = directSource())
        return apply(direct, false, false);
    // A pending picture without a direct source counts as loading; one that is not pending and has
    // nothing to fetch counts as failed.
    if (m_pending || !m_hasFile || m_file.contentUri.isEmpty())
        return apply(std::nullopt, m_pending, !m_pending);
    ChatMediaFiles* files = m_files;
    if (!files)
        return apply(std::nullopt, false, true);
    if (const auto hit = files->imageResolutions().take(m_file.contentUri))
        return apply(*hit, false, !hit->has_value());
    // A size of exactly 26,214,400 bytes, or an unknown one, is fetched at once. Above that only
    // the cached copy is looked up until the user has tapped.
    if (!m_downloadRequested && m_file.size && *m_file.size > kTapToLoadBytes) {
        onAnswer(generation, files->cachedChatMedia(m_file), false);
        return;
    }
    apply(std::nullopt, true, false);
    onAnswer(generation, files->resolveChatMedia(m_file), true);
}

void MatrixImageState::onAnswer(unsigned generation, const ChatMediaFiles::PathFuture& answer, bool storeFailure)
{
    QPointer<MatrixImageState> self(this);
    // Copied now because setContentUri changes m_file immediately, while the generation moves only
    // in the queued reload. An answer arriving in between would otherwise be stored under the
    // wrong picture.
    const QString key = m_file.contentUri;
    answer.onComplete([self, files = m_files, generation, answer, storeFailure, key] {
        if (!self || self->m_generation != generation)
            return;
        std::optional<QString> path;
        if (!answer.hasError())
            path = answer.result();
        // A large picture missing from the cache asks for a tap. It is not stored as a failure,
        // since no download was tried. An answer with an error counts as no path.
        if (!storeFailure && !path)
            return self->apply(std::nullopt, false, false, true);
        if (files)
            files->imageResolutions().store(key, path);
        self->apply(path, false, !path);
    });
}

// The flag lets resolve pass the size limit, and the remembered result is removed because resolve
// would otherwise return the old failure again. The new generation drops answers still on their
// way.
void MatrixImageState::requestDownload()
{
    m_downloadRequested = true;
    if (m_hasFile && !m_file.contentUri.isEmpty() && m_files)
        m_files->imageResolutions().remove(m_file.contentUri);
    resolve();
}

} // namespace pellum::ui
