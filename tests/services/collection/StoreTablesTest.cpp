// The collection and schema-field tables, and the local repository's own reads.

#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"
#include "tests/services/collection/StoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

// Checks how collections, their schema fields and the view preferences of a workspace are stored
// and read back. Some tests write through the fixture or the repository and inspect the raw
// columns with SQL; others put text into the tables by hand and see how a read copes. Reads differ
// in strictness: unknown setting values become defaults and unreadable view preferences become an
// empty list, while malformed field or media JSON makes the read fail. The last tests cover the
// repository object itself, which a wipe drops and a later use otherwise finds again.
class StoreTablesTest : public CollectionStoreTest
{
protected:
    // The word NULL marks a column without a value and so tells it from "{}", the text of an empty
    // object. The raw text is returned, so the order of JSON members counts in comparisons.
    std::string storedConfig(const QString& fieldUid)
    {
        const Value v = scalar("SELECT config FROM collection_schema_fields WHERE uid = ?", {Value(fieldUid)});
        return v.isNull() ? "NULL" : v.toText();
    }
    void insertFieldRow(const QString& uid, const QString& collection, int index, const QString& name,
                        const QString& type, Value config)
    {
        // Goes past the schema-field classes, so a test can store kinds and configurations that
        // they would not write. index is an SQL keyword and needs its quotes. The fixed created_at
        // is 2023-11-14T22:13:20 UTC, which the test for unknown kinds expects to find.
        query("INSERT INTO collection_schema_fields (uid, collection, \"index\", name, type, config, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, 1700000000)",
              {Value(uid), Value(collection), Value(index), Value(name), Value(type), std::move(config)});
    }
};

// Each expected text belongs to the field at the same position. Settings without a value are left
// out, as category and color are for option o2, but hasUnit is written even when false. unique
// appears just when it is true, after the other members.
TEST_F(StoreTablesTest, EveryKindStoresItsConfigurationWithUniqueLast)
{
    const Collection c = makeCollection("c1", "org-1", everyKindOfField("c1"));
    storeCollection(c);
    const std::vector<std::string> expected{
        R"({"format":"mail:","prefix":"<","suffix":">","unique":true})",
        R"({"hasUnit":true,"unitType":"weight","defaultUnit":{"id":"kg","label":"Kilogram"},"prefix":"~","suffix":"kg"})",
        R"({"hasUnit":false,"prefix":"EUR","unique":true})",
        R"({"default":true})",
        R"({"options":[{"uid":"o1","label":"One","value":"one","category":"warm","color":"red"},{"uid":"o2","label":"Two","value":"two"}]})",
        R"({"options":[{"uid":"o1","label":"One","value":"one","category":"warm","color":"red"},{"uid":"o2","label":"Two","value":"two"}]})",
        R"({"options":[{"uid":"o1","label":"One","value":"one","category":"warm","color":"red"},{"uid":"o2","label":"Two","value":"two"}]})",
        R"({"dateType":"datetime"})",
        "NULL",
        R"({"fileType":"image","multiple":true})",
        R"({"unique":true})",
        "NULL",
        "NULL",
        "NULL",
    };
    // Stops the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(c.fields().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(storedConfig(c.fields()[i]->uid()), expected[i]) << storedValue(c.fields()[i]->type()).toStdString();
    EXPECT_EQ(scalar("SELECT type FROM collection_schema_fields WHERE uid = 'c1-f5'").toText(), "multi_select");

    const auto read = await(repo().getEntityTypesByOrg("org-1"));
    ASSERT_EQ(read.size(), 1u);
    // What the stored text leaves out has to come back as the same default, or the collections
    // would differ.
    EXPECT_EQ(read.front(), c);
    for (std::size_t i = 0; i < c.fields().size(); ++i)
        EXPECT_EQ(read.front().fields()[i]->key(), c.fields()[i]->key());
}

