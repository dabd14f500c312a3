#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/FieldValue.h"

#include <vector>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::collection {

//! \brief The kinds that keep a list of uids, as a JSON array of texts in `list`.
class ListFieldValue : public FieldValue
{
public:
    const std::vector<QString>& uids() const { return m_uids; }

    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    //! field = ? and, for every uid, that the stored list holds it.
    SqlCondition filterExpression() const override;

protected:
    ListFieldValue(Common common, std::vector<QString> uids);
    virtual std::optional<QString> remoteText() const { return std::nullopt; }
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

    std::vector<QString> m_uids;
};

class MultiSelectFieldValue final : public ListFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    MultiSelectFieldValue(Common common, std::vector<QString> optionUids);
    //! The options found, with their index, in stored order.
    std::vector<ResolvedOption> resolvedOptions() const;
    std::vector<FieldSelectOption> selectedOptions() const;

protected:
    //! The labels found joined with ", "; the uids when none is found.
    std::optional<QString> remoteText() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

class MultiContactValue final : public ListFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    MultiContactValue(Common common, std::vector<QString> contactUids);
    //! One entry per stored uid; none where no contact has it.
    std::vector<std::optional<ContactEntry>> resolvedContacts(const CollectionEnvironment& environment) const;

protected:
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

class MultiPersonFieldValue final : public ListFieldValue
{
public:
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    MultiPersonFieldValue(Common common, std::vector<QString> userUids);
    static std::shared_ptr<const MultiPersonFieldValue> fromOrganisationUsers(
        const SchemaFieldPtr& field, const std::vector<user::OrganisationUser>& members, const QString& entity);
    std::vector<std::optional<user::OrganisationUser>> resolvedUsers(const CollectionEnvironment& environment) const;

protected:
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

//! The condition that the JSON array in `list` holds \a uid, matched exactly.
SqlCondition listHolds(const QString& uid);

} // namespace pellum::collection
