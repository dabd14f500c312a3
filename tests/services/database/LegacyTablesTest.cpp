// The seven reference tables of the app file kept in their old form: their columns as a new
// file lays them out, written out here independently of the schema description, and the
// defaults, checks and keys a write meets.
#include "services/database/AppDatabase.h"
#include "services/database/DatabaseError.h"
#include "services/database/schema/LegacyReferenceRows.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonArray>

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

namespace pellum::test {
namespace legacy_tables_test {

using namespace database;

//! One column as SQLite reports it: name, declared type, NOT NULL, default text, position
//! in the primary key.
struct Column
{
    std::string name;
    std::string type;
    bool notNull;
    // The default's SQL text, not its value. An empty string means the column has no default,
    // while a default of the empty text appears as two single quotes.
    std::string defaultValue;
    // 0 for a column outside the primary key, otherwise its position counted from 1.
    int pk;

    // Lets whole column lists be compared with one EXPECT_EQ, which covers each field and the
    // order of the columns.
    bool operator==(const Column&) const = default;
};

// GoogleTest finds this operator through the namespace of Column and uses it to print readable
// columns when two lists differ.
std::ostream& operator<<(std::ostream& out, const Column& c)
{
    return out << c.name << " " << c.type << (c.notNull ? " NOT NULL" : "") << " default=" << c.defaultValue
               << " pk=" << c.pk;
}

// Compared as text and never evaluated here, so a change of spelling in the schema's expression
// fails the test even if the result is the same. The cast is needed because strftime returns text;
// the outcome is whole seconds since 1970.
const std::string kNow = "CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)";

// The column order counts, since the lists are compared position by position. Creation times
// differ between the tables: the first three fill created_at by default, permission_registry
// requires it from the writer, and the others leave it NULL. The ids of filters_table and
// units_table are texts that the writer must supply, while the other tables have integer ids.
// Column names are given exactly as stored, including varient_fields.
const std::vector<std::pair<std::string, std::vector<Column>>> kTables = {
    {"org_types_table",
     {{"id", "INTEGER", true, "", 1}, {"uid", "TEXT", true, "''", 0}, {"type", "TEXT", false, "", 0},
      {"context_types", "TEXT", false, "", 0}, {"inventory_type", "TEXT", false, "'Item'", 0},
      {"draft", "INTEGER", true, "0", 0}, {"inv_view_struc", "TEXT", false, "", 0},
      {"created_at", "INTEGER", false, kNow, 0}, {"updated_at", "INTEGER", false, "", 0}}},
    {"dynamic_fields_table",
     {{"id", "INTEGER", true, "", 1},           {"created_at", "INTEGER", false, kNow, 0},
      {"updated_at", "INTEGER", false, "", 0},  {"org_type_id", "TEXT", false, "", 0},
      {"label", "TEXT", false, "", 0},          {"placeholder", "TEXT", false, "", 0},
      {"hint", "TEXT", false, "", 0},           {"type", "TEXT", false, "", 0},
      {"validation", "TEXT", false, "", 0},     {"identifier", "TEXT", false, "", 0},
      {"metadata", "TEXT", false, "", 0},       {"unit", "TEXT", false, "", 0},
      {"default_unit", "TEXT", false, "", 0},   {"filter_identifier", "TEXT", false, "", 0},
      {"options", "TEXT", false, "", 0},        {"description", "TEXT", false, "", 0},
      {"draft", "INTEGER", true, "0", 0},       {"op_mode", "TEXT", true, "'eq'", 0},
      {"lead_multi", "INTEGER", true, "0", 0},  {"lead_visible", "INTEGER", true, "1", 0},
      {"lead_primary", "INTEGER", true, "0", 0}, {"sensitive", "INTEGER", true, "0", 0},
      {"icon", "TEXT", false, "", 0}}},
    {"inventory_types_table",
     {{"id", "INTEGER", true, "", 1},          {"created_at", "INTEGER", false, kNow, 0},
      {"updated_at", "INTEGER", false, "", 0}, {"uid", "TEXT", false, "", 0},
      {"org_type_uid", "TEXT", false, "", 0},  {"name", "TEXT", false, "", 0},
      {"category", "TEXT", false, "", 0},      {"description", "TEXT", false, "", 0},
      {"inputs", "TEXT", false, "", 0},        {"icon", "TEXT", false, "", 0},
      {"context_types", "TEXT", false, "", 0}, {"steps", "TEXT", false, "", 0},
      {"groups", "TEXT", false, "", 0},        {"main_fields", "TEXT", false, "", 0},
      {"varient_fields", "TEXT", false, "", 0}, {"metadata", "TEXT", false, "", 0},
      {"excluded_countries", "TEXT", false, "", 0}, {"variations", "TEXT", false, "", 0},
      {"draft", "INTEGER", true, "0", 0}}},
    {"filters_table",
     {{"id", "TEXT", true, "", 1},           {"org_type_uid", "TEXT", true, "", 0},
      {"identifier", "TEXT", true, "", 0},   {"label", "TEXT", true, "", 0},
      {"type", "TEXT", true, "", 0},         {"inputs_type", "TEXT", false, "", 0},
      {"unit_type", "TEXT", false, "", 0},   {"fields", "TEXT", true, "", 0},
      {"metadata", "TEXT", false, "", 0},    {"visible", "INTEGER", true, "1", 0},
      {"order", "INTEGER", false, "", 0},    {"draft", "INTEGER", true, "0", 0},
      {"created_at", "INTEGER", false, "", 0}, {"updated_at", "INTEGER", false, "", 0},
      {"and_or", "TEXT", true, "'or'", 0}}},
    {"units_table",
     {{"id", "TEXT", true, "", 1},          {"org_uid", "TEXT", false, "", 0},
      {"is_type", "INTEGER", true, "0", 0}, {"type_key", "TEXT", false, "", 0},
      {"label", "TEXT", true, "", 0},       {"symbol", "TEXT", false, "", 0},
      {"conversion", "REAL", false, "", 0}, {"base_key", "TEXT", false, "", 0},
      {"created_at", "INTEGER", false, "", 0}, {"updated_at", "INTEGER", false, "", 0}}},
    {"permission_registry",
     {{"id", "INTEGER", true, "", 1},            {"feature", "TEXT", true, "", 0},
      {"action", "TEXT", true, "", 0},           {"supports_assigned", "INTEGER", true, "0", 0},
      {"is_root", "INTEGER", true, "0", 0},      {"description", "TEXT", false, "", 0},
      {"created_at", "INTEGER", true, "", 0},    {"updated_at", "INTEGER", false, "", 0}}},
    {"country_info_legacy_table",
     {{"id", "INTEGER", true, "", 1},             {"name", "TEXT", false, "", 0},
      {"code", "TEXT", true, "", 0},              {"phone_code", "TEXT", false, "", 0},
      {"currency_code", "TEXT", false, "", 0},    {"currency_symbol", "TEXT", false, "", 0},
      {"currency_name", "TEXT", false, "", 0},    {"flag", "TEXT", false, "", 0},
      {"phone_regex", "TEXT", false, "", 0},      {"phone_example", "TEXT", false, "", 0},
      {"max_phone_length", "INTEGER", false, "", 0}, {"draft", "INTEGER", true, "0", 0},
      {"created_at", "INTEGER", false, "", 0},    {"updated_at", "INTEGER", false, "", 0}}},
};

// Gives each test a new app database in a folder of its own, with short helpers that wait for the
// result of a statement. Rows written by one test are therefore not seen by another.
class LegacyTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<AppDatabase>(m_dir.path());
        // Waiting for a trivial query means that the test body starts on a connection that has
        // already answered.
        test::await(db().select("SELECT 1"));
    }

