#include "services/dorvik/drafting/ContactResolver.h"

#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/contact/service/ContactService.h"
#include "services/contact/service/ContactStaging.h"
#include "services/contact/utils/PhoneText.h"
#include "services/dorvik/models/DorvikRoomMessage.h"

#include <QtCore/QStringList>

#include <utility>

namespace pellum::dorvik {

namespace contact_resolver_local {

using contact::ContactIdentifier;
using contact::ContactService;
using contact::PhoneText;
using contact::SupabaseContact;

std::string text(const QString& value)
{
    return value.toStdString();
}

QString q(const std::string& value)
{
    return QString::fromStdString(value);
}

QString folded(const std::optional<QString>& value)
{
    return value.value_or(QString()).trimmed().toLower();
}

bool sameName(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return folded(a) == folded(b);
}

std::string joined(const QStringList& parts)
{
    return text(parts.join(QStringLiteral(", ")));
}

//! The trimmed name, else the first non-empty identifier, else the "unknown user" text.
QString displayName(const SupabaseContact& contact, const collection::CollectionEnvironment& environment)
{
    if (contact.name && !contact.name->trimmed().isEmpty())
        return contact.name->trimmed();
    for (const ContactIdentifier& id : contact.identifiers)
        if (!id.value.trimmed().isEmpty())
            return id.value.trimmed();
    return environment.text(QStringLiteral("common.unknown_user"));
}

//! The member's display name, else the sender name, trimmed; none when empty or when it
//! is only a phone number.
std::optional<QString> shownName(const chat::ChatEvent& event)
{
    std::optional<QString> name = event.senderMember() ? event.senderMember()->displayName() : std::nullopt;
    if (!name || name->trimmed().isEmpty())
        name = event.senderName();
    if (!name)
        return std::nullopt;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty() || PhoneText::asNumber(trimmed))
        return std::nullopt;
    return trimmed;
}

ContactResolution refusal(std::string note, bool canRetry)
{
    return ContactResolution{std::nullopt, std::move(note), canRetry, false};
}

ContactResolution linked(const QString& uid, std::string note, bool nameOnly = false)
{
    return ContactResolution{uid, std::move(note), false, nameOnly};
}

std::optional<std::string> textAt(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    const QString value = q(found->get<std::string>()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return text(value);
}

} // namespace contact_resolver_local

//! The person being resolved.
struct ContactResolver::Person
{
    std::optional<QString> name;
    std::string note;
    std::vector<contact::ContactIdentifier> identifiers;

