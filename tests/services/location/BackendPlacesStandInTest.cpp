// The places service over the real backend client against the backend stand-in's place
// procedures: the fixture places found, detailed and named for a point, faults tried again
// and answered empty, and a caller without a session refused.
#include "services/location/service/BackendLocationService.h"
#include "services/location/service/BackendPlaceProcedures.h"

#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseClient.h"
#include "testing/backend/BackendServer.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/BackendSignIn.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using location::BackendLocationService;

// Runs without a scripted port or fake clock: a look-up passes through the service, the procedures
// and the client to the server started here.
class BackendPlacesStandInTest : public ::testing::Test
{
protected:
    // The order is binding: the client needs the URL of a started server, and the service needs a
    // signed-in client before its look-ups find anything.
    void SetUp() override
    {
        server = std::make_unique<backend::BackendServer>(backend::BackendOptions::inProcess(dir.path().toStdString()));
        server->start();
        // The session is held in an in-memory store made anew here, so no test starts with the
        // session of another.
        client = await(supabase::SupabaseClient::create(
            {server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
        signInWithCode(*server, *client, "places@example.com");
        // The client is fetched through the function and not handed over, so the lambda's this has
        // to stay valid as long as the service lives.
        places = std::make_unique<BackendLocationService>(
            location::backendPlaceProcedures([this]() -> supabase::SupabaseClient& { return *client; }));
    }

    // Builds a fault for the next count requests whose path begins with that of the procedure;
    // requests to other procedures do not use it up.
    backend::Fault faultOn(const char* procedure, int status, int count)
    {
        backend::Fault fault;
        fault.pathPrefix = std::string("/rest/v1/rpc/") + procedure;
        fault.status = status;
        fault.remaining = count;
        return fault;
    }

    // Destruction runs upwards from places: the service goes before the client it reaches into,
    // then the server, and the directory the server was given goes last.
    QTemporaryDir dir;
    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<BackendLocationService> places;
};

// Takes a search through to its details, then covers both ways of finding nothing: an unknown id
// gives no value and an unknown text an empty list.
TEST_F(BackendPlacesStandInTest, TypedTextFindsFixturePlacesWithTheirDetails)
{
    const auto found = await(places->getPredictions(QStringLiteral("Ber")));
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0].placeId, QStringLiteral("fx-berlin"));
    EXPECT_EQ(found[0].mainText, QStringLiteral("Berlin"));
    EXPECT_EQ(found[3].placeId, QStringLiteral("fx-bern"));
    EXPECT_EQ(found[3].secondaryText, QStringLiteral("Bern, Switzerland"));

    const auto gate = await(places->getLocationFromPlaceId(QStringLiteral("fx-brandenburg-gate")));
    ASSERT_TRUE(gate && gate->location && gate->viewport);
    EXPECT_EQ(gate->formattedAddress, QStringLiteral("Pariser Platz, 10117 Berlin, Germany"));
    EXPECT_NEAR(gate->location->latitude, 52.516275, 1e-9);
    // Checks that the viewport lies around the point, with the south-west corner below its
    // latitude and the north-east corner beyond its longitude, without fixing the corners' values.
    EXPECT_LT(gate->viewport->first.latitude, gate->location->latitude);
    EXPECT_GT(gate->viewport->second.longitude, gate->location->longitude);

    EXPECT_FALSE(await(places->getLocationFromPlaceId(QStringLiteral("fx-nowhere"))).has_value());
    EXPECT_TRUE(await(places->getPredictions(QStringLiteral("Atlantis"))).empty());
}

// The entry carries the place's own position: 2.2945 is asked and 2.294481 comes back. The point
// 0, 0 has no match and answers an empty list, not the nearest place at whatever distance.
TEST_F(BackendPlacesStandInTest, APointIsNamedByTheNearestPlace)
{
    const auto here = await(places->getLocationFromGeocode(48.8584, 2.2945));
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here[0].formattedAddress, QStringLiteral("Av. Gustave Eiffel, 75007 Paris, France"));
    ASSERT_TRUE(here[0].location.has_value());
    EXPECT_NEAR(here[0].location->longitude, 2.294481, 1e-9);
    EXPECT_TRUE(await(places->getLocationFromGeocode(0, 0)).empty());
}

// With two faults the third and last attempt gets through. With three, the look-up ends empty and
// the faults are used up as well, so asking for the same id again reaches a working procedure.
TEST_F(BackendPlacesStandInTest, FaultsAreTriedAgainAndThreeOfThemAnswerEmpty)
{
    server->addFault(faultOn("google_location_autocomplete", 503, 2));
    EXPECT_EQ(await(places->getPredictions(QStringLiteral("Dam"))).size(), 1u) << "the third attempt answers";

    server->addFault(faultOn("google_location_details", 500, 3));
    EXPECT_FALSE(await(places->getLocationFromPlaceId(QStringLiteral("fx-dam"))).has_value());
    EXPECT_TRUE(await(places->getLocationFromPlaceId(QStringLiteral("fx-dam"))).has_value())
        << "the failure was not kept";
}

// "Ber" finds five places in the first test, so the empty list here is due to the missing session.
// The refusal reaches the caller as an empty list, not as an exception.
TEST_F(BackendPlacesStandInTest, ACallerWithoutASessionFindsNothing)
{
    await(client->auth().signOut());
    EXPECT_TRUE(await(places->getPredictions(QStringLiteral("Ber"))).empty());
}

} // namespace
} // namespace pellum::test
