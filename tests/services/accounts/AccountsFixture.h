#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/database/service/DatabaseService.h"
#include "services/organisation/data/repository/OrganisationRepository.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/data/repository/UserRepository.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/supabase/BackendFixture.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! The stand-in backend with one signed-in user, app.sqlite in a temporary folder, and
//! the account repositories pointed at both.
class AccountsTest : public BackendFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    //! Inserts a workspace row straight into the backend (past its rules).
    void seedOrganisation(const std::string& uid, const std::string& createdAt,
                          const std::string& updatedAt = "NULL");
    //! The signed-in user (or \a user) becomes a member of \a organisation.
    void seedMember(int id, const std::string& user, const std::string& organisation, const std::string& createdAt);
    void seedProfile(int id, const std::string& uid, const std::string& createdAt, const std::string& country = "NULL");
    void seedDeletion(const std::string& table, const std::string& record, const std::string& createdAt);
    void seedInvite(int id, const std::string& organisation, const std::string& createdAt,
                    const std::string& updatedAt);
    std::int64_t localCount(const std::string& sql);

    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    //! The account repositories' ports over the fixture's database, backend, current
    //! workspace and preferred countries.
    user::AccountsEnvironment accountsEnvironment();

    //! The user repository the test works on: the fixture's own, built on first use.
    virtual user::UserRepository& userRepository() { return m_userRepository.get(); }
    //! The fixture's own workspace repository, without a reload hook, built on first use.
    organisation::OrganisationRepository& organisationRepository() { return m_organisationRepository.get(); }

    const std::string m_email = "ann@example.com";
    std::string m_userId;
    std::optional<QString> m_currentOrganisation;
    std::vector<QString> m_preferredCountries;
    QTemporaryDir m_databaseDir;
    RecordingCore m_core;
    std::unique_ptr<database::DatabaseService> m_database;
    std::unique_ptr<supabase::SupabaseService> m_backend;
    lifecycle::RetiringSlot<user::UserRepository> m_userRepository{
        [this] { return std::make_unique<user::UserRepository>(accountsEnvironment(), m_userRepository.retirement()); }};
    lifecycle::RetiringSlot<organisation::OrganisationRepository> m_organisationRepository{[this] {
        return std::make_unique<organisation::OrganisationRepository>(accountsEnvironment(), nullptr,
                                                                      m_organisationRepository.retirement());
    }};
};

} // namespace pellum::test
