/*
 * Runs one shared set of values, spread over three records, through the forms a field value can
 * take: backend JSON, database row, SQL condition, push payload and display texts. The fixture
 * rebuilds the environment, the fields and the values for each test, and tests pick values by
 * their position in that list, so its order and contents are part of the expectations. Some
 * results are compared with golden files, which is why ids, times and names are fixed. The
 * database tests first write through the value's own row form and then read back or filter with
 * SQL on the real schema. The remaining tests cover equality, file lists, units and the record's
 * own time columns.
 */
#include "CollectionFixtures.h"
#include "GoldenFile.h"
#include "ValueTestSupport.h"

#include "core/errors/Errors.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/database/convert/EpochSecondsConverter.h"
#include "services/database/data/ChangeSet.h"
#include "services/files/bindings/FormatDetection.h"
#include "services/files/models/AppFile.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace pellum;
using namespace pellum::collection;
using test::fieldJson;

namespace {

//! One field of every kind, read as a collection would read them.
std::map<std::string, SchemaFieldPtr> fieldsOfEveryKind()
{
    // Two options are enough here, because the fixture also needs an option uid that is not among
    // them ("gone").
    const Json options = Json::parse(R"({"options":[{"uid":"o-1","label":"Open","value":"open"},
        {"uid":"o-2","label":"Won","value":"won"}]})");
    // One cache serves all the fields, as within a single collection, in contrast to reading each
    // field by itself.
    FieldKeyCache keys;
    std::map<std::string, SchemaFieldPtr> out;
    int index = 0;
    // The configurations matter to later tests: the boolean's default of true is what an empty
    // backend value reads as, and the number's "weight" is the unit type of the units it is given.
    // A new kind also needs a value for r1 in fixtureValues() and a higher count in the push test.
    for (const auto& [type, config] : std::vector<std::pair<std::string, Json>>{
             {"text", nullptr}, {"number", Json::parse(R"({"hasUnit":true,"unitType":"weight"})")},
             {"price", nullptr}, {"boolean", Json::parse(R"({"default":true})")}, {"select", options},
             {"multi_select", options}, {"status", options}, {"date", Json::parse(R"({"dateType":"datetime"})")},
             {"location", nullptr}, {"file", nullptr}, {"contact", nullptr}, {"multi_contact", nullptr},
             {"person", nullptr}, {"multi_person", nullptr}}) {
        Json json = fieldJson(type, type, 0, config);
        json["uid"] = "f-" + type;
        // Positions follow the list above, from 0 for text to 13 for multi_person. The returned
        // map iterates by name instead, so its order says nothing about the index.
        json["index"] = index++;
        out[type] = SchemaField::fromJson(json, keys);
    }
    return out;
}

// Leaves the id unset and fixes the creation time, so the golden files do not change from run to
// run. The time is dereferenced without a check, which holds because the literal is a valid ISO
// time.
FieldValue::Common common(const SchemaFieldPtr& field, const char* record)
{
    FieldValue::Common c;
    c.entity = QString::fromLatin1(record);
    c.field = field;
    c.createdAt = *utils::parseIsoTime("2024-05-01T07:30:00Z");
    return c;
}