// A text field without settings writes "{}", where some other kinds leave the column NULL.
TEST_F(StoreTablesTest, TextFieldWithoutSettingsStoresAnEmptyObject)
{
    Collection c = makeCollection("c1", "org-1", {SchemaField::create(FieldType::text, "c1", 0)});
    storeCollection(c);
    EXPECT_EQ(storedConfig(c.fields()[0]->uid()), "{}");
    const auto fields = await(repo().schemaFields().getByCollection("c1", std::make_shared<FieldKeyCache>()));
    ASSERT_EQ(fields.size(), 1u);
    // The cast is unchecked and relies on the single stored field being a text field.
    const auto& text = static_cast<const TextSchemaField&>(*fields[0]);
    EXPECT_FALSE(text.settings().validation);
    EXPECT_FALSE(text.settings().prefix);
    EXPECT_FALSE(text.settings().suffix);
    EXPECT_FALSE(text.unique());
}

// An empty text, the JSON word null and an empty object all count as no settings. The defaults
// depend on the kind: a date field reads as a plain date, a file field as type other with a single
// file, and the option kinds get an empty list.
TEST_F(StoreTablesTest, EmptyConfigurationTextsReadAsDefaults)
{
    storeCollection(makeCollection("c1", "org-1", {}));
    const std::vector<std::string> kinds{"number", "price", "date", "file", "boolean", "select", "multi_select",
                                         "status", "text", "contact"};
    for (const char* text : {"", "null", "{}"}) {
        SCOPED_TRACE(std::string("config '") + text + "'");
        // Each pass uses the uids f0 to f9 again, so the rows of the pass before have to go first.
        query("DELETE FROM collection_schema_fields");
        // The loop position becomes the field's index, and the read returns fields in index order,
        // so fields[i] has the kind kinds[i]. The unchecked casts below depend on that, and a kind
        // added in the middle of the list would shift them.
        for (std::size_t i = 0; i < kinds.size(); ++i)
            insertFieldRow(QStringLiteral("f%1").arg(i), "c1", int(i), QString::fromStdString(kinds[i]),
                           QString::fromStdString(kinds[i]), Value(text));
        const auto fields = await(repo().schemaFields().getByCollection("c1", nullptr));
        ASSERT_EQ(fields.size(), kinds.size());
        for (const SchemaFieldPtr& f : fields)
            EXPECT_FALSE(f->unique()) << f->name().toStdString();
        const auto& number = static_cast<const NumberSchemaField&>(*fields[0]);
        EXPECT_FALSE(number.settings().hasUnit);
        EXPECT_FALSE(number.settings().defaultUnit);
        EXPECT_FALSE(static_cast<const QuantitySchemaField&>(*fields[1]).settings().hasUnit);
        EXPECT_EQ(static_cast<const DateSchemaField&>(*fields[2]).dateType(), DateType::date);
        EXPECT_EQ(static_cast<const FileSchemaField&>(*fields[3]).fileType(), files::FileType::other);
        EXPECT_FALSE(static_cast<const FileSchemaField&>(*fields[3]).multiple());
        EXPECT_FALSE(static_cast<const BooleanSchemaField&>(*fields[4]).defaultValue());
        // Positions 5, 6 and 7 are select, multi_select and status, which are all read as
        // OptionsSchemaField.
        for (int i : {5, 6, 7})
            EXPECT_TRUE(static_cast<const OptionsSchemaField&>(*fields[i]).options().empty());
    }
}

// In well-formed JSON an unknown value falls back to the default of that setting and the field is
// still read: week becomes date and hologram becomes other. For unique the JSON type counts, so
// the string "true" does not switch it on. A boolean field is not unique even when the stored
// value is a real true.
TEST_F(StoreTablesTest, UnrecognisedSettingsReadAsTheirDefaults)
{
    storeCollection(makeCollection("c1", "org-1", {}));
    insertFieldRow("d", "c1", 0, "d", "date", Value(R"({"dateType":"week"})"));
    insertFieldRow("f", "c1", 1, "f", "file", Value(R"({"fileType":"hologram"})"));
    insertFieldRow("t", "c1", 2, "t", "text", Value(R"({"unique":"true"})"));
    insertFieldRow("b", "c1", 3, "b", "boolean", Value(R"({"unique":true})"));
    const auto fields = await(repo().schemaFields().getByCollection("c1", nullptr));
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(static_cast<const DateSchemaField&>(*fields[0]).dateType(), DateType::date);
    EXPECT_EQ(static_cast<const FileSchemaField&>(*fields[1]).fileType(), files::FileType::other);
    EXPECT_FALSE(fields[2]->unique());
    EXPECT_FALSE(fields[3]->unique());
}

