#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/SchemaField.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::test {

//! The backend JSON of a field with fixed uid, collection and time.
collection::Json fieldJson(const std::string& type, const std::string& name, int index = 0,
                           collection::Json config = nullptr, collection::Json description = nullptr);

//! The field read from fieldJson with a fresh key cache.
collection::SchemaFieldPtr readField(const collection::Json& json);

//! Contacts c1 "Anna" and c2 "+49 30 1234" (a contact known by its number).
class FakeContacts final : public collection::ContactsLookup
{
public:
    std::optional<collection::ContactEntry> contactByUid(const QString& uid) const override;
    std::vector<collection::ContactEntry> contacts() const override;
};

//! Weight units kg (symbol "kg") and pc (no symbol).
class FakeUnits final : public collection::UnitsLookup
{
public:
    std::optional<collection::Unit> getUnit(const QString& id) const override;
    std::vector<collection::Unit> getUnitsByType(const QString& unitTypeKey) const override;
};

user::OrganisationUser member(const char* userUid, std::optional<QString> fullName);

//! On top of the scoped environment: the fake contacts and units, the country US and
//! \a members (by default u1 "Ben Ito").
void useFakes(std::vector<user::OrganisationUser> members = {});

//! A test's view of the program around the collection model: a chosen workspace and
//! texts from the English table; put back when it goes.
class ScopedCollectionEnvironment
{
public:
    explicit ScopedCollectionEnvironment(bool withWorkspace = true);
    ~ScopedCollectionEnvironment();
    ScopedCollectionEnvironment(const ScopedCollectionEnvironment&) = delete;
    ScopedCollectionEnvironment& operator=(const ScopedCollectionEnvironment&) = delete;
};

} // namespace pellum::test
