// The drafting schemas of record fields, per kind and per strictSources.

#include "DraftingFixtures.h"

#include "services/collection/models/FieldType.h"
#include "services/dorvik/drafting/DraftFieldSchemas.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {

namespace draft_field_schemas_test {

using collection::Json;

class DraftFieldSchemasTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so each one gets its own environment.
    test::DraftingEnvironment workspace;
};

// A schema without a description reads as an empty string, so searching it for the title sentence
// finds nothing instead of failing on an empty optional.
std::string descriptionOf(const utils::JsonSchema& schema)
{
    return schema.description().value_or("");
}

// Assigning by key means that a second schema under the same key would replace the first, so the
// golden text shows one schema per field key.
Json schemasJson(const DraftFieldSchemas::Schemas& schemas)
{
    Json out = Json::object();
    for (const auto& [key, schema] : schemas)
        out[key] = schema.toJson();
    return out;
}

} // namespace draft_field_schemas_test

using namespace draft_field_schemas_test;

TEST_F(DraftFieldSchemasTest, EveryKindButTeamMembersIsDraftable)
{
    const collection::Collection listings = test::everyKindCollection();
    // Checked first and fatally: if the fixture held fewer fields than there are kinds, the loop
    // would pass without having looked at the missing ones. Only the counts are compared, so a new
    // kind needs a field in the fixture too.
    ASSERT_EQ(listings.fields().size(), collection::kAllFieldTypes.size());
    for (const collection::SchemaFieldPtr& field : listings.fields()) {
        // Both member kinds, single and multiple, are the exception; a kind added later is
        // expected to be draftable unless it is named here.
        const bool member = field->type() == collection::FieldType::person
                            || field->type() == collection::FieldType::multiPerson;
        EXPECT_EQ(DraftFieldSchemas::isDraftable(*field), !member) << field->key().toStdString();
    }
}

TEST_F(DraftFieldSchemasTest, ACollectionOfPersonFieldsOnlyHasNothingToDraft)
{
    // The trailing 0 makes Owner the title field. Being the title does not make a person field
    // draftable, so the result is still empty.
    const auto team = test::collectionOf("team", "Team", {{"person", "Owner"}, {"multi_person", "Helpers"}}, 0);
    EXPECT_TRUE(DraftFieldSchemas::forCollection(team, true).empty());
}

TEST_F(DraftFieldSchemasTest, ForCollectionKeepsSchemaOrderAndMarksOnlyTheTitle)
{
    const collection::Collection listings = test::everyKindCollection();
    // The schemas come as a sequence of key and schema pairs, not a map, which is why order can be
    // tested and entries read by index.
    const DraftFieldSchemas::Schemas schemas = DraftFieldSchemas::forCollection(listings, true);
    std::vector<std::string> keys;
    for (const auto& [key, schema] : schemas)
        keys.push_back(key);
    // Comparing whole vectors checks order and absence together: the twelve draftable fields keep
    // their places and the team member fields are left out without a gap.
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "rooms", "rent", "furnished", "kind", "extras", "stage",
                                              "available_from", "address", "photos", "landlord", "viewers"}));
    // The leading blank belongs to the sentence because it is appended straight to the field's own
    // description.
    const std::string sentence = " This is the record's title and must always be set.";
    EXPECT_EQ(descriptionOf(schemas[0].second), "The listing's headline" + sentence);
    // Starts at 1 because entry 0 is the title, the one field that should carry the sentence.
    for (std::size_t i = 1; i < schemas.size(); ++i)
        EXPECT_EQ(descriptionOf(schemas[i].second).find(sentence), std::string::npos) << keys[i];

    // No title index is given here, so the first field must not be taken for the title by default.
    const auto untitled = test::collectionOf("notes", "Notes", {{"text", "Body"}, {"number", "Count"}});
    for (const auto& [key, schema] : DraftFieldSchemas::forCollection(untitled, true))
        EXPECT_EQ(descriptionOf(schema).find(sentence), std::string::npos) << key;
}

