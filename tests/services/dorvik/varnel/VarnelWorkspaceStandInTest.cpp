// The workspace event of the real controller against the model and backend stand-ins: the
// workspace, its collections and the user's agent are rows on the backend, the chats and
// their counts are the chat store's answers; what the model receives is read from the
// model stand-in's request log.
#include "core/async/Clock.h"
#include "core/utils/CountriesUtil.h"
#include "services/dorvik/varnel/VarnelBrief.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/dorvik/varnel/VarnelWorkspace.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "tests/services/dorvik/DraftingFixtures.h"
#include "tests/services/dorvik/varnel/VarnelStandInFixture.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_workspace_stand_in_test {

using ::pellum::test::await;

//! The room ids of the eight chats Orders picks.
QStringList pickedRooms()
{
    QStringList rooms;
    // Counts from 1, so index 0 of the list is the room picked1 and index 3 is picked4. Keep this
    // in mind when reading the counts in SetUp.
    for (int i = 1; i <= 8; ++i)
        rooms << QStringLiteral("!picked%1:pellum.test").arg(i);
    return rooms;
}

//! A workspace on the backend stand-in: Orders (Price, Size, Colour) watching eight picked
//! chats with long names, Suppliers watching the group chats, Leads not watched, and a fill
//! offer for Orders' blank Price and its changed Size and Colour.
class VarnelWorkspaceStandInTest : public VarnelStandInTest
{
protected:
    // The order matters: the session gives the user, the inserted row gives the workspace id, and
    // the collections and the agent both need these. The ports come last and read the members
    // filled before them.
    void SetUp() override
    {
        VarnelStandInTest::SetUp();
        m_user = QString::fromStdString(m_client->auth().currentSession()->user.id);
        // The note holds angle brackets and a trailing newline, so the golden text also covers how
        // such input is written into the event.
        const nlohmann::json org = await(m_client->schema("public")
                                             .from("organisations")
                                             .insert({{"name", "Harbour & Co"},
                                                      {"country", "GB"},
                                                      {"superadmin_uid", m_user.toStdString()},
                                                      {"ai_business_context", "We deliver flowers <fresh> across London.\n"}})
                                             .single()
                                             .execute());
        m_org = QString::fromStdString(org["uid"].get<std::string>());
        // Read back by its id, so that the identity port works from the row as stored and not from
        // the values sent above.
        m_orgRow = await(m_client->schema("public").from("organisations").select("*").eq("uid", m_org.toStdString())
                             .single().execute());
        nlohmann::json rows = nlohmann::json::array();
        // Builds one field row. The index gives the field its place in the collection: Price 0,
        // Size 1 and Colour 2 for Orders.
        const auto field = [](const char* collection, const char* uid, int index, const char* name) {
            return nlohmann::json{{"uid", uid},          {"collection", collection}, {"index", index},
                                  {"name", name},        {"type", "text"},           {"description", nullptr},
                                  {"created_at", "2026-11-02T09:00:00.000Z"}};
        };
        rows.push_back(collectionRow(kOrders, "Orders", "What customers ordered.\nOne record per order.",
                                     {field(kOrders, "f-price", 0, "Price"), field(kOrders, "f-size", 1, "Size"),
                                      field(kOrders, "f-colour", 2, "Colour")}));
        rows.push_back(
            collectionRow(kLeads, "Leads", "People who asked about a delivery.", {field(kLeads, "f-who", 0, "Who")}));
        rows.push_back(collectionRow(kSuppliers, "Suppliers", "Growers we buy from.",
                                     {field(kSuppliers, "f-grower", 0, "Grower")}));
        await(m_client->schema("public").rpc("collections_create_bulk", {{"p_collections", rows}}));
        // The query asks for no order, so the loop below puts the rows into the sequence Orders,
        // Leads, Suppliers. The first test relies on that when it takes index 2 as Suppliers.
        const nlohmann::json stored =
            await(m_client->schema("public").from("collections").select("*").eq("organisation", m_org.toStdString()).execute());
        for (const char* uid : {kOrders, kLeads, kSuppliers}) {
            for (const nlohmann::json& row : stored) {
                // Dumping and parsing again carries the row from the backend client's JSON type to
                // the one the program's models read.
                if (row["uid"] == uid)
                    m_collections.push_back(collection::Collection::fromJson(Json::parse(row.dump())));
            }
        }
        // A fatal failure in SetUp leaves it at once and keeps the test body from running, so no
        // test goes on with a collection missing.
        ASSERT_EQ(m_collections.size(), 3u);

        // The user's agent, saved on the backend and read back as the program holds it.
        extraction::ExtractionAgent::Make make;
        make.enabled = true;
        // Leads is left out on purpose of the agent's watches, which gives the event one
        // collection that is not watched.
        make.collections = {watch(kOrders, extraction::ExtractionWatchRule::selected, pickedRooms()),
                            watch(kSuppliers, extraction::ExtractionWatchRule::groups, {})};
        const extraction::ExtractionAgent agent(m_org, m_user, std::move(make), extraction::systemWallClock());
        // The upsert is keyed by workspace and user, so there is one agent row for this pair. The
        // returned row is parsed again below, so m_agent has been through the stored form.
        const nlohmann::json saved = await(m_client->schema("public")
                                               .from("extraction_agents")
                                               .upsert(nlohmann::json::parse(agent.toRemoteSettingsJson(m_user).dump()),
                                                       "organisation,user_uid")
                                               .single()
                                               .execute());
        m_agent = extraction::ExtractionAgent::fromJson(Json::parse(saved.dump()), extraction::systemWallClock());

        // Long names with commas, brackets, dashes, an ampersand and apostrophes, one for each
        // picked room. The loop below indexes the rooms by position, so this list must not grow
        // longer than pickedRooms().
        const QStringList long_ = {QStringLiteral("Wedding flowers for the Hendersons in June (bride, mother and planner)"),
                                   QStringLiteral("Corporate lobby arrangements: weekly standing order, Canary Wharf"),
                                   QStringLiteral("Anna Kowalska — bouquet subscriptions and deliveries to Hackney"),
                                   QStringLiteral("Funeral tributes & sympathy wreaths, St Mary's parish office"),
                                   QStringLiteral("Restaurant table flowers, Soho group (three sites, invoices monthly)"),
                                   QStringLiteral("Hotel reception displays — The Grand, Bloomsbury, Tuesday drops"),
                                   QStringLiteral("Birthday surprises ordered by phone through Ben's corner shop"),
                                   QStringLiteral("School prize-giving: buttonholes and stage pieces for July")};
        for (qsizetype i = 0; i < long_.size(); ++i)
            m_names[pickedRooms()[i]] = long_[i];
        m_names[QStringLiteral("!growers:pellum.test")] = QStringLiteral("Growers <Holland> direct");
        // Only three rooms have counts: picked1 with 14, picked4 with 2 and the growers' group
        // with 5. The other picked rooms are absent here, not zero.
        m_counts = {{pickedRooms()[0], 14}, {pickedRooms()[3], 2}, {QStringLiteral("!growers:pellum.test"), 5}};
        // Leads has no entry, so it is a collection without a last read. The times carry no zone
        // and are therefore local time.
        m_lastReads = {{kOrders, QDateTime(QDate(2026, 12, 28), QTime(9, 0))},
                       {kSuppliers, QDateTime(QDate(2026, 12, 29), QTime(17, 30))}};
        // The blank Price goes under fields, the changed Colour and Size under options. The
        // options are listed with Colour first, unlike the order of the fields in the collection.
        m_offer.fields[kOrders] = {QStringLiteral("f-price")};
        m_offer.options[kOrders] = {QStringLiteral("f-colour"), QStringLiteral("f-size")};

        // Swaps in the workspace ports of this fixture and keeps the listener for finished fills
        // in m_tell, so a test can announce a finish itself. The function returned for ending the
        // watch does nothing.
        m_adjust = [this](VarnelControllerPorts& ports) {
            ports.workspace = workspacePorts();
            ports.watchFinishedFills = [this](std::function<void(const VarnelFinishedFill&)> onFinished) {
                m_tell = std::move(onFinished);
                return std::function<void()>([] {});
            };
        };
    }

