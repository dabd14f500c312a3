/*
 * Pins how schema fields turn the model's JSON into values and filters, and how these are written
 * back. A test builds a field from JSON, calls parseLlmValue with the output, an entity uid and
 * the environment, and checks typed getters, toLlmValue, SQL or the error text. A trailing `true`
 * asks for a filter instead of a value. Some values and filters are built by hand, on the common
 * part of a parsed value or on filterCommon.
 */
#include "CollectionFixtures.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CurrencyLookup.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/LlmForms.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/database/data/ChangeSet.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pellum;
using namespace pellum::collection;

namespace {

class ModelFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<test::TestCollectionEnvironment>();
        env->useFakes();
    }

    // Gives the field the uid `f-` plus its type, so field("text") has uid `f-text`. Two calls
    // with one type return separate objects with the same uid.
    SchemaFieldPtr field(const std::string& type, Json config = nullptr)
    {
        Json json = test::fieldJson(type, type, 0, std::move(config));
        json["uid"] = "f-" + type;
        FieldKeyCache keys;
        return SchemaField::fromJson(json, keys);
    }

    // An option's uid, label and value all differ (`o-1`, `Open`, `open`), so a test can tell
    // which one a parser matched. It is the value: `open` is found, while `Open` and `o-1` are
    // refused.
    SchemaFieldPtr select(const std::string& type = "select")
    {
        return field(type, Json::parse(R"({"options":[{"uid":"o-1","label":"Open","value":"open"},
            {"uid":"o-2","label":"Won","value":"won"}]})"));
    }

    std::unique_ptr<test::TestCollectionEnvironment> env;
};

// A call that does not throw gives `no failure`, which then shows up as a text mismatch. Something
// thrown that is not a std::exception passes through to gtest.
std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

//! The reference data's currencies: EUR and GBP.
class TwoCurrencies : public CurrencyLookup
{
public:
    std::optional<QString> currencyCodeForCountry(const QString&) const override { return std::nullopt; }
    std::optional<QString> currencySymbol(const QString&) const override { return std::nullopt; }
    bool hasCurrency(const QString& code) const override { return code == QStringLiteral("EUR") || code == QStringLiteral("GBP"); }
};

// Reads the text as wall-clock time in the local zone. It must fit the format down to the
// milliseconds: with the default format, `2024-03-05 14:07:00` would give an invalid date-time,
// not an error.
utils::Instant local(const char* text, const char* format = "yyyy-MM-dd HH:mm:ss.zzz")
{
    return utils::Instant(std::chrono::milliseconds(
        QDateTime::fromString(QString::fromLatin1(text), QString::fromLatin1(format)).toMSecsSinceEpoch()));
}

} // namespace

TEST_F(ModelFormTest, ValueFailureTexts)
{
    const auto sel = select();
    const auto status = select("status");
    const auto multi = select("multi_select");
    // One bad entry fails a whole list: `["open","Won"]` is refused for `Won` alone. For `["c9",
    // {}]` the message is about `{}` although c9 comes first and is unknown, so the shapes in a
    // list are checked before its contacts are looked up. The lambdas hold the fields above by
    // reference and run in the loop below.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { sel->parseLlmValue("Open", "r1", env->environment()); }, "SelectFieldValue.fromLlmValue: unknown option `Open`"},
        {[&] { sel->parseLlmValue("o-1", "r1", env->environment()); }, "SelectFieldValue.fromLlmValue: unknown option `o-1`"},
        {[&] { status->parseLlmValue("x", "r1", env->environment()); }, "StatusValue.fromLlmValue: unknown option `x`"},
        {[&] { multi->parseLlmValue(Json::parse(R"(["open","Won"])"), "r1", env->environment()); },
         "MultiSelectFieldValue.fromLlmValue: unknown option `Won`"},
        {[&] { field("contact")->parseLlmValue(5, "r1", env->environment()); }, "ContactValue.fromLlmValue: expected String or Map, got number"},
        {[&] { field("contact")->parseLlmValue("c9", "r1", env->environment()); }, "ContactValue.fromLlmValue: contact c9 not found in organisation"},
        {[&] { field("multi_contact")->parseLlmValue(Json::parse(R"(["c9", {}])"), "r1", env->environment()); },
         "MultiContactValue.fromLlmValue: expected String or Map, got object"},
        {[&] { field("multi_contact")->parseLlmValue(Json::parse(R"(["c1", {"uid":"c9"}])"), "r1", env->environment()); },
         "MultiContactValue.fromLlmValue: contact c9 not found in organisation"},
        {[&] { field("person")->parseLlmValue("u9", "r1", env->environment()); }, "PersonValue.fromLlmValue: user u9 not found in organisation"},
        {[&] { field("multi_person")->parseLlmValue(Json::parse("[true]"), "r1", env->environment()); },
         "MultiPersonFieldValue.fromLlmValue: expected String or Map, got boolean"},
        {[&] { field("file")->parseLlmValue(Json::array(), "r1", env->environment()); }, "File field filtering is not supported"},
        {[&] { field("file")->parseLlmValue(Json::object(), "r1", env->environment(), true); }, "File field filtering is not supported"},
    };
    for (const auto& [call, text] : cases)
        EXPECT_EQ(failure(call), text);
    EXPECT_THROW(sel->parseLlmValue(3, "r1", env->environment()), FormatError);
    EXPECT_THROW(field("price")->parseLlmValue(Json::parse(R"({"amount":"3","currency":"EUR"})"), "r1", env->environment()), FormatError);
    EXPECT_THROW(field("location")->parseLlmValue(Json::parse(R"({"lat":1,"lng":2})"), "r1", env->environment()), FormatError);
}