    void add(const QString& scheme, const QString& value)
    {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty() || (scheme != QLatin1String("tel") && scheme != QLatin1String("mailto")))
            return;
        const contact::ContactIdentifier added{scheme, trimmed, false};
        for (const contact::ContactIdentifier& held : identifiers)
            if (contact::ContactService::sameIdentifier(held, added))
                return;
        identifiers.push_back(added);
    }
    QStringList tels() const
    {
        QStringList found;
        for (const contact::ContactIdentifier& id : identifiers)
            if (id.scheme == QLatin1String("tel"))
                found << id.value;
        return found;
    }
    bool hasTel(const QString& phone) const
    {
        for (const QString& tel : tels())
            if (contact::ContactService::phonesMatch(tel, phone))
                return true;
        return false;
    }
    bool hasEmail(const QString& address) const
    {
        for (const contact::ContactIdentifier& id : identifiers)
            if (id.scheme == QLatin1String("mailto") && id.value.compare(address.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QStringList values() const
    {
        QStringList found;
        for (const contact::ContactIdentifier& id : identifiers)
            found << id.value;
        return found;
    }
};

//! Who a phone number belongs to in the record's chats.
struct ContactResolver::Owner
{
    QString name;
    std::string how;
    std::string advice;
    QStringList names;
    bool isSender = false;

    bool isNamed(const std::optional<QString>& asked) const
    {
        if (!asked)
            return true;
        if (names.isEmpty())
            return !isSender;
        for (const QString& known : names)
            if (known.trimmed().compare(asked->trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

std::optional<ContactReference> ContactReference::parse(const Json& value)
{
    using namespace contact_resolver_local;
    ContactReference reference;
    if (value.is_string()) {
        const QString name = q(value.get<std::string>()).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        reference.name = text(name);
        return reference;
    }
    if (!value.is_object())
        return std::nullopt;
    reference.sender = textAt(value, "sender");
    reference.mention = textAt(value, "mention");
    reference.card = textAt(value, "card");
    reference.otherPerson = textAt(value, "other_person");
    reference.name = textAt(value, "name");
    reference.phone = textAt(value, "phone");
    reference.email = textAt(value, "email");
    if (reference == ContactReference{})
        return std::nullopt;
    return reference;
}

std::string ContactReference::toString() const
{
    using namespace contact_resolver_local;
    std::vector<std::string> parts;
    if (sender)
        parts.push_back("sender of " + *sender);
    if (mention)
        parts.push_back("tagged in " + *mention);
    if (card)
        parts.push_back("card in " + *card);
    if (otherPerson)
        parts.push_back("the other person in the chat of " + *otherPerson);
    if (name)
        parts.push_back("\"" + *name + "\"");
    if (phone)
        parts.push_back(*phone);
    if (email)
        parts.push_back(*email);
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : " ") + part;
    return out;
}

ContactResolver::ContactResolver(Inputs inputs, Neighbours neighbours,
                                 const collection::CollectionEnvironment& environment)
    : m_in(std::move(inputs)), m_with(std::move(neighbours)), m_environment(&environment)
{
    using namespace contact_resolver_local;
}

bool ContactResolver::isOwn(const QString& phone)
{
    using namespace contact_resolver_local;
    if (!m_ownPhones) {
        m_ownPhones.emplace();
        if (m_in.userId)
            for (const auto& [id, message] : m_in.messages.entries())
                if (message && message->event() && message->event()->senderId() == *m_in.userId)
                    if (const auto own = DorvikRoomMessage::phoneOf(*message->event()))
                        m_ownPhones->push_back(*own);
    }
    for (const QString& own : *m_ownPhones)
        if (ContactService::phonesMatch(own, phone))
            return true;
    return false;
}

Future<ContactResolution> ContactResolver::resolve(ContactReference reference, std::set<std::string> recordMessageIds,
                                                   std::set<std::string> chatMessageIds)
{
    using namespace contact_resolver_local;
    Person person;
    if (reference.name)
        person.name = q(*reference.name);
    if (auto refused = takeFromMessage(person, reference, recordMessageIds))
        co_return *refused;
    if (reference.otherPerson)
        if (auto refused = takeOtherPerson(person, *reference.otherPerson, recordMessageIds))
            co_return *refused;

    if (reference.phone) {
        const QString written = q(*reference.phone);
        if (isOwn(written))
            co_return refusal(*reference.phone + " is the user's own number, and the user is never a record's contact.",
                              false);
        std::optional<QString> normalised = PhoneText::e164(written);
        if (!normalised) {
            Future<std::optional<QString>> native = m_in.staging->normalise(written);
            normalised = co_await native;
        }
        if (!(normalised && person.hasTel(*normalised))) {
            const QString number = normalised.value_or(written);
            const std::optional<Owner> owner = ownerOf(number, chatMessageIds, recordMessageIds);
            if (owner && !owner->isNamed(person.name))
                co_return refusal(*reference.phone + " is " + text(owner->name) + "'s own number (" + owner->how + "). "
                                      + owner->advice + " If it is about "
                                      + (person.name ? text(*person.name) : std::string("someone else"))
                                      + ", send the number written for them, or the name only.",
                                  true);
            if (m_in.strictSources && !owner && !phoneWritten(number, chatMessageIds))
                co_return refusal(*reference.phone
                                      + " is not written in this record's chat, so it may belong to another record. Add "
                                        "the message that has it to message_ids, or send the name only.",
                                  true);
        }
        person.add(QStringLiteral("tel"), normalised.value_or(written));
    }

    if (reference.email) {
        const QString address = q(*reference.email);
        if (m_in.strictSources && !person.hasEmail(address) && !emailWritten(address, chatMessageIds))
            co_return refusal(*reference.email
                                  + " is not written in this record's chat, so it may belong to another record. Add the "
                                    "message that has it to message_ids, or leave the email out.",
                              true);
        person.add(QStringLiteral("mailto"), address);
    }

    for (const QString& tel : person.tels())
        if (isOwn(tel))
            co_return refusal("That is the user's own number, and the user is never a record's contact.", false);

    // The phone book by the numbers held now; numbers it adds are not looked up in turn.
    for (const QString& tel : person.tels()) {
        Future<std::vector<contact::PhonebookContact>> looked =
            m_with.contacts->phonebookEntriesFor(QStringLiteral("tel"), PhoneText::e164(tel).value_or(tel));
        const std::vector<contact::PhonebookContact> entries = co_await looked;
        for (const contact::PhonebookContact& entry : entries) {
            if (!person.name && entry.name)
                person.name = entry.name;
            for (const ContactIdentifier& id : entry.identifiers)
                person.add(id.scheme == QLatin1String("email") ? QStringLiteral("mailto") : id.scheme, id.value);
        }
    }

    if (person.identifiers.empty())
        co_return byName(person, recordMessageIds);
    co_return findOrStage(person);
}

std::optional<ContactResolution> ContactResolver::takeFromMessage(Person& person, const ContactReference& reference,
                                                                  const std::set<std::string>& recordIds)
{
    using namespace contact_resolver_local;
    const std::pair<const std::optional<std::string>*, const char*> kinds[] = {
        {&reference.sender, "sender"}, {&reference.mention, "mention"}, {&reference.card, "card"}};
    for (const auto& [held, kind] : kinds) {
        if (!*held)
            continue;
        const std::string& id = **held;
        if (!recordIds.count(id))
            return refusal("`" + id + "` is not one of this record's messages, so its " + kind
                               + " was not linked. Add it to message_ids.",
                           true);
        const chat::ChatEventPtr event = m_in.messages.eventOf(id);
        if (!event)
            return refusal("There is no message `" + id + "`. Copy the id exactly as shown.", true);
        const std::string_view which(kind);
        if (which == "sender") {
            if (m_in.userId && event->senderId() == *m_in.userId)
                return refusal("That message is the user's own, and the user is never a contact. If this field is "
                               "about someone else, send that person.",
                               false);
            if (const auto phone = DorvikRoomMessage::phoneOf(*event))
                person.add(QStringLiteral("tel"), *phone);
            if (const auto shown = shownName(*event))
                person.name = shown;
            person.note = ", sender of " + text(event->id());
        } else if (which == "mention") {
            const auto mentions = DorvikRoomMessage::mentionsOf(*event, m_in.userId.value_or(QString()),
                                                                m_with.contacts.get());
            if (mentions.empty())
                return refusal("`" + id + "` has no <mention>. Send the person as a name with the phone or email the "
                                          "chat writes.",
                               true);
            const DorvikRoomMessage::Mention* meant = mentions.size() == 1 ? &mentions.front() : nullptr;
            if (!meant && reference.name) {
                for (const auto& mention : mentions)
                    if (sameName(mention.name, q(*reference.name)))
                        meant = meant ? nullptr : &mention;
            }
            if (!meant) {
                QStringList names;
                for (const auto& mention : mentions)
                    names << mention.name;
                return refusal("`" + id + "` tags " + std::to_string(mentions.size()) + " people (" + joined(names)
                                   + "). Send \"mention\" with \"name\" set to one of them.",
                               true);
            }
            if (meant->isUser)
                return refusal("The person tagged is the user, and the user is never a contact.", false);
            if (meant->phone)
                person.add(QStringLiteral("tel"), *meant->phone);
            if (!PhoneText::asNumber(meant->name))
                person.name = meant->name;
            person.note = ", tagged in " + id;
        } else {
            const chat::ContactCards cards = m_with.cards ? m_with.cards(*event) : std::nullopt;
            if (!cards || cards->empty())
                return refusal("`" + id + "` holds no contact card that could be read. Send the person as a name with "
                                          "the phone or email the chat writes.",
                               true);
            const chat::ContactCard* meant = cards->size() == 1 ? &cards->front() : nullptr;
            if (!meant && reference.name) {
                for (const auto& card : *cards)
                    if (sameName(card.name, q(*reference.name)))
                        meant = meant ? nullptr : &card;
            }
            if (!meant) {
                QStringList names;
                for (const auto& card : *cards)
                    names << (card.name ? *card.name : QStringLiteral("no name"));
                return refusal("`" + id + "` holds " + std::to_string(cards->size()) + " contact cards (" + joined(names)
                                   + "). Send \"card\" with \"name\" set to one of them.",
                               true);
            }
            if (meant->name)
                person.name = meant->name;
            for (const QString& phone : meant->phones)
                person.add(QStringLiteral("tel"), PhoneText::e164(phone).value_or(phone));
            for (const QString& email : meant->emails)
                person.add(QStringLiteral("mailto"), email);
            person.note = ", from the card in " + id;
        }
    }
    return std::nullopt;
}

std::optional<ContactResolution> ContactResolver::takeOtherPerson(Person& person, const std::string& id,
                                                                  const std::set<std::string>& recordIds)
{
    using namespace contact_resolver_local;
    if (!recordIds.count(id))
        return refusal("`" + id + "` is not one of this record's messages, so the other person of its chat was not "
                                  "linked. Add it to message_ids.",
                       true);
    const chat::ChatEventPtr event = m_in.messages.eventOf(id);
    if (!event)
        return refusal("There is no message `" + id + "`. Copy the id exactly as shown.", true);
    const auto phone = m_in.chatPhones.constFind(event->roomId());
    if (phone != m_in.chatPhones.constEnd() && isOwn(*phone))
        return refusal("That chat is the user's own notes, and the user is never a record's contact. If this field is "
                       "about someone else, send that person.",
                       false);
    if (!m_in.chatPartners)
        return refusal("Who a chat is with is not known here. Send their name with a phone or email written in the chat.",
                       true);
    const auto partner = m_in.chatPartners->constFind(event->roomId());
    if (partner == m_in.chatPartners->constEnd())
        return refusal("`" + id + "` is in a group, which has no single other person. Use `sender`, `mention` or "
                                  "`card`, or their name with the phone or email the chat writes.",
                       true);
    if (phone == m_in.chatPhones.constEnd())
        return refusal("The app knows no phone for " + text(*partner) + ", who this one-to-one chat is with, so "
                                                                         "nothing was linked. Send their name with a "
                                                                         "phone or email written in the chat.",
                       true);
    person.add(QStringLiteral("tel"), *phone);
    person.name = *partner;
    person.note = ", the other person in the chat of " + id;
    return std::nullopt;
}

std::optional<ContactResolver::Owner> ContactResolver::ownerOf(const QString& phone, const std::set<std::string>& chatIds,
                                                               const std::set<std::string>& recordIds) const
{
    using namespace contact_resolver_local;
    const auto notUser = [this](const chat::ChatEvent& event) { return !m_in.userId || event.senderId() != *m_in.userId; };
    const auto savedName = [this](const QString& number) {
        const auto saved = m_with.contacts->contactByPhone(number);
        return saved ? saved->name : std::nullopt;
    };
    for (const auto& [id, message] : m_in.messages.entries()) {
        const chat::ChatEventPtr event = message ? message->event() : nullptr;
        if (!chatIds.count(id) || !event || !notUser(*event))
            continue;
        const auto senderPhone = DorvikRoomMessage::phoneOf(*event);
        if (!senderPhone || !ContactService::phonesMatch(*senderPhone, phone))
            continue;
        Owner owner;
        const std::optional<QString> saved = savedName(*senderPhone);
        if (saved)
            owner.names << *saved;
        for (const auto& [otherId, other] : m_in.messages.entries()) {
            const chat::ChatEventPtr theirs = other ? other->event() : nullptr;
            if (!theirs || !notUser(*theirs))
                continue;
            const auto theirPhone = DorvikRoomMessage::phoneOf(*theirs);
            if (theirPhone && ContactService::phonesMatch(*theirPhone, *senderPhone))
                if (const auto shown = shownName(*theirs))
                    owner.names << *shown;
        }
        owner.name = saved ? *saved : shownName(*event).value_or(*senderPhone);
        owner.how = "they sent `" + id + "`";
        owner.advice = "If this record is about them, send {\"sender\": \"" + id + "\"}.";
        owner.isSender = true;
        return owner;
    }
    for (const auto& [id, message] : m_in.messages.entries()) {
        const chat::ChatEventPtr event = message ? message->event() : nullptr;
        if (!recordIds.count(id) || !event)
            continue;
        const auto roomPhone = m_in.chatPhones.constFind(event->roomId());
        if (roomPhone == m_in.chatPhones.constEnd() || !ContactService::phonesMatch(*roomPhone, phone))
            continue;
        Owner owner;
        const std::optional<QString> saved = savedName(*roomPhone);
        if (saved)
            owner.names << *saved;
        std::optional<QString> firstShown;
        for (const auto& [otherId, other] : m_in.messages.entries()) {
            const chat::ChatEventPtr theirs = other ? other->event() : nullptr;
            if (!theirs || theirs->roomId() != event->roomId() || !notUser(*theirs))
                continue;
            const auto theirPhone = DorvikRoomMessage::phoneOf(*theirs);
            if (theirPhone && ContactService::phonesMatch(*theirPhone, *roomPhone))
                if (const auto shown = shownName(*theirs)) {
                    owner.names << *shown;
                    if (!firstShown)
                        firstShown = shown;
                }
        }
        owner.name = saved ? *saved : firstShown.value_or(QStringLiteral("the other person in this chat"));
        owner.how = "the other person in this chat";
        owner.advice = "If this record is about them, send their name with it.";
        owner.isSender = false;
        return owner;
    }
    return std::nullopt;
}

bool ContactResolver::phoneWritten(const QString& phone, const std::set<std::string>& chatIds) const
{
    using namespace contact_resolver_local;
    for (const std::string& id : chatIds) {
        const RoomMessagePtr message = m_in.messages.find(id);
        const auto content = message ? message->content() : std::nullopt;
        if (!content)
            continue;
        for (const QString& written : PhoneText::findAll(q(*content)))
            if (ContactService::phonesMatch(written, phone))
                return true;
    }
    return false;
}

bool ContactResolver::emailWritten(const QString& address, const std::set<std::string>& chatIds) const
{
    using namespace contact_resolver_local;
    const QString wanted = address.trimmed().toLower();
    for (const std::string& id : chatIds) {
        const RoomMessagePtr message = m_in.messages.find(id);
        const auto content = message ? message->content() : std::nullopt;
        if (content && q(*content).toLower().contains(wanted))
            return true;
    }
    return false;
}

std::vector<contact::SupabaseContact> ContactResolver::named(const QString& name) const
{
    using namespace contact_resolver_local;
    const QString wanted = name.trimmed().toLower();
    std::vector<SupabaseContact> found;
    QHash<QString, std::size_t> at;
    const auto keep = [&](const SupabaseContact& contact) {
        if (folded(contact.name) != wanted)
            return;
        if (const auto seen = at.constFind(contact.uid); seen != at.constEnd()) {
            found[*seen] = contact;
            return;
        }
        at.insert(contact.uid, found.size());
        found.push_back(contact);
    };
    for (const SupabaseContact& contact : m_with.contacts->contacts())
        keep(contact);
    for (const SupabaseContact& contact : m_in.staging->search(name.trimmed()))
        keep(contact);
    return found;
}

ContactResolution ContactResolver::byName(const Person& person, const std::set<std::string>& recordIds) const
{
    using namespace contact_resolver_local;
    const QString name = person.name.value_or(QString()).trimmed();
    if (name.isEmpty())
        return refusal("A contact needs a sender, a mention, a card, the other person of a one-to-one chat, a name, a "
                       "phone or an email.",
                       true);
    QSet<QString> rooms;
    for (const std::string& id : recordIds) {
        const chat::ChatEventPtr event = m_in.messages.eventOf(id);
        rooms.insert(event ? event->roomId() : QString());
    }
    std::string hint;
    if (rooms.size() == 1 && m_in.chatPartners) {
        const QString room = *rooms.cbegin();
        const auto partner = m_in.chatPartners->constFind(room);
        const auto phone = m_in.chatPhones.constFind(room);
        if (partner != m_in.chatPartners->constEnd() && phone != m_in.chatPhones.constEnd())
            hint = " This one-to-one chat is with " + text(*partner) + " (" + text(*phone)
                + "): when that is who this field holds, send {\"other_person\": \"<one of this record's message ids>\"}.";
    }
    const std::vector<SupabaseContact> namesakes = named(name);
    const std::string n = std::to_string(namesakes.size());
    const std::string quoted = "\"" + text(name) + "\"";
    if (namesakes.size() == 1)
        return linked(namesakes.front().uid, text(displayName(namesakes.front(), *m_environment)) + ", matched by name only" + person.note,
                      true);
    if (namesakes.empty()) {
        if (hint.empty())
            return refusal(quoted + " has no phone or email in the chat and no contact has that exact name, so nothing "
                                    "was linked. A contact is never added from a name alone.",
                           false);
        return refusal(quoted + " has no phone or email in these messages and no contact has that exact name, so "
                                "nothing was linked." + hint,
                       true);
    }
    const auto onlyOne = [&](const std::function<bool(const SupabaseContact&)>& test) -> const SupabaseContact* {
        const SupabaseContact* one = nullptr;
        for (const SupabaseContact& contact : namesakes)
            if (test(contact)) {
                if (one)
                    return nullptr;
                one = &contact;
            }
        return one;
    };
    if (const SupabaseContact* onRun = onlyOne([this](const auto& c) { return m_in.runContactUids.contains(c.uid); }))
        return linked(onRun->uid, text(displayName(*onRun, *m_environment)) + ", one of " + n
                                      + " with that name: the one already on this run's records" + person.note,
                      true);
    const auto hasPhone = [](const SupabaseContact& c) {
        for (const ContactIdentifier& id : c.identifiers)
            if (ContactService::channelOf(id.scheme) == QLatin1String("tel"))
                return true;
        return false;
    };
    if (const SupabaseContact* withPhone = onlyOne(hasPhone))
        return linked(withPhone->uid,
                      text(displayName(*withPhone, *m_environment)) + ", one of " + n + " with that name: the only one with a phone"
                          + person.note,
                      true);
    QStringList list;
    for (const SupabaseContact& contact : namesakes) {
        QString phone = QStringLiteral("no phone");
        for (const ContactIdentifier& id : contact.identifiers)
            if (id.scheme == QLatin1String("tel")) {
                phone = id.value;
                break;
            }
        list << displayName(contact, *m_environment) + QStringLiteral(" (") + phone + QLatin1Char(')');
    }
    if (hint.empty())
        return refusal(quoted + ": " + n + " contacts share the name and nothing in the chat says which: " + joined(list)
                           + ".",
                       false);
    return refusal(quoted + ": " + n + " contacts share the name: " + joined(list) + "." + hint, true);
}

std::optional<contact::SupabaseContact> ContactResolver::holderOf(const contact::ContactIdentifier& identifier) const
{
    using namespace contact_resolver_local;
    if (auto saved = m_with.contacts->contactByIdentifier(identifier))
        return saved;
    return m_in.staging->match(identifier);
}

ContactResolution ContactResolver::findOrStage(const Person& person)
{
    using namespace contact_resolver_local;
    for (const ContactIdentifier& id : person.identifiers)
        if (const auto found = holderOf(id))
            return attach(*found, person);
    const QString name = person.name.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        const std::vector<SupabaseContact> namesakes = named(name);
        if (namesakes.size() == 1) {
            bool reachable = false;
            for (const ContactIdentifier& id : namesakes.front().identifiers) {
                const auto channel = ContactService::channelOf(id.scheme);
                reachable = reachable || channel == QLatin1String("tel") || channel == QLatin1String("email");
            }
            if (!reachable)
                return attach(namesakes.front(), person);
        }
    }
    const SupabaseContact made =
        m_in.staging->stage(person.identifiers, person.name ? person.name : std::optional<QString>(person.identifiers.front().value));
    return linked(made.uid, "new contact " + text(displayName(made, *m_environment)) + " (" + joined(person.values()) + ")" + person.note);
}

ContactResolution ContactResolver::attach(const contact::SupabaseContact& found, const Person& person)
{
    using namespace contact_resolver_local;
    std::vector<ContactIdentifier> fresh;
    QStringList freshValues;
    for (const ContactIdentifier& id : person.identifiers)
        if (!holderOf(id)) {
            fresh.push_back(id);
            freshValues << id.value;
        }
    if (!fresh.empty())
        m_in.staging->addIdentifiers(found.uid, fresh);
    std::string note = text(displayName(found, *m_environment));
    if (person.name && !sameName(found.name, person.name))
        note += (m_in.staging->stagedByUid(found.uid) ? ", added earlier (the chat says \"" : ", saved on that number (the chat says \"")
            + text(*person.name) + "\")";
    note += person.note;
    if (!fresh.empty())
        note += "; adds " + joined(freshValues) + " to the contact";
    return linked(found.uid, std::move(note));
}

} // namespace pellum::dorvik
