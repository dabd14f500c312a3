/*
 * Checks the analytics client through the JSON events it hands to its delivery port. The fixture
 * supplies a fixed clock, numbered ids and a list that collects the events, so ids, times and the
 * number of events can be compared exactly. The tests follow the identity from anonymous through
 * identified to reset, and the properties that are merged into later events. The last two give the
 * client a state file, to see what a second client restores and what happens when the file cannot
 * be parsed.
 */
#include "services/analytics/client/AnalyticsClient.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

using namespace pellum::analytics;
using Json = nlohmann::ordered_json;

namespace {

// The ports capture this fixture by pointer, so it must outlive the client. Each test declares it
// first, which makes it the last of the two to be destroyed.
struct ClientFixture
{
    std::vector<Json> delivered;
    int uuids = 0;
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, 125), Qt::UTC);

    // Without a path the client is given no state file, so nothing carries over between tests.
    AnalyticsClientPorts ports(std::optional<QString> stateFile = std::nullopt)
    {
        AnalyticsClientPorts p;
        p.now = [this] { return now; };
        // The counter is raised before use, so the first id is uuid-1. Expected ids therefore
        // depend on the order in which the client asks for them.
        p.newUuid = [this] { return QStringLiteral("uuid-%1").arg(++uuids); };
        // Parsing on arrival makes an event that is not valid JSON throw at once.
        p.deliver = [this](QByteArray event) { delivered.push_back(Json::parse(event.toStdString())); };
        p.stateFile = std::move(stateFile);
        return p;
    }
};

} // namespace

TEST(AnalyticsClient, AnAnonymousEventCarriesItsIdTimeAndNoPersonProfile)
{
    ClientFixture f;
    AnalyticsClient client(f.ports());
    client.capture("opened", {{"count", 3}});
    ASSERT_EQ(f.delivered.size(), 1u);
    const Json& e = f.delivered[0];
    EXPECT_EQ(e["event"], "opened");
    // The anonymous id takes the first number and the event's own id the second, hence uuid-1 here
    // and uuid-2 below.
    EXPECT_EQ(e["distinct_id"], "uuid-1");
    EXPECT_EQ(e["uuid"], "uuid-2");
    EXPECT_EQ(e["timestamp"], "2026-03-14T09:30:00.125Z");
    EXPECT_EQ(e["properties"]["count"], 3);
    EXPECT_EQ(e["properties"]["$process_person_profile"], false);
    EXPECT_EQ(e["properties"]["$lib"], "pellum");
}

TEST(AnalyticsClient, IdentifySendsSetSetOnceAndTheAnonymousIdOnce)
{
    ClientFixture f;
    AnalyticsClient client(f.ports());
    // Read before identify, since the $identify event must link this very id to the person.
    const QString anonymous = client.anonymousId();
    client.identify("user-1", {{"name", "Anna"}}, {{"$initial_name", "Anna"}});
    ASSERT_EQ(f.delivered.size(), 1u);
    const Json& identify = f.delivered[0];
    EXPECT_EQ(identify["event"], "$identify");
    EXPECT_EQ(identify["distinct_id"], "user-1");
    EXPECT_EQ(identify["properties"]["$set"], Json({{"name", "Anna"}}));
    EXPECT_EQ(identify["properties"]["$set_once"], Json({{"$initial_name", "Anna"}}));
    EXPECT_EQ(identify["properties"]["$anon_distinct_id"], anonymous.toStdString());
    // The key must be absent for an identified person, not merely set to true.
    EXPECT_FALSE(identify["properties"].contains("$process_person_profile"));

    // The same person again: only a "$set" of the properties; nothing without properties.
    client.identify("user-1", {{"name", "Anna B"}}, {});
    client.identify("user-1", {}, {});
    // Three identify calls give two events, because the last one repeats the person and has no
    // properties to set.
    ASSERT_EQ(f.delivered.size(), 2u);
    EXPECT_EQ(f.delivered[1]["event"], "$set");
    EXPECT_EQ(f.delivered[1]["properties"]["$set"], Json({{"name", "Anna B"}}));

    client.capture("after");
    EXPECT_EQ(f.delivered.back()["distinct_id"], "user-1");
}