TEST_F(DraftFieldSchemasTest, TheTitleFieldKeepsItsKindsSchemaAndGainsOneSentence)
{
    // A number serves as the title, which shows that the extra sentence does not depend on the
    // field being text.
    const auto rooms = test::collectionOf("flats", "Flats", {{"number", "Rooms"}}, 0);
    const collection::SchemaField& field = *rooms.fields()[0];
    Json plain = field.toJsonSchema().toJson();
    // The third argument marks the field as the title; the calls that leave it out get the schema
    // without the sentence.
    Json titled = DraftFieldSchemas::forField(field, true, true).toJson();
    EXPECT_EQ(titled["description"], plain["description"].get<std::string>()
                                         + " This is the record's title and must always be set.");
    // With the descriptions already compared, removing them from both sides leaves the type and
    // the constraints, which the title flag must not touch.
    titled.erase("description");
    plain.erase("description");
    EXPECT_EQ(titled, plain);
}

TEST_F(DraftFieldSchemasTest, TheOwnKindsOfferTheirModelFacingSchema)
{
    const collection::Collection listings = test::everyKindCollection();
    // These kinds pass their own schema through unchanged whatever strictSources says. The
    // address, photos, landlord and viewers fields are left out because drafting builds its own
    // schema for locations, files and contacts.
    for (const char* key : {"rooms", "rent", "furnished", "kind", "extras", "stage", "available_from"}) {
        const collection::SchemaField& field = *test::fieldNamed(listings, key);
        EXPECT_EQ(DraftFieldSchemas::forField(field, true).toJson(), field.toJsonSchema().toJson()) << key;
        EXPECT_EQ(DraftFieldSchemas::forField(field, false).toJson(), field.toJsonSchema().toJson()) << key;
    }
}

TEST_F(DraftFieldSchemasTest, ALocationIsTheTagsCoordinatesOnly)
{
    const auto place = test::collectionOf("sites", "Sites", {{"location", "Site", nullptr, "Where the work is"}});
    // The field's description comes first, joined to the fixed instruction by one blank. Both
    // coordinates are required and other properties are refused, so an object with lat alone, or
    // one with a place name added, does not fit the schema.
    EXPECT_EQ(DraftFieldSchemas::forField(*place.fields()[0], true).toJson(), Json::parse(R"({
        "type": "object",
        "description": "Where the work is Fill this only from a <location> tag in one of this record's messages: copy its lat and lng exactly, and include that message in message_ids. A place name, however precise, is not a location — if the chat only names the place, leave this out.",
        "required": ["lat", "lng"],
        "properties": {
            "lat": {"type": "number", "description": "Latitude, as the tag gives it."},
            "lng": {"type": "number", "description": "Longitude, as the tag gives it."}},
        "additionalProperties": false})"));
}

TEST_F(DraftFieldSchemasTest, AFileFieldNamesTheKindsItTakesAndHowMany)
{
    // The four fields vary three things: a description or none, one file or several, and the file
    // type. Contract has a description and the others fall back to their label.
    const auto files = test::collectionOf(
        "docs", "Docs",
        {{"file", "Contract", Json::parse(R"({"fileType":"document","multiple":false})"), "The signed contract."},
         {"file", "Anything", Json::parse(R"({"fileType":"other","multiple":true})")},
         {"file", "Clips", Json::parse(R"({"fileType":"video","multiple":true})")},
         {"file", "Notes", Json::parse(R"({"fileType":"audio","multiple":false})")}});
    // Begins with the full stop that closes the "Takes" sentence, since ", one file only" may or
    // may not stand before it.
    const std::string tail = ". Give the `id` of each <chat_message> holding a file for it; the message must be one of this record's.";
    // Contract, a document with multiple false, becomes "Takes PDFs" plus ", one file only";
    // Clips, a video with multiple true, becomes "Takes videos" with no limit. The type "other"
    // spells out all four kinds of file.
    const std::string expected[] = {
        "The signed contract. Takes PDFs, one file only" + tail,
        "Anything Takes images, videos, audio and PDFs" + tail,
        "Clips Takes videos" + tail,
        "Notes Takes audio, one file only" + tail,
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Json schema = DraftFieldSchemas::forField(*files.fields()[i], true).toJson();
        // A field for one file is an array of message ids as well, so drafts have one shape; the
        // limit is looked for in the description.
        EXPECT_EQ(schema["type"], "array");
        EXPECT_EQ(schema["items"], Json::parse(R"({"type":"string"})"));
        EXPECT_EQ(schema["description"], expected[i]);
    }
}

