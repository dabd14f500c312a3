/*
 * Describes the tables for units, currencies, plans, roles and the older *_table set. Functions
 * pass column lists and constraints to makeTable, and referenceTables() returns them with
 * referenced tables ahead of those that refer to them. One reference leaves this group:
 * org_subscriptions points at organisations, which workspaceTables() supplies, so a schema needs
 * both lists. kNullNow is built during static initialization, so referenceTables() must not be
 * called from another file's static initializer, where the string might still be empty.
 */
#include "services/database/schema/AppSchemaParts.h"

#include <string>

namespace pellum::database::appschema {

using namespace columns;

namespace {

// Gives a nullable column that still gets a timestamp when an insert omits it. An explicit NULL is
// kept as NULL, since SQLite applies a DEFAULT only to columns left out of the insert.
const std::string kNullNow = std::string("NULL DEFAULT ") + kNowSeconds;
// Has no ON DELETE or ON UPDATE action, so with foreign keys enforced an org type can't be
// removed, or its uid changed, while rows still point at it. NULL means the row is tied to no org
// type.
const char* kOrgType = "NULL REFERENCES org_types_table (uid)";

SchemaEntity currencies()
{
    return makeTable("currencies", "currencies",
                     {integer("id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), text("code", "NOT NULL UNIQUE"),
                      text("currency_code"), text("currency_symbol"), text("currency_name"),
                      optReal("usd_conversion_rate"), createdAtSeconds(), optInteger("updated_at")});
}

// KEY is an SQL keyword, hence the quotes around the column name. base_unit_id is deliberately
// free of a REFERENCES clause in the stored format: units already refer to this table, so a type
// can be inserted first and its base unit afterwards.
SchemaEntity unitTypes()
{
    return makeTable("unit_types", "unitTypes",
                     {text("key"), text("label"), text("base_unit_id"), createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(\"key\")"});
}

// Deleting a unit type deletes its units. There is no ON UPDATE action, so the key of a type that
// still has units can't be changed.
SchemaEntity units()
{
    return makeTable("units", "units",
                     {text("id"), text("unit_type_key", "NOT NULL REFERENCES unit_types (\"key\") ON DELETE CASCADE"),
                      text("label"), optText("symbol"), real("conversion"), createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(id)"});
}

// Here created_at is an optional column with no default given, unlike the tables that use
// createdAtSeconds(), so the writer supplies the time.
SchemaEntity countryInfoLegacy()
{
    return makeTable("country_info_legacy_table", "countryInfoLegacyTable",
                     {integer("id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), optText("name"), text("code", "NOT NULL UNIQUE"),
                      optText("phone_code"), optText("currency_code"), optText("currency_symbol"),
                      optText("currency_name"), optText("flag"), optText("phone_regex"), optText("phone_example"),
                      optInteger("max_phone_length"), boolean("draft", 0), optInteger("created_at"),
                      optInteger("updated_at")});
}

// Several rows may have a NULL uid, because UNIQUE in SQLite doesn't compare NULLs as equal. This
// table is separate from users in the workspace group, and no constraint links the two.
SchemaEntity usersTable()
{
    return makeTable("users_table", "usersTable",
                     {integer("id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), optText("uid"), optText("full_name"),
                      optText("email"), optText("phone"), optText("whatsapp"), optText("profile_pic"),
                      boolean("is_synced", 0), optInteger("created_at"), optInteger("updated_at")},
                     {"UNIQUE(uid)"});
}

// A user has at most one row per organisation, but only when both uids are set: (U, NULL) can be
// stored twice, (U, O) can't.
SchemaEntity userOrgsTable()
{
    return makeTable("user_orgs_table", "userOrgsTable",
                     {integer("id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), optText("user_uid"), optText("org_uid"),
                      optText("designation"), optText("org_role"), optText("role_id"), optText("permissions"),
                      boolean("is_synced", 0), optInteger("created_at"), optInteger("updated_at")},
                     {"UNIQUE(user_uid, org_uid)"});
}

SchemaEntity plans()
{
    return makeTable("plans", "plans",
                     {text("id"), text("identifier"), text("name"), boolean("is_active", 1),
                      integer("grace_period_days", "NOT NULL DEFAULT 0"), createdAtSeconds(), optInteger("updated_at"),
                      text("description"), text("features", "NOT NULL DEFAULT '{}'")},
                     {"PRIMARY KEY(id)"});
}

// Items go away with their plan, unless a subscription uses one. Deleting a plan cascades to its
// items, the RESTRICT in org_subscriptions then refuses the item, and the whole delete fails with
// the plan left in place. country_id is a plain number with no reference.
SchemaEntity planItems()
{
    return makeTable("plan_items", "planItems",
                     {text("id"), text("plan_id", "NOT NULL REFERENCES plans (id) ON UPDATE CASCADE ON DELETE CASCADE"),
                      integer("country_id"), integer("duration_days"), real("price_per_user"),
                      optReal("base_discount_pct"), real("base_price_per_user"), boolean("is_active", 1),
                      createdAtSeconds(), optInteger("updated_at"), boolean("is_trial", 0),
                      boolean("is_default_trial", 0)},
                     {"PRIMARY KEY(id)"});
}

// The two references act in opposite ways. A plan item in use can't be deleted, while deleting the
// organisation takes its subscriptions along and so releases the plan item.
SchemaEntity orgSubscriptions()
{
    return makeTable(
        "org_subscriptions", "orgSubscriptions",
        {text("uid"), text("plan_item_id", "NOT NULL REFERENCES plan_items (id) ON UPDATE CASCADE ON DELETE RESTRICT"),
         integer("seat_count"), integer("start_at"), integer("end_at"), optInteger("cancel_at"),
         optText("last_billing_invoice_uid"), createdAtSeconds(), optInteger("updated_at"),
         text("org_uid", "NOT NULL REFERENCES organisations (uid) ON UPDATE CASCADE ON DELETE CASCADE")},
        {"PRIMARY KEY(uid)"});
}

// UNIQUE(uid) is needed beyond avoiding duplicates: other tables refer to uid, and SQLite requires
// a parent column to be a primary key or unique. As uid defaults to '', one row at most can rely
// on the default; a second insert without a uid fails.
SchemaEntity orgTypesTable()
{
    return makeTable("org_types_table", "orgTypesTable",
                     {integer("id"), text("uid", "NOT NULL DEFAULT ''"), optText("type"), optText("context_types"),
                      text("inventory_type", "NULL DEFAULT 'Item'"), boolean("draft", 0), optText("inv_view_struc"),
                      integer("created_at", kNullNow), optInteger("updated_at")},
                     {"PRIMARY KEY (id)", "UNIQUE(uid)"});
}

// Despite its name, org_type_id holds the text uid of an org type and not the integer id, as
// kOrgType refers to org_types_table (uid).
SchemaEntity dynamicFieldsTable()
{
    return makeTable("dynamic_fields_table", "dynamicFieldsTable",
                     {integer("id"), integer("created_at", kNullNow), optInteger("updated_at"),
                      text("org_type_id", kOrgType), optText("label"), optText("placeholder"), optText("hint"),
                      optText("type"), optText("validation"), optText("identifier"), optText("metadata"),
                      optText("unit"), optText("default_unit"), optText("filter_identifier"), optText("options"),
                      optText("description"), boolean("draft", 0), text("op_mode", "NOT NULL DEFAULT 'eq'"),
                      boolean("lead_multi", 0), boolean("lead_visible", 1), boolean("lead_primary", 0),
                      boolean("sensitive", 0), optText("icon")},
                     {"PRIMARY KEY (id)"});
}

// varient_fields is the stored spelling, so queries must use it exactly. uid carries no UNIQUE
// constraint here; id is the key.
SchemaEntity inventoryTypesTable()
{
    return makeTable("inventory_types_table", "inventoryTypesTable",
                     {integer("id"), integer("created_at", kNullNow), optInteger("updated_at"), optText("uid"),
                      text("org_type_uid", kOrgType), optText("name"), optText("category"), optText("description"),
                      optText("inputs"), optText("icon"), optText("context_types"), optText("steps"), optText("groups"),
                      optText("main_fields"), optText("varient_fields"), optText("metadata"),
                      optText("excluded_countries"), optText("variations"), boolean("draft", 0)},
                     {"PRIMARY KEY (id)"});
}

// Unlike the tables using kOrgType, a filter must belong to an org type. ORDER is a reserved word,
// so SQL written by hand has to quote the "order" column.
SchemaEntity filtersTable()
{
    return makeTable("filters_table", "filtersTable",
                     {text("id"), text("org_type_uid", "NOT NULL REFERENCES org_types_table (uid)"), text("identifier"),
                      text("label"), text("type"), optText("inputs_type"), optText("unit_type"), text("fields"),
                      optText("metadata"), boolean("visible", 1), optInteger("order"), boolean("draft", 0),
                      optInteger("created_at"), optInteger("updated_at"), text("and_or", "NOT NULL DEFAULT 'or'")},
                     {"PRIMARY KEY (id)"});
}

// org_uid refers to an org type's uid through kOrgType, not to organisations. type_key and
// base_key are unchecked text, so a row may name a type or base that isn't stored.
SchemaEntity unitsTable()
{
    return makeTable("units_table", "unitsTable",
                     {text("id"), text("org_uid", kOrgType), boolean("is_type", 0), optText("type_key"), text("label"),
                      optText("symbol"), optReal("conversion"), optText("base_key"), optInteger("created_at"),
                      optInteger("updated_at")},
                     {"PRIMARY KEY (id)"});
}

// A feature and action pair is registered once. ACTION is an SQL keyword, which is why it is
// quoted in the constraint. The accessor name differs from the table name here, as it does for
// roles and role_permissions.
SchemaEntity permissionRegistry()
{
    return makeTable("permission_registry", "permissionRegistryTable",
                     {integer("id"), text("feature"), text("action"), boolean("supports_assigned", 0),
                      boolean("is_root", 0), optText("description"), integer("created_at"), optInteger("updated_at")},
                     {"PRIMARY KEY (id)", "UNIQUE(feature, \"action\")"});
}

SchemaEntity roles()
{
    return makeTable("roles", "rolesTable",
                     {text("id"), text("name"), boolean("is_template", 0), boolean("is_super_admin", 0),
                      optText("org_uid"), optText("base_template_id"), integer("version", "NOT NULL DEFAULT 1"),
                      boolean("is_active", 1), optText("created_by"), createdAtSeconds(), optInteger("updated_at")},
                     {"PRIMARY KEY(id)"});
}

// A role has one row per permission, so changing a grant means updating value, not adding a row.
// role_id and permission_id have no REFERENCES clause: deleting a role leaves its rows here, and
// the code that deletes it must clear them. feature and action aren't kept in step with
// permission_registry by SQLite.
SchemaEntity rolePermissions()
{
    return makeTable("role_permissions", "rolePermissionsTable",
                     {integer("id", "NOT NULL PRIMARY KEY AUTOINCREMENT"), text("role_id"), integer("permission_id"),
                      text("value"), optText("feature"), optText("action"), optText("created_by"),
                      optText("updated_by"), createdAtSeconds(), optInteger("updated_at")},
                     {"UNIQUE(role_id, permission_id)"});
}

} // namespace

// The order puts unit types before units, plans before items before subscriptions, and org types
// before the four tables that refer to them. Keep a new table behind the ones it references.
std::vector<SchemaEntity> referenceTables()
{
    return {currencies(),        unitTypes(),      units(),           countryInfoLegacy(),  usersTable(),
            userOrgsTable(),     plans(),          planItems(),       orgSubscriptions(),   orgTypesTable(),
            dynamicFieldsTable(), inventoryTypesTable(), filtersTable(), unitsTable(), permissionRegistry(),
            roles(),             rolePermissions()};
}

} // namespace pellum::database::appschema
