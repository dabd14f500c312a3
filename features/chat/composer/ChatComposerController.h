#pragma once

#include "core/async/Future.h"
#include "core/net/LinkPreview.h"
#include "features/chat/composer/ComposerAttachment.h"
#include "features/chat/composer/ComposerTextRules.h"
#include "features/chat/composer/ComposerUsage.h"
#include "features/chat/composer/ComposerValues.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/files/models/RecordedVoiceNote.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatService;
class ChatRoomMember;
} // namespace pellum::chat

namespace pellum::chatui {

class ComposerRecorder;

//! \brief Everything the composer of one open room knows: the text with its selection and
//! mentions, the reply target, the edited message, the link preview of the first link,
//! the attachment slotList, the voice note and the upload progress by transaction id.
//!
//! Offsets count UTF-16 code units, as QString does. The field on screen reports every
//! change through updateField(); the controller changes the text itself only through
//! fieldReplaced(). `dispose()` writes the room's draft; every late asynchronous result
//! checks that the controller is neither disposed nor gone before it writes state.
class ChatComposerController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString roomId READ roomId CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY fieldReplaced)
    Q_PROPERTY(int caret READ caret NOTIFY fieldReplaced)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(bool canSendNow READ canSendNow NOTIFY canSendChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY canSendChanged)
    Q_PROPERTY(bool hasMentionQuery READ hasMentionQuery NOTIFY mentionQueryChanged)
    Q_PROPERTY(QString mentionQuery READ mentionQueryText NOTIFY mentionQueryChanged)
    Q_PROPERTY(bool mentionListShown READ mentionListShown NOTIFY mentionNavChanged)
    Q_PROPERTY(pellum::chatui::ComposerEventRef replyTo READ replyToValue NOTIFY replyToChanged)
    Q_PROPERTY(pellum::chatui::ComposerEventRef editing READ editingValue NOTIFY editingChanged)
    Q_PROPERTY(pellum::chatui::ComposerLinkCard linkPreview READ linkPreviewValue NOTIFY linkPreviewChanged)
    Q_PROPERTY(QVariantList attachments READ attachmentsList NOTIFY attachmentsChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(bool voiceActive READ voiceActive NOTIFY voiceChanged)
    Q_PROPERTY(pellum::chatui::ComposerVoiceNote recordedVoice READ recordedVoiceValue NOTIFY voiceChanged)
    Q_PROPERTY(bool hasRecorder READ hasRecorder NOTIFY voiceChanged)
    Q_PROPERTY(bool waveformLive READ waveformLive NOTIFY recordingChanged)
    Q_PROPERTY(int recordingLevel READ recordingLevel NOTIFY recordingChanged)
    Q_PROPERTY(int recordingSeconds READ recordingSeconds NOTIFY recordingChanged)
    Q_PROPERTY(pellum::chatui::ComposerUploadProgress uploadProgress READ uploadProgressValue NOTIFY uploadProgressChanged)

public:
    //! What the controller needs beyond the chat service. Required: fetchPreview, usage,
    //! downloadRemote and fileFromPath; the constructor fails (ArgumentError) without one of
    //! them. withProgramPorts fills the unset ones with the program's own.
    struct Ports
    {
        //! UrlUtils::fetchPreview by default.
        std::function<Future<std::optional<net::LinkPreview>>(QString url)> fetchPreview;
        std::shared_ptr<ComposerUsage> usage;
        //! The app's shared voice recorder; none: voice notes cannot start.
        std::function<ComposerRecorder*()> recorder;
        //! Stops the app's voice player when its current item has the id \a noteId.
        std::function<void(const QString& noteId)> stopPlayerIfCurrent;
        //! The path of \a file's local copy, fetched when missing; none when it cannot be
        //! had (by default none: RemoteFile::download without the files area's objects).
        std::function<Future<std::optional<QString>>(files::RemoteFile file)> downloadRemote;
        //! A local file of the kind its content shows (the program's composer environment
        //! detects through the media library; by default a file is detected as with none).
        std::function<Future<std::shared_ptr<files::AppFile>>(QString path, QString name)> fileFromPath;
        //! The platform name that voice-note sends report; the build's setting by default.
        QString platform;
    };

    //! One slot per shared file; remote files without a local copy are downloaded.
    struct Shared
    {
        QString text;
        std::vector<files::RemoteFile> files;
    };

    //! ArgumentError when a required port is unset.
    ChatComposerController(chat::ChatService& chatService, QString roomId, std::optional<chat::ChatRoom> room,
                           Ports ports, Shared shared = {}, QObject* parent = nullptr);
    //! \a ports with each unset required port set to the program's own: UrlUtils::fetchPreview,
    //! the recorded usage, downloadToLocal without the files area (it fetches nothing) and
    //! AppFile::fromFile.
    static Ports withProgramPorts(Ports ports);
    //! The path of \a file's local copy, fetched through the files area's \a storage when
    //! missing; none when it cannot be had.
    static Future<std::optional<QString>> downloadToLocal(files::RemoteFile file, files::FileStorage storage);
    ~ChatComposerController() override;

    static constexpr std::chrono::milliseconds kPreviewDebounce{500};
    static constexpr std::chrono::seconds kDownloadLimit{15};
    //! The platform name set at build time.
    static QString buildPlatform();

    // The room as the chat window sees it; none while it loads.
    const std::optional<chat::ChatRoom>& room() const { return m_room; }
    void setRoom(std::optional<chat::ChatRoom> room) { m_room = std::move(room); }

    // State.
    const QString& roomId() const { return m_roomId; }
    chat::ChatService& chatService() const { return m_service; }
    const QString& text() const { return m_text; }
    int caret() const { return m_selectionEnd; }
    bool canSend() const { return m_canSend; }
    //! canSend, and every slot is ready.
    bool canSendNow() const;
    bool hasText() const { return !m_text.trimmed().isEmpty(); }
    const std::optional<QString>& mentionQuery() const { return m_mentionQuery; }
    bool hasMentionQuery() const { return m_mentionQuery.has_value(); }
    QString mentionQueryText() const { return m_mentionQuery.value_or(QString()); }
    const chat::ChatEventPtr& replyTo() const { return m_replyTo; }
    const chat::ChatEventPtr& editing() const { return m_editing; }
    const std::optional<net::LinkPreview>& linkPreview() const { return m_linkPreview; }
    const std::optional<QString>& previewUrl() const { return m_previewUrl; }
    const std::vector<ComposerAttachment>& attachments() const { return m_attachments; }
    const std::vector<ComposerMention>& mentions() const { return m_mentions; }
    bool downloading() const { return m_downloading; }
    bool voiceActive() const { return m_voiceActive; }
    const std::optional<files::RecordedVoiceNote>& recordedVoice() const { return m_recordedVoice; }
    bool hasRecorder() const { return m_recorder != nullptr; }
    const QHash<QString, double>& uploadProgress() const { return m_uploadProgress; }
    const std::optional<QString>& aiDraftText() const { return m_aiDraftText; }
    bool isDisposed() const { return m_disposed; }
    //! Copies the slot checks made that are still on disk.
    static QStringList convertedCopies();

    // QML forms of the state.
    ComposerEventRef replyToValue() const { return ComposerEventRef::of(m_replyTo); }
    ComposerEventRef editingValue() const { return ComposerEventRef::of(m_editing); }
    ComposerLinkCard linkPreviewValue() const { return ComposerLinkCard::of(m_linkPreview); }
    QVariantList attachmentsList() const;
    ComposerVoiceNote recordedVoiceValue() const { return ComposerVoiceNote::of(m_recordedVoice); }
    ComposerUploadProgress uploadProgressValue() const { return {m_uploadProgress}; }
    bool waveformLive() const;
    int recordingLevel() const;
    int recordingSeconds() const;
    bool mentionListShown() const { return static_cast<bool>(m_mentionMove); }

    //! The field's text or selection changed (also when the controller replaced it).
    Q_INVOKABLE void updateField(const QString& text, int selectionStart, int selectionEnd);
    //! Writes the draft and releases everything; later calls change nothing.
    Q_INVOKABLE void dispose();

    // Reply, edit, previews, mentions.
    void setReply(chat::ChatEventPtr event);
    Q_INVOKABLE void clearReply();
    //! The field's text becomes \a event's, replacing what was typed.
    void startEdit(chat::ChatEventPtr event);
    Q_INVOKABLE void cancelEdit();
    //! The reply target or the edited message by id, read from the chat service.
    Q_INVOKABLE void setReplyById(const QString& eventId);
    Q_INVOKABLE void startEditById(const QString& eventId);
    Q_INVOKABLE void clearLinkPreview();
    void applyMention(const chat::ChatRoomMember& member);
    //! A member picked by id and name (the mention list's form).
    Q_INVOKABLE void applyMentionOf(const QString& userId, const QString& displayName);
    Q_INVOKABLE void acceptAiDraft(const QString& text);
    void registerMentionNav(std::function<void()> confirm, std::function<void(int)> move);
    void unregisterMentionNav();
    Q_INVOKABLE void moveMentionHighlight(int step);
    Q_INVOKABLE void confirmMentionHighlight();

    // Sending (ChatComposerSends.cpp).
    //! Completes when every part went out; fails with the first failure. On a failure
    //! the text, mentions and reply come back unless the user typed since.
    Future<void> send();
    Future<void> retry(chat::ChatEvent event);
    //! Upload progress of the local echo \a key.
    void onUpload(const QString& key, double fraction);
    //! send() for the input row: failed() carries whether an edit failed.
    Q_INVOKABLE void sendFromRow();

    // Slots, shared content and voice notes (ChatComposerSlots.cpp).
    void applyShare(const QString& text, std::vector<files::RemoteFile> remoteFiles);
    struct DroppedFile
    {
        QString name;
        QString path;
    };
    Future<void> addFiles(std::vector<DroppedFile> dropped);
    //! The local files among \a urls, in their order, as addFiles takes them (ChatComposerDrops.cpp).
    static std::vector<DroppedFile> droppedFiles(const QList<QUrl>& urls);
    //! A drop on the chat window: its local files go to addFiles; other addresses are ignored.
    Q_INVOKABLE void addDroppedUrls(const QList<QUrl>& urls);
    int beginSlot();
    void resolveSlot(int id, std::shared_ptr<files::AppFile> file);
    Q_INVOKABLE void failSlot(int id);
    Q_INVOKABLE void removeAttachment(int id);
    //! None: every slot whose download failed.
    void retryFailedDownload(std::optional<files::RemoteFile> file);
    Q_INVOKABLE void retryFailedDownloadOf(int slotId);
    Future<void> startVoice();
    Future<void> stopVoice();
    Future<void> sendVoice();
    Future<void> discardVoice();
    Future<void> cancelVoice();
    Q_INVOKABLE void startVoiceNow();
    Q_INVOKABLE void stopVoiceNow();
    Q_INVOKABLE void sendVoiceNow();
    Q_INVOKABLE void discardVoiceNow();

signals:
    //! The controller set the field's text and caret; the field takes `text` and `caret`.
    void fieldReplaced();
    void focusRequested();
    void canSendChanged();
    void mentionQueryChanged();
    void mentionNavChanged();
    void replyToChanged();
    void editingChanged();
    void linkPreviewChanged();
    void attachmentsChanged();
    void downloadingChanged();
    void voiceChanged();
    void recordingChanged();
    void uploadProgressChanged();
    //! A send from the row failed (\a afterEdit: it was an edit).
    void sendFailed(bool afterEdit);

private:
    struct Snapshot;

    //! Runs \a use with the stored event \a eventId of the room, unless it is not stored.
    void withStoredEvent(const QString& eventId, std::function<void(chat::ChatEventPtr)> use);
    void onTextChanged();
    void setField(const QString& text, int caret);
    void updateCanSend();
    void updateLinkPreview();
    Future<void> fetchPreviewAfterDebounce(QString url, int generation);
    void setMentionQuery(std::optional<QString> query);
    void setLinkPreview(std::optional<net::LinkPreview> preview);
    void clearComposerForSend();
    void restoreAfterFailure(const Snapshot& snapshot);
    Future<void> sendEdit(QString text, std::vector<ComposerMention> mentions, chat::ChatEventPtr edited,
                          Snapshot snapshot);
    Future<void> sendParts(chat::ChatRoom room, QString text, std::vector<ComposerMention> mentions,
                           std::vector<std::shared_ptr<files::AppFile>> files, Snapshot snapshot);
    Future<std::shared_ptr<const chat::ChatLinkPreview>> previewToSend(QString text,
                                                                       std::optional<net::LinkPreview> shown);
    void publishAttachments(std::vector<ComposerAttachment> slotList);
    ComposerAttachment* slotById(int id);
    Future<void> validateAttachment(int id, std::shared_ptr<files::AppFile> file);
    Future<void> downloadRemoteFiles(std::vector<files::RemoteFile> files);
    Future<void> readDroppedFile(int id, DroppedFile file);
    void setVoice(bool active, std::optional<files::RecordedVoiceNote> note);
    void onRecorderState();
    void forgetConvertedCopy(const std::shared_ptr<files::AppFile>& file);
    void countUsage(ComposerUsageCount member, int by = 1);

    chat::ChatService& m_service;
    QString m_roomId;
    std::optional<chat::ChatRoom> m_room;
    Ports m_ports;

    QString m_text;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    QString m_lastText;
    //! Counts the user's own changes of the text, so a failed send restores only an unchanged field.
    int m_typedGeneration = 0;
    bool m_replacing = false;
    chat::ChatEventPtr m_replyTo;
    chat::ChatEventPtr m_editing;
    std::optional<net::LinkPreview> m_linkPreview;
    std::optional<QString> m_previewUrl;
    int m_previewGeneration = 0;
    std::vector<ComposerAttachment> m_attachments;
    int m_nextSlotId = 0;
    bool m_downloading = false;
    bool m_canSend = false;
    std::optional<QString> m_mentionQuery;
    std::optional<int> m_mentionStart;
    std::vector<ComposerMention> m_mentions;
    bool m_voiceActive = false;
    std::optional<files::RecordedVoiceNote> m_recordedVoice;
    ComposerRecorder* m_recorder = nullptr;
    QHash<QString, double> m_uploadProgress;
    std::optional<QString> m_aiDraftText;
    std::function<void()> m_mentionConfirm;
    std::function<void(int)> m_mentionMove;
    bool m_disposed = false;
};

} // namespace pellum::chatui