// A price the model states in a code the reference data does not hold would make its record
// unreadable on every device (the record resolver gives such a row up): the value is refused,
// so the draft goes without it and the model hears why.
TEST_F(ModelFormTest, APriceTakesOnlyACurrencyOfTheReferenceData)
{
    const auto price = field("price", Json::parse(R"({"prefix":"$"})"));
    // Asks for the environment at the time of the call, so the same lambda runs without a currency
    // lookup first and with one after the change below.
    const auto parse = [&](const char* currency) {
        Json output = Json::object();
        output["amount"] = 12.5;
        output["currency"] = currency;
        return price->parseLlmValue(output, "r1", env->environment());
    };
    // Without reference data every code is kept, as the record resolver then reads it back.
    EXPECT_EQ(static_cast<const PriceValue&>(*parse("ISO")).currency(), QStringLiteral("ISO"));

    env->change([](CollectionEnvironment& e) { e.currencies = std::make_shared<TwoCurrencies>(); });
    const auto kept = parse("GBP");
    EXPECT_EQ(static_cast<const PriceValue&>(*kept).currency(), QStringLiteral("GBP"));
    EXPECT_DOUBLE_EQ(static_cast<const PriceValue&>(*kept).amount(), 12.5);
    // A word of the field's description, a code in the wrong case (the resolver's check is
    // exact), none at all.
    for (const char* currency : {"ISO", "eur", ""}) {
        SCOPED_TRACE(currency);
        EXPECT_EQ(failure([&] { parse(currency); }),
                  std::string("PriceValue.fromLlmValue: unknown currency `") + currency + "`");
    }
}

