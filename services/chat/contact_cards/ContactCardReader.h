#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/contact_cards/ContactCard.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {

class ChatEvent;
class ChatMediaSource;

//! \brief Recognises vCard attachments among chat events, reads the contacts in them and
//! keeps the outcome per event, so that a card's details can be part of a conversation.
//!
//! No operation fails: download errors, the 10 s limit, missing files and unreadable
//! text all end as no cards, and that outcome is cached like any other, so an event is
//! downloaded at most once while its entry lasts. The cache keeps the last 1,000 events
//! read. Sign-out (the wipe) forgets the cache and the reads in progress; a read begun
//! before it answers none and stores nothing, and so does a read whose reader is destroyed
//! first. UI thread only.
class ContactCardReader : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT
public:
    static constexpr int kCacheSize = 1000;
    static constexpr std::chrono::seconds kReadLimit{10};

    struct Dependencies
    {
        //! Unset: no attachment can be fetched, so every read gives none.
        std::function<ChatMediaSource*()> media;
        //! The holder's retirement of this instance, which `reset` calls; unset, the reset
        //! keeps the instance.
        std::function<void(const ContactCardReader*)> retire;
    };

    explicit ContactCardReader(Dependencies dependencies);
    ~ContactCardReader() override;

    //! "text/vcard" and "text/x-vcard", exactly.
    static bool isCardMime(const std::optional<QString>& mimeType);
    //! A file event whose MIME type is a card type or whose file name ends in ".vcf".
    static bool isCard(const ChatEvent& event);
    //! The cards in \a text in text order; none when no contact has a name, phone or e-mail.
    static ContactCards parse(const QString& text);

    //! The event's cards. Cached events answer at once; reads of one event share one download.
    Future<ContactCards> read(const ChatEvent& event);
    //! Reads, side by side, the card events among \a events not cached yet.
    Future<void> readIn(const std::vector<ChatEvent>& events);
    //! The cached cards; none when not read yet or when the read gave no card.
    ContactCards cached(const ChatEvent& event) const;
    bool isCached(const QString& eventId) const { return m_cache.contains(eventId); }

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<ContactCards> readAndStore(ChatEvent event, std::uint64_t generation);
    Future<ContactCards> download(ChatEvent event);
    void store(const QString& eventId, ContactCards cards);

    Dependencies m_deps;
    QHash<QString, ContactCards> m_cache;
    std::deque<QString> m_order;
    QHash<QString, Future<ContactCards>> m_reading;
    //! Moves on at every wipe; reads of an older generation store nothing.
    std::uint64_t m_generation = 0;
};

} // namespace pellum::chat
