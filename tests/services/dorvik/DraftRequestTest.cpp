// Draft requests: message ids completed against the chat, the repair of misplaced
// draft_records arguments and the readers of model JSON.

#include "DraftingFixtures.h"

#include "services/dorvik/drafting/DraftRequest.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {

namespace draft_request_test {

using collection::Json;

// The first two ids share their first 16 characters, "$abcdefghijklmno", and part at the 17th, p
// against X. A cut at 16 therefore fits both, while a cut at 17 fits one. "$uniquePrefix012" is
// exactly 16 characters long, and one less falls below the minimum.
const std::set<std::string> kKnown{
    "$abcdefghijklmnop:pellum.test",
    "$abcdefghijklmnoX:pellum.test",
    "$uniquePrefix0123456:pellum.test",
    "$short:pellum.test",
};

class DraftRequestTest : public ::testing::Test
{
protected:
    // Builds the request that withIds is run on. The index 3, the note and the unlisted pair are
    // there to be found unchanged afterwards, and the closing 0 is the starting count of completed
    // ids.
    DraftRequest requestOf(Json fields, std::vector<std::string> ids) const
    {
        return DraftRequest{3, listings, std::nullopt, std::move(ids), std::move(fields), "a note", {{"Kind", "Loft"}}, 0};
    }

    test::DraftingEnvironment workspace;
    // Must stay declared above keys, whose initializer reads it: members are initialized in the
    // order of their declaration.
    collection::Collection listings = test::everyKindCollection();
    //! The collection key "listings" and a second, "repairs", that has a field keyed "note".
    CollectionKeys keys{
        {"listings", listings},
        {"repairs", test::collectionOf("repairs", "Repairs", {{"text", "Job"}, {"text", "Note"}, {"date", "Due"}}, 0)},
    };
};

struct Repair
{
    Json arguments;
    std::vector<std::string> notes;
};

} // namespace draft_request_test

using namespace draft_request_test;

