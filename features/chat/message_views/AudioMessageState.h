#pragma once

#include "core/async/Future.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/message_views/MessageMediaAccess.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace pellum::chat {
class ChatUsage;
} // namespace pellum::chat

namespace pellum::chatui {

//! \brief Finds the local file an audio or voice-note bubble plays.
//!
//! Each resolution carries a generation; a result whose generation is no longer current
//! (the event changed, the view is gone) is dropped. While the own upload runs there is
//! nothing to resolve; right after an own message was sent its file may not be served
//! yet, so a failure is retried after 400, 800 and 1,200 ms. Files above 25 MiB are only
//! looked up in the cache until the user asks for them.
class AudioMessageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::chatui::MessageItem message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    Q_PROPERTY(QString localPath READ localPath NOTIFY changed)
    //! "error", "loading", "upload" or "player".
    Q_PROPERTY(QString face READ face NOTIFY changed)

public:
    static constexpr int kOwnRetries = 3;
    static constexpr int kRetryStepMs = 400;

    using Ports = MessageMediaAccess;

    //! One that QML makes, which reaches the media through what its engine was given.
    explicit AudioMessageState(QObject* parent = nullptr);
    //! Over \a media, counting to \a usage (which outlives it; null: nothing is counted).
    explicit AudioMessageState(MessageMediaAccess media, chat::ChatUsage* usage = nullptr, QObject* parent = nullptr);
    ~AudioMessageState() override;

    MessageItem message() const { return m_message; }
    void setMessage(const MessageItem& message);
    //! The event and whether it is the user's own (tests).
    void setEvent(const chat::ChatEvent& event, bool isOwn);

    bool loading() const { return m_loading; }
    bool error() const { return m_error; }
    QString localPath() const { return m_localPath.value_or(QString()); }
    QString face() const;
    unsigned generation() const { return m_generation; }
    int retries() const { return m_retries; }

    //! The tap on the error row: download even a large file.
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    const MessageMediaAccess& media() const { return messageMediaAccessOf(this, m_media); }

    bool pending() const;
    void resolve();
    void onResolved(unsigned generation, const Future<std::optional<QString>>& answer);
    void handleFailure(unsigned generation);
    void set(std::optional<QString> path, bool loading, bool error);

    MessageItem m_message;
    std::optional<chat::ChatEvent> m_event;
    bool m_isOwn = false;
    bool m_loading = true;
    bool m_error = false;
    std::optional<QString> m_localPath;
    unsigned m_generation = 0;
    int m_retries = 0;
    bool m_forceDownload = false;
    //! Given in C++; one that QML makes asks its engine.
    std::optional<MessageMediaAccess> m_media;
    chat::ChatUsage* m_usage = nullptr;
};

} // namespace pellum::chatui