TEST(AnalyticsClient, SuperPropertiesGoIntoLaterEventsUntilUnregistered)
{
    ClientFixture f;
    AnalyticsClient client(f.ports());
    client.registerProperty("org_uid", "org-1");
    client.registerProperty("org_name", "Acme");
    // The event's own value wins over the registered one for this event alone; the next event
    // carries Acme again.
    client.capture("a", {{"org_name", "own wins"}});
    client.unregisterProperty("org_uid");
    client.capture("b");
    EXPECT_EQ(f.delivered[0]["properties"]["org_uid"], "org-1");
    EXPECT_EQ(f.delivered[0]["properties"]["org_name"], "own wins");
    EXPECT_FALSE(f.delivered[1]["properties"].contains("org_uid"));
    EXPECT_EQ(f.delivered[1]["properties"]["org_name"], "Acme");
}

// Identity and registered properties must both go: later events use the new anonymous id, lack
// org_uid and are again marked as having no person profile.
TEST(AnalyticsClient, ResetForgetsThePersonAndStartsANewAnonymousId)
{
    ClientFixture f;
    AnalyticsClient client(f.ports());
    const QString first = client.anonymousId();
    client.identify("user-1", {}, {});
    client.registerProperty("org_uid", "org-1");
    client.reset();
    EXPECT_NE(client.anonymousId(), first);
    EXPECT_FALSE(client.identified());
    client.capture("later");
    EXPECT_EQ(f.delivered.back()["distinct_id"], client.anonymousId().toStdString());
    EXPECT_FALSE(f.delivered.back()["properties"].contains("org_uid"));
    EXPECT_EQ(f.delivered.back()["properties"]["$process_person_profile"], false);
}

TEST(AnalyticsClient, PersonPropertiesAreASetEvent)
{
    ClientFixture f;
    AnalyticsClient client(f.ports());
    client.identify("user-1", {}, {});
    client.setPersonProperties({{"notification_permission", "granted"}});
    client.setPersonProperties({});
    // One $identify and one $set; the call with an empty map sends nothing.
    ASSERT_EQ(f.delivered.size(), 2u);
    EXPECT_EQ(f.delivered[1]["event"], "$set");
    EXPECT_EQ(f.delivered[1]["properties"]["$set"], Json({{"notification_permission", "granted"}}));
}

TEST(AnalyticsClient, IdsAndSuperPropertiesAreKeptAcrossARestart)
{
    QTemporaryDir folder;
    // The test does not create the analytics subfolder, so the state can only be restored if the
    // client creates it when saving.
    const QString state = folder.filePath("analytics/client.json");
    ClientFixture f;
    {
        AnalyticsClient client(f.ports(state));
        client.identify("user-1", {}, {});
        client.registerProperty("org_uid", "org-1");
    }
    // The first client is already destroyed by the scope above, so whatever this one knows comes
    // from the file.
    AnalyticsClient again(f.ports(state));
    EXPECT_TRUE(again.identified());
    EXPECT_EQ(again.distinctId(), "user-1");
    EXPECT_EQ(again.superProperties().value("org_uid"), AnalyticsValue("org-1"));
}

TEST(AnalyticsClient, AnUnreadableStateStartsAnew)
{
    QTemporaryDir folder;
    const QString state = folder.filePath("client.json");
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    ClientFixture f;
    AnalyticsClient client(f.ports(state));
    EXPECT_FALSE(client.identified());
    // uuid-1 is the first id the counter gives out, so the anonymous id was newly made and not
    // taken from the file.
    EXPECT_EQ(client.anonymousId(), "uuid-1");
}