// Both names reduce to price. Keys are given out in index order, so early at index 1 gets the
// plain key and late at index 4 gets price_4, with a suffix equal to its index.
TEST_F(StoreTablesTest, KeysFollowIndexOrderAndALoneReadKeepsTheName)
{
    storeCollection(makeCollection("c1", "org-1", {}));
    // Stored first although its index is higher; a read in the order of storing would give the
    // plain key to this field.
    insertFieldRow("late", "c1", 4, "price!", "number", Value());
    insertFieldRow("early", "c1", 1, "Price", "number", Value());
    const auto fields = await(repo().schemaFields().getByCollection("c1", std::make_shared<FieldKeyCache>()));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->uid(), "early");
    EXPECT_EQ(fields[0]->key(), "price");
    EXPECT_EQ(fields[1]->key(), "price_4");

    // Read alone, the field has no siblings to be told apart from, and its key is the stored name
    // with its capital letter. Such a key must not be compared with one from a list read.
    const auto alone = await(repo().schemaFields().select(Value("early")));
    ASSERT_TRUE(alone);
    EXPECT_EQ((*alone)->key(), "Price");
}

// A field of an unknown type does not make the list read fail. It is left out of fields(), held as
// JSON in unknownFields() and added again by toJson(), so its settings are not lost when the
// collection is sent.
TEST_F(StoreTablesTest, AFieldOfAnUnknownKindIsKeptAsideAndCarriedToTheBackend)
{
    const Collection c = makeCollection("c1", "org-1", everyKindOfField("c1"));
    storeCollection(c);
    // Index 2 puts the row among the known fields rather than behind them, so the keys after it
    // would show it if it took one.
    insertFieldRow("chart-1", "c1", 2, "Field 1", "chart", Value(R"({"series":["a","b"]})"));
    const auto read = await(repo().getEntityTypesByOrg("org-1"));
    ASSERT_EQ(read.size(), 1u);
    // The known fields keep their keys: the skipped row takes none.
    ASSERT_EQ(read.front().fields().size(), c.fields().size());
    for (std::size_t i = 0; i < c.fields().size(); ++i)
        EXPECT_EQ(read.front().fields()[i]->key(), c.fields()[i]->key());
    ASSERT_EQ(read.front().unknownFields().size(), 1u);
    const Json& kept = read.front().unknownFields().front();
    // config is a parsed object here, not the column's text, created_at has turned from seconds
    // into an ISO time, and the missing description is kept as null.
    EXPECT_EQ(kept.dump(),
              R"({"uid":"chart-1","collection":"c1","index":2,"name":"Field 1","type":"chart",)"
              R"("config":{"series":["a","b"]},"description":null,"created_at":"2023-11-14T22:13:20.000Z"})");
    const Json sent = read.front().toJson();
    const Json& sentFields = sent["config"]["fields"];
    ASSERT_EQ(sentFields.size(), c.fields().size() + 1);
    // Unknown fields follow the known ones, so the chart is last in spite of its index 2.
    EXPECT_EQ(sentFields.back(), kept);
    // The generic select of the row alone fails the way an unknown kind fails.
    EXPECT_THROW(await(repo().schemaFields().select(Value("chart-1"))), ArgumentError);
}

// The default policy is stored as NULL, and the one without audio with all three members written
// out. Its stored text also shows the order of the values in MediaPolicy: image, audio, pdf.
TEST_F(StoreTablesTest, MediaPolicyIsNullForTheDefaultAndCompactJsonOtherwise)
{
    Collection plain = makeCollection("c1", "org-1", {});
    Collection::Make make;
    make.uid = "c2";
    make.organisation = "org-1";
    make.name = "No audio";
    make.prefix = "NA";
    make.createdAt = at(1700000000);
    make.media = MediaPolicy{true, false, true};
    const Collection noAudio = Collection::make(make);
    storeCollection(plain);
    storeCollection(noAudio);
    EXPECT_TRUE(scalar("SELECT media FROM collections WHERE uid = 'c1'").isNull());
    EXPECT_EQ(scalar("SELECT media FROM collections WHERE uid = 'c2'").toText(),
              R"({"image":true,"audio":false,"pdf":true})");
    EXPECT_EQ((*await(repo().collections().select(Value("c1")))).media(), MediaPolicy{});
    EXPECT_EQ((*await(repo().collections().select(Value("c2")))).media(), (MediaPolicy{true, false, true}));

    // A stored object may name just some of the members. With audio alone given as false, image
    // and pdf read as true.
    query(R"(UPDATE collections SET media = '{"audio":false}' WHERE uid = 'c1')");
    EXPECT_EQ((*await(repo().collections().select(Value("c1")))).media(), (MediaPolicy{true, false, true}));
}

