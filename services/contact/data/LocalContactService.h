#pragma once

#include "core/lifecycle/Wipe.h"
#include "corelink/host/PermissionStatus.h"
#include "services/contact/service/ContactRegion.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::database {
class Connection;
} // namespace pellum::database

namespace pellum::contact {

class LocalContactStore;
class RunContactStaging;

//! The device's phone book as the contact book opens it.
struct PhoneBookAccess
{
    //! True once the phone book is open (and watched).
    std::function<bool()> isOpen;
    //! The contacts permission: with \a prompt asked for at most once per run (only while
    //! undecided), else read without asking.
    std::function<Future<corelink::host::PermissionStatus>(bool prompt)> permission;
    //! Opens the phone book and starts watching it.
    std::function<Future<void>()> open;
};

//! What the local contact book needs of the program.
struct LocalContactPorts
{
    //! The connection to app.sqlite, read afresh at each use.
    std::function<std::shared_ptr<database::Connection>()> connection;
    //! The current workspace's uid; empty while none is current.
    std::function<QString()> workspaceUid;
    //! The signed-in user's id; empty while nobody is signed in.
    std::function<QString()> userId;
    //! Runs a write inside the write turn shared with the native core.
    std::function<Future<void>(std::function<Future<void>()>)> inWriteTurn;
    //! A contact that AI work staged for an open record, by uid; may be left empty.
    std::function<std::optional<SupabaseContact>(const QString&)> stagedContact;
    //! Milliseconds since the epoch; the system clock when left empty.
    std::function<std::int64_t()> nowMillis;
    //! The native core's contact sync of the workspace \a workspaceUid, phone numbers read
    //! in \a region; answers whether the local contact tables changed. Left empty, no
    //! sync runs and syncContacts() answers false.
    std::function<Future<bool>(QString workspaceUid, QString region)> coreSync;
    //! Where the region phone numbers without a country code are read in comes from.
    ContactRegionSources regionSources;
    //! Loads the country list the region is checked against; an unset port does nothing.
    std::function<Future<void>()> loadCountries;
    //! The native core's E.164 normaliser of \a phone read in \a region; none when it is no
    //! number. Left empty, normalisePhone() answers none.
    std::function<Future<std::optional<QString>>(QString phone, QString region)> coreNormalise;
    //! Registers \a callback under \a key with the workspace service, awaited whenever the
    //! current workspace is set, a workspace changes or is left, or an invite is accepted.
    std::function<void(const std::string& key, std::function<Future<void>()> callback)> onWorkspaceChanged;
    //! Registers \a callback under \a key with the user service, called after each reload of
    //! the user and the members.
    std::function<void(const std::string& key, std::function<void()> callback)> onUserChanged;
    //! Readies the contact sync when the book starts, before its first load (the program
    //! registers the phone-book puller and opens the device's phone book). A failure is
    //! logged and the book starts all the same; an unset port does nothing.
    std::function<Future<void>()> prepare;
    //! Closes every staging area of AI work; a wipe calls it. An unset port does nothing.
    std::function<void()> closeStaging;
    //! The device's phone book; unset parts leave it closed.
    PhoneBookAccess phoneBook;
};

//! \brief The contact book over the local contact tables of app.sqlite: the workspace
//! contacts of the current workspace, the phone book and the bridge's contacts, as the
//! contact sync stored them, and workspace contacts written by this device.
//!
//! A service of the program's registry: its start readies the sync, loads the current
//! workspace's contacts and starts a first sync; its wipe (at sign-out and at a workspace
//! switch) empties the six contact tables, forgets what was loaded and closes every staging
//! area. A stored contact starts a sync, not awaited, that takes it to the backend.
//!
//! The workspace contacts are loaded by reload(); a workspace other than the loaded one
//! counts as nothing loaded, and asking for contacts then starts a reload. Writes hold the
//! shared write turn and run in one transaction each. UI thread only; the service outlives
//! the reads and writes it started.
class LocalContactService final : public ContactService, public lifecycle::Wipe
{
public:
    explicit LocalContactService(LocalContactPorts ports);
    ~LocalContactService() override;

    std::vector<SupabaseContact> contacts() const override;
    std::optional<SupabaseContact> contactByUid(const QString& uid) const override;
    bool canStore() const override;
    Future<void> upsertSupabaseContact(SupabaseContact contact) override;
    Future<std::vector<PhonebookContact>> phonebookContacts() override;
    Future<std::vector<PhonebookContact>> phonebookEntriesFor(QString scheme, QString value) override;
    //! Without a current workspace answers false and calls nothing; otherwise runs the
    //! core's sync and, when it changed anything, reloads the workspace contacts (which
    //! calls the update callbacks). A call while a sync of the current workspace runs joins
    //! it; one while a sync of another workspace runs gets a sync of its own after it.
    Future<bool> syncContacts() override;
    //! A workspace switch has ended (the book was wiped and the new workspace is current):
    //! starts a sync of the new workspace without waiting for it.
    void workspaceSwitched();

