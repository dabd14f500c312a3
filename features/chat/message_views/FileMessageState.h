#pragma once

#include "core/async/Future.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/message_views/MessageMediaAccess.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::chat {
class ChatTexts;
class ChatUsage;
} // namespace pellum::chat

namespace pellum::chatui {

//! \brief The tap on a file tile: downloads the attachment once (a second tap while it runs
//! is ignored), remembers the local copy in the event's "localPath" and offers the file in
//! the save dialog under a safe name.
class FileMessageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::chatui::MessageItem message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QString localPath READ localPath NOTIFY changed)
    //! The file name, or "File" when the event names none.
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    //! "1.5 KB"; empty without a size.
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString mimeType READ mimeType NOTIFY changed)
    Q_PROPERTY(bool hasUri READ hasUri NOTIFY changed)

public:
    using Ports = MessageMediaAccess;

    //! One that QML makes, which reaches the media and the texts through what its engine was given.
    explicit FileMessageState(QObject* parent = nullptr);
    //! Over \a media, in the words of \a texts, counting to \a usage (both outlive it; a null
    //! \a usage: nothing is counted).
    explicit FileMessageState(MessageMediaAccess media, const chat::ChatTexts& texts, chat::ChatUsage* usage = nullptr,
                              QObject* parent = nullptr);
    ~FileMessageState() override;

    MessageItem message() const { return m_message; }
    void setMessage(const MessageItem& message);
    void setEvent(const chat::ChatEvent& event);

    bool downloading() const { return m_downloading; }
    QString localPath() const { return m_localPath; }
    QString fileName() const;
    QString sizeText() const;
    QString mimeType() const;
    bool hasUri() const;

    Q_INVOKABLE void tap();

signals:
    void changed();
    //! The download failed; \a text says why.
    void failed(const QString& text);

private:
    const MessageMediaAccess& media() const { return messageMediaAccessOf(this, m_media); }
    const chat::ChatTexts& texts() const;

    Future<bool> download(QString name);

    MessageItem m_message;
    std::optional<chat::ChatEvent> m_event;
    bool m_downloading = false;
    QString m_localPath;
    //! Given in C++; one that QML makes asks its engine.
    std::optional<MessageMediaAccess> m_media;
    chat::ChatUsage* m_usage = nullptr;
    const chat::ChatTexts* m_texts = nullptr; //!< none in one that QML made
};

} // namespace pellum::chatui
