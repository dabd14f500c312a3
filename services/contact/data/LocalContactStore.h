#pragma once

#include "core/async/Future.h"
#include "services/contact/models/SupabaseContact.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellum::database {
class Connection;
} // namespace pellum::database

namespace pellum::contact {

//! What the contact tables' store needs of the program.
struct LocalContactStorePorts
{
    //! The connection to app.sqlite, read afresh at each use. Required.
    std::function<std::shared_ptr<database::Connection>()> connection;
    //! Runs a write inside the write turn shared with the native core. Required.
    std::function<Future<void>(std::function<Future<void>()>)> inWriteTurn;
    //! Milliseconds since the epoch; the system clock when left empty.
    std::function<std::int64_t()> nowMillis;
};

//! \brief The six contact tables of app.sqlite: the workspace contacts this device writes
//! and mirrors, and the bridge and phone-book contacts the native core writes, each with
//! its identifiers.
//!
//! Reads take one query per call (contacts joined with their identifiers, identifiers in
//! row order) and no write turn; every write holds the shared write turn, and the writes of
//! one contact run in one transaction. Database errors reach the caller.
class LocalContactStore
{
public:
    explicit LocalContactStore(LocalContactStorePorts ports);

    //! Every workspace contact of \a orgUid with its identifiers, those deleted locally
    //! included, in row order. Empty for a workspace without contacts.
    Future<std::vector<SupabaseContact>> getAllByOrg(QString orgUid) const;
    //! Stores \a contact as a local change (needs sync, not deleted, written now), replacing
    //! a stored row of its uid, which gives it a new row id; its stored identifiers become
    //! exactly its list. A new contact whose backend times are unknown gets the time of the
    //! write as both; a stored contact keeps its creator. Answers the row id. Fails with a StateError when the uid is stored
    //! under another workspace, whose row is never taken over.
    Future<std::int64_t> upsertWithIdentifiers(SupabaseContact contact);
    //! Stores a contact the backend already holds (not needing sync) unless a contact with
    //! its uid is stored: true when it inserted, false when the uid was there (nothing is
    //! written then). The check and the insert see the same state.
    Future<bool> insertSyncedIfAbsent(SupabaseContact contact);
    //! Every phone-book contact, in row order, with its identifiers.
    Future<std::vector<PhonebookContact>> phonebookContacts() const;
    //! Every bridge contact, in row order, with its identifiers.
    Future<std::vector<MatrixContact>> matrixContacts() const;
    //! The phone-book contacts holding an identifier with exactly \a scheme and \a value
    //! (case-sensitive), each listed once with all its identifiers, in row order.
    Future<std::vector<PhonebookContact>> phonebookByIdentifier(QString scheme, QString value) const;
    //! Empties the six tables, each in its own write turn, all started together.
    Future<void> wipe();

private:
    std::int64_t nowMillis() const;

    LocalContactStorePorts m_ports;
};

} // namespace pellum::contact