    // Needs m_org, so it can only be called once the workspace row exists. All collections share
    // one prefix; only id, name, description and fields differ.
    nlohmann::json collectionRow(const char* uid, const char* name, const char* description, nlohmann::json fields) const
    {
        return {{"uid", uid},
                {"organisation", m_org.toStdString()},
                {"prefix", "OR"},
                {"name", name},
                {"icon", nullptr},
                {"description", description},
                {"config", {{"share_format", ""}, {"fields", std::move(fields)}}}};
    }

    static extraction::ExtractionWatch watch(const char* collection, extraction::ExtractionWatchRule rule, QStringList rooms)
    {
        extraction::ExtractionWatch::Make make;
        make.collection = QString::fromLatin1(collection);
        make.rule = rule;
        make.roomIds = std::move(rooms);
        return extraction::ExtractionWatch(std::move(make));
    }

    //! What the event reads: the backend's workspace row, collections and agent, the chat
    //! store's chats and counts (counted), the stored fill offer.
    VarnelWorkspacePorts workspacePorts()
    {
        // The ports capture this and read the members when called, so a test can change m_counts
        // between turns and the next load sees it. The fixture must outlive the controller's use
        // of them.
        VarnelWorkspacePorts p;
        // Loads the country list that the identity port searches further down.
        p.prepare = [] { return utils::CountriesUtil::load(); };
        p.offer = [this] { return m_offer; };
        p.agent = [this] { return m_agent; };
        p.collections = [this] { return m_collections; };
        p.visibleRoomIds = [](bool direct) {
            // The growers' group has to stay first: watchChats answers a groups watch with the
            // front of this list. Asked for direct chats, the port returns none.
            std::vector<QString> groups{QStringLiteral("!growers:pellum.test")};
            for (const QString& room : pickedRooms())
                groups.push_back(room);
            return Future<std::vector<QString>>::ready(direct ? std::vector<QString>{} : groups);
        };
        p.roomNames = [this](QSet<QString> ids) {
            std::map<QString, QString> out;
            // Ids without a known name are left out of the answer rather than given an empty one.
            for (const QString& id : ids) {
                if (m_names.count(id))
                    out[id] = m_names.at(id);
            }
            return Future<std::map<QString, QString>>::ready(out);
        };
        p.lastReads = [this](std::vector<collection::Collection>) {
            // Counts the loads of the workspace facts, which is how the first test tells a reused
            // result from a new one.
            ++m_loads;
            return Future<std::map<QString, QDateTime>>::ready(m_lastReads);
        };
        // A selected watch answers with its own rooms. Any other gets just the first group, so
        // Suppliers does not also take the picked chats; the group list must not be empty, as
        // front() needs an element.
        p.watchChats = [](const extraction::ExtractionWatch& w, const std::vector<QString>&, const std::vector<QString>& groups) {
            if (w.rule() == extraction::ExtractionWatchRule::selected)
                return std::vector<QString>(w.roomIds().begin(), w.roomIds().end());
            return std::vector<QString>{groups.front()};
        };
        // The date is ignored: the stored count is returned whatever the last read was. Rooms
        // without a count get no entry.
        p.messageCounts = [this](QSet<QString> rooms, QDateTime) {
            std::map<QString, qint64> out;
            for (const QString& room : rooms) {
                if (m_counts.count(room))
                    out[room] = m_counts.at(room);
            }
            return Future<std::map<QString, qint64>>::ready(out);
        };
        p.finishedRuns = [this] { return m_runs; };
        p.identity = [this] {
            const nlohmann::json& org = m_orgRow;
            VarnelWorkspaceIdentity who;
            who.workspaceName = QString::fromStdString(org["name"].get<std::string>());
            const QString code = QString::fromStdString(org["country"].get<std::string>());
            const std::optional<utils::CountryInfoModel> country = utils::CountriesUtil::findByCode(code);
            // Falls back to the bare code when the country is not found or has no name, so the
            // field is never left unset.
            who.country = country && country->name ? *country->name : code;
            who.userName = QStringLiteral("Dana Whitfield");
            // True here, because the row was inserted with the signed-in user as its superadmin.
            who.owner = org["superadmin_uid"] == m_user.toStdString();
            who.businessNote = QString::fromStdString(org["ai_business_context"].get<std::string>());
            return who;
        };
        p.chatsLine = [] { return varnelChatsLine({{QStringLiteral("WhatsApp (+44 7700 900123)"), false}}); };
        p.setUpAs = [](const collection::Collection& c, const std::optional<extraction::ExtractionAgent>& agent,
                       const std::map<QString, QString>& names) {
            // The lookup holds names by reference, which lasts for this call. An id without a name
            // gives nullopt, so the text can tell it from an empty name.
            return varnelSetUpAs(c, agent, [&names](const QString& id) -> std::optional<QString> {
                const auto found = names.find(id);
                return found == names.end() ? std::nullopt : std::optional<QString>(found->second);
            });
        };
        return p;
    }

