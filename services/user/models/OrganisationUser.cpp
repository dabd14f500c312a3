/*
 * Converts a workspace membership between backend JSON and OrganisationUser, and gives it text,
 * equality and a hash. Reading is strict: the recordjson helpers throw FormatError on the first
 * bad value, so no half-filled object gets out. toJson leaves the embedded profile out while
 * fromJson requires it, so its output can't be read back on its own.
 */
#include "services/user/models/OrganisationUser.h"

#include "services/user/models/RecordJson.h"

#include <QtCore/QHashFunctions>

namespace pellum::user {

using namespace recordjson;

OrganisationUser OrganisationUser::fromJson(const QJsonObject& json)
{
    OrganisationUser m;
    m.users = User::fromJson(object(json, "users"));
    // Qualified because the member id hides the helper of the same name inside this class.
    m.id = recordjson::id(json, "id");
    m.user = text(json, "user");
    m.organisation = text(json, "organisation");
    m.designation = optionalText(json, "designation");
    m.role = optionalText(json, "role");
    // Missing and null both leave permissions unset; object alone would throw for them.
    const QJsonValue permissions = json.value(QLatin1String("permissions"));
    if (!permissions.isUndefined() && !permissions.isNull())
        m.permissions = object(json, "permissions");
    m.createdAt = time(json, "created_at");
    m.updatedAt = optionalTime(json, "updated_at");
    m.superadmin = boolean(json, "superadmin");
    return m;
}

QJsonObject OrganisationUser::toJson() const
{
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("user"), user},
            {QStringLiteral("organisation"), organisation},
            {QStringLiteral("designation"), textValue(designation)},
            {QStringLiteral("permissions"), permissions ? QJsonValue(*permissions) : QJsonValue()},
            {QStringLiteral("created_at"), timeText(createdAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)},
            {QStringLiteral("role"), textValue(role)},
            {QStringLiteral("superadmin"), superadmin}};
}

QString OrganisationUser::toString() const
{
    // The three texts go in by one arg call, so a "%3" inside the user text is printed as it
    // stands.
    return QStringLiteral("OrganisationUser(id: %1, user: %2, organisation: %3, superadmin: %4)")
        .arg(id)
        .arg(user, organisation, superadmin ? QStringLiteral("true") : QStringLiteral("false"));
}

bool OrganisationUser::operator==(const OrganisationUser& o) const
{
    return id == o.id && user == o.user && organisation == o.organisation && designation == o.designation
        && createdAt == o.createdAt && updatedAt == o.updatedAt && role == o.role && superadmin == o.superadmin;
}

// Whatever is hashed here must also be compared in operator==, or equal members could get
// different hashes. Unset and empty texts hash alike yet compare unequal, which is only a
// collision.
std::size_t qHash(const OrganisationUser& m, std::size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, m.id);
    seed = combine(seed, m.user);
    seed = combine(seed, m.organisation);
    seed = combine(seed, m.designation.value_or(QString()));
    seed = combine(seed, m.createdAt.toMSecsSinceEpoch());
    seed = combine(seed, m.updatedAt ? m.updatedAt->toMSecsSinceEpoch() : -1);
    seed = combine(seed, m.role.value_or(QString()));
    seed = combine(seed, m.superadmin);
    return seed;
}

} // namespace pellum::user
