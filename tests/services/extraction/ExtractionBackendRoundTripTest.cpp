/*
 * Sends run and agent settings bodies to the collection backend, builds the models from the rows
 * that come back and checks that serialising them again gives what was sent. Two JSON types are in
 * play: one keeps keys in document order and serves to check key order, the other compares content
 * regardless of order. Values pass between them as text. Each test first puts the fixture's
 * organisation into the golden body, so that the row belongs to the workspace the owner writes to.
 */
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/services/supabase/CollectionBackendFixture.h"

namespace pellum::extraction {
namespace {

using test::iso;

class ExtractionBackendRoundTripTest : public test::CollectionBackendFixture
{
protected:
    //! \a body upserted on \a conflict; the one stored row, in key order as the backend sent it.
    Json upsert(const std::string& table, const std::string& conflict, const Json& body)
    {
        // The conflict columns decide which stored row the body replaces or extends; the body is
        // re-parsed because it arrives as the order-keeping type.
        const auto answer = send(m_owner, "POST", table, {{"on_conflict", conflict}}, json::parse(body.dump()));
        EXPECT_EQ(answer.status, 201) << answer.body.toStdString();
        // Parsing with exceptions off turns a malformed answer into a value that is not an array,
        // so the check below fails with the body in its message and the caller gets a null value.
        const Json rows = Json::parse(answer.body.toStdString(), nullptr, false);
        EXPECT_TRUE(rows.is_array() && rows.size() == 1) << answer.body.toStdString();
        return rows.is_array() && !rows.empty() ? rows[0] : Json();
    }

    // Lists top-level keys in iteration order; nested objects are not entered.
    static std::vector<std::string> keysOf(const Json& object)
    {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }

    Json stored(const std::string& table, const std::vector<std::pair<std::string, std::string>>& filter)
    {
        return Json::parse(rows(m_owner, table, filter).dump());
    }
};

TEST_F(ExtractionBackendRoundTripTest, AFreshRunReadsBackAsItWasSent)
{
    Json body = test::readGolden("fresh_run.json");
    // Pins the number of fields in the golden body, so a field added or dropped there is noticed
    // before the comparisons below.
    ASSERT_EQ(body.size(), 27u);
    body["organisation"] = m_org;
    const Json row = upsert("extraction_runs", "uid", body);
    const ExtractionRun back = ExtractionRun::fromJson(row);
    EXPECT_TRUE(back.id().has_value());
    EXPECT_TRUE(back.updatedAt().has_value());
    EXPECT_EQ(back.createdByUid(), QString::fromStdString(m_owner.id()));
    Json expected = body;
    // The row reads back with the owner as its creator, so the expected body has to carry that id
    // too.
    expected["created_by"] = m_owner.id();
    // The backend keeps a document's keys in an order of its own, as jsonb does.
    const Json again = back.toRemoteJson();
    EXPECT_EQ(keysOf(again), keysOf(expected));
    EXPECT_EQ(json::parse(again.dump()), json::parse(expected.dump()));

    // The local copy takes the backend's identity and is then equal to the backend's.
    ExtractionRun local = ExtractionRun::fromJson(row);
    // Clearing the two server-assigned values must make the runs unequal first; otherwise the
    // equality after markServerIdentity would prove nothing.
    local.setId(std::nullopt);
    local.setUpdatedAt(std::nullopt);
    EXPECT_NE(local, back);
    local.markServerIdentity(back);
    EXPECT_EQ(local, back);
}

TEST_F(ExtractionBackendRoundTripTest, LastContinuedAtMatchesTheBackendsCopyExactly)
{
    // Microseconds, milliseconds and a zero fraction are each tried because the text must survive
    // as sent: ".123" may not grow to ".123000", nor may ".000" be dropped.
    for (const char* sent : {"2026-03-01T09:05:00.123456Z", "2026-03-01T09:05:00.123Z", "2026-03-01T09:05:00.000Z"}) {
        Json body = test::readGolden("fresh_run.json");
        body["organisation"] = m_org;
        // A uid per timestamp gives each pass its own row, so the filter below can match exactly
        // one.
        body["uid"] = std::string("run-") + sent;
        body["last_continued_at"] = sent;
        const ExtractionRun back = ExtractionRun::fromJson(upsert("extraction_runs", "uid", body));
        EXPECT_EQ(back.lastContinuedAt(), iso(sent));
        const std::string token = back.toRemoteJson()["last_continued_at"];
        EXPECT_EQ(token, sent);
        // The background push filters on exactly this text.
        const Json match = stored("extraction_runs", {{"select", "uid"},
                                                      {"uid", "eq." + body["uid"].get<std::string>()},
                                                      {"last_continued_at", "eq." + token}});
        EXPECT_EQ(match.size(), 1u) << sent << " " << match.dump();
    }
}

TEST_F(ExtractionBackendRoundTripTest, TheSettingsBodyReadsBackAsItWasSent)
{
    Json body = test::readGolden("agent_settings.json");
    body["organisation"] = m_org;
    body["user_uid"] = m_owner.id();
    body["updated_by"] = m_owner.id();
    // The row is keyed by organisation and user together, so the second save further down lands on
    // this same row.
    const Json row = upsert("extraction_agents", "organisation,user_uid", body);
    const WallClock now = [] { return iso("2026-03-01T12:00:00Z"); };
    const ExtractionAgent back = ExtractionAgent::fromJson(row, now);
    EXPECT_TRUE(back.id().has_value());
    ASSERT_TRUE(back.nextRunAt().has_value());
    // The editor and next run are handed over explicitly; the later call without arguments is the
    // variant that must not disturb the stored next run.
    const Json again = back.toRemoteSettingsJson(back.updatedByUid(), back.nextRunAt());
    EXPECT_EQ(keysOf(again), keysOf(body));
    EXPECT_EQ(json::parse(again.dump()), json::parse(body.dump()));

    // A second save without a next run leaves the stored one alone.
    const Json second = upsert("extraction_agents", "organisation,user_uid",
                              Json::parse(back.copyWith({.enabled = false}).toRemoteSettingsJson().dump()));
    const ExtractionAgent saved = ExtractionAgent::fromJson(second, now);
    EXPECT_EQ(saved.nextRunAt(), back.nextRunAt());
    EXPECT_FALSE(saved.enabled());
    EXPECT_EQ(saved.collections(), back.collections());
}

} // namespace
} // namespace pellum::extraction