// An exact match, after trimming, wins at any length. Otherwise the id must have at least 16
// characters and start exactly one known id. An ambiguous or unknown id gives nullopt instead of a
// guess, because a wrong message would be worse than none.
TEST_F(DraftRequestTest, AnIdIsCompletedOnlyFromAUniquePrefixOfSixteenCharacters)
{
    struct Case
    {
        const char* what;
        std::string id;
        std::optional<std::string> expected;
    };
    // The rows on either side of each limit belong together: 15 and 16 characters of the same id,
    // then 16 and 17 characters of the two ids that look alike. Changing an id in kKnown shifts
    // these counts.
    const Case cases[] = {
        {"known as sent", "$short:pellum.test", "$short:pellum.test"},
        {"blanks around a known id", "  $short:pellum.test\t", "$short:pellum.test"},
        {"16 characters, one match", "$uniquePrefix012", "$uniquePrefix0123456:pellum.test"},
        {"cut before the colon", "$uniquePrefix0123456", "$uniquePrefix0123456:pellum.test"},
        {"15 characters never", "$uniquePrefix01", std::nullopt},
        {"16 characters, two matches", "$abcdefghijklmno", std::nullopt},
        {"17 characters tell the two apart", "$abcdefghijklmnoX", "$abcdefghijklmnoX:pellum.test"},
        {"no dollar sign", "uniquePrefix0123456", std::nullopt},
        {"matches nothing", "$zzzzzzzzzzzzzzzzzz", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DraftRequest::_resolveId(kKnown, c.id), c.expected) << c.what;
}

// Which values are completed depends on the kind of the schema field, not on how the text looks.
// The same short id appears under a text field, a file field, contact fields and a key the
// collection lacks.
TEST_F(DraftRequestTest, WithIdsCompletesMessageIdsFilesAndContactsAndCountsTheChanges)
{
    // The title and unknown_key stay as sent although their ids could be completed. In photos, the
    // number 7 and the id that matches nothing keep their places, so the list neither shrinks nor
    // shifts. In landlord, the sender is completed while other_person beside it is not.
    const Json fields = Json::parse(R"({
        "title": "$uniquePrefix0123456",
        "photos": [" $short:pellum.test", "$uniquePrefix012", 7, "$nothing-known-here-at-all"],
        "landlord": {"sender": "$uniquePrefix012", "other_person": "$uniquePrefix012", "name": "Anna"},
        "viewers": [{"mention": "$short:pellum.test "}, "Ben", {"card": 5}],
        "unknown_key": "$uniquePrefix012"
    })");
    // One id to complete, one already whole and one that matches nothing. The last must survive as
    // sent, since dropping it would hide the model's mistake from later steps.
    const DraftRequest request = requestOf(fields, {"$uniquePrefix012", "$short:pellum.test", "$nope"});
    const DraftRequest completed = request.withIds(kKnown);

    // The order of the ids is kept, with the completed id in the place of its short form.
    EXPECT_EQ(completed.messageIds,
              (std::vector<std::string>{"$uniquePrefix0123456:pellum.test", "$short:pellum.test", "$nope"}));
    EXPECT_EQ(completed.fields, Json::parse(R"({
        "title": "$uniquePrefix0123456",
        "photos": ["$short:pellum.test", "$uniquePrefix0123456:pellum.test", 7, "$nothing-known-here-at-all"],
        "landlord": {"sender": "$uniquePrefix0123456:pellum.test", "other_person": "$uniquePrefix012", "name": "Anna"},
        "viewers": [{"mention": "$short:pellum.test"}, "Ben", {"card": 5}],
        "unknown_key": "$uniquePrefix012"
    })"));
    // Trimming counts as a change too: " $short:pellum.test" among the photos and the mention with
    // a blank at its end are two of the five. The message id that was already whole adds nothing.
    EXPECT_EQ(completed.completed, 5) << "two photos, the sender, the mention and one message id";
    // From here on, what withIds has no business changing.
    EXPECT_EQ(completed.index, 3);
    EXPECT_EQ(completed.note, std::optional<std::string>("a note"));
    EXPECT_EQ(completed.unlisted, (std::vector<UnlistedPair>{{"Kind", "Loft"}}));
    EXPECT_FALSE(completed.existing);
    EXPECT_EQ(request.completed, 0) << "the original is unchanged";
    EXPECT_EQ(request.fields, fields);
}

// Covers values whose shape differs from the usual one for their field: text where a contact
// object could stand, one text where a list of files could stand, and one object where several
// contacts could stand.
TEST_F(DraftRequestTest, AContactGivenAsTextAndALoneFileTextAreHandledByKind)
{
    // The message ids are empty, so the count at the end comes from the fields alone.
    const DraftRequest completed =
        requestOf(Json::parse(R"({"landlord": "$uniquePrefix012", "photos": "$uniquePrefix012", "viewers": {"sender": "$uniquePrefix012"}})"),
                  {})
            .withIds(kKnown);
    EXPECT_EQ(completed.fields["landlord"], "$uniquePrefix012") << "a contact as plain text stays";
    // A single text is completed in place and stays a text; it is not wrapped in a list.
    EXPECT_EQ(completed.fields["photos"], "$uniquePrefix0123456:pellum.test");
    EXPECT_EQ(completed.fields["viewers"], Json::parse(R"({"sender": "$uniquePrefix0123456:pellum.test"})"))
        << "one contact value given for several contacts";
    EXPECT_EQ(completed.completed, 2);
}

