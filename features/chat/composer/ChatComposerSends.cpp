// The composer's send path: the composer is emptied before anything goes out, files go
// side by side, the text waits for them, and a failure puts the user's words back.
#include "features/chat/composer/ChatComposerController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/net/UrlUtils.h"
#include "services/chat/models/ChatLinkPreview.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QPointer>

namespace pellum::chatui {

//! What send() took from the composer, to put back after a failure.
struct ChatComposerController::Snapshot
{
    QString fieldText;
    std::vector<ComposerMention> mentions;
    chat::ChatEventPtr replyTo;
    chat::ChatEventPtr editing;
    //! The user's edit count when the composer was emptied.
    int typedGeneration = 0;
};

namespace {

// The offsets are copied unchanged, so they must already count from the start of the text that
// goes out; send() shifts them first.
std::vector<chat::MentionInput> mentionInputs(const std::vector<ComposerMention>& mentions)
{
    std::vector<chat::MentionInput> out;
    for (const auto& m : mentions)
        out.push_back({m.displayName, m.start, m.end, m.userId});
    return out;
}

bool isPhotoOrVideo(const files::AppFile& file)
{
    return file.kind() == files::FileType::image || file.kind() == files::FileType::video;
}

// Counts the characters that trimmed() takes off the front, so mention offsets can be moved along:
// for "  hi" it is 2. A text of blanks alone gives its full size, an empty one 0.
int leadingBlanks(const QString& text)
{
    int n = 0;
    while (n < text.size() && text[n].isSpace())
        ++n;
    return n;
}

} // namespace

// Drops reply, attachments, mentions and preview together, so whatever the message needs must be
// copied before. It deletes no converted copies: those files are still to be sent, and sendParts()
// forgets them afterwards.
void ChatComposerController::clearComposerForSend()
{
    setField(QString(), 0);
    m_lastText.clear();
    m_mentions.clear();
    m_mentionStart.reset();
    setMentionQuery(std::nullopt);
    publishAttachments({});
    clearReply();
    m_canSend = false;
    emit canSendChanged();
    ++m_previewGeneration;
    m_previewUrl.reset();
    setLinkPreview(std::nullopt);
    emit focusRequested();
}

// Brings back the words, mentions, reply and edit, but not the attachments. A reply or edit chosen
// since the send is kept, as each is set only when the composer has none.
void ChatComposerController::restoreAfterFailure(const Snapshot& snapshot)
{
    // Only a field the user left alone since: what was typed after the send wins.
    if (m_disposed || m_typedGeneration != snapshot.typedGeneration || !m_text.isEmpty())
        return;
    if (snapshot.editing && !m_editing) {
        m_editing = snapshot.editing;
        emit editingChanged();
    }
    if (snapshot.replyTo && !m_replyTo) {
        m_replyTo = snapshot.replyTo;
        emit replyToChanged();
    }
    m_lastText = snapshot.fieldText;
    m_mentions = snapshot.mentions;
    setField(snapshot.fieldText, int(snapshot.fieldText.size()));
}

Future<void> ChatComposerController::send()
{
    if (m_disposed || !m_room)
        co_return;
    if (!m_editing && !canSendNow())
        co_return;
    const QString field = m_text;
    const QString text = field.trimmed();
    std::vector<std::shared_ptr<files::AppFile>> files;
    for (const auto& slot : m_attachments)
        if (slot.file)
            files.push_back(slot.file);
    // Files alone make a message, but an edit needs text: while one is open the attachments do not
    // count and stay in the composer.
    if (text.isEmpty() && (files.empty() || m_editing))
        co_return;
    // The text has lost the field's leading blanks, so offsets counted in the field no longer fit
    // it. With "  @Ann" the mention starts at 2 in the field and at 0 in the text.
    const auto mentions = ComposerTextRules::shifted(m_mentions, leadingBlanks(field));
    // Both sides are trimmed, so blanks around the draft do not count as an edit. The draft is
    // then forgotten, and the next message is not measured against it.
    if (m_aiDraftText && !text.isEmpty())
        countUsage(text == m_aiDraftText->trimmed() ? ComposerUsageCount::aiDraftSent
                                                    : ComposerUsageCount::aiDraftSentEdited);
    m_aiDraftText.reset();
    const Snapshot snapshot{field, m_mentions, m_replyTo, m_editing, m_typedGeneration};
    if (m_editing) {
        Future<void> editing = sendEdit(text, mentions, m_editing, snapshot);
        co_await editing;
        co_return;
    }
    Future<void> sending = sendParts(*m_room, text, mentions, files, snapshot);
    co_await sending;
}

// Sends the files first, then the text if no file could carry it as its caption. The arguments are
// taken by value because they must last across the awaits, while the composer may be filled anew
// or moved to another room.
Future<void> ChatComposerController::sendParts(chat::ChatRoom room, QString text,
                                               std::vector<ComposerMention> mentions,
                                               std::vector<std::shared_ptr<files::AppFile>> files, Snapshot snapshot)
{
    const std::optional<QString> replyId =
        snapshot.replyTo ? std::optional<QString>(snapshot.replyTo->id()) : std::nullopt;
    const std::optional<net::LinkPreview> shownPreview = m_linkPreview;
    clearComposerForSend();
    // Taken after the emptying, so that changes to the count made while clearing are not mistaken
    // for new typing by restoreAfterFailure().
    snapshot.typedGeneration = m_typedGeneration;

    // True only for a single file that can carry the whole text, or that has no text to carry. One
    // photo with "hi" in a room that supports captions goes as one message; two photos with "hi"
    // go as two file messages and one text.
    const bool captionFits = files.size() == 1 && (text.isEmpty() || m_service.sender().supportsCaption(room, *files.front()));
    const bool sendTextApart = files.empty() ? true : (text.isEmpty() ? false : !captionFits);
    // The reply is counted once, at the first kind of message reported: with a photo, a document
    // and a reply, photo_video gets true and file gets false.
    bool isReply = replyId.has_value();
    const auto media = int(std::count_if(files.begin(), files.end(), [](const auto& f) { return isPhotoOrVideo(*f); }));
    const int others = int(files.size()) - media;
    if (media > 0) {
        m_ports.usage->messagesSent(room.id(), room.isDm(), QStringLiteral("photo_video"), media, isReply, false, false);
        isReply = false;
    }
    if (others > 0) {
        m_ports.usage->messagesSent(room.id(), room.isDm(), QStringLiteral("file"), others, isReply, false, false);
        isReply = false;
    }
    if (sendTextApart)
        m_ports.usage->messagesSent(room.id(), room.isDm(), QStringLiteral("text"), 1, isReply, !mentions.empty(),
                                    shownPreview.has_value());

    const chat::ChatUploadProgress progress = [self = QPointer<ChatComposerController>(this)](
                                                           const QString& key, double fraction) {
        if (self)
            self->onUpload(key, fraction);
    };
    std::vector<Future<void>> fileSends;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The reply goes out on one message only: on the captioned file, on the first file when
        // there is no text, or otherwise on the text sent below.
        const bool carriesReply = captionFits || (text.isEmpty() && i == 0);
        fileSends.push_back(m_service.sender().sendAttachment(room, captionFits ? text : QString(), files[i], progress,
                                                     carriesReply ? replyId : std::nullopt));
    }
    // The text must not go out before the files, nor after one has failed, so the wait stands
    // between them. The error is thrown on after the restore so that sendFromRow() can report it.
    try {
        Future<void> all = async::whenAll(fileSends);
        co_await guarded(this, all);
    } catch (...) {
        for (const auto& f : files)
            forgetConvertedCopy(f);
        restoreAfterFailure(snapshot);
        throw;
    }
    for (const auto& f : files)
        forgetConvertedCopy(f);
    if (!sendTextApart)
        co_return;
    // By now the files are sent, so a failure here brings back the words but no files, and sending
    // again does not repeat them.
    try {
        Future<std::shared_ptr<const chat::ChatLinkPreview>> preparing = previewToSend(text, shownPreview);
        const auto preview = co_await guarded(this, preparing);
        chat::ChatSendTextOptions options;
        options.mentions = mentionInputs(mentions);
        options.replyToEventId = replyId;
        options.linkPreview = preview;
        Future<void> sent = m_service.sender().sendText(room, text, options);
        co_await guarded(this, sent);
    } catch (...) {
        restoreAfterFailure(snapshot);
        throw;
    }
}

