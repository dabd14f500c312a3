/*
 * Converts a profile between backend JSON and User, and gives it text, equality and a hash.
 * fromJson throws FormatError on the first unusable value, and only id and created_at must be
 * present. toJson writes the same keys that fromJson reads, whereas toRemoteJson writes just those
 * an update carries.
 */
#include "services/user/models/User.h"

#include "services/user/models/RecordJson.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QJsonDocument>

namespace pellum::user {

using namespace recordjson;

User User::fromJson(const QJsonObject& json)
{
    User u;
    // The qualifier is needed because User::id hides the helper function here.
    u.id = recordjson::id(json, "id");
    u.uid = optionalText(json, "uid");
    u.fullName = optionalText(json, "full_name");
    u.email = optionalText(json, "email");
    u.phone = optionalText(json, "phone");
    u.username = optionalText(json, "username");
    u.country = optionalText(json, "country");
    u.createdAt = time(json, "created_at");
    u.updatedAt = optionalTime(json, "updated_at");
    const QJsonValue pic = json.value(QLatin1String("profile_pic"));
    if (!pic.isUndefined() && !pic.isNull())
        u.profilePic = files::RemoteFile::fromJson(object(json, "profile_pic"));
    return u;
}

QJsonObject User::toJson() const
{
    // As text the id keeps all 64 bits, where a JSON number held as a double is exact only up to
    // 2^53; fromJson accepts both forms.
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("uid"), textValue(uid)},
            {QStringLiteral("full_name"), textValue(fullName)},
            {QStringLiteral("email"), textValue(email)},
            {QStringLiteral("phone"), textValue(phone)},
            {QStringLiteral("username"), textValue(username)},
            {QStringLiteral("country"), textValue(country)},
            {QStringLiteral("created_at"), timeText(createdAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)},
            {QStringLiteral("profile_pic"), profilePic ? QJsonValue(profilePic->toJson()) : QJsonValue()}};
}

QJsonObject User::toRemoteJson() const
{
    QJsonObject o;
    // An unset name leaves its key out, but a set and empty one goes out as empty text.
    if (fullName)
        o.insert(QStringLiteral("full_name"), *fullName);
    if (email)
        o.insert(QStringLiteral("email"), *email);
    return o;
}

QString User::toString() const
{
    return QStringLiteral("User(id: %1, uid: %2, fullName: %3, username: %4)")
        .arg(id)
        .arg(uid.value_or(QStringLiteral("null")), fullName.value_or(QStringLiteral("null")),
             username.value_or(QStringLiteral("null")));
}

bool User::operator==(const User& o) const
{
    // The country counts here although the local table does not hold it, so a profile with a
    // country differs from its copy read by getByUid.
    return id == o.id && uid == o.uid && fullName == o.fullName && email == o.email && phone == o.phone
        && username == o.username && country == o.country && createdAt == o.createdAt && updatedAt == o.updatedAt
        && profilePic == o.profilePic;
}

std::size_t qHash(const User& u, std::size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, u.id);
    // An unset text hashes like an empty one; operator== still tells them apart.
    for (const auto* text : {&u.uid, &u.fullName, &u.email, &u.phone, &u.username, &u.country})
        seed = combine(seed, text->value_or(QString()));
    seed = combine(seed, u.createdAt.toMSecsSinceEpoch());
    seed = combine(seed, u.updatedAt ? u.updatedAt->toMSecsSinceEpoch() : -1);
    seed = combine(seed, u.profilePic ? QString::fromUtf8(QJsonDocument(u.profilePic->toLocalJson()).toJson())
                                      : QString());
    return seed;
}

} // namespace pellum::user
