#include "services/collection/models/schema_fields/ContactSchemaFields.h"

#include "services/collection/models/schema_fields/SchemaText_p.h"
#include "services/user/models/OrganisationUser.h"

namespace pellum::collection {

using namespace schematext;

namespace {

//! The filter of the many-valued kinds: any of, all of.
JsonSchema anyAllFilter(const QString& description, const QString& hasAny, const QString& hasAll)
{
    return object(description, {{"hasAny", stringList(hasAny)}, {"hasAll", stringList(hasAll)}});
}

//! The filter of the one-valued kinds: an exact uid or any of several.
JsonSchema equalsAnyFilter(const QString& description, const QString& equals, const QString& hasAny)
{
    return object(description, {{"equals", string(equals)}, {"hasAny", stringList(hasAny)}});
}

} // namespace

Json ReferenceSchemaField::kindConfigJson() const
{
    return nullptr;
}

ContactSchemaField::ContactSchemaField(Common common) : ReferenceSchemaField(std::move(common)) {}

std::shared_ptr<SchemaField> ContactSchemaField::withCommon(Common common) const
{
    return std::make_shared<ContactSchemaField>(std::move(common));
}

std::vector<ContactEntry> ContactSchemaField::contacts(const CollectionEnvironment& environment) const
{
    return environment.contacts->contacts();
}

std::shared_ptr<const ContactSchemaField> ContactSchemaField::copyWith(const Changes& changes,
                                                                       std::optional<bool> unique) const
{
    return std::make_shared<ContactSchemaField>(changedCommon(changes, unique));
}

utils::JsonSchema ContactSchemaField::toJsonSchema(bool invert) const
{
    if (invert)
        return equalsAnyFilter(describedAs(), QStringLiteral("Exact contact UID for ") + key(),
                               QStringLiteral("Has any of these contact UIDs for ") + key() + QStringLiteral(" (OR)"));
    return string(describedAs()
                  + QStringLiteral(" Pass the contact UID looked up with the contact tools, never a name or a phone number."));
}

MultiContactSchemaField::MultiContactSchemaField(Common common) : ReferenceSchemaField(std::move(common)) {}

std::shared_ptr<SchemaField> MultiContactSchemaField::withCommon(Common common) const
{
    return std::make_shared<MultiContactSchemaField>(std::move(common));
}

utils::JsonSchema MultiContactSchemaField::toJsonSchema(bool invert) const
{
    if (invert)
        return anyAllFilter(describedAs(),
                            QStringLiteral("Has any of these contacts for ") + key() + QStringLiteral(" (OR)"),
                            QStringLiteral("Has all of these contacts for ") + key() + QStringLiteral(" (AND)"));
    return stringList(describedAs()
                      + QStringLiteral(" Pass contact UIDs looked up with the contact tools, never names or phone numbers."));
}

TeamMemberSchemaField::TeamMemberSchemaField(Common common) : ReferenceSchemaField(std::move(common)) {}

std::shared_ptr<SchemaField> TeamMemberSchemaField::withCommon(Common common) const
{
    return std::make_shared<TeamMemberSchemaField>(std::move(common));
}

std::vector<user::OrganisationUser> TeamMemberSchemaField::teamMembers(const CollectionEnvironment& environment) const
{
    return environment.members();
}

utils::JsonSchema TeamMemberSchemaField::toJsonSchema(bool invert) const
{
    // Described by its key, not its name, when it has no description of its own.
    const QString description = this->description().value_or(QStringLiteral("UID of an organisation member for ") + key());
    if (invert)
        return equalsAnyFilter(description, QStringLiteral("Exact team member UID for ") + key(),
                               QStringLiteral("Has any of these team member UIDs for ") + key() + QStringLiteral(" (OR)"));
    return string(description);
}

MultiTeamMemberSchemaField::MultiTeamMemberSchemaField(Common common) : ReferenceSchemaField(std::move(common)) {}

std::shared_ptr<SchemaField> MultiTeamMemberSchemaField::withCommon(Common common) const
{
    return std::make_shared<MultiTeamMemberSchemaField>(std::move(common));
}

std::vector<user::OrganisationUser> MultiTeamMemberSchemaField::teamMembers(const CollectionEnvironment& environment) const
{
    return environment.members();
}

utils::JsonSchema MultiTeamMemberSchemaField::toJsonSchema(bool invert) const
{
    if (invert)
        return anyAllFilter(describedAs(),
                            QStringLiteral("Has any of these team members for ") + key() + QStringLiteral(" (OR)"),
                            QStringLiteral("Has all of these team members for ") + key() + QStringLiteral(" (AND)"));
    return stringList(describedAs());
}

} // namespace pellum::collection