// The shown preview is sent only while its URL is still the first link in the text; otherwise the
// result is null and the text goes out without one.
Future<std::shared_ptr<const chat::ChatLinkPreview>>
ChatComposerController::previewToSend(QString text, std::optional<net::LinkPreview> shown)
{
    if (!shown)
        co_return nullptr;
    const auto links = net::UrlUtils::extractWebUrls(text);
    if (links.isEmpty() || links.first().href != shown->url)
        co_return nullptr;
    chat::ChatLinkPreview::Fields fields;
    fields.url = shown->url;
    fields.title = shown->title;
    fields.description = shown->description;
    fields.imageWidth = shown->imageWidth;
    fields.imageHeight = shown->imageHeight;
    if (shown->imageBytes && !shown->imageBytes->isEmpty()) {
        // An upload error is logged and not thrown on, so the message still goes out, with a
        // preview that has no picture.
        try {
            Future<std::optional<QString>> uploading =
                m_service.sender().uploadImage(*shown->imageBytes, shown->imageMimeType.value_or(QStringLiteral("image/jpeg")));
            fields.imageUrl = co_await uploading;
        } catch (...) {
            qCCritical(lcChatScreens).noquote()
                << logging::text("COMPOSER: link preview image upload failed", std::current_exception());
        }
    }
    // Covers both a failed upload and a preview that had no image bytes: a size is not sent
    // without its image.
    if (!fields.imageUrl) {
        fields.imageWidth.reset();
        fields.imageHeight.reset();
    }
    co_return std::make_shared<const chat::ChatLinkPreview>(std::move(fields));
}

