#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/SchemaField.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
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

//! A test's view of the program around the collection model: workspace org-1 (none
//! without \a withWorkspace), no members, and texts from the English table. The test hands
//! environment() to the values, fields, stores and screens it builds.
class TestCollectionEnvironment
{
public:
    explicit TestCollectionEnvironment(bool withWorkspace = true);
    TestCollectionEnvironment(const TestCollectionEnvironment&) = delete;
    TestCollectionEnvironment& operator=(const TestCollectionEnvironment&) = delete;

    const collection::CollectionEnvironment& environment() const { return *m_environment; }
    //! The same environment, for the ports of screens and services.
    const std::shared_ptr<const collection::CollectionEnvironment>& shared() const { return m_shared; }
    //! Adds the fake contacts and units, the country US and \a members (by default u1
    //! "Ben Ito").
    void useFakes(std::vector<user::OrganisationUser> members = {});
    //! Changes the environment in place; the screens and values that hold it see the change.
    void change(const std::function<void(collection::CollectionEnvironment&)>& edit);

private:
    std::shared_ptr<collection::CollectionEnvironment> m_environment;
    std::shared_ptr<const collection::CollectionEnvironment> m_shared;
};

} // namespace pellum::test
