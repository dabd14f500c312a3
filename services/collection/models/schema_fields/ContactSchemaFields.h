#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/SchemaField.h"

#include <vector>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::collection {

//! \brief The four columns that hold workspace contacts or members by uid. None has a
//! configuration of its own; only a single contact can be unique.
class ReferenceSchemaField : public SchemaField
{
protected:
    using SchemaField::SchemaField;
    Json kindConfigJson() const override;
};

//! \brief One contact of the workspace's contact book.
class ContactSchemaField final : public ReferenceSchemaField
{
public:
    explicit ContactSchemaField(Common common);
    FieldType type() const override { return FieldType::contact; }
    //! Every contact of the contact book, for pickers and filters.
    std::vector<ContactEntry> contacts(const CollectionEnvironment& environment) const;
    using SchemaField::copyWith;
    std::shared_ptr<const ContactSchemaField> copyWith(const Changes& changes, std::optional<bool> unique) const;
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

//! \brief Any number of contacts.
class MultiContactSchemaField final : public ReferenceSchemaField
{
public:
    explicit MultiContactSchemaField(Common common);
    FieldType type() const override { return FieldType::multiContact; }
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

//! \brief One member of the current workspace.
class TeamMemberSchemaField final : public ReferenceSchemaField
{
public:
    explicit TeamMemberSchemaField(Common common);
    FieldType type() const override { return FieldType::person; }
    //! The members of the current workspace.
    std::vector<user::OrganisationUser> teamMembers(const CollectionEnvironment& environment) const;
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

//! \brief Any number of members of the current workspace.
class MultiTeamMemberSchemaField final : public ReferenceSchemaField
{
public:
    explicit MultiTeamMemberSchemaField(Common common);
    FieldType type() const override { return FieldType::multiPerson; }
    std::vector<user::OrganisationUser> teamMembers(const CollectionEnvironment& environment) const;
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

} // namespace pellum::collection
