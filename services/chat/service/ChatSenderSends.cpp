// Texts, edits, reactions, forwards, retries, the per-room send queues and the watch over
// each send until the core reports its end.
#include "services/chat/service/ChatSender.h"

#include "corelink/NativeCoreApi.h"
#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/async/SequentialLock.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/ChatEventWriteDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>

namespace pellum::chat {

namespace {

// There is no timer behind this limit: watchSend drops older entries when a new watch begins, so a
// stale entry can outlive the limit until the next send.
constexpr auto kWatchLimit = std::chrono::hours(24);

std::optional<std::string> stdOptional(const std::optional<QString>& text)
{
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

// startedAt is an earlier reading of the same clock, not a length of time. The cast cuts off
// fractions, so 1999 microseconds count as 1 ms.
std::chrono::milliseconds sinceStart(async::Clock::Duration startedAt)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(async::Clock::now() - startedAt);
}

//! The JSON array of the event's link previews; none when it has none.
std::optional<QString> previewsOf(const ChatEvent& event)
{
    // A missing list and an empty one both give nullopt. A list that holds nothing but null
    // pointers passes this test and yields the text [].
    if (!event.linkPreviews() || event.linkPreviews()->isEmpty())
        return std::nullopt;
    QJsonArray array;
    for (const auto& preview : *event.linkPreviews())
        if (preview)
            array.append(preview->toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

//! The already uploaded media of \a event, when it has any.
std::optional<corelink::chat::MediaContent> mediaOf(const ChatEvent& event)
{
    // The URL decides: an event with media info but no URL has not finished its upload, and
    // retrySendMessage uploads it again instead of coming through here.
    if (!event.mediaUrl())
        return std::nullopt;
    corelink::chat::MediaContent media;
    media.url = event.mediaUrl()->toStdString();
    if (event.mediaInfo()) {
        media.infoJson = sending::compactJson(event.mediaInfo()->toJson()).toStdString();
        if (event.mediaInfo()->file())
            media.fileJson = sending::compactJson(*event.mediaInfo()->file()).toStdString();
    }
    return media;
}

QJsonObject extrasOf(const ChatEvent& event)
{
    // A missing or non-object value turns into an empty object, which sendMessage then passes to
    // the core as no extras at all.
    return event.metadata().value(QLatin1String("contentExtras")).toObject();
}

} // namespace

QString ChatSender::requireUserId() const
{
    // An empty id is treated like a missing one. sendText and forwardEvent call this before they
    // queue anything, so a send without a user takes no place in the room's queue.
    const auto id = m_deps.repository().userId();
    if (!id || id->isEmpty())
        throw StateError("Missing user id for sending message");
    return *id;
}

async::SequentialLock<void>& ChatSender::queueFor(const QString& roomId)
{
    // Indexing creates an empty slot for a room seen for the first time, and the lock is made
    // then. It lives on the heap, so the returned reference does not depend on where the map keeps
    // its slots.
    auto& queue = m_sendQueues[roomId];
    if (!queue)
        queue = std::make_unique<async::SequentialLock<void>>();
    return *queue;
}

ChatSender::ChatSender(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

ChatSender::~ChatSender() = default;

void ChatSender::notifyEcho(const QString& roomId, const QString& eventId)
{
    if (m_deps.echoWritten)
        m_deps.echoWritten(roomId, eventId);
}

void ChatSender::onEventWritten(const QString& roomId, const QString& eventId)
{
    // The test in memory comes first, so a written event that cannot concern a watched send costs
    // no database read. The read itself is detached and the caller does not wait for it.
    if (mayMoveWatchedSend(roomId, eventId))
        async::detach(checkWatchedSend(roomId, eventId), "CHAT SERVICE: send progress check");
}

// Completes with the transaction id as soon as the core has accepted the message; delivery is
// followed separately by the detached watch. The parameters are taken by value because they must
// outlive the suspension below.
Future<QString> ChatSender::sendMessage(QString body, QString kind, QString roomId, std::shared_ptr<SendArgs> args)
{
    // Read before the core is called, so the timings reported later include the time the core took
    // to accept the message.
    const auto startedAt = async::Clock::now();
    std::optional<std::string> extras;
    if (!args->contentExtras.isEmpty())
        extras = sending::compactJson(args->contentExtras).toStdString();
    Future<std::string> sent = m_deps.core().sendMessage(
        roomId.toStdString(), body.toStdString(), args->segments, kind.toStdString(), stdOptional(args->replyToEventId),
        stdOptional(args->editOriginalEventId), stdOptional(args->existingTxnId), stdOptional(args->linkPreviewsJson), args->media, extras);
    // If the core throws here, no watch is started and the error goes to the caller.
    const QString transactionId = QString::fromStdString(co_await sent);
    // Edits change a message that already has its own watch (or has ended).
    if (!args->editOriginalEventId)
        async::detach(watchSend(transactionId, roomId, startedAt, kind), "CHAT SERVICE: send watch");
    co_return transactionId;
}

// Registers the send, then reads its row once. The order matters: the row may have moved on before
// the entry existed, when onEventWritten had nothing to match it with, and this read catches up on
// that.
Future<void> ChatSender::watchSend(QString transactionId, QString roomId, async::Clock::Duration startedAt, QString kind)
{
    try {
        const auto now = async::Clock::now();
        std::erase_if(m_watchedSends, [now](const auto& entry) { return now - entry.second.startedAt > kWatchLimit; });
        // try_emplace leaves an existing entry alone. A retry has already registered itself under
        // its id, and its start time and its "auto" or "manual" mark must survive this call.
        m_watchedSends.try_emplace(transactionId, WatchedSend{roomId, startedAt, kind, std::nullopt, false, std::nullopt});
        Future<std::optional<ChatEvent>> read = m_deps.queries->eventByTransactionId(transactionId);
        const auto row = co_await guarded(this, read);
        if (row)
            recordSendProgress(transactionId, *row);
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text("CHAT SERVICE: send status check failed", std::current_exception());
    }
}

// Moves one watched send forward from the state of its row. Delivered and failed remove the entry,
// so a later write of the same row finds nothing and is not reported twice. Example: sent after
// 300 ms and delivered after 900 ms records "sent" 300 and "delivered" 900.
void ChatSender::recordSendProgress(const QString& transactionId, const ChatEvent& row)
{
    const auto it = m_watchedSends.find(transactionId);
    if (it == m_watchedSends.end())
        return;
    WatchedSend& watched = it->second;
    const auto elapsed = sinceStart(watched.startedAt);
    const auto timing = [this](const char* name, std::chrono::milliseconds ms) {
        if (sendPorts().recordTiming)
            sendPorts().recordTiming(QString::fromLatin1(name), ms);
    };
    switch (row.sendStatus()) {
    case ChatSendStatus::pending:
        break;
    case ChatSendStatus::bridging:
    case ChatSendStatus::sent:
        // From now on mayMoveWatchedSend matches this send by its event id and no longer by its
        // room.
        watched.eventId = row.id();
        // A row can pass through both bridging and sent; the flag lets just the first of them
        // record the "sent" timing.
        if (!watched.reachedServer) {
            watched.reachedServer = true;
            timing("sent", elapsed);
        }
        break;
    case ChatSendStatus::delivered: {
        // Copied out before the erase, because watched refers into the entry that the next line
        // destroys.
        const bool reached = watched.reachedServer;
        m_watchedSends.erase(it);
        // A row that jumps from pending straight to delivered still gets its "sent" timing, with
        // the same value as "delivered".
        if (!reached)
            timing("sent", elapsed);
        timing("delivered", elapsed);
        break;
    }
    case ChatSendStatus::failed: {
        // A full copy, since the report below needs the entry's fields after it has been erased.
        const WatchedSend ended = watched;
        m_watchedSends.erase(it);
        // Stays null when the row carries no error text, and the report is made all the same.
        std::exception_ptr error;
        if (row.sendError())
            error = std::make_exception_ptr(RecoverableError(row.sendError()->toStdString()));
        // The stage tells how far the send came: "bridge" if the server had been reached before
        // the failure, otherwise "server".
        reportSendFailed(ended.reachedServer ? QStringLiteral("bridge") : QStringLiteral("server"), ended, error);
        break;
    }
    }
}

bool ChatSender::mayMoveWatchedSend(const QString& roomId, const QString& eventId) const
{
    return std::any_of(m_watchedSends.begin(), m_watchedSends.end(), [&](const auto& entry) {
        const WatchedSend& w = entry.second;
        // Until the event id is known, any write in the same room may be the one, so the answer
        // errs towards yes. checkWatchedSend then sorts out the false matches by transaction id.
        return w.eventId ? *w.eventId == eventId : w.roomId == roomId;
    });
}

Future<void> ChatSender::checkWatchedSend(QString roomId, QString eventId)
{
    try {
        Future<std::vector<ChatEvent>> read = m_deps.queries->eventsByIds(roomId, {eventId});
        const auto events = co_await guarded(this, read);
        if (events.empty())
            co_return;
        const auto& event = events.front();
        // The watch is looked up again because it may have ended while the read was waiting.
        if (event.transactionId() && m_watchedSends.count(*event.transactionId()))
            recordSendProgress(*event.transactionId(), event);
    } catch (...) {
        qCCritical(lcChatService).noquote()
            << logging::text("CHAT SERVICE: send progress check failed", std::current_exception());
    }
}

// Without a watched send the kind is "unknown" and both retry flags are false. An automatic retry
// sets isRetry and isAutoRetry, a manual one just isRetry.
void ChatSender::reportSendFailed(const QString& stage, const std::optional<WatchedSend>& watched,
                                   const std::exception_ptr& error)
{
    if (!sendPorts().sendFailed)
        return;
    ChatSendPorts::Failure failure;
    failure.errorType = sending::sendErrorType(error);
    failure.isAutoRetry = watched && watched->retry == QLatin1String("auto");
    failure.isRetry = watched && watched->retry.has_value();
    failure.messageType = watched ? watched->kind : QStringLiteral("unknown");
    failure.stage = stage;
    sendPorts().sendFailed(failure);
}

Future<void> ChatSender::markLocalSendFailed(QString roomId, QString transactionId, QString error)
{
    // One targeted update: the core may have written the row since it was read.
    Future<bool> marked = m_deps.repository().local().eventWrites().markSendFailed(transactionId, error);
    // The echo is announced only when the update reports true, with the transaction id standing in
    // as the event id.
    if (co_await marked)
        notifyEcho(roomId, transactionId);
}

Future<void> ChatSender::sendText(ChatRoom room, QString text, SendTextOptions options)
{
    (void)requireUserId();
    const QString roomId = room.id();
    // Sends to one room go through its queue one after another, while other rooms have queues of
    // their own. The values are captured by copy because the task may run after a wait.
    Future<void> queued = queueFor(roomId).run([this, roomId, text, options]() -> Future<void> {
        auto args = std::make_shared<SendArgs>();
        args->segments = sending::buildSegments(text, options.mentions);
        args->linkPreviewsJson = sending::linkPreviewsJson(text, options.linkPreview.get());
        args->replyToEventId = options.replyToEventId;
        args->editOriginalEventId = options.editOriginalEventId;
        Future<QString> sent = sendMessage(text, QStringLiteral("text"), roomId, args);
        co_await sent;
    });
    co_await queued;
}

Future<void> ChatSender::forwardEvent(ChatRoom target, ChatEvent event)
{
    (void)requireUserId();
    const QString roomId = target.id();
    auto args = std::make_shared<SendArgs>();
    // The mention list is left empty, so a forward does not carry over the mentions of the
    // original; no reply target is set either.
    args->segments = sending::buildSegments(event.content(), {});
    args->linkPreviewsJson = previewsOf(event);
    args->media = mediaOf(event);
    args->contentExtras = extrasOf(event);
    const QString body = event.content();
    const QString kind = storageString(event.contentType());
    Future<void> queued = queueFor(roomId).run([this, body, kind, roomId, args]() -> Future<void> {
        Future<QString> sent = sendMessage(body, kind, roomId, args);
        co_await sent;
    });
    co_await queued;
}

// Works as a toggle: a key the user has already set is removed, another key is added. It calls the
// core directly and does not wait in the room's send queue.
Future<void> ChatSender::sendReaction(ChatRoom room, QString key, ChatEvent event)
{
    const auto count = [this](const char* action) {
        if (sendPorts().countAction)
            sendPorts().countAction(QString::fromLatin1(action));
    };
    const std::string roomId = room.id().toStdString();
    std::exception_ptr failure;
    try {
        const QString self = m_deps.repository().userId().value_or(QString());
        std::vector<ChatReaction> own;
        for (const auto& r : event.reactions().value_or(QList<ChatReaction>()))
            if (r.senderId == self && r.sendStatus != ChatSendStatus::pending)
                own.push_back(r);
        // Oldest first, so that own.front() below is the one to give up when the limit is reached.
        std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.serverTs < b.serverTs; });
        const auto same = std::find_if(own.begin(), own.end(), [&](const auto& r) { return r.key.trimmed() == key; });
        if (same != own.end()) {
            Future<void> removed = m_deps.core().redactEvent(roomId, same->id.toStdString());
            co_await removed;
            count("reactionRemoved");
            co_return;
        }
        const auto limit = room.roomSpec().reactionCount();
        // With a limit of 3 and three own reactions, the oldest is redacted and the new one brings
        // the count back to 3. Without a limit nothing is removed.
        if (limit && !own.empty() && std::int64_t(own.size()) >= *limit) {
            Future<void> oldest = m_deps.core().redactEvent(roomId, own.front().id.toStdString());
            co_await oldest;
        }
        Future<std::string> added = m_deps.core().sendReaction(roomId, event.id().toStdString(), key.toStdString());
        co_await added;
        count("reactionAdded");
    } catch (...) {
        failure = std::current_exception();
    }
    // Whichever step threw, the failure is counted once and then passed on to the caller.
    if (failure) {
        count("actionFailed");
        std::rethrow_exception(failure);
    }
}

// Writes only the columns that differ between the two versions, so an untouched column is not
// overwritten with the older value held here. A field without a comparison below is not written
// even if it differs.
Future<bool> ChatSender::updateEvent(ChatEvent original, ChatEvent changed)
{
    ChatEventsCompanion change;
    change.set(&ChatEventRow::id, changed.id());
    const auto& a = original.fields();
    const auto& b = changed.fields();
    if (a.content != b.content)
        change.set(&ChatEventRow::content, b.content);
    if (a.contentType != b.contentType)
        change.set(&ChatEventRow::contentType, storageString(b.contentType));
    if (a.sendStatus != b.sendStatus)
        change.set(&ChatEventRow::sendStatus, b.sendStatus);
    if (a.sendError != b.sendError)
        change.set(&ChatEventRow::sendError, b.sendError);
    if (a.isEdited != b.isEdited)
        change.set(&ChatEventRow::isEdited, b.isEdited);
    if (a.isForwarded != b.isForwarded)
        change.set(&ChatEventRow::isForwarded, b.isForwarded);
    if (a.mentions != b.mentions)
        change.set(&ChatEventRow::mentions, std::optional<QStringList>(b.mentions));
    if (a.mediaUrl != b.mediaUrl)
        change.set(&ChatEventRow::mediaUrl, b.mediaUrl);
    // Media info is held by pointer, so it is compared by its JSON: two separate objects with
    // equal content count as unchanged. A null pointer becomes nullopt, which clears the column.
    const auto infoOf = [](const ChatMediaInfoPtr& info) {
        return info ? std::optional<QJsonObject>(info->toJson()) : std::nullopt;
    };
    if (infoOf(a.mediaInfo) != infoOf(b.mediaInfo))
        change.set(&ChatEventRow::mediaInfo, infoOf(b.mediaInfo));
    if (a.formattedBody != b.formattedBody)
        change.set(&ChatEventRow::formattedBody, b.formattedBody);
    if (a.metadata != b.metadata)
        change.set(&ChatEventRow::metadata, std::optional<QJsonObject>(b.metadata));
    Future<bool> written = m_deps.repository().local().eventWrites().update(std::move(change));
    co_return co_await written;
}

Future<void> ChatSender::resend(ChatEvent event)
{
    auto args = std::make_shared<SendArgs>();
    args->replyToEventId = event.replyToEventId();
    // The same id, with the same fallback, under which retrySendMessage registered the watch, so
    // the retry continues the old transaction.
    args->existingTxnId = event.transactionId().value_or(event.id());
    args->linkPreviewsJson = previewsOf(event);
    args->media = mediaOf(event);
    args->contentExtras = extrasOf(event);
    Future<QString> sent = sendMessage(event.content(), storageString(event.contentType()), event.roomId(), args);
    co_await sent;
}

// Sends a failed or pending event again and quietly ignores one in any other state. Text and media
// that already has a URL go straight to resend; an unfinished attachment is uploaded first.
Future<void> ChatSender::retrySendMessage(ChatEvent event, bool automatic, UploadProgress onUpload)
{
    if (event.sendStatus() != ChatSendStatus::failed && event.sendStatus() != ChatSendStatus::pending)
        co_return;
    const QString sendId = event.transactionId().value_or(event.id());
    const QString roomId = event.roomId();
    const QString kind = storageString(event.contentType());
    // Replaces a leftover watch, so timing and stage start afresh for this attempt. It must happen
    // before the send, because watchSend keeps the entry it finds.
    m_watchedSends.insert_or_assign(sendId, WatchedSend{roomId, async::Clock::now(), kind,
                                                        automatic ? QStringLiteral("auto") : QStringLiteral("manual"),
                                                        false, std::nullopt});
    if (!(event.mediaInfo() && !event.mediaUrl())) {
        Future<void> queued = queueFor(roomId).run([this, event]() { return resend(event); });
        co_await queued;
        co_return;
    }
    // An attachment whose upload never finished: its kept copy goes up again first.
    const QString localPath = event.metadata().value(QLatin1String("localPath")).toString();
    // Checked before the send is marked as in flight, so this error leaves no mark behind.
    if (localPath.isEmpty())
        throw StateError("Retry has no local file to re-upload for " + event.id().toStdString());
    QString mimeType = event.metadata().value(QLatin1String("mimeType")).toString();
    if (mimeType.isEmpty())
        mimeType = event.mediaInfo()->mimetype().value_or(QStringLiteral("application/octet-stream"));
    // While this mark stands, resumeOutstanding skips the row and does not start a second upload
    // of the same file.
    m_sendsInFlight.insert(sendId);
    Future<corelink::chat::MediaContent> uploaded =
        upload(localPath, event.mediaInfo()->toJson(), mimeType, onUpload, roomId, sendId);
    auto args = std::make_shared<SendArgs>();
    args->replyToEventId = event.replyToEventId();
    args->existingTxnId = sendId;
    args->contentExtras = extrasOf(event);
    const QString body = event.content();
    // The upload is awaited inside the queued task: the message keeps its place in the room, and
    // later sends there wait until the file is up.
    Future<void> queued = queueFor(roomId).run([this, uploaded, args, body, kind, roomId]() -> Future<void> {
        args->media = co_await uploaded;
        Future<QString> sent = sendMessage(body, kind, roomId, args);
        co_await sent;
    });
    // The error is held back so that the mark below is removed after a failure as well as after a
    // success; otherwise the row would be skipped by each later resume.
    std::exception_ptr failure;
    try {
        co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    m_sendsInFlight.erase(sendId);
    if (failure)
        std::rethrow_exception(failure);
}

void ChatSender::resumeOutstandingSends()
{
    async::detach(resumeOutstanding(), "CHAT SERVICE: resume-on-init");
}

Future<void> ChatSender::resumeOutstanding()
{
    if (!m_deps.repository().isLocalReady())
        co_return;
    Future<std::vector<ChatEvent>> read = m_deps.queries->pendingAndFailed();
    auto rows = co_await guarded(this, read);
    // Leaves out rows whose id begins with $ and those whose attachment is being uploaded again
    // right now.
    std::erase_if(rows, [this](const ChatEvent& e) {
        return e.id().startsWith(QLatin1Char('$')) || m_sendsInFlight.count(e.transactionId().value_or(e.id()));
    });
    if (rows.empty())
        co_return;
    if (sendPorts().autoResent) {
        // The list is known not to be empty here, so the iterator can be dereferenced.
        const auto oldest = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return a.serverTs() < b.serverTs();
        });
        const auto age = std::chrono::milliseconds(oldest->serverTs().msecsTo(QDateTime::currentDateTimeUtc()));
        sendPorts().autoResent(int(rows.size()), age);
    }
    std::vector<std::vector<ChatEvent>> rooms;
    for (auto& row : rows) {
        // Only neighbouring rows are grouped: rooms A, A, B give two groups, A, B, A give three.
        // Groups of the same room still share that room's queue.
        if (rooms.empty() || rooms.back().front().roomId() != row.roomId())
            rooms.emplace_back();
        rooms.back().push_back(std::move(row));
    }
    // Each group runs on its own, so a slow upload in one room does not hold up the others.
    for (auto& events : rooms)
        async::detach(resumeRoom(std::move(events)), "CHAT SERVICE: resume-on-init");
}

Future<void> ChatSender::resumeRoom(std::vector<ChatEvent> events)
{
    // Each retry takes its place on the room's queue as it is called, so all start now.
    std::vector<std::pair<QString, Future<void>>> retries;
    for (const auto& event : events)
        retries.emplace_back(event.id(), retrySendMessage(event, true));
    // Awaited in turn, with each error logged here, so one failed retry does not keep the rest
    // from being awaited.
    for (auto& [id, retry] : retries) {
        try {
            co_await retry;
        } catch (...) {
            qCCritical(lcChatService).noquote() << logging::text(
                "CHAT SERVICE: resume-on-init retry failed for " + id.toStdString(), std::current_exception());
        }
    }
}

} // namespace pellum::chat
