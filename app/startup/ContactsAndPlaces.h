#pragma once

#include <QtCore/QString>

#include <memory>

namespace pellum::contact {
class ContactService;
class ContactStagingAreas;
class LocalContactService;
class RunContactStaging;
} // namespace pellum::contact
namespace pellum::location {
class BackendLocationService;
class LocationService;
} // namespace pellum::location

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::database {
class DatabaseService;
} // namespace pellum::database
namespace pellum::supabase {
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::app {

class AccountsWiring;

//! \brief The program's contact book over the local contact tables, synced by the native
//! core, and its places service over the backend's place procedures. Lives as long as the
//! composition root.
class ContactsAndPlaces
{
public:
    //! The contacts are the signed-in user's of \a backend, kept in the application
    //! database of \a database and synced and normalised by the native core \a core, in
    //! the current workspace of \a accounts, and the places are searched through \a backend;
    //! all four must outlive this.
    ContactsAndPlaces(supabase::SupabaseService& backend, database::DatabaseService& database,
                      corelink::NativeCore& core, AccountsWiring& accounts);
    ~ContactsAndPlaces();
    ContactsAndPlaces(const ContactsAndPlaces&) = delete;
    ContactsAndPlaces& operator=(const ContactsAndPlaces&) = delete;

    contact::ContactService& contacts();
    location::LocationService& places();
    //! A new staging area for one piece of AI work in the current workspace; the contact
    //! book finds its contacts by uid while it is open.
    std::unique_ptr<contact::RunContactStaging> openContactStaging();
    contact::ContactStagingAreas& stagingAreas() { return *m_staging; }

private:
    //! The current workspace's uid; empty without one.
    QString currentWorkspace() const;

    corelink::NativeCore& m_core;
    AccountsWiring& m_accounts;
    std::unique_ptr<contact::ContactStagingAreas> m_staging;
    std::unique_ptr<contact::LocalContactService> m_contacts;
    std::unique_ptr<location::BackendLocationService> m_places;
};

} // namespace pellum::app
