/*
 * Sends, filters, stores and compares field values that are lists of uids. The shared base does
 * this on one vector, m_uids, which keeps the order and the duplicates it was built with. The
 * concrete kinds add the lookup from uid to option, contact or user; it runs on each call and
 * nothing found is kept in the value. Only the multi-select puts a readable text into the remote
 * JSON, through the remoteText hook.
 */
#include "services/collection/models/field_value/ListFieldValues.h"

#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

namespace pellum::collection {

SqlCondition listHolds(const QString& uid)
{
    // Exact membership of the stored JSON array: a uid with "%", "_" or a quote in it
    // matches nothing but itself.
    return SqlCondition("EXISTS (SELECT 1 FROM json_each(list) WHERE value = ?)", {database::Value(uid)});
}

ListFieldValue::ListFieldValue(Common common, std::vector<QString> uids)
    : FieldValue(std::move(common)), m_uids(std::move(uids))
{
}

Json ListFieldValue::toRemoteJson(const CollectionEnvironment&) const
{
    Json out = remoteHead();
    out["list"] = valueread::textListJson(m_uids);
    if (auto shown = remoteText())
        out["value"] = shown->toStdString();
    return out;
}

SqlCondition ListFieldValue::filterExpression() const
{
    SqlCondition condition = fieldCondition();
    // Uids a and b add two EXISTS tests, so a stored [b, c, a] matches too: order and extra
    // entries do not matter. An empty list adds nothing and matches any row of the field.
    for (const QString& uid : m_uids)
        condition.andAlso(listHolds(uid));
    return condition;
}

void ListFieldValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    row.set("list", valueread::textListJson(m_uids).dump());
}

bool ListFieldValue::sameData(const FieldValue& other) const
{
    // The cast is unchecked, so the caller must pass a list kind. Order counts: [a, b] and [b, a]
    // are different data although they filter alike.
    return static_cast<const ListFieldValue&>(other).m_uids == m_uids;
}

std::size_t ListFieldValue::dataHash() const
{
    // Each step feeds the last seed back in, so the hash depends on order as sameData does; an
    // empty list gives 0.
    std::size_t seed = 0;
    for (const QString& uid : m_uids)
        seed = qHashMulti(seed, uid);
    return seed;
}

MultiSelectFieldValue::MultiSelectFieldValue(Common common, std::vector<QString> optionUids)
    : ListFieldValue(std::move(common), std::move(optionUids))
{
}

std::vector<ResolvedOption> MultiSelectFieldValue::resolvedOptions() const
{
    // A null field, or one that is not an options field, makes the cast null and gives an empty
    // result.
    const auto* options = dynamic_cast<const OptionsSchemaField*>(field().get());
    return options ? selectoptions::resolveAll(options->options(), m_uids) : std::vector<ResolvedOption>();
}

std::vector<FieldSelectOption> MultiSelectFieldValue::selectedOptions() const
{
    std::vector<FieldSelectOption> out;
    for (auto& [index, option] : resolvedOptions())
        out.push_back(option);
    return out;
}

std::optional<QString> MultiSelectFieldValue::remoteText() const
{
    QStringList labels;
    for (const FieldSelectOption& option : selectedOptions())
        labels << option.label;
    // The uids stand in only when no option at all is found: with one known uid out of three, the
    // text is that single label.
    if (labels.isEmpty())
        labels = QStringList(m_uids.begin(), m_uids.end());
    return labels.join(QStringLiteral(", "));
}

std::shared_ptr<FieldValue> MultiSelectFieldValue::withCommon(Common common) const
{
    return std::make_shared<MultiSelectFieldValue>(std::move(common), m_uids);
}

MultiContactValue::MultiContactValue(Common common, std::vector<QString> contactUids)
    : ListFieldValue(std::move(common), std::move(contactUids))
{
}

std::vector<std::optional<ContactEntry>> MultiContactValue::resolvedContacts(const CollectionEnvironment& environment) const
{
    std::vector<std::optional<ContactEntry>> out;
    for (const QString& uid : m_uids)
        out.push_back(environment.contacts->contactByUid(uid));
    return out;
}

std::shared_ptr<FieldValue> MultiContactValue::withCommon(Common common) const
{
    return std::make_shared<MultiContactValue>(std::move(common), m_uids);
}

MultiPersonFieldValue::MultiPersonFieldValue(Common common, std::vector<QString> userUids)
    : ListFieldValue(std::move(common), std::move(userUids))
{
}

std::shared_ptr<const MultiPersonFieldValue> MultiPersonFieldValue::fromOrganisationUsers(
    const SchemaFieldPtr& field, const std::vector<user::OrganisationUser>& members, const QString& entity)
{
    Common common = fresh(field, entity);
    std::vector<QString> uids;
    // Only the user uid is kept, in the order given; resolvedUsers finds the member by it later.
    for (const user::OrganisationUser& member : members)
        uids.push_back(member.user);
    return std::make_shared<MultiPersonFieldValue>(std::move(common), std::move(uids));
}

std::vector<std::optional<user::OrganisationUser>> MultiPersonFieldValue::resolvedUsers(const CollectionEnvironment& environment) const
{
    // An unknown uid keeps its slot as an empty optional, so entry i belongs to m_uids[i].
    std::vector<std::optional<user::OrganisationUser>> out;
    for (const QString& uid : m_uids)
        out.push_back(environment.memberByUid(uid));
    return out;
}

std::shared_ptr<FieldValue> MultiPersonFieldValue::withCommon(Common common) const
{
    return std::make_shared<MultiPersonFieldValue>(std::move(common), m_uids);
}

} // namespace pellum::collection
