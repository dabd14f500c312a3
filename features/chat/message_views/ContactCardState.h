#pragma once

#include "core/async/Future.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/message_views/MessageMediaAccess.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace pellum::chat {
class ChatTexts;
}

namespace pellum::chatui {

//! \brief A shared contact card: fetches the vCard once per view (small cards on their own,
//! others when the user asks), reads at most `MediaBubbleRules::kCardAutoLimit` bytes of it,
//! shows the first contact's name and saves the card as "<name>.vcf".
class ContactCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::chatui::MessageItem message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    //! The card waits for a tap before it is fetched.
    Q_PROPERTY(bool needsTap READ needsTap NOTIFY changed)
    //! "loading", "tap", "card" or "failed".
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

public:
    using Ports = MessageMediaAccess;

    //! One that QML makes, which reaches the media and the texts through what its engine was given.
    explicit ContactCardState(QObject* parent = nullptr);
    //! Over \a media, in the words of \a texts (which outlive it).
    explicit ContactCardState(MessageMediaAccess media, const chat::ChatTexts& texts, QObject* parent = nullptr);
    ~ContactCardState() override;

    MessageItem message() const { return m_message; }
    void setMessage(const MessageItem& message);
    //! Starts with \a event: fetches its card unless it waits for a tap.
    void setEvent(const chat::ChatEvent& event);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool error() const { return m_error; }
    bool needsTap() const { return m_needsTap; }
    QString face() const;
    //! The first contact's formatted name, else the translated "contact card".
    QString displayName() const;
    const QByteArray& cardBytes() const { return m_bytes; }

    //! Fetches and reads the card (the tap on a card that waits for one).
    Q_INVOKABLE void load();
    //! Offers the card in the save dialog.
    Q_INVOKABLE void save();

    //! The contact's name from vCard bytes: the first card's, decoded as UTF-8 with
    //! malformed sequences replaced; none when the bytes hold no card.
    static std::optional<QString> firstContactName(const QByteArray& bytes);

signals:
    void changed();
    void saved();
    void saveFailed();

private:
    const MessageMediaAccess& media() const { return messageMediaAccessOf(this, m_media); }
    const chat::ChatTexts& texts() const;

    Future<QByteArray> fetch(chat::ChatEvent event);
    Future<bool> write(QByteArray bytes, QString name);

    MessageItem m_message;
    std::optional<chat::ChatEvent> m_event;
    bool m_loading = false;
    bool m_saving = false;
    bool m_error = false;
    bool m_needsTap = false;
    std::optional<QString> m_contactName; //!< set once a card was read
    QByteArray m_bytes;
    //! Given in C++; one that QML makes asks its engine.
    std::optional<MessageMediaAccess> m_media;
    const chat::ChatTexts* m_texts = nullptr; //!< none in one that QML made
};

} // namespace pellum::chatui
