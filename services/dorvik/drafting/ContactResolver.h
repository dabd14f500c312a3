#pragma once

#include "core/async/Future.h"
#include "services/chat/contact_cards/ContactCard.h"
#include "services/contact/models/ContactIdentifier.h"
#include "services/contact/models/SupabaseContact.h"
#include "services/dorvik/drafting/DraftMessages.h"
#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::chat {
class ChatEvent;
}

namespace pellum::contact {
class ContactService;
class ContactStaging;
} // namespace pellum::contact

namespace pellum::dorvik {

//! \brief A contact as the model writes it for a contact field: a message whose sender,
//! tagged person, contact card or one-to-one partner is meant, or a name with a phone and
//! an e-mail. Each part is trimmed and never empty.
struct ContactReference
{
    std::optional<std::string> sender;
    std::optional<std::string> mention;
    std::optional<std::string> card;
    std::optional<std::string> otherPerson;
    std::optional<std::string> name;
    std::optional<std::string> phone;
    std::optional<std::string> email;

    //! A text is a name; an object gives its seven keys (texts only); anything else, or
    //! an object without any of them, is none.
    static std::optional<ContactReference> parse(const Json& value);
    //! The present parts, in the order above, joined by blanks ("sender of $1 \"Ann\"").
    std::string toString() const;

    bool operator==(const ContactReference&) const = default;
};

//! \brief The answer for one contact reference.
struct ContactResolution
{
    //! The linked or newly staged contact; none when nothing was linked.
    std::optional<QString> contactUid;
    //! One sentence for the model: what was linked and how, or why nothing was.
    std::string note;
    //! For a refusal: whether the model can fix the reference as the note says.
    bool canRetry = false;
    //! The contact was chosen by its name alone.
    bool nameOnly = false;
};

//! \brief Turns one contact reference of a drafted record into one workspace contact,
//! stages a new contact when none fits, or refuses with a sentence that says what went
//! wrong and whether sending the contact again can help.
//!
//! The user is never a record's contact, no contact is added from a name alone, a name
//! alone links an existing contact only when one bears it or a fixed tie-break picks one,
//! a number that belongs to someone else in the record's chats is refused when the names
//! do not fit, and with strict sources a phone or e-mail must be written in the record's
//! chats. The only lasting effects are on the staging area, which later references of the
//! run see. Callers await each resolve before starting the next, and keep the resolver
//! alive while one runs.
class ContactResolver
{
public:
    //! What the caller knows of the batch; only read.
    struct Inputs
    {
        //! Every chat message of the batch's conversation.
        DraftMessages messages;
        //! Room id to the other person's phone, for one-to-one chats whose phone is known.
        QHash<QString, QString> chatPhones;
        //! Room id to the other person's shown name, for one-to-one chats; none when the
        //! caller has no facts about its chats.
        std::optional<QHash<QString, QString>> chatPartners;
        bool strictSources = true;
        //! The user's own chat user id.
        std::optional<QString> userId;
        //! The contact uids that the run's known records already hold.
        QSet<QString> runContactUids;
        std::shared_ptr<contact::ContactStaging> staging;
    };

    //! The contact book and the contact cards read so far.
    struct Neighbours
    {
        std::shared_ptr<contact::ContactService> contacts;
        //! The cards the shared reader holds for an event; none when not read.
        std::function<chat::ContactCards(const chat::ChatEvent&)> cards;
    };

    //! \a environment gives the "unknown user" text of a contact without a name or
    //! identifier; it must outlive the resolver.
    ContactResolver(Inputs inputs, Neighbours neighbours, const collection::CollectionEnvironment& environment);

    //! The contact \a reference names, for a record that may take its contacts from the
    //! messages of \a recordMessageIds, whose rooms hold the messages of \a chatMessageIds.
    //! Never fails for a bad reference.
    Future<ContactResolution> resolve(ContactReference reference, std::set<std::string> recordMessageIds,
                                      std::set<std::string> chatMessageIds);

    struct Person;
    struct Owner;

private:
    bool isOwn(const QString& phone);
    std::optional<Owner> ownerOf(const QString& phone, const std::set<std::string>& chatIds,
                                 const std::set<std::string>& recordIds) const;
    bool phoneWritten(const QString& phone, const std::set<std::string>& chatIds) const;
    bool emailWritten(const QString& address, const std::set<std::string>& chatIds) const;
    std::optional<ContactResolution> takeFromMessage(Person& person, const ContactReference& reference,
                                                     const std::set<std::string>& recordIds);
    std::optional<ContactResolution> takeOtherPerson(Person& person, const std::string& id,
                                                     const std::set<std::string>& recordIds);
    std::vector<contact::SupabaseContact> named(const QString& name) const;
    ContactResolution byName(const Person& person, const std::set<std::string>& recordIds) const;
    ContactResolution findOrStage(const Person& person);
    ContactResolution attach(const contact::SupabaseContact& found, const Person& person);
    std::optional<contact::SupabaseContact> holderOf(const contact::ContactIdentifier& identifier) const;

    Inputs m_in;
    Neighbours m_with;
    const collection::CollectionEnvironment* m_environment;
    std::optional<std::vector<QString>> m_ownPhones;
};

} // namespace pellum::dorvik
