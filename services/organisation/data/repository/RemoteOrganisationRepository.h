#pragma once

#include "core/lifecycle/Initializer.h"
#include "core/lifecycle/Reset.h"
#include "services/organisation/models/Organisation.h"
#include "services/organisation/models/OrganisationInvite.h"

#include <QtCore/QJsonObject>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::organisation {

//! \brief The backend side of workspaces and invites (schema "public"). Holds nothing;
//! every call goes through the backend client holder it was given, started on first use.
//! Held by the workspace repository.
class RemoteOrganisationRepository : public lifecycle::Initializer, public lifecycle::Reset
{
public:
    //! Every call goes through the backend \a backend reaches. Both ports are required: an
    //! unset one fails the construction. `reset` calls \a retire.
    RemoteOrganisationRepository(std::function<supabase::SupabaseService&()> backend,
                                 std::function<void(const RemoteOrganisationRepository*)> retire);

    //! Workspaces readable by the user; only those changed after \a since when set.
    Future<std::vector<Organisation>> getOrganisations(std::optional<QDateTime> since);
    //! Deletion events of "public.organisations", after \a since when set.
    Future<std::vector<QJsonObject>> getOrganisationDeleteEvents(std::optional<QDateTime> since);
    Future<std::vector<OrganisationInvite>> getInvites(std::optional<QDateTime> since);
    Future<std::vector<QJsonObject>> getInviteDeleteEvents(std::optional<QDateTime> since);
    Future<std::optional<Organisation>> fetchOrganisation(QString uid);
    Future<Organisation> create(Organisation organisation);
    //! Sends the name, the logo and the change time. The owner is not part of an update:
    //! ownership moves only through the backend's own checked path.
    Future<void> updateOrganisation(Organisation organisation);
    Future<void> deleteOrganisation(QString uid);
    Future<QJsonObject> acceptUserInvite(std::int64_t inviteId);
    Future<void> declineUserInvite(std::int64_t inviteId);
    Future<void> createInvite(OrganisationInvite invite);
    Future<void> deleteInvite(std::int64_t inviteId, QString organisationUid);

    //! Retires this one through its port; the holder's next use builds a fresh one.
    void reset() override;

protected:
    Future<void> onInitialize() override;

private:
    Future<std::vector<QJsonObject>> deleteEvents(std::string table, std::optional<QDateTime> since);

    std::function<supabase::SupabaseService&()> m_backend;
    std::function<void(const RemoteOrganisationRepository*)> m_retire;
};

} // namespace pellum::organisation
