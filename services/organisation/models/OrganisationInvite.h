#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::organisation {

//! \brief An invitation of a person, by e-mail address, into a workspace (backend table
//! "user_invites", local table "organisation_invites").
class OrganisationInvite
{
public:
    //! None until the backend has stored the invite.
    std::optional<std::int64_t> id;
    std::optional<QString> organisationUid;
    std::optional<QString> invitedByUid;
    std::optional<QString> email;
    std::optional<QString> role;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> sentAt;
    std::optional<QDateTime> acceptedAt;
    //! None: no expiry.
    std::optional<QDateTime> expiresAt;
    std::optional<QString> designation;
    std::optional<QString> fullName;
    std::optional<QString> roleId;
    //! From the joined "users" object.
    std::optional<QString> inviterName;
    //! From the joined "organisations" object; never stored locally.
    std::optional<QString> organisationName;

    static OrganisationInvite fromJson(const QJsonObject& json);
    //! The creation payload; "id" only when set, the joined names never.
    QJsonObject toJson() const;
    //! "OrganisationInvite(id: 1, organisationUid: …, email: …)".
    QString toString() const;

    bool operator==(const OrganisationInvite& other) const = default;
};

} // namespace pellum::organisation