    //! The `<workspace>` events in the body of an assistant request, in order.
    static std::vector<std::string> eventsIn(const model::CapturedRequest& request)
    {
        std::vector<std::string> out;
        // A std::function with a name of its own, because the lambda calls itself for every child.
        // The ordered JSON keeps the sequence of the body, and so the events come out in the order
        // the model read them.
        std::function<void(const nlohmann::ordered_json&)> walk = [&](const nlohmann::ordered_json& node) {
            if (node.is_string()) {
                const std::string text = node.get<std::string>();
                // Matches only at position 0, so a text that merely mentions the tag further on is
                // not counted as an event.
                if (text.rfind("<workspace>", 0) == 0)
                    out.push_back(text);
            } else if (node.is_structured()) {
                // Covers arrays and objects alike; for an object the loop visits the values, so
                // the depth at which a text sits does not matter.
                for (const auto& child : node)
                    walk(child);
            }
        };
        // Starts at the messages if the body has them, which keeps other parts of the request out;
        // otherwise the whole body is searched.
        walk(request.body.contains("messages") ? request.body["messages"] : request.body);
        return out;
    }

    // Fixed ids, so the rows, the agent's watches, the last reads and the offer can all name the
    // same collection without reading it back first.
    static constexpr const char* kOrders = "c0000000-0000-4000-8000-0000000000a1";
    static constexpr const char* kLeads = "c0000000-0000-4000-8000-0000000000a2";
    static constexpr const char* kSuppliers = "c0000000-0000-4000-8000-0000000000a3";

