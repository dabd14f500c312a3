/*
 * Checks the extraction models in memory: how watches, agents, leases and claim answers are read
 * from JSON, written back, compared and scheduled. Small builders make a valid object or row and
 * let a test replace single keys, so each failure can be traced to the key that was changed. Clock
 * defaults come from a fixed clock that returns kNow, which lets expectations name exact times.
 * The upgrade tests join the parts: a row without per-watch flags is completed, read as an agent
 * and handed to a save callback. Bad input is partly dropped and partly refused with FormatError,
 * and the tests pin down which is which.
 */
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionAgentLease.h"
#include "services/extraction/models/LegacyAgentUpgrade.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace pellum::extraction {
namespace {

using test::iso;
using namespace std::chrono_literals;

// Used both as the clock's answer and as the expected value, so a field that falls back to the
// clock can be compared exactly.
const utils::Instant kNow = iso("2026-03-01T12:00:00Z");

WallClock fixedClock()
{
    return [] { return kNow; };
}

// Keys in extra overwrite the base or are added to it. There is no "watch" key in the base, so the
// rule falls back to groups unless a test sets one, and catch_up is 20 so that it differs from the
// default 0.
Json watchObject(const Json& extra = Json::object())
{
    Json watch = {{"collection", "c1"}, {"active", true}, {"auto_accept", false}, {"catch_up", 20}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        watch[it.key()] = it.value();
    return watch;
}

// Overriding works on whole keys: passing "collections" replaces the entire list, it does not add
// to it. The base cadence of 60 matters to the scheduling tests, which override it when they need
// twelve hours.
Json agentRow(const Json& extra = Json::object())
{
    Json row = {{"id", 3},
                {"uid", "agent-1"},
                {"organisation", "org-1"},
                {"user_uid", "user-1"},
                {"enabled", true},
                {"collections", Json::array({watchObject()})},
                {"cadence_minutes", 60},
                {"created_at", "2026-01-01T00:00:00+00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

ExtractionWatch watch(const QString& collection, bool active, bool autoAccept)
{
    ExtractionWatch::Make make;
    make.collection = collection;
    make.active = active;
    make.autoAccept = autoAccept;
    make.startFrom = kNow;
    make.addedAt = kNow;
    return ExtractionWatch(std::move(make));
}

// Leaves id, next run and creation time unset, so an enabled agent from here counts as due at once
// and takes its creation time from the clock.
ExtractionAgent agentWith(std::vector<ExtractionWatch> watches, bool enabled = true,
                          ExtractionCadence cadence = ExtractionCadence::every12Hours)
{
    ExtractionAgent::Make make;
    make.uid = QStringLiteral("agent-1");
    make.enabled = enabled;
    make.collections = std::move(watches);
    make.cadence = cadence;
    return ExtractionAgent("org-1", "user-1", std::move(make), fixedClock());
}

TEST(ExtractionWatchRule, WireTextsAndDefaults)
{
    EXPECT_EQ(watchRuleFromValue("except"), ExtractionWatchRule::except);
    EXPECT_EQ(watchRuleFromValue("selected"), ExtractionWatchRule::selected);
    // Matching is exact, including case. Unknown text becomes groups instead of failing, so a
    // misspelt rule is silently read as groups.
    EXPECT_EQ(watchRuleFromValue("All"), ExtractionWatchRule::groups);
    EXPECT_EQ(watchRuleFromValue(""), ExtractionWatchRule::groups);
    EXPECT_EQ(debugText(ExtractionWatchRule::individuals), "ExtractionWatchRule.individuals");
    EXPECT_EQ(cadenceFromMinutes(1440), ExtractionCadence::every24Hours);
    // 90 minutes is not one of the cadences, and it becomes the twelve-hour default, not the
    // nearest value.
    EXPECT_EQ(cadenceFromMinutes(90), ExtractionCadence::every12Hours);
    EXPECT_EQ(cadenceMinutes(ExtractionCadence::every3Hours), 180);
    EXPECT_EQ(debugText(ExtractionCadence::every6Hours), "ExtractionCadence.every6Hours");
    EXPECT_EQ(claimReasonFromValue("not_due"), ExtractionAgentClaimReason::notDue);
    // The wire text uses underscores. The enum's own spelling is not recognised and ends up as
    // noAgent.
    EXPECT_EQ(claimReasonFromValue("notDue"), ExtractionAgentClaimReason::noAgent);
    EXPECT_EQ(claimReasonFromValue("handoff_requested"), ExtractionAgentClaimReason::handoffRequested);
    // The analytics name can differ from the enum name, so the two must not be used in place of
    // each other.
    EXPECT_EQ(analyticsName(ExtractionAgentClaimReason::leased), "running_elsewhere");
    EXPECT_EQ(analyticsName(ExtractionAgentClaimReason::handoffRequested), "handoff_requested");
}

TEST(ExtractionWatchRule, OnlyTheChosenAndTheLeftOutRulesNameTheirChats)
{
    const std::pair<ExtractionWatchRule, bool> cases[] = {
        {ExtractionWatchRule::all, false},     {ExtractionWatchRule::groups, false},
        {ExtractionWatchRule::individuals, false}, {ExtractionWatchRule::selected, true},
        {ExtractionWatchRule::except, true},
    };
    // Stops the build when a rule is added to the list without a matching case here.
    static_assert(std::size(cases) == kAllExtractionWatchRules.size());
    for (const auto& [rule, names] : cases)
        EXPECT_EQ(picksRooms(rule), names) << debugText(rule).toStdString();
}

TEST(ExtractionWatch, ReadsDefaultsForMissingKeys)
{
    const ExtractionWatch w = ExtractionWatch::fromJson({{"collection", "c1"}}, fixedClock());
    EXPECT_EQ(w.rule(), ExtractionWatchRule::groups);
    EXPECT_TRUE(w.active());
    EXPECT_FALSE(w.autoAccept());
    EXPECT_EQ(w.catchUp(), 0);
    EXPECT_EQ(w.startFrom(), kNow);
    EXPECT_EQ(w.addedAt(), kNow);
    EXPECT_TRUE(w.roomIds().isEmpty());

    // A rule that names chats may come without any. The list is then empty and the read still
    // succeeds.
    const ExtractionWatch except = ExtractionWatch::fromJson({{"collection", "c1"}, {"watch", "except"}}, fixedClock());
    EXPECT_EQ(except.rule(), ExtractionWatchRule::except);
    EXPECT_TRUE(except.roomIds().isEmpty());

    // Lists, maps and times are read leniently. The number 5 becomes the text "5", a string or a
    // list of the wrong shape becomes empty, an unusable start time becomes the clock's time, and
    // of three room starts only the one that parses is kept.
    const ExtractionWatch odd = ExtractionWatch::fromJson(
        {{"collection", "c1"},
         {"room_ids", {"!a:x", 5}},
         {"seen_rooms", "!b:x"},
         {"start_from", 17},
         {"room_starts", {{"!a:x", "2026-02-01T00:00:00Z"}, {"!b:x", "soon"}, {"!c:x", 3}}},
         {"prior_starts", Json::array()}},
        fixedClock());
    EXPECT_EQ(odd.roomIds(), (QStringList{"!a:x", "5"}));
    EXPECT_TRUE(odd.seenRooms().isEmpty());
    EXPECT_EQ(odd.startFrom(), kNow);
    EXPECT_EQ(odd.roomStarts(), (ExtractionWatch::Starts{{"!a:x", iso("2026-02-01T00:00:00Z")}}));
    EXPECT_TRUE(odd.priorStarts().empty());
}

TEST(ExtractionWatch, RejectsWrongKinds)
{
    // These keys are strict, unlike the lists and times: the collection must be present and text,
    // flags must be real booleans (1 is refused), the count must be a number and the rule must be
    // text.
    const Json cases[] = {
        Json::object(),
        {{"collection", 4}},
        {{"collection", "c1"}, {"active", "yes"}},
        {{"collection", "c1"}, {"auto_accept", 1}},
        {{"collection", "c1"}, {"catch_up", "20"}},
        {{"collection", "c1"}, {"watch", true}},
    };
    for (const Json& object : cases)
        EXPECT_THROW(ExtractionWatch::fromJson(object, fixedClock()), FormatError) << object.dump();
}

TEST(ExtractionWatch, WritesOnlyTheKeysItsRuleUses)
{
    struct Case
    {
        ExtractionWatchRule rule;
        bool roomIds;
        bool seenRooms;
    };
    // selected writes only the named rooms, except writes both lists, and the other three write
    // only the seen rooms. A new rule needs its own line here.
    const Case cases[] = {
        {ExtractionWatchRule::all, false, true},     {ExtractionWatchRule::groups, false, true},
        {ExtractionWatchRule::individuals, false, true}, {ExtractionWatchRule::selected, true, false},
        {ExtractionWatchRule::except, true, true},
    };
    for (const Case& c : cases) {
        // Both lists are filled for each rule, so a missing key is due to the rule and not to an
        // empty list.
        const ExtractionWatch w = watch("c1", true, false).copyWith(
            {.roomIds = QStringList{"!a:x"}, .rule = c.rule, .seenRooms = QStringList{"!b:x"}});
        const Json json = w.toJson();
        EXPECT_EQ(json.contains("room_ids"), c.roomIds) << value(c.rule).toStdString();
        EXPECT_EQ(json.contains("seen_rooms"), c.seenRooms) << value(c.rule).toStdString();
        EXPECT_FALSE(json.contains("room_starts"));
        EXPECT_FALSE(json.contains("prior_starts"));
        const ExtractionWatch back = ExtractionWatch::fromJson(json, fixedClock());
        // Under all, groups and individuals the room list is lost in the round trip, because it
        // was never written. Switching back to selected after a reload would therefore not bring
        // the rooms back.
        EXPECT_EQ(back.roomIds().isEmpty(), !c.roomIds);
        EXPECT_TRUE(back.roomStarts().empty());
    }
}

TEST(ExtractionWatch, TimesKeepMicrosecondsOnlyWhenThereAreAny)
{
    // The room starts are given as b then a and come out as a then b. Only 12:00:00.000250 needs
    // six decimals, while whole seconds and .5 get three.
    const ExtractionWatch w = watch("c1", true, true).copyWith(
        {.addedAt = iso("2026-03-01T12:00:00.000250Z"),
         .priorStarts = ExtractionWatch::Starts{{"!p:x", iso("2026-02-01T00:00:00Z")}},
         .roomStarts = ExtractionWatch::Starts{{"!b:x", iso("2026-02-02T00:00:00.5Z")}, {"!a:x", kNow}},
         .rule = ExtractionWatchRule::all});
    const Json json = w.toJson();
    // An empty seen_rooms is written as [], although empty start maps are left out altogether. The
    // text comparison also fixes the order of the keys.
    EXPECT_EQ(json.dump(),
              R"({"collection":"c1","active":true,"auto_accept":true,"catch_up":0,"watch":"all",)"
              R"("start_from":"2026-03-01T12:00:00.000Z",)"
              R"("room_starts":{"!a:x":"2026-03-01T12:00:00.000Z","!b:x":"2026-02-02T00:00:00.500Z"},)"
              R"("prior_starts":{"!p:x":"2026-02-01T00:00:00.000Z"},"seen_rooms":[],)"
              R"("added_at":"2026-03-01T12:00:00.000250Z"})");
    EXPECT_EQ(ExtractionWatch::fromJson(json, fixedClock()), w);
}

TEST(ExtractionWatch, EqualityCoversEveryField)
{
    const ExtractionWatch base = watch("c1", true, false);
    EXPECT_EQ(base, base.copyWith({}));
    EXPECT_NE(base, base.copyWith({.catchUp = 5}));
    EXPECT_NE(base, base.copyWith({.priorStarts = ExtractionWatch::Starts{{"!a:x", kNow}}}));
    // Same room, start one second apart: the comparison has to look at the values of the map and
    // not only at its keys.
    EXPECT_NE(base.copyWith({.roomStarts = ExtractionWatch::Starts{{"!a:x", kNow}}}),
              base.copyWith({.roomStarts = ExtractionWatch::Starts{{"!a:x", kNow + 1s}}}));
    // The maps' hash looks at keys only.
    EXPECT_EQ(base.copyWith({.roomStarts = ExtractionWatch::Starts{{"!a:x", kNow}}}).hash(),
              base.copyWith({.roomStarts = ExtractionWatch::Starts{{"!a:x", kNow + 1s}}}).hash());
}

TEST(ExtractionAgent, ReadsABackendRow)
{
    const ExtractionAgent agent = ExtractionAgent::fromJson(
        agentRow({{"id", "3"},
                  {"last_run_at", "2026-02-28T10:00:00.000000+00:00"},
                  {"lease_until", "not a time"},
                  {"lease_device", "DEV"},
                  {"collections", Json::array({watchObject(), 5, {{"collection", 9}}, {{"watch", "all"}},
                                               watchObject({{"collection", "c2"}})})}}),
        fixedClock());
    EXPECT_EQ(agent.id(), 3);
    EXPECT_EQ(agent.uid(), "agent-1");
    EXPECT_EQ(agent.userUid(), "user-1");
    EXPECT_TRUE(agent.enabled());
    EXPECT_EQ(agent.cadence(), ExtractionCadence::every1Hour);
    EXPECT_EQ(agent.lastRunAt(), iso("2026-02-28T10:00:00Z"));
    EXPECT_FALSE(agent.leaseUntil().has_value());
    EXPECT_EQ(agent.leaseDevice(), QStringLiteral("DEV"));
    ASSERT_EQ(agent.collections().size(), 2u);
    EXPECT_EQ(agent.collections()[0].collection(), "c1");
    EXPECT_EQ(agent.collections()[1].collection(), "c2");

    // The removed keys are the optional ones. A row without "enabled" gives a disabled agent, so
    // nothing starts running because a key is absent.
    Json bare = agentRow();
    for (const char* key : {"id", "enabled", "collections", "cadence_minutes", "created_at"})
        bare.erase(key);
    const ExtractionAgent defaults = ExtractionAgent::fromJson(bare, fixedClock());
    EXPECT_FALSE(defaults.id().has_value());
    EXPECT_FALSE(defaults.enabled());
    EXPECT_TRUE(defaults.collections().empty());
    EXPECT_EQ(defaults.cadence(), ExtractionCadence::every12Hours);
    EXPECT_EQ(defaults.createdAt(), kNow);
}

TEST(ExtractionAgent, RejectsRowsItCannotRead)
{
    Json noUser = agentRow();
    noUser.erase("user_uid");
    // One fault per row, so no case can pass because of another one's error. uid, organisation and
    // user_uid are required, and a collections value must be a list.
    const Json cases[] = {
        noUser,
        agentRow({{"uid", nullptr}}),
        agentRow({{"organisation", 1}}),
        agentRow({{"enabled", "true"}}),
        agentRow({{"cadence_minutes", "60"}}),
        agentRow({{"collections", {{"collection", "c1"}}}}),
        agentRow({{"collections", Json::array({watchObject({{"active", "yes"}})})}}),
        agentRow({{"id", "three"}}),
        agentRow({{"lease_device", 5}}),
    };
    for (const Json& row : cases)
        EXPECT_THROW(ExtractionAgent::fromJson(row, fixedClock()), FormatError) << row.dump();
}

TEST(ExtractionAgent, AutoAcceptNeedsEveryActiveWatch)
{
    // No active watch means false, so an empty list does not count as "all of them accept".
    EXPECT_FALSE(agentWith({}).autoAccept());
    EXPECT_FALSE(agentWith({watch("c1", false, true)}).autoAccept());
    // c2 does not accept, but it is inactive and so has no say. With c2 active, as in the last of
    // these checks, the answer turns to false.
    const ExtractionAgent mixed = agentWith({watch("c1", true, true), watch("c2", false, false)});
    EXPECT_TRUE(mixed.autoAccept());
    EXPECT_EQ(mixed.autoAcceptCollections(), QSet<QString>{"c1"});
    EXPECT_FALSE(agentWith({watch("c1", true, true), watch("c2", true, false)}).autoAccept());
    EXPECT_TRUE(mixed.reads("c1"));
    EXPECT_FALSE(mixed.reads("c2"));
    EXPECT_FALSE(mixed.reads("c3"));
    // When a collection appears twice, the first entry answers, here the active one. A collection
    // that is not listed gives a null pointer, so callers must test the result.
    const ExtractionAgent twice = agentWith({watch("c1", true, true), watch("c1", false, false)});
    ASSERT_NE(twice.watchFor("c1"), nullptr);
    EXPECT_TRUE(twice.watchFor("c1")->active());
    EXPECT_EQ(twice.watchFor("c9"), nullptr);
}

TEST(ExtractionAgent, IsDueAt)
{
    EXPECT_FALSE(agentWith({}, false).isDueAt(kNow));
    // An enabled agent without a next run time is due immediately; a disabled one in the same
    // state is not.
    EXPECT_TRUE(agentWith({}).isDueAt(kNow));
    const ExtractionAgent next = ExtractionAgent::fromJson(agentRow({{"next_run_at", "2026-03-01T12:00:00Z"}}), fixedClock());
    // The limit is inclusive: due at exactly 12:00:00, not yet due one microsecond earlier.
    EXPECT_TRUE(next.isDueAt(kNow));
    EXPECT_FALSE(next.isDueAt(kNow - 1us));
}

TEST(ExtractionAgent, NextRunOnSave)
{
    const auto stored = [](const Json& extra) { return ExtractionAgent::fromJson(agentRow(extra), fixedClock()); };
    const ExtractionAgent every12 = agentWith({}, true, ExtractionCadence::every12Hours);
    const ExtractionAgent every1 = agentWith({}, true, ExtractionCadence::every1Hour);
    const auto last = iso("2026-03-01T08:00:00Z");
    // The cadence is set to 720 to match every12, since the base row's 60 would count as a cadence
    // change and blur what is being tested.
    const Json future = {{"next_run_at", "2026-03-01T13:00:00Z"}, {"cadence_minutes", 720}};
    const Json past = {{"next_run_at", "2026-03-01T11:00:00Z"}, {"cadence_minutes", 720}};
    // With true as the last argument, a stored time still ahead (13:00) gives no new time. One
    // already past (11:00), or no stored agent, gives now plus the cadence.
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(stored(future), every12, kNow, true), std::nullopt);
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(stored(past), every12, kNow, true), kNow + 12h);
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(std::nullopt, every1, kNow, true), kNow + 1h);
    // With false, only a changed cadence gives a new time, counted from the last run: 08:00 plus
    // one hour is 09:00. That lies before the 12:00 of now, so the agent becomes due straight
    // away.
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(stored({{"cadence_minutes", 720}, {"last_run_at", "2026-03-01T08:00:00Z"}}),
                                             every1, kNow, false),
              last + 1h);
    // Without a last run the count starts from now, giving 13:00. An unchanged cadence, or no
    // stored agent, gives nothing.
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(stored({{"cadence_minutes", 720}}), every1, kNow, false), kNow + 1h);
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(stored({{"cadence_minutes", 720}}), every12, kNow, false), std::nullopt);
    EXPECT_EQ(ExtractionAgent::nextRunOnSave(std::nullopt, every12, kNow, false), std::nullopt);
}