// Each row gives the arguments as a model might send them, the repaired form and the notes in
// their expected order. The repair moves parts that sit at the wrong level, and where the right
// place is already taken, the value there wins.
TEST_F(DraftRequestTest, TheRepairPutsMisplacedPartsBack)
{
    struct Case
    {
        const char* what;
        const char* arguments;
        const char* expected;
        std::vector<std::string> notes;
    };
    // A note is reported even when the moved value is dropped, because its place was taken. In the
    // row for set, r1 loses its outer title to "Kept" and r2 has its title moved, and both count,
    // giving "on 2 records". Notes about fields come as note, unlisted, message_ids, whatever
    // order the input has. Collections missing from keys, such as "unknown", are left alone, and
    // so is a note in "repairs", which has a field of that key.
    const Case cases[] = {
        {"a collection at the top goes under records, after what is there",
         R"({"listings": [{"message_ids": ["$b"], "fields": {"title": "B"}}],
             "records": {"listings": [{"message_ids": ["$a"], "fields": {"title": "A"}}]}})",
         R"({"records": {"listings": [{"message_ids": ["$a"], "fields": {"title": "A"}},
                                      {"message_ids": ["$b"], "fields": {"title": "B"}}]}})",
         {"`listings` moved inside `records`"}},
        {"items with a record_uid go under updates",
         R"({"listings": [{"record_uid": "r1", "message_ids": ["$a"], "set": {"title": "A"}}]})",
         R"({"updates": {"listings": [{"record_uid": "r1", "message_ids": ["$a"], "set": {"title": "A"}}]}})",
         {"`listings` moved inside `updates`"}},
        {"a container that is not an object starts empty",
         R"({"records": 5, "listings": []})", R"({"records": {"listings": []}})",
         {"`listings` moved inside `records`"}},
        {"a value beside one already there is dropped",
         R"({"listings": {"x": 1}, "records": {"listings": [{"fields": {}}]}})",
         R"({"records": {"listings": [{"fields": {}}]}})", {"`listings` moved inside `records`"}},
        {"note, unlisted and message_ids come out of fields",
         R"({"records": {"listings": [{"fields": {"title": "A", "note": "n", "message_ids": ["$a"], "unlisted": []}}]}})",
         R"({"records": {"listings": [{"fields": {"title": "A"}, "note": "n", "unlisted": [], "message_ids": ["$a"]}]}})",
         {"moved `note` out of `fields` on 1 record", "moved `unlisted` out of `fields` on 1 record",
          "moved `message_ids` out of `fields` on 1 record"}},
        {"a note already beside fields stays and the inner copy goes",
         R"({"records": {"listings": [{"fields": {"title": "A", "note": "inner"}, "note": "outer"}]}})",
         R"({"records": {"listings": [{"fields": {"title": "A"}, "note": "outer"}]}})",
         {"moved `note` out of `fields` on 1 record"}},
        {"a field keyed note stays inside fields",
         R"({"records": {"repairs": [{"fields": {"job": "Tap", "note": "leaks"}}]}})",
         R"({"records": {"repairs": [{"fields": {"job": "Tap", "note": "leaks"}}]}})", {}},
        {"values beside set move into it unless set has them",
         R"({"updates": {"listings": [{"record_uid": "r1", "rent": {"amount": 900, "currency": "EUR"}, "title": "Top",
              "set": {"title": "Kept"}, "message_ids": []},
                                      {"record_uid": "r2", "title": "Other", "set": {}}]}})",
         R"({"updates": {"listings": [{"record_uid": "r1", "set": {"title": "Kept", "rent": {"amount": 900, "currency": "EUR"}},
              "message_ids": []},
                                      {"record_uid": "r2", "set": {"title": "Other"}}]}})",
         {"moved `rent` into `set` on 1 record", "moved `title` into `set` on 2 records"}},
        {"an item without an object inside is left as it is",
         R"({"records": {"listings": [{"title": "A", "fields": "x"}, 4], "unknown": [{"fields": {"note": "n"}}]}})",
         R"({"records": {"listings": [{"title": "A", "fields": "x"}, 4], "unknown": [{"fields": {"note": "n"}}]}})", {}},
        {"nothing to repair",
         R"({"records": {"listings": [{"message_ids": ["$a"], "fields": {"title": "A"}, "note": "n"}]},
             "updates": {"repairs": [{"record_uid": "r9", "message_ids": [], "set": {"due": "2026-03-01"}}]}})",
         R"({"records": {"listings": [{"message_ids": ["$a"], "fields": {"title": "A"}, "note": "n"}]},
             "updates": {"repairs": [{"record_uid": "r9", "message_ids": [], "set": {"due": "2026-03-01"}}]}})",
         {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        // The notes arrive through the callback while the repair runs, so the list is complete
        // once the call returns.
        const Json repaired = repairDraftArguments(Json::parse(c.arguments), keys,
                                                   [&notes](const std::string& note) { notes.push_back(note); });
        // The repaired document is printed on failure, since the row's title alone would not show
        // which part went wrong.
        EXPECT_EQ(repaired, Json::parse(c.expected)) << c.what << "\n" << repaired.dump();
        EXPECT_EQ(notes, c.notes) << c.what;
    }
}

