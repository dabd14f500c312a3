#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace varnel {

//! One contact of the device's phone book as the program's puller gave it.
struct PulledContact
{
    std::string deviceId;
    std::optional<std::string> name;
    //! Numbers as written with the device's normalised form when it has one.
    std::vector<std::pair<std::string, std::optional<std::string>>> phones;
    std::vector<std::string> emails;
};

//! The contact tables the core writes in app.sqlite: the phone book and the people known
//! through a bridge. Each call runs in one transaction on \a db (whose caller holds the
//! write turn) and answers whether a row changed; an SQLite failure throws
//! std::runtime_error and leaves the tables as they were.
namespace contact_rows {

//! Makes the phone-book tables hold exactly \a contacts: one row per device id (its uid
//! stays the same for as long as the device keeps the id), "tel" identifiers in E.164 read
//! in \a region (a number that does not read as one is kept as written) and "email" ones;
//! contacts the device no longer has are deleted.
bool writePhonebook(sqlite3* db, const std::vector<PulledContact>& contacts, const std::string& region);

//! Makes the bridge contact tables hold the people of the bridged (portal) rooms the sync
//! stored: one row per bridge account and Matrix user the bridge gave a number (not the
//! user \a ownUserId, not the bridge's bot or other service members, not members who
//! left), with the name they go by, their direct room
//! when there is one, and their "tel" identifiers in E.164 read in \a region with the
//! matching "whatsapp" identifier (the number's digits). People no longer in any portal
//! room are deleted.
bool writeBridgeContacts(sqlite3* db, const std::string& ownUserId, const std::string& region);

//! Both of the above in one transaction: the phone book only when \a phonebook is given.
bool writeContactTables(sqlite3* db, const std::vector<PulledContact>* phonebook, const std::string& ownUserId,
                        const std::string& region);

} // namespace contact_rows

} // namespace varnel