TEST(ExtractionAgent, SettingsBodyKeysInOrder)
{
    // The first watch has only basic values and the second fills nearly each optional part, so the
    // golden comparison at the end covers both shapes.
    const ExtractionAgent agent = agentWith(
        {watch("c1", true, true),
         watch("c2", true, true)
             .copyWith({.addedAt = iso("2026-02-01T08:00:00.000250Z"),
                        .catchUp = 50,
                        .priorStarts = ExtractionWatch::Starts{{"!b:x", iso("2026-01-15T00:00:00Z")}},
                        .roomIds = QStringList{"!a:x", "!b:x"},
                        .roomStarts = ExtractionWatch::Starts{{"!a:x", iso("2026-02-02T10:11:12.345678Z")}},
                        .rule = ExtractionWatchRule::selected})});
    const Json plain = agent.toRemoteSettingsJson();
    // Collected in iteration order, because the order of the keys is part of what is checked, not
    // just their presence.
    std::vector<std::string> keys;
    for (auto it = plain.begin(); it != plain.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"uid", "organisation", "user_uid", "enabled", "collections",
                                              "cadence_minutes", "auto_accept"}));
    EXPECT_EQ(plain["auto_accept"], true);
    EXPECT_EQ(plain["cadence_minutes"], 720);
    // The next run and the updating user appear only when they are passed in, and they come after
    // the settings, with updated_by last.
    const Json full = agent.toRemoteSettingsJson(QStringLiteral("user-1"), kNow + 1h);
    EXPECT_EQ(full["next_run_at"], "2026-03-01T13:00:00.000Z");
    EXPECT_EQ(full["updated_by"], "user-1");
    EXPECT_EQ(std::prev(full.end()).key(), "updated_by");
    EXPECT_EQ(full, test::golden("agent_settings.json", full));
}