// A wrong shape is an error, unlike an unknown value in the right shape: options given as a
// string, a configuration that is an array, and media that is not JSON each make the read throw.
// The last check shows that the failed read did not clear or rewrite the media text.
TEST_F(StoreTablesTest, BadStoredJsonFailsTheReadAndIsLeftAsItIs)
{
    storeCollection(makeCollection("c1", "org-1", {}));
    insertFieldRow("s", "c1", 0, "s", "select", Value(R"({"options":"many"})"));
    EXPECT_ANY_THROW(await(repo().getEntityTypesByOrg("org-1")));
    query("UPDATE collection_schema_fields SET config = '[1]' WHERE uid = 's'");
    EXPECT_ANY_THROW(await(repo().schemaFields().getByCollection("c1", nullptr)));
    // Without this the broken field row could cause the next error in place of the media text.
    query("DELETE FROM collection_schema_fields");
    query("UPDATE collections SET media = 'not json' WHERE uid = 'c1'");
    EXPECT_ANY_THROW(await(repo().getEntityTypesByOrg("org-1")));
    EXPECT_EQ(scalar("SELECT media FROM collections WHERE uid = 'c1'").toText(), "not json");
}

// An update writes NULL for a member that is not set; it does not keep the old value. The id 77,
// the icon and the primary field are therefore gone afterwards, and a caller has to pass the
// complete collection, not just the changes.
TEST_F(StoreTablesTest, UpdateWritesEveryColumnAndInsertLeavesAMissingIdNull)
{
    Collection::Make make;
    make.uid = "c1";
    make.organisation = "org-1";
    make.name = "First";
    make.prefix = "FI";
    make.createdAt = at(1700000000);
    make.id = 77;
    make.icon = "box";
    make.primaryFieldUid = "c1-f0";
    make.shareFormat = "{name}";
    storeCollection(Collection::make(make));
    EXPECT_EQ(scalar("SELECT id FROM collections WHERE uid = 'c1'").toInt(), 77);

    // The same Make is used again, so members not touched here, such as prefix and shareFormat,
    // keep the values they were first stored with.
    make.id.reset();
    make.icon.reset();
    make.primaryFieldUid.reset();
    make.name = "Renamed";
    make.media = MediaPolicy{false, true, true};
    make.updatedAt = at(1700000500);
    EXPECT_EQ(await(repo().collections().update(Collection::make(make))), 1);
    const auto row = query("SELECT id, icon, primary_field, name, media, updated_at FROM collections WHERE uid = 'c1'");
    EXPECT_TRUE(row[0].at("id").isNull());
    EXPECT_TRUE(row[0].at("icon").isNull());
    EXPECT_TRUE(row[0].at("primary_field").isNull());
    EXPECT_EQ(row[0].at("name").toText(), "Renamed");
    EXPECT_EQ(row[0].at("media").toText(), R"({"image":false,"audio":true,"pdf":true})");
    EXPECT_EQ(row[0].at("updated_at").toInt(), 1700000500);

    // The id is still unset from the reset above. The insert stores it as NULL and does not make
    // one up.
    make.uid = "c2";
    await(repo().collections().insert(Collection::make(make)));
    EXPECT_TRUE(scalar("SELECT id FROM collections WHERE uid = 'c2'").isNull());
}