TEST_F(ModelFormTest, ValuesFromAndToTheModel)
{
    const auto multi = select("multi_select");
    const auto value = multi->parseLlmValue(Json::parse(R"(["won","open"])"), "r1", env->environment());
    // The order of the model's list is kept: `won`, `open` becomes the uids o-2, o-1 and is
    // written back as `won`, `open`.
    EXPECT_EQ(static_cast<const MultiSelectFieldValue&>(*value).uids(), (std::vector<QString>{"o-2", "o-1"}));
    EXPECT_EQ(value->entity(), QStringLiteral("r1"));
    EXPECT_FALSE(value->id());
    EXPECT_EQ(value->toLlmValue(env->environment()).dump(), R"(["won","open"])");

    // Parsing would refuse `gone`, so the value is built by hand on a parsed one's common part. An
    // option uid that the field does not hold is written back as it is instead of failing.
    const SelectFieldValue lost(select()->parseLlmValue("open", "r1", env->environment())->common(), QStringLiteral("gone"));
    EXPECT_EQ(lost.toLlmValue(env->environment()), "gone");

    const auto contact = field("contact");
    EXPECT_EQ(contact->parseLlmValue(Json::parse(R"({"uid":"c1"})"), "r1", env->environment())->toLlmValue(env->environment()).dump(), R"({"uid":"c1","name":"Anna"})");
    // A blank uid and an unknown one are written differently: blanks give an empty name, c7 gives
    // `Unknown User`. In both cases the uid itself goes out unchanged.
    const ContactValue blank(contact->parseLlmValue("c1", "r1", env->environment())->common(), QStringLiteral("  "));
    EXPECT_EQ(blank.toLlmValue(env->environment()).dump(), R"({"uid":"  ","name":""})");
    const MultiContactValue unknown(field("multi_contact")->parseLlmValue(Json::array(), "r1", env->environment())->common(), {"c1", "c7"});
    EXPECT_EQ(unknown.toLlmValue(env->environment()).dump(), R"([{"uid":"c1","name":"Anna"},{"uid":"c7","name":"Unknown User"}])");
    EXPECT_EQ(field("person")->parseLlmValue("u1", "r1", env->environment())->toLlmValue(env->environment()).dump(), R"({"uid":"u1","name":"Ben Ito"})");

    const auto datetime = field("date", Json::parse(R"({"dateType":"datetime"})"));
    const auto when = datetime->parseLlmValue("2024-03-05 14:07:00", "r1", env->environment());
    EXPECT_EQ(static_cast<const DateFieldValue&>(*when).date(), local("2024-03-05 14:07:00.000"));
    EXPECT_EQ(when->toLlmValue(env->environment()), "2024-03-05 14:07:00");
    // The instant has a time of 14:07, but a field without the datetime type writes just the day.
    const DateFieldValue day(field("date")->parseLlmValue("2024-03-05", "r1", env->environment())->common(), local("2024-03-05 14:07:00.000"));
    EXPECT_EQ(day.toLlmValue(env->environment()), "2024-03-05");

    const auto number = field("number")->parseLlmValue(Json::parse(R"({"value":3,"unit":"kg"})"), "r1", env->environment());
    EXPECT_EQ(static_cast<const NumberFieldValue&>(*number).unitId(), QStringLiteral("kg"));
    const auto link = field("text", Json::parse(R"({"format":"url:"})"))->parseLlmValue(" example.com ", "r1", env->environment());
    EXPECT_EQ(static_cast<const TextFieldValue&>(*link).text(), QStringLiteral("https://example.com"));
}

TEST_F(ModelFormTest, DateBoundParserTable)
{
    const auto datetime = field("date", Json::parse(R"({"dateType":"datetime"})"));
    const auto date = field("date");
    struct Case
    {
        SchemaFieldPtr field;
        std::optional<QString> start, end;
        std::optional<utils::Instant> from, to;
        bool singleDay;
    };
    // A bare day as end runs to 23:59:59.999 on a datetime field but stays at midnight on a date
    // field. An end with a time is taken as it stands, so `23:59:59` keeps .000. Seconds may be
    // missing, and outer blanks are ignored. Ending on the day it starts is not enough for
    // singleDay: from 10:15:30 to the end of that day is false.
    const Case cases[] = {
        {datetime, "2024-03-05", "2024-03-05", local("2024-03-05 00:00:00.000"), local("2024-03-05 23:59:59.999"), true},
        {date, "2024-03-05", "2024-03-05", local("2024-03-05 00:00:00.000"), local("2024-03-05 00:00:00.000"), true},
        {datetime, "2024-03-05T10:15", std::nullopt, local("2024-03-05 10:15:00.000"), std::nullopt, false},
        {datetime, " 2024-03-05 10:15:30 ", "2024-03-05", local("2024-03-05 10:15:30.000"), local("2024-03-05 23:59:59.999"), false},
        {datetime, "2024-03-05 10:30", "2024-03-05 23:59:59", local("2024-03-05 10:30:00.000"), local("2024-03-05 23:59:59.000"), false},
        // Summer time starts on this day in the pinned zone: the day is 23 hours long.
        {datetime, "2024-03-31", "2024-03-31", local("2024-03-31 00:00:00.000"), local("2024-03-31 23:59:59.999"), true},
    };
    // In the summer-time row, 24 hours after the start less a millisecond would be 00:59:59.999 on
    // 1 April, so the end has to come from the calendar day.
    for (const Case& c : cases) {
        const auto filter = DateFieldFilter::fromBounds(c.field, QStringLiteral("filter_x"), c.start, c.end);
        EXPECT_EQ(filter->start(), c.from) << c.start.value_or(QString()).toStdString();
        EXPECT_EQ(filter->end(), c.to) << c.end.value_or(QString()).toStdString();
        EXPECT_EQ(filter->isSingleDay(), c.singleDay) << c.start.value_or(QString()).toStdString();
    }
    // A reversed range is refused, not swapped, and the text quotes both bounds.
    EXPECT_EQ(failure([&] { DateFieldFilter::fromBounds(datetime, "f", QStringLiteral("2024-03-06"), QStringLiteral("2024-03-05")); }),
              "start 2024-03-06 is after end 2024-03-05.");
    EXPECT_EQ(failure([&] { DateFieldFilter::fromBounds(datetime, "f", std::nullopt, std::nullopt); }),
              "Give a start, an end, or both.");
    EXPECT_THROW(DateFieldFilter::fromBounds(datetime, "f", QStringLiteral("5 March"), std::nullopt), FormatError);
    // Without an end the key is left out, not written as null. The start day comes back with its
    // time, since the field holds date and time.
    EXPECT_EQ(datetime->parseLlmValue(Json::parse(R"({"start":"2024-03-05"})"), "filter_f-date", env->environment(), true)->toLlmValue(env->environment()).dump(),
              R"({"start":"2024-03-05 00:00:00"})");
}

