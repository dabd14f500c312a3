/*
 * Reads an invite from a backend row and writes the payload for creating one. Reading also picks
 * two display names out of objects joined into the row; writing leaves these out, as they belong
 * to other records. Nearly all fields may be missing on reading, so a parsed invite is not
 * necessarily one that the local table accepts.
 */
#include "services/organisation/models/OrganisationInvite.h"

#include "services/user/models/RecordJson.h"

namespace pellum::organisation {

using namespace user::recordjson;

namespace {

// Reads one text from a nested object: for "organisations" and "name", {"organisations": {"name":
// "North"}} gives "North". A join that is missing, null or not an object gives none and no error.
std::optional<QString> joinedText(const QJsonObject& json, const char* object, const char* key)
{
    const QJsonValue joined = json.value(QLatin1String(object));
    if (!joined.isObject())
        return std::nullopt;
    return optionalText(joined.toObject(), key);
}

} // namespace

OrganisationInvite OrganisationInvite::fromJson(const QJsonObject& json)
{
    OrganisationInvite i;
    // A row without an id is accepted here, but storing that invite locally throws an
    // ArgumentError.
    i.id = optionalId(json, "id");
    i.organisationUid = optionalText(json, "organisation_uid");
    i.invitedByUid = optionalText(json, "invited_by_uid");
    i.email = optionalText(json, "email");
    i.role = optionalText(json, "role");
    i.designation = optionalText(json, "designation");
    i.fullName = optionalText(json, "full_name");
    i.roleId = optionalText(json, "role_id");
    i.createdAt = optionalTime(json, "created_at");
    i.updatedAt = optionalTime(json, "updated_at");
    i.sentAt = optionalTime(json, "sent_at");
    i.acceptedAt = optionalTime(json, "accepted_at");
    i.expiresAt = optionalTime(json, "expires_at");
    i.inviterName = joinedText(json, "users", "full_name");
    i.organisationName = joinedText(json, "organisations", "name");
    return i;
}

QJsonObject OrganisationInvite::toJson() const
{
    QJsonObject o;
    // The id goes out as decimal text, 42 as "42", and the key is absent when there is no id.
    if (id)
        o.insert(QStringLiteral("id"), QString::number(*id));
    // From here on each key is written even when its field is none; textValue and timeValue choose
    // the value that stands for none.
    o.insert(QStringLiteral("organisation_uid"), textValue(organisationUid));
    o.insert(QStringLiteral("invited_by_uid"), textValue(invitedByUid));
    o.insert(QStringLiteral("email"), textValue(email));
    o.insert(QStringLiteral("role"), textValue(role));
    o.insert(QStringLiteral("created_at"), timeValue(createdAt));
    o.insert(QStringLiteral("updated_at"), timeValue(updatedAt));
    o.insert(QStringLiteral("sent_at"), timeValue(sentAt));
    o.insert(QStringLiteral("accepted_at"), timeValue(acceptedAt));
    o.insert(QStringLiteral("expires_at"), timeValue(expiresAt));
    o.insert(QStringLiteral("designation"), textValue(designation));
    o.insert(QStringLiteral("full_name"), textValue(fullName));
    o.insert(QStringLiteral("role_id"), textValue(roleId));
    return o;
}

QString OrganisationInvite::toString() const
{
    // All three parts are filled in by one call, so a percent sequence inside the address is not
    // taken for a placeholder. Missing parts show as null.
    return QStringLiteral("OrganisationInvite(id: %1, organisationUid: %2, email: %3)")
        .arg(id ? QString::number(*id) : QStringLiteral("null"), organisationUid.value_or(QStringLiteral("null")),
             email.value_or(QStringLiteral("null")));
}

} // namespace pellum::organisation
