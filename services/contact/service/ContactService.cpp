/*
 * Finds loaded contacts by uid, phone or identifier, keeps the update listeners, and supplies the
 * answers of a book without storage. The lookups scan the list contacts() returns and stop at the
 * first hit, so its order decides between contacts sharing an identifier. contactByIdentifier
 * compares through sameIdentifier, which reduces both schemes to a channel and sends phone values
 * to phonesMatch; contactByPhone calls phonesMatch directly.
 */
#include "services/contact/service/ContactService.h"

#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "core/errors/Errors.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/contact/utils/PhoneText.h"

#include <algorithm>

namespace pellum::contact {

std::optional<SupabaseContact> ContactService::contactByIdentifier(const ContactIdentifier& identifier) const
{
    // contacts() returns by value, so moving the hit out of this temporary list leaves the book's
    // own contacts untouched.
    for (SupabaseContact& contact : contacts()) {
        for (const ContactIdentifier& own : contact.identifiers) {
            if (sameIdentifier(own, identifier))
                return std::move(contact);
        }
    }
    return std::nullopt;
}

std::optional<SupabaseContact> ContactService::contactByPhone(const QString& phone) const
{
    if (utils::CountriesUtil::digitsOf(phone).size() < 8)
        return std::nullopt;
    for (SupabaseContact& contact : contacts()) {
        for (const ContactIdentifier& own : contact.identifiers) {
            // The raw scheme is compared here, so an identifier stored as "phone" is passed over,
            // while contactByIdentifier reaches it through channelOf.
            if (own.scheme == QLatin1String("tel") && phonesMatch(own.value, phone))
                return std::move(contact);
        }
    }
    return std::nullopt;
}

bool ContactService::phonesMatch(const QString& a, const QString& b)
{
    const std::optional<QString> e164A = PhoneText::e164(a);
    const std::optional<QString> e164B = PhoneText::e164(b);
    // Two numbers that both read as numbers are the same exactly when their forms are:
    // a shared digit tail between two real numbers is a coincidence.
    if (e164A && e164B)
        return *e164A == *e164B;
    const QString digitsA = utils::CountriesUtil::digitsOf(a);
    const QString digitsB = utils::CountriesUtil::digitsOf(b);
    // Reached when at least one text has no E.164 form. The digits 493012345678 and 3012345678
    // then match, as the first ends with the second. Without the minimum length, a text holding no
    // digits would match every number, because every string ends with the empty one.
    if (digitsA.size() < 8 || digitsB.size() < 8)
        return false;
    return digitsA.endsWith(digitsB) || digitsB.endsWith(digitsA);
}

bool ContactService::sameIdentifier(const ContactIdentifier& a, const ContactIdentifier& b)
{
    const std::optional<QString> channel = channelOf(a.scheme);
    // An unknown scheme on either side fails here, so two identifiers with the same unknown scheme
    // and value still do not match.
    if (!channel || channel != channelOf(b.scheme))
        return false;
    if (*channel == QLatin1String("tel"))
        return phonesMatch(a.value, b.value);
    return a.value.trimmed().toLower() == b.value.trimmed().toLower();
}

std::optional<QString> ContactService::channelOf(const QString& scheme)
{
    if (scheme == QLatin1String("tel") || scheme == QLatin1String("phone"))
        return QStringLiteral("tel");
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("email"))
        return QStringLiteral("email");
    if (scheme == QLatin1String("whatsapp"))
        return QStringLiteral("whatsapp");
    return std::nullopt;
}

std::optional<SupabaseContact> ContactService::contactByUid(const QString& uid) const
{
    // A contact whose uid is empty can therefore never be returned by this lookup.
    if (uid.isEmpty())
        return std::nullopt;
    for (SupabaseContact& contact : contacts())
        if (contact.uid == uid)
            return std::move(contact);
    return std::nullopt;
}

void ContactService::setContactsUpdatedCallback(const std::string& key, std::function<void()> callback)
{
    const auto held = std::find_if(m_updateCallbacks.begin(), m_updateCallbacks.end(),
                                   [&key](const auto& entry) { return entry.first == key; });
    if (held != m_updateCallbacks.end())
        held->second = std::move(callback);
    else
        m_updateCallbacks.emplace_back(key, std::move(callback));
}

void ContactService::disposeContactsUpdatedCallback(const std::string& key)
{
    std::erase_if(m_updateCallbacks, [&key](const auto& entry) { return entry.first == key; });
}

QString ContactService::region()
{
    return utils::CountryDetector::getCurrentCountryCode().trimmed().toUpper();
}

void ContactService::notifyContactsUpdated()
{
    // Working on the copy also means that a callback removed during this round is still called in
    // it, and one added waits for the next round.
    const auto callbacks = m_updateCallbacks;
    // Calling an empty std::function throws, which would keep the later listeners from being told.
    for (const auto& [key, callback] : callbacks)
        if (callback)
            callback();
}

Future<void> ContactService::appendIdentifiers(std::map<QString, std::vector<ContactIdentifier>>)
{
    return Future<void>::ready();
}

Future<void> ContactService::materialiseStaged(RunContactStaging& staging, std::vector<QString> contactUids, QString)
{
    // One staged uid is enough to fail the whole call; an empty list, or one naming no staged
    // contact, succeeds.
    for (const QString& uid : contactUids)
        if (staging.stagedByUid(uid))
            return Future<void>::failed(std::make_exception_ptr(StateError("no contact store for a staged contact")));
    return Future<void>::ready();
}

Future<void> ContactService::contactsWritten()
{
    return Future<void>::ready();
}

Future<void> EmptyContactService::upsertSupabaseContact(SupabaseContact)
{
    // The error travels in the returned future instead of being thrown at the call, so callers
    // must look at the future to notice that nothing was stored.
    return Future<void>::failed(std::make_exception_ptr(StateError("no contact store")));
}

Future<std::vector<PhonebookContact>> EmptyContactService::phonebookContacts()
{
    return Future<std::vector<PhonebookContact>>::ready({});
}

async::Future<std::vector<PhonebookContact>> EmptyContactService::phonebookEntriesFor(QString, QString)
{
    return async::Future<std::vector<PhonebookContact>>::ready(std::vector<PhonebookContact>{});
}

} // namespace pellum::contact
