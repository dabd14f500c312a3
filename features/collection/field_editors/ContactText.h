#pragma once

#include "services/contact/models/SupabaseContact.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::contact {
class ContactService;
}

namespace pellum::collection {

struct ContactEditorPorts;

//! \brief A contact the picker lists: a workspace contact, or one of the phone book or
//! the bridge (\a workspace false) carried in the same shape until it is promoted.
struct PickedContact
{
    contact::SupabaseContact contact;
    bool workspace = true;

    bool operator==(const PickedContact&) const = default;
};

//! \brief The texts and tests the contact editors share: names, summaries, digit keys of
//! phone numbers and the rows of a contact's details.
//! \brief A contacts-updated callback of the contact book, registered under a key made of
//! \a prefix and the owner's identity for as long as the listener lives or until dispose().
//! The callback is taken back from the book it was registered with, and only while that
//! book still exists: the program may have replaced or destroyed it since.
class ContactBookListener
{
public:
    ContactBookListener(std::function<contact::ContactService*()> contacts, const std::string& prefix,
                        const void* identity, std::function<void()> onUpdated);
    ~ContactBookListener();
    ContactBookListener(const ContactBookListener&) = delete;
    ContactBookListener& operator=(const ContactBookListener&) = delete;

    void dispose();

private:
    contact::ContactService* m_book = nullptr;
    std::weak_ptr<const void> m_bookLifetime;
    std::string m_key;
};

namespace contact_text {

//! The trimmed \a name when not blank, else the first identifier value that is not blank
//! (trimmed), else \a unknown.
QString displayName(const std::optional<QString>& name, const std::vector<contact::ContactIdentifier>& identifiers,
                    const QString& unknown);
//! The name, then the first phone and the first e-mail (trimmed, those not blank) in
//! parentheses joined by ", "; the name alone without either.
QString summaryOf(const contact::SupabaseContact& contact, const QString& unknown);
//! The value of the first "tel" identifier that is not blank; empty without one.
QString firstPhone(const std::vector<contact::ContactIdentifier>& identifiers);
//! The digits 0-9 of \a text, in order.
QString digits(const QString& text);
//! The digit strings of the "tel" identifiers, empty ones left out.
std::vector<QString> phoneKeys(const std::vector<contact::ContactIdentifier>& identifiers);
//! True for "mailto" and "email".
bool isEmailScheme(const QString& scheme);
//! A search text taken as a phone number: only "+", digits, white space, "-", "(" and ")",
//! and at least 6 digits.
bool looksLikePhone(const QString& text);
//! The phone and e-mail rows of a details card, in identifier order: maps of "value" (the
//! trimmed value) and "phone" (true for "tel"); blank values and other schemes left out.
QVariantList infoRows(const std::vector<contact::ContactIdentifier>& identifiers);
//! For a workspace contact, the newest loaded or staged copy of it from \a contacts
//! (the one handed in when none is found); other contacts unchanged.
PickedContact freshest(const contact::ContactService* contacts, const PickedContact& picked);
//! A fresh contact uid from \a ports, or a version-4 UUID.
QString newUid(const ContactEditorPorts& ports);

} // namespace contact_text

} // namespace pellum::collection
