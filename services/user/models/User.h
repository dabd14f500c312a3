#pragma once

#include "services/files/models/RemoteFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::user {

//! \brief A workspace user's profile as the backend keeps it (table "users"): the
//! signed-in user's and every member's. Not the authentication user, whose id is `uid`.
class User
{
public:
    std::int64_t id = 0;
    std::optional<QString> uid;
    std::optional<QString> fullName;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> username;
    //! Upper case when the program sets it; never stored locally.
    std::optional<QString> country;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<files::RemoteFile> profilePic;

    //! From a backend row; FormatError when a value has the wrong type or a required one
    //! is missing.
    static User fromJson(const QJsonObject& json);
    //! Every key, null where unset; "id" as decimal text.
    QJsonObject toJson() const;
    //! The base of the profile update: "full_name" and "email", each only when set.
    QJsonObject toRemoteJson() const;
    //! "User(id: 1, uid: …, fullName: …, username: …)".
    QString toString() const;

    bool operator==(const User& other) const;
};

std::size_t qHash(const User& user, std::size_t seed = 0);

} // namespace pellum::user
