#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::splash {

//! What start-up and the route guard need of the signed-in user's profile and workspace.
struct ProfileIdentity
{
    std::optional<QString> email;
    QString uid;
    std::optional<QString> fullName;
    std::optional<QString> workspaceName;
};

//! \brief The profile and workspace as the account services know them. The program
//! answers from its user and organisation services once they exist.
class ProfileState
{
public:
    virtual ~ProfileState() = default;
    //! No profile row, no full name, no e-mail, or a blank username.
    virtual bool userDataIncomplete() const = 0;
    virtual bool hasCurrentOrganisation() const = 0;
    virtual ProfileIdentity identity() const = 0;
};

} // namespace pellum::splash