Future<void> ChatComposerController::sendEdit(QString text, std::vector<ComposerMention> mentions,
                                              chat::ChatEventPtr edited, Snapshot snapshot)
{
    m_editing.reset();
    emit editingChanged();
    setField(QString(), 0);
    m_lastText.clear();
    m_mentions.clear();
    m_mentionStart.reset();
    setMentionQuery(std::nullopt);
    emit focusRequested();
    snapshot.typedGeneration = m_typedGeneration;
    // An unchanged text closes the edit with no request and no usage count.
    if (text == edited->content())
        co_return;
    chat::ChatSendTextOptions options;
    options.mentions = mentionInputs(mentions);
    options.editOriginalEventId = edited->id();
    try {
        Future<void> sent = m_service.sender().sendText(*m_room, text, options);
        co_await guarded(this, sent);
    } catch (...) {
        countUsage(ComposerUsageCount::actionFailed);
        // The edit did not take the reply out of the composer, so it is not put back; one that the
        // user cancelled meanwhile would return otherwise.
        snapshot.replyTo = nullptr;
        restoreAfterFailure(snapshot);
        throw;
    }
    countUsage(ComposerUsageCount::edit);
}

void ChatComposerController::sendFromRow()
{
    if (!m_editing && !canSendNow())
        return;
    // Read before send(), which resets m_editing when it starts an edit.
    const bool afterEdit = m_editing != nullptr;
    Future<void> sending = send();
    // The callback keeps a copy of the future to read its error. It logs even when the composer is
    // gone, but signals only while it lives.
    sending.onComplete([self = QPointer<ChatComposerController>(this), sending, afterEdit] {
        if (!sending.hasError())
            return;
        qCCritical(lcChatScreens).noquote() << logging::text("COMPOSER: send failed", sending.error());
        if (self)
            emit self->sendFailed(afterEdit);
    });
}

Future<void> ChatComposerController::retry(chat::ChatEvent event)
{
    countUsage(ComposerUsageCount::retryTap);
    Future<void> sending = m_service.sender().retrySendMessage(std::move(event), false,
                                                      [self = QPointer<ChatComposerController>(this)](
                                                          const QString& key, double f) {
                                                          if (self)
                                                              self->onUpload(key, f);
                                                      });
    co_await sending;
}

// Keeps entries only for uploads under way and signals only real changes: 0.4, 0.4 and 1.0 for one
// key give an insert, nothing, and a removal. A 1.0 for an unknown key is ignored.
void ChatComposerController::onUpload(const QString& key, double fraction)
{
    if (m_disposed)
        return;
    if (fraction >= 1.0) {
        if (m_uploadProgress.remove(key) == 0)
            return;
    } else {
        const auto it = m_uploadProgress.constFind(key);
        if (it != m_uploadProgress.constEnd() && it.value() == fraction)
            return;
        m_uploadProgress.insert(key, fraction);
    }
    emit uploadProgressChanged();
}

} // namespace pellum::chatui
