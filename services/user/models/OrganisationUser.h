#pragma once

#include "services/user/models/User.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::user {

//! \brief One user's membership of one workspace (backend table "user_orgs"), with the
//! member's profile.
class OrganisationUser
{
public:
    std::int64_t id = 0;
    //! `uid` of the member's user.
    QString user;
    //! The member's profile.
    User users;
    //! `uid` of the workspace.
    QString organisation;
    std::optional<QString> designation;
    std::optional<QJsonObject> permissions;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> role;
    bool superadmin = false;

    //! From a backend row with the embedded "users" profile; FormatError otherwise.
    static OrganisationUser fromJson(const QJsonObject& json);
    //! The membership's own keys (the profile is not written); "id" as decimal text.
    QJsonObject toJson() const;
    //! "OrganisationUser(id: 1, user: …, organisation: …, superadmin: false)".
    QString toString() const;

    //! The profile and the permissions take no part: two members differing only there
    //! are the same membership.
    bool operator==(const OrganisationUser& other) const;
};

std::size_t qHash(const OrganisationUser& member, std::size_t seed = 0);

} // namespace pellum::user