TEST_F(DraftFieldSchemasTest, AContactReferenceDependsOnStrictSources)
{
    const Json strict = DraftFieldSchemas::contactReference(true, "Who lets it").toJson();
    const Json open = DraftFieldSchemas::contactReference(false).toJson();
    std::vector<std::string> strictKeys;
    for (const auto& [key, value] : strict["properties"].items())
        strictKeys.push_back(key);
    std::vector<std::string> openKeys;
    for (const auto& [key, value] : open["properties"].items())
        openKeys.push_back(key);
    // The order of the properties counts here, with the ways to point at a person before the
    // written name, phone and email. Dropping strictSources removes other_person and leaves the
    // rest in place.
    EXPECT_EQ(strictKeys, (std::vector<std::string>{"sender", "mention", "card", "other_person", "name", "phone", "email"}));
    EXPECT_EQ(openKeys, (std::vector<std::string>{"sender", "mention", "card", "name", "phone", "email"}));
    // Nothing is required because a single way of naming the person, such as sender alone, is
    // enough.
    EXPECT_FALSE(strict.contains("required"));
    EXPECT_EQ(strict["additionalProperties"], false);
    EXPECT_EQ(strict["description"],
              "Who lets it Say who this is; code finds or adds the contact. Read what this field holds first. `sender` "
              "when the person wrote one of this record's messages, `mention` when a <mention> in one tags them, `card` "
              "when a <contact_card> holds them, `other_person` when they are the one a one-to-one chat is with; "
              "otherwise their `name` with the `phone` or `email` the chat writes beside them. Send the person even "
              "when only a name is known. A phone or email you write must appear in this record's chat.");
    const std::string openText = open["description"];
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(openText.rfind("Say who this is", 0), 0u) << "no description, no leading blank";
    EXPECT_EQ(openText.find("other_person"), std::string::npos);
    // In strict mode a written phone or email must appear in the chat; without it, text typed by
    // the user counts as a source too.
    const std::string ending = "in this record's chat or in what the user typed.";
    EXPECT_EQ(openText.substr(openText.size() - ending.size()), ending);
}

TEST_F(DraftFieldSchemasTest, SeveralContactsCarryTheFieldsDescriptionOnTheArrayOnly)
{
    const collection::Collection listings = test::everyKindCollection();
    const Json viewers = DraftFieldSchemas::forField(*test::fieldNamed(listings, "viewers"), false).toJson();
    EXPECT_EQ(viewers["type"], "array");
    // Viewers has no description of its own, so its label leads. The items are compared with a
    // reference built without a description, which keeps the field's text from being repeated for
    // each person.
    EXPECT_EQ(viewers["description"], "Viewers One entry per person.");
    EXPECT_EQ(viewers["items"], DraftFieldSchemas::contactReference(false).toJson());
    // A single contact has no array around it, so the description goes on the reference itself.
    const Json landlord = DraftFieldSchemas::forField(*test::fieldNamed(listings, "landlord"), true).toJson();
    EXPECT_EQ(landlord, DraftFieldSchemas::contactReference(true, "Who lets it").toJson());
}

TEST_F(DraftFieldSchemasTest, TheSchemasOfEveryKindReadAsAGoldenFile)
{
    const collection::Collection listings = test::everyKindCollection();
    Json both = Json::object();
    // Both modes go into one text, so a change of wording or structure in either shows up as a
    // difference from the golden file.
    both["strictSources"] = schemasJson(DraftFieldSchemas::forCollection(listings, true));
    both["typedSources"] = schemasJson(DraftFieldSchemas::forCollection(listings, false));
    test::expectGoldenText("draft_field_schemas.json", both.dump(2));
}

} // namespace pellum::dorvik
