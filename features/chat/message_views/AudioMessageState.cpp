/*
 * Turns a chat event into the path of a playable local file, or into a loading, upload or error
 * state. setEvent() resets the state and calls resolve(), which settles the simple cases itself
 * and otherwise asks the media access for the file. The answer comes back through onResolved(),
 * and failures go on to handleFailure(), which schedules another resolve() or shows the error.
 * m_generation ties these asynchronous steps together: each resolve() raises it, so older answers
 * and timers fall away.
 */
#include "features/chat/message_views/AudioMessageState.h"

#include "core/async/Clock.h"
#include "features/chat/message_views/MediaBubbleRules.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "features/chat/message_views/MessageViewUsage.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatMediaInfo.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

namespace pellum::chatui {

namespace {

Q_LOGGING_CATEGORY(lcAudioMessage, "pellum.chat.audio")

bool sameForAudio(const chat::ChatEvent& a, const chat::ChatEvent& b)
{
    // Only these fields affect the resolution. When an upload ends and the placeholder URL gives
    // way to a real one, for example, the event counts as different and is resolved again.
    return a.id() == b.id() && a.mediaUrl() == b.mediaUrl() && a.sendStatus() == b.sendStatus();
}

} // namespace

AudioMessageState::AudioMessageState(QObject* parent) : QObject(parent) {}

AudioMessageState::AudioMessageState(MessageMediaAccess media, chat::ChatUsage* usage, QObject* parent)
    : QObject(parent), m_media(MessageMediaAccess::orWithoutStore(std::move(media))), m_usage(usage)
{
}

AudioMessageState::~AudioMessageState()
{
    ++m_generation;
}

void AudioMessageState::setMessage(const MessageItem& message)
{
    m_message = message;
    // An invalid message is stored but leaves the current event and its resolution untouched.
    if (message.isValid())
        setEvent(message.item().events().front(), message.isOwn());
}

void AudioMessageState::setEvent(const chat::ChatEvent& event, bool isOwn)
{
    m_isOwn = isOwn;
    if (m_event && sameForAudio(*m_event, event)) {
        m_event = event;
        return;
    }
    m_event = event;
    m_loading = !pending();
    m_error = false;
    m_localPath.reset();
    m_retries = 0;
    m_forceDownload = false;
    emit changed();
    resolve();
}

bool AudioMessageState::pending() const
{
    return m_event && m_event->sendStatus() == chat::ChatSendStatus::pending;
}

QString AudioMessageState::face() const
{
    // The order matters. A pending event has neither a path nor the loading flag, so it must be
    // let past this test to reach "upload" below.
    if (m_error || (!m_localPath && !pending() && !m_loading))
        return QStringLiteral("error");
    if (m_loading)
        return QStringLiteral("loading");
    if (!m_localPath)
        return QStringLiteral("upload");
    return QStringLiteral("player");
}

void AudioMessageState::set(std::optional<QString> path, bool loading, bool error)
{
    m_localPath = std::move(path);
    m_loading = loading;
    m_error = error;
    emit changed();
}

void AudioMessageState::resolve()
{
    // Raised before the early returns, so an answer for the previous event is outdated even when
    // nothing new is fetched.
    const unsigned g = ++m_generation;
    if (!m_event)
        return;
    if (pending()) {
        m_loading = false;
        emit changed();
        return;
    }
    const auto& uri = m_event->mediaUrl();
    const bool ownEcho = !uri && m_event->transactionId() && m_isOwn;
    if ((uri && uri->startsWith(QLatin1String("pending://"))) || ownEcho) {
        // The upload has not finished: the next update of the event resolves again.
        set(std::nullopt, true, false);
        return;
    }
    // There is nothing to fetch, so the error shows at once, without the retries of
    // handleFailure().
    if (!uri || uri->isEmpty()) {
        set(std::nullopt, false, true);
        return;
    }
    const auto& info = m_event->mediaInfo();
    // A file of unknown size does not count as large and is downloaded; one of exactly the limit
    // is too. A large file that is not cached ends in the error face, whose tap calls retry().
    const bool large = !m_forceDownload && info && info->size() && *info->size() > MediaBubbleRules::kUnaskedLimit;
    const auto& access = media();
    const Future<std::optional<QString>> answer = large ? access.cached(*m_event) : access.resolve(*m_event);
    answer.onComplete([this, self = QPointer<AudioMessageState>(this), g, answer]() {
        if (self)
            onResolved(g, answer);
    });
}

void AudioMessageState::onResolved(unsigned generation, const Future<std::optional<QString>>& answer)
{
    if (generation != m_generation)
        return;
    // A failed call, no path and an empty path are all treated alike.
    if (answer.hasError() || !answer.result() || answer.result()->isEmpty()) {
        handleFailure(generation);
        return;
    }
    m_retries = 0;
    set(*answer.result(), false, false);
}

void AudioMessageState::handleFailure(unsigned generation)
{
    if (generation != m_generation)
        return;
    // The waits grow with n, 1 × 400 up to 3 × 400 ms. The fourth failure finds m_retries at 3 and
    // falls through to the error.
    if (m_isOwn && m_event->transactionId() && m_retries < kOwnRetries) {
        const int n = ++m_retries;
        set(std::nullopt, true, false);
        // A new event or a tap during the wait raises the generation, and this timer then does
        // nothing.
        async::Clock::schedule(async::Clock::Duration(n * kRetryStepMs), [this, self = QPointer<AudioMessageState>(this), generation]() {
            if (self && generation == m_generation)
                resolve();
        });
        return;
    }
    qCWarning(lcAudioMessage) << "AudioMessage: failed to resolve audio";
    MessageViewUsage(chat::ChatUsage::of(this, m_usage)).mediaLoadFailed(m_event->id());
    set(std::nullopt, false, true);
}

void AudioMessageState::retry()
{
    // Stays set until a different event arrives, so the automatic retries after a tap also
    // download in full.
    m_forceDownload = true;
    m_retries = 0;
    set(std::nullopt, true, false);
    resolve();
}

} // namespace pellum::chatui
