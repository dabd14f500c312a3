#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::corelink::contact {
class DeviceContactStore;
class PhonebookReader;
} // namespace pellum::corelink::contact
namespace pellum::contact {
class ContactService;
class DeviceContactRepository;
class ContactStagingAreas;
class LocalContactService;
class RunContactStaging;
} // namespace pellum::contact
namespace pellum::location {
class BackendLocationService;
class LocationService;
} // namespace pellum::location

namespace pellum::chat {
class ChatContacts;
} // namespace pellum::chat
namespace pellum::extraction {
class CommittedContactsTarget;
} // namespace pellum::extraction
namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::database {
class DatabaseService;
} // namespace pellum::database
namespace pellum::permissions {
class PermissionService;
} // namespace pellum::permissions
namespace pellum::supabase {
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::app {

class AccountsWiring;
class ChatWiring;

//! \brief The program's contact book over the local contact tables, synced by the native
//! core, the device's phone book the core pulls, and its places service over the backend's
//! place procedures. Lives as long as the composition root.
//!
//! A desktop has no address book of its own: development runs may name a fixture phone
//! book (a JSON file, see FixtureContactStore) in the environment setting
//! "PELLUM_PHONE_BOOK_FIXTURE"; shipped builds never read it and have no phone book.
class ContactsAndPlaces
{
public:
    //! The contacts are the signed-in user's of \a backend, kept in the application
    //! database of \a database and synced and normalised by the native core \a core, in
    //! the current workspace of \a accounts, and the places are searched through \a backend;
    //! the contacts permission is read from \a permissions. Phone numbers are read in the
    //! region of \a preferredCountry, else the workspace's, the first connected bridge
    //! account's of \a chats, the user's or the device's. All six must outlive this.
    ContactsAndPlaces(supabase::SupabaseService& backend, database::DatabaseService& database,
                      corelink::NativeCore& core, AccountsWiring& accounts, ChatWiring& chats,
                      permissions::PermissionService& permissions,
                      std::function<std::optional<QString>()> preferredCountry);
    ~ContactsAndPlaces();
    ContactsAndPlaces(const ContactsAndPlaces&) = delete;
    ContactsAndPlaces& operator=(const ContactsAndPlaces&) = delete;

    contact::ContactService& contacts();
    //! The contact book as the chat service takes it; shares this object's lifetime.
    std::shared_ptr<chat::ChatContacts> chatContacts();
    //! The contact book as a commit's contacts reach it; shares this object's lifetime.
    std::shared_ptr<extraction::CommittedContactsTarget> committedContacts();
    //! The same contact book as the registry starts and wipes it.
    contact::LocalContactService& localContacts() { return *m_contacts; }
    location::LocationService& places();
    //! A new staging area for one piece of AI work in the current workspace; the contact
    //! book finds its contacts by uid while it is open.
    std::unique_ptr<contact::RunContactStaging> openContactStaging();
    contact::ContactStagingAreas& stagingAreas() { return *m_staging; }
    //! The fixture phone book this run reads, from the environment in development builds;
    //! empty when there is none (always in shipped builds).
    static QString phoneBookFixture();

private:
    //! The current workspace's uid; empty without one.
    QString currentWorkspace() const;
    //! Registers the phone-book puller with the core and opens the device's phone book.
    Future<void> startPhoneBook();

    corelink::NativeCore& m_core;
    AccountsWiring& m_accounts;
    std::unique_ptr<contact::ContactStagingAreas> m_staging;
    std::unique_ptr<corelink::contact::DeviceContactStore> m_addressBook;
    std::unique_ptr<contact::DeviceContactRepository> m_device;
    std::unique_ptr<corelink::contact::PhonebookReader> m_phonebookReader;
    std::unique_ptr<contact::LocalContactService> m_contacts;
    std::unique_ptr<location::BackendLocationService> m_places;
};

} // namespace pellum::app
