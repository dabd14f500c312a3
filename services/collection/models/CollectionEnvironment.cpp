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

} // namespace

// The currencies pointer is not set here and starts as null, so it needs a check before use.
// Asking for the current workspace throws until that function is replaced.
CollectionEnvironment::CollectionEnvironment()
    : currentOrganisation([]() -> QString { throw StateError("No organisation is currently selected"); }),
      members([] { return std::vector<user::OrganisationUser>(); }), text([](const QString& key) { return key; }),
      units(std::make_shared<NoUnits>()), contacts(std::make_shared<NoContacts>()),
      countryCode([] { return utils::CountryDetector::getCurrentCountryCode(); }),
      collections([] { return std::vector<Collection>(); })
{
}

std::optional<user::OrganisationUser> CollectionEnvironment::memberByUid(const QString& userUid) const
{
    // The list is fetched anew for each look-up and is gone afterwards, so the first match is
    // returned as a copy.
    for (const user::OrganisationUser& member : members()) {
        if (member.user == userUid)
            return member;
    }
    return std::nullopt;
}

} // namespace pellum::collection
