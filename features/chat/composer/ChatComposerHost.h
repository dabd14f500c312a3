#pragma once

#include "features/chat/composer/ChatComposerController.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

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
class ChatComposerHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(pellum::chatui::ChatComposerController* controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(bool writable READ writable NOTIFY roomChanged)
    Q_PROPERTY(pellum::chatui::ComposerActionButton actionButton READ actionButton NOTIFY actionButtonChanged)
    //! The chat window around the composer (a ComposerContextSource) for the rewrite row.
    Q_PROPERTY(QObject* contextSource READ contextSource WRITE setContextSource NOTIFY contextSourceChanged)

public:
    //! What the program hands every composer; tests install their own.
    struct Environment
    {
        //! The chat service; unset: no composer.
        std::function<chat::ChatService*()> service;
        std::function<ChatComposerController::Ports()> ports;
        std::function<Future<std::vector<files::PickedFileRef>>(std::vector<files::FileType> types)> pickFileRefs;
        std::function<Future<std::shared_ptr<files::AppFile>>(files::PickedFileRef ref, std::vector<files::FileType> types)>
            resolveFileRef;

        static Environment& current();
        static void install(Environment environment);
        //! The program's: the chat service \a chats reaches, the shared \a recorder and
        //! \a player (which outlive every composer), and the picker of the file service
        //! \a files reaches; dropped and shared files are detected through \a media.
        static Environment program(std::function<chat::ChatService&()> chats, files::AudioRecordingController& recorder,
                                   files::AudioPlaybackController& player, std::function<files::FileService&()> files,
                                   files::MediaCalls media);
    };

    explicit ChatComposerHost(QObject* parent = nullptr);
    ~ChatComposerHost() override;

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
    Q_INVOKABLE void applyShareText(const QString& text);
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

    QString m_roomId;
    QPointer<ChatComposerController> m_controller;
    //! Shared text that came before the room's controller.
    QString m_pendingShare;
    bool m_writable = true;
    int m_roomRequest = 0;
    std::string m_callbackKey;
    QPointer<QObject> m_contextSource;
};

} // namespace pellum::chatui
