#include "services/supabase/PostgrestClient.h"
#include "testing/backend/TimeText.h"
#include "tests/services/supabase/CollectionBackendFixture.h"

#include <map>

namespace pellum::test {
namespace {

using nlohmann::json;

class CollectionBackendTest : public CollectionBackendFixture
{
protected:
    //! Text that every writer of JSON has to escape, and bytes past ASCII.
    static constexpr const char* kAwkward = "Quote \" back\\slash\nline\ttab \x01 é 😀";

    // Pads the number to twelve digits, so uid(7) ends in 000000000007 and uids sort as text in
    // the order of their numbers. The result has 36 characters and fits the buffer with its end
    // mark.
    std::string uid(int n) const
    {
        char text[40];
        std::snprintf(text, sizeof text, "a0000000-0000-4000-8000-%012d", n);
        return text;
    }

    // Two nulls start at the first row; otherwise the time and uid of the last row seen form the
    // cursor.
    json page(const Account& a, json afterTs, json afterUid, int limit) const
    {
        return rpc(a, "v1_records_page",
                   {{"p_org", m_org}, {"p_after_ts", afterTs}, {"p_after_uid", afterUid}, {"p_limit", limit}});
    }

    // Keeps just the value of each field. A stored null stays as an entry, so a missing key means
    // that the row has no such value; of two rows for one field the later one wins.
    static std::map<std::string, json> valuesByField(const json& row)
    {
        std::map<std::string, json> out;
        for (const auto& v : row["collection_record_field_values"])
            out[v["field"]] = v["value"];
        return out;
    }
};

TEST_F(CollectionBackendTest, PagesFollowModifiedAtThenUidThroughTies)
{
    for (int i = 1; i <= 5; ++i)
        push(m_owner, record(uid(i)), {text("f-name", "n" + std::to_string(i))});
    // Three rows share one change time; the page boundary falls inside the tie.
    const std::string tie = "2030-01-01T00:00:00.000001+00:00";
    // The rows are set out of uid order on purpose, and the time lies past any that a push in this
    // test gives.
    m_server->seed("UPDATE collection_records SET modified_at = '" + tie + "' WHERE uid IN ('" + uid(4) + "', '" + uid(2)
                   + "', '" + uid(5) + "')");
    m_server->seed("UPDATE collection_records SET modified_at = '2020-01-01T00:00:00.000000+00:00' WHERE uid = '" + uid(3)
                   + "'");
    m_server->seed("UPDATE collection_records SET modified_at = '2020-01-01T00:00:00.000002+00:00' WHERE uid = '" + uid(1)
                   + "'");
    // The two rows of 2020 come first, uid(3) two microseconds before uid(1), and the tied rows
    // follow by uid.
    const std::vector<std::string> expected = {uid(3), uid(1), uid(2), uid(4), uid(5)};

    const json all = page(m_owner, nullptr, nullptr, 500);
    ASSERT_EQ(all.size(), 5u);
    std::vector<std::string> seen;
    json afterTs = nullptr, afterUid = nullptr;
    // With a limit of 2 the turns give {3, 1}, {2, 4}, {5} and an empty page. The bound of ten
    // ends the loop if a cursor never moves on.
    for (int turn = 0; turn < 10; ++turn) {
        const json rows = page(m_owner, afterTs, afterUid, 2);
        if (rows.empty())
            break;
        EXPECT_LE(rows.size(), 2u);
        for (const auto& r : rows)
            seen.push_back(r["uid"]);
        // Both halves come from the last row. After {2, 4} the time alone could not tell uid(5),
        // still to come, from the two tied rows already seen.
        afterTs = rows.back()["modified_at"];
        afterUid = rows.back()["uid"];
    }
    EXPECT_EQ(seen, expected);
    // The first row is uid(3), which was pushed with the text n3.
    EXPECT_EQ(valuesByField(all[0])["f-name"]["string"], "n3");

    // A time alone answers the rows at or after it.
    const json fromTie = page(m_owner, "2030-01-01T00:00:00.000001Z", nullptr, 500);
    // The time was sent with Z and stored with +00:00; both name the same instant, so the three
    // tied rows match.
    ASSERT_EQ(fromTie.size(), 3u);
    EXPECT_EQ(fromTie[0]["uid"], uid(2));
    // A uid without a time is no usable cursor and is refused as a bad parameter; a time that
    // cannot be read has a code of its own.
    EXPECT_EQ(failure([&] { page(m_owner, nullptr, uid(1), 5); }).code(), "22023");
    EXPECT_EQ(failure([&] { page(m_owner, "yesterday", nullptr, 5); }).code(), "22007");
}

TEST_F(CollectionBackendTest, PushInsertsMergesOnlyWhatWasSentAndDeletes)
{
    json first = record(uid(1));
    // Names another account as creator. The row below shows the owner, so the backend takes the
    // creator from the caller and not from the request.
    first["created_by"] = m_member.id();
    const json inserted = push(m_owner, first, {text("f-a", "a1"), text("f-b", "b1"), text("f-c", "c1")});
    ASSERT_EQ(inserted["outcome"], "inserted");
    const json row = inserted["record"];
    EXPECT_EQ(row["created_by"], m_owner.id());
    // The first record gets 1 and the push of uid(2) below gets 2.
    EXPECT_EQ(row["seq_no"], 1);
    EXPECT_TRUE(row["id"].is_number_integer());
    EXPECT_EQ(row["reference"], "R-1");
    // Checks the full width with six decimals; the text comparison of two change times further
    // down depends on it.
    ASSERT_EQ(row["modified_at"].get<std::string>().size(), std::string("2024-01-01T00:00:00.000000+00:00").size());
    EXPECT_EQ(push(m_owner, record(uid(2)))["record"]["seq_no"], 2);

    // The member changes b, clears c and sends no reference: a and the reference stay.
    json change = record(uid(1));
    // An erased key means "leave as it is", which differs from sending null.
    change.erase("reference");
    change.erase("chats");
    const json updated = push(m_member, change, {text("f-b", "b2"), {{"field", "f-c"}, {"value", nullptr}}}, true);
    ASSERT_EQ(updated["outcome"], "updated");
    const auto values = valuesByField(updated["record"]);
    // Three values were stored and the null sent for f-c removed one, so two remain.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("f-a")["string"], "a1");
    EXPECT_EQ(values.at("f-b")["string"], "b2");
    EXPECT_EQ(updated["record"]["reference"], "R-1");
    EXPECT_EQ(updated["record"]["created_by"], m_owner.id());
    EXPECT_EQ(updated["record"]["updated_by"], m_member.id());
    EXPECT_EQ(updated["record"]["id"], row["id"]);
    // Same-width times in one zone compare as text in time order.
    EXPECT_GT(updated["record"]["modified_at"].get<std::string>(), row["modified_at"].get<std::string>());

    // A row the device expects and the backend lacks is gone; a new deleted row is not kept.
    EXPECT_EQ(push(m_owner, record(uid(9)), {}, true), json({{"uid", uid(9)}, {"outcome", "gone"}, {"record", nullptr}}));
    json deletedNew = record(uid(8));
    deletedNew["deleted_on"] = "2024-05-01T10:00:00Z";
    // The push is answered and not refused, yet the scalar query below finds no row for it.
    EXPECT_EQ(push(m_owner, deletedNew)["outcome"], "deleted");
    EXPECT_FALSE(m_server->scalar("SELECT 1 FROM collection_records WHERE uid = '" + uid(8) + "'"));

    // Deleting soft-deletes and writes the event; a later change is refused as deleted.
    json deletion = record(uid(1));
    deletion["deleted_on"] = "2024-05-01T10:00:00Z";
    const json deleted = push(m_owner, deletion, {}, true);
    EXPECT_EQ(deleted["outcome"], "updated");
    // The time sent had no fraction and ended in Z; the answer carries the backend's own form of
    // it.
    EXPECT_EQ(deleted["record"]["deleted_on"], "2024-05-01T10:00:00.000000+00:00");
    const json events = rows(m_owner, "sync_deletions", {{"table", "eq.public.collection_records"}, {"org", "eq." + m_org}});
    ASSERT_EQ(events.size(), 1u);
    // The event names the deleted row under record, while its own uid is a separate value of 36
    // characters.
    EXPECT_EQ(events[0]["record"], uid(1));
    EXPECT_EQ(events[0]["uid"].get<std::string>().size(), 36u);
    // The hint is what a caller can tell this refusal by, so the test compares it and not the
    // code.
    const auto refused = failure([&] { push(m_owner, record(uid(1)), {text("f-a", "late")}, true); });
    EXPECT_EQ(refused.hint(), "record_deleted");
    // Sending the same deletion twice is no error, so a device may repeat it after a lost answer.
    EXPECT_EQ(push(m_owner, deletion, {}, true)["outcome"], "deleted");

    // Wrong shapes and other workspaces are refused.
    json foreign = record(uid(7));
    foreign["organisation"] = m_otherOrg;
    // The owner is no member of the other workspace. The next line is the reverse case: the
    // outsider names a row that exists, and membership still decides.
    EXPECT_EQ(failure([&] { push(m_owner, foreign); }).code(), "42501");
    EXPECT_EQ(failure([&] { push(m_outsider, record(uid(2)), {}, true); }).code(), "42501");
    json nowhere = record(uid(6));
    nowhere["collection"] = "no-such-collection";
    // An unknown collection breaks a foreign key, which is a different code from a missing right.
    EXPECT_EQ(failure([&] { push(m_owner, nowhere); }).code(), "23503");
    // A value has to be an object such as text() builds; a bare string is refused.
    EXPECT_EQ(failure([&] { push(m_owner, record(uid(6)), {{{"field", "f-a"}, {"value", "bare"}}}); }).code(), "22023");
}

TEST_F(CollectionBackendTest, PagesAndPushesWrittenAsTextAnswerWhatTheStoredRowsRead)
{
    json first = record(uid(1), false);
    first["reference"] = kAwkward;
    first["chats"] = json::array({{{"room_id", "!r:x"}, {"event_id", "$e"}}});
    const json pushed = push(m_owner, first, {text("f-name", kAwkward), {{"field", "f-n"}, {"value", {{"number", 1.5}}}}});
    push(m_owner, record(uid(2)));
    // Bytes that are no UTF-8, and a stored value that is no JSON text.
    m_server->seed("UPDATE collection_records SET reference = CAST(X'4142FF43' AS TEXT) WHERE uid = '" + uid(2) + "'");
    // Goes past push() to leave text in the value column that cannot be parsed; the page must read
    // it as null and still answer the row.
    m_server->seed("INSERT INTO collection_record_field_values (entity, field, value, created_at) VALUES ('" + uid(1)
                   + "', 'f-bad', '{not json', '2024-01-01T00:00:00.000000+00:00')");

    const json rows = page(m_owner, nullptr, nullptr, 500);
    ASSERT_EQ(rows.size(), 2u);
    // Picks the rows by uid, so the checks below do not depend on which comes first.
    const json& mine = rows[0]["uid"] == uid(1) ? rows[0] : rows[1];
    const json& other = rows[0]["uid"] == uid(1) ? rows[1] : rows[0];
    EXPECT_EQ(mine["reference"], kAwkward);
    EXPECT_EQ(mine["reviewed"], false);
    EXPECT_EQ(mine["chats"], first["chats"]);
    EXPECT_EQ(mine["deleted_on"], nullptr);
    EXPECT_TRUE(mine["id"].is_number_integer());
    const auto values = valuesByField(mine);
    EXPECT_EQ(values.at("f-name")["string"], kAwkward);
    EXPECT_EQ(values.at("f-n")["number"], 1.5);
    EXPECT_EQ(values.at("f-bad"), nullptr);
    // The stored bytes are A, B, FF and C. FF is not valid UTF-8 and comes back as the replacement
    // character, EF BF BD. The literal is split because C is a hex digit and would otherwise
    // extend the last escape.
    EXPECT_EQ(other["reference"], "AB\xEF\xBF\xBD" "C");
    EXPECT_EQ(other["collection_record_field_values"], json::array());
    EXPECT_EQ(pushed["record"]["reference"], kAwkward);
    // The push was answered before f-bad was seeded, so it has two values and the page has three.
    EXPECT_EQ(pushed["record"]["collection_record_field_values"].size(), 2u);

    // A scripted answer for another record sends the same calls through the JSON tree:
    // both ways answer the same, numbers as numbers and, once asked, as text.
    backend::ScriptedAnswer pages;
    pages.procedure = "v1_records_page";
    pages.uid = "no-such-record";
    pages.count = -1;
    // Copies the uid that matches no record, so neither script replaces an answer the test reads.
    backend::ScriptedAnswer pushes = pages;
    pushes.procedure = "v1_records_push";
    for (const bool asText : {false, true}) {
        m_server->setRecordNumbering({0, asText});
        // Taken before both pushes, so it holds an older change time for uid(2) than the later
        // pages do.
        const json written = page(m_owner, nullptr, nullptr, 500);
        const json pushedText = push(m_owner, record(uid(2)), {}, true);
        m_server->scriptAnswer(pages);
        m_server->scriptAnswer(pushes);
        const json pushedTree = push(m_owner, record(uid(2)), {}, true);
        // The page before the push above it, and this one after both pushes: uid(2) moved on.
        const json tree = page(m_owner, nullptr, nullptr, 500);
        // Nothing is written between the page before this line and the one after it. The two may
        // therefore differ only by the path that built them.
        m_server->clearScriptedAnswers();
        const json writtenAgain = page(m_owner, nullptr, nullptr, 500);
        EXPECT_EQ(writtenAgain, tree) << "numbers as text: " << asText;
        EXPECT_NE(written, tree) << "the pushes changed uid(2)";
        // uid(1) is not pushed again, so it keeps the older change time and stays the first row in
        // both pages.
        EXPECT_EQ(written[0], tree[0]) << "uid(1) is the same row both ways";
        EXPECT_EQ(written[0]["id"].is_string(), asText);
        EXPECT_EQ(written[0]["seq_no"].is_string(), asText);
        // The numbering choice covers a record's id and seq_no; the ids of its value rows stay
        // numbers.
        EXPECT_TRUE(written[0]["collection_record_field_values"][0]["id"].is_number_integer());
        EXPECT_EQ(pushedText["record"]["id"], pushedTree["record"]["id"]);
        EXPECT_EQ(pushedText["record"]["id"].is_string(), asText);
        EXPECT_EQ(pushedText["outcome"], "updated");
        EXPECT_EQ(pushedTree["outcome"], "updated");
        // The second push must get a strictly later time, even when both fall close together.
        EXPECT_LT(pushedText["record"]["modified_at"], pushedTree["record"]["modified_at"]);
    }
}

// Compares the answer of an insert with the same row read back from a page, over texts that need
// escaping, nulls, and value rows that were there before.
TEST_F(CollectionBackendTest, ANewRecordsPushAnswersItsRowAsAPageReadsIt)
{
    struct Case
    {
        const char* name;
        json reference;
        json chats;
        bool reviewed;
        json values;
        //! Value rows left under the uid before the push, past the procedures.
        bool valuesLeft = false;
    };
    const std::vector<Case> cases = {
        {"plain", "R-1", json::array(), true, {text("f-a", "a"), text("f-b", "b"), {{"field", "f-z"}, {"value", nullptr}}}},
        {"awkward texts", kAwkward, json::array({{{"room_id", "!r:x"}, {"event_id", "$e"}}}), false,
         {text("f-name", kAwkward), {{"field", "f-n"}, {"value", {{"number", 1.5}, {"list", {1, "é", nullptr}}}}}}},
        {"no values and no reference", nullptr, nullptr, true, json::array()},
        {"values left under the uid", "R-4", json::array(), true, {text("f-a", "new"), text("f-b", "b")}, true},
    };
    // Runs on through both passes: four cases twice make uid(1) to uid(8), so each push is an
    // insert and never meets an earlier row.
    int n = 0;
    for (const bool asText : {false, true}) {
        m_server->setRecordNumbering({0, asText});
        for (const Case& c : cases) {
            const std::string id = uid(++n);
            // A value row added and deleted: the next value is numbered past it, not after the last row.
            m_server->seed("INSERT INTO collection_record_field_values (entity, field, value, created_at) VALUES ('gone', 'f', "
                           "'{}', '2024-01-01T00:00:00.000000+00:00'); DELETE FROM collection_record_field_values WHERE "
                           "entity = 'gone'");
            // Leaves an old f-a and an extra f-left under a uid that has no record yet. The push
            // sends f-a and f-b, so it has to replace one, add one and leave one.
            if (c.valuesLeft)
                m_server->seed("INSERT INTO collection_record_field_values (entity, field, value, created_at) VALUES ('" + id
                               + "', 'f-a', '{\"string\":\"old\"}', '2024-01-01T00:00:00.000000+00:00'), ('" + id
                               + "', 'f-left', '{\"string\":\"left\"}', '2024-01-01T00:00:00.000000+00:00')");
            json sent = record(id, c.reviewed);
            sent["reference"] = c.reference;
            sent["chats"] = c.chats;
            // Covers both forms of the column: null for reviewed cases and a text for the draft.
            sent["conversation"] = c.reviewed ? json() : json("conversation-1");
            const json pushed = push(m_owner, sent, c.values);
            ASSERT_EQ(pushed["outcome"], "inserted") << c.name;
            // Stays null if the page lacks the row, and the comparison below then fails.
            json stored;
            for (const json& row : page(m_owner, nullptr, nullptr, 500))
                if (row["uid"] == id)
                    stored = row;
            EXPECT_EQ(pushed["record"], stored) << c.name << ", numbers as text: " << asText;
        }
    }
    // Pages sort by change time, so the last row is the last push, uid(8), which is the case with
    // values left behind.
    const json left = page(m_owner, nullptr, nullptr, 500).back();
    ASSERT_EQ(left["uid"], uid(n));
    const auto values = valuesByField(left);
    EXPECT_EQ(values.at("f-a")["string"], "new");
    EXPECT_EQ(values.at("f-left")["string"], "left");
}

TEST_F(CollectionBackendTest, AcceptAndRejectAnswerEachStateOfARecord)
{
    // uid(1): my draft, uid(2): reviewed, uid(3): deleted, uid(4): the member's draft, uid(5): unknown.
    struct Case
    {
        const char* procedure;
        // Indexed like the uids: outcomes[i] belongs to uid(i + 1).
        std::vector<std::string> outcomes;
        bool draftRecordAfter;
    };
    const std::vector<Case> cases = {
        {"v1_records_accept", {"accepted", "already", "deleted", "absent", "absent"}, true},
        {"v1_records_reject", {"deleted", "reviewed", "deleted", "absent", "absent"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        // Both procedures run on the same uids, so the second pass needs empty tables. Events left
        // from the first pass would also spoil the counts below.
        m_server->seed("DELETE FROM collection_records; DELETE FROM collection_record_field_values; DELETE FROM sync_deletions;");
        push(m_owner, record(uid(1), false), {text("f-a", "draft")});
        push(m_owner, record(uid(2)));
        push(m_owner, record(uid(3)));
        json deletion = record(uid(3));
        deletion["deleted_on"] = "2024-05-01T10:00:00Z";
        push(m_owner, deletion, {}, true);
        // The owner may not see this draft. It has to answer "absent", just like uid(5), which was
        // never stored.
        push(m_member, record(uid(4), false));

        // Six uids are sent and uid(1) is sent twice; the five answers follow the order in which
        // the uids first appear.
        const json answer = rpc(m_owner, c.procedure, {{"p_uids", {uid(1), uid(2), uid(3), uid(4), uid(5), uid(1)}}});
        ASSERT_EQ(answer.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(answer[i]["uid"], uid(int(i) + 1));
            EXPECT_EQ(answer[i]["outcome"], c.outcomes[i]) << i;
        }
        EXPECT_TRUE(answer[3]["record"].is_null());
        // A record that was already reviewed comes back as a row from both procedures.
        EXPECT_TRUE(answer[1]["record"].is_object());
        if (c.draftRecordAfter) {
            EXPECT_EQ(answer[0]["record"]["reviewed"], true);
            // The member now counts four rows: uid(1), visible since it was accepted, uid(2), the
            // deleted uid(3), which pages still carry, and the member's own draft uid(4).
            EXPECT_EQ(rpc(m_member, "v1_records_page", {{"p_org", m_org}, {"p_after_ts", nullptr}, {"p_after_uid", nullptr},
                                                      {"p_limit", 500}}).size(),
                      4u);
        } else {
            EXPECT_TRUE(answer[0]["record"].is_null());
            // Rejecting a draft keeps its row with deleted_on set and writes one deletion event,
            // as a pushed deletion does.
            EXPECT_TRUE(m_server->scalar("SELECT deleted_on FROM collection_records WHERE uid = '" + uid(1) + "'"));
            const json events = rows(m_owner, "sync_deletions",
                                     {{"table", "eq.public.collection_records"}, {"record", "eq." + uid(1)}});
            EXPECT_EQ(events.size(), 1u);
        }
    }
    std::vector<std::string> many;
    // Counts from 0 to 200, which is 201 uids and one too many; dropping the last leaves the 200
    // that are still accepted.
    for (int i = 0; i < 201; ++i)
        many.push_back(uid(i));
    EXPECT_EQ(failure([&] { rpc(m_owner, "v1_records_accept", {{"p_uids", many}}); }).code(), "22023");
    many.pop_back();
    EXPECT_EQ(rpc(m_owner, "v1_records_accept", {{"p_uids", many}}).size(), 200u);
}

TEST_F(CollectionBackendTest, ARepeatedBulkCreateAnswersTheStoredRows)
{
    const std::string second = "c0000000-0000-4000-8000-000000000002";
    // The first uid was stored by SetUp() as "Leads" and the second is new, so one call has to
    // answer an old row and a created one.
    const json list = json::array({collection(m_collection, m_org, "Renamed"), collection(second, m_org, "Deals")});
    const json first = rpc(m_owner, "collections_create_bulk", {{"p_collections", list}});
    ASSERT_EQ(first.size(), 2u);
    // The stored name wins: creating again does not rename.
    EXPECT_EQ(first[0]["name"], "Leads");
    EXPECT_EQ(first[1]["config"], list[1]["config"]);
    EXPECT_TRUE(first[1]["id"].is_number_integer());
    EXPECT_FALSE(first[1]["created_at"].is_null());
    // Another member repeats the call and gets the same rows, so the answer does not depend on who
    // created them.
    EXPECT_EQ(rpc(m_member, "collections_create_bulk", {{"p_collections", list}}), first);

    // A uid of another workspace fails the whole call, which stores nothing.
    const std::string third = "c0000000-0000-4000-8000-000000000003";
    json clash = json::array({collection(third, m_otherOrg, "Mine"), collection(m_collection, m_otherOrg, "Theirs")});
    // The first entry alone would be accepted; the second uid is taken in Acme and violates its
    // uniqueness. The scalar query shows that the first entry was not kept.
    EXPECT_EQ(failure([&] { rpc(m_outsider, "collections_create_bulk", {{"p_collections", clash}}); }).code(), "23505");
    EXPECT_FALSE(m_server->scalar("SELECT 1 FROM collections WHERE uid = '" + third + "'"));
    // The uid is still free here, so what is refused is writing into a workspace the outsider does
    // not belong to.
    EXPECT_EQ(failure([&] {
                  rpc(m_outsider, "collections_create_bulk",
                      {{"p_collections", json::array({collection(third, m_org, "Into Acme")})}});
              }).code(),
              "42501");
}

// Follows one set of rows through the three accounts: reads hide rows, some writes raise an error,
// and others just match nothing.
TEST_F(CollectionBackendTest, MembersSeeTheirWorkspaceAndOutsidersNothing)
{
    push(m_owner, record(uid(1)), {text("f-a", "shared")});
    push(m_owner, record(uid(2), false), {text("f-a", "my draft")});
    const auto db = [](const Account& a) { return a.client->schema("public"); };

    const json byUid = await(db(m_member)
                                 .from("collection_records")
                                 .select("*, collection_record_field_values(*)")
                                 .in("uid", {uid(1), uid(2), uid(3)})
                                 .execute());
    // Three uids are asked for and one row comes back: uid(2) is the owner's draft and uid(3) was
    // never stored. Hidden and missing rows look alike.
    ASSERT_EQ(byUid.size(), 1u);
    EXPECT_EQ(byUid[0]["collection_record_field_values"][0]["value"]["string"], "shared");
    EXPECT_EQ(await(db(m_owner).from("collection_records").select("uid").execute()).size(), 2u);
    // A value row is visible along with its record, so the value of the owner's draft is left out.
    EXPECT_EQ(await(db(m_member).from("collection_record_field_values").select("*").execute()).size(), 1u);
    EXPECT_EQ(await(db(m_member).from("collections").select("*").eq("organisation", m_org).execute()).size(), 1u);
    // Reading without membership gives an empty list and not an error.
    for (const char* table : {"collections", "collection_records", "collection_record_field_values"})
        EXPECT_TRUE(await(db(m_outsider).from(table).select("*").execute()).empty()) << table;
    EXPECT_TRUE(rpc(m_outsider, "v1_records_page", {{"p_org", m_org}, {"p_after_ts", nullptr}, {"p_after_uid", nullptr}})
                    .empty());

    // Records change only through the procedures.
    EXPECT_EQ(failure([&] { await(db(m_owner).from("collection_records").insert(record(uid(3))).execute()); }).code(),
              "42501");
    // Unlike the insert, the update and the removal raise no error; they change no rows. That is
    // why the checks below look at the stored data through scalar().
    await(db(m_owner).from("collection_records").update({{"reference", "hacked"}}).eq("uid", uid(1)).execute());
    await(db(m_owner).from("collection_record_field_values").remove().eq("entity", uid(1)).execute());
    EXPECT_EQ(m_server->scalar("SELECT reference FROM collection_records WHERE uid = '" + uid(1) + "'"), "R-1");
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_record_field_values"), "2");

    // Collections: upsert by uid keeps the creation time; the workspace cannot change.
    json renamed = collection(m_collection, m_org, "Leads 2");
    const json before = await(db(m_owner).from("collections").select("*").eq("uid", m_collection).single().execute());
    // The second argument names the column that decides between insert and update. The member did
    // not create the collection and may still rename it.
    const json after = await(db(m_member).from("collections").upsert(renamed, "uid").single().execute());
    EXPECT_EQ(after["name"], "Leads 2");
    EXPECT_EQ(after["created_at"], before["created_at"]);
    EXPECT_GT(after["updated_at"].get<std::string>(), before["updated_at"].get<std::string>());
    json moved = renamed;
    moved["organisation"] = m_otherOrg;
    // The owner belongs to Acme only, so moving the collection away is refused. So is the
    // outsider's upsert of a uid that exists in Acme.
    EXPECT_EQ(failure([&] { await(db(m_owner).from("collections").upsert(moved, "uid").execute()); }).code(), "42501");
    EXPECT_EQ(failure([&] { await(db(m_outsider).from("collections").upsert(renamed, "uid").execute()); }).code(),
              "42501");
    // The collection is not visible to the outsider, so the removal matches nothing and answers an
    // empty list.
    EXPECT_TRUE(await(db(m_outsider).from("collections").remove().eq("uid", m_collection).execute()).empty());

    // Deleting the collection takes its records; the event is for the workspace's members only.
    EXPECT_EQ(await(db(m_member).from("collections").remove().eq("uid", m_collection).execute()).size(), 1u);
    // Counted past the access rules, so the owner's draft, which the deleting member could not
    // see, is covered as well.
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_records"), "0");
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM collection_record_field_values"), "0");
    const json events = await(db(m_owner).from("sync_deletions").select("*").eq("table", "public.collections").execute());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["record"], m_collection);
    EXPECT_EQ(events[0]["org"], m_org);
    EXPECT_TRUE(await(db(m_outsider).from("sync_deletions").select("*").eq("table", "public.collections").execute()).empty());
}

// Sends names full of the filter syntax's own characters through handwritten queries, to show that
// a quoted value is compared as text and never read as structure.
TEST_F(CollectionBackendTest, NestedLogicTreesBindQuotedValuesAsData)
{
    // Each name but the last holds something the tree syntax uses: a comma, a bracket, quotes, a
    // backslash or a whole condition.
    const std::vector<std::string> names = {"a,b", "x)y", "say \"hi\"", "back\\slash", "and(name.eq.x)", "z"};
    json list = json::array();
    // The index adds a single digit to the uid, which keeps the length right for up to ten names.
    for (std::size_t i = 0; i < names.size(); ++i)
        list.push_back(collection("c1000000-0000-4000-8000-00000000000" + std::to_string(i), m_org, names[i]));
    rpc(m_owner, "collections_create_bulk", {{"p_collections", list}});
    auto quoted = [](const std::string& value) { return supabase::detail::quotedValue(value); };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The first branch matches no collection, so a hit must come through the nested and, with
        // the quoted name inside it.
        const json hit = rows(m_owner, "collections",
                              {{"select", "name"},
                               {"or", "(name.eq.\"nothing\",and(name.eq." + quoted(name) + ",organisation.eq." + m_org + "))"}});
        ASSERT_EQ(hit.size(), 1u);
        EXPECT_EQ(hit[0]["name"], name);
        // The workspace holds these six names and "Leads" from SetUp(). Leaving out one of the
        // seven gives six, which equals names.size().
        const json notIt = rows(m_owner, "collections", {{"select", "name"}, {"and", "(not.or(name.eq." + quoted(name) + "))"}});
        EXPECT_EQ(notIt.size(), names.size());
    }
    // An unquoted value that breaks the tree is refused, not read as more conditions.
    EXPECT_EQ(get(m_owner, "collections", {{"or", "(name.eq.a,b))"}}).status, 400);
    // The quote is never closed, so the value would run past the end of the tree.
    EXPECT_EQ(get(m_owner, "collections", {{"or", "(name.eq.\"open)"}}).status, 400);
    std::string deep = "name.eq.z";
    // Forty nested groups around a condition that is valid by itself; the depth alone makes the
    // backend refuse it.
    for (int i = 0; i < 40; ++i)
        deep = "and(" + deep + ")";
    EXPECT_EQ(get(m_owner, "collections", {{"or", "(" + deep + ")"}}).status, 400);
}

// Pages the deletion events with a cursor written as a filter, where four of five events share one
// time.
TEST_F(CollectionBackendTest, TheDeletionFeedPagesThroughTiesOnItsTime)
{
    const std::string tie = "2030-02-02T00:00:00.000000+00:00";
    // uids run against the insertion order: r1 gets uid(9) and r4 gets uid(6). r5 has the lowest
    // uid, uid(5), but a time one microsecond later, so it must still come last.
    for (int i = 1; i <= 5; ++i)
        m_server->seed("INSERT INTO sync_deletions (uid, \"table\", record, org, created_at) VALUES ('" + uid(10 - i)
                       + "', 'public.collection_records', 'r" + std::to_string(i) + "', '" + m_org + "', '"
                       + (i == 5 ? std::string("2030-02-02T00:00:00.000001+00:00") : tie) + "')");
    // An event of the other workspace at the tied time. Its uid is the lowest, so it would show up
    // first if the filter on org let it through.
    m_server->seed("INSERT INTO sync_deletions (uid, \"table\", record, org, created_at) VALUES ('" + uid(1)
                   + "', 'public.collection_records', 'foreign', '" + m_otherOrg + "', '" + tie + "')");
    std::vector<std::string> seen;
    std::optional<std::pair<std::string, std::string>> cursor;
    for (int turn = 0; turn < 10; ++turn) {
        std::vector<std::pair<std::string, std::string>> query = {{"select", "uid,record,org,created_at"},
                                                                  {"table", "eq.public.collection_records"},
                                                                  {"org", "eq." + m_org},
                                                                  {"order", "created_at.asc.nullslast,uid.asc.nullslast"},
                                                                  {"limit", "2"}};
        // Asks for events later than the cursor, or at the same time with a higher uid. After the
        // first page, r4 and r3, the cursor holds the tied time and uid(7), and uid(8) and uid(9)
        // follow as r2 and r1. The quotes keep the punctuation in the time part of the value.
        if (cursor)
            query.emplace_back("or", "(created_at.gt.\"" + cursor->first + "\",and(created_at.eq.\"" + cursor->first
                                         + "\",uid.gt.\"" + cursor->second + "\"))");
        const json page = rows(m_owner, "sync_deletions", query);
        if (page.empty())
            break;
        for (const auto& e : page)
            seen.push_back(e["record"]);
        cursor = {{page.back()["created_at"], page.back()["uid"]}};
    }
    // The brackets around the vector keep the macro from splitting its arguments at the commas in
    // the braces.
    EXPECT_EQ(seen, (std::vector<std::string>{"r4", "r3", "r2", "r1", "r5"}));
    // A cursor without uid answers the events at or after its time.
    EXPECT_EQ(rows(m_owner, "sync_deletions", {{"org", "eq." + m_org}, {"created_at", "gte." + tie}}).size(), 5u);
    // The outsider's request succeeds with status 200, which rows() checks, and simply holds no
    // events.
    EXPECT_EQ(rows(m_outsider, "sync_deletions", {{"org", "eq." + m_org}}).size(), 0u);
}

} // namespace
} // namespace pellum::test