// Reads wall-clock time in the process's time zone, to the second. The date filters take their day
// limits in local time too, so the records near midnight fall on the intended side.
utils::Instant local(const char* text)
{
    return utils::Instant(std::chrono::milliseconds(
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")).toMSecsSinceEpoch()));
}

// The path is derived from the name, so two calls with the same arguments describe the same file;
// the removal test relies on that. The file counts as already uploaded, unlike one that has just
// been added.
files::RemoteFile file(const char* name, const char* type)
{
    files::RemoteFile f;
    f.name = QString::fromLatin1(name);
    f.path = QStringLiteral("org/c/") + f.name;
    f.fileType = files::fileTypeFromString(QString::fromLatin1(type));
    f.uploaded = true;
    return f;
}

// Holds the environment and the fields that fixtureValues() builds on. Both are made anew for each
// test, so a test may write or change things freely.
class FieldValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<test::TestCollectionEnvironment>();
        env->useFakes();
        fields = fieldsOfEveryKind();
    }

    //! The values of three records r1, r2, r3.
    std::vector<FieldValuePtr> fixtureValues() const
    {
        // An unknown type name throws here instead of adding an empty field to the map.
        auto f = [&](const char* type) { return fields.at(type); };
        // Tests address these values by position (22 is r1's location, 25 its files), so new
        // values belong at the end or the positions have to be adjusted. r1 has one value of each
        // kind, while r2 and r3 leave some kinds out. Several texts are chosen for SQL: "50%
        // off_now" and "c%" contain LIKE wildcards, "c'1" a quote and "Äpfel" a letter beyond
        // ASCII. "lost" and "gone" are a unit and an option that nobody knows.
        return {
            std::make_shared<TextFieldValue>(common(f("text"), "r1"), QStringLiteral("abc")),
            std::make_shared<TextFieldValue>(common(f("text"), "r2"), QStringLiteral("Äpfel und Birnen")),
            std::make_shared<TextFieldValue>(common(f("text"), "r3"), QStringLiteral("50% off_now")),
            std::make_shared<NumberFieldValue>(common(f("number"), "r1"), 5.0, QStringLiteral("kg")),
            std::make_shared<NumberFieldValue>(common(f("number"), "r2"), 2.5, std::nullopt),
            std::make_shared<NumberFieldValue>(common(f("number"), "r3"), 12.5, QStringLiteral("lost")),
            std::make_shared<PriceValue>(common(f("price"), "r1"), 12.5, QStringLiteral("EUR")),
            std::make_shared<PriceValue>(common(f("price"), "r2"), 12.5, QStringLiteral("USD")),
            std::make_shared<PriceValue>(common(f("price"), "r3"), 99.0, QStringLiteral("EUR")),
            std::make_shared<BooleanValue>(common(f("boolean"), "r1"), true),
            std::make_shared<BooleanValue>(common(f("boolean"), "r2"), false),
            std::make_shared<SelectFieldValue>(common(f("select"), "r1"), QStringLiteral("o-1")),
            std::make_shared<SelectFieldValue>(common(f("select"), "r2"), QStringLiteral("o-2")),
            std::make_shared<SelectFieldValue>(common(f("select"), "r3"), QStringLiteral("gone")),
            std::make_shared<MultiSelectFieldValue>(common(f("multi_select"), "r1"), std::vector<QString>{"o-1", "o-2"}),
            std::make_shared<MultiSelectFieldValue>(common(f("multi_select"), "r2"), std::vector<QString>{"o-1"}),
            std::make_shared<MultiSelectFieldValue>(common(f("multi_select"), "r3"), std::vector<QString>{}),
            std::make_shared<StatusValue>(common(f("status"), "r1"), QStringLiteral("o-1")),
            std::make_shared<StatusValue>(common(f("status"), "r2"), QString()),
            std::make_shared<DateFieldValue>(common(f("date"), "r1"), local("2024-03-05 10:30:00")),
            std::make_shared<DateFieldValue>(common(f("date"), "r2"), local("2024-03-06 00:00:00")),
            std::make_shared<DateFieldValue>(common(f("date"), "r3"), local("2024-03-04 23:59:59")),
            std::make_shared<LocationValue>(common(f("location"), "r1"), 1.5, 2.5, QStringLiteral("Quay 1"),
                                            Json::parse(R"({"northeast":{"lat":1.6,"lng":2.6}})")),
            std::make_shared<LocationValue>(common(f("location"), "r2"), 1.55, 2.5, QStringLiteral("Quay 2"), nullptr),
            std::make_shared<LocationValue>(common(f("location"), "r3"), 40.0, 2.5, QStringLiteral("Far"), nullptr),
            std::make_shared<FileValue>(common(f("file"), "r1"), std::vector{file("a.png", "image")},
                                        std::vector{file("old.pdf", "document")}),
            std::make_shared<ContactValue>(common(f("contact"), "r1"), QStringLiteral("c1")),
            std::make_shared<ContactValue>(common(f("contact"), "r2"), QStringLiteral("c2")),
            std::make_shared<MultiContactValue>(common(f("multi_contact"), "r1"), std::vector<QString>{"c1", "c2"}),
            std::make_shared<MultiContactValue>(common(f("multi_contact"), "r2"), std::vector<QString>{"c'1"}),
            std::make_shared<MultiContactValue>(common(f("multi_contact"), "r3"), std::vector<QString>{"c%"}),
            std::make_shared<TeamMemberValue>(common(f("person"), "r1"), QStringLiteral("u1")),
            std::make_shared<MultiPersonFieldValue>(common(f("multi_person"), "r1"), std::vector<QString>{"u1", "u2"}),
            std::make_shared<MultiPersonFieldValue>(common(f("multi_person"), "r2"), std::vector<QString>{"u2"}),
        };
    }

    std::unique_ptr<test::TestCollectionEnvironment> env;
    // Keyed by type name, such as "multi_select". Values share these field objects, so reading a
    // value back with value->field() uses the very same field.
    std::map<std::string, SchemaFieldPtr> fields;
};

// Turns a row to be written into JSON, so it can be stored in a golden file or checked by column.
// Null stays distinct from an empty text, and numbers stay numbers, so a column that changes its
// storage type shows up as a difference.
Json changeSetJson(const database::ChangeSet& row)
{
    Json out = Json::object();
    for (const auto& [name, v] : row.columns()) {
        switch (v.type()) {
        case database::Value::Type::Null: out[name] = nullptr; break;
        case database::Value::Type::Integer: out[name] = v.toInt(); break;
        case database::Value::Type::Real: out[name] = v.toReal(); break;
        // Anything that is not null, integer or real is taken as text.
        default: out[name] = v.toText(); break;
        }
    }
    return out;
}

} // namespace

