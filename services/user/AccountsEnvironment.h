#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>

namespace pellum::database {
class DatabaseService;
}
namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::user {

//! The signed-in user as the session knows it (the authentication user, not the profile).
struct SignedInUser
{
    std::string id;
    std::optional<std::string> email;
    std::optional<std::string> phone;
};

//! \brief What the account repositories need of the rest of the program: the database
//! service, the backend client holder, the signed-in user, the current workspace and the
//! preferred-country setting.
//!
//! The account wiring holds the program's one (the database service, the backend holder,
//! the signed-in user of its session and the settings store's current workspace and
//! preferred country) and gives it, or the parts each needs, to the user and workspace
//! services and their repositories, the workspace notes and logo uploads, and, through the
//! collection wiring, to the collection and extraction stores. Tests give their own. A
//! part left empty keeps its default (`completed`): without a database service, a backend
//! holder or a settings store, `database`, `backend`, `currentOrganisation` or
//! `setPreferredCountry` throws StateError, and nobody is signed in.
struct AccountsEnvironment
{
    std::function<database::DatabaseService&()> database;
    std::function<supabase::SupabaseService&()> backend;
    std::function<std::optional<SignedInUser>()> signedInUser;
    //! uid of the current workspace, none when no workspace is selected.
    std::function<std::optional<QString>()> currentOrganisation;
    std::function<void(const QString&)> setPreferredCountry;

    //! The id of the user `signedInUser` answers; none while nobody is signed in.
    //! `signedInUser` must be set (as it is once `completed`).
    std::optional<QString> signedInUserId() const;

    //! \a given with each empty part replaced by its default.
    static AccountsEnvironment completed(AccountsEnvironment given);
};

} // namespace pellum::user
