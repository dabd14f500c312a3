/*
 * Implements the field values kept as one text in the string column: plain text, or the uid of an
 * option, contact or user. The base sends, filters, writes and compares that raw text, so for the
 * kinds that hold a uid a filter matches the uid and not a label or name. What the uid stands for
 * is looked up on each call, in the field's options or in the environment passed in. A uid that
 * cannot be resolved stays in the value unchanged.
 */
#include "services/collection/models/field_value/StringFieldValues.h"

#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QHashFunctions>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace {

std::optional<FieldSelectOption> optionOf(const SchemaField& field, const QString& uid)
{
    // The pointer form of the cast gives null for a field without options instead of throwing. The
    // caller gets the same empty result for that as for a uid not among the options.
    const auto* options = dynamic_cast<const OptionsSchemaField*>(&field);
    if (!options)
        return std::nullopt;
    auto hit = selectoptions::resolve(options->options(), uid);
    return hit ? std::optional(hit->second) : std::nullopt;
}

} // namespace

StringFieldValue::StringFieldValue(Common common, QString text) : FieldValue(std::move(common)), m_text(std::move(text)) {}

Json StringFieldValue::toRemoteJson(const CollectionEnvironment&) const
{
    Json out = remoteHead();
    out["string"] = m_text.toStdString();
    // Without a text the key is left out, not sent empty.
    if (auto shown = remoteText())
        out["value"] = shown->toStdString();
    return out;
}

SqlCondition StringFieldValue::filterExpression() const
{
    return fieldCondition().andAlso(SqlCondition("string = ?", {database::Value(m_text)}));
}

void StringFieldValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    row.set("string", m_text);
}

bool StringFieldValue::sameData(const FieldValue& other) const
{
    // The cast is unchecked, so the caller must pass a string kind.
    return static_cast<const StringFieldValue&>(other).m_text == m_text;
}

std::size_t StringFieldValue::dataHash() const
{
    return qHash(m_text);
}

TextFieldValue::TextFieldValue(Common common, QString text) : StringFieldValue(std::move(common), std::move(text)) {}

std::shared_ptr<FieldValue> TextFieldValue::withCommon(Common common) const
{
    return std::make_shared<TextFieldValue>(std::move(common), m_text);
}

SelectFieldValue::SelectFieldValue(Common common, QString optionUid)
    : StringFieldValue(std::move(common), std::move(optionUid))
{
}

std::optional<FieldSelectOption> SelectFieldValue::selectedOption() const
{
    // The field pointer is dereferenced here, so the value must have a field.
    return optionOf(*field(), m_text);
}

std::optional<QString> SelectFieldValue::remoteText() const
{
    // Falls back to the uid, so there is a text in either case: uid "o7" labelled "Open" gives
    // "Open", and "o7" again once the option is gone.
    auto option = selectedOption();
    return option ? option->label : m_text;
}

std::shared_ptr<FieldValue> SelectFieldValue::withCommon(Common common) const
{
    return std::make_shared<SelectFieldValue>(std::move(common), m_text);
}

StatusValue::StatusValue(Common common, QString optionUid) : StringFieldValue(std::move(common), std::move(optionUid)) {}

std::optional<FieldSelectOption> StatusValue::selectedOption() const
{
    return optionOf(*field(), m_text);
}

std::shared_ptr<FieldValue> StatusValue::withCommon(Common common) const
{
    return std::make_shared<StatusValue>(std::move(common), m_text);
}

ContactValue::ContactValue(Common common, QString contactUid) : StringFieldValue(std::move(common), std::move(contactUid)) {}

std::shared_ptr<const ContactValue> ContactValue::fromOrganisationContact(const SchemaFieldPtr& field,
                                                                          const ContactEntry& contact,
                                                                          const QString& entity)
{
    // Only the uid is taken from the contact; resolvedContact asks the environment for the rest,
    // so later changes to the contact need no new value.
    return std::make_shared<ContactValue>(fresh(field, entity), contact.uid);
}

std::optional<ContactEntry> ContactValue::resolvedContact(const CollectionEnvironment& environment) const
{
    return environment.contacts->contactByUid(m_text);
}

std::shared_ptr<FieldValue> ContactValue::withCommon(Common common) const
{
    return std::make_shared<ContactValue>(std::move(common), m_text);
}

TeamMemberValue::TeamMemberValue(Common common, QString userUid) : StringFieldValue(std::move(common), std::move(userUid)) {}

std::shared_ptr<const TeamMemberValue> TeamMemberValue::fromOrganisationUser(const SchemaFieldPtr& field,
                                                                             const user::OrganisationUser& member,
                                                                             const QString& entity)
{
    // The key is member.user, as in MultiPersonFieldValue; resolvedUser passes it to memberByUid.
    return std::make_shared<TeamMemberValue>(fresh(field, entity), member.user);
}

std::optional<user::OrganisationUser> TeamMemberValue::resolvedUser(const CollectionEnvironment& environment) const
{
    return environment.memberByUid(m_text);
}

std::shared_ptr<FieldValue> TeamMemberValue::withCommon(Common common) const
{
    // The concrete type is named here so that the copy stays a TeamMemberValue and keeps its user
    // lookup.
    return std::make_shared<TeamMemberValue>(std::move(common), m_text);
}

} // namespace pellum::collection