// The two columns are filled with plain SQL, and the field's update leaves them alone. An update
// that replaced the whole row would lose them at each rename.
TEST_F(StoreTablesTest, UpdatingAFieldLeavesPlaceholderAndHint)
{
    const Collection c = makeCollection("c1", "org-1", everyKindOfField("c1"));
    storeCollection(c);
    query("UPDATE collection_schema_fields SET placeholder = 'type here', hint = 'a hint' WHERE uid = 'c1-f0'");
    const SchemaFieldPtr renamed = c.fields()[0]->copyWith(SchemaField::Changes{QStringLiteral("Email"), {}, {}});
    EXPECT_EQ(await(repo().schemaFields().update(renamed)), 1);
    const auto row = query("SELECT name, placeholder, hint FROM collection_schema_fields WHERE uid = 'c1-f0'");
    EXPECT_EQ(row[0].at("name").toText(), "Email");
    EXPECT_EQ(row[0].at("placeholder").toText(), "type here");
    EXPECT_EQ(row[0].at("hint").toText(), "a hint");
}

// The stored collection belongs to org-1, so this shows two things: workspaces are kept apart, and
// having no collections gives an empty list, not an error.
TEST_F(StoreTablesTest, AWorkspaceWithoutCollectionsReadsEmpty)
{
    storeCollection(makeCollection("c1", "org-1", {}));
    EXPECT_TRUE(await(repo().getEntityTypesByOrg("org-2")).empty());
}

