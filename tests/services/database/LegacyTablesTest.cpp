// The seven reference tables of the app file kept in their old form: their columns as a new
// file lays them out, written out here independently of the schema description, and the
// defaults, checks and keys a write meets.
#include "services/database/AppDatabase.h"
#include "services/database/DatabaseError.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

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
    std::string defaultValue;
    int pk;

    bool operator==(const Column&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Column& c)
{
    return out << c.name << " " << c.type << (c.notNull ? " NOT NULL" : "") << " default=" << c.defaultValue
               << " pk=" << c.pk;
}

const std::string kNow = "CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)";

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

class LegacyTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<AppDatabase>(m_dir.path());
        test::await(db().select("SELECT 1"));
    }

    Connection& db() { return m_db->connection(); }
    void run(const std::string& sql, std::vector<Value> args = {}) { test::await(db().execute(sql, std::move(args))); }
    bool refused(const std::string& sql)
    {
        try {
            run(sql);
            return false;
        } catch (const DatabaseError&) {
            return true;
        }
    }
    Row one(const std::string& sql) { return test::await(db().select(sql))[0]; }
    //! An organisation type the referencing tables may name.
    void orgType(const std::string& uid) { run("INSERT INTO org_types_table (uid) VALUES ('" + uid + "')"); }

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
    const qint64 before = QDateTime::currentSecsSinceEpoch();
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
    EXPECT_TRUE(refused("INSERT INTO permission_registry (feature, \"action\") VALUES ('chat', 'read')"))
        << "the registry's time is required";
    run("INSERT INTO permission_registry (feature, \"action\", created_at) VALUES ('chat', 'read', 1)");
    Row permission = one("SELECT supports_assigned, is_root FROM permission_registry");
    EXPECT_EQ(permission.at(0).toInt(), 0);
    EXPECT_EQ(permission.at(1).toInt(), 0);
}

TEST_F(LegacyTablesTest, ChecksKeysAndReferencesRefuseWhatDoesNotFit)
{
    run("INSERT INTO org_types_table (type) VALUES ('a')");
    EXPECT_TRUE(refused("INSERT INTO org_types_table (type) VALUES ('b')")) << "a second empty uid breaks UNIQUE(uid)";
    orgType("shop");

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
    for (const auto& c : cases)
        EXPECT_EQ(refused(c.sql), c.refused) << c.sql;
}

TEST_F(LegacyTablesTest, ACountryIdIsNeverGivenOutTwice)
{
    run("INSERT INTO country_info_legacy_table (code) VALUES ('DE')");
    run("INSERT INTO country_info_legacy_table (code) VALUES ('FR')");
    const std::int64_t last = one("SELECT max(id) FROM country_info_legacy_table").at(0).toInt();
    run("DELETE FROM country_info_legacy_table WHERE id = ?", {Value(last)});
    run("INSERT INTO country_info_legacy_table (code) VALUES ('KE')");
    EXPECT_EQ(one("SELECT id FROM country_info_legacy_table WHERE code = 'KE'").at(0).toInt(), last + 1);

    // The organisation types' ids are plain row ids, which may come back.
    orgType("a");
    orgType("b");
    const std::int64_t lastType = one("SELECT max(id) FROM org_types_table").at(0).toInt();
    run("DELETE FROM org_types_table WHERE id = ?", {Value(lastType)});
    orgType("c");
    EXPECT_EQ(one("SELECT id FROM org_types_table WHERE uid = 'c'").at(0).toInt(), lastType);
}

} // namespace legacy_tables_test
} // namespace pellum::test
