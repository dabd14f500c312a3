/*
 * Pins down how analytics properties behave as an ordered map and how they convert to and from
 * JSON and Qt variants. Keys keep the order in which they were first set, and a later value takes
 * over the old position. Absent values may be stored, and are left out by withoutAbsent and by the
 * variant map.
 */
#include "services/analytics/models/AnalyticsValue.h"

#include <limits>

#include <gtest/gtest.h>

using namespace pellum::analytics;

TEST(AnalyticsValue, AbsentValuesAreDroppedAtEveryDepthAndOrderIsKept)
{
    const AnalyticsProperties given{{"zeta", 1},
                                    {"gone", std::nullopt},
                                    {"alpha", "a"},
                                    {"map", AnalyticsProperties{{"kept", true}, {"dropped", AnalyticsValue()}}},
                                    {"list", AnalyticsValue::List{AnalyticsValue(), 2.5, "x"}}};
    // Returns a cleaned copy, and the cleaning reaches into nested maps and lists: "map" loses its
    // "dropped" key and "list" shrinks from three entries to two.
    const AnalyticsProperties sent = given.withoutAbsent();
    EXPECT_EQ(sent.keys(), (std::vector<QString>{"zeta", "alpha", "map", "list"}));
    // Comparing the bytes also proves the order: "zeta" stays ahead of "alpha", which a key-sorted
    // object would reverse.
    EXPECT_EQ(sent.toJson(), QByteArray(R"({"zeta":1,"alpha":"a","map":{"kept":true},"list":[2.5,"x"]})"));
}

TEST(AnalyticsValue, SettingAKeyAgainReplacesItInPlace)
{
    AnalyticsProperties p{{"a", 1}, {"b", 2}};
    // The new value may have another type: "a" goes from the number 1 to a text and still comes
    // before "b".
    p.set("a", "again");
    EXPECT_EQ(p.keys(), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(p.value("a"), AnalyticsValue("again"));
    p.remove("a");
    EXPECT_FALSE(p.contains("a"));
}

// Writes to JSON and reads back. Equality alone might not show a change of type, so the stored
// alternatives are checked as well.
TEST(AnalyticsValue, TypesSurviveTheJsonForm)
{
    const AnalyticsProperties p{{"text", "t"},     {"integer", 42},        {"real", 0.25},
                                {"flag", false},   {"count", 7LL},         {"$set_once", AnalyticsProperties{{"first", "2026-01-01T00:00:00.000Z"}}},
                                {"list", AnalyticsValue::List{1, "two"}}};
    const auto back = AnalyticsProperties::fromJson(p.toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);
    // An integer stays an integer and a map stays an object.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(back->value("integer").variant()));
    EXPECT_TRUE(std::holds_alternative<double>(back->value("real").variant()));
    EXPECT_TRUE(std::holds_alternative<AnalyticsProperties>(back->value("$set_once").variant()));
}

// Valid JSON of another kind, such as a list or a bare number, is refused just like malformed
// text, and the refusal is an empty optional rather than an empty set of properties.
TEST(AnalyticsValue, TextThatIsNoObjectReadsAsNone)
{
    for (const char* text : {"", "[]", "3", "{broken"})
        EXPECT_FALSE(AnalyticsProperties::fromJson(text).has_value()) << text;
}

TEST(AnalyticsValue, VariantsBecomeTypedValues)
{
    // The integers probe the range: 1 << 40 needs more than 32 bits and stays an integer, unsigned
    // 12 becomes an ordinary integer, and the largest unsigned 64-bit value does not fit a signed
    // one and becomes a double. An invalid variant and a null pointer both become the absent
    // value.
    const std::pair<QVariant, AnalyticsValue> cases[] = {
        {QVariant(QStringLiteral("t")), "t"},
        {QVariant(true), true},
        {QVariant(7), 7},
        {QVariant(qlonglong(1) << 40), (1LL << 40)},
        {QVariant(qulonglong(12)), 12},
        {QVariant(std::numeric_limits<qulonglong>::max()), double(std::numeric_limits<qulonglong>::max())},
        {QVariant(0.5), 0.5},
        {QVariant(), AnalyticsValue()},
        {QVariant::fromValue(nullptr), AnalyticsValue()},
        {QVariant(QVariantList{1, QStringLiteral("a")}), AnalyticsValue::List{1, "a"}},
        {QVariant(QVariantMap{{QStringLiteral("k"), 2}}), AnalyticsProperties{{"k", 2}}},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(analyticsValueOf(given), expected) << given.typeName();
}

TEST(AnalyticsValue, MergingAppendsNewKeysInOrderAndReplacesKnownOnesInPlace)
{
    AnalyticsProperties p{{"network", "whatsapp"}, {"is_relink", false}};
    // "is_relink" is known and changes where it stands, second; "duration_ms" and "room_count" are
    // new and follow in the order given.
    p.merge({{"duration_ms", 40}, {"is_relink", true}, {"room_count", 3}});
    EXPECT_EQ(p, (AnalyticsProperties{{"network", "whatsapp"}, {"is_relink", true}, {"duration_ms", 40}, {"room_count", 3}}));
}

TEST(AnalyticsValue, PropertiesBecomeVariantsWithTheirTypesAndWithoutAbsentValues)
{
    const AnalyticsProperties p{{"text", "t"},
                                {"flag", true},
                                {"count", 3},
                                {"share", 0.25},
                                {"none", std::nullopt},
                                {"list", AnalyticsValue::List{1, AnalyticsValue(), "a"}},
                                {"$set_once", AnalyticsProperties{{"first_at", "2026-01-01T00:00:00.000Z"}, {"gone", {}}}}};
    const QVariantMap v = variantMapOf(p);
    EXPECT_EQ(v.value("text").typeId(), QMetaType::QString);
    EXPECT_EQ(v.value("flag").typeId(), QMetaType::Bool);
    // The plain int 3 comes out as a 64-bit integer, since integers are held as std::int64_t.
    EXPECT_EQ(v.value("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(v.value("count").toLongLong(), 3);
    EXPECT_EQ(v.value("share").toDouble(), 0.25);
    EXPECT_FALSE(v.contains("none"));
    EXPECT_EQ(v.value("list").toList(), (QVariantList{qlonglong(1), QStringLiteral("a")}));
    EXPECT_EQ(v.value("$set_once").toMap(), (QVariantMap{{"first_at", QStringLiteral("2026-01-01T00:00:00.000Z")}}));
    // Sizes are compared because a QVariantMap sorts its keys, so the original order is lost on
    // the way. Six of the seven keys are left on both sides; "none" is gone.
    EXPECT_EQ(analyticsPropertiesOf(v).withoutAbsent().size(), p.withoutAbsent().size()) << "and back again";
}
