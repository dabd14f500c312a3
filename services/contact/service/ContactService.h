#pragma once

#include "core/async/Future.h"
#include "services/contact/models/ContactIdentifier.h"
#include "services/contact/models/SupabaseContact.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::contact {

class RunContactStaging;

//! \brief The contact book: the loaded workspace contacts, the device phone book and the
//! bridge's contacts, the storing of workspace contacts, and the one way phone numbers and
//! identifiers are matched.
//!
//! What reaches a store is virtual; the matching rules and the update callbacks are fixed
//! here, so every implementation (and every test fake) behaves the same way there. Reads
//! of workspace contacts are synchronous over what is already loaded and never fail.
class ContactService
{
public:
    virtual ~ContactService() = default;

    //! A copy of the loaded workspace contacts, ordered by lower-cased name.
    virtual std::vector<SupabaseContact> contacts() const = 0;
    //! The loaded workspace contact with \a uid; implementations may also know contacts
    //! that AI work staged. None when no contact has it.
    virtual std::optional<SupabaseContact> contactByUid(const QString& uid) const;
    //! True while a workspace is current, so that upsertSupabaseContact() stores. Without
    //! one a picker offers no phone-book or bridge contact to promote.
    virtual bool canStore() const = 0;
    //! Stores \a contact with its identifiers under the current workspace, marked for sync,
    //! the signed-in user as creator when it has none; then reloads the loaded contacts and
    //! calls the update callbacks. Fails with the storage error, and with a StateError when
    //! no workspace is current, so that no caller takes a contact stored nowhere for saved.
    virtual Future<void> upsertSupabaseContact(SupabaseContact contact) = 0;
    //! Every contact of the local phone book, then each bridge contact none of whose "tel"
    //! identifiers has the digits of a phone-book number, sorted by lower-cased name.
    //! Fails when the local tables cannot be read.
    virtual Future<std::vector<PhonebookContact>> phonebookContacts() = 0;
    //! The phone-book contacts that hold an identifier with exactly \a scheme and \a value.
    //! Empty when the local contact store is not initialised; a failed lookup is logged
    //! ("ContactService: phone book lookup failed") and answers empty too, so callers never
    //! see it fail.
    virtual async::Future<std::vector<PhonebookContact>> phonebookEntriesFor(QString scheme, QString value) = 0;
    //! Brings the local contact tables in step with the phone book and the backend, and
    //! answers whether anything changed. One sync at a time: a call while one runs gets
    //! that sync's answer. Never fails: a failed sync is logged and answers false.
    virtual Future<bool> syncContacts() = 0;

    //! Adds to loaded contacts the identifiers of \a additions (contact uid -> identifiers)
    //! that no loaded contact holds yet. Never fails. A book that stores nothing ignores
    //! them.
    virtual Future<void> appendIdentifiers(std::map<QString, std::vector<ContactIdentifier>> additions);
    //! A record naming \a contactUids is saved on this device: stores the contacts
    //! \a staging holds for it (with \a originRecord as the record they came from) and the
    //! identifiers queued there for stored contacts, and marks the staged ones committed.
    //! A book that stores nothing fails with a StateError when any of them is staged, so
    //! that no record names a contact stored nowhere.
    virtual Future<void> materialiseStaged(RunContactStaging& staging, std::vector<QString> contactUids,
                                           QString originRecord);
    //! The records materialiseStaged() ran for are stored: the book reloads when it wrote
    //! anything. Nothing to do for a book that stores nothing.
    virtual Future<void> contactsWritten();

    //! The first loaded contact holding an identifier that matches \a identifier by
    //! sameIdentifier(); none when no contact does.
    std::optional<SupabaseContact> contactByIdentifier(const ContactIdentifier& identifier) const;
    //! The first loaded contact with a "tel" identifier matching \a phone by phonesMatch();
    //! none when no contact does or when \a phone holds fewer than 8 digits.
    std::optional<SupabaseContact> contactByPhone(const QString& phone) const;

    //! When both texts have an E.164 form in the current region, whether those are equal;
    //! otherwise, on their digits alone, when both have at least 8 digits and the digits of
    //! one end with the digits of the other (a number written without its country code).
    static bool phonesMatch(const QString& a, const QString& b);
    //! False when \a a's scheme has no channel or the channels differ; for "tel",
    //! phonesMatch() of the values; otherwise the trimmed, lower-cased values are equal.
    static bool sameIdentifier(const ContactIdentifier& a, const ContactIdentifier& b);
    //! "tel" for "tel" and "phone", "email" for "mailto" and "email", "whatsapp" for
    //! "whatsapp"; none for any other scheme.
    static std::optional<QString> channelOf(const QString& scheme);

    //! The region (a two-letter country code) phone numbers without a country code are
    //! read in; this book has no sources of its own and answers the device's country.
    virtual QString region();

    //! Registers \a callback under \a key, replacing one registered under the same key
    //! (which keeps its place); callbacks are called in registration order after the loaded
    //! contacts were reloaded or changed.
    void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback);
    //! Removes the callback registered under \a key (nothing when there is none).
    void disposeContactsUpdatedCallback(const std::string& key);
    //! Expires when this book is destroyed, for a listener that may outlive it (a view
    //! torn down after the program's services).
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

protected:
    //! Calls every registered update callback (over a copy, so a callback may register or
    //! remove callbacks).
    void notifyContactsUpdated();

private:
    std::vector<std::pair<std::string, std::function<void()>>> m_updateCallbacks;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};

//! \brief The contact book while the program has no contact store: no workspace contacts
//! and an empty phone book.
class EmptyContactService final : public ContactService
{
public:
    std::vector<SupabaseContact> contacts() const override { return {}; }
    bool canStore() const override { return false; }
    Future<void> upsertSupabaseContact(SupabaseContact contact) override;
    Future<std::vector<PhonebookContact>> phonebookContacts() override;
    async::Future<std::vector<PhonebookContact>> phonebookEntriesFor(QString scheme, QString value) override;
    //! Nothing to sync without a store: false.
    Future<bool> syncContacts() override { return Future<bool>::ready(false); }
};

} // namespace pellum::contact