TEST(ExtractionAgent, EqualityIgnoresWhoAndWhereFields)
{
    const Json base = agentRow({{"updated_at", "2026-03-01T00:00:00Z"}});
    const ExtractionAgent a = ExtractionAgent::fromJson(base, fixedClock());
    // Agents that differ only in owner, lease device or authorship are equal, so equality cannot
    // tell two members' agents apart. Equal agents must also hash alike, or hashed containers
    // would treat them as different.
    for (const Json& extra : {Json{{"organisation", "org-2"}}, Json{{"user_uid", "user-2"}}, Json{{"lease_device", "X"}},
                              Json{{"created_by", "u9"}}, Json{{"updated_by", "u9"}},
                              Json{{"created_at", "2020-01-01T00:00:00Z"}}}) {
        Json row = base;
        row.update(extra);
        const ExtractionAgent b = ExtractionAgent::fromJson(row, fixedClock());
        EXPECT_EQ(a, b) << extra.dump();
        EXPECT_EQ(a.hash(), b.hash()) << extra.dump();
    }
    // lease_until does count, although lease_device does not. The last case changes one start time
    // deep inside a watch, which must reach the agent's comparison.
    for (const Json& extra : {Json{{"enabled", false}}, Json{{"cadence_minutes", 180}}, Json{{"id", 4}},
                              Json{{"next_run_at", "2026-03-02T00:00:00Z"}}, Json{{"lease_until", "2026-03-02T00:00:00Z"}},
                              Json{{"collections", Json::array({watchObject({{"prior_starts", {{"!a:x", "2026-01-01T00:00:00Z"}}}})})}}}) {
        Json row = base;
        row.update(extra);
        EXPECT_NE(a, ExtractionAgent::fromJson(row, fixedClock())) << extra.dump();
    }
    EXPECT_EQ(a.copyWith({.enabled = false}).copyWith({.enabled = true}), a);
    EXPECT_EQ(a.copyWith({.uid = QStringLiteral("agent-2")}).uid(), "agent-2");
    EXPECT_EQ(a.copyWith({.cadence = ExtractionCadence::every3Hours}).id(), a.id());
}

