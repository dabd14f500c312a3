/*
 * Checks how texts are looked up by key, filled with arguments and chosen by count, first on a
 * small table written here, then on the English table built into the program, and last through the
 * lookup that QML calls. The fixture keeps the rules apart from the program's wording.
 */
#include "app/localization/LocalizationService.h"
#include "app/localization/TextTable.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace pellum::test {

using app::TextTable;

namespace {

TextTable fixture()
{
    return TextTable(QJsonDocument::fromJson(R"json({
        "flat": "Top {}",
        "a": {"b": {"c": "Deep {name} and {}"}},
        "two": "{} then {}",
        "research": {"read": "Reading {room} ({} messages)"},
        "count": {"zero": "none", "one": "one item", "other": "{} items", "few": "few {}", "many": "many {}"},
        "bare": {"one": "1 chat", "other": "{} chats"}
    })json").object());
}

// One fill: args go into the bare {} in order, named values into {name} wherever it occurs.
struct FillCase
{
    const char* text;
    QStringList args;
    QVariantMap named;
    const char* expected;
};

} // namespace

TEST(TextTableTest, PlaceholderTable)
{
    // Surplus arguments are dropped, and a placeholder without a value stays as written. Inserted
    // values are not scanned again: in "Reading {room} ({} messages)" the room "Deals {}" keeps
    // its braces and the 5 goes to the template's own {}. Filling in two passes, named values
    // first, would put the 5 into the room's name.
    const FillCase cases[] = {
        {"{} then {}", {"a", "b"}, {}, "a then b"},
        {"{} then {}", {"a", "b", "c"}, {}, "a then b"},
        {"{} then {}", {"a"}, {}, "a then {}"},
        {"Hi {name}, {name}!", {}, {{"name", "Ann"}}, "Hi Ann, Ann!"},
        {"Reading {room} ({} messages)", {"5"}, {{"room", "Deals {}"}}, "Reading Deals {} (5 messages)"},
        {"{a}{}", {"{a}"}, {{"a", "{}"}}, "{}{a}"},
        {"{unknown} {}", {"x"}, {}, "{unknown} x"},
        {"no placeholders", {"x"}, {{"y", "z"}}, "no placeholders"},
        {"open { brace {}", {"x"}, {}, "open { brace x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextTable::fill(QString::fromUtf8(c.text), c.args, c.named), QString::fromUtf8(c.expected)) << c.text;
}

TEST(TextTableTest, KeysResolveTopLevelAndDotted)
{
    const TextTable t = fixture();
    EXPECT_EQ(t.tr("flat", {"x"}), QStringLiteral("Top x"));
    EXPECT_EQ(t.tr("a.b.c", {"p"}, {{"name", "n"}}), QStringLiteral("Deep n and p"));
    // The same key on the same table with other arguments: were the filled text kept instead of
    // the template, this would give "Deep n and p" again.
    EXPECT_EQ(t.tr("a.b.c", {"q"}, {{"name", "m"}}), QStringLiteral("Deep m and q")) << "cached text refilled";
}

TEST(TextTableTest, MissingKeyIsLoggedAndEchoed)
{
    LogCapture logs;
    const TextTable t = fixture();
    EXPECT_EQ(t.tr("a.b.missing"), QStringLiteral("a.b.missing"));
    // The path exists but ends at an object, so it is treated like a missing key and the key
    // itself comes back.
    EXPECT_EQ(t.tr("a.b"), QStringLiteral("a.b")) << "a group is not a text";
    EXPECT_TRUE(logs.contains(QStringLiteral("Localization key [a.b.missing] not found")));
    EXPECT_EQ(t.plural("nothing", 3), QStringLiteral("nothing"));
}

TEST(TextTableTest, PluralTable)
{
    const TextTable t = fixture();
    // Zero takes the "zero" form where there is one, else "other", so "bare" gives "0 chats". The
    // "few" and "many" forms are not used for 2 and 5, and -1 counts as "other", not "one".
    const std::tuple<const char*, qint64, const char*> cases[] = {
        {"count", 0, "none"},      {"count", 1, "one item"}, {"count", 2, "2 items"},
        {"count", 5, "5 items"},   {"bare", 0, "0 chats"},   {"bare", 1, "1 chat"},
        {"bare", 2, "2 chats"},    {"bare", 5, "5 chats"},   {"bare", -1, "-1 chats"},
    };
    for (const auto& [key, count, expected] : cases)
        EXPECT_EQ(t.plural(key, count), QString::fromUtf8(expected)) << key << " " << count;
    // The count still picks the form, here "other" for 3, but "three" fills its placeholder.
    EXPECT_EQ(t.plural("bare", 3, {"three"}), QStringLiteral("three chats")) << "given arguments replace the count";
}

TEST(TextTableTest, CompiledTableHoldsTheProgramTexts)
{
    const auto table = TextTable::load(QStringLiteral("en"));
    ASSERT_TRUE(table.has_value());
    // A language without a table gives no value rather than falling back to English.
    EXPECT_FALSE(TextTable::load(QStringLiteral("de")).has_value());
    EXPECT_EQ(table->tr("app_name"), QStringLiteral("Pellum"));
    EXPECT_EQ(table->tr("common.cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(table->plural("collections.autopilot.records_so_far", 0), QStringLiteral("No records yet"));
    EXPECT_EQ(table->plural("collections.autopilot.records_so_far", 7), QStringLiteral("7 records so far"));
    EXPECT_EQ(table->plural("settings.ai_autopilot.cadence_hours", 1), QStringLiteral("1 hour"));
}

TEST(TextTableTest, QmlLookupTakesListsObjectsAndCounts)
{
    app::LocalizationService service;
    await(service.initialize());
    app::TextLookup lookup(service);
    EXPECT_EQ(lookup.t("common.cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(lookup.t("chat_config.connect.pairing_android_step_1", QVariantList{"Chat"}),
              QStringLiteral("Open Chat on your Android phone."));
    // With an empty argument list the count both picks the form and fills the placeholder.
    EXPECT_EQ(lookup.t("settings.ai_autopilot.cadence_hours", {}, 4), QStringLiteral("4 hours"));
}

} // namespace pellum::test