TEST_F(ModelFormTest, FiltersFromAndToTheModel)
{
    const auto status = select("status");
    // Both options are unknown here, yet the error is about the pair of keys, so a status filter
    // checks that before it looks up options.
    EXPECT_EQ(failure([&] { status->parseLlmValue(Json::parse(R"({"equals":"nope","hasAny":["x"]})"), "f", env->environment(), true); }),
              "give `equals` or `hasAny`, not both");
    EXPECT_EQ(failure([&] { select()->parseLlmValue(Json::parse(R"({"hasAny":["Open"]})"), "f", env->environment(), true); }),
              "SelectFieldFilter.fromLlmValue: unknown option `Open`");
    EXPECT_EQ(failure([&] { select("multi_select")->parseLlmValue(Json::parse(R"({"hasAll":["x"]})"), "f", env->environment(), true); }),
              "MultiSelectFieldFilter.fromLlmValue: unknown option `x`");
    const auto both = select()->parseLlmValue(Json::parse(R"({"equals":"open","hasAny":["won"]})"), "f", env->environment(), true);
    EXPECT_EQ(both->toLlmValue(env->environment()).dump(), R"({"equals":"open","hasAny":["won"]})");
    EXPECT_EQ(both->filterExpression().sql, "field = ? AND string IN (?)");

    const auto boolean = field("boolean");
    const auto fromObject = boolean->parseLlmValue(Json::parse(R"({"equals":true})"), "f", env->environment(), true);
    EXPECT_EQ(fromObject->toLlmValue(env->environment()).dump(), "{}");
    EXPECT_EQ(fromObject->filterExpression().sql, "field = ?");
    EXPECT_EQ(boolean->parseLlmValue(true, "f", env->environment(), true)->toLlmValue(env->environment()).dump(), R"({"equals":true})");

    // An empty list stays an empty list and is not dropped from the output.
    const auto contact = field("contact")->parseLlmValue(Json::parse(R"({"hasAny":[]})"), "f", env->environment(), true);
    EXPECT_EQ(contact->toLlmValue(env->environment()).dump(), R"({"hasAny":[]})");
    // A location filter keeps just the address: lat and lng are gone on the way back. The address
    // key has to be there even when it is empty, as the call without it throws.
    EXPECT_EQ(field("location")->parseLlmValue(Json::parse(R"({"lat":1,"lng":2,"address":""})"), "f", env->environment(), true)->toLlmValue(env->environment()).dump(),
              R"({"address":""})");
    EXPECT_THROW(field("location")->parseLlmValue(Json::parse(R"({"lat":1,"lng":2})"), "f", env->environment(), true), FormatError);
    EXPECT_THROW(field("number")->parseLlmValue(Json::parse(R"({"min":"3"})"), "f", env->environment(), true), FormatError);
    const auto text = field("text", Json::parse(R"({"format":"url:"})"))->parseLlmValue(Json::parse(R"({"contains":"Ex"})"), "f", env->environment(), true);
    EXPECT_EQ(text->toLlmValue(env->environment()).dump(), R"({"contains":"Ex"})");
    EXPECT_EQ(text->entity(), QStringLiteral("f"));
}