TEST(LegacyAgentUpgrade, FillsMissingFlagsFromTheAgentLevelFlag)
{
    const Json row = agentRow({{"auto_accept", true}, {"collections", Json::array({{{"collection", "c1"}, {"watch", "all"}}})}});
    const auto result = LegacyAgentUpgrade::apply(row);
    ASSERT_TRUE(result.changed);
    // Existing keys stay as they are and the three flags are added: active as true, auto_accept
    // from the agent-level flag and catch_up as 0.
    EXPECT_EQ(result.settings["collections"][0],
              Json({{"collection", "c1"}, {"watch", "all"}, {"active", true}, {"auto_accept", true}, {"catch_up", 0}}));
    const ExtractionAgent agent = ExtractionAgent::fromJson(result.settings, fixedClock());
    ASSERT_EQ(agent.collections().size(), 1u);
    EXPECT_TRUE(agent.collections()[0].active());
    EXPECT_TRUE(agent.collections()[0].autoAccept());
    EXPECT_EQ(agent.collections()[0].catchUp(), 0);

    // changed has to stay false when each watch already has its flags, since a true here would
    // cause a save on each read. The stray 4 is passed through untouched, and so is a collections
    // value that is no list.
    const auto complete = LegacyAgentUpgrade::apply(agentRow({{"collections", Json::array({watchObject(), 4})}}));
    EXPECT_FALSE(complete.changed);
    EXPECT_EQ(complete.settings, agentRow({{"collections", Json::array({watchObject(), 4})}}));
    EXPECT_FALSE(LegacyAgentUpgrade::apply(agentRow({{"collections", "none"}})).changed);

    // A flag of the wrong kind is carried over, and reading the agent rejects it.
    const auto wrong = LegacyAgentUpgrade::apply(agentRow({{"collections", Json::array({{{"collection", "c1"}, {"active", "yes"}}})}}));
    EXPECT_EQ(wrong.settings["collections"][0]["active"], "yes");
    EXPECT_THROW(ExtractionAgent::fromJson(wrong.settings, fixedClock()), FormatError);

    // Only missing keys are filled: active stays false, while auto_accept takes the true passed as
    // second argument.
    EXPECT_EQ(LegacyAgentUpgrade::watches(Json::array({{{"collection", "c1"}, {"active", false}}}), true),
              Json::array({{{"collection", "c1"}, {"active", false}, {"auto_accept", true}, {"catch_up", 0}}}));
}

