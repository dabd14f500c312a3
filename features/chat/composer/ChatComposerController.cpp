/*
 * Keeps the state of one room's message composer, from the restored draft to the draft written
 * back by dispose(). Text enters from the screen through updateField() or from the controller
 * through setField(), and both end in onTextChanged(), which brings mentions, the mention query,
 * the send flag and the link preview into line. That method compares m_text with m_lastText, so
 * code that has already adjusted the mentions sets m_lastText first. Asynchronous previews are
 * matched against a generation counter and the current link, so late answers for older text are
 * dropped.
 */
#include "features/chat/composer/ChatComposerController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/net/UrlUtils.h"
#include "features/chat/composer/ComposerRecorder.h"
#include "features/chat/message_views/MessageMeta.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatViewState.h"
#include "services/chat/service/ChatService.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <algorithm>

#ifndef PELLUM_COMPOSER_PLATFORM
#define PELLUM_COMPOSER_PLATFORM "unknown"
#endif

namespace pellum::chatui {

ChatComposerController::ChatComposerController(chat::ChatService& chatService, QString roomId,
                                               std::optional<chat::ChatRoom> room, Ports ports, Shared shared,
                                               QObject* parent)
    : QObject(parent), m_service(chatService), m_roomId(std::move(roomId)), m_room(std::move(room)),
      m_ports(std::move(ports))
{
    // Checked before any other work, so the rest of the class calls these ports without testing
    // them.
    requirePorts("ChatComposerController", {{"fetchPreview", bool(m_ports.fetchPreview)},
                                            {"usage", m_ports.usage != nullptr},
                                            {"downloadRemote", bool(m_ports.downloadRemote)},
                                            {"fileFromPath", bool(m_ports.fileFromPath)}});
    if (m_ports.platform.isEmpty())
        m_ports.platform = buildPlatform();

    const chat::ChatDraft draft = m_service.viewState().readDraft(m_roomId);
    m_mentions = draft.mentions;
    m_replyTo = draft.replyTo;
    std::vector<ComposerAttachment> slotList;
    for (const auto& file : draft.attachments)
        slotList.push_back({m_nextSlotId++, file, true, std::nullopt, std::nullopt, false});
    // The slots are stored before their checks start, and the loop below walks the local copy, so
    // a check that changes m_attachments cannot disturb it.
    m_attachments = slotList;
    for (const auto& slot : slotList)
        async::detach(validateAttachment(slot.id, slot.file), "composer attachment check");
    updateCanSend();
    m_lastText = draft.text;
    // The listener sees the restored text as unchanged, so only the query, the send flag
    // and the preview run: a link in a restored draft gets its preview again.
    m_text = draft.text;
    m_selectionStart = m_selectionEnd = int(draft.text.size());
    onTextChanged();
    // Shared content comes last, on top of the restored draft.
    if (!shared.text.isEmpty() || !shared.files.empty())
        applyShare(shared.text, std::move(shared.files));
}

// Ports the caller has set are kept. The recorder, the player stop and the platform are not filled
// in here; the constructor replaces an empty platform itself.
ChatComposerController::Ports ChatComposerController::withProgramPorts(Ports ports)
{
    if (!ports.fetchPreview)
        ports.fetchPreview = [](QString url) { return net::UrlUtils::fetchPreview(url); };
    if (!ports.usage)
        ports.usage = std::make_shared<RecordingComposerUsage>();
    if (!ports.downloadRemote)
        ports.downloadRemote = [](files::RemoteFile file) { return downloadToLocal(std::move(file), {}); };
    if (!ports.fileFromPath)
        ports.fileFromPath = [](QString path, QString name) {
            return files::AppFile::fromFile(files::MediaCalls(), std::move(path), std::move(name));
        };
    return ports;
}

ChatComposerController::~ChatComposerController()
{
    // An owner that never called dispose() still gets its draft written.
    if (!m_disposed)
        dispose();
}

QString ChatComposerController::buildPlatform()
{
    return QStringLiteral(PELLUM_COMPOSER_PLATFORM);
}

bool ChatComposerController::canSendNow() const
{
    // all_of is true for an empty list, so text alone can be sent. One slot that is not ready
    // holds back the whole message, although canSend() is already true.
    return m_canSend && std::all_of(m_attachments.begin(), m_attachments.end(),
                                    [](const ComposerAttachment& slot) { return slot.isReady(); });
}

void ChatComposerController::updateField(const QString& text, int selectionStart, int selectionEnd)
{
    if (m_disposed)
        return;
    // Only text that differs and does not come from setField() counts as typed; a moved caret does
    // not.
    if (!m_replacing && text != m_text)
        ++m_typedGeneration;
    m_text = text;
    // The ends may arrive in either order or beyond the text: 9 and 3 in a text of 5 units become
    // 3 and 5.
    m_selectionStart = std::clamp(std::min(selectionStart, selectionEnd), 0, int(text.size()));
    m_selectionEnd = std::clamp(std::max(selectionStart, selectionEnd), 0, int(text.size()));
    onTextChanged();
}

void ChatComposerController::setField(const QString& text, int caret)
{
    // The field may answer fieldReplaced by calling updateField() at once; the flag keeps that
    // echo from counting as typing.
    m_replacing = true;
    m_text = text;
    m_selectionStart = m_selectionEnd = std::clamp(caret, 0, int(text.size()));
    // Text and caret are set before the signal, because the field reads both when it hears it.
    emit fieldReplaced();
    onTextChanged();
    m_replacing = false;
}

void ChatComposerController::onTextChanged()
{
    if (m_disposed)
        return;
    const QString before = m_lastText;
    const QString after = m_text;
    if (before != after && !m_mentions.empty()) {
        // A change that the rules treat as deleting a whole mention replaces the user's text with
        // the text they return, and their mention list takes over.
        if (auto deletion = ComposerTextRules::wholeMentionDeletion(before, after, m_mentions)) {
            m_mentions = std::move(deletion->mentions);
            // Set before setField(), which runs this method again: the nested run then finds no
            // difference, skips the mention rules and does the remaining updates.
            m_lastText = deletion->text;
            setField(deletion->text, deletion->caret);
            return;
        }
        m_mentions = ComposerTextRules::reanchor(before, after, m_mentions);
    }
    m_lastText = after;
    if (after.isEmpty())
        m_aiDraftText.reset();
    // Runs after the mentions were moved, since the query is worked out against their current
    // offsets.
    const auto query = ComposerTextRules::mentionQuery(after, m_selectionStart, m_selectionEnd, m_mentions);
    m_mentionStart = query ? std::optional<int>(query->start) : std::nullopt;
    setMentionQuery(query ? std::optional<QString>(query->query) : std::nullopt);
    updateCanSend();
    updateLinkPreview();
}

void ChatComposerController::setMentionQuery(std::optional<QString> query)
{
    if (query == m_mentionQuery)
        return;
    m_mentionQuery = std::move(query);
    emit mentionQueryChanged();
}

// Spaces alone do not count as text, but any slot does, even one that has no file yet.
void ChatComposerController::updateCanSend()
{
    // Emitted on every run: the slotList' readiness and the text's emptiness feed it too.
    m_canSend = !m_text.trimmed().isEmpty() || !m_attachments.empty();
    emit canSendChanged();
}

void ChatComposerController::setLinkPreview(std::optional<net::LinkPreview> preview)
{
    if (preview == m_linkPreview)
        return;
    m_linkPreview = std::move(preview);
    emit linkPreviewChanged();
}

void ChatComposerController::updateLinkPreview()
{
    const auto links = net::UrlUtils::extractWebUrls(m_text);
    if (links.isEmpty()) {
        // Makes a fetch still waiting out its delay stale, so it ends without asking for the
        // removed link.
        ++m_previewGeneration;
        m_previewUrl.reset();
        setLinkPreview(std::nullopt);
        return;
    }
    const QString link = links.first().href;
    // Typing elsewhere in the text neither restarts the delay nor fetches the same link again.
    if (m_previewUrl == link)
        return;
    m_previewUrl = link;
    // The card of another link goes at once and does not wait for the new answer.
    if (m_linkPreview && m_linkPreview->url != link)
        setLinkPreview(std::nullopt);
    async::detach(fetchPreviewAfterDebounce(link, ++m_previewGeneration), "composer link preview");
}

Future<void> ChatComposerController::fetchPreviewAfterDebounce(QString url, int generation)
{
    Future<void> debounce = async::delay(kPreviewDebounce);
    co_await guarded(this, debounce);
    // Link A starts with generation 1; if link B replaces it within 500 ms, the counter is 2, so
    // A's wait ends here and only B is fetched.
    if (m_disposed || generation != m_previewGeneration)
        co_return;
    std::optional<net::LinkPreview> preview;
    bool failed = false;
    try {
        // The call itself is inside the try, so a port that throws at once is handled like a fetch
        // that fails later.
        Future<std::optional<net::LinkPreview>> fetching = m_ports.fetchPreview(url);
        preview = co_await guarded(this, fetching);
    } catch (...) {
        failed = true;
        qCCritical(lcChatScreens).noquote()
            << logging::text("COMPOSER: link preview fetch failed", std::current_exception());
    }
    // The first link may have changed during the fetch; an answer for the former one must not be
    // shown.
    if (m_disposed || m_previewUrl != url)
        co_return;
    if (failed || !preview) {
        // Forgetting the link lets the next text change try it again.
        m_previewUrl.reset();
        co_return;
    }
    setLinkPreview(std::move(preview));
}

void ChatComposerController::clearLinkPreview()
{
    // m_previewUrl stays set, so further typing starts no new fetch while the first link remains
    // the same.
    setLinkPreview(std::nullopt);
}

void ChatComposerController::setReply(chat::ChatEventPtr event)
{
    if (m_disposed)
        return;
    m_replyTo = std::move(event);
    emit replyToChanged();
    emit focusRequested();
}

void ChatComposerController::clearReply()
{
    if (!m_replyTo)
        return;
    m_replyTo.reset();
    emit replyToChanged();
}

void ChatComposerController::startEdit(chat::ChatEventPtr event)
{
    if (m_disposed || !event)
        return;
    // An edit and a reply target are not held together once an edit starts.
    clearReply();
    m_editing = std::move(event);
    emit editingChanged();
    // m_editing is already set here, so listeners of the replaced text see the edit it belongs to.
    setField(m_editing->content(), int(m_editing->content().size()));
    emit focusRequested();
}

void ChatComposerController::cancelEdit()
{
    if (!m_editing)
        return;
    // dispose() sets m_disposed before it calls this, so closing the composer does not count as a
    // cancelled edit.
    if (!m_disposed)
        countUsage(ComposerUsageCount::editCancelled);
    m_editing.reset();
    emit editingChanged();
    // The field becomes empty; what was typed before the edit does not come back.
    setField(QString(), 0);
}

void ChatComposerController::setReplyById(const QString& eventId)
{
    withStoredEvent(eventId, [this](chat::ChatEventPtr event) { setReply(std::move(event)); });
}

void ChatComposerController::startEditById(const QString& eventId)
{
    withStoredEvent(eventId, [this](chat::ChatEventPtr event) { startEdit(std::move(event)); });
}

void ChatComposerController::withStoredEvent(const QString& eventId, std::function<void(chat::ChatEventPtr)> use)
{
    Future<std::optional<chat::ChatEvent>> reading = m_service.queries().fetchEventById(m_roomId, eventId);
    reading.onComplete([self = QPointer<ChatComposerController>(this), reading, use = std::move(use)] {
        // The pointer is tested first because the callers' functions capture the bare controller.
        // A failed read or an unknown event ends silently.
        if (!self || reading.hasError() || !reading.result())
            return;
        use(std::make_shared<const chat::ChatEvent>(*reading.result()));
    });
}

void ChatComposerController::applyMention(const chat::ChatRoomMember& member)
{
    applyMentionOf(member.userId(), member.displayName().value_or(member.userId()));
}

void ChatComposerController::applyMentionOf(const QString& userId, const QString& displayName)
{
    // Without an open mention query there is nothing to replace, so a second pick after the first
    // does nothing.
    if (m_disposed || !m_mentionStart)
        return;
    const int a = *m_mentionStart;
    const QString name = displayName.isEmpty() ? userId : displayName;
    // A caret that stands before the query makes the replacement run to the end of the text.
    const int c = m_selectionStart < a ? int(m_text.size()) : m_selectionStart;
    const QString inserted = QLatin1Char('@') + name;
    const QString next = m_text.left(a) + inserted + QLatin1Char(' ') + m_text.mid(c);
    // For "Hi @an" with the query at 3 and the caret at 6, picking "Anna" gives "Hi @Anna ": the
    // mention covers 3 to 8, end excluded, and the caret lands at 9, after the space.
    const int end = a + int(inserted.size());
    m_mentions.push_back({name, a, end, userId});
    m_mentionStart.reset();
    setMentionQuery(std::nullopt);
    m_lastText = next;
    setField(next, end + 1);
    emit focusRequested();
}

void ChatComposerController::acceptAiDraft(const QString& text)
{
    if (m_disposed)
        return;
    // Going through setField() means an accepted draft does not count as typed text.
    setField(text, int(text.size()));
    m_aiDraftText = text;
    emit focusRequested();
}

void ChatComposerController::registerMentionNav(std::function<void()> confirm, std::function<void(int)> move)
{
    // A new registration replaces the former one. mentionListShown() reads m_mentionMove, so the
    // move function also marks the list as shown.
    m_mentionConfirm = std::move(confirm);
    m_mentionMove = std::move(move);
    emit mentionNavChanged();
}

void ChatComposerController::unregisterMentionNav()
{
    m_mentionConfirm = nullptr;
    m_mentionMove = nullptr;
    emit mentionNavChanged();
}

void ChatComposerController::moveMentionHighlight(int step)
{
    if (m_mentionMove)
        m_mentionMove(step);
}

void ChatComposerController::confirmMentionHighlight()
{
    // Picking ends the query, and the list that goes with it unregisters while this runs:
    // call a copy, not the stored callback being replaced.
    if (const auto confirm = m_mentionConfirm)
        confirm();
}

void ChatComposerController::dispose()
{
    if (m_disposed)
        return;
    async::detach(cancelVoice(), "composer voice cancel");
    // Set before cancelEdit(), whose setField() still empties m_text while onTextChanged() returns
    // early and starts no new preview.
    m_disposed = true;
    cancelEdit();
    // Tested after cancelEdit(), so the text of an unfinished edit is neither counted as an
    // abandoned reply nor saved as the draft.
    if (!m_text.trimmed().isEmpty())
        countUsage(ComposerUsageCount::replyAbandoned);
    chat::ChatDraft draft;
    for (const auto& slot : m_attachments)
        if (slot.file)
            draft.attachments.push_back(slot.file);
    draft.mentions = m_mentions;
    draft.replyTo = m_replyTo;
    draft.text = m_text;
    m_service.viewState().writeDraft(m_roomId, std::move(draft));
    async::detach(cancelVoice(), "composer voice cancel");
    // A preview still in its delay finds its generation outdated.
    ++m_previewGeneration;
    m_mentionConfirm = nullptr;
    m_mentionMove = nullptr;
}

void ChatComposerController::countUsage(ComposerUsageCount member, int by)
{
    m_ports.usage->count(member, by);
}

// The QML forms.

QVariantList ChatComposerController::attachmentsList() const
{
    // Indexed by the number of the slot's state, so the names must keep the order of that
    // enumeration.
    static const char* const states[] = {"picking", "downloading", "downloadFailed", "checking", "ready", "rejected"};
    QVariantList list;
    for (const auto& slot : m_attachments) {
        QVariantMap map{{QStringLiteral("id"), slot.id},
                        {QStringLiteral("state"), QString::fromLatin1(states[int(slot.state())])},
                        {QStringLiteral("processing"), slot.processing},
                        {QStringLiteral("error"), slot.error.value_or(QString())},
                        {QStringLiteral("hasError"), slot.error.has_value()}};
        if (slot.file) {
            static const char* const kinds[] = {"image", "video", "audio", "document", "other"};
            map.insert(QStringLiteral("name"), slot.file->name());
            // QML gets a file URL here, not a plain path.
            map.insert(QStringLiteral("path"), QUrl::fromLocalFile(slot.file->path()).toString());
            map.insert(QStringLiteral("size"), slot.file->size());
            map.insert(QStringLiteral("sizeText"), formatFileSize(slot.file->size()));
            // Kinds numbered above 4 share the last name: 6 becomes 4, "other".
            map.insert(QStringLiteral("kind"), QString::fromLatin1(kinds[std::min(int(slot.file->kind()), 4)]));
        } else if (slot.remote) {
            // Before a local copy exists only the name is known, so path, size and kind are absent
            // from the map.
            map.insert(QStringLiteral("name"), slot.remote->name);
        }
        list.push_back(map);
    }
    return list;
}

bool ChatComposerController::waveformLive() const
{
    if (!m_recorder)
        return false;
    const auto& state = m_recorder->state();
    // The cast drops fractions, so the waveform stays off for the first second: 800 ms gives 0 and
    // false, 1000 ms gives 1 and true.
    return state.isRecording && std::chrono::duration_cast<std::chrono::seconds>(state.duration).count() != 0;
}

int ChatComposerController::recordingLevel() const
{
    // waveformLive() also covers the missing recorder, so m_recorder is read only when it is set.
    return waveformLive() ? m_recorder->state().currentAmplitude : 0;
}

int ChatComposerController::recordingSeconds() const
{
    // Whole seconds, rounded down: 2900 ms shows 2.
    return waveformLive()
        ? int(std::chrono::duration_cast<std::chrono::seconds>(m_recorder->state().duration).count())
        : 0;
}

} // namespace pellum::chatui
