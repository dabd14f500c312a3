#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/location/utils/GeoFinder.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::chat {
class ContactCardReader;
}
namespace pellum::contact {
class ContactService;
}
namespace pellum::utils {
class LocalTimes;
}

namespace pellum::dorvik {

//! \brief One chat message as a language model reads it: a `chat_message` element of the
//! prompt text form, built only by fromChatEvents().
//!
//! Every model that looks at a chat reads it in this form (extraction chunks, the
//! assistant's chat tools, message drafting); prompt templates, tools and the drafting
//! pipeline refer to its element and attribute names, which are fixed.
//!
//! Everything a chat peer can write (bodies, captions, file names, readings, reaction keys,
//! names, ids) is escaped before the renderer adds its own tags: "&", "<" and ">" in text,
//! and the double quotation mark as well in attribute values. A body that holds
//! "</content></chat_message>" therefore stays text inside its own `content` and cannot
//! open a message in somebody else's name.
//!
//! Rendering is synchronous and does no input or output: it reads the cards the contact-card
//! reader has already read, the short map links the resolver has already resolved and the
//! workspace contacts already loaded. A caller that wants card contents and short links in
//! the text reads them in first; until then the fallbacks below are written.
class DorvikRoomMessage
{
public:
    //! What rendering reads of other services' memory. Each may be unset.
    struct Sources
    {
        //! Unset: every contact card is written in its file-name form.
        const chat::ContactCardReader* cards = nullptr;
        //! The map-link resolver's cache. Unset: short map links name no place.
        location::GeoFinder::ShortLinkLookup shortLinks;
        //! Unset: no sender or mention gets a contact uid.
        const contact::ContactService* contacts = nullptr;
    };

    struct Options
    {
        //! The text already read from an event's media (a transcript, an image description,
        //! a document's text), or none. Asked for images, voice notes and files that are not
        //! contact cards; never for videos.
        std::function<std::optional<QString>(const chat::ChatEvent&)> expandMedia;
        //! Write each message's room id.
        bool includeRoom = false;
        //! Per room, the time up to which the other side has read the user's messages.
        QHash<QString, QDateTime> readUntil;
    };

    //! A person a message mentions.
    struct Mention
    {
        std::optional<QString> contactUid;
        bool isUser = false;
        QString name;
        std::optional<QString> phone; //!< E.164
        bool operator==(const Mention&) const = default;
    };

    //! The messages of \a events (any rooms) for the signed-in user \a userId, oldest first
    //! (equal times in no fixed order). Emotes, notices, stickers, reactions, encrypted and
    //! other events give no message; every other event gives one, whatever it lacks.
    static std::vector<DorvikRoomMessage> fromChatEvents(const std::vector<chat::ChatEventPtr>& events,
                                                         const QString& userId, const Sources& sources,
                                                         const Options& options);
    //! fromChatEvents() without options.
    static std::vector<DorvikRoomMessage> fromChatEvents(const std::vector<chat::ChatEventPtr>& events,
                                                         const QString& userId, const Sources& sources);
    //! The messages' text forms joined by a blank line; "No messages available as chat
    //! history." for none.
    static QString stitch(const std::vector<DorvikRoomMessage>& messages);

    //! The sender's name for prompts: the member's display name, else the event's sender
    //! name, else the sender's phone, else the sender id. Never empty for a non-empty id.
    static QString nameOf(const chat::ChatEvent& event);
    //! The member's first "tel" identifier as stored; else a display name (or sender name)
    //! that is nothing but a number, in E.164; else the number of a bridged WhatsApp id.
    static std::optional<QString> phoneOf(const chat::ChatEvent& event);
    //! The body (without a forward notice when forwarded), trimmed, unless it is empty or
    //! the file name ("unnamed" without one); none for voice notes.
    static std::optional<QString> captionOf(const chat::ChatEvent& event);
    //! As captionOf() but against the file name itself, so an event without a file name
    //! gives any non-empty text; also for voice notes.
    static std::optional<QString> ownText(const chat::ChatEvent& event);
    //! The users \a event mentions (its mention list, then HTML and Markdown permalinks), in
    //! order of first appearance, each once with its first non-empty label.
    static std::vector<Mention> mentionsOf(const chat::ChatEvent& event, const QString& userId,
                                           const contact::ContactService* contacts = nullptr);
    //! The one-line summary of \a reactions ("you 👍, Anna 👍, Ben ❤"), or none for none.
    static std::optional<QString> reactionsOf(const std::optional<QList<chat::ChatReaction>>& reactions,
                                              const QString& userId);

    //! The `chat_message` element.
    QString toString() const;
    //! The same, its time made local by \a localTimes: what a batch of messages uses.
    QString toString(const utils::LocalTimes& localTimes) const;

    const QString& id() const { return m_id; }
    //! The rendered content: already escaped markup.
    const QString& content() const { return m_content; }
    const QDateTime& time() const { return m_time; }
    const QString& senderName() const { return m_senderName; }
    const std::optional<QString>& senderPhone() const { return m_senderPhone; }
    const std::optional<QString>& contactUid() const { return m_contactUid; }
    bool isUser() const { return m_isUser; }
    const std::optional<QString>& room() const { return m_room; }
    const std::optional<QString>& replyTo() const { return m_replyTo; }
    bool isForwarded() const { return m_isForwarded; }
    const std::optional<QString>& reactions() const { return m_reactions; }
    bool seen() const { return m_seen; }

private:
    DorvikRoomMessage() = default;
    //! The element, its time given as \a localTime.
    QString elementAt(const QDateTime& localTime) const;

    QString m_id;
    QString m_content;
    QDateTime m_time;
    QString m_senderName;
    std::optional<QString> m_senderPhone;
    std::optional<QString> m_contactUid;
    bool m_isUser = false;
    std::optional<QString> m_room;
    std::optional<QString> m_replyTo;
    bool m_isForwarded = false;
    std::optional<QString> m_reactions;
    bool m_seen = false;
};

} // namespace pellum::dorvik