TEST_F(ModelFormTest, FiltersAreNeverStored)
{
    const TextFieldFilter filter(filterCommon(field("text")), QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(filter.entity(), QStringLiteral("filter_f-text"));
    // toRemoteJson and toDb exist on a filter but throw, so one that strays into a save fails
    // there instead of being written.
    EXPECT_EQ(failure([&] { filter.toRemoteJson(env->environment()); }), "Filter only");
    EXPECT_EQ(failure([&] { filter.toDb(env->environment()); }), "Filter only");
    // Built without hasAny, a status filter still reports a list, an empty one. ASSERT ends the
    // test if that changes, before the list is dereferenced.
    const StatusFieldFilter status(filterCommon(select("status")), std::nullopt);
    ASSERT_TRUE(status.hasAny());
    EXPECT_TRUE(status.hasAny()->isEmpty());
}

TEST_F(ModelFormTest, FilterEqualityAndHash)
{
    const auto number = field("number");
    const auto price = field("price");
    const NumberFieldFilter a(filterCommon(number), 1.0, std::nullopt, std::nullopt);
    const NumberFieldFilter b(filterCommon(number), 1.0, std::nullopt, std::nullopt);
    const NumberFieldFilter c(filterCommon(number), std::nullopt, 1.0, std::nullopt);
    // Given the entity and the numbers of a, so the field and the filter type are what is left to
    // tell them apart.
    const PriceFieldFilter d(filterCommon(price, QStringLiteral("filter_f-number")), 1.0, std::nullopt, std::nullopt);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    // NaN is not equal to itself, and a filter holding it follows suit: the comparison goes by the
    // numbers, with no shortcut for one and the same object.
    const NumberFieldFilter nan(filterCommon(number), std::nan(""), std::nullopt, std::nullopt);
    EXPECT_FALSE(nan == nan);
    // The order of options counts: the same two the other way round make a different filter.
    const MultiSelectFieldFilter m1(filterCommon(select("multi_select")), QStringList{"a", "b"}, std::nullopt);
    const MultiSelectFieldFilter m2(filterCommon(select("multi_select")), QStringList{"b", "a"}, std::nullopt);
    EXPECT_FALSE(m1 == m2);
}

TEST_F(ModelFormTest, RecordTimeConditions)
{
    Json updatedJson = test::fieldJson("date", "Updated", 0, Json::parse(R"({"dateType":"datetime"})"));
    // This uid makes the condition use the update time; the plain date field further down, with
    // uid `f-date`, goes by created_at.
    updatedJson["uid"] = "updated_time";
    FieldKeyCache keys;
    const auto updated = SchemaField::fromJson(updatedJson, keys);
    const auto range = DateFieldFilter::fromBounds(updated, "f", QStringLiteral("2024-03-05"), QStringLiteral("2024-03-06"));
    const SqlCondition condition = range->recordTimeCondition();
    // The update time counts when it is later than the creation; otherwise, and when updated_at is
    // NULL, CASE falls to created_at. The expression is repeated per bound but holds no
    // placeholder, so there are just two parameters.
    EXPECT_EQ(condition.sql,
              "(CASE WHEN updated_at > created_at THEN updated_at ELSE created_at END) >= ? AND "
              "(CASE WHEN updated_at > created_at THEN updated_at ELSE created_at END) <= ?");
    EXPECT_EQ(condition.params.size(), 2u);
    const auto created = DateFieldFilter::fromBounds(field("date"), "f", std::nullopt, QStringLiteral("2024-03-06"));
    EXPECT_EQ(created->recordTimeCondition().sql, "created_at <= ?");
}
