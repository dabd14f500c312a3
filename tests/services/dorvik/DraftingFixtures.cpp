/*
 * Builds the in-memory workspace, collections, records and tool that drafting tests work on, and
 * compares text with golden files. Collections are described by short field specs, turned into
 * JSON and read back through SchemaField::fromJson, so tests get fields made by the real parser. A
 * field's position decides its uid, and the title is found again through that same uid. The tool
 * builder takes such a collection, derives the field schemas from it and wraps them in the nested
 * shape of a draft_records call. The organisation "org-1" is repeated in the environment,
 * collections and records and has to stay the same in all three.
 */
#include "DraftingFixtures.h"

#include "DorvikFixtures.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/dorvik/drafting/DraftFieldSchemas.h"
#include "services/user/models/OrganisationUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pellum::dorvik::test {

using collection::Json;

namespace drafting_fixtures_local {

// A fixed directory that holds no state: the list is built anew on each call, and a lookup walks
// that list, so both methods give the same two entries. An unknown uid yields nullopt.
class TwoContacts final : public collection::ContactsLookup
{
public:
    std::optional<collection::ContactEntry> contactByUid(const QString& uid) const override
    {
        // The loop keeps the temporary vector alive until it ends, and the result is a copy of the
        // entry, so nothing returned points into the vector.
        for (const collection::ContactEntry& contact : contacts()) {
            if (contact.uid == uid)
                return contact;
        }
        return std::nullopt;
    }
    std::vector<collection::ContactEntry> contacts() const override
    {
        return {{QStringLiteral("c1"), QStringLiteral("Anna"), QStringLiteral("Anna"), {}},
                {QStringLiteral("c2"), QStringLiteral("Ben"), QStringLiteral("Ben"), {}}};
    }
};

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace drafting_fixtures_local

// The environment is filled in while still a local, mutable object and then moved behind a pointer
// to const, so tests that share it cannot alter it for each other. The lambdas capture nothing and
// therefore depend on no other object's lifetime.
DraftingEnvironment::DraftingEnvironment()
{
    collection::CollectionEnvironment env;
    env.currentOrganisation = [] { return QStringLiteral("org-1"); };
    // With no members at all, the person kinds have nobody in this workspace to refer to.
    env.members = [] { return std::vector<user::OrganisationUser>{}; };
    env.contacts = std::make_shared<drafting_fixtures_local::TwoContacts>();
    env.countryCode = [] { return QStringLiteral("US"); };
    m_environment = std::make_shared<const collection::CollectionEnvironment>(std::move(env));
}

// Each spec becomes the JSON form of a stored field. With uid "listings", the third spec gets uid
// "listings-f2" and index 2; a titleIndex of 0 makes "listings-f0" the primary field. Without a
// titleIndex, primaryFieldUid is left unset.
collection::Collection collectionOf(const std::string& uid, const std::string& name, const std::vector<FieldSpec>& fields,
                                    std::optional<int> titleIndex)
{
    // One cache is handed to every field of this collection, and it ends with the call, so nothing
    // held in it carries over to the next collection.
    collection::FieldKeyCache keys;
    collection::Collection::Make make;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Json json = Json::object();
        json["uid"] = uid + "-f" + std::to_string(i);
        json["collection"] = uid;
        json["index"] = static_cast<int>(i);
        json["name"] = fields[i].name;
        json["type"] = fields[i].type;
        // A null config leaves the key out entirely, whereas a missing description is written as
        // an explicit null.
        if (!fields[i].config.is_null())
            json["config"] = fields[i].config;
        json["description"] = fields[i].description ? Json(*fields[i].description) : Json(nullptr);
        json["created_at"] = "2026-01-05T09:00:00.000Z";
        make.fields.push_back(collection::SchemaField::fromJson(json, keys));
    }
    make.uid = drafting_fixtures_local::q(uid);
    make.name = drafting_fixtures_local::q(name);
    make.organisation = QStringLiteral("org-1");
    // The same moment as the fields' created_at: 1767603600000 milliseconds after the epoch is
    // 2026-01-05 09:00:00 UTC. Change both together.
    make.createdAt = utils::Instant(std::chrono::milliseconds(1767603600000));
    // The uid is put together from the number alone and must follow the pattern used in the loop.
    // titleIndex therefore has to be a valid position in fields.
    if (titleIndex)
        make.primaryFieldUid = drafting_fixtures_local::q(uid + "-f" + std::to_string(*titleIndex));
    return collection::Collection::make(std::move(make));
}

