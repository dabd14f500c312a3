#pragma once

#include "core/async/Future.h"
#include "services/contact/models/ContactIdentifier.h"
#include "services/contact/models/SupabaseContact.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::contact {

//! \brief The contact book as the AI layer reads it: the loaded workspace contacts and the
//! device phone book, with the one way phone numbers and identifiers are matched.
//!
//! The two lookups that reach a store are virtual; the matching rules are fixed here, so
//! every implementation (and every test fake) matches numbers the same way. Reads are
//! synchronous over what is already loaded and never fail.
class ContactService
{
public:
    virtual ~ContactService() = default;

    //! A copy of the loaded workspace contacts, in load order.
    virtual std::vector<SupabaseContact> contacts() const = 0;
    //! The phone-book contacts that hold an identifier with exactly \a scheme and \a value.
    //! Empty when the local contact store is not initialised; a failed lookup is logged
    //! ("ContactService: phone book lookup failed") and answers empty too, so callers never
    //! see it fail.
    virtual async::Future<std::vector<PhonebookContact>> phonebookEntriesFor(QString scheme, QString value) = 0;

    //! The first loaded contact holding an identifier that matches \a identifier by
    //! sameIdentifier(); none when no contact does.
    std::optional<SupabaseContact> contactByIdentifier(const ContactIdentifier& identifier) const;
    //! The first loaded contact with a "tel" identifier matching \a phone by phonesMatch();
    //! none when no contact does or when \a phone holds fewer than 8 digits.
    std::optional<SupabaseContact> contactByPhone(const QString& phone) const;

    //! True when both texts have an E.164 form in the current region and those are equal;
    //! otherwise, on their digits alone, when both have more than 7 digits and the digits
    //! of one end with the digits of the other (a national and an international form).
    static bool phonesMatch(const QString& a, const QString& b);
    //! False when \a a's scheme has no channel or the channels differ; for "tel",
    //! phonesMatch() of the values; otherwise the trimmed, lower-cased values are equal.
    static bool sameIdentifier(const ContactIdentifier& a, const ContactIdentifier& b);
    //! "tel" for "tel" and "phone", "email" for "mailto" and "email", "whatsapp" for
    //! "whatsapp"; none for any other scheme.
    static std::optional<QString> channelOf(const QString& scheme);
};

//! \brief The contact book while the program has no contact store: no workspace contacts
//! and an empty phone book.
class EmptyContactService final : public ContactService
{
public:
    std::vector<SupabaseContact> contacts() const override { return {}; }
    async::Future<std::vector<PhonebookContact>> phonebookEntriesFor(QString scheme, QString value) override;
};

} // namespace pellum::contact
