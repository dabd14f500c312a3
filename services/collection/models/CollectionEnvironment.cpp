#include "services/collection/models/CollectionEnvironment.h"

#include "core/utils/CountryDetector.h"
#include "services/collection/models/Collection.h"
#include "core/errors/Errors.h"
#include "services/user/models/OrganisationUser.h"

namespace pellum::collection {

namespace {

class NoUnits final : public UnitsLookup
{
public:
    std::optional<Unit> getUnit(const QString&) const override { return std::nullopt; }
    std::vector<Unit> getUnitsByType(const QString&) const override { return {}; }
};

class NoContacts final : public ContactsLookup
{
public:
    std::optional<ContactEntry> contactByUid(const QString&) const override { return std::nullopt; }
    std::vector<ContactEntry> contacts() const override { return {}; }
};

CollectionEnvironment defaults()
{
    CollectionEnvironment env;
    env.currentOrganisation = []() -> QString { throw StateError("No organisation is currently selected"); };
    env.members = [] { return std::vector<user::OrganisationUser>(); };
    env.text = [](const QString& key) { return key; };
    env.units = std::make_shared<NoUnits>();
    env.contacts = std::make_shared<NoContacts>();
    env.countryCode = [] { return utils::CountryDetector::getCurrentCountryCode(); };
    env.collections = [] { return std::vector<Collection>(); };
    return env;
}

CollectionEnvironment& slot()
{
    static CollectionEnvironment env = defaults();
    return env;
}

} // namespace

const CollectionEnvironment& CollectionEnvironment::current()
{
    return slot();
}

void CollectionEnvironment::set(CollectionEnvironment environment)
{
    CollectionEnvironment merged = defaults();
    if (environment.currentOrganisation)
        merged.currentOrganisation = std::move(environment.currentOrganisation);
    if (environment.members)
        merged.members = std::move(environment.members);
    if (environment.text)
        merged.text = std::move(environment.text);
    if (environment.units)
        merged.units = std::move(environment.units);
    if (environment.contacts)
        merged.contacts = std::move(environment.contacts);
    if (environment.countryCode)
        merged.countryCode = std::move(environment.countryCode);
    if (environment.collections)
        merged.collections = std::move(environment.collections);
    slot() = std::move(merged);
}

std::optional<user::OrganisationUser> memberByUid(const QString& userUid)
{
    for (const user::OrganisationUser& member : CollectionEnvironment::current().members()) {
        if (member.user == userUid)
            return member;
    }
    return std::nullopt;
}

void CollectionEnvironment::reset()
{
    slot() = defaults();
}

} // namespace pellum::collection