collection::Collection everyKindCollection()
{
    // The option uids differ from their labels and values ("o-flat" against "Flat"), so a test can
    // tell which of them a piece of code used.
    const Json options = Json::parse(R"({"options":[{"uid":"o-flat","label":"Flat","value":"Flat"},
        {"uid":"o-house","label":"House","value":"House"}]})");
    const Json stages = Json::parse(R"({"options":[{"uid":"s-open","label":"Open","value":"Open"},
        {"uid":"s-let","label":"Let","value":"Let"}]})");
    const Json extras = Json::parse(R"({"options":[{"uid":"x-balcony","label":"Balcony","value":"Balcony"},
        {"uid":"x-garden","label":"Garden","value":"Garden"}]})");
    // The order matters: positions become uids, so inserting a kind in the middle renumbers those
    // after it, and the final 0 picks Title as the primary field. Names matter too, since tests
    // look fields up by keys such as "available_from" for "Available from".
    return collectionOf("listings", "Listings",
                        {{"text", "Title", nullptr, "The listing's headline"},
                         {"number", "Rooms", nullptr, std::nullopt},
                         {"price", "Rent", Json::parse(R"({"prefix":"EUR"})"), "Monthly rent"},
                         {"boolean", "Furnished", nullptr, std::nullopt},
                         {"select", "Kind", options, std::nullopt},
                         {"multi_select", "Extras", extras, std::nullopt},
                         {"status", "Stage", stages, std::nullopt},
                         {"date", "Available from", nullptr, "The first day it can be let"},
                         {"location", "Address", nullptr, std::nullopt},
                         {"file", "Photos", Json::parse(R"({"fileType":"image","multiple":true})"), std::nullopt},
                         {"contact", "Landlord", nullptr, "Who lets it"},
                         {"multi_contact", "Viewers", nullptr, std::nullopt},
                         {"person", "Agent", nullptr, std::nullopt},
                         {"multi_person", "Team", nullptr, std::nullopt}},
                        0);
}

collection::SchemaFieldPtr fieldNamed(const collection::Collection& collection, const std::string& key)
{
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (field->key() == drafting_fixtures_local::q(key))
            return field;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with a null
    // pointer and has to check it before use.
    ADD_FAILURE() << "no field " << key;
    return nullptr;
}

collection::Record recordOf(const std::string& collectionUid, const std::string& uid,
                            std::vector<collection::FieldValuePtr> values)
{
    collection::Record::Make make;
    make.collection = drafting_fixtures_local::q(collectionUid);
    make.uid = drafting_fixtures_local::q(uid);
    make.organisationId = QStringLiteral("org-1");
    make.values = std::move(values);
    return collection::Record::make(std::move(make));
}

// Like the other value builders, this ties the value to its field and record through
// FieldValue::fresh. The field's kind is not compared with the value class here, so the caller
// picks a matching field.
collection::FieldValuePtr textValue(const collection::SchemaFieldPtr& field, const std::string& entity, const std::string& text)
{
    return std::make_shared<collection::TextFieldValue>(collection::FieldValue::fresh(field, drafting_fixtures_local::q(entity)),
                                                        drafting_fixtures_local::q(text));
}

collection::FieldValuePtr numberValue(const collection::SchemaFieldPtr& field, const std::string& entity, double number,
                                      std::optional<std::string> unit)
{
    // Stays nullopt when no unit is given, which keeps "no unit" distinct from a unit with an
    // empty name.
    std::optional<QString> unitId;
    if (unit)
        unitId = drafting_fixtures_local::q(*unit);
    return std::make_shared<collection::NumberFieldValue>(
        collection::FieldValue::fresh(field, drafting_fixtures_local::q(entity)), number, unitId);
}

