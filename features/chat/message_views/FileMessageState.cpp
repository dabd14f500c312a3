/*
 * Backs a file tile: it exposes the name, size and type of the current event and runs the download
 * that a tap starts. tap() sets m_downloading and calls the coroutine download(), which resolves
 * the file, records its path in the event and opens the save dialog. The completion handler in
 * tap() then clears the flag and emits failed() if no file was obtained. The object can be
 * destroyed while this runs, so code after a suspension reaches it through a QPointer.
 */
#include "features/chat/message_views/FileMessageState.h"

#include "core/async/Async.h"
#include "features/chat/message_views/MediaBubbleRules.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "features/chat/message_views/MessageMeta.h"
#include "features/chat/message_views/MessageViewUsage.h"
#include "features/chat/presentation/ChatTexts.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/files/service/FileActions.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

namespace pellum::chatui {

FileMessageState::FileMessageState(QObject* parent) : QObject(parent) {}

FileMessageState::FileMessageState(MessageMediaAccess media, const chat::ChatTexts& texts, chat::ChatUsage* usage,
                                   QObject* parent)
    : QObject(parent), m_media(MessageMediaAccess::orWithoutStore(std::move(media))), m_usage(usage), m_texts(&texts)
{
}

const chat::ChatTexts& FileMessageState::texts() const
{
    return chat::ChatTexts::of(*this, m_texts);
}

FileMessageState::~FileMessageState() = default;

void FileMessageState::setMessage(const MessageItem& message)
{
    m_message = message;
    // An invalid message leaves the current event in place. front() relies on a valid message
    // having at least one event.
    if (message.isValid())
        setEvent(message.item().events().front());
}

void FileMessageState::setEvent(const chat::ChatEvent& event)
{
    m_event = event;
    emit changed();
}

QString FileMessageState::fileName() const
{
    // The nullptr branch makes this expression a temporary; binding it to a const reference keeps
    // it alive to the end of the function.
    const auto& info = m_event ? m_event->mediaInfo() : nullptr;
    return info && info->fileName() ? *info->fileName() : QStringLiteral("File");
}

QString FileMessageState::sizeText() const
{
    const auto& info = m_event ? m_event->mediaInfo() : nullptr;
    return info && info->size() ? formatFileSize(*info->size()) : QString();
}

QString FileMessageState::mimeType() const
{
    const auto& info = m_event ? m_event->mediaInfo() : nullptr;
    return info && info->mimetype() ? *info->mimetype() : QString();
}

bool FileMessageState::hasUri() const { return m_event && m_event->mediaUrl() && !m_event->mediaUrl()->isEmpty(); }

void FileMessageState::tap()
{
    // download() dereferences m_event without a check, so the test for an event has to come first.
    if (m_downloading || !m_event)
        return;
    MessageViewUsage(chat::ChatUsage::of(this, m_usage)).fileOpened();
    // Set before download() starts, so that the completion handler is what clears it last.
    m_downloading = true;
    emit changed();
    const Future<bool> done = download(fileName());
    // The raw this is used only after self proves the object still exists. The captured future
    // keeps the result readable in the handler.
    done.onComplete([this, self = QPointer<FileMessageState>(this), done]() {
        if (!self)
            return;
        // This text serves a plain false result; an exception replaces it with its own message.
        QString failure = texts().t(QStringLiteral("chat.media.file_download_failed"));
        bool ok = false;
        try {
            ok = done.result();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            // Drops the 11-character marker, so "Exception: disk full" is reported as "disk full".
            const qsizetype at = failure.indexOf(QLatin1String("Exception: "));
            if (at >= 0)
                failure.remove(at, 11);
        }
        m_downloading = false;
        emit changed();
        if (!ok)
            emit failed(failure);
    });
}

// The name is taken by value because the coroutine needs it after suspending, when a caller's
// temporary would be gone.
Future<bool> FileMessageState::download(QString name)
{
    // The event and the media access are copied, and hasUri() is asked, before the first co_await;
    // later steps do not depend on this object.
    const chat::ChatEvent event = *m_event;
    // The save dialog still opens when this bubble is gone meanwhile; only its own state waits for it.
    const QPointer<FileMessageState> self(this);
    const MessageMediaAccess access = media();
    if (!hasUri())
        co_return false;
    const std::optional<QString> path = co_await access.resolve(event);
    if (!path || path->isEmpty() || !QFileInfo::exists(*path))
        co_return false;
    QJsonObject metadata = event.metadata();
    metadata.insert(QStringLiteral("localPath"), *path);
    chat::ChatEvent::Changes changes;
    changes.metadata = metadata;
    const chat::ChatEvent changed = event.copyWith(changes);
    co_await access.updateEvent(event, changed);
    if (self) {
        // Inside this block the local event hides the signal of the same name, hence
        // this->changed() below.
        m_event = changed;
        m_localPath = *path;
        emit this->changed();
    }
    // Whether or not the user completes the dialog, the file was obtained.
    co_await files::FileActions::saveAs(access.saveDialogs(), *path,
                                        MediaBubbleRules::fileSaveName(name));
    co_return true;
}

} // namespace pellum::chatui
