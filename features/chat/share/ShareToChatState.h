#pragma once

#include "core/async/Future.h"
#include "features/chat/forward/ForwardRoomPicker.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/QQmlParserStatus>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::files {
class AppFile;
} // namespace pellum::files

namespace pellum::chatui {

class ShareToChatReports;

//! What the share sheet does through the rest of the program; the program's go to the
//! chat service, backend storage and the file system, tests give scripted ones.
struct ShareToChatPorts
{
    using UploadProgress = std::function<void(const QString& transactionId, double fraction)>;

    //! The chats to pick from, paged as the forward picker pages them.
    ForwardRoomPorts rooms;
    //! The path of the remote file's local copy, fetched when missing; none on failure.
    std::function<Future<std::optional<QString>>(files::RemoteFile file)> download;
    //! A local file of the kind its content shows.
    std::function<Future<std::shared_ptr<files::AppFile>>(QString path, QString name)> fileFromPath;
    //! The file, or a converted copy that the chat accepts.
    std::function<Future<std::shared_ptr<files::AppFile>>(chat::ChatRoom room, std::shared_ptr<files::AppFile> file)>
        transcodeForRoom;
    //! Fails with the user's message when the chat's rule for the file's kind refuses it.
    std::function<void(const chat::ChatRoom& room, const files::AppFile& file)> validateFile;
    std::function<bool(const chat::ChatRoom& room, const files::AppFile& file)> supportsCaption;
    std::function<Future<void>(chat::ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                               UploadProgress onUpload)>
        sendAttachment;
    std::function<Future<void>(chat::ChatRoom room, QString text)> sendText;
    //! Deletes a local file; errors are the caller's to ignore.
    std::function<void(const QString& path)> deleteFile;
    std::shared_ptr<ShareToChatReports> reports;

    //! The program's, over the chat service \a chats reaches and the backend storage of the
    //! files area's \a storage, detecting shared files through \a media; without \a chats, the
    //! rooms and sends throw, and without \a storage no stored file is fetched.
    static ShareToChatPorts program(std::function<chat::ChatService&()> chats, files::FileStorage storage,
                                    files::MediaCalls media);
};

//! \brief The share sheet's state: the text and the stored files to send, their downloads
//! one at a time, the paged chats (the forward picker's model), and a send per chat that
//! waits, converts, checks, uploads side by side and then sends the text.
//!
//! A send outlives the sheet: once dispose() has run it still deletes its converted
//! copies and reports its outcome, but no longer marks rows or shows a snack bar.
class ShareToChatState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* rooms READ rooms CONSTANT)
    //! The text to send, as the editor holds it.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int caret READ caret NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
    //! One map per attachment: id, state ("downloading", "downloadFailed", "ready"),
    //! name, kind, path (a file address), size, sizeText, failed.
    Q_PROPERTY(QVariantList attachments READ attachmentsList NOTIFY attachmentsChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY attachmentsChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY sendStateChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendStateChanged)
    Q_PROPERTY(QString sendingRoomId READ sendingRoomId NOTIFY sendStateChanged)
    Q_PROPERTY(double sendProgress READ sendProgress NOTIFY sendProgressChanged)
    //! The share of the progress ring that the waiting time fills.
    Q_PROPERTY(double delayWeight READ delayWeight NOTIFY sendStateChanged)
    //! The waiting time of the running send, in milliseconds.
    Q_PROPERTY(int waitMs READ waitMs NOTIFY sendStateChanged)
    Q_PROPERTY(QStringList sentRoomIds READ sentRoomIds NOTIFY marksChanged)
    Q_PROPERTY(QStringList failedRoomIds READ failedRoomIds NOTIFY marksChanged)
    //! The preview's line: the trimmed text, else the first file's name.
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)