collection::FieldValuePtr priceValue(const collection::SchemaFieldPtr& field, const std::string& entity, double amount,
                                     const std::string& currency)
{
    return std::make_shared<collection::PriceValue>(collection::FieldValue::fresh(field, drafting_fixtures_local::q(entity)),
                                                    amount, drafting_fixtures_local::q(currency));
}

collection::FieldValuePtr contactValue(const collection::SchemaFieldPtr& field, const std::string& entity, const std::string& uid)
{
    return std::make_shared<collection::ContactValue>(collection::FieldValue::fresh(field, drafting_fixtures_local::q(entity)),
                                                      drafting_fixtures_local::q(uid));
}

// Returns void because ASSERT_TRUE needs it. A missing golden ends only this helper; the calling
// test runs on, already marked as failed.
void expectGoldenText(const std::string& name, const std::string& actual)
{
    const std::string path = std::string(PELLUM_DORVIK_GOLDEN_DIR) + "/" + name;
    const char* update = std::getenv("PELLUM_UPDATE_GOLDENS");
    // The null test must come first, since a std::string cannot be built from a null pointer. Only
    // the exact value "1" switches to rewriting; in that mode nothing is compared.
    if (update && std::string(update) == "1") {
        // The temporary stream is closed at the end of the statement. The added line break matches
        // the comparison below: for the text "abc" the file holds "abc" and one line break, and a
        // file without that break differs.
        std::ofstream(path) << actual << "\n";
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing golden " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual + "\n") << "golden " << name << " differs";
}

namespace drafting_fixtures_tool {

using utils::JsonParameterType;
using utils::JsonSchema;

JsonSchema text(const char* description, bool required = false)
{
    return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(description).withRequired(required));
}

//! The record list of one collection as draft_records offers it with typed fields.
JsonSchema recordList(const collection::Collection& collection, bool strictSources)
{
    DraftFieldSchemas::Schemas fields = DraftFieldSchemas::forCollection(collection, strictSources);
    // May be null for a collection without a primary field; the loop then marks nothing as
    // required.
    const collection::SchemaFieldPtr title = collection.primaryField();
    // Taken by reference because the title's schema is replaced inside the map. This has to happen
    // before the map is moved into the record schema below.
    for (auto& [key, schema] : fields) {
        if (title && key == title->key().toStdString())
            schema = schema.copyWith(std::nullopt, true);
    }
    // The message ids and the fields object are marked as required, while the note keeps the
    // helper's default of optional.
    const JsonSchema record(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({
            {"message_ids", JsonSchema::array(JsonSchema(JsonParameterType::String),
                                              JsonSchema::ArrayFields().withRequired().withDescription(
                                                  "The `id` of every <chat_message> about this record: where it starts, "
                                                  "replies, confirmations, changes and its files. Each copied exactly as "
                                                  "shown, including everything after the colon."))},
            {"fields", JsonSchema(JsonParameterType::Object, JsonSchema::Fields()
                                                                 .withRequired()
                                                                 .withDescription("The record's values, by field.")
                                                                 .withProperties(std::move(fields)))},
            {"note", text("Optional. An assumption you made, in one line.")},
        }));
    return JsonSchema::array(record, JsonSchema::ArrayFields().withDescription("New " + collection.name().toStdString() + " records."));
}

} // namespace drafting_fixtures_tool

// Nests the schema as records, then the given key, then an array of records. For key "listings",
// arguments are read as arguments["records"]["listings"][0]["fields"].
DorvikLlmTool draftRecordsShapedTool(const collection::Collection& collection, const std::string& key)
{
    using namespace drafting_fixtures_tool;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"records", JsonSchema(JsonParameterType::Object,
                               JsonSchema::Fields()
                                   .withDescription("New records, under their collection.")
                                   .withProperties({{key, recordList(collection, true)}}))},
    };
    // Asks for strict even though the note is optional. That combination lets a test check what a
    // provider does with the flag when the schema does not allow it.
    options.strict = true;
    return DorvikLlmTool("draft_records", "Draft records from the chat: new ones under `records`, grouped by collection.",
                         test::namedTool("x").handler(), std::move(options));
}

} // namespace pellum::dorvik::test