    //! Resolves the region anew from its sources (and makes it PhoneText's region).
    ResolvedRegion resolveRegion();
    //! The code of resolveRegion().
    QString region() override { return resolveRegion().code; }
    //! \a phone in E.164 form as the native core reads it in the region (after the country
    //! list has loaded); none when it is no number or the core fails (which is logged).
    Future<std::optional<QString>> normalisePhone(QString phone);

    //! Opens the device's phone book unless it is open: asks for the contacts permission
    //! (with \a prompt, once per run; else only reads it), opens the book when it is
    //! authorised or limited, then waits for a contact sync that reads it. A permission that
    //! is neither, and any failure, is logged; this never fails.
    Future<void> ensureDeviceAccess(bool prompt = false);

    //! Adds to the loaded contacts of \a additions (contact uid -> identifiers) those
    //! identifiers no loaded contact holds yet, once each, not primary, after a contact sync
    //! (the running one or a new one); unknown and locally deleted contacts are skipped.
    //! Each changed contact is stored as upsertSupabaseContact() stores it. A failure stops
    //! the rest and is logged; this never fails.
    Future<void> appendIdentifiers(std::map<QString, std::vector<ContactIdentifier>> additions) override;
    //! A record naming \a contactUids is being saved on this device: writes the contacts
    //! \a staging holds as staged among them (as added by AI, with \a originRecord unless
    //! they have one, the staging's workspace and the signed-in user as creator unless they
    //! have one) and the loaded contacts with identifiers queued for them there, marks the
    //! staged ones committed, and remembers that contacts were written; the book is
    //! reloaded by contactsWritten(). Nothing staged or queued writes nothing. Storage
    //! errors reach the caller.
    Future<void> materialiseStaged(RunContactStaging& staging, std::vector<QString> contactUids,
                                   QString originRecord) override;
    //! After materialiseStaged() wrote contacts: reloads the book (calling the update
    //! callbacks) and starts a sync; does nothing when no contacts were written since.
    Future<void> contactsWritten() override;

    //! Stores each of \a committed (contacts the backend holds after a commit) that is not on
    //! this device yet; when any was, reloads the book (which calls the update callbacks)
    //! and starts a sync. Answers whether any was stored.
    Future<bool> mirrorCommitted(std::vector<SupabaseContact> committed);
    //! Reads the current workspace's contacts afresh, then calls the update callbacks.
    //! A failed read keeps what was loaded, and fails.
    Future<void> reload();
    //! Calls the update callbacks: AI work staged a contact that views may show.
    void stagedContactsChanged() { notifyContactsUpdated(); }
    //! The contact tables these reads and writes go to.
    LocalContactStore& store() { return *m_store; }

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    void reloadWhenStale() const;
    Future<void> doReload();
    Future<bool> runSync();
    //! runSync() once \a running has ended, whatever its outcome.
    Future<bool> runSyncAfter(Future<bool> running);
    //! Waits for the country list; a failure is logged as \a failureLine and ignored.
    Future<void> countriesLoaded(const char* failureLine);
    //! Starts a sync when the region changed since the last sync that reached the core.
    void userChanged();
    //! Registers the workspace callback and the user hook with the current services.
    void registerHooks();
    //! Copies of the loaded contacts among \a additions with the identifiers no loaded
    //! contact holds yet appended; contacts without any are left out.
    std::vector<SupabaseContact> withAdditions(const std::map<QString, std::vector<ContactIdentifier>>& additions) const;

    LocalContactPorts m_ports;
    std::unique_ptr<LocalContactStore> m_store;
    std::vector<SupabaseContact> m_contacts;
    //! The workspace m_contacts belong to; empty while none was loaded.
    QString m_loadedFor;
    //! How many wipes ran: a read that started before one does not land after it.
    std::uint64_t m_wipes = 0;
    mutable bool m_reloading = false;
    //! The last sync started; shared by every caller while it runs.
    std::optional<Future<bool>> m_syncing;
    //! The workspace that was current when m_syncing was started.
    QString m_syncingFor;
    //! The region the last sync that reached the core was asked to read numbers in.
    std::optional<QString> m_lastSyncedRegion;
    //! Staged contacts were written and the book was not reloaded since.
    bool m_contactsWritten = false;
    //! The workspace callback and the user hook are registered with the current services.
    bool m_hooksRegistered = false;
};

} // namespace pellum::contact