public:
    //! One given file: its stored description and, once downloaded, its local copy.
    struct Attachment
    {
        int id = 0;
        files::RemoteFile remote;
        std::shared_ptr<files::AppFile> file;
        bool failed = false;
    };

    static constexpr std::chrono::seconds kDownloadLimit{15};
    static constexpr std::chrono::milliseconds kWaitWithFiles{4500};
    static constexpr std::chrono::milliseconds kWaitTextOnly{3800};
    static constexpr double kWeightWithFiles = 0.6;
    static constexpr double kWeightTextOnly = 0.9;

    using Ports = ShareToChatPorts;

    //! One that QML makes: it takes the ports its engine was given when QML begins making
    //! it; without any, those of the program without a chat service.
    explicit ShareToChatState(QObject* parent = nullptr);
    explicit ShareToChatState(ShareToChatPorts ports, QObject* parent = nullptr);
    ~ShareToChatState() override;

    void classBegin() override;
    void componentComplete() override {}

    //! The stored files of \a files (stored-file maps, "localFile" their local copy); a map
    //! that is no stored file is logged and left out.
    static std::vector<files::RemoteFile> storedFilesOf(const QVariantList& files);
    //! Seeds the text and the files, starts the chat search and the downloads.
    //! \a analytics: a map of where the share started; anything else reports nothing.
    Q_INVOKABLE void open(const QVariantList& files, const QString& text, const QVariant& analytics = {});
    void open(std::vector<files::RemoteFile> files, const QString& text, std::optional<QVariantMap> analytics);
    //! The editor's field changed.
    Q_INVOKABLE void updateField(const QString& text, int selectionStart = -1, int selectionEnd = -1);
    Q_INVOKABLE void retryFailedDownloadOf(int attachmentId);
    Q_INVOKABLE void removeAttachment(int attachmentId);
    //! Sends to the loaded chat \a roomId when a send may start.
    Q_INVOKABLE void send(const QString& roomId);
    //! The sheet went away: counts a close without any send and detaches running sends.
    Q_INVOKABLE void dispose();

    QObject* rooms() const;
    ForwardRoomPicker& picker() const { return *m_picker; }
    QString text() const { return m_text; }
    int caret() const { return int(m_text.size()); }
    bool hasText() const { return m_hasText; }
    const std::vector<Attachment>& attachments() const { return m_attachments; }
    QVariantList attachmentsList() const;
    bool processing() const;
    bool canSend() const;
    bool sending() const { return m_sending; }
    QString sendingRoomId() const { return m_sendingRoomId.value_or(QString()); }
    double sendProgress() const { return m_sendProgress; }
    double delayWeight() const { return m_delayWeight; }
    int waitMs() const { return int(m_wait.count()); }
    QStringList sentRoomIds() const { return QStringList(m_sent.begin(), m_sent.end()); }
    QStringList failedRoomIds() const { return QStringList(m_failed.begin(), m_failed.end()); }
    bool isSent(const QString& roomId) const { return m_sent.contains(roomId); }
    bool isFailed(const QString& roomId) const { return m_failed.contains(roomId); }
    QString previewText() const;
    bool disposed() const { return m_disposed; }

signals:
    void textChanged();
    void hasTextChanged();
    void attachmentsChanged();
    void sendStateChanged();
    void sendProgressChanged();
    void marksChanged();
    void previewTextChanged();
    //! The sheet shows an error snack bar with the text of \a key.
    void errorShown(const QString& key);
    // The editor field's protocol: the text was set from here, or wants the focus.
    void fieldReplaced();
    void focusRequested();

private:
    struct SendJob;
    friend struct SendJob;

    void queueDownloads(const std::vector<int>& ids);
    Future<void> runDownloads();
    Attachment* attachmentById(int id);
    void publishAttachments();
    static Future<void> runSend(std::shared_ptr<SendJob> job);

    ShareToChatPorts m_ports;
    bool m_portsFromEngine = false;
    ForwardRoomPicker* m_picker = nullptr;
    QString m_text;
    QString m_openedText;
    bool m_hasText = false;
    std::vector<Attachment> m_attachments;
    int m_nextId = 1;
    std::deque<int> m_downloadQueue;
    bool m_downloading = false;
    std::optional<QVariantMap> m_analytics;
    bool m_sending = false;
    std::optional<QString> m_sendingRoomId;
    double m_sendProgress = 0;
    double m_delayWeight = 0;
    std::chrono::milliseconds m_wait{0};
    QSet<QString> m_sent;
    QSet<QString> m_failed;
    bool m_disposed = false;
};

} // namespace pellum::chatui