// Pins the text form of numbers. A whole number keeps ".0", and the digits are as few as will read
// back to the same double, which takes seventeen for 0.1 + 0.2. Exponents appear from 1e21 upwards
// and below 0.000001, so 1e20 is written out in full while 1e-7 is not.
TEST(GeneralNumberTest, ShortestRoundTripForms)
{
    const std::pair<double, const char*> cases[] = {
        {5.0, "5.0"},         {2.5, "2.5"},     {1e21, "1e+21"}, {1e-7, "1e-7"}, {123456789.0, "123456789.0"},
        {0.000001, "0.000001"}, {-0.1, "-0.1"}, {0.0, "0.0"},    {1.5e300, "1.5e+300"}, {1e20, "100000000000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(generalNumberText(value), text) << value;
}

// Records what is sent to the backend and what is written to the database, side by side for each
// value, so a change to either form appears as a difference in the golden file.
TEST_F(FieldValueTest, BackendAndDatabaseFormsOfEveryKind)
{
    Json golden = Json::object();
    for (const FieldValuePtr& value : fixtureValues()) {
        // Keeps r1's value of each kind plus all three numbers, since those differ in their unit:
        // a known one, none, and an unknown one. That makes sixteen entries.
        if (value->entity() != QLatin1String("r1") && value->field()->type() != FieldType::number)
            continue;
        Json entry = Json::object();
        entry["remote"] = value->toRemoteJson(env->environment());
        entry["db"] = changeSetJson(value->toDb(env->environment()));
        // A record has at most one value per field in the fixture, so type and record together
        // form a unique key, for example "number/r2".
        golden[(storedValue(value->field()->type()) + QLatin1Char('/') + value->entity()).toStdString()] = entry;
    }
    test::expectGolden("values.json", golden);
}

// Sends each value to its backend form and reads it again. The surrounding row is put together by
// hand, since toRemoteJson() supplies just the part under "value".
TEST_F(FieldValueTest, BackendRowsReadBack)
{
    for (const FieldValuePtr& value : fixtureValues()) {
        Json row = Json::object();
        row["id"] = nullptr;
        row["entity"] = value->entity().toStdString();
        row["field"] = value->fieldUid().toStdString();
        // The same instant as in common(), here written with milliseconds, so the reader has to
        // accept both spellings.
        row["created_at"] = "2024-05-01T07:30:00.000Z";
        row["value"] = value->toRemoteJson(env->environment());
        // The reader is handed the field as an object and does not have to look it up by the row's
        // uid.
        const FieldValuePtr back = FieldValue::fromRemoteJson(row, value->field());
        // A unit the workspace does not know is not written, so it does not come back.
        if (const auto* n = dynamic_cast<const NumberFieldValue*>(value.get()); n && n->unitId() == QLatin1String("lost")) {
            // The comparison below would fail for this value, because the unit is part of what was
            // lost. So the absent unit is checked instead and the rest skipped.
            EXPECT_FALSE(static_cast<const NumberFieldValue&>(*back).unitId());
            continue;
        }
        EXPECT_TRUE(*back == *value) << value->toRemoteJson(env->environment()).dump();
        // A null id in the row reads as no id, not as 0.
        EXPECT_FALSE(back->id());
    }
}

// Separates rows that must be refused from odd ones that must still be read.
TEST_F(FieldValueTest, BackendRowFailures)
{
    const auto text = fields.at("text");
    // In order: no record, no creation time, a value that is not an object, a text that is a
    // number, and a creation time that is no date. Each has to end in a FormatError and not in a
    // half-filled value.
    const char* bad[] = {
        R"({"created_at":"2024-05-01T07:30:00Z","value":{"string":"x"}})",
        R"({"entity":"r1","value":{"string":"x"}})",
        R"({"entity":"r1","created_at":"2024-05-01T07:30:00Z","value":"x"})",
        R"({"entity":"r1","created_at":"2024-05-01T07:30:00Z","value":{"string":5}})",
        R"({"entity":"r1","created_at":"soon","value":{"string":"x"}})",
    };
    for (const char* row : bad)
        EXPECT_THROW(FieldValue::fromRemoteJson(Json::parse(row), text), FormatError) << row;
    // Two leniencies in one row: an id given as text is read as the number 7, and a status whose
    // string is null becomes an empty status, although the same null-for-text rule is not tried
    // for other kinds here.
    const Json status = Json::parse(R"({"entity":"r1","created_at":"2024-05-01T07:30:00Z","id":"7","value":{"string":null}})");
    const auto read = FieldValue::fromRemoteJson(status, fields.at("status"));
    EXPECT_EQ(static_cast<const StatusValue&>(*read).text(), QString());
    EXPECT_EQ(read->id(), 7);
    // An empty value object is accepted for a boolean. The result is true, which is the default
    // this field is configured with.
    const Json boolean = Json::parse(R"({"entity":"r1","created_at":"2024-05-01T07:30:00Z","value":{}})");
    EXPECT_TRUE(static_cast<const BooleanValue&>(*FieldValue::fromRemoteJson(boolean, fields.at("boolean"))).flag());
}

// Writes the whole fixture before reading anything, so each lookup also proves that neighbouring
// values of the same record or field are not mixed up or overwritten.
TEST_F(FieldValueTest, DatabaseRowsReadBackAndFeedTheGeneratedColumns)
{
    const std::string path = std::string(PELLUM_COLLECTION_BINARY_DIR) + "/values_roundtrip.sqlite";
    auto db = test::createAppDatabase(path);
    for (const FieldValuePtr& value : fixtureValues())
        test::writeValue(*db, *value, env->environment());
    for (const FieldValuePtr& value : fixtureValues()) {
        // Record and field together identify a value's row, and the count below confirms that
        // there is exactly one.
        const auto rows = db->select("SELECT * FROM collection_record_field_values WHERE entity = ? AND field = ?",
                                     {database::Value(value->entity()), database::Value(value->fieldUid())});
        // Has to stop the test, since the next statement reads the first row.
        ASSERT_EQ(rows.size(), 1u);
        const FieldValuePtr back = FieldValue::fromDb(rows[0], value->field());
        // The unknown unit is written as null, so this value cannot compare equal to the one read
        // back.
        if (const auto* n = dynamic_cast<const NumberFieldValue*>(value.get()); n && n->unitId() == QLatin1String("lost"))
            continue;
        EXPECT_TRUE(*back == *value) << value->toString().toStdString();
        // This column stays null for all kinds, the location included, whose position is read
        // through the latitude and longitude columns below.
        EXPECT_TRUE(rows[0].at("location").isNull());
    }
    // The first row can be taken without a count, because the loop above has already found r1's
    // location row.
    const auto located = db->select("SELECT latitude, longitude FROM collection_record_field_values WHERE entity = 'r1' "
                                    "AND field = 'f-location'");
    EXPECT_DOUBLE_EQ(located[0].at("latitude").toReal(), 1.5);
    EXPECT_DOUBLE_EQ(located[0].at("longitude").toReal(), 2.5);

    // A value without id leaves the stored id alone; its viewport survives the trip.
    db->execute("UPDATE collection_record_field_values SET id = 41 WHERE entity = 'r1' AND field = 'f-location'");
    // Position 22 is r1's location, the row just given the id 41. Writing it again updates that
    // row, and since the value has no id of its own, 41 must still be there afterwards.
    test::writeValue(*db, *fixtureValues()[22], env->environment());
    const auto again = db->select("SELECT * FROM collection_record_field_values WHERE entity = 'r1' AND field = 'f-location'");
    EXPECT_EQ(again[0].at("id").toInt(), 41);
    const auto location = FieldValue::fromDb(again[0], fields.at("location"));
    // Compares the serialized text, so the viewport has to come back with the same keys and the
    // same numbers.
    EXPECT_EQ(static_cast<const LocationValue&>(*location).viewport().dump(), R"({"northeast":{"lat":1.6,"lng":2.6}})");
    // The query names no record because r1 is the only one with files. Its removed file must
    // survive storage too, as it is still waiting to be deleted.
    const auto fileRow = db->select("SELECT * FROM collection_record_field_values WHERE field = 'f-file'");
    EXPECT_EQ(static_cast<const FileValue&>(*FieldValue::fromDb(fileRow[0], fields.at("file"))).pendingRemoval().size(), 1u);
}

// Equality is about content: record, field and value count, while the id and the time of the last
// update do not. A value read back from storage can therefore equal the one that was written.
TEST_F(FieldValueTest, EqualityAndHash)
{
    const auto text = fields.at("text");
    auto withId = common(text, "r1");
    withId.id = 9;
    withId.updatedAt = utils::nowInstant();
    const TextFieldValue a(common(text, "r1"), QStringLiteral("x"));
    const TextFieldValue b(withId, QStringLiteral("x"));
    EXPECT_TRUE(a == b);
    // Equal values need equal hashes, or a hashed container would hold both; the hash must leave
    // out the id and update time as well.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == TextFieldValue(common(text, "r2"), QStringLiteral("x")));
    EXPECT_FALSE(a == TextFieldValue(common(text, "r1"), QStringLiteral("y")));
    // The same text in the same record, but as a contact on another field, is not the same value.
    const ContactValue sameText(common(fields.at("contact"), "r1"), QStringLiteral("x"));
    EXPECT_FALSE(a == sameText);
    // NaN differs from itself under the usual floating-point rules, and the value follows them.
    // Such a number does not even equal itself, so a comparison sees it as changed.
    const NumberFieldValue nan(common(fields.at("number"), "r1"), std::nan(""), std::nullopt);
    EXPECT_FALSE(nan == nan);
    // A filter derives from the value type and can be compared with one, but stays different even
    // when field, record and text agree.
    const TextFieldFilter filter(filterCommon(text, QStringLiteral("r1")), QStringLiteral("x"), std::nullopt);
    EXPECT_FALSE(a == filter);
    // The same point and address with different viewports are equal, so a change of viewport alone
    // is not visible to ==. This is why the database test compares the viewport separately.
    const LocationValue l1(common(fields.at("location"), "r1"), 1, 2, QStringLiteral("a"), nullptr);
    const LocationValue l2(common(fields.at("location"), "r1"), 1, 2, QStringLiteral("a"), Json::parse(R"({"southwest":{"lat":0,"lng":0}})"));
    EXPECT_TRUE(l1 == l2);
    EXPECT_EQ(a.toString(), QStringLiteral("FieldValue(id: null, record: r1, field: f-text)"));
}

// Covers the operations that return a new file value: fitting it to a field's limits and removing
// a file. Files that drop out are not forgotten but move to the pending removals.
TEST_F(FieldValueTest, FileOperations)
{
    // The cast is unchecked and relies on the JSON having the type "file", which makes the reader
    // return a file field.
    const auto single = std::static_pointer_cast<const FileSchemaField>(
        test::readField(fieldJson("file", "Photo", 0, Json::parse(R"({"fileType":"image","multiple":false})"))));
    const FileValue value(common(fields.at("file"), "r1"), {file("A", "image"), file("B", "video"), file("C", "image")});
    // The field takes a single image. A is kept as the first that fits, B goes for being a video
    // and C because the one place is taken. Both land in the pending removals in their old order,
    // and the result belongs to the new field.
    const auto fitted = value.fittedTo(single);
    ASSERT_EQ(fitted->files().size(), 1u);
    EXPECT_EQ(fitted->files()[0].name, QStringLiteral("A"));
    ASSERT_EQ(fitted->pendingRemoval().size(), 2u);
    EXPECT_EQ(fitted->pendingRemoval()[0].name, QStringLiteral("B"));
    EXPECT_EQ(fitted->pendingRemoval()[1].name, QStringLiteral("C"));
    EXPECT_EQ(fitted->field().get(), single.get());

    // The same file is listed twice. Removing it takes out both entries and leaves B, but it is
    // queued for deletion once, so the removal count is 1 and not 2.
    const FileValue twice(common(fields.at("file"), "r1"), {file("A", "image"), file("B", "image"), file("A", "image")});
    const auto removed = twice.remove(file("A", "image"));
    ASSERT_EQ(removed->files().size(), 1u);
    EXPECT_EQ(removed->pendingRemoval().size(), 1u);

    // The check looks at number and type separately: two images are too many for this field, and a
    // single video is the wrong type.
    EXPECT_TRUE(FileValue::fits(*single, {file("A", "image")}));
    EXPECT_FALSE(FileValue::fits(*single, {file("A", "image"), file("C", "image")}));
    EXPECT_FALSE(FileValue::fits(*single, {file("B", "video")}));
    // Without a configured file type, images and videos may be mixed.
    const auto many = std::static_pointer_cast<const FileSchemaField>(
        test::readField(fieldJson("file", "Files", 0, Json::parse(R"({"multiple":true})"))));
    EXPECT_TRUE(FileValue::fits(*many, {file("B", "video"), file("A", "image")}));
}

// Checks the SQL a value or filter produces by running it against stored values. A plain value
// acts as a condition that finds records with the same content, which is why both kinds share the
// table.
TEST_F(FieldValueTest, ValuesAndFiltersMatchTheRightRecords)
{
    const std::string path = std::string(PELLUM_COLLECTION_BINARY_DIR) + "/app.sqlite";
    auto db = test::createAppDatabase(path);
    // The values refer to these records by uid, and the expected results list them by the same
    // uids.
    for (const char* uid : {"r1", "r2", "r3"})
        db->execute("INSERT INTO collection_records (uid, organisation, collection, created_at) VALUES (?, 'org-1', 'c-1', 0)",
                    {database::Value(uid)});
    // Kept in a variable because the cases pick their conditions from it by position.
    const auto values = fixtureValues();
    for (const FieldValuePtr& value : values)
        test::writeValue(*db, *value, env->environment());

    auto f = [&](const char* type) { return fields.at(type); };
    auto fc = [&](const char* type) { return filterCommon(f(type)); };
    using L = QStringList;
    // Builds the filter from texts, as opposed to ready instants. A bare date as the end includes
    // that whole day, so "2024-03-05" on both sides finds r1 at 10:30. An end with a time stops
    // there: 10:15 leaves r1 out. The neighbours r3, one second before midnight, and r2, at the
    // following midnight, test both edges.
    auto date = [&](const char* start, const char* end) {
        return DateFieldFilter::fromBounds(f("date"), QStringLiteral("filter_f-date"),
                                           start ? std::optional(QString::fromLatin1(start)) : std::nullopt,
                                           end ? std::optional(QString::fromLatin1(end)) : std::nullopt);
    };
    // The record lists are compared as they stand, so their order counts as well: uids ascending,
    // as in all the rows.
    struct Case
    {
        std::string what;
        FieldValuePtr condition;
        std::vector<std::string> records;
    };
    // Where two conditions compete, one wins: contains over equals for text, any over equals for
    // select, and equals over the bounds for numbers. Wildcards in a search text are taken
    // literally, and a list matches whole uids, so "c" finds no contact. A record needs a stored
    // value of the kind to match at all: the unset boolean filter finds r1 and r2 but not r3. The
    // location box around 1.5 takes in r2 at 1.55 but not r3 at 40.
    const std::vector<Case> cases = {
        {"text value", values[0], {"r1"}},
        {"number value", values[3], {"r1"}},
        {"price value ignores currency", values[6], {"r1", "r2"}},
        {"boolean value", values[10], {"r2"}},
        {"select value", values[11], {"r1"}},
        {"multi-select value", values[14], {"r1"}},
        {"empty multi-select value", values[16], {"r1", "r2", "r3"}},
        {"status value", values[18], {"r2"}},
        {"date value", values[19], {"r1"}},
        {"location value", values[22], {"r1"}},
        {"file value", values[25], {"r1"}},
        {"multi-contact value with a quote", values[29], {"r2"}},
        {"multi-contact value with a percent", values[30], {"r3"}},
        {"text equals", std::make_shared<TextFieldFilter>(fc("text"), QStringLiteral("abc"), std::nullopt), {"r1"}},
        {"text contains folds Unicode case", std::make_shared<TextFieldFilter>(fc("text"), std::nullopt, QStringLiteral("äpf")), {"r2"}},
        {"text contains wins over equals", std::make_shared<TextFieldFilter>(fc("text"), QStringLiteral("abc"), QStringLiteral("BIRN")), {"r2"}},
        {"text contains %", std::make_shared<TextFieldFilter>(fc("text"), std::nullopt, QStringLiteral("%")), {"r3"}},
        {"text contains _", std::make_shared<TextFieldFilter>(fc("text"), std::nullopt, QStringLiteral("f_n")), {"r3"}},
        {"text contains empty", std::make_shared<TextFieldFilter>(fc("text"), std::nullopt, QString()), {"r1", "r2", "r3"}},
        {"number min", std::make_shared<NumberFieldFilter>(fc("number"), std::nullopt, 3.0, std::nullopt), {"r1", "r3"}},
        {"number max", std::make_shared<NumberFieldFilter>(fc("number"), std::nullopt, std::nullopt, 5.0), {"r1", "r2"}},
        {"number between", std::make_shared<NumberFieldFilter>(fc("number"), std::nullopt, 3.0, 10.0), {"r1"}},
        {"number equals ignores bounds", std::make_shared<NumberFieldFilter>(fc("number"), 2.5, 100.0, std::nullopt), {"r2"}},
        {"price min", std::make_shared<PriceFieldFilter>(fc("price"), std::nullopt, 50.0, std::nullopt), {"r3"}},
        {"boolean true", std::make_shared<BooleanFieldFilter>(fc("boolean"), true), {"r1"}},
        {"boolean unset", std::make_shared<BooleanFieldFilter>(fc("boolean"), std::nullopt), {"r1", "r2"}},
        {"select any", std::make_shared<SelectFieldFilter>(fc("select"), QStringLiteral("o-1"), L{"o-2", "gone"}), {"r2", "r3"}},
        {"select equals", std::make_shared<SelectFieldFilter>(fc("select"), QStringLiteral("o-1"), std::nullopt), {"r1"}},
        {"status equals empty", std::make_shared<StatusFieldFilter>(fc("status"), QString()), {"r2"}},
        {"multi-select all", std::make_shared<MultiSelectFieldFilter>(fc("multi_select"), std::nullopt, L{"o-1", "o-2"}), {"r1"}},
        {"multi-select any", std::make_shared<MultiSelectFieldFilter>(fc("multi_select"), L{"o-2", "x"}, std::nullopt), {"r1"}},
        {"multi-select all and any", std::make_shared<MultiSelectFieldFilter>(fc("multi_select"), L{"o-2"}, L{"o-1"}), {"r1"}},
        {"multi-contact any %", std::make_shared<MultiContactFieldFilter>(fc("multi_contact"), L{"%"}, std::nullopt), {}},
        {"multi-contact all c%", std::make_shared<MultiContactFieldFilter>(fc("multi_contact"), std::nullopt, L{"c%"}), {"r3"}},
        {"multi-contact any with a quote", std::make_shared<MultiContactFieldFilter>(fc("multi_contact"), L{"c'1"}, std::nullopt), {"r2"}},
        {"multi-contact any partial uid", std::make_shared<MultiContactFieldFilter>(fc("multi_contact"), L{"c"}, std::nullopt), {}},
        {"contact any", std::make_shared<ContactFieldFilter>(fc("contact"), std::nullopt, L{"c2"}), {"r2"}},
        {"person any", std::make_shared<PersonFieldFilter>(fc("person"), std::nullopt, L{"u1"}), {"r1"}},
        {"multi-person all", std::make_shared<MultiPersonFieldFilter>(fc("multi_person"), std::nullopt, L{"u2"}), {"r1", "r2"}},
        {"date single day", date("2024-03-05", "2024-03-05"), {"r1"}},
        {"date from", date("2024-03-05", nullptr), {"r1", "r2"}},
        {"date until", date(nullptr, "2024-03-05"), {"r1", "r3"}},
        {"date until a time", date(nullptr, "2024-03-05T10:15"), {"r3"}},
        {"location box", std::make_shared<LocationFieldFilter>(fc("location"), 1.5, 2.5, QString()), {"r1", "r2"}},
    };
    for (const Case& c : cases) {
        // The condition carries its SQL and its parameters together, so texts such as "c'1" can be
        // passed along without being part of the statement.
        const SqlCondition condition = c.condition->filterExpression();
        const auto matched = test::matchingRecords(*db, condition);
        test::printCase(c.what, condition, matched);
        EXPECT_EQ(matched, c.records) << c.what;
    }
}

// Records the texts meant for a model and for people next to each other, for the same sixteen
// values as in the backend and database golden file.
TEST_F(FieldValueTest, ModelValuesDisplayAndSummaryGolden)
{
    Json golden = Json::object();
    for (const FieldValuePtr& value : fixtureValues()) {
        if (value->entity() != QLatin1String("r1") && value->field()->type() != FieldType::number)
            continue;
        Json entry = Json::object();
        // This form is kept as JSON of whatever shape the kind chooses, while the other two are
        // plain texts.
        entry["llm"] = value->toLlmValue(env->environment());
        entry["display"] = value->display(env->environment()).toStdString();
        entry["summary"] = value->summary(env->environment()).toStdString();
        golden[(storedValue(value->field()->type()) + QLatin1Char('/') + value->entity()).toStdString()] = entry;
    }
    test::expectGolden("model_values.json", golden);
}

// Assembles a complete push of one record with a value of each kind, so the golden file shows the
// payload's parts in their final arrangement.
TEST_F(FieldValueTest, PushPayloadOfEveryKindGolden)
{
    Record::Make make;
    make.collection = QStringLiteral("c-1");
    make.uid = QStringLiteral("r1");
    make.organisationId = QStringLiteral("org-1");
    // Fixed like the time in common(), because it could otherwise differ in the golden file at
    // each run.
    make.createdAt = *utils::parseIsoTime("2024-05-01T07:30:00Z");
    for (const FieldValuePtr& value : fixtureValues()) {
        // Only r1 has a value of each kind, and a record should carry its own values alone.
        if (value->entity() == QLatin1String("r1"))
            make.values.push_back(value);
    }
    const Record record = Record::make(make);
    Json payload = Json::object();
    payload["p_record"] = record.toPushJson();
    payload["p_values"] = record.pushValues(env->environment());
    // Tells the receiver whether the record is already supposed to exist. This one was just made
    // and has not been synchronised.
    payload["p_expect_exists"] = record.isOnServer();
    // One value for each of the fourteen kinds. Checking the count first turns a dropped value
    // into a clear failure before the long comparison with the golden file.
    ASSERT_EQ(payload["p_values"].size(), 14u);
    test::expectGolden("record_push_every_kind.json", payload);
}

namespace {

//! Knows one unit, "lost", which the fixture's installed units do not.
class LostUnitOnly final : public UnitsLookup
{
public:
    // Answers for the one unit and gives an empty result for all others, "kg" included. That makes
    // it the reverse of the fixture's units.
    std::optional<Unit> getUnit(const QString& id) const override
    {
        return id == m_lost.id ? std::optional<Unit>(m_lost) : std::nullopt;
    }
    // Returns an empty list for an unknown unit type, not an error.
    std::vector<Unit> getUnitsByType(const QString& unitTypeKey) const override
    {
        return unitTypeKey == m_lost.unitTypeKey ? std::vector<Unit>{m_lost} : std::vector<Unit>{};
    }

private:
    // The type is "weight", matching the number field's configuration. The last text is the
    // symbol, which the expected "5.0 lb" contains.
    Unit m_lost{QStringLiteral("lost"), QStringLiteral("weight"), QStringLiteral("Lost"), QStringLiteral("lb")};
};

} // namespace

// The unit of a number is looked up in the environment passed to the call. A value keeps its unit
// id in any case, but pushing and writing leave it out when that environment cannot resolve it.
TEST_F(FieldValueTest, ANumberIsWrittenAndPushedWithAUnitOnlyWhenThePassedEnvironmentKnowsIt)
{
    // The fixture's environment knows "kg" and not "lost"; each case passes its own.
    const CollectionEnvironment noUnits;
    CollectionEnvironment lostOnly;
    lostOnly.units = std::make_shared<LostUnitOnly>();
    struct Case
    {
        const char* name;
        // Held by reference, so the environments have to be declared before the table and outlive
        // it.
        const CollectionEnvironment& environment;
        const char* unitId;
        // Empty means that the unit is expected to be dropped; the text shown is then the bare
        // number.
        std::optional<std::string> kept;
        std::string shown;
    };
    const Case cases[] = {
        {"known to the fixture's", env->environment(), "kg", "kg", "5.0 kg"},
        {"known to the fixture's, not to the passed one", noUnits, "kg", std::nullopt, "5.0"},
        {"known only to the passed one", lostOnly, "lost", "lost", "5.0 lb"},
    };
    // The number 5.0 and its field are the same in each case. Only the unit id and the environment
    // vary, so a different result must come from them.
    for (const Case& c : cases) {
        const auto number =
            std::make_shared<NumberFieldValue>(common(fields.at("number"), "r1"), 5.0, QString::fromLatin1(c.unitId));
        Record::Make make;
        make.collection = QStringLiteral("c-1");
        make.uid = QStringLiteral("r1");
        make.organisationId = QStringLiteral("org-1");
        make.values = {number};
        // The record holds a single value, so the first entry is the number. The inner "value" is
        // the part under test, without the row around it.
        const Json pushed = Record::make(make).pushValues(c.environment).at(0).at("value");
        const Json written = changeSetJson(number->toDb(c.environment));
        // The pushed text already contains the unit's symbol: "5.0 kg" when the unit is known and
        // "5.0" when not. If the key were absent, the default would be an empty text and the check
        // would fail without throwing.
        EXPECT_EQ(pushed.value("value", std::string()), c.shown) << c.name;
        if (c.kept) {
            EXPECT_EQ(pushed.value("unit", std::string()), *c.kept) << c.name;
            EXPECT_EQ(written.value("unit", std::string()), *c.kept) << c.name;
        } else {
            // The two forms express "no unit" differently: the backend value omits the key,
            // whereas the database row names the column and sets it to null.
            EXPECT_FALSE(pushed.contains("unit")) << c.name;
            EXPECT_TRUE(written.at("unit").is_null()) << c.name;
        }
    }
}

// Adding a local file appends an entry whose path is built from the record's organisation,
// collection and uid. The result is a new value that keeps the id, the earlier files and the
// pending removals.
TEST_F(FieldValueTest, AddedFileGoesUnderTheRecord)
{
    QTemporaryDir dir;
    // The extension is upper-case on purpose of the check further down: the name is kept as it is,
    // but the storage path must end in lower-case ".png".
    const QString path = dir.filePath(QStringLiteral("Plan.PNG"));
    QFile scratch(path);
    ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
    scratch.write("bytes");
    scratch.close();
    // The detection result is filled in by hand, since the scratch file contains a few plain bytes
    // and no real image. Type and width of the added file must come from here.
    files::FormatDetection png;
    png.fileType = files::FileType::image;
    png.imageContainer = files::ImageContainer::png;
    png.width = 4;
    png.height = 3;
    const auto local = files::AppFile::create(path, QStringLiteral("Plan.PNG"), png);

    // The record needs no values. It supplies the three parts that the storage path begins with:
    // "org-1/c-1/r1/".
    Record::Make make;
    make.collection = QStringLiteral("c-1");
    make.uid = QStringLiteral("r1");
    make.organisationId = QStringLiteral("org-1");
    const Record record = Record::make(make);
    auto base = common(fields.at("file"), "r1");
    // An id is set so the test can see that it is carried over; with it, the changed value still
    // refers to its stored row.
    base.id = 8;
    const FileValue value(base, {file("a.pdf", "document")}, {file("old.pdf", "document")});
    const auto added = value.add(*local, record);
    ASSERT_EQ(added->files().size(), 2u);
    EXPECT_EQ(added->files()[0].name, QStringLiteral("a.pdf"));
    // Refers into the list of the new value, which therefore has to stay alive for the checks
    // below.
    const files::RemoteFile& f = added->files()[1];
    EXPECT_EQ(f.name, QStringLiteral("Plan.PNG"));
    EXPECT_EQ(f.bucket, QStringLiteral("organisations"));
    EXPECT_TRUE(f.path.startsWith(QStringLiteral("org-1/c-1/r1/"))) << f.path.toStdString();
    EXPECT_TRUE(f.path.endsWith(QStringLiteral(".png"))) << f.path.toStdString();
    EXPECT_EQ(f.fileType, files::FileType::image);
    EXPECT_EQ(f.width, 4);
    // The entry exists before its content has been sent, so it must not count as uploaded yet,
    // unlike those made by file().
    EXPECT_FALSE(f.uploaded);
    EXPECT_EQ(added->pendingRemoval().size(), 1u);
    EXPECT_EQ(added->id(), 8);
    // The original value still has its one file, so adding does not alter the value it is called
    // on.
    EXPECT_EQ(value.files().size(), 1u);
}

// The time columns hold whole seconds, whether the program or the database's default fills them.
// Filters on a record's own times compare against the same unit; a value in milliseconds would
// fall far outside any range.
TEST_F(FieldValueTest, TimeColumnsHoldWholeSecondsLikeTheirDefault)
{
    const std::string path = std::string(PELLUM_COLLECTION_BINARY_DIR) + "/record_times.sqlite";
    auto db = test::createAppDatabase(path);
    // Converts wall-clock text in the local time zone through the converter the program uses for
    // such columns, so the rows below carry the form under test.
    auto seconds = [](const char* text) {
        return database::Value(database::EpochSecondsConverter::toSql(
            QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    };
    // "edited" was created on 1 March and changed on the 5th, while "early" and "late" have never
    // been changed. This lets the cases tell the two columns apart.
    db->execute("INSERT INTO collection_records (uid, organisation, collection, created_at, updated_at) "
                "VALUES ('early', 'o', 'c', ?, NULL), ('edited', 'o', 'c', ?, ?), ('late', 'o', 'c', ?, NULL)",
                {seconds("2024-03-04 12:00:00"), seconds("2024-03-01 09:00:00"), seconds("2024-03-05 18:30:00"),
                 seconds("2024-03-06 08:00:00")});
    // A row the database dates itself carries the same form as one the program writes.
    db->execute("INSERT INTO collection_records (uid, organisation, collection) VALUES ('now', 'o', 'c')");
    const auto now = db->select("SELECT created_at FROM collection_records WHERE uid = 'now'")[0].at("created_at").toInt();
    // Both sides are in seconds, with five allowed for the time between the insert and this line.
    // A default in another unit would miss by far more.
    EXPECT_LE(std::abs(now - database::EpochSecondsConverter::toSql(QDateTime::currentDateTimeUtc())), 5);
    const auto written = TextFieldValue(common(fields.at("text"), "r1"), QStringLiteral("x")).toDb(env->environment());
    // The creation time from common(), 07:30 UTC, in seconds since the epoch. In milliseconds it
    // would be a thousand times larger.
    EXPECT_EQ(changeSetJson(written)["created_at"], 1714548600);

    // Makes a date-time field whose uid names one of the record's own times, "created_time" or
    // "updated_time", instead of a stored field value.
    auto recordTime = [&](const char* uid) {
        Json json = fieldJson("date", uid, 0, Json::parse(R"({"dateType":"datetime"})"));
        json["uid"] = uid;
        return test::readField(json);
    };
    struct Case
    {
        const char* field;
        const char* start;
        const char* end;
        std::vector<std::string> records;
    };
    // A record that was never changed counts with its creation time: "early" and "late" match on
    // the updated time although that column is null. "edited" counts with its change, so the
    // single day of 5 March finds it there but not by creation. Both bounds are inclusive, as
    // "early" at exactly 12:00 matches as the start and as the end. The bounds also show that a
    // time may follow a blank or a "T", with or without seconds.
    const Case cases[] = {
        {"created_time", "2024-03-05", "2024-03-05", {}},
        {"created_time", "2024-03-04", "2024-03-05", {"early"}},
        {"updated_time", "2024-03-05", "2024-03-05", {"edited"}},
        {"updated_time", "2024-03-04 12:00", nullptr, {"early", "edited", "late", "now"}},
        {"updated_time", nullptr, "2024-03-04T12:00:00", {"early"}},
    };
    for (const Case& c : cases) {
        const auto filter = DateFieldFilter::fromBounds(
            recordTime(c.field), QStringLiteral("f"), c.start ? std::optional(QString::fromLatin1(c.start)) : std::nullopt,
            c.end ? std::optional(QString::fromLatin1(c.end)) : std::nullopt);
        // Unlike filterExpression(), this condition works directly on the columns of the records
        // table, so it can stand alone in the WHERE clause below.
        const SqlCondition condition = filter->recordTimeCondition();
        std::vector<std::string> matched;
        for (const database::Row& row :
             db->select("SELECT uid FROM collection_records WHERE " + condition.sql + " ORDER BY uid", condition.params))
            matched.push_back(row.at("uid").toText());
        test::printCase(std::string(c.field) + " " + (c.start ? c.start : "-") + " .. " + (c.end ? c.end : "-"),
                        condition, matched);
        EXPECT_EQ(matched, c.records) << c.field << " " << (c.start ? c.start : "-");
    }
}