// Two repairs build on each other here: the collection goes under records first, and then the note
// is taken out of its item's fields. The notes must come in that same order.
TEST_F(DraftRequestTest, TheRepairOfTheExampleAndItsKeyOrder)
{
    std::vector<std::string> notes;
    const Json repaired = repairDraftArguments(
        Json::parse(R"({"listings": [{"message_ids": ["$a"], "fields": {"title": "Flat", "note": "guessed the rent"}}]})"),
        keys, [&notes](const std::string& note) { notes.push_back(note); });
    // Compares the dumped text and not the parsed value, which pins the order of the keys:
    // message_ids, fields, then the note put after them.
    EXPECT_EQ(repaired.dump(),
              R"({"records":{"listings":[{"message_ids":["$a"],"fields":{"title":"Flat"},"note":"guessed the rent"}]}})");
    EXPECT_EQ(notes, (std::vector<std::string>{"`listings` moved inside `records`", "moved `note` out of `fields` on 1 record"}));
}

// The readers skip what does not fit instead of failing, because a model may send any shape. No
// fixture is needed, as they work on the JSON alone.
TEST(ModelJson, ReadersTakeOnlyWhatFits)
{
    using model_json::entries;
    using model_json::messageIdTexts;
    using model_json::objectList;
    using model_json::textForm;
    using model_json::unlistedPairs;
    // Of six entries two remain: blanks around an id are trimmed, while empty or blank texts, the
    // number and the null are left out.
    EXPECT_EQ(messageIdTexts(Json::parse(R"([" $a ", "", "  ", 5, "$b", null])")), (std::vector<std::string>{"$a", "$b"}));
    // A lone text is not taken for a list of one.
    EXPECT_TRUE(messageIdTexts(Json("$a")).empty());
    // The empty object is still an object and stays in the result.
    EXPECT_EQ(objectList(Json::parse(R"([{"a":1}, 2, "x", {}])")), (std::vector<Json>{Json::parse(R"({"a":1})"), Json::object()}));
    EXPECT_TRUE(objectList(Json::parse(R"({"a":1})")).empty());
    const auto read = entries(Json::parse(R"({"b": 1, "a": [2]})"));
    // Stops the test here, since the lines below read through the optional and index into it.
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    // The entries come in the order they were written, b before a, not sorted.
    EXPECT_EQ((*read)[0].first, "b");
    EXPECT_EQ((*read)[1].second, Json::parse("[2]"));
    EXPECT_FALSE(entries(Json::array()));
    EXPECT_EQ(textForm(Json(5)), "5");
    EXPECT_EQ(textForm(Json(2.5)), "2.5");
    EXPECT_EQ(textForm(Json(true)), "true");
    // A text comes back without the quotes that a JSON dump would put around it.
    EXPECT_EQ(textForm(Json("x")), "x");
    // A pair needs a field name that is not empty, but its value may be missing and then reads as
    // empty text. Numbers are turned into text, so 5 and 6 become "5" and "6".
    EXPECT_EQ(unlistedPairs(Json::parse(R"([{"field": "Kind", "value": "Loft"}, {"field": "Stage"}, {"value": "x"},
                                            {"field": "", "value": "y"}, {"field": 5, "value": 6}, "text"])")),
              (std::vector<UnlistedPair>{{"Kind", "Loft"}, {"Stage", ""}, {"5", "6"}}));
    EXPECT_TRUE(unlistedPairs(Json("Kind")).empty());
}

} // namespace pellum::dorvik