TEST(LegacyAgentUpgrade, WriteBackGivesTheSavedAgentOrLogsAndKeepsTheRead)
{
    const ExtractionAgent read = agentWith({watch("c1", true, true)});
    // A different uid shows which agent comes back, the one that was read or the one the save
    // returned.
    const ExtractionAgent saved = read.copyWith({.uid = QStringLiteral("agent-saved")});
    int saves = 0;
    const ExtractionAgent ok = test::await(LegacyAgentUpgrade::writeBack(read, [&](const ExtractionAgent&) {
        ++saves;
        return Future<ExtractionAgent>::ready(saved);
    }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ok.uid(), "agent-saved");

    // Capturing has to begin before the failing call, or its log line would be missed.
    test::LogCapture log;
    // A failed save does not reach the caller: the future still succeeds with the agent that was
    // read, and the error is only logged. An upgrade thus never blocks reading.
    const ExtractionAgent kept = test::await(LegacyAgentUpgrade::writeBack(read, [](const ExtractionAgent&) {
        return Future<ExtractionAgent>::failed(std::make_exception_ptr(BackendError("offline")));
    }));
    EXPECT_EQ(kept.uid(), "agent-1");
    EXPECT_TRUE(log.contains("LegacyAgentUpgrade: writing collection flags failed: offline")) << log.lines().join('\n').toStdString();
}

TEST(LegacyAgentUpgrade, AReadSavesAnUpgradedRowBackOnceAndACompleteOneNever)
{
    std::vector<Json> saved;
    const auto save = [&saved](const ExtractionAgent& agent) {
        // Keeps the body of each save, so the tests can count saves as well as look inside them.
        // Called without arguments, it holds no next_run_at or updated_by.
        saved.push_back(agent.toRemoteSettingsJson());
        return Future<ExtractionAgent>::ready(agent);
    };
    const Json legacy = agentRow({{"auto_accept", true}, {"collections", Json::array({{{"collection", "c1"}, {"watch", "all"}}})}});
    const ExtractionAgent upgraded = test::await(LegacyAgentUpgrade::read(legacy, fixedClock(), save));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0].contains("next_run_at"));
    EXPECT_FALSE(saved[0].contains("updated_by"));
    EXPECT_EQ(saved[0]["collections"][0]["auto_accept"], true);
    EXPECT_TRUE(upgraded.collections()[0].autoAccept());

    // Emptied so that the remaining checks count only saves made by the reads below.
    saved.clear();
    test::await(LegacyAgentUpgrade::read(agentRow(), fixedClock(), save));
    EXPECT_TRUE(saved.empty());

    // This row also lacks flags and would be upgraded, but active is 1, not a boolean. The read
    // fails before anything is saved, so a malformed row is not written back.
    EXPECT_THROW(test::await(LegacyAgentUpgrade::read(agentRow({{"collections", Json::array({{{"collection", "c1"}, {"active", 1}}})}}),
                                                      fixedClock(), save)),
                 FormatError);
    EXPECT_TRUE(saved.empty());
}

