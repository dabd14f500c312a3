#pragma once

#include "services/collection/models/CurrencyLookup.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::collection {

class Collection;

//! \brief A unit of measure of the workspace's reference data.
struct Unit
{
    QString id;
    QString unitTypeKey;
    QString label;
    std::optional<QString> symbol;

    bool operator==(const Unit& other) const = default;
};

//! \brief The units a number field offers; the reference-data service answers it.
class UnitsLookup
{
public:
    virtual ~UnitsLookup() = default;
    //! The first unit with that id, or none.
    virtual std::optional<Unit> getUnit(const QString& id) const = 0;
    //! The units of one type in the service's order; empty when none.
    virtual std::vector<Unit> getUnitsByType(const QString& unitTypeKey) const = 0;
};

//! \brief One way of reaching a contact: a scheme such as "tel", "mailto" or "email",
//! and its value.
struct ContactIdentifier
{
    QString scheme;
    QString value;

    bool operator==(const ContactIdentifier& other) const = default;
};

//! \brief A contact a contact field can hold, as the contact book shows it.
struct ContactEntry
{
    QString uid;
    //! The trimmed name, else the first identifier, else the "unknown user" text.
    QString displayName;
    //! The stored name, which may be missing.
    std::optional<QString> name;
    //! In stored order.
    std::vector<ContactIdentifier> identifiers;

    bool operator==(const ContactEntry& other) const = default;
};

//! \brief The workspace contacts and those staged for records not committed yet.
class ContactsLookup
{
public:
    virtual ~ContactsLookup() = default;
    //! The workspace contact, else the staged one, else none.
    virtual std::optional<ContactEntry> contactByUid(const QString& uid) const = 0;
    //! The workspace contacts.
    virtual std::vector<ContactEntry> contacts() const = 0;
};

//! \brief What the collection model reads of the rest of the program: the current
//! workspace, its members, the text table, units, currencies, contacts and the cached
//! collections.
//!
//! A plain value: the program's collection wiring holds the one the program runs with and
//! hands it to the services, screens and value look-ups that read it; a test builds its
//! own. A new environment answers no workspace and no members, the key itself for texts,
//! the detected country, and no units, currencies, contacts or collections; whoever
//! builds one replaces the parts it has.
struct CollectionEnvironment
{
    //! The defaults above.
    CollectionEnvironment();

    //! uid of the current workspace; StateError "No organisation is currently selected"
    //! without one.
    std::function<QString()> currentOrganisation;
    std::function<std::vector<user::OrganisationUser>()> members;
    std::function<QString(const QString& key)> text;
    std::shared_ptr<const UnitsLookup> units;
    //! The currency symbols a price shows when its currency is not its field's.
    std::shared_ptr<const CurrencyLookup> currencies;
    std::shared_ptr<const ContactsLookup> contacts;
    //! The user's country, for the separators of shown numbers.
    std::function<QString()> countryCode;
    //! The cached collections of the current workspace.
    std::function<std::vector<Collection>()> collections;
    //! The storage API's address of the backend (`files::RemoteFile::storageEndpointOf`): a
    //! file with no name shows its public address there. Empty: it shows only the address
    //! it was stored with.
    QString storageEndpoint;

    //! The member of the current workspace whose user uid is \a userUid, or none.
    std::optional<user::OrganisationUser> memberByUid(const QString& userUid) const;
};

} // namespace pellum::collection