    QString m_org;
    //! The workspace's row as the backend stored it.
    nlohmann::json m_orgRow;
    QString m_user;
    std::vector<collection::Collection> m_collections;
    std::optional<extraction::ExtractionAgent> m_agent;
    std::map<QString, QString> m_names;
    std::map<QString, qint64> m_counts;
    std::map<QString, QDateTime> m_lastReads;
    // Neither test fills it, so the workspace has no finished runs to tell of.
    std::vector<VarnelFinishedRun> m_runs;
    extraction::ExtractionFillOffered m_offer;
    // Empty until the controller starts watching for finished fills; the first test checks it
    // before calling.
    std::function<void(const VarnelFinishedFill&)> m_tell;
    int m_loads = 0;
};

TEST_F(VarnelWorkspaceStandInTest, TwoTurnsTenSecondsApartCarryOneEventAndAFinishedFillLoadsAgain)
{
    // Moves time forward without waiting, so the ten seconds between the turns cost the test
    // nothing.
    async::SkippableClock clock;
    // The reply is queued before the message is sent, because the turn asks the model during the
    // await that follows.
    m_model->enqueueReply(model::Format::openAi, textReply({"Hello."}), {}, "ask_ai");
    await(controller().sendMessage(QStringLiteral("hello")));
    clock.skip(std::chrono::seconds(10));
    m_model->enqueueReply(model::Format::openAi, textReply({"Still here."}), {}, "ask_ai");
    await(controller().sendMessage(QStringLiteral("anything new?")));

    std::vector<model::CapturedRequest> asked = askRequests();
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_EQ(eventsIn(asked[0]).size(), 1u) << asked[0].rawBody;
    // The second request carries the earlier conversation along, so the first event appears in it
    // again. Equal lists mean that it was repeated and nothing was added.
    EXPECT_EQ(eventsIn(asked[1]), eventsIn(asked[0])) << "the second turn adds no event of its own";
    EXPECT_EQ(m_loads, 1) << "the facts were fresh for the second turn";

    // A run finishes between the turns: two more messages in Suppliers' group since.
    ASSERT_TRUE(m_tell);
    VarnelFinishedFill finished;
    // The finish comes from another conversation and must still make this one load anew, since it
    // changes facts about the workspace and not about one chat.
    finished.conversationId = QStringLiteral("a conversation of another window");
    finished.collections = {m_collections[2]};
    m_tell(finished);
    // Raises the growers' count from 5 to 7. The port reads it only on a load, so the new number
    // can reach the model only if the finished fill caused one.
    m_counts[QStringLiteral("!growers:pellum.test")] = 7;
    clock.skip(std::chrono::seconds(2));
    m_model->enqueueReply(model::Format::openAi, textReply({"Two more from the growers."}), {}, "ask_ai");
    await(controller().sendMessage(QStringLiteral("and now?")));
    asked = askRequests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(m_loads, 2) << "a finished fill makes the next turn load again";
    const std::vector<std::string> told = eventsIn(asked[2]);
    // The old event stays in the history and the new one follows it, so index 1 is the event with
    // the fresh count.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0], told[1]);
    EXPECT_NE(told[1].find("7 new messages"), std::string::npos) << told[1];
}

// Compares the whole event for the data seeded in SetUp. A change to a name, count, date or field
// there can change the text, and then the golden file has to change with it.
TEST_F(VarnelWorkspaceStandInTest, TheEventOfASeededWorkspaceMatchesItsGoldenText)
{
    m_model->enqueueReply(model::Format::openAi, textReply({"Hello."}), {}, "ask_ai");
    await(controller().sendMessage(QStringLiteral("hello")));
    const std::vector<model::CapturedRequest> asked = askRequests();
    ASSERT_EQ(asked.size(), 1u);
    const std::vector<std::string> told = eventsIn(asked[0]);
    // Fatal, because the comparison below indexes the first event; on failure the raw request is
    // printed to show what was sent instead.
    ASSERT_EQ(told.size(), 1u) << asked[0].rawBody;
    ::pellum::dorvik::test::expectGoldenText("workspace_event.txt", told[0]);
}

} // namespace varnel_workspace_stand_in_test
} // namespace pellum::dorvik::varnel::test
