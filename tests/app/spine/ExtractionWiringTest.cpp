// The program's extraction objects as the composition builds them, over a store of this
// device: a commit's result, once mirrored, has the program's extraction service reload.
#include "app/startup/AccountsWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ReferenceWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/errors/Errors.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/supabase/SupabaseService.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

class ExtractionWiringTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        settle();
        await(database.shutdown());
        settle();
    }

    user::AccountsEnvironment environment()
    {
        user::AccountsEnvironment made;
        made.database = [this]() -> database::DatabaseService& { return database; };
        made.backend = [this]() -> supabase::SupabaseService& { return backend; };
        return made;
    }

    QTemporaryDir dir;
    RecordingCore turns;
    database::DatabaseService database{turns, [this] { return Future<QString>::ready(dir.path()); }};
    //! Never started: nobody is signed in, so nothing here reaches the backend.
    supabase::SupabaseService backend{supabase::SupabaseService::Dependencies{}};
    //! No workspace is selected: the service's state is the empty one.
    app::AccountsWiring accounts{[]() -> app::AppService& { throw StateError("ExtractionWiringTest: no app service"); },
                                 environment()};
    app::ReferenceWiring reference{accounts};
    app::CollectionWiring collections{
        accounts, reference, files::FileStorage{},
        []() -> settings::LocalAppRepository& { throw StateError("ExtractionWiringTest: no settings"); }};
};

} // namespace

// Without the reload the changes a commit leaves pending would reach the review only with the
// next reload of the service, at the run's end.
TEST_F(ExtractionWiringTest, AMirroredCommitHasTheStartedServiceReload)
{
    ASSERT_TRUE(dir.isValid());
    app::ExtractionWiring& extractions = collections.extraction();
    await(extractions.repository().applyCommitResult(extraction::AiCommitResult{}));
    EXPECT_FALSE(extractions.hasService()) << "a commit before the service is used builds none";

    extraction::ExtractionService& service = extractions.service();
    await(service.initialize());
    int published = 0;
    QObject::connect(&service, &extraction::ExtractionService::changesChanged, [&published] { ++published; });

    await(extractions.repository().applyCommitResult(extraction::AiCommitResult{}));

    EXPECT_EQ(published, 1) << "the service read its changes again once, as the commit landed";
}

} // namespace pellum::test
