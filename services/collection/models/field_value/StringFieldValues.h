#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/FieldValue.h"

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::collection {

//! \brief The kinds that keep one text in the `string` column: a text, an option uid, a
//! contact uid or a member's user uid.
class StringFieldValue : public FieldValue
{
public:
    const QString& text() const { return m_text; }

    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    SqlCondition filterExpression() const override;

protected:
    StringFieldValue(Common common, QString text);
    //! The "value" text written after "string"; none for kinds that write none.
    virtual std::optional<QString> remoteText() const { return std::nullopt; }
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

    QString m_text;
};

class TextFieldValue final : public StringFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    TextFieldValue(Common common, QString text);

protected:
    std::optional<QString> remoteText() const override { return m_text; }
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

class SelectFieldValue final : public StringFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    SelectFieldValue(Common common, QString optionUid);
    //! The field's option with the stored uid, or none; looked up at each call.
    std::optional<FieldSelectOption> selectedOption() const;

protected:
    //! The option's label, or the uid when the option is gone.
    std::optional<QString> remoteText() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

class StatusValue final : public StringFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    StatusValue(Common common, QString optionUid);
    std::optional<FieldSelectOption> selectedOption() const;

protected:
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

class ContactValue final : public StringFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    ContactValue(Common common, QString contactUid);
    //! A picked contact as the value of \a field for record \a entity.
    static std::shared_ptr<const ContactValue> fromOrganisationContact(const SchemaFieldPtr& field,
                                                                       const ContactEntry& contact,
                                                                       const QString& entity);
    std::optional<ContactEntry> resolvedContact(const CollectionEnvironment& environment) const;

protected:
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

class TeamMemberValue final : public StringFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    TeamMemberValue(Common common, QString userUid);
    static std::shared_ptr<const TeamMemberValue> fromOrganisationUser(const SchemaFieldPtr& field,
                                                                       const user::OrganisationUser& member,
                                                                       const QString& entity);
    //! The first member of the current workspace with the stored user uid.
    std::optional<user::OrganisationUser> resolvedUser(const CollectionEnvironment& environment) const;

protected:
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

} // namespace pellum::collection
