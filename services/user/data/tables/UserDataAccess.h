#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/user/models/User.h"

#include <optional>

namespace pellum::user {

//! \brief The local table "users": profiles keyed by their backend id.
class UserDataAccess : public database::TableDataAccess<User>
{
public:
    explicit UserDataAccess(database::ConnectionProvider connection);

    //! The profile whose uid is \a uid, or none.
    Future<std::optional<User>> getByUid(QString uid);

    //! The profile of the row's first ten columns starting at \a offset (the layout of
    //! "users"); the table layer's own mapping, shared with joined reads.
    static User fromColumns(const database::Row& row, int offset);

protected:
    User domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const User& object) const override;
    database::ChangeSet domainToUpdateCompanion(const User& object) const override;
    database::Value extractPrimaryKey(const User& object) const override { return object.id; }
};

} // namespace pellum::user
