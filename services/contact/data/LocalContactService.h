#pragma once

#include "core/lifecycle/Wipe.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::database {
class Connection;
} // namespace pellum::database

namespace pellum::contact {

class LocalContactStore;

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
    //! The region (a two-letter country code) phone numbers without a country code are
    //! read in, with the name of the source that decided it.
    std::function<std::pair<QString, QString>()> region;
    //! Readies the contact sync when the book starts, before its first load (the program
    //! registers the phone-book puller and opens the device's phone book). A failure is
    //! logged and the book starts all the same; an unset port does nothing.
    std::function<Future<void>()> prepare;
    //! Closes every staging area of AI work; a wipe calls it. An unset port does nothing.
    std::function<void()> closeStaging;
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
    //! calls the update callbacks).
    Future<bool> syncContacts() override;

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

    LocalContactPorts m_ports;
    std::unique_ptr<LocalContactStore> m_store;
    std::vector<SupabaseContact> m_contacts;
    //! The workspace m_contacts belong to; empty while none was loaded.
    QString m_loadedFor;
    mutable bool m_reloading = false;
    //! The last sync started; shared by every caller while it runs.
    std::optional<Future<bool>> m_syncing;
};

} // namespace pellum::contact
