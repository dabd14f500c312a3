#pragma once

#include "features/chat/composer/ChatComposerController.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/QQmlParserStatus>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::files {
class AudioPlaybackController;
class AudioRecordingController;
class FileService;
class MediaCalls;
struct PickedFileRef;
enum class FileType;
} // namespace pellum::files

namespace pellum::chatui {

//! \brief The composer of the chat window's room as QML sees it: makes the room's
//! controller when the room opens and disposes it (writing the draft) when another room
//! opens or the window goes, keeps the room value current, and answers the views'
//! questions (may the user write, which action button, what a key does).
class ChatComposerHost : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(pellum::chatui::ChatComposerController* controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(bool writable READ writable NOTIFY roomChanged)
    Q_PROPERTY(pellum::chatui::ComposerActionButton actionButton READ actionButton NOTIFY actionButtonChanged)
    //! The chat window around the composer (a ComposerContextSource) for the rewrite row.
    Q_PROPERTY(QObject* contextSource READ contextSource WRITE setContextSource NOTIFY contextSourceChanged)

public:
    //! What the program gives every composer: a host that QML makes takes the ports its
    //! engine was given when QML begins making it; view tests give their engine their own.
    struct Ports
    {
        //! The chat service; unset: no composer.
        std::function<chat::ChatService*()> service;
        //! The controller's ports; unset: the program's own (ChatComposerController::withProgramPorts).
        std::function<ChatComposerController::Ports()> ports;
        //! The picker's two steps; unset: the gallery and document buttons do nothing.
        std::function<Future<std::vector<files::PickedFileRef>>(std::vector<files::FileType> types)> pickFileRefs;
        std::function<Future<std::shared_ptr<files::AppFile>>(files::PickedFileRef ref, std::vector<files::FileType> types)>
            resolveFileRef;

        //! The program's: the chat service \a chats reaches, the shared \a recorder and
        //! \a player (which outlive every composer), and the picker of the file service
        //! \a files reaches; dropped and shared files are detected through \a media; the
        //! composers count to \a usage (none: to a recorder each).
        static Ports program(std::function<chat::ChatService&()> chats, files::AudioRecordingController& recorder,
                             files::AudioPlaybackController& player, std::function<files::FileService&()> files,
                             files::MediaCalls media, std::shared_ptr<ComposerUsage> usage = nullptr);
    };

    //! One that QML makes, which takes its ports from its engine.
    explicit ChatComposerHost(QObject* parent = nullptr);
    explicit ChatComposerHost(Ports ports, QObject* parent = nullptr);
    ~ChatComposerHost() override;

    void classBegin() override;
    void componentComplete() override {}

    QString roomId() const { return m_roomId; }
    void setRoomId(const QString& roomId);
    ChatComposerController* controller() const { return m_controller; }
    bool writable() const { return m_writable; }
    ComposerActionButton actionButton() const;
    QObject* contextSource() const { return m_contextSource; }
    void setContextSource(QObject* source)
    {
        if (source != m_contextSource) {
            m_contextSource = source;
            emit contextSourceChanged();
        }
    }

    //! Runs what \a key does before the field sees it; true when the key was taken.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    //! A message of the window to answer: {eventId, ...}.
    Q_INVOKABLE void setReply(const QVariantMap& target);
    //! Puts shared \a text and stored files (\a files, stored-file maps) into the composer,
    //! once the room's controller is there.
    Q_INVOKABLE void applyShare(const QString& text, const QVariantList& files);
    Q_INVOKABLE void pickGallery();
    Q_INVOKABLE void pickDocument();

signals:
    void roomIdChanged();
    void controllerChanged();
    void roomChanged();
    void actionButtonChanged();
    void contextSourceChanged();

private:
    chat::ChatService* service() const;
    void rebuild();
    void refreshRoom();
    Future<void> pick(bool gallery);
    Future<void> resolvePicked(int slotId, files::PickedFileRef ref, bool gallery);

    Ports m_ports;
    bool m_portsFromEngine = false;
    QString m_roomId;
    QPointer<ChatComposerController> m_controller;
    //! Shared text and files that came before the room's controller.
    QString m_pendingShare;
    std::vector<files::RemoteFile> m_pendingFiles;
    bool m_writable = true;
    int m_roomRequest = 0;
    std::string m_callbackKey;
    QPointer<QObject> m_contextSource;
};

} // namespace pellum::chatui