// The delete is limited to the collection named: c2 keeps its 14 fields, the number that
// everyKindOfField() gives.
TEST_F(StoreTablesTest, DeletingTheFieldsOfACollectionTakesOneTurnAlone)
{
    storeCollection(makeCollection("c1", "org-1", everyKindOfField("c1")));
    storeCollection(makeCollection("c2", "org-1", everyKindOfField("c2")));
    const int before = turns();
    await(repo().schemaFields().deleteByCollection("c1"));
    EXPECT_EQ(turns(), before + 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_schema_fields WHERE collection = 'c1'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_schema_fields WHERE collection = 'c2'").toInt(), 14);
}

// --- the local repository ---

using Preferences = LocalCollectionRepository::ViewPreferences;

// The preferences of a workspace are one JSON object keyed by collection, in a single row of
// collection_datas. Members that are not set are left out of the text and come back unset. Saving
// an empty list deletes the row, and a workspace without a row reads as empty.
TEST_F(StoreTablesTest, ViewPreferencesAreOneRowPerWorkspace)
{
    EXPECT_EQ(LocalCollectionRepository::viewPreferencesKey("W"), "view_preferences:W");
    CollectionViewPreference layoutOnly;
    layoutOnly.layout = "board";
    await(repo().saveViewPreferences("org-1", {{"c1", layoutOnly}}));
    EXPECT_EQ(scalar("SELECT value FROM collection_datas WHERE key = 'view_preferences:org-1'").toText(),
              R"({"c1":{"layout":"board"}})");
    EXPECT_EQ(scalar("SELECT value_type FROM collection_datas WHERE key = 'view_preferences:org-1'").toText(), "text");
    const Preferences read = await(repo().getViewPreferences("org-1"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, "c1");
    EXPECT_EQ(read[0].second.layout, std::optional<QString>("board"));
    EXPECT_FALSE(read[0].second.tableHidden);
    EXPECT_FALSE(read[0].second.galleryVisible);
    EXPECT_TRUE(await(repo().getViewPreferences("org-2")).empty());

    await(repo().saveViewPreferences("org-1", {}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM collection_datas").toInt(), 0);
    EXPECT_TRUE(await(repo().getViewPreferences("org-1")).empty());
}

// One bad entry spoils the whole text. In the third case c1 is well formed, but c2 is a number,
// and the result is empty rather than c1 alone. The read does not touch the stored text.
TEST_F(StoreTablesTest, UnreadableViewPreferencesReadAsEmptyAndStay)
{
    for (const char* stored : {"not json", "[1, 2]", R"({"c1":{"layout":"board"},"c2":3})"}) {
        SCOPED_TRACE(stored);
        // The key is the same in each pass, so a plain INSERT would clash with the row of the pass
        // before.
        query("INSERT OR REPLACE INTO collection_datas (key, value, value_type) VALUES ('view_preferences:org-1', ?, 'text')",
              {Value(stored)});
        EXPECT_TRUE(await(repo().getViewPreferences("org-1")).empty());
        EXPECT_EQ(scalar("SELECT value FROM collection_datas WHERE key = 'view_preferences:org-1'").toText(), stored);
    }
}

// The lists hold field uids because a key follows the field's name and changes with it. createdBy
// does not come from a field and is returned unchanged beside the uid.
TEST_F(StoreTablesTest, ViewPreferencesNameFieldsByIdSoARenameKeepsThem)
{
    const Collection c = makeCollection("c1", "org-1", everyKindOfField("c1"));
    storeCollection(c);
    CollectionViewPreference view;
    view.tableHidden = QStringList{c.fields()[3]->uid(), "createdBy"};
    view.galleryVisible = QStringList{c.fields()[0]->uid()};
    await(repo().saveViewPreferences("org-1", {{"c1", view}}));

    const SchemaFieldPtr renamed = c.fields()[3]->copyWith(SchemaField::Changes{QStringLiteral("Paid?"), {}, {}});
    await(repo().schemaFields().update(renamed));
    const Collection read = await(repo().getEntityTypesByOrg("org-1")).front();
    // Makes sure that the rename really changed the key; if it had not, the checks below could not
    // tell uids from keys.
    EXPECT_NE(read.fields()[3]->key(), c.fields()[3]->key());

    const Preferences prefs = await(repo().getViewPreferences("org-1"));
    ASSERT_EQ(prefs.size(), 1u);
    ASSERT_TRUE(prefs[0].second.tableHidden);
    EXPECT_EQ(*prefs[0].second.tableHidden, (QStringList{read.fields()[3]->uid(), "createdBy"}));
    EXPECT_EQ(*prefs[0].second.galleryVisible, QStringList{read.fields()[0]->uid()});
}

// Puts at least one row into each of the six tables, spread over two workspaces, so a table that
// the wipe passed over would show a count above zero.
TEST_F(StoreTablesTest, WipeEmptiesEveryTableOfEveryWorkspaceAndDropsTheInstance)
{
    storeCollection(makeCollection("c1", "org-1", everyKindOfField("c1")));
    storeCollection(makeCollection("c2", "org-2", {}));
    // Built like the stored c1, so the value of r1 refers to a field that has a row. The const
    // reference keeps the temporary alive to the end of the test.
    const Collection& c = makeCollection("c1", "org-1", everyKindOfField("c1"));
    Record::Make r = recordData("r1", "c1", "org-1", {sampleValue(c.fields()[0], "r1")});
    storeRecord(Record::make(r));
    query("INSERT INTO record_search (record_uid, content) VALUES ('r1', 'hello')");
    await(repo().writeKv("records_cursor:org-2", database::KvValue(QJsonObject{{"uid", "x"}})));
    await(repo().saveViewPreferences("org-1", {{"c1", CollectionViewPreference{QStringLiteral("table"), {}, {}}}}));

    LocalCollectionRepository* before = &repo();
    EXPECT_TRUE(await(repo().wipe()));
    for (const char* table : {"collection_datas", "record_search", "collection_record_field_values",
                              "collection_records", "collection_schema_fields", "collections"})
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + table).toInt(), 0) << table;
    // The repository goes with its data. Asking for it again gives one that is not initialised
    // yet, and until it is, collections() throws StateError, so a caller has to initialise it
    // after a wipe before using its tables.
    EXPECT_FALSE(objects().hasLocal());
    LocalCollectionRepository& fresh = objects().local();
    EXPECT_NE(&fresh, before);
    EXPECT_FALSE(fresh.isInitialized());
    EXPECT_THROW(fresh.collections(), StateError);
}

// The order matters: repo() has to build the store before useService() changes the service,
// because local() then returns the instance that exists. The value of r1 can be read at the end
// since that instance still uses its first field lookup.
TEST_F(StoreTablesTest, ALaterUseKeepsTheStoreAndTheLookupItWasBuiltWith)
{
    LocalCollectionRepository& first = repo();
    // A store built from now on would ask the service's field index, which knows nothing.
    useService({}, {});
    LocalCollectionRepository& second = objects().local();
    EXPECT_EQ(&first, &second);
    const Collection c = makeCollection("c1", "org-1", everyKindOfField("c1"));
    storeCollection(c);
    storeRecord(Record::make(recordData("r1", "c1", "org-1", {sampleValue(c.fields()[0], "r1")})));
    EXPECT_EQ(await(second.recordValues().getRecordFieldValuesByRecord("r1")).size(), 1u);
}

} // namespace
} // namespace pellum::test