TEST(ExtractionAgentLease, EncodesAndParses)
{
    const ExtractionAgentLease lease{"org-1", "tok", std::nullopt};
    // A missing run is written as an explicit null, and reading that null gives no run again.
    EXPECT_EQ(lease.toJsonString(), R"({"org":"org-1","token":"tok","run":null})");
    EXPECT_EQ(ExtractionAgentLease::tryParse(lease.toJsonString()), lease);
    const ExtractionAgentLease withRun{"org-1", "tok", QStringLiteral("run-1")};
    EXPECT_EQ(ExtractionAgentLease::tryParse(withRun.toJsonString()), withRun);
    // Parsing never throws for these; it returns nullopt. "[]" is valid JSON but no object, and a
    // run of the wrong kind voids the whole lease instead of being dropped.
    const std::optional<QString> bad[] = {
        std::nullopt,
        QStringLiteral(""),
        QStringLiteral("{"),
        QStringLiteral("[]"),
        QStringLiteral(R"({"org":"org-1"})"),
        QStringLiteral(R"({"org":"org-1","token":5})"),
        QStringLiteral(R"({"org":"org-1","token":"tok","run":5})"),
    };
    for (const auto& text : bad)
        EXPECT_EQ(ExtractionAgentLease::tryParse(text), std::nullopt) << text.value_or("(none)").toStdString();
}