    Connection& db() { return m_db->connection(); }
    void run(const std::string& sql, std::vector<Value> args = {}) { test::await(db().execute(sql, std::move(args))); }
    // Only a DatabaseError counts as a refusal; another exception leaves the helper and fails the
    // test. A statement that is accepted really runs, so its row stays and can affect the calls
    // after it.
    bool refused(const std::string& sql)
    {
        try {
            run(sql);
            return false;
        } catch (const DatabaseError&) {
            return true;
        }
    }
    // The query must yield at least one row, because the first is taken without a check. It is
    // returned by value since the result list ends with this statement.
    Row one(const std::string& sql) { return test::await(db().select(sql))[0]; }
    //! An organisation type the referencing tables may name.
    void orgType(const std::string& uid) { run("INSERT INTO org_types_table (uid) VALUES ('" + uid + "')"); }

    // Declared before m_db so that it is destroyed after it: the database closes its files before
    // the folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
};

TEST_F(LegacyTablesTest, ANewFileHoldsTheSevenTablesWithTheirColumnsInOrderAndNoRows)
{
    for (const auto& [table, expected] : kTables) {
        std::vector<Column> columns;
        for (const Row& r : test::await(db().select("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                                    {Value(table)})))
            columns.push_back({r.at(0).toText(), r.at(1).toText(), r.at(2).toInt() != 0,
                               r.at(3).isNull() ? std::string() : r.at(3).toText(), int(r.at(4).toInt())});
        EXPECT_EQ(columns, expected) << table;
        EXPECT_EQ(one("SELECT count(*) FROM \"" + table + "\"").at(0).toInt(), 0) << table;
    }
}

TEST_F(LegacyTablesTest, DefaultsFillWhatAnInsertLeavesOut)
{
    // Both clock readings and the stored time are whole seconds, so the bounds hold even within
    // one second: a reading at 100.2 and an insert at 100.9 both give 100.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // This row is needed again further down, where the filter's org_type_uid must name an existing
    // type.
    orgType("shop");
    Row org = one("SELECT uid, inventory_type, draft, created_at FROM org_types_table");
    EXPECT_EQ(org.at(1).toText(), "Item");
    EXPECT_EQ(org.at(2).toInt(), 0);
    EXPECT_GE(org.at(3).toInt(), before) << "the insert's time in whole seconds";
    EXPECT_LE(org.at(3).toInt(), QDateTime::currentSecsSinceEpoch());

    run("INSERT INTO dynamic_fields_table (label) VALUES ('Size')");
    Row field = one("SELECT op_mode, lead_visible, lead_multi, lead_primary, sensitive, draft, created_at FROM dynamic_fields_table");
    EXPECT_EQ(field.at(0).toText(), "eq");
    EXPECT_EQ(field.at(1).toInt(), 1);
    // Positions 2 to 5 are lead_multi, lead_primary, sensitive and draft, which share the default
    // 0. lead_visible is the exception and was checked on its own.
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(field.at(i).toInt(), 0) << i;
    EXPECT_GE(field.at(6).toInt(), before);
    run("INSERT INTO inventory_types_table (name) VALUES ('Shoes')");
    EXPECT_GE(one("SELECT created_at FROM inventory_types_table").at(0).toInt(), before);

    run("INSERT INTO filters_table (id, org_type_uid, identifier, label, type, fields) VALUES ('f', 'shop', 'i', 'L', 't', '[]')");
    Row filter = one("SELECT and_or, visible, draft, created_at FROM filters_table");
    EXPECT_EQ(filter.at(0).toText(), "or");
    EXPECT_EQ(filter.at(1).toInt(), 1);
    EXPECT_EQ(filter.at(2).toInt(), 0);
    EXPECT_TRUE(filter.at(3).isNull()) << "no time default here";
    run("INSERT INTO units_table (id, label) VALUES ('kg', 'Kilogram')");
    Row unit = one("SELECT is_type, created_at FROM units_table");
    EXPECT_EQ(unit.at(0).toInt(), 0);
    EXPECT_TRUE(unit.at(1).isNull());
    run("INSERT INTO country_info_legacy_table (code) VALUES ('DE')");
    Row country = one("SELECT draft, created_at FROM country_info_legacy_table");
    EXPECT_EQ(country.at(0).toInt(), 0);
    EXPECT_TRUE(country.at(1).isNull());
    // The refused insert leaves no row behind, so the accepted one below is the only row that the
    // select can return. action is quoted because it is an SQL keyword.
    EXPECT_TRUE(refused("INSERT INTO permission_registry (feature, \"action\") VALUES ('chat', 'read')"))
        << "the registry's time is required";
    run("INSERT INTO permission_registry (feature, \"action\", created_at) VALUES ('chat', 'read', 1)");
    Row permission = one("SELECT supports_assigned, is_root FROM permission_registry");
    EXPECT_EQ(permission.at(0).toInt(), 0);
    EXPECT_EQ(permission.at(1).toInt(), 0);
}

TEST_F(LegacyTablesTest, ChecksKeysAndReferencesRefuseWhatDoesNotFit)
{
    // Leaving uid out stores its default, the empty text. One such row fits; the next collides
    // with it, which would not happen with NULL, as SQLite treats NULLs as distinct in a unique
    // index.
    run("INSERT INTO org_types_table (type) VALUES ('a')");
    EXPECT_TRUE(refused("INSERT INTO org_types_table (type) VALUES ('b')")) << "a second empty uid breaks UNIQUE(uid)";
    orgType("shop");

    // The cases run in this order on one database, and accepted rows stay. The pair chat and read
    // is accepted once and then refused with another time, so the time is not part of the key,
    // while chat and write still fits. KE likewise passes once. A NULL reference passes where the
    // column is nullable, but filters_table requires its org_type_uid and refuses it.
    const struct
    {
        const char* sql;
        bool refused;
    } cases[] = {
        {"INSERT INTO org_types_table (uid, draft) VALUES ('x', 2)", true},
        {"INSERT INTO dynamic_fields_table (sensitive) VALUES (2)", true},
        {"INSERT INTO filters_table (id, org_type_uid, identifier, label, type, fields, visible) "
         "VALUES ('v', 'shop', 'i', 'L', 't', '[]', 2)", true},
        {"INSERT INTO dynamic_fields_table (org_type_id) VALUES ('nowhere')", true},
        {"INSERT INTO dynamic_fields_table (org_type_id) VALUES (NULL)", false},
        {"INSERT INTO inventory_types_table (org_type_uid) VALUES ('nowhere')", true},
        {"INSERT INTO inventory_types_table (org_type_uid) VALUES ('shop')", false},
        {"INSERT INTO units_table (id, label, org_uid) VALUES ('u1', 'L', 'nowhere')", true},
        {"INSERT INTO units_table (id, label, org_uid) VALUES ('u2', 'L', NULL)", false},
        {"INSERT INTO filters_table (id, org_type_uid, identifier, label, type, fields) "
         "VALUES ('f1', 'nowhere', 'i', 'L', 't', '[]')", true},
        {"INSERT INTO filters_table (id, org_type_uid, identifier, label, type, fields) "
         "VALUES ('f2', NULL, 'i', 'L', 't', '[]')", true},
        {"INSERT INTO filters_table (id, org_type_uid, identifier, label, type, fields) "
         "VALUES ('f3', 'shop', 'i', 'L', 't', '[]')", false},
        {"INSERT INTO units_table (label) VALUES ('no id')", true},
        {"INSERT INTO permission_registry (feature, \"action\", created_at) VALUES ('chat', 'read', 1)", false},
        {"INSERT INTO permission_registry (feature, \"action\", created_at) VALUES ('chat', 'read', 2)", true},
        {"INSERT INTO permission_registry (feature, \"action\", created_at) VALUES ('chat', 'write', 2)", false},
        {"INSERT INTO country_info_legacy_table (code) VALUES ('KE')", false},
        {"INSERT INTO country_info_legacy_table (code) VALUES ('KE')", true},
        {"INSERT INTO country_info_legacy_table (name) VALUES ('no code')", true},
    };
    // The statement is printed on failure because the loop gives all cases the same source
    // position.
    for (const auto& c : cases)
        EXPECT_EQ(refused(c.sql), c.refused) << c.sql;
}

TEST_F(LegacyTablesTest, ACountryIdIsNeverGivenOutTwice)
{
    run("INSERT INTO country_info_legacy_table (code) VALUES ('DE')");
    run("INSERT INTO country_info_legacy_table (code) VALUES ('FR')");
    // With DE as 1 and FR as 2, last is 2. After its deletion the highest remaining id is 1, yet
    // KE receives 3, because the table remembers the highest id it has given out.
    const std::int64_t last = one("SELECT max(id) FROM country_info_legacy_table").at(0).toInt();
    run("DELETE FROM country_info_legacy_table WHERE id = ?", {Value(last)});
    run("INSERT INTO country_info_legacy_table (code) VALUES ('KE')");
    EXPECT_EQ(one("SELECT id FROM country_info_legacy_table WHERE code = 'KE'").at(0).toInt(), last + 1);

    // The organisation types' ids are plain row ids, which may come back.
    orgType("a");
    orgType("b");
    // Here SQLite takes the highest id present plus one. With a as 1 and b as 2, deleting 2 leaves
    // 1 as the highest, so c receives 2 again.
    const std::int64_t lastType = one("SELECT max(id) FROM org_types_table").at(0).toInt();
    run("DELETE FROM org_types_table WHERE id = ?", {Value(lastType)});
    orgType("c");
    EXPECT_EQ(one("SELECT id FROM org_types_table WHERE uid = 'c'").at(0).toInt(), lastType);
}

//! Inserts \a record through its column map.
template<class Record>
void insert(Connection& db, const Record& record)
{
    // Names, marks and values grow together, so the nth mark belongs to the nth name. A record
    // that yields id, uid and draft gives three quoted names and "?, ?, ?". Columns that the
    // record's map omits are not named at all, which leaves them to the table's defaults.
    std::string names, marks;
    std::vector<Value> values;
    for (auto& [column, value] : record.columns()) {
        // The quotes are required for columns such as order, which is an SQL keyword.
        names += (names.empty() ? "\"" : ", \"") + column + "\"";
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    test::await(db.execute("INSERT INTO " + Record::info().sqlName + " (" + names + ") VALUES (" + marks + ")", values));
}

//! The stored rows of \a Record's table, every column read as "t.<column>".
template<class Record>
std::vector<Record> readAliased(Connection& db)
{
    // For uid this adds t."uid" AS "t.uid" to the list. fromRow is then given the prefix t and has
    // to find its columns under the longer names, as it would in a join where several tables share
    // a column name.
    std::string select;
    for (const std::string& column : rows::columnNames<Record>())
        select += (select.empty() ? "t.\"" : ", t.\"") + column + "\" AS \"t." + column + "\"";
    std::vector<Record> out;
    // Sorting by rowid works for the tables with text ids as well, since they still have one.
    for (const Row& row : test::await(db.select("SELECT " + select + " FROM " + Record::info().sqlName + " AS t ORDER BY rowid")))
        out.push_back(Record::fromRow(row, "t"));
    return out;
}

template<class Record>
void expectRoundTrip(Connection& db, const Record& record)
{
    // The table must be empty beforehand, because exactly one row is expected afterwards.
    insert(db, record);
    const std::vector<Record> read = readAliased<Record>(db);
    // A failed assertion leaves only this helper, not the calling test, and keeps read[0] from
    // being reached on an empty list.
    ASSERT_EQ(read.size(), 1u) << Record::kClassName;
    EXPECT_EQ(read[0], record) << read[0].toString().toStdString() << "\n" << record.toString().toStdString();
    // Records that compare equal must also hash equally, or they could not serve as keys in a
    // hashed container.
    EXPECT_EQ(read[0].hash(), record.hash()) << Record::kClassName;
}

TEST_F(LegacyTablesTest, EveryRecordReadsBackWhatItsColumnMapStored)
{
    // A time on a whole second, the precision that the columns' own time default has.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
    // The organisation type is stored first because the field, inventory type, filter and unit
    // below refer to its uid, and the database enforces those references.
    OrgTypesTableData org;
    org.id = 1;
    org.uid = QStringLiteral("shop");
    org.type = QStringLiteral("Retail");
    org.contextTypes = QStringList{QStringLiteral("sale"), QStringLiteral("stock")};
    org.inventoryType = QStringLiteral("Product");
    org.draft = true;
    org.invViewStruc = QJsonObject{{QStringLiteral("columns"), 3}};
    org.createdAt = at;
    expectRoundTrip(db(), org);

    DynamicFieldsTableData dynamic;
    dynamic.id = 7;
    dynamic.createdAt = at;
    dynamic.orgTypeId = QStringLiteral("shop");
    dynamic.label = QStringLiteral("Size");
    dynamic.options = std::vector<QJsonObject>{QJsonObject{{QStringLiteral("value"), QStringLiteral("L")}}};
    dynamic.opMode = QStringLiteral("gt");
    dynamic.leadVisible = true;
    dynamic.sensitive = true;
    expectRoundTrip(db(), dynamic);

    InventoryTypesTableData inventory;
    inventory.id = 3;
    inventory.createdAt = at;
    inventory.orgTypeUid = QStringLiteral("shop");
    // A list that is present but empty has to come back as such and not as an absent value.
    inventory.steps = std::vector<QJsonObject>{};
    inventory.mainFields = QStringList{QStringLiteral("name")};
    inventory.variations = QJsonObject{{QStringLiteral("colour"), true}};
    expectRoundTrip(db(), inventory);

    FiltersTableData filter;
    filter.id = QStringLiteral("f1");
    filter.orgTypeUid = QStringLiteral("shop");
    filter.identifier = QStringLiteral("size");
    filter.label = QStringLiteral("Size");
    filter.type = QStringLiteral("select");
    filter.fieldList = QStringList{QStringLiteral("size")};
    filter.visible = true;
    filter.order = 2;
    filter.andOr = QStringLiteral("and");
    expectRoundTrip(db(), filter);

    UnitsTableData unit;
    unit.id = QStringLiteral("kg");
    unit.orgUid = QStringLiteral("shop");
    unit.label = QStringLiteral("Kilogram");
    // 0.001 has no exact binary form, but SQLite keeps a REAL as an eight-byte double, so the
    // value can be compared exactly after reading.
    unit.conversion = 0.001;
    unit.updatedAt = at;
    expectRoundTrip(db(), unit);

    PermissionRegistryTableData permission;
    permission.id = 4;
    permission.feature = QStringLiteral("chat");
    permission.action = QStringLiteral("read");
    permission.isRoot = true;
    permission.createdAt = at;
    expectRoundTrip(db(), permission);

    CountryInfoTableData country;
    country.id = 1;
    country.code = QStringLiteral("KE");
    country.phoneCode = QStringLiteral("+254");
    country.maxPhoneLength = 9;
    expectRoundTrip(db(), country);
}

TEST_F(LegacyTablesTest, AnAbsentValueLeavesItsColumnToTheDefaultAndNullFailsARequiredColumn)
{
    OrgTypesTableData org;
    org.id = 5;
    org.uid = QStringLiteral("shop");
    std::vector<std::string> written;
    // draft is listed although the test does not set it, since the record holds a value for it.
    // Absent values have to be left out and not written as NULL: SQL applies a default only to a
    // column that the insert does not name, so an explicit NULL would lose both Item and the
    // creation time.
    for (const auto& [column, value] : org.columns())
        written.push_back(column);
    EXPECT_EQ(written, (std::vector<std::string>{"id", "uid", "draft"})) << "the NOT NULL columns and nothing absent";
    insert(db(), org);
    const OrgTypesTableData stored = readAliased<OrgTypesTableData>(db()).at(0);
    EXPECT_EQ(stored.inventoryType, QStringLiteral("Item"));
    EXPECT_TRUE(stored.createdAt.has_value()) << "the insert's time";
    EXPECT_FALSE(stored.type.has_value());

    // The row is made by a bare SELECT because the table itself would refuse a NULL uid. id and
    // draft have values and the remaining columns may be NULL, so uid alone can cause the error.
    const Row nullUid = test::await(db().select("SELECT 1 AS id, NULL AS uid, NULL AS type, NULL AS context_types, "
                                                "NULL AS inventory_type, 0 AS draft, NULL AS inv_view_struc, "
                                                "NULL AS created_at, NULL AS updated_at"))[0];
    EXPECT_THROW(OrgTypesTableData::fromRow(nullUid), FormatError);
}

TEST_F(LegacyTablesTest, EmptyJsonTextsReadAsEmptyAndNullAsAbsent)
{
    orgType("shop");
    // The object column's text and the list columns' text of each case; none is SQL NULL.
    const struct
    {
        std::optional<std::string> object;
        std::optional<std::string> list;
    } cases[] = {{std::nullopt, std::nullopt}, {"", ""}, {"null", "null"}, {"{}", "[]"}};
    // Keeps an absent text apart from an empty one: the first binds SQL NULL, the second an empty
    // string.
    const auto value = [](const std::optional<std::string>& text) { return text ? Value(*text) : Value(); };
    for (const auto& c : cases) {
        // Each case inserts the fixed id 1 again, which would collide with the previous case's
        // row.
        run("DELETE FROM inventory_types_table");
        run("INSERT INTO inventory_types_table (id, metadata, steps, main_fields) VALUES (1, ?, ?, ?)",
            {value(c.object), value(c.list), value(c.list)});
        const InventoryTypesTableData read = readAliased<InventoryTypesTableData>(db()).at(0);
        // Presence depends on the column being NULL and not on the JSON inside it. The text null
        // therefore reads as a present but empty object or list, just like an empty text.
        const bool present = c.object.has_value();
        const std::string shown = c.object.value_or("NULL");
        EXPECT_EQ(read.metadata.has_value(), present) << shown;
        EXPECT_EQ(read.steps.has_value(), present) << shown;
        EXPECT_EQ(read.mainFields.has_value(), present) << shown;
        if (present) {
            EXPECT_TRUE(read.metadata->isEmpty()) << shown;
            EXPECT_TRUE(read.steps->empty()) << shown;
            EXPECT_TRUE(read.mainFields->isEmpty()) << shown;
        }
    }
    // The row of the last case is still there and is changed in place. List entries that are not
    // strings are turned into their text, so the number 1 becomes "1" and true becomes "true".
    run("UPDATE inventory_types_table SET main_fields = '[1, true, \"a\"]'");
    EXPECT_EQ(readAliased<InventoryTypesTableData>(db()).at(0).mainFields,
              (QStringList{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("a")}));
    // The conversion of list entries has no counterpart for the outer shape: an array where an
    // object is expected is an error and does not read as empty.
    run("UPDATE inventory_types_table SET metadata = '[1]'");
    EXPECT_THROW(readAliased<InventoryTypesTableData>(db()), FormatError) << "an array in an object column";
}

TEST_F(LegacyTablesTest, TheJsonAndTextFormsFollowTheColumns)
{
    PermissionRegistryTableData permission;
    permission.id = 2;
    permission.feature = QStringLiteral("chat");
    permission.action = QStringLiteral("read");
    permission.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
    const QJsonObject json = permission.toJson();
    // The record was given 1700000000 seconds; its JSON form carries that time multiplied by 1000.
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toInteger(), 1700000000000LL) << "milliseconds";
    EXPECT_EQ(json.value(QStringLiteral("supportsAssigned")), QJsonValue(false));
    // A missing key would give an undefined value, for which isNull is false. These checks
    // therefore require absent values to be written as explicit nulls.
    EXPECT_TRUE(json.value(QStringLiteral("updatedAt")).isNull());
    EXPECT_TRUE(json.value(QStringLiteral("description")).isNull());
    // One entry for each of the eight columns of permission_registry, absent values included.
    EXPECT_EQ(json.size(), 8);
    const QString text = permission.toString();
    // Only the text before and after the creation time is compared, so the way the time itself is
    // printed is left open.
    EXPECT_TRUE(text.startsWith(QStringLiteral("PermissionRegistryTableData(id: 2, feature: chat, action: read, "
                                               "supportsAssigned: false, isRoot: false, description: null, createdAt: ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(", updatedAt: null)"))) << text.toStdString();

    // The copy differs from the original in isRoot alone, so the inequality and the changed hash
    // both depend on that one member being taken into account.
    PermissionRegistryTableData other = permission;
    EXPECT_EQ(other, permission);
    other.isRoot = true;
    EXPECT_NE(other, permission);
    EXPECT_NE(other.hash(), permission.hash());
}

} // namespace legacy_tables_test
} // namespace pellum::test