TEST(ExtractionAgentClaim, ReadsTheAnswer)
{
    EXPECT_EQ(ExtractionAgentClaim::fromJson(Json::object()), ExtractionAgentClaim{});
    EXPECT_EQ(ExtractionAgentClaim::fromJson(nullptr), ExtractionAgentClaim{});
    EXPECT_EQ(ExtractionAgentClaim::fromJson({{"reason", "notDue"}}).reason, ExtractionAgentClaimReason::noAgent);
    const auto claim = ExtractionAgentClaim::fromJson(
        {{"reason", "leased"}, {"lease_device", "DEV"}, {"run_uid", "run-1"}, {"next_run_at", "2026-03-01T00:00:00Z"}});
    // The next_run_at in the answer plays no part in this comparison; reason, device and run are
    // what is expected.
    EXPECT_EQ(claim, (ExtractionAgentClaim{ExtractionAgentClaimReason::leased, QStringLiteral("DEV"), QStringLiteral("run-1")}));
    // An empty object or null reads as the default claim, but a list is refused. The renewal below
    // differs, taking a list as the default too.
    EXPECT_THROW(ExtractionAgentClaim::fromJson(Json::array()), FormatError);
}

TEST(ExtractionAgentRenewal, AFlagIsTrueOnlyForTheBooleanTrue)
{
    EXPECT_EQ(ExtractionAgentRenewal::fromJson({{"ok", true}, {"handoff_requested", true}}), (ExtractionAgentRenewal{true, true}));
    // The text "true" and the number 1 both read as false, so an odd answer counts as a lease that
    // was not renewed.
    EXPECT_EQ(ExtractionAgentRenewal::fromJson({{"ok", "true"}, {"handoff_requested", 1}}), ExtractionAgentRenewal{});
    EXPECT_EQ(ExtractionAgentRenewal::fromJson(nullptr), ExtractionAgentRenewal{});
    EXPECT_EQ(ExtractionAgentRenewal::fromJson(Json::array()), ExtractionAgentRenewal{});
}

} // namespace
} // namespace pellum::extraction
